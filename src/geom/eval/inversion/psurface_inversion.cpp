// Point inversion on B-spline surfaces: the driver with its two passes, the Gauss-Newton
// step, the knot-span-limited step rule, and the rescues (snap onto a crossed knot, restart
// from iso curves, snap onto a collapsed side). A snapped point is accepted only when it is
// the foot of the point within the tolerance, so that no shortcut reports a wrong point.
#include "geom/eval/inversion/psurface_inversion.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/bezier_hull_search.h"
#include "geom/eval/inversion/psurface_inversion_eval.h"
#include "geom/eval/inversion/psurface_inversion_grid.h"
#include "geom/eval/inversion/psurface_inversion_start.h"
#include "geom/eval/inversion/surface_inversion_step.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Derivatives shorter than this carry no direction.
const double MIN_DERIV = 1e-7;
// Iteration: steps per pass, the factor of the start distance, the share of the tolerance
// under which a start guess ends the inversion, and the damping.
const int MAX_STEPS = 100;
const double START_DIST_FACTOR = 2.0;
const double EARLY_EXIT_SHARE = 0.01;
const double NET_START_DIST_FACTOR = 10.0;
const double UNDO_SHARE = 0.75;
const int MAX_UNDO = 2;
// Consecutive limited steps after which a reversing pass is taken as oscillating.
const int RUN_LIMIT = 20;
// Step rule: reversal damping threshold, range cap, span reach (1 % into the next span).
const double MIN_PREV_STEP2 = 1e-25;
const double RANGE_CAP = 1.5;
const double SPAN_REACH = 0.01;
// Knot tolerance as a fraction of the knot range.
const double KNOT_TOL = 1e-7;
// Knot snap offsets beyond a shifted knot, as fractions of the knot tolerance.
const double SNAP_SHIFT = 0.01;
const double SNAP_OFFSET_U = 0.0001;
const double SNAP_OFFSET_V = 0.001;
// Restart: iso-curve fractions of the box, the distance above which
// a second cross projection is tried and the start value of the best distance.
const double RESTART_DEGEN_START = 0.01;
const double RESTART_END = 0.99;
const double SECOND_CROSS_DIST = 0.1;
const double RESTART_NONE = 1000000.0;
// Pass 1 and the guess start a little toward the middle of the knot range.
const double RESTART_INWARD = 0.001;
const double GUESS_INWARD = 0.01;
const double WIDE_RANGE = 5.0;
// Pole snap window in parameter units, and the directions sampled around a pole to test that
// it is the foot.
const double POLE_WINDOW = 0.001;
const int POLE_TEST_SAMPLES = 8;
// Offset (fraction of the knot range) at which the one-sided derivatives of a knot are taken:
// beyond the span search's knot tolerance (1e-7 of the range), so that each side's own span
// is the one evaluated.
const double ONE_SIDED_STEP = 1e-6;
// Passes from other basins tried at most after the search for a foot.
const int MAX_RIVAL_STARTS = 8;
// Pieces of the hull search from which a pass starts, nearest bound first.
const int MAX_HULL_STARTS = 16;
const int MAX_FALLBACK_HULL_STARTS = 64;
// Further halvings of the hull search's pieces next to a foot near the focal distance.
const int HULL_FOOT_HALVINGS = 10;
// Hull searches at most, each with the nearer foot the one before found.
const int HULL_ROUNDS = 4;
// The hull search runs for a foot whose distance times the span's sampled curvature exceeds
// this (a point off a flat span has one foot there) and for a point without a foot.
const double HULL_BEND = 0.25;
// ... and whose distance function keeps less than this share of its curvature (see
// FOCAL_MARGIN).
const double HULL_MARGIN = 0.85;
// ... or whose distance times the sampled curvature of its span and the spans around exceeds
// this, wherever its own basin is: the surface folds around the point, and another part of
// it may come nearer (a second foot needs a bend of 1 between the two; the sampled
// curvature falls short of the largest).
const double HULL_FOLD = 0.75;
// The descent inside the box from a start where a pass left it or did not settle: steps, and
// halvings of a step.
const int DESCENT_STEPS = 50;
const int POLISH_HALVINGS = 8;
// A foot whose distance function keeps at least this share of its curvature (1 - d k for a
// point at d on the side of the principal curvature k) lies well inside the focal distance:
// no shallow basin lies next to it, so the cells around it are not sampled.
const double FOCAL_MARGIN = 0.5;
// Parameter step of the difference quotients of the second derivatives, as a share of the
// parameter range.
const double FOCAL_STEP_SHARE = 1e-6;
// A knot line lying within this share of its span's width from the foot: the foot's focal
// margin is measured just across it too (see measure_margin_across_near_knots).
const double KNOT_NEAR_SHARE = 0.125;

double length3(const double* a)
{
    return std::sqrt(dot3(a, a));
}

// Component of the residual r along a derivative, or 0 for a derivative without direction.
double along(const double* r, const double* deriv)
{
    const double l = length3(deriv);
    return l < MIN_DERIV ? 0.0 : dot3(r, deriv) / l;
}

}   // namespace

