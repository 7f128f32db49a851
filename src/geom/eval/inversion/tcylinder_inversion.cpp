// Point inversion on tabulated cylinders: one pass of damped Gauss-Newton steps from the
// start found on the generator's sample polyline. Pcurve generators limit each step to the
// knots around the current span, and when the steps keep running into that limit (a foot on
// a crease) the parameters are put on the knot. A converged foot is checked against dense
// generator samples for a nearer one in another basin, solved on the generator alone (the
// distance along the directrix is linear); steps that do not settle give way to that solve.
#include "geom/eval/inversion/tcylinder_inversion.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/surface_inversion_step.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cfloat>
#include <cmath>

namespace {

const int TCYL_MAX_STEPS = 100;
// Consecutive limited steps after which the parameters are put on the knot.
const int TCYL_SNAP_RUN = 10;
// Start search: tolerance of the strip frames and of the strip's linear system, the start
// value of the best distance and the largest distance still accepted as a start.
const double TCYL_START_TOL = 1e-4;
const double TCYL_START_BEST = 1e7;
const double TCYL_START_ACCEPT = 1e6;
// Knot tolerance of the limited-step test as a fraction of the knot range.
const double TCYL_KNOT_FRACTION = 1e-7;
// Smallest squared previous step for the reversal damping.
const double TCYL_DAMP_MIN = 1e-10;

// Reads the directrix's first two points without a message; -1 when there are none.
int directrix_points(const tcylinder* s, const double** p0, const double** p1)
{
    const generator* g = s->directrix;
    if (!g || (g->curve_type & 0xff) != GCO_STRING || !g->curve)
        return -1;
    const string* str = (const string*)g->curve;
    if (str->nsections < 1 || !str->sections || str->sections[0].npoints < 2)
        return -1;
    *p0 = str->sections[0].points[0];
    *p1 = str->sections[0].points[1];
    return 0;
}

// The directrix's first point, unit direction and length, without a message; -1 when it has
// no two points or they coincide.
int directrix_axis(const tcylinder* s, const double** p0, double* dir, double* length)
{
    const double* p1;
    if (directrix_points(s, p0, &p1) != 0)
        return -1;
    for (int k = 0; k < 3; k++)
        dir[k] = p1[k] - (*p0)[k];
    *length = std::sqrt(dot3(dir, dir));
    return normalise_vector(dir);
}

const pcurve* pcurve_generator(const tcylinder* s)
{
    const generator* g = s->generator;
    if (!g || (g->curve_type & 0xff) != GCO_PCURVE || !g->curve || !((const pcurve*)g->curve)->knots)
        return nullptr;
    return (const pcurve*)g->curve;
}

} // namespace

int guess_tcylinder_params_from_samples(const double* p, tcylinder* s, double* u, double* v)
{
    if (!s->aux && build_tcyl_generator_samples(s) != 0)
        return -1;
    const double* p0;
    double dir[3], length;
    if (directrix_axis(s, &p0, dir, &length) != 0)
        return -1;
    const tcylinder_aux* aux = s->aux;
    double best = TCYL_START_BEST, gbest = 0.0;
    if (aux->count < 2)
        return -1;
    const double h = aux->parameters[1] - aux->parameters[0];
    for (int i = 0; i + 1 < aux->count; i++) {
        const double* gi = aux->points + 3 * i;
        const double* gj = aux->points + 3 * (i + 1);
        double w[3] = {p[0] - gi[0] - p0[0], p[1] - gi[1] - p0[1], p[2] - gi[2] - p0[2]};
        double e[3] = {gj[0] - gi[0], gj[1] - gi[1], gj[2] - gi[2]};
        const double seg = std::sqrt(dot3(e, e));
        double n[3];
        if (normalise_vector(e) != 0 || unit_cross_product(e, dir, n, TCYL_START_TOL) != 0)
            return -1;
        // Height over the strip's plane, then w = f e + g dir inside it.
        const double hn = dot3(w, n);
        for (int k = 0; k < 3; k++)
            w[k] -= hn * n[k];
        double c[3];
        cross_product(e, dir, c);
        int i0 = 1, i1 = 2;   // y-z pair, determinant c_x
        double det = c[0];
        if (std::fabs(c[0]) < std::fabs(c[2])) {
            i0 = 0;   // x-y pair, determinant c_z
            i1 = 1;
            det = c[2];
        }
        if (std::fabs(c[1]) > std::fabs(det)) {
            i0 = 2;   // z-x pair, determinant c_y
            i1 = 0;
            det = c[1];
        }
        if (std::fabs(det) < TCYL_START_TOL)
            return -1;
        const double f = (w[i0] * dir[i1] - w[i1] * dir[i0]) / det;
        const double g = (e[i0] * w[i1] - e[i1] * w[i0]) / det;
        double d, t;
        if (f > seg) {
            d = std::sqrt(hn * hn + (f - seg) * (f - seg));
            t = aux->parameters[i + 1];
        } else if (f < 0) {
            d = std::sqrt(hn * hn + f * f);
            t = aux->parameters[i];
        } else {
            d = std::fabs(hn);
            t = aux->parameters[i] + f * h / seg;
        }
        if (d < best) {
            best = d;
            *u = t;
            gbest = g;
        }
    }
    *v = s->low_bound + gbest * (s->high_bound - s->low_bound) / length;
    return best < TCYL_START_ACCEPT ? 0 : -1;
}

