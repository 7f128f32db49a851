// Point projection onto a pcurve. The start estimate walks the cached sample polyline with the
// tangent projections d[i] = (P - S[i]) . T[i]: a sign change from + to - between two samples
// brackets a local foot. Points near a sample or just beyond an end are answered from the
// tangent there. The projection then iterates on the bracket with Newton steps guarded by
// regula falsi on the Newton offsets of the bracket's ends, after walking or growing the
// bracket until it holds a sign change; spans whose end tangents are opposed (a cusp or a
// hairpin) are first solved by two plain Newton runs from their ends. A converged foot is
// finally handed to the nearest-foot check (pcurve_nearest_foot) for a nearer foot in another
// basin.
#include "geom/eval/inversion/pcurve_projection.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/pcurve_nearest_foot.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Squared distance (model units²) under which a point counts as at an end or sample when
// the tangent is extrapolated.
const double NEAR_END_SQ = 1e-6;
// Fraction of the squared rough curve length that also bounds those tests.
const double NEAR_END_LENGTH_FRACTION = .01;
// A tangent² below this (with a large projection) is not extrapolated at the start.
const double MIN_START_TANGENT_SQ = 1e-6;
// A tangent² below this and below 1e-4 of the projection is not extrapolated elsewhere.
const double MIN_TANGENT_SQ = 1e-10;
const double TANGENT_PROJECTION_RATIO = 1e-4;
// Best squared chord distance above which two sign-change spans are both refined.
const double COMPETING_SPANS_SQ = .01;
// Distance to an end that answers the dense fallback at once.
const double DENSE_END_DISTANCE = .001;
// Step either side of a foot, as a fraction of the parameter range, that tells a distance
// maximum from a minimum.
const double MAXIMUM_PROBE_FRACTION = 1e-4;
const int NEWTON_RUN_STEPS = 20;
// A Newton run ends when its squared move falls below this fraction of tol².
const double NEWTON_RUN_MOVE = 1e-4;
// The winning run is the result when its last squared move is below this fraction of tol².
const double NEWTON_RUN_DONE = .001;
// A missing sign of a Newton run is looked for this many Newton offsets away.
const double NEWTON_PROBE_FACTOR = 5.0;
const int END_SEARCH_STEPS = 50;
// Widest first step of the search beyond an end, as a fraction of the sampled range.
const double END_SEARCH_SPAN_LIMIT = .25;
// Widening beyond the curve's first or last sample, as a fraction of its range.
const double WIDEN_FRACTION = .2;
const int MAX_PASSES = 50;
// Convergence: the point moves less than this fraction of tol ...
const double CONVERGED_MOVE = .01;
// ... and the Newton distance estimate is below this fraction of tol, or the bracket is
// narrower than this fraction of the knot range.
const double CONVERGED_NEWTON = .1;
const double CONVERGED_BRACKET = 1e-7;
const int LATE_CONVERGENCE_PASS = 45;
// Newton stays on only while each step is at most this fraction of the one before.
const double NEWTON_MIN_CONTRACTION = .5;
const int STALL_PASS = 16;
const int PROBE_PASS = 30;
// Period slack of the parameter wrap, as a fraction of the trimmed range.
const double WRAP_SLACK = 1e-4;

// Foot of P on the tangent line at sample i (no extrapolation when `keep` is set).
void extrapolate(const pcurve_sample_view& v, int i, bool keep, double* foot, double* u)
{
    const double g = v.g(i);
    if (keep || g <= 0) {
        copy3(v.S(i), foot);
        *u = v.t[i];
        return;
    }
    const double f = v.d[i] / g;
    for (int k = 0; k < 3; k++)
        foot[k] = v.S(i)[k] + f * v.T(i)[k];
    *u = v.t[i] + f;
}

// Whether the curve may bulge from the chord of interval j by more than ref: the tangent
// lines at its ends meet farther than ref from the chord.
bool bulges(const pcurve_sample_view& v, int j, double ref)
{
    double t1, t2, x[3];
    if (intersect_3d_lines_point_dir(v.S(j - 1), v.T(j - 1), v.S(j), v.T(j), &t1, &t2, x) != 1)
        return false;
    double foot[3], f, h;
    project_point_to_segment(v.S(j - 1), v.S(j), x, 3, foot, &f, &h);
    return h > ref;
}

double fraction_in(const pcurve_sample_view& v, int i, double u, double fallback)
{
    const double w = v.t[i] - v.t[i - 1];
    return w > 0 ? (u - v.t[i - 1]) / w : fallback;
}

