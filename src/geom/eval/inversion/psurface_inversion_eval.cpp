// B-spline surface evaluation for point inversion: knot arrays per call, the evaluation with
// span hints, the single coordinate step and the corner search with its boundary walk.
#include "geom/eval/inversion/psurface_inversion_eval.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

// A coordinate step moves v only when the residual's projection on Sv exceeds this.
const double STEP_MIN_PROJECTION = 1e-9;
// Corner thresholds: a corner on a degenerate side accepts 50 x tol (2500 x tol^2); a walk
// starts from a corner within 100 x its threshold distance (1e4 x its squared threshold).
const double DEGEN_CORNER_FACTOR2 = 2500.0;
const double WALK_START_FACTOR2 = 1e4;
// Walk tolerance as a fraction of the box range; largest walk step as a fraction of it.
const double WALK_TOL_FRACTION = 1e-7;
const double WALK_STEP_OPEN = 0.5;
const double WALK_STEP_CLOSED = 0.25;
const int WALK_STEPS = 10;
// A corner is stationary when both residual projections are below this while a derivative
// is longer (squared) than it; it is then left by 1 % toward the middle.
const double STATIONARY = 1e-9;
const double STATIONARY_MOVE = 0.01;
// At the first walk step along a closed direction the other projection is dropped when it
// dominates by this factor and its derivative is usable (squared length above the minimum).
const double CLOSED_DOMINANCE = 1e-4;
const double CLOSED_MIN_DERIV2 = 1e-8;
// A v step needs a squared v derivative above this.
const double MIN_DERIV2 = 1e-9;
// Position just inside a both-ways degenerate closed direction, as a fraction of its range.
const double DEGEN_CLOSED_INSET = 1e-4;
// An outward step on an open side ends the walk when it overshoots by this fraction of the
// largest step.
const double OVERSHOOT_FRACTION = 0.2;

// Basis values and first derivatives of one direction into b, from the hint when the
// parameter still lies in that span, else by a span search; the hint receives the first pole
// index clamped to the pole range.
void direction_basis(int n, int d, const double* knots, int nk, double t, double* b, int* hint)
{
    const int s = *hint + d - 1;
    if (s > d - 2 && s < nk - 1 && knots[s] <= t && t < knots[s + 1]) {
        eval_bspline_basis_derivs(d, knots, t, 1, *hint, b);
    } else {
        int h = *hint;
        eval_basis_ders_with_span_hint(nk, d, knots, t, 1, b, &h);
        *hint = h;
    }
    *hint = std::max(0, std::min(*hint, n - d - 1));
}

}   // namespace

int prepare_inversion_knot_arrays(const psurface* s, inversion_knot_arrays* k)
{
    if (s->form != 'n' && s->form != 's' && s->form != 'z')
        return -1;
    if (s->degree_u < 1 || s->degree_v < 1 || s->ncols <= s->degree_u || s->nrows <= s->degree_v)
        return -1;
    k->nku = s->ncols + s->degree_u - 1;
    k->nkv = s->nrows + s->degree_v - 1;
    if (s->form == 'n') {
        if (!s->uknots || !s->vknots)
            return -1;
        k->ku = s->uknots;
        k->kv = s->vknots;
    } else {
        k->u_room.assign(k->nku, 0.0);
        k->v_room.assign(k->nkv, 0.0);
        make_uniform_knot_vector(s->degree_u, k->nku, k->u_room.data());
        make_uniform_knot_vector(s->degree_v, k->nkv, k->v_room.data());
        k->ku = k->u_room.data();
        k->kv = k->v_room.data();
    }
    const size_t nbu = 2 * (size_t)(s->degree_u + 1), nbv = 2 * (size_t)(s->degree_v + 1);
    double* basis = k->basis_room;
    if (nbu + nbv > sizeof(k->basis_room) / sizeof(k->basis_room[0])) {
        k->basis_heap.assign(nbu + nbv, 0.0);
        basis = k->basis_heap.data();
    }
    k->bu = basis;
    k->bv = basis + nbu;
    return 0;
}

int eval_psurface_point_derivs_inv(const double* uv, const psurface* s, inversion_knot_arrays* k,
                                   double* eval_out, int* hint_u, int* hint_v)
{
    const int du = s->degree_u, dv = s->degree_v;
    double* bu = k->bu;
    double* bv = k->bv;
    direction_basis(s->ncols, du, k->ku, k->nku, uv[0], bu, hint_u);
    direction_basis(s->nrows, dv, k->kv, k->nkv, uv[1], bv, hint_v);
    combine_psurface_point_derivs(s, *hint_u, *hint_v, bu, bu + du + 1, bv, bv + dv + 1, eval_out);
    return 0;
}