namespace {

// The step rule of one direction: knots K (nk stored values), n poles, degree d, the span
// hint; x the parameter, dx the damped step, e the damping factor. Returns the new value and
// sets *limited.
double step_direction(const double* K, int nk, int n, int d, int hint, double x, double dx,
                      double e, int step, int closed, int* limited)
{
    const double lo = K[0], hi = K[n - 1], last = K[nk - 1];
    const double cap = RANGE_CAP * (hi - lo);
    if (dx > cap)
        dx = 0.5 * cap;
    else if (dx < -cap)
        dx = -0.5 * cap;
    double x_new = x + dx;
    int s = hint + d - 1;
    const double t = KNOT_TOL * (last - lo);
    // Left of a run of repeated knots the current span is the one before the run.
    if (s > 0 && K[s] > x && K[s - 1] > K[s] - t && dx < 0) {
        s--;
        for (int i = s; i > d - 1 && K[i] > x && K[i - 1] > K[i] - t; i--)
            s--;
    }
    const double target = x + dx / e;
    *limited = ((s < n - 2 && target > K[s + d] + SPAN_REACH * t) ||
                (s >= d && target < K[s + 1 - d] + SPAN_REACH * t)) ? 1 : 0;
    if (s < n - 2 && x_new > (K[s + d] + SPAN_REACH * t) * (1 - SPAN_REACH) + K[s + d + 1] * SPAN_REACH)
        x_new = (K[s + d] + SPAN_REACH * t) * (1 - SPAN_REACH) + K[s + d + 1] * SPAN_REACH;
    else if (s >= d && x_new < K[s + 1 - d] * (1 - SPAN_REACH) + K[s - d] * SPAN_REACH)
        x_new = K[s + 1 - d] * (1 - SPAN_REACH) + K[s - d] * SPAN_REACH;
    if (step < 2) {
        if (x_new > last) {
            if (x > last && dx > 0)
                x_new = x;
            else if (x <= last)
                x_new = last;
        } else if (x_new < lo) {
            if (x < lo && dx < 0)
                x_new = x;
            else if (x >= lo)
                x_new = lo;
        }
    }
    if (closed == 1) {
        if (x_new > last) {
            x_new = lo;
            *limited = 1;
        } else if (x_new < lo) {
            x_new = last;
            *limited = 1;
        }
    }
    return x_new;
}

// Nearest of the knots K[hint] .. K[hint + d] to x, strictly nearer than range; -1 if none.
int nearest_knot(const double* K, int hint, int d, double x, double range)
{
    int found = -1;
    double best = range;
    for (int i = hint; i <= hint + d; i++) {
        const double gap = std::fabs(K[i] - x);
        if (gap < best) {
            best = gap;
            found = i;
        }
    }
    return found;
}

// Puts x (moved there from sx) onto the knot it crossed; true when it moved.
bool snap_direction(const double* K, int nk, int n, int d, int hint, int closed, double offset,
                    bool knot_rule, double sx, double* x)
{
    const double lo = K[0], hi = K[n - 1], last = K[nk - 1];
    const double t = KNOT_TOL * (last - lo);
    if (closed == 1 && (std::fabs(*x - lo) < t || std::fabs(*x - last) < t)) {
        *x = lo;
        return true;
    }
    if (!knot_rule)
        return false;
    const int i = nearest_knot(K, hint, d, *x, hi - lo);
    if (i < 0)
        return false;
    const double knot = K[i];
    if ((*x - knot) * (sx - knot) < 0) {
        *x = knot;
        return true;
    }
    const double shifted = knot + SNAP_SHIFT * t;
    if ((*x - shifted) * (sx - shifted) < 0 || (2 * *x - sx - shifted) * (sx - shifted) < 0) {
        *x = shifted + offset * t;
        return true;
    }
    return false;
}

// True when the snapped point S (eval, at uv) is the foot of the point within tol: along a
// direction that was not snapped the residual has no component beyond tol; across a snapped
// knot neither one-sided derivative leads nearer to the point (the derivatives are taken a
// hair to either side of the knot, where the spans on both sides give their own).
bool snapped_point_is_foot(const double* point, const psurface* s, inversion_knot_arrays* k,
                           const double* uv, const double* eval, const bool* snapped, double tol)
{
    const double r[3] = {point[0] - eval[0], point[1] - eval[1], point[2] - eval[2]};
    const double range[2] = {k->ku[k->nku - 1] - k->ku[0], k->kv[k->nkv - 1] - k->kv[0]};
    for (int dir = 0; dir < 2; dir++) {
        if (!snapped[dir]) {
            if (std::fabs(along(r, eval + 3 + 3 * dir)) > tol)
                return false;
            continue;
        }
        for (int side = -1; side <= 1; side += 2) {
            double q[2] = {uv[0], uv[1]}, at[9];
            q[dir] += side * ONE_SIDED_STEP * range[dir];
            int hu = -1, hv = -1;
            eval_psurface_point_derivs_inv(q, s, k, at, &hu, &hv);
            if (side * along(r, at + 3 + 3 * dir) > tol)
                return false;
        }
    }
    return true;
}

}   // namespace

int apply_psurface_inversion_step(double* uv, double du, double dv, double pdu, double pdv,
                                  int closed_u, int closed_v, int hint_u, int hint_v,
                                  const psurface* s, const inversion_knot_arrays* k, int step,
                                  int* limited_u, int* limited_v)
{
    // Turning back: the step is shortened so that it does not overshoot the previous point;
    // e is the factor, which the span limit needs to judge the undamped step.
    const double du0 = du, dv0 = dv;
    damp_reversed_step(&du, &dv, pdu, pdv, MIN_PREV_STEP2);
    const double e = du0 != 0.0 ? du / du0 : dv0 != 0.0 ? dv / dv0 : 1.0;
    const double u = step_direction(k->ku, k->nku, s->ncols, s->degree_u, hint_u, uv[0], du, e,
                                    step, closed_u, limited_u);
    const double v = step_direction(k->kv, k->nkv, s->nrows, s->degree_v, hint_v, uv[1], dv, e,
                                    step, closed_v, limited_v);
    uv[0] = u;
    uv[1] = v;
    return 0;
}

