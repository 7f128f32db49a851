// The nearest-foot check of the point projection onto a pcurve: after the projection has
// settled on a foot, other basins of the distance are searched for a nearer one. On a
// polynomial curve, bounds of the squared distance from the poles (a box test, a lower bound
// of its second derivative per knot span, convexity of Bezier pieces next to the foot) clear
// most sample intervals without evaluating the curve; the rest is searched in samples.
#include "geom/eval/inversion/pcurve_nearest_foot.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/nearest_foot_search.h"
#include "model/curve_records.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// The nearest-foot check: highest degree whose spans are bounded from their poles, and the
// share of the sampled range within which a cache sample counts as on a knot.
const int MAX_CERTIFIED_DEGREE = 8;
const double SPAN_MATCH_FRACTION = 1e-7;
// Cache intervals that the bounds leave open are sampled on their own at the first check of
// a curve, this often per knot span (as the dense samples are), at least in LOCAL_MIN_STEPS.
const int LOCAL_SAMPLES = 16;
const int LOCAL_MIN_STEPS = 4;
// Halvings of the piece next to the foot that the bounds of the foot's interval try.
const int FOOT_PIECE_HALVINGS = 4;

// What the poles tell of the squared distance f over one knot span of a polynomial curve:
// whether the span lies `limit` or more away, or else a lower bound of f'' over the span.
struct span_bound {
    bool known = false;
    bool far = false;
    double curvature = 0.0;   // f'' >= this
};

// Bounds knot span j (poles j - degree .. j) for the point q (relative to the origin). The
// span lies inside the box of its poles. In f'' = 2 (|C'|² + (C - q).C''), |C'| is bounded
// below by the smallest speed along the mean direction of the derivative poles, and, for a
// reference point r, (C - q).C'' = (r - q).C'' + (C - r).C'' by the smallest (r - q).R over
// the second-derivative poles R less the farthest pole from r times the largest |R|. The
// references are q itself, the foot found (tight near it: there r - q is normal to the
// curve) and the poles' centre.
span_bound bound_span(const pcurve* c, int j, const double* q, const double* foot, double limit2)
{
    span_bound out;
    out.known = true;
    const int deg = c->degree;
    const double* K = c->knots;
    double lo[3], hi[3], dmax2 = 0.0;
    for (int k = 0; k < 3; k++)
        lo[k] = hi[k] = c->points[j - deg][k];
    for (int i = j - deg; i <= j; i++) {
        const double* x = c->points[i];
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], x[k]);
            hi[k] = std::fmax(hi[k], x[k]);
        }
        dmax2 = std::fmax(dmax2, sq_dist3(x, q));
    }
    double box2 = 0.0;
    for (int k = 0; k < 3; k++) {
        const double out_k = q[k] < lo[k] ? lo[k] - q[k] : q[k] > hi[k] ? q[k] - hi[k] : 0.0;
        box2 += out_k * out_k;
    }
    if (box2 >= limit2) {
        out.far = true;
        return out;
    }
    double d1[MAX_CERTIFIED_DEGREE][3], mean[3] = {0, 0, 0};
    for (int i = j - deg; i < j; i++) {
        const double w = K[i + deg] - K[i];
        for (int k = 0; k < 3; k++) {
            d1[i - j + deg][k] = w > 0 ? deg * (c->points[i + 1][k] - c->points[i][k]) / w : 0.0;
            mean[k] += d1[i - j + deg][k];
        }
    }
    const double mean_len = std::sqrt(dot3(mean, mean));
    double speed = mean_len > 0 ? DBL_MAX : 0.0;
    for (int i = 0; i < deg && mean_len > 0; i++)
        speed = std::fmin(speed, dot3(d1[i], mean) / mean_len);
    speed = std::fmax(speed, 0.0);
    double centre[3] = {0, 0, 0};
    for (int i = j - deg; i <= j; i++)
        for (int k = 0; k < 3; k++)
            centre[k] += c->points[i][k] / (deg + 1);
    const double* refs[2] = {foot, centre};
    double low[2] = {DBL_MAX, DBL_MAX};   // smallest (r - q).R per reference
    double accel2 = 0.0;
    for (int i = j - deg; i < j - 1; i++) {
        const double w = K[i + deg] - K[i + 1];
        if (!(w > 0)) {
            out.known = false;
            return out;
        }
        double r[3];
        for (int k = 0; k < 3; k++)
            r[k] = (deg - 1) * (d1[i - j + deg + 1][k] - d1[i - j + deg][k]) / w;
        accel2 = std::fmax(accel2, dot3(r, r));
        for (int m = 0; m < 2; m++) {
            const double rq[3] = {refs[m][0] - q[0], refs[m][1] - q[1], refs[m][2] - q[2]};
            low[m] = std::fmin(low[m], dot3(rq, r));
        }
    }
    const double accel = std::sqrt(accel2);
    double turn = -std::sqrt(dmax2) * accel;
    for (int m = 0; m < 2 && deg > 1; m++) {
        double reach2 = 0.0;
        for (int i = j - deg; i <= j; i++)
            reach2 = std::fmax(reach2, sq_dist3(c->points[i], refs[m]));
        turn = std::fmax(turn, low[m] - std::sqrt(reach2) * accel);
    }
    out.curvature = 2 * (speed * speed + turn);
    return out;
}