int nsurface_inversion_step(const double* point, const psurface* s, int degen_u, int degen_v,
                            int closed_u, int closed_v, const double* box, double* eval,
                            double* uv, double max_u, double max_v, double* d2,
                            inversion_knot_arrays* k)
{
    const double r[3] = {point[0] - eval[0], point[1] - eval[1], point[2] - eval[2]};
    const double fu = dot3(r, eval + 3), fv = dot3(r, eval + 6);
    if (std::fabs(fu) > std::fabs(fv)) {
        const double step = std::max(-max_u, std::min(max_u, fu / dot3(eval + 3, eval + 3)));
        double u = uv[0] + step;
        if (u < box[0] && ((degen_u & 1) || closed_u))
            u = box[0];
        else if (u > box[2] && ((degen_u & 2) || closed_u))
            u = box[2];
        uv[0] = u;
    } else if (std::fabs(fv) > STEP_MIN_PROJECTION) {
        const double step = std::max(-max_v, std::min(max_v, fv / dot3(eval + 6, eval + 6)));
        double v = uv[1] + step;
        if (v < box[1] && ((degen_v & 1) || closed_v))
            v = box[1];
        else if (v > box[3] && ((degen_v & 2) || closed_v))
            v = box[3];
        uv[1] = v;
    }
    int hu = -1, hv = -1;
    eval_psurface_point_derivs_inv(uv, s, k, eval, &hu, &hv);
    *d2 = sq_dist3(eval, point);
    return 0;
}

void vector_length_xyz(const double* v, double* length)
{
    *length = std::sqrt(dot3(v, v));
}

