// The nearest-foot check of the point projection onto a pcurve: after the projection has
// settled on a foot, other basins of the distance are searched for a nearer one. A B-spline
// curve (form 'n') is searched by the hull search of its Bezier pieces (bezier_hull_search.h),
// a projection run from each piece left; the other forms in samples.
#include "geom/eval/inversion/pcurve_nearest_foot.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/bezier_hull_search.h"
#include "geom/eval/inversion/nearest_foot_search.h"
#include "model/curve_records.h"

#include <algorithm>

#include <cmath>
#include <vector>

namespace {

// Pieces of the hull search from which a projection runs, nearest bound first.
const int MAX_HULL_STARTS = 16;
// Further halvings of the hull search's pieces next to the foot found.
const int HULL_FOOT_HALVINGS = 4;

// Looks over the samples v (projections set) for a place nearer to p than limit outside the
// bracket of u_found, and runs the projection from the sample interval holding it. Its foot
// replaces (foot, param, dist) when it lies nearer than both limit and *dist.
void search_nearer_foot(const pcurve_span_projection& project_in_span, const double* p,
                        const pcurve_sample_view& v, double u_found, double limit, double* foot,
                        double* param, double* dist)
{
    reduced_samples r(v.n, 0);
    for (int i = 0; i < v.n; i++) {
        r.t[i] = v.t[i];
        r.f2[i] = sq_dist3(p, v.S(i));
        r.df2[i] = -2 * v.d[i];
    }
    int index = 0;
    double frac = 0.0, u = 0.0;
    if (find_nearer_reduced_minimum(r, u_found, limit * limit, &index, &frac, &u) != 0)
        return;
    const int k = reduced_bracket_at(r, index, frac);
    const int s = std::min(v.n - 1, std::max(1, (k >= 0 ? k : index) + 1));
    double f2[3], u2 = 0.0, d2 = 0.0;
    if (project_in_span(v, s, u, f2, &u2, &d2) == 0 && d2 < limit && d2 < *dist) {
        copy3(f2, foot);
        *param = u2;
        *dist = d2;
    }
}

// A foot f at an end of the range [t0, t1] of a curve whose ends meet (within tol) is also
// the other end: *u becomes the end on the side of the parameter u_old found before, so that
// a foot at the seam of a closed curve keeps its side. Nothing changes otherwise.
void seam_side(pcurve* c, double t0, double t1, double u_old, double tol, const double* f, double* u)
{
    const double eps = 1e-9 * (t1 - t0);
    const bool at_start = *u <= t0 + eps, at_end = *u >= t1 - eps;
    if (!(at_start || at_end) || (at_start ? u_old - t0 : t1 - u_old) <= 0.5 * (t1 - t0))
        return;
    const double other = at_start ? t1 : t0;
    double q[3];
    if (eval_pcurve_nurbs_points(c, 1, &other, 0, q) == 0 && sq_dist3(q, f) <= tol * tol)
        *u = other;
}

// The hull search over the curve's range (form 'n'): a projection run from each piece that may
// hold a nearer minimum, the nearest foot nearer than limit kept. 0, or -1 when the curve
// has no such search.
int search_hull_pieces(pcurve* c, const double* p, double tol, double limit, double u_found,
                       const pcurve_span_projection& project_in_span, double* foot, double* param,
                       double* dist)
{
    double t0 = 0.0, t1 = 0.0, starts[2 * MAX_HULL_STARTS];
    get_pcurve_extents(c, &t0, &t1);
    const int count = find_pcurve_hull_starts(c, p, t0, t1, limit, u_found, HULL_FOOT_HALVINGS, MAX_HULL_STARTS, starts);
    for (int i = 0; i < count; i++) {
        double data[12];
        if (eval_pcurve_nurbs_points_derivs(c, 2, starts + 2 * i, 0, data) != 0)
            continue;
        pcurve_sample_view v;
        v.n = 2;
        v.t = starts + 2 * i;
        v.data = data;
        v.project(p);
        double f2[3], u2 = 0.0, d2 = 0.0;
        if (project_in_span(v, 1, 0.5 * (v.t[0] + v.t[1]), f2, &u2, &d2) == 0 && d2 < limit &&
            d2 < *dist - tol) {
            seam_side(c, t0, t1, *param, tol, f2, &u2);
            copy3(f2, foot);
            *param = u2;
            *dist = d2;
        }
    }
    return count < 0 ? -1 : 0;
}

} // namespace

int find_nearest_pcurve_hull_foot(pcurve* c, const double* p, double tol, double limit,
                                  const pcurve_span_projection& project_in_span, double* foot,
                                  double* param, double* dist)
{
    *dist = HUGE_VAL;
    if (search_hull_pieces(c, p, tol, limit, HUGE_VAL, project_in_span, foot, param, dist) != 0)
        return -1;
    return *dist < limit ? 0 : -1;
}

void keep_nearest_pcurve_foot(pcurve* c, const double* p, double tol,
                              const pcurve_span_projection& project_in_span, double* foot,
                              double* param, double* dist)
{
    const double limit = *dist - tol;
    if (!(limit > 0) || !c->aux)
        return;
    const double u_found = *param;
    if (search_hull_pieces(c, p, tol, limit, u_found, project_in_span, foot, param, dist) == 0)
        return;
    if (c->rational > 0) {
        pcurve_sample_view v;
        v.n = c->aux->nsamples;
        v.t = c->aux->params;
        v.data = c->aux->samples;
        v.project(p);
        search_nearer_foot(project_in_span, p, v, u_found, limit, foot, param, dist);
        return;
    }
    if (build_pcurve_dense_samples(c) != 0)
        return;
    pcurve_sample_view v;
    v.n = c->aux->ndense;
    v.t = c->aux->dense_params;
    v.data = c->aux->dense_samples;
    v.project(p);
    search_nearer_foot(project_in_span, p, v, u_found, limit, foot, param, dist);
}