// Lower bound of f over [a, b] from its values fa, fb and slopes ga, gb there, given
// f'' >= curvature: g = f + m/2 (t - a)(t - b) with m = max(0, -curvature) is convex and
// not above f, so it lies above its tangent lines at a and b.
double interval_lower_bound(double a, double b, double fa, double fb, double ga, double gb,
                            double curvature)
{
    const double m = std::fmax(0.0, -curvature);
    ga -= 0.5 * m * (b - a);
    gb += 0.5 * m * (b - a);
    if (ga >= 0)
        return fa;
    if (gb <= 0)
        return fb;
    const double x = (fb - fa + ga * a - gb * b) / (ga - gb);
    return fa + ga * (x - a);
}

// Point of the blossom of knot span j's polynomial (relative to the origin) at the degree
// arguments s: de Boor's triangle with one argument per level.
void span_blossom(const pcurve* c, int j, const double* s, double* out)
{
    const int deg = c->degree;
    const double* K = c->knots;   // stored knots: U[i] = K[i - 1]
    double d[MAX_CERTIFIED_DEGREE + 1][3];
    for (int i = 0; i <= deg; i++)
        copy3(c->points[j - deg + i], d[i]);
    for (int r = 1; r <= deg; r++)
        for (int i = deg; i >= r; i--) {
            const int idx = j - deg + i;
            const double lo = K[idx - 1], w = K[idx + deg - r] - lo;
            const double alpha = w > 0 ? (s[r - 1] - lo) / w : 0.0;
            for (int k = 0; k < 3; k++)
                d[i][k] = (1 - alpha) * d[i - 1][k] + alpha * d[i][k];
        }
    copy3(d[deg], out);
}

// Bezier poles b[0 .. degree] of knot span j's polynomial over [x, y] (the blossoms at x and
// y), relative to the origin.
void piece_poles(const pcurve* c, int j, double x, double y, double (*b)[3])
{
    const int deg = c->degree;
    double s[MAX_CERTIFIED_DEGREE];
    for (int k = 0; k <= deg; k++) {
        for (int r = 0; r < deg; r++)
            s[r] = r < deg - k ? x : y;
        span_blossom(c, j, s, b[k]);
    }
}

// Whether the squared distance to q is convex over the piece with Bezier poles b over an
// interval of width h, with the foot f as the reference point (see bound_span).
bool piece_is_convex(int deg, const double (*b)[3], double h, const double* q, const double* f)
{
    double d1[MAX_CERTIFIED_DEGREE][3], mean[3] = {0, 0, 0};
    for (int i = 0; i < deg; i++)
        for (int k = 0; k < 3; k++) {
            d1[i][k] = deg * (b[i + 1][k] - b[i][k]) / h;
            mean[k] += d1[i][k];
        }
    const double mean_len = std::sqrt(dot3(mean, mean));
    if (!(mean_len > 0))
        return false;
    double speed = DBL_MAX;
    for (int i = 0; i < deg; i++)
        speed = std::fmin(speed, dot3(d1[i], mean) / mean_len);
    if (!(speed > 0))
        return false;
    if (deg < 2)
        return true;
    const double fq[3] = {f[0] - q[0], f[1] - q[1], f[2] - q[2]};
    double low = DBL_MAX, accel2 = 0.0, reach2 = 0.0;
    for (int i = 0; i + 1 < deg; i++) {
        double r[3];
        for (int k = 0; k < 3; k++)
            r[k] = (deg - 1) * (d1[i + 1][k] - d1[i][k]) / h;
        accel2 = std::fmax(accel2, dot3(r, r));
        low = std::fmin(low, dot3(fq, r));
    }
    for (int i = 0; i <= deg; i++)
        reach2 = std::fmax(reach2, sq_dist3(b[i], f));
    return speed * speed + low - std::sqrt(reach2 * accel2) > 0;
}

