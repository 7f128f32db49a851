// Point inversion on surfaces of revolution: two passes of steps that move the angle exactly
// between half-planes, a retry from the opposite angle for points nearer the other side of
// the axis, and the rescues of a stalled pass (pole, knot snap, pole iteration). A converged
// foot is checked against dense generator samples for a nearer one in another basin, solved
// on the generator in the (radius, height) half-plane; passes that do not settle give way to
// that solve.
#include "geom/eval/inversion/srevolution_inversion.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion_step.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cfloat>
#include <cmath>

namespace {

const int SREV_MAX_STEPS = 100;
// Distance from the axis (model units) below which a generator end is a pole.
const double SREV_POLE_TOL = 0.001;
// Orthogonality of the derivatives and shortest usable u derivative.
const double SREV_STEP_TOL = 1e-7;
// Squared angular residual below which the angle is not stepped.
const double SREV_ANGLE_RESIDUAL_SQ = 1e-29;
// Angle step above which the first steps move only the angle.
const double SREV_ANGLE_FIRST = 0.05;
// Steps at which a pass stalled at a pole is kicked round the axis, and the kicks.
const int SREV_KICK_QUARTER_STEP = 50;
const int SREV_KICK_HALF_STEP = 80;
const double SREV_KICK_QUARTER = 1.57;
const double SREV_KICK_SMALL_DV = 1e-7;
// u this close to a pole: the kicks apply (SREV_POLE_TOL), the opposite angle is not tried,
// a stalled pass counts as being at the pole.
const double SREV_NO_OPPOSITE = 1e-6;
const double SREV_AT_POLE = 1e-4;
// Smallest squared previous step for the reversal damping.
const double SREV_DAMP_MIN = 1e-10;
// A string generator counts as perpendicular to the axis (reflection through the pole) when
// its unit direction has an axial component below this.
const double SREV_PERPENDICULAR = 0.01;
// Pcurve generators: a step beyond the knot range by more than this share of the range is
// capped at SREV_RANGE_CAP of the range beyond it.
const double SREV_RANGE_JUMP = 0.1;
const double SREV_RANGE_CAP = 0.9;
// Start search: tolerance of the generator projection, start value of the best distance.
const double SREV_START_TOL = 1e-4;
const double SREV_START_BEST = 1000000.0;
const double SREV_START_TOUCH = 1e-4;
const double SREV_START_SHARE = 1e-5;
// Pole iteration: steps after which the steps are halved, then cut to a tenth.
const int SREV_POLE_HALVE_STEP = 25;
const int SREV_POLE_TENTH_STEP = 75;

int generator_type(const srevolution* s)
{
    return (s->generator && s->generator->curve) ? (s->generator->curve_type & 0xff) : 0;
}

const pcurve* pcurve_generator(const srevolution* s)
{
    if (generator_type(s) != GCO_PCURVE || !((const pcurve*)s->generator->curve)->knots)
        return nullptr;
    return (const pcurve*)s->generator->curve;
}

// 1 when u lies within d of a degenerate end of the box (pole flags degen_u).
bool near_pole(double u, int degen_u, const double* box, double d)
{
    return ((degen_u & 1) && std::fabs(u - box[0]) < d) || ((degen_u & 2) && std::fabs(u - box[2]) < d);
}

// Inverts p on the generator turned to angle v (tolerance SREV_START_TOL); the curve is freed.
int invert_on_generator_at(const double* p, const srevolution* s, double v, double* t,
                           double* dist)
{
    int type = 0;
    void* curve = nullptr;
    if (get_srevolution_iso_curve(s, 2, v, 0, &type, &curve) != 0)
        return -1;
    double foot[3];
    const int rc = invert_point_on_curve_tol(curve, type, p, SREV_START_TOL, foot, t, dist);
    free_curve_by_type(&curve, type);
    return rc;
}

// Whether the candidate t on the generator at the opposite angle may replace the current
// best parameter u (distance dist against best).
bool opposite_candidate_allowed(const srevolution* s, double t, double u, double dist, double best)
{
    const int type = generator_type(s);
    if (type == GCO_CONIC) {
        const conic* c = (const conic*)s->generator->curve;
        const double a = c->start_angle, b = c->end_angle;
        const bool t_in = a <= t && t <= b, u_in = a <= u && u <= b;
        if (dist > SREV_START_SHARE * best && t_in)
            return true;
        if (t_in && !u_in)
            return true;
        if (!t_in && !u_in) {
            const double du = std::fmin(std::fabs(u - a), std::fabs(u - b));
            const double dt = std::fmin(std::fabs(t - a), std::fabs(t - b));
            return du > dt;
        }
        return false;
    }
    if (type == GCO_PCURVE) {
        double a, b;
        get_pcurve_extents((const pcurve*)s->generator->curve, &a, &b);
        return a <= t && t <= b;
    }
    return true;
}

// Brings the angle into the box by whole turns: into [vmin, vmax] for a closed range, else
// into the turn centred on the range's middle.
double angle_into_box(double v, int closed_v, const double* box)
{
    const double vmin = box[1], vmax = box[3];
    if (v >= vmin && v <= vmax)
        return v;
    if (closed_v == 1) {
        if (v < vmin)
            return v + std::trunc((vmin - v) / TWO_PI + 1) * TWO_PI;
        return v - std::trunc((v - vmax) / TWO_PI + 1) * TWO_PI;
    }
    const double m = (vmin + vmax) / 2 + PI;
    if (v < m - TWO_PI)
        return v + std::trunc((m - TWO_PI - v) / TWO_PI + 1) * TWO_PI;
    if (v > m)
        return v - std::trunc((v - m) / TWO_PI + 1) * TWO_PI;
    return v;
}

// The angle into the inversion's box (as at the end of the passes) for the closure setting.
double angle_into_closure_box(const srevolution* s, int use_closure, double v)
{
    int closed_u = 0, closed_v = 0, degen_u, degen_v;
    double box[4];
    if (use_closure == 1)
        get_srevolution_closed_condition(s, &closed_u, &closed_v, box);
    get_srevolution_degeneracy_tol(s, SREV_POLE_TOL, &degen_u, &degen_v, box);
    return angle_into_box(v, closed_v, box);
}

} // namespace