int eval_tcylinder_point_derivs_inv(const double* uv, tcylinder* s, double* eval_out, int* span)
{
    const double* d0;
    const double* d1;
    if (get_tcylinder_directrix_points(s, &d0, &d1) != 0)
        return -1;
    generator* g = s->generator;
    if (!is_swept_curve_type(g)) {
        print_error_msg("  Unsupported Tcylinder generator\n");
        return -1;
    }
    const bool is_pcurve = (g->curve_type & 0xff) == GCO_PCURVE;
    double gd[6];
    if (eval_generator_curve_derivs(g, 1, uv, 0, gd) != 0) {
        if (is_pcurve)
            print_error_msg("Error in evaluation of tcyl generator pcurve\n");
        return -1;
    }
    if (is_pcurve)
        *span = swept_pcurve_span((const pcurve*)g->curve, uv[0], ((const pcurve*)g->curve)->npoints - 2, gd);
    const double range = s->high_bound - s->low_bound;
    if (range == 0.0)
        return -1;
    const double t = (uv[1] - s->low_bound) / range;
    for (int k = 0; k < 3; k++) {
        const double dk = d1[k] - d0[k];
        eval_out[k] = gd[k] + d0[k] + t * dk;
        eval_out[3 + k] = gd[3 + k];
        eval_out[6 + k] = dk / range;
    }
    return 0;
}

int apply_tcylinder_inversion_step(double* uv, double du, double dv, double pdu, double pdv,
                                   int closed_u, int span, const tcylinder* s, int* limited)
{
    *limited = 0;
    const double u = uv[0];
    double ddu = du, ddv = dv;
    damp_reversed_step(&ddu, &ddv, pdu, pdv, TCYL_DAMP_MIN);
    double un = u + ddu;
    const double vn = uv[1] + ddv;
    const generator* g = s->generator;
    const int type = (g && g->curve) ? (g->curve_type & 0xff) : 0;
    if (type == GCO_CONIC && closed_u == 1) {
        const conic* cn = (const conic*)g->curve;
        if (un > cn->end_angle && u < cn->end_angle)
            un = cn->start_angle;
        if (un < cn->start_angle && u > cn->start_angle)
            un = cn->end_angle;
    } else if (const pcurve* pc = pcurve_generator(s)) {
        const int n = pc->npoints, d = pc->degree, sp = span;
        const double* K = pc->knots;
        un = limit_to_pcurve_span(pc, sp, un);
        const double k0 = K[0], k1 = K[n + d - 2];
        if (closed_u == 1) {
            if (un > k1 && u < k1)
                un = k0;
            if (un < k0 && u > k0)
                un = k1;
        }
        if (sp >= 0 && sp + d <= n + d - 2 && sp + 1 - d >= 0) {
            const double t = TCYL_KNOT_FRACTION * (k1 - k0);
            if ((du > 0 && u + du > K[sp + d] && u < K[sp + 1])
                || (du < 0 && u + du < K[sp + 1 - d] && u > K[sp])
                || (du > 0 && u + du > K[sp + d] + t && u < K[sp + 1] + t)
                || (du < 0 && u + du < K[sp + 1 - d] + t && u > K[sp] + t))
                *limited = 1;
        }
    }
    uv[0] = un;
    uv[1] = vn;
    return 0;
}

