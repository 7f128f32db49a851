/*
 * Writes out the knots of a curve, or of one direction of a surface, from its form letter, degree
 * and pole count. Both entry points feed the same helper, so curves and surfaces follow one set of
 * rules.
 */
#include "prim/prim_curves.h"

#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Writes n + p - 1 values, for which the caller provides the room. A refusal in form 'n' can leave
// knots partly written.
int implied_knot_vector(char form, int p, int n, const double* stored, double* knots)
{
    if (p < 1 || n <= p) return -1;
    const int m = n + p - 1;
    if (form == 'n') {
        if (!stored) return -1;
        // Stored knots must be finite, never decrease and span a range, or no evaluation can
        // find its spans in them.
        for (int i = 0; i < m; ++i) {
            if (!std::isfinite(stored[i]) || (i > 0 && stored[i] < stored[i - 1])) return -1;
            knots[i] = stored[i];
        }
        return knots[m - 1] > knots[0] ? 0 : -1;
    }
    if (form == 's') {
        make_uniform_knot_vector(p, m, knots);
        return 0;
    }
    if (form == 'z') {
        if ((n - 1) % p != 0) return -1;
        // Integer division repeats each value p times: p = 3 and n = 7 give 0 0 0 1 1 1 2 2 2.
        for (int i = 0; i < m; ++i) knots[i] = i / p;
        return 0;
    }
    return -1;
}

}  // namespace

int pcurve_knot_vector(const pcurve* c, double* knots)
{
    return implied_knot_vector(c->form, c->degree, c->npoints, c->knots, knots);
}

int psurface_knot_vector(const psurface* s, int direction, double* knots)
{
    if (direction == 1) return implied_knot_vector(s->form, s->degree_u, s->ncols, s->uknots, knots);
    return implied_knot_vector(s->form, s->degree_v, s->nrows, s->vknots, knots);
}