int guess_srevolution_params_from_samples(const double* p, srevolution* s, double* u, double* v)
{
    if (!s->aux && build_srev_circle_samples(s) != 0)
        return -1;
    int end_mark = 0;
    double c_axis = 0.0;
    if (generator_type(s) == GCO_STRING) {
        if (invert_srev_line_generator(p, s, u, v) == 0)
            return 0;
        double t_axis, x[3];
        if (closest_params_two_lines(s->axis, (const string*)s->generator->curve, &t_axis,
                                     &c_axis, x) == 0) {
            if (c_axis < SREV_START_TOUCH)
                end_mark = -1;
            else if (c_axis > 1 - SREV_START_TOUCH)
                end_mark = 1;
        }
    }
    const srevolution_aux* aux = s->aux;
    double best = SREV_START_BEST;
    for (int i = 0; i < aux->count; i++) {
        if (!aux->circles[i])
            continue;
        double foot[3], angle, d;
        if (invert_point_on_conic_iter(aux->circles[i], p, foot, &angle, &d) != 0)
            return -1;
        if (d < best) {
            best = d;
            *u = aux->parameters[i];
            *v = angle;
        }
    }
    int result = best < SREV_START_BEST ? 0 : -1;
    // A parameter on the far side of the point where a straight generator meets the axis
    // belongs to the mirrored half of its line.
    auto mark_allows = [&](double t) {
        return end_mark == 0 || (end_mark == -1 && t > c_axis) || (end_mark == 1 && t < c_axis);
    };
    double t, d;
    if (invert_on_generator_at(p, s, *v, &t, &d) != 0)
        return result;
    if (d < best && mark_allows(t)) {
        best = d;
        *u = t;
        result = 0;
    }
    const double mid = (s->start_angle + s->end_angle) / 2;
    const double opposite = *v > mid ? *v - PI : *v + PI;
    if (invert_on_generator_at(p, s, opposite, &t, &d) != 0)
        return result;
    if (d < best && mark_allows(t) && opposite_candidate_allowed(s, t, *u, d, best)) {
        best = d;
        *u = t;
        *v = opposite;
    }
    return best < SREV_START_BEST ? 0 : -1;
}