// Rough length of the sample polyline through every k-th sample (k = n / 5 for long lists).
double rough_length(const pcurve_sample_view& v)
{
    const int stride = v.n > 9 ? v.n / 5 : 1;
    double length = 0.0;
    int last = 0;
    for (int i = stride; i < v.n; i += stride) {
        length += std::sqrt(sq_dist3(v.S(last), v.S(i)));
        last = i;
    }
    if (last != v.n - 1)
        length += std::sqrt(sq_dist3(v.S(last), v.S(v.n - 1)));
    return length;
}

// One end of the bracket: parameter, tangent projection and squared tangent length.
struct bracket_end {
    bool set = false;
    double v = 0, e = 0, q = 0;
};

struct newton_run {
    double sqdist = DBL_MAX;
    double move = DBL_MAX;
    double point[3] = {0, 0, 0};
    double v = 0;
    bracket_end pos;    // last parameter with a positive projection
    bracket_end neg;    // last parameter with a non-positive projection
};

// Plain Newton from v0 (at most 20 steps), for a span with opposed end tangents. A sign not
// seen is looked for by a probe five offsets on; otherwise it takes the span's own end.
newton_run run_newton(pcurve* c, const double* p, double v0, double tol, const bracket_end& lo,
                      const bracket_end& hi)
{
    newton_run run;
    double v = v0, last_e = 0, last_q = 0;
    double previous[3];
    copy3(p, previous);
    bool evaluated = false;
    for (int step = 1; step <= NEWTON_RUN_STEPS; step++) {
        double cd[6];
        if (eval_pcurve_nurbs_points_derivs(c, 1, &v, 0, cd) != 0)
            continue;
        const double e = diff_dot3(p, cd, cd + 3), q = dot3(cd + 3, cd + 3);
        run.sqdist = sq_dist3(p, cd);
        run.move = sq_dist3(cd, previous);
        copy3(cd, previous);
        copy3(cd, run.point);
        run.v = v;
        evaluated = true;
        last_e = e;
        last_q = q;
        bracket_end& rec = e > 0 ? run.pos : run.neg;
        rec.set = true;
        rec.v = v;
        rec.e = e;
        rec.q = q;
        if (run.move < NEWTON_RUN_MOVE * tol * tol || q <= 0)
            break;
        v += e / q;
    }
    if (!evaluated || last_q <= 0)
        return run;
    double pv = run.v;
    for (int which = 0; which < 2; which++) {
        bracket_end& rec = which == 0 ? run.pos : run.neg;
        if (rec.set)
            continue;
        const double probe = pv + NEWTON_PROBE_FACTOR * last_e / last_q;
        double cd[6];
        if (eval_pcurve_nurbs_points_derivs(c, 1, &probe, 0, cd) != 0)
            continue;
        const double e = diff_dot3(p, cd, cd + 3), q = dot3(cd + 3, cd + 3);
        if ((which == 0) == (e > 0)) {
            rec.set = true;
            rec.v = probe;
            rec.e = e;
            rec.q = q;
        } else {
            rec = which == 0 ? lo : hi;
        }
        pv = probe;
        last_e = e;
        last_q = q;
        if (q <= 0)
            break;
    }
    return run;
}

// Step length of the search beyond an end at the given step.
double end_search_step(int step, double w, double range)
{
    if (step < 2)
        return .1 * w;
    if (step < 4)
        return .2 * w;
    if (step < 6)
        return .1 * range;
    if (step < 8)
        return .25 * range;
    if (step < 20)
        return .5 * range;
    return range;
}

// Tangent projection and squared tangent length at u, with or without the origin.
int probe_at(pcurve* c, const double* p, double u, bool with_origin, double* e, double* q)
{
    double cd[6];
    const int rc = with_origin ? eval_pcurve_nurbs_points_derivs(c, 1, &u, 0, cd)
                               : eval_pcurve_nurbs_points_derivs2(c, 1, &u, 0, cd);
    if (rc != 0)
        return -1;
    *e = diff_dot3(p, cd, cd + 3);
    *q = dot3(cd + 3, cd + 3);
    return 0;
}

double offset(double e, double q)
{
    return q > 0 ? e / q : 0.0;
}

bool between(double v, double a, double b)
{
    return v >= std::fmin(a, b) && v <= std::fmax(a, b);
}

