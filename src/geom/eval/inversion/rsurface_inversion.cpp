// Point inversion on ruled surfaces: a start from sampled rulings and the two curves, then
// Gauss-Newton steps on the surface's own 0..1 parameters with damping, wrap of a closed u
// direction and clamps at degenerate sides.
#include "geom/eval/inversion/rsurface_inversion.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/surface_inversion_step.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>

namespace {

const int RSURF_SAMPLES = 11;
const int RSURF_MAX_STEPS = 100;
// A start this close to the point (as a share of the tolerance) needs no iteration.
const double RSURF_START_SHARE = 0.01;
// The first ruling's distance plus this is the bar the other rulings must beat.
const double RSURF_FIRST_RULING_MARGIN = 1e-6;
// A best distance this large means nothing was found.
const double RSURF_NOTHING_FOUND = 100000.0;
// Smallest squared previous step for the reversal damping.
const double RSURF_DAMP_MIN = 1e-10;
// A B-spline parameter range this short is not rescaled to 0..1.
const double RSURF_MIN_PSURF_RANGE = 1e-4;

// Native parameter range of a generator's curve as its normalised evaluation spreads it: a
// string's first section runs from 0 to its segment count (its extents say 0..1, which holds
// only for one segment); conics and pcurves by their extents.
int generator_native_range(const generator* g, double* start, double* end)
{
    if (get_generator_extents(g, start, end) != 0)
        return -1;
    if ((g->curve_type & 0xff) == GCO_STRING) {
        const string* str = (const string*)g->curve;
        if (str->nsections > 0 && str->sections && str->sections[0].npoints > 2)
            *end = str->sections[0].npoints - 1;
    }
    return 0;
}

// Normalised parameter of t over the generator's extents; -1 when they cannot be read.
int normalised_on_generator(const generator* g, double t, double* u)
{
    double start, end;
    if (generator_native_range(g, &start, &end) != 0 || end == start)
        return -1;
    *u = (t - start) / (end - start);
    return 0;
}

// Start (u, v) from the B-spline form of the surface, for when the rulings and curves cannot be
// sampled: the point is inverted on the converted surface and its parameters are rescaled from
// the B-spline box to the ruled surface's 0..1. The inversion's own verdict does not matter:
// the Newton iteration on the ruled surface decides. uv is left as it is when the surface
// cannot be converted.
void start_from_psurface_form(const double* p, const rsurface* s, double tol, int use_closure,
                              double* uv)
{
    psurface* ps = nullptr;
    if (convert_rsurface_to_psurface(s, &ps) != 0)
        return;
    double box[4], eval[9];
    get_psurface_param_range(ps, box);
    double found[2] = {0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3])};
    invert_point_on_psurface(p, ps, tol, 0, use_closure, eval, found);
    for (int k = 0; k < 2; k++) {
        const double range = box[k + 2] - box[k];
        uv[k] = range > RSURF_MIN_PSURF_RANGE ? (found[k] - box[k]) / range : found[k];
    }
    free_psurface(&ps);
}

} // namespace

int guess_rsurface_params_of_point(const double* p, rsurface* s, double* u, double* v,
                                   double* dist)
{
    if (!s->curves || !s->curves[0] || !s->curves[1])
        return -1;
    double params[RSURF_SAMPLES], a[3 * RSURF_SAMPLES], b[3 * RSURF_SAMPLES];
    for (int i = 0; i < RSURF_SAMPLES; i++)
        params[i] = 0.1 * i;
    if (eval_generator_curve(s->curves[0], RSURF_SAMPLES, params, 1, a) != 0
        || eval_generator_curve(s->curves[1], RSURF_SAMPLES, params, 1, b) != 0)
        return -1;
    *u = *v = 0.5;
    double best = 0.0;
    for (int i = 0; i < RSURF_SAMPLES; i++) {
        // Sample i pairs curve 1 at 1 - u(i) with curve 2 at u(i) when curve 1 runs backwards.
        const double* ai = a + 3 * (s->jdir == 1 ? RSURF_SAMPLES - 1 - i : i);
        const double* bi = b + 3 * i;
        double foot[3], t, d;
        project_point_to_line(ai, bi, p, 3, foot, &t, &d);
        if (i == 0)
            best = d + RSURF_FIRST_RULING_MARGIN;
        if (d < best && t >= 0.0 && t <= 1.0) {
            *u = params[i];
            *v = t;
            best = d;
        }
    }
    for (int k = 0; k < 2; k++) {
        double t, d, w;
        double foot[3];
        if (invert_point_on_generator_curve(s->curves[k], p, foot, &t, &d) == 0 && d < best
            && normalised_on_generator(s->curves[k], t, &w) == 0) {
            *u = (k == 0 && s->jdir == 1) ? 1.0 - w : w;
            *v = k;
            best = d;
        }
    }
    if (best >= RSURF_NOTHING_FOUND)
        *u = *v = 0.5;
    *dist = best;
    return 0;
}