int eval_srevolution_point_derivs_inv(const double* uv, srevolution* s, double* eval_out,
                                      int* span)
{
    double axis_pts[6], a[3];
    if (get_string_line(s->axis, axis_pts, a) != 0)
        return -1;
    generator* g = s->generator;
    if (!is_swept_curve_type(g)) {
        print_error_msg("  Unsupported Srevolution generator\n");
        return -1;
    }
    double gd[6];
    if (eval_generator_curve_derivs(g, 1, uv, 0, gd) != 0)
        return -1;
    if (const pcurve* c = pcurve_generator(s))
        *span = swept_pcurve_span(c, uv[0], c->npoints + c->degree - 3, gd);
    const double* a0 = axis_pts;
    const double rel[3] = {gd[0] - a0[0], gd[1] - a0[1], gd[2] - a0[2]};
    const double e = dot3(rel, a), m = dot3(gd + 3, a);
    double r[3], gt[3], axr[3], axg[3];
    for (int k = 0; k < 3; k++) {
        r[k] = gd[k] - (a0[k] + e * a[k]);
        gt[k] = gd[3 + k] - m * a[k];
    }
    cross_product(a, r, axr);
    cross_product(a, gt, axg);
    const double cv = std::cos(uv[1]), sv = std::sin(uv[1]);
    for (int k = 0; k < 3; k++) {
        eval_out[k] = a0[k] + e * a[k] + cv * r[k] + sv * axr[k];
        eval_out[3 + k] = m * a[k] + cv * gt[k] + sv * axg[k];
        eval_out[6 + k] = cv * axr[k] - sv * r[k];
    }
    return 0;
}

int compute_srevolution_inversion_step(const double* p, const double* eval, const double* a0,
                                       const double* a, double* du, double* dv, double* dist,
                                       int* parallel_flag)
{
    const double* sp = eval;
    const double* su = eval + 3;
    const double* sv = eval + 6;
    const double suv = dot3(su, sv);
    if (suv * suv > SREV_STEP_TOL * SREV_STEP_TOL)
        return compute_surface_inversion_step(p, eval, du, dv, dist, parallel_flag);
    *parallel_flag = 0;
    const double r[3] = {p[0] - sp[0], p[1] - sp[1], p[2] - sp[2]};
    const double lu2 = dot3(su, su);
    *du = lu2 > SREV_STEP_TOL * SREV_STEP_TOL ? dot3(su, r) / lu2 : 0.0;
    const double rv = dot3(sv, r);
    if (rv * rv > SREV_ANGLE_RESIDUAL_SQ) {
        // The exact angle between the half-planes of the surface point and of p.
        const double rel_s[3] = {sp[0] - a0[0], sp[1] - a0[1], sp[2] - a0[2]};
        const double h = dot3(rel_s, a);
        double q[3], m[3];
        for (int k = 0; k < 3; k++)
            q[k] = rel_s[k] - h * a[k];
        cross_product(a, q, m);
        const double rel_p[3] = {p[0] - a0[0], p[1] - a0[1], p[2] - a0[2]};
        const double y = dot3(rel_p, m), x = dot3(rel_p, q);
        *dv = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
        *dist = std::sqrt(*du * *du * lu2 + *dv * *dv * dot3(sv, sv));
    } else {
        *dv = 0.0;
        *dist = std::fabs(*du) * std::sqrt(lu2);
    }
    return 0;
}