// Direct evaluation for the iteration: poles copied once, the span of the previous pass as
// the hint.
struct direct_eval {
    pcurve* c;
    int nknots;
    int rational;
    std::vector<double> xyz, w, basis;
    int first = 0;
    explicit direct_eval(pcurve* curve) : c(curve)
    {
        nknots = c->npoints + c->degree - 1;
        rational = c->rational > 0;
        xyz.resize((size_t)c->npoints * 3);
        w.resize((size_t)c->npoints);
        basis.resize((size_t)2 * (c->degree + 1));
        for (int i = 0; i < c->npoints; i++) {
            copy3(c->points[i], &xyz[3 * i]);
            w[i] = c->points[i][3];
        }
    }
    // Point (without origin) and first derivative at u; -1 when the span is unusable.
    int at(double u, double* out)
    {
        find_bspline_knot_span(nknots, c->degree, c->knots, u, &first);
        if (first < 0 || first + c->degree > c->npoints - 1) {
            first = 0;
            return -1;
        }
        eval_bspline_basis_derivs(c->degree, c->knots, u, 1, first, basis.data());
        return eval_rational_derivs(xyz.data(), w.data(), c->degree, rational, 3, 1,
                                    basis.data(), first, nullptr, out);
    }
};

// The safeguarded iteration on [lo, hi] from u (step 9 of the projection). p is relative to
// the origin. 0 with the foot (origin added), or -1.
int iterate(pcurve* c, const double* p_model, double tol, double u, bracket_end lo_end,
            bracket_end hi_end, bool newton, double ea, double eb, double* foot, double* param,
            double* dist)
{
    const double p[3] = {p_model[0] - c->origin[0], p_model[1] - c->origin[1],
                         p_model[2] - c->origin[2]};
    double lo = lo_end.v, hi = hi_end.v, da = lo_end.e, db = hi_end.e;
    const double lo_start = lo, hi_start = hi;
    const int nk = c->npoints + c->degree - 1;
    const double knot_range = c->knots[nk - 1] - c->knots[0];
    direct_eval ev(c);
    double previous[3] = {0, 0, 0};
    double h = tol;
    int k_low = 0, l_high = 0;
    double last_step = 0.0;
    for (int r = 0; r < MAX_PASSES; r++) {
        double cd[6];
        if (ev.at(u, cd) != 0 && eval_pcurve_nurbs_points_derivs2(c, 1, &u, 0, cd) != 0)
            return -1;
        const double a = std::sqrt(sq_dist3(cd, previous));
        const double width = hi - lo;
        if ((a < CONVERGED_MOVE * tol && r > 0
             && (h < CONVERGED_NEWTON * tol || width < CONVERGED_BRACKET * knot_range))
            || (r > LATE_CONVERGENCE_PASS && width > 0 && width < CONVERGED_BRACKET * knot_range)) {
            for (int k = 0; k < 3; k++)
                foot[k] = cd[k] + c->origin[k];
            *dist = std::sqrt(sq_dist3(p_model, foot));
            wrap_pcurve_parameter(c, &u);
            *param = u;
            return 0;
        }
        copy3(cd, previous);
        const double e = diff_dot3(p, cd, cd + 3), q = dot3(cd + 3, cd + 3);
        const double len = q > 0 ? std::sqrt(q) : 1.0;
        // A value of the other sign than lo's replaces hi, and so does a smaller one while both
        // ends are positive (no bracket yet); any other replaces lo. With the ends the wrong
        // way round (lo negative, hi positive, after a start without a foot) a negative value
        // thus replaces lo and the bracket keeps its positive end.
        if (da * e < 0 || (da > 0 && db > 0 && e < db)) {
            hi = u;
            db = e;
            eb = offset(e, q);
            h = -e / len;
            l_high++;
            k_low = 0;
        } else {
            lo = u;
            da = e;
            ea = offset(e, q);
            h = e / len;
            k_low++;
            l_high = 0;
        }
        const double previous_step = last_step;
        last_step = std::fabs(offset(e, q));
        const double mid = (lo + hi) / 2;
        const double rf = ea == eb ? mid : lo + (hi - lo) * ea / (ea - eb);
        const bool unbalanced = ea > -10 * eb || ea < -.1 * eb;
        if ((std::fabs(da) < tol && std::fabs(db) < tol)
            || (hi - lo < tol && std::fabs(ea - eb) < tol)) {
            newton = false;
            if (ea > 0 && 0 > eb && ea - eb > 1e-4 * tol) {
                if (r == 5 && unbalanced)
                    u = .95 * rf + .025 * (lo + hi);
                else if (r > 10 && unbalanced)
                    u = .75 * rf + .125 * (lo + hi);
                else
                    u = rf;
            } else {
                u = mid;
            }
        } else if (r == 1 && h > tol) {
            // The first Newton step from far away is damped towards the bracket's middle.
            if (newton) {
                const double v = .99 * (u + offset(e, q)) + .005 * (lo + hi);
                if (between(v, lo, hi))
                    u = v;
                else
                    newton = false;
            }
            if (!newton)
                u = .99 * rf + .005 * (lo + hi);
        } else if (newton) {
            // Newton on the tangent projection ignores the curvature: at a distance near the
            // radius of curvature its steps stop shrinking and swing across the bracket.
            // Steps that shrink by less than half hand over to regula falsi.
            const double step = offset(e, q);
            const double v = u + step;
            if (between(v, lo, hi) && !(r >= 2 && std::fabs(step) > NEWTON_MIN_CONTRACTION * previous_step)) {
                u = v;
            } else {
                newton = false;
                u = rf;
            }
        } else {
            u = rf;
        }
        // One end moving again and again means regula falsi stalls on the other.
        if (k_low > 2) {
            const double v = lo + ea;
            u = (!newton && u < v && v < hi) ? v : u + .1 * (hi - u);
        }
        if (l_high > 2) {
            const double v = hi + eb;
            u = (!newton && lo < v && v < u) ? v : u - .1 * (u - lo);
        }
        if (r < STALL_PASS)
            continue;
        double pe, pq;
        if (std::fabs(lo - lo_start) < tol && u - lo > .5 * (hi - lo)) {
            lo = .99 * lo + .01 * hi;
            if (probe_at(c, p, lo, false, &pe, &pq) == 0) {
                da = pe;
                ea = offset(pe, pq);
            }
            continue;
        }
        if (std::fabs(hi - hi_start) < tol && hi - u > .5 * (hi - lo)) {
            hi = .01 * lo + .99 * hi;
            if (probe_at(c, p, hi, false, &pe, &pq) == 0) {
                db = pe;
                eb = offset(pe, pq);
            }
            continue;
        }
        // Late passes: u stuck near one end; a probe a fifth of the bracket from the other
        // end takes that end's place when the foot lies between the probe and u.
        const bool near_hi = u - lo > .85 * (hi - lo), near_lo = hi - u > .85 * (hi - lo);
        if (r > PROBE_PASS && (near_hi || near_lo)) {
            const double v = near_hi ? .8 * lo + .2 * hi : .2 * lo + .8 * hi;
            if (probe_at(c, p, v, false, &pe, &pq) != 0)
                continue;
            if (pe * e < 0) {
                (near_hi ? lo : hi) = v;
                (near_hi ? da : db) = pe;
                (near_hi ? ea : eb) = offset(pe, pq);
                u = (lo + hi) / 2;
            } else if ((near_hi ? l_high : k_low) >= 6) {
                u = (lo + hi) / 2;
            }
        }
    }
    return -1;
}

} // namespace