namespace {

// State of one corner search.
struct corner_search {
    const double* point;
    const psurface* s;
    inversion_knot_arrays* k;
    double tol2;
    int degen_u, degen_v, closed_u, closed_v, use_start;
    double umin, vmin, umax, vmax, mid_u, mid_v, half_u, half_v;
    double t_u, t_v, h_u, h_v;
    double best;
    int found;
    double* uv;          // caller's: start guess in, result out
    double* eval_out;
    // Boundary samples of the closed-direction rule, evaluated once per search.
    bool have_edge[4];
    double edge_point[4][3];
    double edge_e2[4];
};

void record(corner_search* cs, double u, double v, const double* eval, double d2)
{
    cs->found = 1;
    cs->best = d2;
    cs->uv[0] = u;
    cs->uv[1] = v;
    std::copy(eval, eval + 9, cs->eval_out);
}

// The degenerate sides a corner touches: bit 1 a side of u degeneracy, bit 2 of v.
int corner_degenerate_sides(const corner_search* cs, int c)
{
    const int umask = (c < 2) ? 1 : 2;              // corners 0, 1 at umin
    const int vmask = (c % 2 == 0) ? 1 : 2;         // corners 0, 2 at vmin
    return ((cs->degen_u & umask) ? 1 : 0) | ((cs->degen_v & vmask) ? 2 : 0);
}

// The edge sample of the closed-direction rule: index 0 (umin, mid_v), 1 (umax, mid_v),
// 2 (mid_u, vmin), 3 (mid_u, vmax); E2 is its squared distance from the surface point
// current at the first evaluation. False when it cannot be evaluated.
bool edge_sample(corner_search* cs, int index, const double* current)
{
    if (!cs->have_edge[index]) {
        double uv[2];
        uv[0] = index == 0 ? cs->umin : index == 1 ? cs->umax : cs->mid_u;
        uv[1] = index == 2 ? cs->vmin : index == 3 ? cs->vmax : cs->mid_v;
        if (eval_psurface_points(cs->s, 1, uv, cs->edge_point[index]) != 0)
            return false;
        cs->edge_e2[index] = sq_dist3(cs->edge_point[index], current);
        cs->have_edge[index] = true;
    }
    return true;
}

// One walk step along a direction that left the box (dir 0 u, 1 v; low: below the minimum).
// Moves the parameters per the side's degeneracy and closure; sets *end when the walk is to
// end after this step.
void step_outside(corner_search* cs, int dir, bool low, double target, const double* eval,
                  double* u, double* v, bool* end)
{
    double* x = dir == 0 ? u : v;          // the stepping parameter
    double* y = dir == 0 ? v : u;          // the other one
    const int degen = dir == 0 ? cs->degen_u : cs->degen_v;
    const int closed = dir == 0 ? cs->closed_u : cs->closed_v;
    const int other_closed = dir == 0 ? cs->closed_v : cs->closed_u;
    const double xmin = dir == 0 ? cs->umin : cs->vmin, xmax = dir == 0 ? cs->umax : cs->vmax;
    const double other_mid = dir == 0 ? cs->mid_v : cs->mid_u;
    const double other_half = dir == 0 ? cs->half_v : cs->half_u;
    const double h = dir == 0 ? cs->h_u : cs->h_v;
    const int side = low ? 1 : 2;
    auto move_other_half = [&]() { *y = (*y > other_mid) ? *y - other_half : *y + other_half; };
    if ((degen & side) && other_closed) {
        move_other_half();
    } else if (degen == 3 && closed) {
        *x = low ? xmax - DEGEN_CLOSED_INSET * (xmax - xmin) : xmin + DEGEN_CLOSED_INSET * (xmax - xmin);
    } else if (degen & side) {
        *x = low ? xmin : xmax;
    } else if (closed) {
        *x = low ? target + (xmax - xmin) : target - (xmax - xmin);
    } else if (other_closed) {
        const int index = (dir == 0 ? 0 : 2) + (low ? 0 : 1);
        const double d2 = sq_dist3(cs->point, eval);
        if (edge_sample(cs, index, eval)) {
            const double e2 = sq_dist3(cs->edge_point[index], cs->point);
            if (d2 > 0.25 * cs->edge_e2[index] && d2 > e2) {
                move_other_half();
                return;
            }
        }
        *x = target;
    } else {
        *x = target;
        const double held = cs->uv[dir];
        const double mid = dir == 0 ? cs->mid_u : cs->mid_v;
        if (low) {
            if ((cs->use_start == 1 && held > mid) || target < xmin - OVERSHOOT_FRACTION * h)
                *end = true;
        } else {
            if ((cs->use_start == 1 && held < mid) || target > xmax + OVERSHOOT_FRACTION * h)
                *end = true;
        }
    }
}

// Walks from corner c along the boundary, up to WALK_STEPS steps; eval holds the corner's
// evaluation on entry.
void walk_from_corner(corner_search* cs, int c, double u, double v, double* eval,
                      const double* thresholds)
{
    const double* P = cs->point;
    const int sides = corner_degenerate_sides(cs, c);
    int hu = -1, hv = -1;
    for (int j = 0; j < WALK_STEPS; j++) {
        const double r[3] = {P[0] - eval[0], P[1] - eval[1], P[2] - eval[2]};
        double a = dot3(r, eval + 3), b = dot3(r, eval + 6);
        const double A = dot3(eval + 3, eval + 3), B = dot3(eval + 6, eval + 6);
        bool end = false;
        if (j == 0) {
            if (cs->closed_v == 1 && cs->closed_u == 0 && std::fabs(b) > CLOSED_DOMINANCE * std::fabs(a) &&
                B > CLOSED_MIN_DERIV2)
                a = 0.0;
            else if (cs->closed_u == 1 && cs->closed_v == 0 &&
                     std::fabs(a) > CLOSED_DOMINANCE * std::fabs(b) && A > CLOSED_MIN_DERIV2)
                b = 0.0;
        }
        if (j == 0 && std::fabs(a) < STATIONARY && std::fabs(b) < STATIONARY &&
            (A > STATIONARY || B > STATIONARY)) {
            if (cs->closed_u == 1) {
                u += STATIONARY_MOVE * (cs->mid_u - u);
            } else if (cs->closed_v == 1) {
                v += STATIONARY_MOVE * (cs->mid_v - v);
            } else {
                u += STATIONARY_MOVE * (cs->mid_u - u);
                v += STATIONARY_MOVE * (cs->mid_v - v);
            }
        } else if (std::fabs(b) < std::fabs(a)) {
            const double s = std::max(-cs->h_u, std::min(cs->h_u, a / A));
            const double target = u + s;
            if (target < cs->umin) {
                step_outside(cs, 0, true, target, eval, &u, &v, &end);
            } else if (target > cs->umax) {
                step_outside(cs, 0, false, target, eval, &u, &v, &end);
            } else {
                if (std::fabs(s) < cs->t_u && j > 0) {
                    double at[9];
                    const double q[2] = {target, v};
                    eval_psurface_point_derivs_inv(q, cs->s, cs->k, at, &hu, &hv);
                    const double d2 = sq_dist3(at, P);
                    if (d2 < cs->best || !cs->found)
                        record(cs, target, v, at, d2);
                    end = true;
                }
                u = target;
            }
        } else if (B > MIN_DERIV2) {
            const double s = std::max(-cs->h_v, std::min(cs->h_v, b / B));
            const double target = v + s;
            if (target < cs->vmin) {
                step_outside(cs, 1, true, target, eval, &u, &v, &end);
            } else if (target > cs->vmax) {
                step_outside(cs, 1, false, target, eval, &u, &v, &end);
            } else {
                if (std::fabs(s) < cs->t_v && j > 0) {
                    double at[9];
                    const double q[2] = {u, target};
                    eval_psurface_point_derivs_inv(q, cs->s, cs->k, at, &hu, &hv);
                    const double d2 = sq_dist3(at, P);
                    if (d2 < cs->best || !cs->found)
                        record(cs, u, target, at, d2);
                    end = true;
                }
                v = target;
            }
        } else {
            // No usable step: the corner point itself may be the answer; on a collapsed side
            // the walk goes on along the side that is not collapsed.
            const double d2 = sq_dist3(eval, P);
            if (d2 < cs->best || !cs->found)
                record(cs, u, v, eval, d2);
            if (sides == 0) {
                end = true;
            } else if ((sides & 2) && !(sides & 1)) {
                if (a > 0 && u < cs->umax)
                    u += 0.5 * (cs->umax - u);
                else if (a > 0 && cs->closed_u == 1)
                    u -= cs->half_u;
                else if (a < 0 && u > cs->umin)
                    u -= 0.5 * (u - cs->umin);
                else if (a < 0 && cs->closed_u == 1)
                    u += cs->half_u;
                else
                    end = true;
            } else {
                if (b > 0 && v < cs->vmax)
                    v += 0.5 * (cs->vmax - v);
                else if (b > 0 && cs->closed_v == 1)
                    v -= cs->half_v;
                else if (b < 0 && v > cs->vmin)
                    v -= 0.5 * (v - cs->vmin);
                else if (b < 0 && cs->closed_v == 1)
                    v += cs->half_v;
                else
                    end = true;
            }
        }
        if (end)
            j = WALK_STEPS;
        const double q[2] = {u, v};
        eval_psurface_point_derivs_inv(q, cs->s, cs->k, eval, &hu, &hv);
        const double d2 = sq_dist3(eval, P);
        if (d2 < thresholds[c] && j > 0) {
            if (d2 < cs->best || !cs->found)
                record(cs, u, v, eval, d2);
            if (cs->best < cs->tol2 && j > 2)
                j = WALK_STEPS;
        }
    }
}

}   // namespace

