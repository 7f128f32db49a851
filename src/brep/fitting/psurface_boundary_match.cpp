// Boundary row copy between coinciding psurface sides, linear degree raise and knot snap.
#include "brep/fitting/psurface_boundary_match.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <cmath>
#include <vector>

namespace {

// A null block, negative id, empty slot and record of another type all give nullptr, so callers
// need a single test.
psurface* pbm_psurface(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != GCO_PSURFACE) return nullptr;
    return (psurface*)gco[id].data;
}

// The boundary row of side: its points in order along the side, count, degree and knots.
struct pbm_row {
    int count = 0, degree = 0;
    double* knots = nullptr;
    std::vector<double*> points;   // into the net
};

// Appends to r->points, so r must be freshly made. The pointers lead into the net itself, and
// writing through them changes the psurface.
bool pbm_take(psurface* s, int side, pbm_row* r)
{
    if (side < 1 || side > 4 || s->nrows < 2 || s->ncols < 2) return false;
    const bool column = side <= 2;
    r->count = column ? s->nrows : s->ncols;
    r->degree = column ? s->degree_v : s->degree_u;
    r->knots = column ? s->vknots : s->uknots;
    // Sides 1 and 3 lie at index 0 and sides 2 and 4 at the last column or row, so side 2 of a net
    // with 5 columns is column 4.
    const int line = side == 1 || side == 3 ? 0 : (column ? s->ncols - 1 : s->nrows - 1);
    for (int i = 0; i < r->count; i++) r->points.push_back(column ? s->rows[i][line] : s->rows[line][i]);
    return r->knots != nullptr;
}

void pbm_abs(const psurface* s, const double* q, double* out)
{
    for (int k = 0; k < 3; k++) out[k] = q[k] + s->origin[k];
}

} // namespace

// Every test comes before the first write, which is what leaves the neighbour untouched on -1. The
// two rows are compared in absolute coordinates because each net is stored relative to its own
// origin.
int copy_psurf_boundary_to_neighbour(gco_data* gco, int psurf_id, int side, int nb_id, int nb_side)
{
    psurface* s = pbm_psurface(gco, psurf_id);
    psurface* t = pbm_psurface(gco, nb_id);
    pbm_row a, b;
    if (!s || !t || s == t || !pbm_take(s, side, &a) || !pbm_take(t, nb_side, &b)) return -1;
    if (a.count != b.count || a.degree != b.degree) return -1;
    double a0[3], a1[3], b0[3], b1[3];
    pbm_abs(s, a.points.front(), a0);
    pbm_abs(s, a.points.back(), a1);
    pbm_abs(t, b.points.front(), b0);
    pbm_abs(t, b.points.back(), b1);
    // The squared limit 1e-4 is a distance of .01. When a row's two ends nearly coincide both
    // senses can fit, and the same sense then wins.
    const bool same = sq_dist3(a0, b0) < 1e-4 && sq_dist3(a1, b1) < 1e-4;
    const bool opposite = !same && sq_dist3(a0, b1) < 1e-4 && sq_dist3(a1, b0) < 1e-4;
    if (!same && !opposite) return -1;
    // Knots are stored without the extra outermost value at each end, so a cubic row of 4 points
    // has 6 of them.
    const int nk = a.count + a.degree - 1;
    const double alo = a.knots[0], ahi = a.knots[nk - 1], blo = b.knots[0], bhi = b.knots[nk - 1];
    // A row with an empty knot range would divide by zero in the mapping below.
    if (!(ahi > alo)) return -1;
    std::vector<double> mapped((size_t)nk);
    for (int i = 0; i < nk; i++) {
        // With this row's knots 0 0 1 3 3 and a neighbour range of 10 to 16, the same sense gives
        // 10 10 12 16 16. The opposite sense turns 1 into 14 and fills from the back, giving 10 10
        // 14 16 16, so the result still ascends.
        const double f = (a.knots[i] - alo) / (ahi - alo);
        mapped[opposite ? nk - 1 - i : i] = opposite ? bhi - f * (bhi - blo) : blo + f * (bhi - blo);
    }
    for (int i = 0; i < nk; i++) b.knots[i] = mapped[i];
    // The neighbour's corner points keep their own positions and weights; they were only required
    // to lie within the tolerance.
    for (int i = 1; i < b.count - 1; i++) {
        const double* src = a.points[opposite ? a.count - 1 - i : i];
        double* dst = b.points[i];
        // Moves the point from this psurface's origin to the neighbour's.
        for (int k = 0; k < 3; k++) dst[k] = src[k] + s->origin[k] - t->origin[k];
        dst[3] = src[3];
    }
    // The auxiliary data is dropped because the knots and net it accompanied have just changed.
    if (t->aux) free_psurface_aux(&t->aux);
    return 0;
}