int apply_srevolution_inversion_step(double* uv, double du, double dv, double pdu, double pdv,
                                     int closed_u, int closed_v, int degen_u, const double* box,
                                     int span, const srevolution* s)
{
    damp_reversed_step(&du, &dv, pdu, pdv, SREV_DAMP_MIN);
    const double u = uv[0], v = uv[1];
    double un = u + du, vn = v + dv;
    const int type = generator_type(s);
    if (type == GCO_CONIC && closed_u == 1) {
        const conic* c = (const conic*)s->generator->curve;
        if (un > c->end_angle)
            un = c->start_angle;
        if (un < c->start_angle)
            un = c->end_angle;
    } else if (const pcurve* c = pcurve_generator(s)) {
        un = limit_to_pcurve_span(c, span, un);
        const double k0 = c->knots[0], k1 = c->knots[c->npoints + c->degree - 2];
        const double range = k1 - k0;
        if (un > k1) {
            if (closed_u == 1)
                un = k0;
            else if (du > SREV_RANGE_JUMP * range)
                un = std::fmin(un, k1 + SREV_RANGE_CAP * range);
        }
        if (un < k0) {
            if (closed_u == 1)
                un = k1;
            else if (du < -SREV_RANGE_JUMP * range)
                un = std::fmax(un, k0 - SREV_RANGE_CAP * range);
        }
    }
    if (closed_v == 1) {
        if (vn > s->end_angle)
            vn = v < s->end_angle ? s->start_angle : vn - TWO_PI;
        if (vn < s->start_angle)
            vn = v > s->start_angle ? s->end_angle : vn + TWO_PI;
    }
    // Through a pole: a step beyond the generator's end on the axis comes out on the other
    // side of the axis.
    bool reflects = degen_u > 0;
    if (reflects && type == GCO_STRING) {
        double pts[6], gdir[3], apts[6], a[3];
        reflects = get_string_line((const string*)s->generator->curve, pts, gdir) == 0
                   && get_string_line(s->axis, apts, a) == 0
                   && std::fabs(dot3(a, gdir)) < SREV_PERPENDICULAR;
    }
    if (reflects) {
        double end = 0.0;
        bool through = false;
        if ((degen_u & 1) && un < box[0]) {
            end = box[0];
            through = true;
        } else if ((degen_u & 2) && un > box[2]) {
            end = box[2];
            through = true;
        }
        if (through) {
            un = 2 * end - un;
            vn += vn < (box[1] + box[3]) / 2 ? PI : -PI;
        }
    }
    uv[0] = un;
    uv[1] = vn;
    return 0;
}

int snap_srevolution_params_to_knot(srevolution* s, double* uv, const double* p,
                                    double* eval_out, int span)
{
    const pcurve* c = pcurve_generator(s);
    if (!c || span < 0 || span + 1 > c->npoints + c->degree - 2)
        return -1;
    const double d0 = dist3(p, eval_out);
    double at_a[9], at_b[9];
    const double uva[2] = {c->knots[span], uv[1]}, uvb[2] = {c->knots[span + 1], uv[1]};
    int sa = span, sb = span;
    if (eval_srevolution_point_derivs_inv(uva, s, at_a, &sa) != 0
        || eval_srevolution_point_derivs_inv(uvb, s, at_b, &sb) != 0)
        return -1;
    const double da = dist3(p, at_a), db = dist3(p, at_b);
    const double* chosen = nullptr;
    if (db > da && da < d0) {
        uv[0] = uva[0];
        chosen = at_a;
    } else if (db < da && db < d0) {
        uv[0] = uvb[0];
        chosen = at_b;
    } else {
        return -1;
    }
    for (int k = 0; k < 9; k++)
        eval_out[k] = chosen[k];
    return 0;
}