int snap_tcylinder_params_to_knot(double* uv, double du, double dv, int span, tcylinder* s,
                                  double* eval_out)
{
    const pcurve* pc = pcurve_generator(s);
    if (!pc || span < 0 || span + 1 > pc->npoints + pc->degree - 2)
        return -1;
    const double* K = pc->knots;
    // Back along the step direction to the knot, so that v moves in proportion.
    if (du > 0) {
        uv[1] -= dv * (uv[0] - K[span + 1]) / du;
        uv[0] = K[span + 1];
    } else if (du < 0) {
        uv[1] -= dv * (uv[0] - K[span]) / du;
        uv[0] = K[span];
    }
    int new_span = span;
    return eval_tcylinder_point_derivs_inv(uv, s, eval_out, &new_span);
}

namespace {

// Steps 2-4 of the inversion: the damped steps from uv. 0 when they converge or end on a knot.
int iterate_tcylinder(const double* p, tcylinder* s, double tol, int closed_u, double* eval_out,
                      double* uv)
{
    double dist = 2 * tol, pdu = 0.0, pdv = 0.0;
    int run = 0, r = 0, span = 0;
    for (int k = 0; k < TCYL_MAX_STEPS && r == 0; k++) {
        r = eval_tcylinder_point_derivs_inv(uv, s, eval_out, &span);
        if (tol > dist)
            return r;
        double du = 0.0, dv = 0.0;
        int limited = 0, parallel = 0;
        if (r == 0)
            r = compute_surface_inversion_step(p, eval_out, &du, &dv, &dist, &parallel);
        if (r == 0)
            r = apply_tcylinder_inversion_step(uv, du, dv, pdu, pdv, closed_u, span, s, &limited);
        pdu = du;
        pdv = dv;
        run = (run + limited) * limited;
        if (run > TCYL_SNAP_RUN && snap_tcylinder_params_to_knot(uv, du, dv, span, s, eval_out) == 0)
            return r;
    }
    return -1;
}

// Generator point and derivative at u with the reduced quantities of p: w = p - P0 - G with
// its position along the directrix taken out (into *along), and the derivative of |w|^2.
int tcylinder_reduced_at(const double* p, tcylinder* s, const double* p0, const double* dir,
                         double u, double* along, double* df2)
{
    double gd[6];
    if (eval_generator_curve_derivs(s->generator, 1, &u, 0, gd) != 0)
        return -1;
    double w[3] = {p[0] - p0[0] - gd[0], p[1] - p0[1] - gd[1], p[2] - p0[2] - gd[2]};
    *along = dot3(w, dir);
    for (int k = 0; k < 3; k++)
        w[k] -= *along * dir[k];
    *df2 = -2 * dot3(w, gd + 3);
    return 0;
}

// Foot search on the generator alone. Along the directrix the distance is linear, so the
// distance to the surface is that to the line swept by each generator point: the dense
// generator samples show the feet. Looks for one nearer p than limit (any foot for a negative
// limit) other than the one at generator parameter u_found (NaN: none). A foot that the
// samples bracket is solved in one dimension and taken when it is a perpendicular foot within
// tol (a crease is not; its knot is left to the steps): 0, *solved 1, the foot's parameters in
// uv_at and its evaluation in eval_at. Else 0, *solved 0 and a start for the steps in uv_at.
// -1 when no foot qualifies or the search fails.
int find_tcylinder_foot(const double* p, tcylinder* s, double u_found, double limit, double tol,
                        double* uv_at, double* eval_at, int* solved)
{
    *solved = 0;
    // Only a directrix that the evaluation takes (one section of two points): the search
    // must not repeat the evaluation's message for another.
    const generator* d = s->directrix;
    const string* str = d && d->curve ? (const string*)d->curve : nullptr;
    if (!str || (d->curve_type & 0xff) != GCO_STRING || str->nsections != 1 || !str->sections
        || str->sections[0].npoints != 2)
        return -1;
    if ((!s->aux || s->aux->ndense < 2) && build_tcyl_dense_samples(s) != 0)
        return -1;
    const double* p0;
    double dir[3], length;
    if (directrix_axis(s, &p0, dir, &length) != 0)
        return -1;
    // The extra double per sample: its position along the directrix.
    reduced_samples r(s->aux->ndense, 1);
    double* along = r.extra;
    for (int i = 0; i < r.n; i++) {
        const double* g = s->aux->dense + 7 * i;
        double w[3] = {p[0] - p0[0] - g[1], p[1] - p0[1] - g[2], p[2] - p0[2] - g[3]};
        along[i] = dot3(w, dir);
        for (int k = 0; k < 3; k++)
            w[k] -= along[i] * dir[k];
        r.t[i] = g[0];
        r.f2[i] = dot3(w, w);
        r.df2[i] = -2 * dot3(w, g + 4);
    }
    int i;
    double frac;
    const double limit2 = limit < 0 ? DBL_MAX : limit * limit;
    if (find_nearer_reduced_minimum(r, u_found, limit2, &i, &frac, &uv_at[0]) != 0)
        return -1;
    const double scale = (s->high_bound - s->low_bound) / length;
    double a = 0.0;   // position along the directrix, set by each evaluation
    const int k = reduced_bracket_at(r, i, frac);
    auto df2_at = [&](double u, double* g) { return tcylinder_reduced_at(p, s, p0, dir, u, &a, g); };
    double u, g;
    int span = 0;
    if (k >= 0 && solve_reduced_bracket(r, k, df2_at, &u) == 0 && df2_at(u, &g) == 0) {
        uv_at[0] = u;
        uv_at[1] = s->low_bound + a * scale;
        if (eval_tcylinder_point_derivs_inv(uv_at, s, eval_at, &span) == 0
            && is_perpendicular_foot(p, eval_at, tol)) {
            *solved = 1;
            return 0;
        }
    }
    uv_at[1] = s->low_bound + (along[i] + frac * (along[i + 1] - along[i])) * scale;
    return 0;
}

} // namespace