// Whether the foot found at u inside [a, b] (in knot span j, whose f'' bound is curvature)
// is the only place there nearer to q than limit: on each side of u, a piece next to the
// foot is convex (the distance grows away from the foot), and the rest of the side, if any,
// keeps a lower bound of limit² (interval_lower_bound from its ends, taken from the poles of
// the pieces). The piece next to the foot is halved a few times until that holds.
bool foot_interval_cleared(const pcurve* c, int j, double a, double b, double u,
                           double curvature, const double* q, const double* f, double limit2)
{
    const int deg = c->degree;
    double piece[MAX_CERTIFIED_DEGREE + 1][3], rest[MAX_CERTIFIED_DEGREE + 1][3];
    for (int side = 0; side < 2; side++) {
        const double end = side == 0 ? a : b;
        double reach = end;
        bool cleared = false;
        for (int level = 0; level < FOOT_PIECE_HALVINGS && !cleared; level++, reach = (u + reach) / 2) {
            const double x = std::fmin(u, reach), y = std::fmax(u, reach);
            if (!(y > x)) {
                cleared = true;
                break;
            }
            piece_poles(c, j, x, y, piece);
            if (!piece_is_convex(deg, piece, y - x, q, f))
                continue;
            if (reach == end) {
                cleared = true;
                break;
            }
            const double lo = std::fmin(reach, end), hi = std::fmax(reach, end), h = hi - lo;
            piece_poles(c, j, lo, hi, rest);
            double g0[3], g1[3];
            for (int k = 0; k < 3; k++) {
                g0[k] = deg * (rest[1][k] - rest[0][k]) / h;
                g1[k] = deg * (rest[deg][k] - rest[deg - 1][k]) / h;
            }
            const double bound = interval_lower_bound(
                lo, hi, sq_dist3(rest[0], q), sq_dist3(rest[deg], q), -2 * diff_dot3(q, rest[0], g0),
                -2 * diff_dot3(q, rest[deg], g1), curvature);
            cleared = bound >= limit2;
        }
        if (!cleared)
            return false;
    }
    return true;
}

// The cache intervals (by their right sample) that may hold a point nearer to p than limit
// besides the foot found (at u_found), judged from the cache samples and the poles without
// evaluating the curve. An interval is cleared when its knot span is far, or when the lower
// bound of the squared distance over it reaches limit², or when it holds the foot found and
// the distance is convex over its span or, on a curve without dense samples (where this
// saves their evaluation), around the foot (foot_interval_cleared). 0, or -1 when
// the curve has no such bounds (a rational or other form, or an interval across a break or
// outside the spans that have all their poles).
int uncleared_intervals(const pcurve* c, const double* p, const double* foot, double limit,
                        double u_found, std::vector<int>* open)
{
    const pcurve_aux* aux = c->aux;
    const int deg = c->degree, np = c->npoints, n = aux->nsamples;
    if (c->form != 'n' || c->rational > 0 || !c->knots || deg < 1
        || deg > MAX_CERTIFIED_DEGREE || n < 2)
        return -1;
    const double* K = c->knots;
    const double* t = aux->params;
    const double q[3] = {p[0] - c->origin[0], p[1] - c->origin[1], p[2] - c->origin[2]};
    const double f[3] = {foot[0] - c->origin[0], foot[1] - c->origin[1], foot[2] - c->origin[2]};
    const double limit2 = limit * limit;
    const double eps = SPAN_MATCH_FRACTION * (t[n - 1] - t[0]);
    std::vector<span_bound> spans((size_t)np);
    int j = deg;   // knot span [K[j - 1], K[j]] with poles j - deg .. j
    for (int i = 1; i < n; i++) {
        const double a = t[i - 1], b = t[i];
        while (j < np - 1 && K[j] <= a + eps)
            j++;
        if (!(K[j - 1] <= a + eps && b <= K[j] + eps))
            return -1;
        if (!spans[j].known)
            spans[j] = bound_span(c, j, q, f, limit2);
        const span_bound& sb = spans[j];
        if (!sb.known)
            return -1;
        if (sb.far)
            continue;
        if (u_found >= a - eps && u_found <= b + eps) {
            if (sb.curvature <= 0
                && !(aux->ndense < 2 && foot_interval_cleared(c, j, a, b, std::fmin(b, std::fmax(a, u_found)),
                                          sb.curvature, q, f, limit2)))
                open->push_back(i);
            continue;
        }
        const double* sa = aux->samples + 6 * (i - 1);
        const double* se = aux->samples + 6 * i;
        const double bound = interval_lower_bound(a, b, sq_dist3(p, sa), sq_dist3(p, se),
                                                  -2 * diff_dot3(p, sa, sa + 3),
                                                  -2 * diff_dot3(p, se, se + 3), sb.curvature);
        if (bound < limit2)
            open->push_back(i);
    }
    return 0;
}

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

} // namespace