int find_psurface_point_from_corners(const double* point, const psurface* s, double tol,
                                     int degen_u, int degen_v, int closed_u, int closed_v,
                                     int use_start, const double* box, double* eval_out,
                                     double* uv, inversion_knot_arrays* k)
{
    corner_search cs = {};
    cs.point = point;
    cs.s = s;
    cs.k = k;
    cs.tol2 = tol * tol;
    cs.degen_u = degen_u;
    cs.degen_v = degen_v;
    cs.closed_u = closed_u;
    cs.closed_v = closed_v;
    cs.use_start = use_start;
    cs.umin = box[0];
    cs.vmin = box[1];
    cs.umax = box[2];
    cs.vmax = box[3];
    cs.mid_u = 0.5 * (cs.umin + cs.umax);
    cs.mid_v = 0.5 * (cs.vmin + cs.vmax);
    cs.half_u = 0.5 * (cs.umax - cs.umin);
    cs.half_v = 0.5 * (cs.vmax - cs.vmin);
    cs.t_u = WALK_TOL_FRACTION * (cs.umax - cs.umin);
    cs.t_v = WALK_TOL_FRACTION * (cs.vmax - cs.vmin);
    cs.h_u = (cs.umax - cs.umin) * (closed_u == 1 ? WALK_STEP_CLOSED : WALK_STEP_OPEN);
    cs.h_v = (cs.vmax - cs.vmin) * (closed_v == 1 ? WALK_STEP_CLOSED : WALK_STEP_OPEN);
    cs.best = WALK_START_FACTOR2 * cs.tol2;
    cs.uv = uv;
    cs.eval_out = eval_out;

    double thresholds[4] = {cs.tol2, cs.tol2, cs.tol2, cs.tol2};
    for (int c = 0; c < 4; c++)
        if (corner_degenerate_sides(&cs, c))
            thresholds[c] = DEGEN_CORNER_FACTOR2 * cs.tol2;

    // Which corner values each direction visits: bit 1 the minimum, bit 2 the maximum.
    int u_sel = 3, v_sel = 3;
    if (use_start == 1) {
        const double su = uv[0], sv = uv[1];
        if (((degen_u & 1) && su < cs.mid_u) || ((degen_u & 2) && su > cs.mid_u))
            v_sel &= sv > cs.mid_v ? 2 : 1;
        if ((degen_v & 1) && sv < cs.mid_v)
            u_sel &= su > cs.mid_u ? 2 : 1;
        if ((degen_v & 2) && sv > cs.mid_v) {
            if (su > cs.mid_u)
                u_sel &= 2;
            else if (su < cs.mid_u)
                u_sel &= 1;
        }
        if (closed_u == 1) {
            if (su > cs.mid_u)
                u_sel &= 2;
            else if (su < cs.mid_u)
                u_sel &= 1;
        }
        if (closed_v == 1) {
            if (sv > cs.mid_v)
                v_sel &= 2;
            else if (sv < cs.mid_v)
                v_sel &= 1;
        }
    }

    const double* ku = k->ku;
    const double* kv = k->kv;
    const int n = s->ncols, m = s->nrows, du = s->degree_u, dv = s->degree_v;
    for (int c = 0; c < 4; c++) {
        const bool at_umax = c >= 2, at_vmax = (c % 2) == 1;
        if (!(u_sel & (at_umax ? 2 : 1)) || !(v_sel & (at_vmax ? 2 : 1)))
            continue;
        const double u = at_umax ? cs.umax : cs.umin;
        const double v = at_vmax ? cs.vmax : cs.vmin;
        // At a clamped end in both directions the corner is the corner pole.
        const bool clamped_u = at_umax
            ? std::fabs(u - ku[n - 1]) <= cs.t_u && std::fabs(u - ku[k->nku - 1]) <= cs.t_u
            : std::fabs(u - ku[0]) <= cs.t_u && std::fabs(u - ku[du - 1]) <= cs.t_u;
        const bool clamped_v = at_vmax
            ? std::fabs(v - kv[m - 1]) <= cs.t_v && std::fabs(v - kv[k->nkv - 1]) <= cs.t_v
            : std::fabs(v - kv[0]) <= cs.t_v && std::fabs(v - kv[dv - 1]) <= cs.t_v;
        double eval[9];
        bool evaluated = false;
        int hu = -1, hv = -1;
        const double q[2] = {u, v};
        if (clamped_u && clamped_v) {
            const double* pole = s->rows[at_vmax ? m - 1 : 0][at_umax ? n - 1 : 0];
            for (int i = 0; i < 3; i++)
                eval[i] = pole[i] + s->origin[i];
        } else {
            eval_psurface_point_derivs_inv(q, s, k, eval, &hu, &hv);
            evaluated = true;
        }
        const double d2 = sq_dist3(eval, point);
        if (d2 < thresholds[c]) {
            if (d2 < cs.best || !cs.found) {
                if (!evaluated)
                    eval_psurface_point_derivs_inv(q, s, k, eval, &hu, &hv);
                record(&cs, u, v, eval, d2);
                if (corner_degenerate_sides(&cs, c)) {
                    // Off a collapsed corner the nearest point may lie a little inside.
                    double at[9], uv2[2] = {u, v}, e2 = d2;
                    std::copy(eval, eval + 9, at);
                    for (int step = 0; step < 2; step++)
                        nsurface_inversion_step(point, s, degen_u, degen_v, closed_u, closed_v,
                                                box, at, uv2, cs.h_u, cs.h_v, &e2, k);
                    if (e2 < cs.best)
                        record(&cs, uv2[0], uv2[1], at, e2);
                }
            }
        } else if (d2 < WALK_START_FACTOR2 * thresholds[c]) {
            if (!evaluated)
                eval_psurface_point_derivs_inv(q, s, k, eval, &hu, &hv);
            walk_from_corner(&cs, c, u, v, eval, thresholds);
        }
    }
    return cs.found ? 0 : -1;
}
