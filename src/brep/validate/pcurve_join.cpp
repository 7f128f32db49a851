// Joining of pcurves on working copies trimmed to their ranges.
#include "brep/validate/pcurve_join.h"

#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

// Largest difference of the meeting points (and weights) of two curves that still join.
static const double JOIN_TOL = 1e-4;

// A working copy trimmed to its range; null when the copy or the trim fails.
static pcurve* trimmed_copy(const pcurve* c)
{
    // copy_pcurve takes the address of a non-const pointer, so this local one stands in for c.
    pcurve* source = (pcurve*)c;
    pcurve* copy = copy_pcurve(&source);
    if (!copy) return nullptr;
    // The trim works on the copy, so the caller's curve keeps its poles and range. A failed trim
    // frees the copy, and the null left in it is what join_pcurves tests.
    if (copy->trim == 1 && trim_pcurve_to_range(&copy) != 0) free_pcurve(&copy);
    return copy;
}

// The stored knots of a curve of any form.
static std::vector<double> stored_knots(const pcurve* c)
{
    // The list leaves out the two outermost knots of the textbook form: a cubic with 4 poles has 4
    // + 3 - 1 = 6 knots here, not 8.
    const int n = c->npoints + c->degree - 1;
    std::vector<double> k(n > 0 ? n : 0);
    if (c->form == 'n' && c->knots) {
        for (int i = 0; i < n; i++) k[i] = c->knots[i];
    } else if (n > 0) {
        make_uniform_knot_vector(c->degree, n, k.data());
    }
    return k;
}

int join_pcurves(const pcurve* a, const pcurve* b, pcurve** joined)
{
    *joined = nullptr;
    if (!a || !b || a->degree != b->degree || a->degree < 1 || a->npoints < 2 || b->npoints < 2) return -1;
    pcurve* ca = trimmed_copy(a);
    pcurve* cb = ca ? trimmed_copy(b) : nullptr;
    int result = -1;
    if (ca && cb) {
        const double* last = ca->points[ca->npoints - 1];
        const double* first = cb->points[0];
        // Poles are stored relative to each curve's own origin, so the points are compared with
        // the origins added. The weights in the fourth slot are compared as they are.
        bool meet = std::fabs(last[3] - first[3]) < JOIN_TOL;
        for (int k = 0; k < 3; k++)
            meet = meet && std::fabs(last[k] + ca->origin[k] - first[k] - cb->origin[k]) < JOIN_TOL;
        if (meet) {
            // The two curves share the pole at the joint, so it is counted once: 4 and 4 poles
            // give 7.
            const int d = ca->degree, np = ca->npoints + cb->npoints - 1;
            std::vector<double> poles;
            poles.reserve(4 * np);
            for (int i = 0; i < ca->npoints; i++)
                for (int k = 0; k < 4; k++) poles.push_back(ca->points[i][k]);
            for (int i = 1; i < cb->npoints; i++) {
                for (int k = 0; k < 3; k++) poles.push_back(cb->points[i][k] + cb->origin[k] - ca->origin[k]);
                poles.push_back(cb->points[i][3]);
            }
            std::vector<double> knots = stored_knots(ca);
            const std::vector<double> kb = stored_knots(cb);
            const double shift = knots.back() - kb.front();
            // The first d knots of b repeat its start, which is already a's end. Two cubics with
            // knots 0,0,0,1,1,1 give 0,0,0,1,1,1,2,2,2: the 9 knots that 7 poles need, with a
            // triple knot at the joint.
            for (size_t i = d; i < kb.size(); i++) knots.push_back(kb[i] + shift);
            const double extents[2] = {knots.front(), knots.back()};
            const int rational = (ca->rational > 0 || cb->rational > 0) ? 1 : 0;
            *joined = create_pcurve(PCURVE_NURBS, d, np, poles.data(), knots.data(), ca->origin, 1, extents, 0,
                                    rational, 0, (int)ca->iges_type, 0);
            result = *joined ? 0 : -1;
        }
    }
    free_pcurve(&ca);
    free_pcurve(&cb);
    return result;
}

// Projection tolerance of the reseating point.
static const double RESEAT_TOL = 1e-5;

int reseat_closed_pcurve_at_point(pcurve* c, const double* point, pcurve** out)
{
    *out = nullptr;
    if (!c) return -1;
    int closed = 0;
    double range[2];
    get_pcurve_closed_condition(c, &closed, range);
    if (!closed) return -1;
    double foot[3], t = 0, dist = 0;
    if (project_point_to_pcurve(c, point, RESEAT_TOL, foot, &t, &dist) != 0) return -1;
    pcurve* twice = nullptr;
    if (join_pcurves(c, c, &twice) != 0) return -1;
    twice->trim = 1;
    // The first of the two copies keeps c's own parameters, so t holds in the joined curve, and
    // the second leaves room for a whole period after it: range 0 to 1 with t 0.3 cuts out 0.3 to
    // 1.3.
    twice->extents[0] = t;
    twice->extents[1] = t + (range[1] - range[0]);
    if (trim_pcurve_to_range(&twice) != 0) free_pcurve(&twice);
    *out = twice;
    return 0;
}