void keep_nearest_pcurve_foot(pcurve* c, const double* p, double tol,
                              const pcurve_span_projection& project_in_span, double* foot,
                              double* param, double* dist)
{
    const double limit = *dist - tol;
    if (!(limit > 0) || !c->aux)
        return;
    const double u_found = *param;
    if (c->rational > 0) {
        pcurve_sample_view v;
        v.n = c->aux->nsamples;
        v.t = c->aux->params;
        v.data = c->aux->samples;
        v.project(p);
        search_nearer_foot(project_in_span, p, v, u_found, limit, foot, param, dist);
        return;
    }
    std::vector<int> open;
    const bool bounded = uncleared_intervals(c, p, foot, limit, u_found, &open) == 0;
    if (bounded && open.empty())
        return;
    pcurve_aux* aux = c->aux;
    if (bounded && aux->ndense < 2 && aux->nchecks++ == 0) {
        const int nk = c->npoints + c->degree - 1;
        for (int i : open) {
            // As dense as the dense samples: the interval's share of its knot span.
            const double a = aux->params[i - 1], b = aux->params[i];
            const int k1 = std::max(1, std::min(nk - 1, (int)(std::upper_bound(c->knots, c->knots + nk,
                                                                               (a + b) / 2) - c->knots)));
            const double span = c->knots[k1] - c->knots[k1 - 1];
            const int steps = span > 0 ? std::max(LOCAL_MIN_STEPS, std::min(LOCAL_SAMPLES,
                                    (int)std::ceil(LOCAL_SAMPLES * (b - a) / span)))
                                       : LOCAL_SAMPLES;
            std::vector<double> t(steps + 1), data(6 * (steps + 1));
            for (int k = 0; k <= steps; k++)
                t[k] = a + k * (b - a) / steps;
            if (eval_pcurve_nurbs_points_derivs(c, steps + 1, t.data(), 0, data.data()) != 0)
                return;
            pcurve_sample_view v;
            v.n = steps + 1;
            v.t = t.data();
            v.data = data.data();
            v.project(p);
            search_nearer_foot(project_in_span, p, v, u_found, limit, foot, param, dist);
        }
        return;
    }
    if (build_pcurve_dense_samples(c) != 0)
        return;
    pcurve_sample_view v;
    v.n = c->aux->ndense;
    v.t = c->aux->dense_params;
    v.data = c->aux->dense_samples;
    if (!bounded) {
        v.project(p);
        search_nearer_foot(project_in_span, p, v, u_found, limit, foot, param, dist);
        return;
    }
    // Only the dense samples over the open intervals are read.
    for (int i : open) {
        const double a = c->aux->params[i - 1], b = c->aux->params[i];
        const int first = std::max(0, (int)(std::upper_bound(v.t, v.t + v.n, a) - v.t) - 1);
        const int last = std::min(v.n - 1, (int)(std::lower_bound(v.t, v.t + v.n, b) - v.t));
        if (last <= first)
            continue;
        pcurve_sample_view w;
        w.n = last - first + 1;
        w.t = v.t + first;
        w.data = v.data + 6 * first;
        w.project(p);
        search_nearer_foot(project_in_span, p, w, u_found, limit, foot, param, dist);
    }
}