int invert_point_on_tcylinder(const double* p, tcylinder* s, double tol, int use_start,
                              int use_closure, double* eval_out, double* uv)
{
    if (use_start != 1 && guess_tcylinder_params_from_samples(p, s, &uv[0], &uv[1]) != 0) {
        const generator* g = s->generator;
        const int type = (g && g->curve) ? (g->curve_type & 0xff) : 0;
        uv[0] = 0.5;
        if (type == GCO_CONIC) {
            const conic* c = (const conic*)g->curve;
            uv[0] = (c->start_angle + c->end_angle) / 2;
        } else if (type == GCO_PCURVE) {
            double a, b;
            get_pcurve_extents((const pcurve*)g->curve, &a, &b);
            uv[0] = (a + b) / 2;
        }
        uv[1] = (s->low_bound + s->high_bound) / 2;
    }
    int closed_u = 0;
    if (use_closure == 1) {
        double box[4];
        get_tcylinder_closed_condition(s, &closed_u, box);
    }
    double at[2], there[9];
    int solved = 0;
    if (iterate_tcylinder(p, s, tol, closed_u, eval_out, uv) != 0) {
        // The steps crawl where p's distance nears the generator's radius of curvature and may
        // not settle: the nearest foot of the generator samples is solved directly when they
        // bracket it, else the steps start again from it.
        if (find_tcylinder_foot(p, s, NAN, -1.0, tol, at, there, &solved) != 0
            || (!solved && iterate_tcylinder(p, s, tol, closed_u, there, at) != 0))
            return -1;
        keep_nearer_foot(p, DBL_MAX, there, at, eval_out, uv);
        return 0;
    }
    // The steps settle on the foot of the start's basin; where the generator curls, a nearer
    // foot may lie in another. It is solved directly or gets a run of its own, and it is kept
    // only when it ends nearer. The result's own bracket is passed over only when it is a true
    // foot (not a knot where the steps were cut short).
    const double dist = dist3(p, eval_out);
    const double u_found = is_perpendicular_foot(p, eval_out, tol) ? uv[0] : NAN;
    if (dist - tol > 0 && find_tcylinder_foot(p, s, u_found, dist - tol, tol, at, there,
                                                &solved) == 0
        && (solved || iterate_tcylinder(p, s, tol, closed_u, there, at) == 0))
        keep_nearer_foot(p, dist - tol, there, at, eval_out, uv);
    return 0;
}