int snap_psurface_params_to_crossed_knot(const double* point, double tol, double reached,
                                         double* uv, double su, double sv, int hint_u, int hint_v,
                                         const psurface* s, inversion_knot_arrays* k,
                                         double* eval_out, int run_u, int run_v, int closed_u,
                                         int closed_v)
{
    bool snapped[2] = {false, false};
    if (run_u > RUN_LIMIT)
        snapped[0] = snap_direction(k->ku, k->nku, s->ncols, s->degree_u, hint_u, closed_u,
                                    SNAP_OFFSET_U, true, su, &uv[0]);
    if (run_v > RUN_LIMIT)
        snapped[1] = snap_direction(k->kv, k->nkv, s->nrows, s->degree_v, hint_v, closed_v,
                                    SNAP_OFFSET_V, !snapped[0], sv, &uv[1]);
    if (!snapped[0] && !snapped[1])
        return -1;
    int hu = -1, hv = -1;
    eval_psurface_point_derivs_inv(uv, s, k, eval_out, &hu, &hv);
    // The snapped point is the answer when the point lies on it, or when it is at least as
    // near as the iteration got and is the foot of the point.
    const double d = dist3(point, eval_out);
    if (d <= tol)
        return 0;
    if (d <= reached + tol && snapped_point_is_foot(point, s, k, uv, eval_out, snapped, tol))
        return 0;
    return -1;
}

int restart_psurface_inversion_from_iso_curves(const double* point, psurface* s, double* u,
                                               double* v)
{
    int degen_u = 0, degen_v = 0;
    double box[4];
    get_psurface_degeneracy(s, &degen_u, &degen_v, box);
    double at[2][3];   // sample values per direction
    const int degen[2] = {degen_u, degen_v};
    for (int d = 0; d < 2; d++) {
        const double f[3] = {(degen[d] & 1) ? RESTART_DEGEN_START : 0.0, 0.5, RESTART_END};
        for (int i = 0; i < 3; i++)
            at[d][i] = box[d] + (box[d + 2] - box[d]) * f[i];
    }
    // Projects the point on the iso curve of direction dir + 1 at value x; the curve parameter
    // and distance, or false. A curve that cannot be made sets *no_curve.
    auto project = [&](int dir, double x, double* t, double* dist, bool* no_curve) {
        pcurve* c = nullptr;
        *no_curve = false;
        if (get_psurface_iso_curve(s, dir + 1, x, 0, &c) != 0) {
            *no_curve = true;
            return false;
        }
        double foot[3];
        const bool ok = invert_point_on_pcurve(c, point, foot, t, dist) == 0;
        free_pcurve(&c);
        return ok;
    };
    bool have[2] = {false, false};
    double cand[2][2] = {{0, 0}, {0, 0}}, best[2] = {RESTART_NONE, RESTART_NONE};
    for (int fam = 0; fam < 2; fam++) {
        const int other = 1 - fam;
        for (int i = 0; i < 3; i++) {
            double t, dist;
            bool no_curve;
            if (project(fam, at[fam][i], &t, &dist, &no_curve)) {
                if (dist < best[fam] && t >= box[other] && t <= box[other + 2]) {
                    best[fam] = dist;
                    cand[fam][fam] = at[fam][i];
                    cand[fam][other] = t;
                    have[fam] = true;
                }
            } else if (no_curve) {
                return -1;
            }
        }
        if (!have[fam] || !(cand[fam][other] > at[other][0] && cand[fam][other] < at[other][2]))
            continue;
        // Cross projections: first across the family, then once more along it when still far.
        double t, dist;
        bool no_curve;
        if (project(other, cand[fam][other], &t, &dist, &no_curve) && dist < best[fam]) {
            cand[fam][fam] = t;
            best[fam] = dist;
            if (best[fam] > SECOND_CROSS_DIST && project(fam, cand[fam][fam], &t, &dist, &no_curve) &&
                dist < best[fam]) {
                cand[fam][other] = t;
                best[fam] = dist;
            }
        }
    }
    if (!have[0] && !have[1])
        return -1;
    const int pick = (!have[1] || (have[0] && best[1] > best[0])) ? 0 : 1;
    *u = cand[pick][0];
    *v = cand[pick][1];
    return 0;
}

int snap_psurface_params_to_pole_edge(const double* point, const psurface* s, double tol,
                                      double reached, int degen_u, int degen_v, const double* box,
                                      inversion_knot_arrays* k, double* eval_out, double* uv)
{
    // The collapsed side snapped onto: direction (0 u, 1 v) and side (0 start, 1 end).
    int dir = -1, side = 0;
    if ((degen_u & 1) && uv[0] < box[0] + POLE_WINDOW) {
        dir = 0;
    } else if ((degen_u & 2) && uv[0] > box[2] - POLE_WINDOW) {
        dir = 0;
        side = 1;
    } else if ((degen_v & 1) && uv[1] < box[1] + POLE_WINDOW) {
        dir = 1;
    } else if ((degen_v & 2) && uv[1] > box[3] - POLE_WINDOW) {
        dir = 1;
        side = 1;
    }
    if (dir < 0)
        return -1;
    const int other = 1 - dir;
    uv[dir] = side == 0 ? box[dir] : box[dir + 2];
    uv[other] = std::max(box[other], std::min(box[other + 2], uv[other]));
    int hu = -1, hv = -1;
    eval_psurface_point_derivs_inv(uv, s, k, eval_out, &hu, &hv);
    const double d = dist3(point, eval_out);
    if (d <= tol)
        return 0;
    if (d > reached + tol)
        return -1;
    // The pole is the foot only when no direction into the surface brings it nearer: the
    // derivatives across the collapsed side, sampled around it, must not point toward the point.
    const double r[3] = {point[0] - eval_out[0], point[1] - eval_out[1], point[2] - eval_out[2]};
    const double sign = side == 0 ? 1.0 : -1.0;
    for (int i = 0; i < POLE_TEST_SAMPLES; i++) {
        double q[2], at[9];
        q[dir] = uv[dir];
        q[other] = box[other] + (box[other + 2] - box[other]) * i / (POLE_TEST_SAMPLES - 1.0);
        hu = hv = -1;
        eval_psurface_point_derivs_inv(q, s, k, at, &hu, &hv);
        if (sign * along(r, at + 3 + 3 * dir) > tol)
            return -1;
    }
    return 0;
}

