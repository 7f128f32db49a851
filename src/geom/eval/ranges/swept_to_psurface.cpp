// Exact NURBS forms of swept and ruled surfaces. A surface of revolution is the tensor product
// of its generator's control polygon with a rational unit circle: every generator pole is
// turned in its own frame about the axis (an affine map, so the rational combination is
// exact), with weights multiplied. A tabulated cylinder is the generator's net at both
// directrix ends. A ruled surface joins two curves brought to one degree and one knot vector.
#include "geom/eval/ranges/swept_to_psurface.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A generator whose largest distance from the axis is below this lies on the axis.
const double SREV_MIN_RADIUS = 1e-7;
// Poles nearer the axis than these stay on it (the smaller one for small generators).
const double SREV_SMALL_GENERATOR = 2e-4;
const double SREV_AXIS_TOL_SMALL = 1e-6;
const double SREV_AXIS_TOL = 1e-4;
// A weight farther from 1 than this makes a tabulated cylinder rational.
const double WEIGHT_TOL = 1e-5;
// Knot ranges below this are not normalised, only shifted to start at 0.
const double MIN_KNOT_RANGE = 1e-5;

const int POLE = 4;   // x, y, z, w

// Control point i of a pcurve with its origin added, and its weight (1 when not rational).
void pcurve_pole(const pcurve* c, int i, double* xyz, double* w)
{
    for (int k = 0; k < 3; k++)
        xyz[k] = c->points[i][k] + c->origin[k];
    *w = c->rational > 0 ? c->points[i][3] : 1.0;
}

psurface* make_nurbs_psurface(int degree_u, int degree_v, int ncols, int nrows,
                              const std::vector<double>& net, const double* uknots,
                              const double* vknots, const double* origin, int rational)
{
    return create_psurface(PSURFACE_NURBS, degree_u, degree_v, ncols, nrows, net.data(), 0.0, uknots,
                           vknots, origin, 0, 0, rational, 0, 0, 0, 0);
}

// Brings both curves to one degree: a two-point line is raised with equally spaced poles,
// any other lower-degree curve by degree elevation. 0 or -1.
int match_degrees(pcurve* c1, pcurve* c2)
{
    if (c1->degree == c2->degree)
        return 0;
    pcurve* low = c1->degree < c2->degree ? c1 : c2;
    const int target = std::max(c1->degree, c2->degree);
    if (low->degree == 1 && elevate_linear_pcurve_degree(low, target) == 0)
        return 0;
    // A polyline of more than two points is no line: it is elevated like any curve.
    return elevate_pcurve_degree(low, target - low->degree);
}

// The control points of a curve (plus its origin) with the missing knots inserted, as x, y, z
// and weight arrays. -1 when a knot cannot be inserted.
int refine_curve(const pcurve* c, const double* missing, int nmissing, int rational,
                 std::vector<double>& xyz, std::vector<double>& weights, int* npoints)
{
    const int n = c->npoints;
    xyz.assign((size_t)3 * (n + nmissing), 0.0);
    weights.assign((size_t)(n + nmissing), 1.0);
    std::vector<double> knots((size_t)(n + c->degree - 1 + nmissing));
    std::copy(c->knots, c->knots + n + c->degree - 1, knots.begin());
    for (int i = 0; i < n; i++)
        pcurve_pole(c, i, &xyz[(size_t)3 * i], &weights[i]);
    int count = n;
    for (int k = 0; k < nmissing; k++)
        if (insert_bspline_knot(xyz.data(), &count, c->degree, knots.data(), rational, weights.data(), 3,
                                missing[k], 1) != 0)
            return -1;
    *npoints = count;
    return 0;
}

} // namespace