int raise_linear_psurface_degree(const psurface* s, int degree, psurface** out)
{
    *out = nullptr;
    if (!s || degree < 2 || (s->degree_u != 1 && s->degree_v != 1)) return -1;
    const bool ru = s->degree_u == 1, rv = s->degree_v == 1;
    // Neighbouring spans share their end point: 3 columns raised to degree 3 give 3 * 2 + 1 = 7.
    const int nu = ru ? degree * (s->ncols - 1) + 1 : s->ncols, nv = rv ? degree * (s->nrows - 1) + 1 : s->nrows;
    if ((ru && !s->uknots) || (rv && !s->vknots) || !s->uknots || !s->vknots) return -1;
    // The new point at step i of a raised direction lies k / degree of the way along span
    // i / degree; an unraised direction keeps its points.
    auto source = [&](int i, bool raised, int* lo, int* hi, double* f) {
        if (!raised) {
            *lo = *hi = i;
            *f = 0.0;
            return;
        }
        *lo = i / degree;
        *hi = *lo + (i % degree != 0 ? 1 : 0);
        *f = (double)(i % degree) / degree;
    };
    std::vector<double> net((size_t)nu * nv * 4);
    for (int r = 0; r < nv; r++) {
        int r0, r1, c0, c1;
        double fr, fc;
        source(r, rv, &r0, &r1, &fr);
        for (int c = 0; c < nu; c++) {
            source(c, ru, &c0, &c1, &fc);
            for (int k = 0; k < 4; k++) {
                const double p00 = s->rows[r0][c0][k], p01 = s->rows[r0][c1][k], p10 = s->rows[r1][c0][k],
                             p11 = s->rows[r1][c1][k];
                net[((size_t)r * nu + c) * 4 + k] =
                    (1 - fr) * ((1 - fc) * p00 + fc * p01) + fr * ((1 - fc) * p10 + fc * p11);
            }
        }
    }
    // A linear direction stores one knot per point. Repeating each one degree times gives the
    // count the new net needs: 3 knots raised to degree 3 become 9, matching 7 + 3 - 1.
    auto knots = [&](bool raised, const double* stored, int n, int d) {
        std::vector<double> k;
        if (!raised) return std::vector<double>(stored, stored + n + d - 1);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < degree; j++) k.push_back(stored[i]);
        return k;
    };
    const std::vector<double> uk = knots(ru, s->uknots, s->ncols, s->degree_u);
    const std::vector<double> vk = knots(rv, s->vknots, s->nrows, s->degree_v);
    *out = create_psurface(PSURFACE_NURBS, ru ? degree : (int)s->degree_u, rv ? degree : (int)s->degree_v, nu, nv,
                           net.data(), s->spare_value, uk.data(), vk.data(), s->origin, ru ? 0 : (int)s->uniform_u,
                           rv ? 0 : (int)s->uniform_v, (int)s->rational, (int)s->uclosed, (int)s->vclosed,
                           (int)s->iges_type, (int)s->planar);
    return *out ? 0 : -1;
}

// Repeated knots are collapsed first so that each span used as a yardstick has a length above
// zero. A value already on a knot returns 0.
int snap_to_psurface_knot(const psurface* s, double* value, int direction, double fraction)
{
    const bool u = direction == 1;
    const double* stored = u ? s->uknots : s->vknots;
    const int nk = u ? s->ncols + s->degree_u - 1 : s->nrows + s->degree_v - 1;
    if (!stored || nk < 1) return 0;
    std::vector<double> k;
    for (int i = 0; i < nk; i++)
        if (k.empty() || stored[i] != k.back()) k.push_back(stored[i]);
    const int n = (int)k.size();
    if (n < 2) return 0;
    const double v = *value;
    // The first knot also catches a value slightly below the range, whereas a value above the last
    // knot is never snapped.
    if (std::fabs(v - k[0]) < fraction * (k[1] - k[0])) {
        *value = k[0];
        return v != k[0];
    }
    for (int i = 1; i < n; i++) {
        // Each side is measured against its own span. With knots 0, 1, 3 and fraction .001, 1.0015
        // snaps to 1 because the span above allows .002, but .9985 stays because the span below
        // allows .001.
        const bool below = v <= k[i] && k[i] - v < fraction * (k[i] - k[i - 1]);
        const bool above = i < n - 1 && v >= k[i] && v - k[i] < fraction * (k[i + 1] - k[i]);
        if (below || above) {
            *value = k[i];
            return v != k[i];
        }
    }
    return 0;
}

int trim_surface_range_to_iso(gco_data* gco, int surf, int direction, int side, double start, double end)
{
    const bool u = direction == 1;
    if (const psurface* s = pbm_psurface(gco, surf)) {
        double cut = side == 1 ? start : end;
        // With unit spans and side 1, a start of .9995 snaps to 1 and is cut there first, while
        // 1.0005 snaps back to 1, outside the kept range, and the extra cut is skipped.
        if (snap_to_psurface_knot(s, &cut, direction, .001) == 1 && ((side == 1 && cut > start) || (side == 2 && cut < end))) {
            const double a = side == 1 ? cut : start, b = side == 1 ? end : cut;
            const int r = u ? trim_gco_surface_u_range_keep_poles(gco, surf, a, b)
                            : trim_gco_surface_v_range_keep_poles(gco, surf, a, b);
            if (r != 0) return r;
        }
    }
    return u ? trim_gco_surface_u_range(gco, surf, start, end) : trim_gco_surface_v_range(gco, surf, start, end);
}