namespace {

// State of the iteration carried from pass to pass and into the rescues.
struct inversion_run {
    int hint_u = -1, hint_v = -1;
    int limited_u = 0, limited_v = 0;
    double reached = HUGE_VAL;   // nearest distance of an iterate to the point
    double reached_uv[2] = {0, 0};   // parameters of that iterate
    double su = 0, sv = 0;       // parameters before the last step
    int run_u = 0, run_v = 0;    // consecutive limited steps
    int r = 0;
};

// One pass of the damped Gauss-Newton iteration from uv. True when it converged (run->r then
// holds the result), false when it ran out of steps, failed or oscillated.
bool run_inversion_pass(const double* point, const psurface* s, double tol, inversion_knot_arrays* k,
                        int closed_u, int closed_v, int degen_u, int degen_v, const double* box,
                        int pass, double* uv, double* eval_out, inversion_run* run)
{
    double dist = START_DIST_FACTOR * tol;
    double pdu = 0, pdv = 0, ldu = 0, ldv = 0;
    run->su = uv[0];
    run->sv = uv[1];
    run->run_u = run->run_v = 0;
    int undo = 0, r = 0;
    for (int step = 0; step < MAX_STEPS && r == 0; step++) {
        r = eval_psurface_point_derivs_inv(uv, s, k, eval_out, &run->hint_u, &run->hint_v);
        const double at = dist3(point, eval_out);
        if (r == 0 && at < run->reached) {
            run->reached = at;
            run->reached_uv[0] = uv[0];
            run->reached_uv[1] = uv[1];
        }
        if (tol > dist) {
            run->r = r;
            return true;
        }
        const double prev = dist;
        double du = 0.0, dv = 0.0;
        int parallel = 0;
        if (r == 0)
            r = compute_surface_inversion_step(point, eval_out, &du, &dv, &dist, &parallel);
        if (step > 0 && dist > prev && run->limited_u + run->limited_v == 0 && undo < MAX_UNDO &&
            parallel == 0) {
            // The step made things worse: take most of it back and try a quarter of it.
            uv[0] -= UNDO_SHARE * ldu;
            uv[1] -= UNDO_SHARE * ldv;
            ldu *= 1 - UNDO_SHARE;
            ldv *= 1 - UNDO_SHARE;
            undo++;
            continue;
        }
        run->su = uv[0];
        run->sv = uv[1];
        undo = 0;
        if (r == 0)
            r = apply_psurface_inversion_step(uv, du, dv, pdu, pdv, closed_u, closed_v, run->hint_u,
                                              run->hint_v, s, k, step, &run->limited_u, &run->limited_v);
        if ((degen_u & 1) && uv[0] < box[0])
            uv[0] = box[0];
        if ((degen_u & 2) && uv[0] > box[2])
            uv[0] = box[2];
        if ((degen_v & 1) && uv[1] < box[1])
            uv[1] = box[1];
        if ((degen_v & 2) && uv[1] > box[3])
            uv[1] = box[3];
        run->run_u = (run->run_u + run->limited_u) * run->limited_u;
        run->run_v = (run->run_v + run->limited_v) * run->limited_v;
        if (du * pdu + dv * pdv < 0) {
            if (run->run_u > RUN_LIMIT)
                break;
            if (run->run_v > RUN_LIMIT && pass == 0)
                break;
        }
        pdu = du;
        pdv = dv;
        ldu = uv[0] - run->su;
        ldv = uv[1] - run->sv;
    }
    run->r = r;
    return false;
}

// Moves a start guess a little toward the middle of the knot range: off a boundary where a
// derivative may vanish.
void move_guess_inward(double* uv, const double* lo, const double* hi)
{
    for (int d = 0; d < 2; d++) {
        const double range = hi[d] - lo[d];
        if (range > WIDE_RANGE)
            uv[d] += GUESS_INWARD * (0.5 * (lo[d] + hi[d]) - uv[d]) / range;
        else
            uv[d] = (1 - GUESS_INWARD) * uv[d] + 0.5 * GUESS_INWARD * (lo[d] + hi[d]);
    }
}

}   // namespace