void wrap_pcurve_parameter(pcurve* c, double* param)
{
    if (!c->trim || *param >= c->extents[0])
        return;
    const int16_t trim = c->trim;
    const double extents[2] = {c->extents[0], c->extents[1]};
    c->trim = 0;
    int closed = 0;
    double range[2];
    get_pcurve_closed_condition(c, &closed, range);
    c->trim = trim;
    c->extents[0] = extents[0];
    c->extents[1] = extents[1];
    const double slack = WRAP_SLACK * (extents[1] - extents[0]);
    if (!closed || *param >= extents[0] - slack)
        return;
    const double v = *param + (range[1] - range[0]);
    if (v >= extents[0] - slack && v <= extents[1] + slack)
        *param = v;
}

int guess_pcurve_parameter_of_point(pcurve* c, const double* p, double tol, double* foot,
                                    double* param, double* dist, int* span)
{
    if (!c->aux && build_pcurve_sample_cache(c) != 0)
        return -1;
    pcurve_sample_view v;
    v.n = c->aux->nsamples;
    v.t = c->aux->params;
    v.data = c->aux->samples;
    if (v.n < 2)
        return -1;
    v.project(p);
    const int n = v.n;
    const double length = rough_length(v);
    const double q_len = NEAR_END_LENGTH_FRACTION * length * length;
    const double tol2 = tol * tol;

    double best = DBL_MAX, u = 0.0, f_pt[3] = {0, 0, 0};
    int s = -1;
    auto finish = [&](double d) {
        copy3(f_pt, foot);
        *param = u;
        *dist = d;
        *span = s;
        return 0;
    };

    // The foot lies near or before the start.
    if (v.d[0] < tol) {
        const double b = sq_dist3(p, v.S(0));
        if (b < tol2 || (v.d[0] < 0 && b < NEAR_END_SQ && b < q_len)) {
            const double g0 = v.g(0);
            extrapolate(v, 0, g0 < MIN_START_TANGENT_SQ && std::fabs(v.d[0]) >= g0, f_pt, &u);
            s = 0;
            if (v.d[0] < 0) {
                // Just before the start of a closed curve is just before its end as well.
                int closed = 0;
                double range[2];
                get_pcurve_closed_condition(c, &closed, range);
                const double be = sq_dist3(p, v.S(n - 1));
                if (closed && be < NEAR_END_SQ && (v.d[n - 1] <= 0 || be < b)) {
                    const double gn = v.g(n - 1);
                    extrapolate(v, n - 1, gn < MIN_START_TANGENT_SQ && std::fabs(v.d[n - 1]) >= gn,
                                f_pt, &u);
                    s = n;
                }
            }
            return finish(std::sqrt(sq_dist3(p, f_pt)));
        }
        best = b;
        u = v.t[0];
        copy3(v.S(0), f_pt);
        s = 1;
    }

    double dp = v.d[0];
    int run = 0;
    for (int i = 1; i < n; i++) {
        const double di = v.d[i];
        const double* a = v.S(i - 1);
        const double* b = v.S(i);
        if (std::fabs(di) < tol) {
            // Nearly abeam of sample i.
            const double pp = sq_dist3(p, b);
            if (pp < tol2 || (i == n - 1 && di > 0 && pp < NEAR_END_SQ && pp < q_len)) {
                const double gi = v.g(i);
                extrapolate(v, i, gi < MIN_TANGENT_SQ && gi <= TANGENT_PROJECTION_RATIO * std::fabs(dp),
                            f_pt, &u);
                s = n;
                return finish(std::sqrt(sq_dist3(p, f_pt)));
            }
            if (dp > 0) {
                double g_pt[3], f, g;
                project_point_to_segment(a, b, p, 3, g_pt, &f, &g);
                if (g * g < best) {
                    best = g * g;
                    s = i;
                    u = v.t[i - 1] + f * (v.t[i] - v.t[i - 1]);
                    copy3(g_pt, f_pt);
                }
            }
            dp = i < n - 1 ? tol : di;
            continue;
        }
        const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double ba[3] = {-ab[0], -ab[1], -ab[2]};
        // Both positive: the foot of P on the chord falls inside it.
        const double c1 = diff_dot3(p, a, ab), c2 = diff_dot3(p, b, ba);
        if ((dp > 0 && 0 > di) || (c1 > 0 && c2 > 0)) {
            double g_pt[3], f, g;
            project_point_to_segment(a, b, p, 3, g_pt, &f, &g);
            if (run > 0 && f >= 0 && f <= 1 && dp * di < 0 && best > COMPETING_SPANS_SQ) {
                // Two sign changes compete: the chord distances may mislead where the curve
                // bulges away from its chords, so both spans are refined.
                if (run == 1 && bulges(v, s, std::sqrt(best))) {
                    double dj = std::sqrt(best), fj[3], uj = 0;
                    if (refine_pcurve_param_in_span(c, p, s, fj, &uj, &dj) == 0
                        && dj * dj < best) {
                        best = dj * dj;
                        copy3(fj, g_pt);
                        f = fraction_in(v, i, uj, f);
                        run = 2;
                    }
                }
                if (bulges(v, i, g)) {
                    double di2 = g, fi[3], ui = 0;
                    if (refine_pcurve_param_in_span(c, p, i, fi, &ui, &di2) == 0 && di2 < g) {
                        g = di2;
                        copy3(fi, g_pt);
                        f = fraction_in(v, i, ui, f);
                    }
                }
            }
            if (g * g < best && ((f >= 0 && f <= 1) || s < 0)) {
                best = g * g;
                s = i;
                u = f < 0 ? v.t[i - 1] : f > 1 ? v.t[i] : v.t[i - 1] + f * (v.t[i] - v.t[i - 1]);
                copy3(g_pt, f_pt);
                run = (dp > 0 && 0 > di) ? run + 1 : 0;
            }
        }
        dp = di;
    }

    // The foot lies near or beyond the end.
    if (dp > -tol) {
        const double pp = sq_dist3(p, v.S(n - 1));
        if (pp < NEAR_END_SQ && pp < best) {
            const double gn = v.g(n - 1);
            extrapolate(v, n - 1, gn < MIN_TANGENT_SQ && gn <= TANGENT_PROJECTION_RATIO * std::fabs(dp),
                        f_pt, &u);
            best = sq_dist3(f_pt, p);
            s = n;
        } else if (pp < best) {
            best = pp;
            u = v.t[n - 1];
            copy3(v.S(n - 1), f_pt);
            s = n - 1;
        }
    }
    if (s == -1) {
        const double b0 = sq_dist3(p, v.S(0)), b1 = sq_dist3(p, v.S(n - 1));
        if (b0 < NEAR_END_SQ && b0 < b1) {
            u = v.t[0];
            copy3(v.S(0), f_pt);
            best = b0;
            s = 0;
        } else if (b1 < NEAR_END_SQ && b1 < b0) {
            u = v.t[n - 1];
            copy3(v.S(n - 1), f_pt);
            best = b1;
            s = n;
        }
    }
    if (s == -1) {
        *dist = std::sqrt(best);
        *span = -1;
        return 0;
    }
    return finish(std::sqrt(best));
}