int eval_rsurface_point_derivs_at(const double* uv, rsurface* s, double* out)
{
    if (!s->curves || !is_swept_curve_type(s->curves[0]) || !is_swept_curve_type(s->curves[1])) {
        print_error_msg("  Unsupported Rsurface generator\n");
        return -1;
    }
    const double sigma = s->jdir == 1 ? -1.0 : 1.0;
    const double t1 = s->jdir == 1 ? 1.0 - uv[0] : uv[0];
    double a[6], b[6], s1, e1, s2, e2;
    if (eval_generator_curve_derivs(s->curves[0], 1, &t1, 1, a) != 0
        || eval_generator_curve_derivs(s->curves[1], 1, uv, 1, b) != 0
        || generator_native_range(s->curves[0], &s1, &e1) != 0
        || generator_native_range(s->curves[1], &s2, &e2) != 0)
        return -1;
    // The tangents are by the native parameters: scale them to the surface's u.
    const double f1 = sigma * (e1 - s1), f2 = e2 - s2;
    const double v = uv[1];
    for (int k = 0; k < 3; k++) {
        const double da = f1 * a[3 + k], db = f2 * b[3 + k];
        out[k] = a[k] + v * (b[k] - a[k]);
        out[3 + k] = da + v * (db - da);
        out[6 + k] = b[k] - a[k];
    }
    return 0;
}

int limit_surface_param_step(double* uv, double du, double dv, double pdu, double pdv,
                             int degen_u, int degen_v, int closed_u, const double* box)
{
    damp_reversed_step(&du, &dv, pdu, pdv, RSURF_DAMP_MIN);
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    const double u = uv[0];
    double un = u + du;
    if (closed_u == 1) {
        // A step that crosses the seam first stops on it, and wraps only from there.
        if (un > umax)
            un = u < umax ? umax : un - (umax - umin);
        else if (un < umin)
            un = u > umin ? umin : un + (umax - umin);
    }
    if ((degen_u & 1) && un < umin)
        un = umin;
    else if ((degen_u & 2) && un > umax)
        un = umax;
    double vn = uv[1] + dv;
    if ((degen_v & 1) && vn < vmin)
        vn = vmin;
    else if ((degen_v & 2) && vn > vmax)
        vn = vmax;
    uv[0] = un;
    uv[1] = vn;
    return 0;
}

int invert_point_on_rsurface(const double* p, rsurface* s, double tol, int use_start,
                             int use_closure, double* eval_out, double* uv)
{
    if (!use_start) {
        double d;
        const int found = guess_rsurface_params_of_point(p, s, &uv[0], &uv[1], &d);
        if (found == 0 && d < RSURF_START_SHARE * tol
            && eval_rsurface_point_derivs_at(uv, s, eval_out) == 0)
            return 0;
        if (found != 0)
            start_from_psurface_form(p, s, tol, use_closure, uv);
    }
    int closed_u, closed_v, degen_u, degen_v;
    double box[4];
    get_rsurface_closed_condition(s, &closed_u, &closed_v, box);
    get_rsurface_degeneracy(s, &degen_u, &degen_v, box);
    double dist = 2 * tol, pdu = 0.0, pdv = 0.0;
    for (int k = 0; k < RSURF_MAX_STEPS; k++) {
        if (eval_rsurface_point_derivs_at(uv, s, eval_out) != 0)
            return -1;
        if (dist < tol)
            return 0;
        double du, dv;
        int parallel;
        if (compute_surface_inversion_step(p, eval_out, &du, &dv, &dist, &parallel) != 0)
            return -1;
        limit_surface_param_step(uv, du, dv, pdu, pdv, degen_u, degen_v, closed_u, box);
        pdu = du;
        pdv = dv;
    }
    return -1;
}