int invert_point_near_srevolution_pole(const double* p, srevolution* s, double tol,
                                       double* eval_out, double* uv)
{
    int degen_u, degen_v, span = 0;
    double box[4];
    get_srevolution_degeneracy_tol(s, SREV_POLE_TOL, &degen_u, &degen_v, box);
    double dist = 2 * tol, pdu = 0.0, pdv = 0.0;
    for (int k = 0; k < SREV_MAX_STEPS; k++) {
        if (eval_srevolution_point_derivs_inv(uv, s, eval_out, &span) != 0)
            return -1;
        if (tol > dist)
            return 0;
        double du, dv;
        if (srev_inversion_step(s, p, eval_out, &du, &dv, &dist) != 0)
            return -1;
        const double cut = k >= SREV_POLE_TENTH_STEP ? 0.1 : (k >= SREV_POLE_HALVE_STEP ? 0.5 : 1.0);
        du *= cut;
        dv *= cut;
        apply_srevolution_inversion_step(uv, du, dv, pdu, pdv, 0, 0, degen_u, box, span, s);
        pdu = du;
        pdv = dv;
    }
    return -1;
}

namespace {

// Steps 2-7 of the inversion from uv: the passes, their rescues and the angle brought into
// the box. axis_pts and a are the axis points and unit direction.
int iterate_srevolution(const double* p, srevolution* s, double tol, int use_closure,
                        const double* axis_pts, const double* a, double* eval_out, double* uv)
{
    int closed_u = 0, closed_v = 0, degen_u, degen_v;
    double box[4];
    if (use_closure == 1)
        get_srevolution_closed_condition(s, &closed_u, &closed_v, box);
    get_srevolution_degeneracy_tol(s, SREV_POLE_TOL, &degen_u, &degen_v, box);

    double dist = 2 * tol, pdu = 0.0, pdv = 0.0;
    int r = 0, span = 0;
    for (int pass = 0; pass < 2;) {
        int j = 1;
        bool converged = false;
        r = 0;
        for (int k = 0; k < SREV_MAX_STEPS && r == 0; k++) {
            r = eval_srevolution_point_derivs_inv(uv, s, eval_out, &span);
            if (tol > dist) {
                converged = true;
                break;
            }
            double du = 0.0, dv = 0.0;
            int parallel = 0;
            if (r == 0)
                r = compute_srevolution_inversion_step(p, eval_out, axis_pts, a, &du, &dv, &dist,
                                                       &parallel);
            if (k < j && std::fabs(dv) > SREV_ANGLE_FIRST) {
                du = 0.0;   // turn first, then walk along the generator
            } else if (pass == 0 && degen_u > 0 && near_pole(uv[0], degen_u, box, SREV_POLE_TOL)
                       && dv < SREV_KICK_SMALL_DV) {
                // Stalled at a pole: kick the angle round the axis.
                if (k == SREV_KICK_QUARTER_STEP)
                    dv = SREV_KICK_QUARTER;
                else if (k == SREV_KICK_HALF_STEP)
                    dv = PI;
            }
            if (r == 0) {
                const double v_old = uv[1];
                r = apply_srevolution_inversion_step(uv, du, dv, pdu, pdv, closed_u, closed_v,
                                                     degen_u, box, span, s);
                pdu = du;
                pdv = dv;
                if (k < 2 && std::fabs(uv[1] - (v_old + dv)) > SREV_ANGLE_FIRST * (box[3] - box[1]))
                    j++;
            }
        }
        if (converged) {
            if (pass == 1)
                break;
            // The other side of the axis may be as near: try the opposite angle once.
            const double opposite[2] = {uv[0], uv[1] < PI ? uv[1] + PI : uv[1] - PI};
            double there[9];
            int span_there = span;
            r = eval_srevolution_point_derivs_inv(opposite, s, there, &span_there);
            if (r == 0 && dist3(there, p) <= dist3(eval_out, p)
                && !near_pole(uv[0], degen_u, box, SREV_NO_OPPOSITE)) {
                uv[1] = opposite[1];
                dist = 2 * tol;
                pass = 1;
                continue;
            }
            break;
        }
        // The pass stalled. Next to a pole the angle is undefined and the steps cannot
        // settle: the pole is the answer only when it lies on the point within tol.
        if (near_pole(uv[0], degen_u, box, SREV_AT_POLE))
            r = dist3(eval_out, p) <= tol ? 0 : -1;
        else if (pcurve_generator(s))
            r = snap_srevolution_params_to_knot(s, uv, p, eval_out, span);
        else
            r = -1;
        if (r == -1 && invert_point_near_srevolution_pole(p, s, tol, eval_out, uv) == 0) {
            r = 0;
            if (pass == 0) {
                pass = 1;
                continue;
            }
        }
        break;
    }
    uv[1] = angle_into_box(uv[1], closed_v, box);
    return r;
}

// Reduced quantities of p against the generator at u: height zp and radial vector rp of p
// (about the axis a0, a) given; the derivative of the squared (radius, height) distance into
// *df2 and the generator point's radial vector into radial.
int srevolution_reduced_at(srevolution* s, const double* a0, const double* a, const double* rp,
                           double zp, double u, double* radial, double* df2)
{
    double gd[6];
    if (eval_generator_curve_derivs(s->generator, 1, &u, 0, gd) != 0)
        return -1;
    const double rel[3] = {gd[0] - a0[0], gd[1] - a0[1], gd[2] - a0[2]};
    const double z = dot3(rel, a);
    for (int k = 0; k < 3; k++)
        radial[k] = rel[k] - z * a[k];
    const double rho = std::sqrt(dot3(radial, radial)), rho_p = std::sqrt(dot3(rp, rp));
    const double drho = rho > 0 ? dot3(radial, gd + 3) / rho : 0.0;
    *df2 = 2 * (rho - rho_p) * drho + 2 * (z - zp) * dot3(gd + 3, a);
    return 0;
}

// The angle that turns the radial direction r of a generator point into p's (rp); 0 when
// either lies on the axis.
double angle_to_point(const double* a, const double* r, const double* rp)
{
    double rn[3] = {r[0], r[1], r[2]}, m[3];
    if (normalise_vector(rn) != 0)
        return 0.0;
    cross_product(a, rn, m);
    const double x = dot3(rp, rn), y = dot3(rp, m);
    return (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
}

// Foot search on the generator alone. Turned about the axis, a generator point sweeps a
// circle whose distance from p is that of the two points in the (radius, height) half-plane:
// the dense generator samples show the feet. Looks for one nearer p than limit (any foot for a
// negative limit) other than the one at generator parameter u_found (NaN: none). A foot that
// the samples bracket is solved in one dimension and taken when it is a perpendicular foot
// within tol (a crease is not; its knot is left to the passes): 0, *solved 1, the foot's
// parameters in uv_at (the angle of p's half-plane) and its evaluation in eval_at. Else 0,
// *solved 0 and a start for the passes in uv_at. -1 when no foot qualifies or the search fails.
int find_srevolution_foot(const double* p, srevolution* s, const double* a0, const double* a,
                          double u_found, double limit, double tol, double* uv_at,
                          double* eval_at, int* solved)
{
    *solved = 0;
    if ((!s->aux || s->aux->ndense < 2) && build_srev_dense_samples(s) != 0)
        return -1;
    double rp[3] = {p[0] - a0[0], p[1] - a0[1], p[2] - a0[2]};
    const double zp = dot3(rp, a);
    for (int k = 0; k < 3; k++)
        rp[k] -= zp * a[k];
    const double rho_p = std::sqrt(dot3(rp, rp));
    // The extra doubles per sample: its radial vector from the axis.
    reduced_samples red(s->aux->ndense, 3);
    double* radial = red.extra;
    for (int i = 0; i < red.n; i++) {
        const double* g = s->aux->dense + 7 * i;
        double* r = &radial[3 * i];
        const double rel[3] = {g[1] - a0[0], g[2] - a0[1], g[3] - a0[2]};
        const double z = dot3(rel, a);
        for (int k = 0; k < 3; k++)
            r[k] = rel[k] - z * a[k];
        const double rho = std::sqrt(dot3(r, r));
        const double drho = rho > 0 ? dot3(r, g + 4) / rho : 0.0;
        red.t[i] = g[0];
        red.f2[i] = (rho - rho_p) * (rho - rho_p) + (z - zp) * (z - zp);
        red.df2[i] = 2 * (rho - rho_p) * drho + 2 * (z - zp) * dot3(g + 4, a);
    }
    int i;
    double frac;
    const double limit2 = limit < 0 ? DBL_MAX : limit * limit;
    if (find_nearer_reduced_minimum(red, u_found, limit2, &i, &frac, &uv_at[0]) != 0)
        return -1;
    double r_at[3];
    const int k = reduced_bracket_at(red, i, frac);
    auto df2_at = [&](double u, double* g) {
        return srevolution_reduced_at(s, a0, a, rp, zp, u, r_at, g);
    };
    double u, g;
    int span = 0;
    if (k >= 0 && solve_reduced_bracket(red, k, df2_at, &u) == 0 && df2_at(u, &g) == 0) {
        uv_at[0] = u;
        uv_at[1] = angle_to_point(a, r_at, rp);
        if (eval_srevolution_point_derivs_inv(uv_at, s, eval_at, &span) == 0
            && is_perpendicular_foot(p, eval_at, tol)) {
            *solved = 1;
            return 0;
        }
    }
    for (int c = 0; c < 3; c++)
        r_at[c] = (1 - frac) * radial[3 * i + c] + frac * radial[3 * (i + 1) + c];
    uv_at[1] = angle_to_point(a, r_at, rp);
    return 0;
}

} // namespace

int invert_point_on_srevolution(const double* p, srevolution* s, double tol, int use_start,
                                int use_closure, double* eval_out, double* uv)
{
    // The axis is checked first: a bad axis is refused before the start search evaluates.
    double axis_pts[6], a[3];
    if (get_string_line(s->axis, axis_pts, a) != 0)
        return -1;
    if (use_start != 1 && guess_srevolution_params_from_samples(p, s, &uv[0], &uv[1]) != 0) {
        const int type = generator_type(s);
        uv[0] = 0.5;
        if (type == GCO_CONIC) {
            const conic* c = (const conic*)s->generator->curve;
            uv[0] = (c->start_angle + c->end_angle) / 2;
        } else if (type == GCO_PCURVE) {
            double a, b;
            get_pcurve_extents((const pcurve*)s->generator->curve, &a, &b);
            uv[0] = (a + b) / 2;
        }
        uv[1] = (s->start_angle + s->end_angle) / 2;
    }
    double at[2], there[9];
    int solved = 0;
    if (iterate_srevolution(p, s, tol, use_closure, axis_pts, a, eval_out, uv) != 0) {
        // The steps crawl where p's distance nears the generator's radius of curvature and may
        // not settle: the nearest foot of the generator samples is solved directly when they
        // bracket it, else the steps start again from it.
        if (find_srevolution_foot(p, s, axis_pts, a, NAN, -1.0, tol, at, there, &solved) != 0
            || (!solved && iterate_srevolution(p, s, tol, use_closure, axis_pts, a, there, at) != 0))
            return -1;
        at[1] = angle_into_closure_box(s, use_closure, at[1]);
        keep_nearer_foot(p, DBL_MAX, there, at, eval_out, uv);
        return 0;
    }
    // The passes settle on the foot of the start's basin; where the generator curls, a nearer
    // foot may lie in another. It is solved directly or gets passes of its own, and it is kept
    // only when it ends nearer. The result's own bracket is passed over only when it is a true
    // foot (not a knot where the steps were cut short).
    const double dist = dist3(p, eval_out);
    const double u_found = is_perpendicular_foot(p, eval_out, tol) ? uv[0] : NAN;
    if (dist - tol > 0
        && find_srevolution_foot(p, s, axis_pts, a, u_found, dist - tol, tol, at, there,
                                 &solved) == 0) {
        if (solved)
            at[1] = angle_into_closure_box(s, use_closure, at[1]);
        if (solved || iterate_srevolution(p, s, tol, use_closure, axis_pts, a, there, at) == 0)
            keep_nearer_foot(p, dist - tol, there, at, eval_out, uv);
    }
    return 0;
}