namespace {

int project_in_span(pcurve* c, const double* p, double tol, const pcurve_sample_view& v,
                    int s, double u, double* foot, double* param, double* dist);

// The projection proper. With `dense` set the start span is not taken from the sample
// cache's guess but from a dense sampling of the whole curve (the road for points whose
// guess brackets no foot, and the retry when the guess led to a distance maximum).
int project_from_start(pcurve* c, const double* p, double tol, bool dense, double* foot,
                       double* param, double* dist)
{
    double u = 0.0, est = 0.0, f_pt[3] = {0, 0, 0};
    int s = -1;
    if (guess_pcurve_parameter_of_point(c, p, tol, f_pt, &u, &est, &s) != 0)
        return -1;
    if (dense) {
        s = -1;
        est = DBL_MAX;
    }
    *dist = est;
    if (s != -1) {
        copy3(f_pt, foot);
        *param = u;
    }
    pcurve_sample_view v;
    v.n = c->aux->nsamples;
    v.t = c->aux->params;
    v.data = c->aux->samples;
    if (s == 0 || s == v.n) {
        wrap_pcurve_parameter(c, &u);
        *param = u;
        return 0;
    }

    std::vector<double> dense_t, dense_data;
    if (s == -1) {
        const double d0 = std::sqrt(sq_dist3(p, v.S(0)));
        const double d1 = std::sqrt(sq_dist3(p, v.S(v.n - 1)));
        if (d0 < DENSE_END_DISTANCE) {
            copy3(v.S(0), foot);
            u = v.t[0];
            *dist = d0;
            wrap_pcurve_parameter(c, &u);
            *param = u;
            return 0;
        }
        if (d1 < DENSE_END_DISTANCE) {
            copy3(v.S(v.n - 1), foot);
            *param = v.t[v.n - 1];
            *dist = d1;
            return 0;
        }
        // No interval of the cache brackets the foot: sample every interval `degree` times.
        const int deg = c->degree;
        dense_t.push_back(v.t[0]);
        for (int i = 1; i < v.n; i++)
            for (int k = 1; k <= deg; k++)
                dense_t.push_back(v.t[i - 1] + k * (v.t[i] - v.t[i - 1]) / deg);
        dense_data.resize(dense_t.size() * 6);
        if (eval_pcurve_nurbs_points_derivs(c, (int)dense_t.size(), dense_t.data(), 0,
                                            dense_data.data()) != 0)
            return -1;
        v.n = (int)dense_t.size();
        v.t = dense_t.data();
        v.data = dense_data.data();
        v.project(p);
        double best = est;
        for (int j = 1; j < v.n; j++) {
            if (v.d[j - 1] * v.d[j] >= 0)
                continue;
            double g_pt[3], f, g;
            project_point_to_segment(v.S(j - 1), v.S(j), p, 3, g_pt, &f, &g);
            if (g < best) {
                best = g;
                s = j;
                u = v.t[j - 1] + f * (v.t[j] - v.t[j - 1]);
            }
        }
        if (s == -1)
            return -1;
    } else {
        v.project(p);
    }
    return project_in_span(c, p, tol, v, s, u, foot, param, dist);
}

// The projection on span s of the samples v (whose projections are set) from the estimate u:
// opposed tangents, the walk to a sign change, the searches beyond the ends, the start value
// and the iteration (steps 4 to 9 of the projection).
int project_in_span(pcurve* c, const double* p, double tol, const pcurve_sample_view& v,
                    int s, double u, double* foot, double* param, double* dist)
{
    const int n = v.n;

    bracket_end lo{true, v.t[s - 1], v.d[s - 1], v.g(s - 1)};
    bracket_end hi{true, v.t[s], v.d[s], v.g(s)};

    // Opposed tangents: a cusp or a hairpin inside the span.
    if (dot3(v.T(s - 1), v.T(s)) < 0) {
        newton_run ra = run_newton(c, p, lo.v, tol, lo, hi);
        newton_run rb = run_newton(c, p, hi.v, tol, lo, hi);
        const newton_run* win = ra.sqdist < rb.sqdist ? &ra : rb.sqdist < ra.sqdist ? &rb : nullptr;
        if (win) {
            if (win->move < NEWTON_RUN_DONE * tol * tol) {
                copy3(win->point, foot);
                *param = win->v;
                *dist = std::sqrt(win->sqdist);
                return 0;
            }
            u = win->v;
            if (win->pos.set)
                lo = win->pos;
            if (win->neg.set)
                hi = win->neg;
        }
    }

    // Walk to the interval where the projection changes sign.
    if (lo.e > 0 && hi.e > 0 && s < n - 1) {
        for (int r = s + 1; r <= n - 1; r++) {
            if (v.d[r] < 0) {
                s = r;
                lo = {true, v.t[r - 1], v.d[r - 1], v.g(r - 1)};
                hi = {true, v.t[r], v.d[r], v.g(r)};
                break;
            }
        }
    } else if (lo.e < 0 && hi.e < 0 && s > 0) {
        for (int r = s - 1; r >= 1; r--) {
            if (v.d[r - 1] > 0) {
                s = r;
                lo = {true, v.t[r - 1], v.d[r - 1], v.g(r - 1)};
                hi = {true, v.t[r], v.d[r], v.g(r)};
                break;
            }
        }
    }

    // Still no sign change: the foot lies beyond an end; grow the bracket outwards.
    const double range = v.t[n - 1] - v.t[0];
    const double w = std::fmin(hi.v - lo.v, END_SEARCH_SPAN_LIMIT * range);
    if (lo.e > 0 && hi.e > 0) {
        bracket_end prev = hi;
        for (int step = 0; step < END_SEARCH_STEPS; step++) {
            hi.v += end_search_step(step, w, range);
            if (probe_at(c, p, hi.v, true, &hi.e, &hi.q) != 0)
                return -1;
            if (hi.e <= 0) {
                lo = prev;
                break;
            }
            prev = hi;
        }
    } else if (lo.e < 0 && hi.e < 0) {
        bracket_end prev = lo;
        bool found = false;
        for (int step = 0; step < END_SEARCH_STEPS && !found; step++) {
            lo.v -= end_search_step(step, w, range);
            if (probe_at(c, p, lo.v, true, &lo.e, &lo.q) != 0)
                return -1;
            if (lo.e >= 0) {
                hi = prev;
                found = true;
            }
            prev = lo;
        }
        if (!found)
            return -1;
    }

    // Start value and Newton offsets of the bracket's ends.
    bool newton = true;
    double ea = offset(lo.e, lo.q), eb = offset(hi.e, hi.q);
    if (std::fabs(lo.e) < tol && std::fabs(hi.e) < tol) {
        u = (lo.v + hi.v) / 2;
        lo.e = tol;
        hi.e = -tol;
        ea = lo.q <= tol ? tol : tol / lo.q;
        eb = hi.q <= tol ? -tol : -tol / hi.q;
        newton = false;
    }
    if (u < lo.v) {
        newton = false;
        if (lo.e < 0 && s >= 1) {
            lo.v = s == 1 ? v.t[0] - WIDEN_FRACTION * range : (v.t[s - 2] + lo.v) / 2;
            if (probe_at(c, p, lo.v, true, &lo.e, &lo.q) != 0)
                return -1;
            ea = offset(lo.e, lo.q);
        }
        if (u < lo.v)
            u = .99 * lo.v + .01 * hi.v;
    }
    if (u > hi.v) {
        newton = false;
        if (hi.e > 0 && s < n) {
            hi.v = s == n - 1 ? v.t[n - 1] + WIDEN_FRACTION * range : (hi.v + v.t[s + 1]) / 2;
            if (probe_at(c, p, hi.v, true, &hi.e, &hi.q) != 0)
                return -1;
            eb = offset(hi.e, hi.q);
        }
        if (u > hi.v)
            u = .01 * lo.v + .99 * hi.v;
    }
    return iterate(c, p, tol, u, lo, hi, newton, ea, eb, foot, param, dist);
}

// True when the curve points a small step either side of `t` are both nearer to `p` than
// `dist`: the iteration stopped on a distance maximum (the top of a hump seen from its
// concave side), where the projection is perpendicular but the foot is the farthest point.
bool is_distance_maximum(pcurve* c, const double* p, double t, double dist)
{
    double start = 0.0, end = 0.0;
    get_pcurve_extents(c, &start, &end);
    const double h = MAXIMUM_PROBE_FRACTION * (end - start);
    if (!(h > 0))
        return false;
    const double ts[2] = {t - h, t + h};
    double q[6];
    if (eval_pcurve(c, 2, ts, 0, q) != 0)
        return false;
    for (int k = 0; k < 2; k++)
        if (!(std::sqrt(sq_dist3(p, q + 3 * k)) < dist))
            return false;
    return true;
}


// Evaluates the curve's range ends into ends (six doubles). 0, or -1 when they cannot be
// evaluated.
int pcurve_range_ends(pcurve* c, double* range, double* ends)
{
    get_pcurve_extents(c, &range[0], &range[1]);
    return eval_pcurve_nurbs_points(c, 2, range, 0, ends);
}

// The raw projection: the nearest foot the iteration and the nearest-foot check find, which
// may lie beyond an end of the curve. 0 or -1 as project_point_to_pcurve.
int project_point_to_pcurve_raw(pcurve* c, const double* p, double tol, double* foot,
                                double* param, double* dist)
{
    const pcurve_span_projection in_span = [c, p, tol](const pcurve_sample_view& v, int s, double u, double* f,
                                                       double* t, double* d) {
        return project_in_span(c, p, tol, v, s, u, f, t, d);
    };
    if (project_from_start(c, p, tol, false, foot, param, dist) != 0) {
        // No bracket from the start estimate: a foot of the hull search stands when it lies
        // nearer than both ends (else the point lies beyond an end).
        double range[2], ends[6];
        if (pcurve_range_ends(c, range, ends) != 0)
            return -1;
        const double end_dist = std::sqrt(std::min(sq_dist3(ends, p), sq_dist3(ends + 3, p)));
        return find_nearest_pcurve_hull_foot(c, p, tol, end_dist - tol, in_span, foot, param, dist);
    }
    if (is_distance_maximum(c, p, *param, *dist)) {
        double f2[3], u2 = 0.0, d2 = 0.0;
        if (project_from_start(c, p, tol, true, f2, &u2, &d2) == 0 && d2 < *dist) {
            copy3(f2, foot);
            *param = u2;
            *dist = d2;
        }
    }
    keep_nearest_pcurve_foot(c, p, tol, in_span, foot, param, dist);
    return 0;
}

// The nearest point of the curve within its range when the raw projection gave none there:
// the nearer end, or a nearer foot inside the range that the nearest-foot check finds.
// ends holds the two end points at the range's ends. Always 0.
int settle_pcurve_foot_in_range(pcurve* c, const double* p, double tol, const double* range,
                                const double* ends, double* foot, double* param, double* dist)
{
    const double lo = range[0], hi = range[1];
    const double d0 = std::sqrt(sq_dist3(ends, p)), d1 = std::sqrt(sq_dist3(ends + 3, p));
    const int e = d1 < d0 ? 1 : 0;
    copy3(ends + 3 * e, foot);
    *param = range[e];
    *dist = e ? d1 : d0;
    double f2[3], u2 = *param, dd2 = *dist;
    copy3(foot, f2);
    keep_nearest_pcurve_foot(
        c, p, tol,
        [c, p, tol](const pcurve_sample_view& v, int s, double u, double* f, double* t, double* d) {
            return project_in_span(c, p, tol, v, s, u, f, t, d);
        },
        f2, &u2, &dd2);
    if (u2 >= lo && u2 <= hi && dd2 < *dist) {
        copy3(f2, foot);
        *param = u2;
        *dist = dd2;
    }
    return 0;
}

} // namespace