int convert_srev_to_psurface(const srevolution* s, psurface** out)
{
    double a0[3], d[3];
    if (get_srevolution_axis(s, a0, d) != 0)
        return -1;
    pcurve* g = nullptr;
    if (convert_generator_to_pcurve(s->generator, &g) != 0)
        return -1;
    const double zero[3] = {0, 0, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    conic* unit = create_conic(CONIC_ARC, zero, 1.0, s->start_angle, s->end_angle, identity);
    pcurve* circle = nullptr;
    int failed = !unit || convert_conic_to_pcurve(unit, &circle) != 0;
    free_conic(&unit);
    if (failed) {
        free_pcurve(&g);
        return -1;
    }

    const int ng = g->npoints, nc = circle->npoints;
    std::vector<double> feet((size_t)3 * ng), radii((size_t)ng), poles((size_t)3 * ng), gw((size_t)ng);
    double largest = 0.0;
    for (int i = 0; i < ng; i++) {
        double* p = &poles[(size_t)3 * i];
        pcurve_pole(g, i, p, &gw[i]);
        double along = (p[0] - a0[0]) * d[0] + (p[1] - a0[1]) * d[1] + (p[2] - a0[2]) * d[2];
        double r2 = 0.0;
        for (int k = 0; k < 3; k++) {
            feet[(size_t)3 * i + k] = a0[k] + along * d[k];
            r2 += (p[k] - feet[(size_t)3 * i + k]) * (p[k] - feet[(size_t)3 * i + k]);
        }
        radii[i] = std::sqrt(r2);
        largest = std::max(largest, radii[i]);
    }
    if (largest < SREV_MIN_RADIUS) {
        free_pcurve(&g);
        free_pcurve(&circle);
        return -1;
    }
    const double on_axis = largest < SREV_SMALL_GENERATOR ? SREV_AXIS_TOL_SMALL : SREV_AXIS_TOL;

    std::vector<double> net((size_t)POLE * ng * nc);
    for (int i = 0; i < ng; i++) {
        const double* f = &feet[(size_t)3 * i];
        const double r = radii[i];
        double ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0};
        if (r > on_axis) {
            for (int k = 0; k < 3; k++)
                ex[k] = (poles[(size_t)3 * i + k] - f[k]) / r;
            ey[0] = d[1] * ex[2] - d[2] * ex[1];
            ey[1] = d[2] * ex[0] - d[0] * ex[2];
            ey[2] = d[0] * ex[1] - d[1] * ex[0];
        }
        for (int j = 0; j < nc; j++) {
            double c[3], cw;
            pcurve_pole(circle, j, c, &cw);
            double* q = &net[(size_t)POLE * (j * ng + i)];
            for (int k = 0; k < 3; k++)
                q[k] = r > on_axis ? f[k] + r * (c[0] * ex[k] + c[1] * ey[k] + c[2] * d[k]) : f[k];
            q[3] = gw[i] * cw;
        }
    }
    const int rational = (g->rational == 1 || circle->rational == 1) ? 1 : 0;
    psurface* ps = make_nurbs_psurface(g->degree, circle->degree, ng, nc, net, g->knots, circle->knots,
                                       zero, rational);
    free_pcurve(&g);
    free_pcurve(&circle);
    if (!ps)
        return -1;
    *out = ps;
    return 0;
}

int convert_tcyl_to_psurface(const tcylinder* s, psurface** out)
{
    const generator* dir = s->directrix;
    const string* str = (dir && (dir->curve_type & 0xff) == GCO_STRING) ? (const string*)dir->curve : nullptr;
    const int nsegs = str ? str->nsections : 0;
    const int nlocs = (str && nsegs > 0 && str->sections) ? str->sections[0].npoints : 0;
    if (nsegs != 1 || nlocs != 2) {
        print_screen_msg("Tcyl unsupported directrix definition nsegs %d nlocs %d\n", nsegs, nlocs);
        return -1;
    }
    pcurve* g = nullptr;
    if (convert_generator_to_pcurve(s->generator, &g) != 0)
        return -1;
    const int ng = g->npoints;
    std::vector<double> net((size_t)POLE * ng * 2);
    int rational = 0;
    for (int row = 0; row < 2; row++) {
        const double* shift = str->sections[0].points[row];
        for (int i = 0; i < ng; i++) {
            double* q = &net[(size_t)POLE * (row * ng + i)];
            pcurve_pole(g, i, q, &q[3]);
            for (int k = 0; k < 3; k++)
                q[k] += shift[k];
            if (std::fabs(q[3] - 1.0) > WEIGHT_TOL)
                rational = 1;
        }
    }
    const double vknots[2] = {s->low_bound, s->high_bound};
    const double zero[3] = {0, 0, 0};
    psurface* ps = make_nurbs_psurface(g->degree, 1, ng, 2, net, g->knots, vknots, zero, rational);
    free_pcurve(&g);
    if (!ps)
        return -1;
    *out = ps;
    return 0;
}