namespace {

// What every pass of one inversion shares: closure, degeneracy and the knot arrays.
struct psurface_inversion_frame {
    int raw_cu = 0, raw_cv = 0, closed_u = 0, closed_v = 0;
    int degen_u = 0, degen_v = 0;
    double box[4] = {0, 0, 0, 0};
    inversion_knot_arrays k;
    // The point's bounds of the start grid's blocks, shared by the nearest-node and rival
    // searches: their count, -1 until measured (see measured_grid_block_bounds).
    int grid_blocks = -1;
    double grid_bounds[PSURFACE_GRID_MAX_BLOCKS];
};

// The point's block bounds of the start grid in f, measured on first use; null when the grid
// cannot be built.
const double* measured_grid_block_bounds(const double* point, psurface* s, psurface_inversion_frame& f)
{
    if (f.grid_blocks < 0)
        f.grid_blocks = measure_psurface_grid_block_bounds(point, s, f.grid_bounds);
    return f.grid_blocks < 0 ? nullptr : f.grid_bounds;
}

// Fills the frame of s; a start guess in a closed direction is brought into its period.
// 0, or -1 after "  Unsupported surface\n" for a form without knot arrays.
int prepare_psurface_inversion_frame(psurface* s, int use_start, int use_closure, double* uv,
                                     psurface_inversion_frame* f)
{
    double cbox[4];
    get_psurface_closed_condition(s, &f->raw_cu, &f->raw_cv, cbox);
    if (use_closure == 1) {
        f->closed_u = f->raw_cu;
        f->closed_v = f->raw_cv;
        if (use_start == 1) {
            for (int d = 0; d < 2; d++) {
                if (!(d == 0 ? f->closed_u : f->closed_v))
                    continue;
                const double period = cbox[d + 2] - cbox[d];
                if (uv[d] > cbox[d + 2])
                    uv[d] -= period;
                else if (uv[d] < cbox[d])
                    uv[d] += period;
            }
        }
    }
    get_psurface_degeneracy(s, &f->degen_u, &f->degen_v, f->box);
    if (prepare_inversion_knot_arrays(s, &f->k) != 0) {
        print_error_msg("  Unsupported surface\n");
        return -1;
    }
    return 0;
}

// The inversion from the corners, the grid's nearest node, the iso-curve start and the
// rescues: a foot, though not always the nearest one when the surface folds back toward the
// point. 0 or -1 as invert_point_on_psurface.
int invert_point_on_psurface_nearby(const double* point, psurface* s, double tol, int use_start,
                                    const double* lo, const double* hi, psurface_inversion_frame& f,
                                    double* eval_out, double* uv)
{
    const int raw_cu = f.raw_cu, raw_cv = f.raw_cv, closed_u = f.closed_u, closed_v = f.closed_v;
    const int degen_u = f.degen_u, degen_v = f.degen_v;
    const double* box = f.box;
    inversion_knot_arrays& k = f.k;
    if (find_psurface_point_from_corners(point, s, tol, degen_u, degen_v, raw_cu, raw_cv,
                                         use_start, box, eval_out, uv, &k) == 0)
        return 0;

    const double u_lo = lo[0], u_hi = hi[0];
    const double v_lo = lo[1], v_hi = hi[1];
    const bool bilinear = s->degree_u == 1 && s->degree_v == 1;
    if (use_start != 1 && !bilinear) {
        // Fast start: the nearest node of the surface's start grid and one pass. Its result
        // is taken only when it converged no farther from the point than that node; anything
        // else goes the full way below.
        double gu, gv, gdist;
        const double* bounds = measured_grid_block_bounds(point, s, f);
        if (bounds && guess_psurface_params_from_grid(point, s, &gu, &gv, &gdist, bounds) == 0) {
            double fuv[2] = {gu, gv}, feval[9];
            move_guess_inward(fuv, lo, hi);
            inversion_run fast;
            if (run_inversion_pass(point, s, tol, &k, closed_u, closed_v, degen_u, degen_v, box, 0, fuv,
                                   feval, &fast) &&
                fast.r == 0 && dist3(point, feval) <= gdist + tol) {
                uv[0] = fuv[0];
                uv[1] = fuv[1];
                std::copy(feval, feval + 9, eval_out);
                return 0;
            }
        }
    }
    inversion_run run;
    if (use_start != 1) {
        double gu = 0.0, gv = 0.0, start_dist = 0.0;
        int rc;
        if (bilinear) {
            rc = guess_psurface_params_from_net(point, s, &gu, &gv);
            start_dist = NET_START_DIST_FACTOR * tol;
        } else {
            rc = guess_psurface_params_from_iso_samples(point, s, &gu, &gv, &start_dist);
        }
        if (rc != 0) {
            uv[0] = 0.5 * (u_lo + u_hi);
            uv[1] = 0.5 * (v_lo + v_hi);
        } else {
            uv[0] = gu;
            uv[1] = gv;
            // A guess on the point ends the inversion only when the surface is evaluated there.
            if (start_dist < EARLY_EXIT_SHARE * tol
                && eval_psurface_point_derivs_inv(uv, s, &k, eval_out, &run.hint_u, &run.hint_v) == 0)
                return 0;
            move_guess_inward(uv, lo, hi);
        }
    }

    bool snap_attempted = false;
    for (int pass = 0; pass < 2; pass++) {
        if (run_inversion_pass(point, s, tol, &k, closed_u, closed_v, degen_u, degen_v, box, pass, uv,
                               eval_out, &run))
            return run.r;
        if (pass == 1)
            break;
        if (run.run_u > RUN_LIMIT || run.run_v > RUN_LIMIT) {
            snap_attempted = true;
            if (snap_psurface_params_to_crossed_knot(point, tol, run.reached, uv, run.su, run.sv,
                                                     run.hint_u, run.hint_v, s, &k, eval_out,
                                                     run.run_u, run.run_v, closed_u, closed_v) == 0)
                return 0;
        }
        double ru, rv;
        if (restart_psurface_inversion_from_iso_curves(point, s, &ru, &rv) != 0) {
            if (snap_attempted)
                return -1;
            break;
        }
        uv[0] = (1 - RESTART_INWARD) * ru + 0.5 * RESTART_INWARD * (u_lo + u_hi);
        uv[1] = (1 - RESTART_INWARD) * rv + 0.5 * RESTART_INWARD * (v_lo + v_hi);
    }
    if (degen_u + degen_v > 0)
        return snap_psurface_params_to_pole_edge(point, s, tol, run.reached, degen_u, degen_v, box, &k,
                                                 eval_out, uv);
    return -1;
}

// Second derivatives of s at uv as difference quotients of the first (eval: the surface point
// and first derivatives there): second[0] holds S_uu and S_uv, second[1] S_vu and S_vv. 0, or
// -1 when they cannot be evaluated.
int difference_second_derivs(const psurface* s, inversion_knot_arrays* k, const double* uv, const double* eval,
                             const double* lo, const double* hi, double (*second)[6])
{
    for (int d = 0; d < 2; d++) {
        double h = FOCAL_STEP_SHARE * (hi[d] - lo[d]);
        if (uv[d] + h > hi[d])
            h = -h;
        double at[2] = {uv[0], uv[1]}, e[9];
        at[d] += h;
        int hint_u = -1, hint_v = -1;
        if (h == 0.0 || eval_psurface_point_derivs_inv(at, s, k, e, &hint_u, &hint_v) != 0)
            return -1;
        for (int c = 0; c < 6; c++)
            second[d][c] = (e[3 + c] - eval[3 + c]) / h;
    }
    return 0;
}

// The smallest eigenvalue of the distance function's Hessian at the foot eval (at uv) relative
// to the surface metric: 1 - d k for the principal curvature k toward point, the second
// derivatives taken as difference quotients of the first. 0 when they cannot be evaluated
// or the metric is degenerate, so that the caller takes the foot as near focal.
double measure_foot_focal_margin(const double* point, const psurface* s, inversion_knot_arrays* k,
                                 const double* uv, const double* eval, const double* lo, const double* hi)
{
    const double r[3] = {eval[0] - point[0], eval[1] - point[1], eval[2] - point[2]};
    double second[2][6];   // first derivatives' quotients along u and v
    if (difference_second_derivs(s, k, uv, eval, lo, hi, second) != 0)
        return 0.0;
    const double* su = eval + 3;
    const double* sv = eval + 6;
    const double g11 = dot3(su, su), g12 = dot3(su, sv), g22 = dot3(sv, sv);
    const double a11 = dot3(r, second[0]), a22 = dot3(r, second[1] + 3);
    const double a12 = 0.5 * (dot3(r, second[0] + 3) + dot3(r, second[1]));
    // det(A - m G) = 0: m^2 det G - m (a11 g22 + a22 g11 - 2 a12 g12) + det A = 0.
    const double qa = g11 * g22 - g12 * g12;
    if (!(qa > 0.0))
        return 0.0;
    const double qb = a11 * g22 + a22 * g11 - 2.0 * a12 * g12;
    const double qc = a11 * a22 - a12 * a12;
    const double disc = std::max(0.0, qb * qb - 4.0 * qa * qc);
    return 1.0 + (qb - std::sqrt(disc)) / (2.0 * qa);
}

// The least of margin and the focal margins just across the knot lines lying within
// KNOT_NEAR_SHARE of their span's width from the foot at uv (inside lo .. hi). The surface
// is only so many times differentiable across a knot, and the span beyond may bend far more
// toward the point: the foot then sits at the rim of a shallow basin whose distance function
// turns down a hair beyond the knot, inside the pieces the hull search takes as the foot's
// own basin, and its nearer minimum lies there.
double measure_margin_across_near_knots(const double* point, const psurface* s, inversion_knot_arrays* k,
                                        const double* uv, const double* lo, const double* hi, double margin)
{
    for (int d = 0; d < 2; d++) {
        const double* K = d == 0 ? k->ku : k->kv;
        const int nk = d == 0 ? k->nku : k->nkv;
        double below = lo[d], above = hi[d];
        for (int i = 0; i < nk; i++) {
            if (K[i] <= uv[d])
                below = std::max(below, K[i]);
            else
                above = std::min(above, K[i]);
        }
        // Far enough beyond the knot that the difference quotients stay in the span there.
        const double step = 2.0 * FOCAL_STEP_SHARE * (hi[d] - lo[d]);
        const double near = KNOT_NEAR_SHARE * (above - below);
        const double across[2] = {below - step, above + step};
        const bool take[2] = {below > lo[d] && uv[d] - below < near, above < hi[d] && above - uv[d] < near};
        for (int side = 0; side < 2; side++) {
            if (!take[side])
                continue;
            double at[2] = {uv[0], uv[1]}, eval[9];
            at[d] = across[side];
            int hint_u = -1, hint_v = -1;
            if (eval_psurface_point_derivs_inv(at, s, k, eval, &hint_u, &hint_v) != 0)
                return 0.0;
            margin = std::min(margin, measure_foot_focal_margin(point, s, k, at, eval, lo, hi));
        }
    }
    return margin;
}

// Whether uv lies in the parameter box lo .. hi, within the knot tolerance.
bool params_in_box(const double* uv, const double* lo, const double* hi)
{
    for (int d = 0; d < 2; d++) {
        const double t = KNOT_TOL * (hi[d] - lo[d]);
        if (!(uv[d] >= lo[d] - t && uv[d] <= hi[d] + t))
            return false;
    }
    return true;
}

// Newton's iteration on the squared distance with its full Hessian (second derivatives as
// difference quotients), kept inside the knot box: it settles where the Gauss-Newton pass
// crawls (the flat valleys of points far off near the focal distance) and never leaves the
// box, where a pass may run onto the surface's extension. A parameter held at a side of the
// box whose gradient points out of it stays there, and the step runs along that side. A step
// that does not bring the point nearer is halved. From uv (inside the box), uv and eval_out
// (surface point and first derivatives) hold the nearest point reached: 0 when it is a foot
// (tangential residual below tol), 1 when it is the nearest point along a side or a corner
// of the box, else -1. The box is lo .. hi; range_lo .. range_hi is the knot box, whose size
// sets the step of the difference quotients.
int descend_to_foot_in_box(const double* point, const psurface* s, double tol, inversion_knot_arrays* k,
                           const double* range_lo, const double* range_hi, const double* lo, const double* hi,
                           double* uv, double* eval_out)
{
    int hint_u = -1, hint_v = -1;
    if (eval_psurface_point_derivs_inv(uv, s, k, eval_out, &hint_u, &hint_v) != 0)
        return -1;
    for (int step = 0; step < DESCENT_STEPS; step++) {
        const double r[3] = {eval_out[0] - point[0], eval_out[1] - point[1], eval_out[2] - point[2]};
        const double* su = eval_out + 3;
        const double* sv = eval_out + 6;
        const double g[2] = {dot3(r, su), dot3(r, sv)};
        const double l[2] = {length3(su), length3(sv)};
        // Held: at a side with the gradient pointing out of the box.
        bool held[2];
        for (int d = 0; d < 2; d++)
            held[d] = (uv[d] <= lo[d] && g[d] > 0) || (uv[d] >= hi[d] && g[d] < 0);
        const bool settled_u = held[0] || std::fabs(g[0]) <= tol * l[0];
        const bool settled_v = held[1] || std::fabs(g[1]) <= tol * l[1];
        if (settled_u && settled_v)
            return held[0] || held[1] ? 1 : 0;
        double second[2][6];
        if (difference_second_derivs(s, k, uv, eval_out, range_lo, range_hi, second) != 0)
            return -1;
        const double h11 = dot3(su, su) + dot3(r, second[0]), h22 = dot3(sv, sv) + dot3(r, second[1] + 3);
        const double h12 = dot3(su, sv) + 0.5 * (dot3(r, second[0] + 3) + dot3(r, second[1]));
        const double det = h11 * h22 - h12 * h12;
        double du = 0.0, dv = 0.0;
        if (held[0] || held[1]) {
            // Along the side: Newton's step in the free parameter, or the metric's.
            const int d = held[0] ? 1 : 0;
            if (!held[d]) {
                const double h = d == 0 ? h11 : h22, m = dot3(eval_out + 3 + 3 * d, eval_out + 3 + 3 * d);
                (d == 0 ? du : dv) = -g[d] / (h > 0 ? h : m);
            }
        } else if (h11 > 0 && det > 0) {
            du = -(h22 * g[0] - h12 * g[1]) / det;
            dv = -(h11 * g[1] - h12 * g[0]) / det;
        } else {
            du = -g[0] / dot3(su, su);
            dv = -g[1] / dot3(sv, sv);
        }
        const double d0 = dot3(r, r);
        bool moved = false;
        for (int half = 0; half < POLISH_HALVINGS && !moved; half++, du *= 0.5, dv *= 0.5) {
            double at[2] = {std::min(hi[0], std::max(lo[0], uv[0] + du)), std::min(hi[1], std::max(lo[1], uv[1] + dv))};
            double e[9];
            if (eval_psurface_point_derivs_inv(at, s, k, e, &hint_u, &hint_v) != 0)
                return -1;
            if (sq_dist3(e, point) < d0) {
                uv[0] = at[0];
                uv[1] = at[1];
                std::copy(e, e + 9, eval_out);
                moved = true;
            }
        }
        if (!moved)
            return -1;
    }
    return -1;
}

}   // namespace