int project_point_to_pcurve(pcurve* c, const double* p, double tol, double* foot,
                            double* param, double* dist)
{
    if (project_point_to_pcurve_raw(c, p, tol, foot, param, dist) != 0)
        return -1;
    double range[2], ends[6];
    if (pcurve_range_ends(c, range, ends) != 0)
        return 0;
    // A foot stands only while no end of the curve is nearer: the iteration may settle on the
    // curve's extension far past an end that lies nearer to the point, or on a foot inside
    // the range that lies farther than an end by more than tol (a foot at the seam of a closed
    // curve stands).
    const double end_dist = std::sqrt(std::min(sq_dist3(ends, p), sq_dist3(ends + 3, p)));
    const bool in_range = *param >= range[0] && *param <= range[1];
    if (*dist > end_dist + (in_range ? tol : 0.0))
        return settle_pcurve_foot_in_range(c, p, tol, range, ends, foot, param, dist);
    return 0;
}

int project_point_to_pcurve_in_range(pcurve* c, const double* p, double tol, double* foot,
                                     double* param, double* dist)
{
    const int rc = project_point_to_pcurve_raw(c, p, tol, foot, param, dist);
    double range[2], ends[6];
    // A foot beyond an end (or none) is not a point of the curve; one farther than an end is
    // not the nearest.
    if (pcurve_range_ends(c, range, ends) != 0)
        return -1;
    if (rc == 0 && *param >= range[0] && *param <= range[1] &&
        *dist <= std::sqrt(std::min(sq_dist3(ends, p), sq_dist3(ends + 3, p))) + tol)
        return 0;
    return settle_pcurve_foot_in_range(c, p, tol, range, ends, foot, param, dist);
}