int convert_rsurface_to_psurface(const rsurface* s, psurface** out)
{
    if (!s->curves)
        return -1;
    pcurve* c1 = nullptr;
    pcurve* c2 = nullptr;
    if (convert_generator_to_pcurve(s->curves[1], &c2) != 0)
        return -1;
    if (convert_generator_to_pcurve(s->curves[0], &c1) != 0) {
        free_pcurve(&c2);
        return -1;
    }
    if (s->jdir == 1)
        reverse_pcurve(&c1);
    int code = create_ruled_psurface(c1, c2, out);
    free_pcurve(&c1);
    free_pcurve(&c2);
    if (code != 0) {
        print_error_msg("Error in conversion of ruled surface to psurface %d\n", code);
        return -1;
    }
    return 0;
}

int create_ruled_psurface(pcurve* c1, pcurve* c2, psurface** out)
{
    if (!c1->knots || !c2->knots)
        return -3;
    if (match_degrees(c1, c2) != 0)
        return -2;
    const int p = c1->degree;
    const int na = c1->npoints + p - 1, nb = c2->npoints + p - 1;
    std::vector<double> merged((size_t)(na + nb)), add_a((size_t)(na + nb)), add_b((size_t)(na + nb));
    int nmerged = 0, nadd_a = 0, nadd_b = 0;
    if (merge_bspline_knot_vectors(c1->knots, na, c2->knots, nb, merged.data(), &nmerged, add_a.data(),
                                   &nadd_a, add_b.data(), &nadd_b) != 0)
        return -3;
    const int rational = (c1->rational > 0 || c2->rational > 0) ? 1 : 0;
    std::vector<double> xyz1, w1, xyz2, w2;
    int n1 = 0, n2 = 0;
    if (refine_curve(c1, add_a.data(), nadd_a, rational, xyz1, w1, &n1) != 0
        || refine_curve(c2, add_b.data(), nadd_b, rational, xyz2, w2, &n2) != 0)
        return -4;
    const int ncols = nmerged - p + 1;
    if (n1 != ncols || n2 != ncols)
        return -5;

    const double origin[3] = {xyz1[0], xyz1[1], xyz1[2]};
    std::vector<double> net((size_t)POLE * ncols * 2);
    for (int row = 0; row < 2; row++) {
        const std::vector<double>& xyz = row == 0 ? xyz1 : xyz2;
        const std::vector<double>& w = row == 0 ? w1 : w2;
        for (int i = 0; i < ncols; i++) {
            double* q = &net[(size_t)POLE * (row * ncols + i)];
            for (int k = 0; k < 3; k++)
                q[k] = xyz[(size_t)3 * i + k] - origin[k];
            q[3] = rational ? w[i] : 1.0;
        }
    }
    const double first = merged[0], range = merged[nmerged - 1] - merged[0];
    for (int k = 0; k < nmerged; k++)
        merged[k] = range > MIN_KNOT_RANGE ? (merged[k] - first) / range : merged[k] - first;
    const double vknots[2] = {0.0, 1.0};
    psurface* ps = make_nurbs_psurface(p, 1, ncols, 2, net, merged.data(), vknots, origin, rational);
    if (!ps)
        return -1;
    *out = ps;
    return 0;
}