int invert_point_on_psurface(const double* point, psurface* s, double tol, int use_start,
                             int use_closure, double* eval_out, double* uv)
{
    psurface_inversion_frame f;
    if (prepare_psurface_inversion_frame(s, use_start, use_closure, uv, &f) != 0)
        return -1;
    const double lo[2] = {f.k.ku[0], f.k.kv[0]}, hi[2] = {f.k.ku[s->ncols - 1], f.k.kv[s->nrows - 1]};
    const int rc = invert_point_on_psurface_nearby(point, s, tol, use_start, lo, hi, f, eval_out, uv);
    if (use_start == 1 || (s->degree_u == 1 && s->degree_v == 1))
        return rc;
    // Where the surface folds back toward the point, another basin may hold a nearer foot: a
    // pass from each grid node that may lead there, then from each sampled cell point that may,
    // the nearest result kept.
    double best;
    if (rc == 0) {
        best = dist3(point, eval_out);
        if (best <= tol)
            return rc;
    } else {
        // No foot found: the passes below start from the other basins, and any foot they
        // reach nearer than the grid's nearest node is taken.
        const double* bounds = measured_grid_block_bounds(point, s, f);
        if (!bounds || guess_psurface_params_from_grid(point, s, &uv[0], &uv[1], &best, bounds) != 0)
            return rc;
        best += tol;
    }
    int result = rc;
    // The nearest point of the box any descent reached that is no foot (a side's or corner's
    // nearest point, for a point whose nearest surface point lies on the boundary).
    double spare = HUGE_VAL, spare_uv[2] = {0.0, 0.0}, spare_eval[9];
    auto take = [&](const double* suv, const double* seval, bool foot) {
        const double d = dist3(point, seval);
        if (!foot) {
            if (d < spare) {
                spare = d;
                spare_uv[0] = suv[0];
                spare_uv[1] = suv[1];
                std::copy(seval, seval + 9, spare_eval);
            }
        } else if (d < best - tol || (result != 0 && d < best)) {
            best = d;
            uv[0] = suv[0];
            uv[1] = suv[1];
            std::copy(seval, seval + 9, eval_out);
            result = 0;
        }
    };
    auto try_starts = [&](const double* starts, int count) {
        for (int i = 0; i < count; i++) {
            double suv[2] = {starts[2 * i], starts[2 * i + 1]}, seval[9];
            move_guess_inward(suv, lo, hi);
            inversion_run rival;
            if (run_inversion_pass(point, s, tol, &f.k, f.closed_u, f.closed_v, f.degen_u, f.degen_v, f.box, 0,
                                   suv, seval, &rival) && rival.r == 0 && params_in_box(suv, lo, hi)) {
                take(suv, seval, true);
                continue;
            }
            // The pass did not settle (a knot crossed back and forth, a crawl in a flat valley
            // near the focal distance) or ran out of the box onto the surface's extension: the
            // descent inside the box, from the pass's nearest iterate when that lies inside.
            if (params_in_box(rival.reached_uv, lo, hi) && rival.reached < best) {
                suv[0] = rival.reached_uv[0];
                suv[1] = rival.reached_uv[1];
            } else {
                suv[0] = starts[2 * i];
                suv[1] = starts[2 * i + 1];
                move_guess_inward(suv, lo, hi);
            }
            const int code = descend_to_foot_in_box(point, s, tol, &f.k, lo, hi, lo, hi, suv, seval);
            take(suv, seval, code == 0);
        }
    };
    // A descent from the middle of each piece of the hull search, first inside the piece: a
    // foot there is the piece's own; else on from the side of the piece it reached.
    auto try_pieces = [&](const double* pieces, int count) {
        for (int i = 0; i < count; i++) {
            const double* b = pieces + 4 * i;
            const double plo[2] = {b[0], b[2]}, phi[2] = {b[1], b[3]};
            double suv[2] = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3])}, seval[9];
            int code = descend_to_foot_in_box(point, s, tol, &f.k, lo, hi, plo, phi, suv, seval);
            if (code != 0)
                code = descend_to_foot_in_box(point, s, tol, &f.k, lo, hi, lo, hi, suv, seval);
            take(suv, seval, code == 0);
        }
    };
    if (rc != 0) {
        // The descent from the grid's nearest node: a foot, or the nearest point of a side.
        double suv[2] = {uv[0], uv[1]}, seval[9];
        const int code = descend_to_foot_in_box(point, s, tol, &f.k, lo, hi, lo, hi, suv, seval);
        take(suv, seval, code == 0);
    }
    double starts[2 * MAX_RIVAL_STARTS];
    const double* bounds = measured_grid_block_bounds(point, s, f);
    try_starts(starts, bounds ? find_psurface_grid_rival_starts(point, s, uv[0], uv[1], best, MAX_RIVAL_STARTS,
                                                                starts, bounds)
                              : -1);
    // Shallow basins between the grid's nodes: surface points sampled inside the cells that
    // may still come nearer than the best foot. Only cells of knot spans whose pole hulls
    // come nearer than the foot can hold such points; those of the spans around the foot
    // are sampled only when the foot lies near the focal distance, which the span's sampled
    // curvature rules out for most feet without evaluating the surface.
    int near_foot = 0, bent = 0;
    if (best > tol) {
        const double bend = best * find_psurface_grid_span_curvature(s, uv[0], uv[1]);
        const double margin =
            result == 0 && bend > HULL_BEND
                ? measure_margin_across_near_knots(point, s, &f.k, uv, lo, hi,
                                                   measure_foot_focal_margin(point, s, &f.k, uv, eval_out, lo, hi))
                : 1.0;
        const bool outside = uv[0] < lo[0] || uv[0] > hi[0] || uv[1] < lo[1] || uv[1] > hi[1];
        // Where the grid samples the knot spans thinly its nodes do not tell the basins apart
        // (the turns of a surface winding many times lie between them): the hull search decides.
        bent = result != 0 || outside || margin < HULL_MARGIN || bend > HULL_FOLD
               || psurface_grid_samples_thinly(s) == 1;
        near_foot = result != 0 || margin < FOCAL_MARGIN;
        try_starts(starts, find_psurface_grid_cell_starts(point, s, uv[0], uv[1], best - tol, near_foot,
                                                          MAX_RIVAL_STARTS, starts));
    }
    // The hull search: a pass from each piece of the surface that may hold a nearer foot, and
    // the search again with a nearer foot found, until none is. With no foot nearer than the
    // grid's nearest node (a point whose nearest surface point lies on the boundary), the
    // nearest foot anywhere in the box.
    for (int round = 0; round < HULL_ROUNDS && best > tol && (bent || result != 0); round++) {
        if (result != 0 && round > 0)
            best = HUGE_VAL;
        const double before = best;
        // Without a foot, the nearest pieces may all lead onto the boundary: more of them.
        double hull[4 * MAX_FALLBACK_HULL_STARTS];
        try_pieces(hull, find_psurface_hull_starts(s, point, best == HUGE_VAL ? best : best - tol, uv,
                                                   near_foot ? HULL_FOOT_HALVINGS : 0,
                                                   best == HUGE_VAL ? MAX_FALLBACK_HULL_STARTS : MAX_HULL_STARTS,
                                                   hull));
        if ((result == 0 && !(best < before)) || (result != 0 && round > 0))
            break;
    }
    // A side's nearest point nearer than every foot: the surface's nearest point lies on its
    // boundary.
    if (spare < HUGE_VAL && (result != 0 || spare < best - tol)) {
        uv[0] = spare_uv[0];
        uv[1] = spare_uv[1];
        std::copy(spare_eval, spare_eval + 9, eval_out);
        result = 0;
    }
    return result;
}
