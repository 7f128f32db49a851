// Point inversion on surfaces: the dispatcher, the closed forms of the plane and the analytic
// surfaces (local coordinates in the frame X = ref_axis, Y = axis x X, A = axis, then the
// angles), and the iso-curve fallback that alternates projections on u and v iso curves from
// the type's start search (or, without one, from a scan of iso curves over the box).
#include "geom/eval/inversion/surface_inversion.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/psurface_inversion_start.h"
#include "geom/eval/inversion/rsurface_inversion.h"
#include "geom/eval/inversion/srevolution_inversion.h"
#include "geom/eval/inversion/tcylinder_inversion.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Tolerance of the analytic frame's cross product.
const double FRAME_TOL = 1e-7;
// A cylinder angle this little below 0 is taken as 0 instead of nearly 2 pi.
const double CYL_ANGLE_ZERO = 1e-10;
// Distance from the axis (absolute for the cone, relative to the radius for sphere and torus)
// below which the longitude is 0.
const double AXIS_TOL = 1e-6;
// Iso-curve fallback: curve tolerance as a fraction of the surface tolerance, number of iso
// curves per direction in the start scan, iterations, and the start value of the best distance.
const double ISO_CURVE_TOL_FACTOR = 0.01;
const int ISO_SCAN_COUNT = 5;
const int ISO_ITERATIONS = 20;
const double ISO_BEST_START = 100000.0;

// Local coordinates of p in the frame of an analytic surface; -1 when the frame is degenerate.
int local_coords(const double* p, const double* centre, const double* axis, const double* ref,
                 double* x, double* y, double* z)
{
    double yaxis[3];
    if (unit_cross_product(axis, ref, yaxis, FRAME_TOL) != 0)
        return -1;
    const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    *x = dot3(d, ref);
    *y = dot3(d, yaxis);
    *z = dot3(d, axis);
    return 0;
}

void free_iso_curve(int type, void* curve)
{
    if (type == GCO_CONIC) {
        conic* c = (conic*)curve;
        free_conic(&c);
    } else if (type == GCO_STRING) {
        string* s = (string*)curve;
        free_string(&s);
    } else if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)curve;
        free_pcurve(&c);
    }
}

// Inverts p on the iso curve of the given direction (1 fixed u, 2 fixed v) at parameter t.
// The iso curve is freed in every case. 0 or -1 (no curve, or a failed inversion).
int invert_on_iso(const double* p, gco_data* entries, int gco_id, int direction, double t,
                  double tol, double* foot, double* param, double* dist, bool* no_curve)
{
    int type = 0;
    void* curve = nullptr;
    *no_curve = false;
    if (get_surface_iso_curve(entries, gco_id, direction, t, 0, &type, &curve) != 0) {
        *no_curve = true;
        return -1;
    }
    const int rc = invert_point_on_curve_tol(curve, type, p, tol, foot, param, dist);
    free_iso_curve(type, curve);
    // The ruling of a tabulated cylinder is a segment parameterised 0..1: bring its parameter
    // to the surface's v between the bounds.
    if (rc == 0 && direction == 1 && entries[gco_id].header->type == GCO_TCYLINDER) {
        const tcylinder* s = (const tcylinder*)entries[gco_id].data;
        *param = s->low_bound + *param * (s->high_bound - s->low_bound);
    }
    return rc;
}

// The start search of the surface's type: (u, v) near the point's foot from the type's own
// samples (the iso curves of a psurface, the generator samples of a tabulated cylinder or a
// surface of revolution, the rulings of a ruled surface). 0, or -1 when the type has none or
// it fails.
int guess_surface_params_of_point(const double* p, gco_data* entries, int gco_id, double* uv)
{
    const gco_data& e = entries[gco_id];
    double dist;
    switch (e.header->type) {
    case GCO_PSURFACE:
        return guess_psurface_params_from_iso_samples(p, (psurface*)e.data, &uv[0], &uv[1], &dist);
    case GCO_TCYLINDER:
        return guess_tcylinder_params_from_samples(p, (tcylinder*)e.data, &uv[0], &uv[1]);
    case GCO_SREVOLUTION:
        return guess_srevolution_params_from_samples(p, (srevolution*)e.data, &uv[0], &uv[1]);
    case GCO_RSURFACE:
        return guess_rsurface_params_of_point(p, (rsurface*)e.data, &uv[0], &uv[1], &dist);
    default:
        return -1;
    }
}

} // namespace

int invert_point_on_plane(const double* p, const plane* s, double* result, double* uv)
{
    const double d[3] = {p[0] - s->org[0], p[1] - s->org[1], p[2] - s->org[2]};
    uv[0] = dot3(d, s->uvec);
    uv[1] = dot3(d, s->vvec);
    eval_plane_point_derivs(s, 1, uv, result);
    return 0;
}

int invert_point_on_cylinder(const double* p, const cylinder* s, double* result, double* uv)
{
    double x, y, z;
    if (local_coords(p, s->point, s->axis, s->ref_axis, &x, &y, &z) != 0)
        return -1;
    double v = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
    if (v < 0)
        v = (v > -CYL_ANGLE_ZERO) ? 0.0 : v + TWO_PI;
    uv[0] = z;
    uv[1] = v;
    return eval_cylinder_point_derivs(s, 1, uv, result);
}

int invert_point_on_cone(const double* p, const cone* s, double* result, double* uv)
{
    double x, y, z;
    if (local_coords(p, s->point, s->axis, s->ref_axis, &x, &y, &z) != 0)
        return -1;
    const double rho = std::sqrt(x * x + y * y);
    const double a = s->cone_angle;
    // Signed distance along the generating line in the point's half-plane.
    uv[0] = (rho - s->radius) * std::sin(a) + z * std::cos(a);
    uv[1] = (std::fabs(x) < AXIS_TOL && std::fabs(y) < AXIS_TOL) ? 0.0 : std::atan2(y, x);
    return eval_cone_point_derivs(s, 1, uv, result);
}

int invert_point_on_sphere(const double* p, const sphere* s, double* result, double* uv)
{
    double x, y, z;
    if (local_coords(p, s->point, s->axis, s->ref_axis, &x, &y, &z) != 0)
        return -1;
    const double rho = std::sqrt(x * x + y * y);
    const double lim = AXIS_TOL * s->radius;
    uv[0] = std::atan2(z, rho);
    uv[1] = (std::fabs(x) <= lim && std::fabs(y) <= lim) ? 0.0 : std::atan2(y, x);
    return eval_sphere_point_derivs(s, 1, uv, result);
}

int invert_point_on_torus(const double* p, const torus* s, double* result, double* uv)
{
    double x, y, z;
    if (local_coords(p, s->point, s->axis, s->ref_axis, &x, &y, &z) != 0)
        return -1;
    const double R = s->major_radius, r = s->minor_radius;
    const double rho = std::sqrt(x * x + y * y);
    // Negative radii flip the tube angle and / or the longitude by a half turn.
    double sg = 1.0, ou = 0.0, ov = 0.0;
    if (std::fabs(R) >= std::fabs(r)) {
        if (r < 0)
            ou = PI;
        if (R < 0) {
            sg = -1.0;
            ov = PI;
        }
    } else if (r < 0) {
        sg = -1.0;
        ou = PI;
        ov = PI;
    }
    const double lim = AXIS_TOL * R;
    if (std::fabs(z) <= lim && rho <= lim)
        uv[0] = (R >= r) ? (z < 0 ? -PI : PI) : 0.0;
    else
        uv[0] = std::atan2(z, sg * rho - R) + ou;
    const double ang = (std::fabs(x) <= lim && std::fabs(y) <= lim) ? 0.0 : std::atan2(y, x);
    uv[1] = ang + ov;
    return eval_torus_point_derivs(s, 1, uv, result);
}

int invert_point_on_surface_by_iso_curves(const double* p, gco_data* entries, int gco_id,
                                          double tolerance, int use_start, double* result,
                                          double* uv)
{
    const double ct = ISO_CURVE_TOL_FACTOR * tolerance;
    double foot[3], param, dist;
    bool no_curve;

    if (!use_start && guess_surface_params_of_point(p, entries, gco_id, uv) != 0) {
        // No start search of the type, or a failed one: scan iso curves over the box.
        double box[4];
        get_surface_param_range(entries, gco_id, box);
        uv[0] = (box[0] + box[2]) / 2;
        uv[1] = (box[1] + box[3]) / 2;
        double best = ISO_BEST_START;
        for (int dir = 1; dir <= 2; dir++) {
            const double lo = dir == 1 ? box[0] : box[1];
            const double hi = dir == 1 ? box[2] : box[3];
            for (int k = 0; k < ISO_SCAN_COUNT; k++) {
                const double t = lo + k * (hi - lo) / (ISO_SCAN_COUNT - 1);
                const int rc = invert_on_iso(p, entries, gco_id, dir, t, tolerance, foot, &param,
                                             &dist, &no_curve);
                if (no_curve)
                    return -1;
                if (rc == 0 && dist < best) {
                    best = dist;
                    uv[dir - 1] = t;
                    uv[2 - dir] = param;
                }
            }
        }
    }

    // First pair: the better of the projections on the u and the v iso curve.
    double fu[3], pu, du, fv[3], pv, dv;
    const int ru = invert_on_iso(p, entries, gco_id, 1, uv[0], ct, fu, &pu, &du, &no_curve);
    const int rv = invert_on_iso(p, entries, gco_id, 2, uv[1], ct, fv, &pv, &dv, &no_curve);
    if (ru != 0 && rv != 0)
        return -1;
    double best;
    int dir;   // direction of the next iso curve
    if (ru != 0 || (rv == 0 && du > dv)) {
        uv[0] = pv;
        best = dv;
        dir = 1;
    } else {
        uv[1] = pu;
        best = du;
        dir = 2;
    }

    double prev[3] = {0, 0, 0}, last_move = HUGE_VAL;
    for (int it = 0; it < ISO_ITERATIONS; it++) {
        const int rc = invert_on_iso(p, entries, gco_id, dir, uv[dir - 1], ct, foot, &param,
                                     &dist, &no_curve);
        if (no_curve)
            return -1;
        if (rc != 0) {
            if (it >= 2 && last_move < std::sqrt(10.0) * tolerance)
                return eval_surface_point_derivs(entries, gco_id, 1, uv, result);
            return -1;
        }
        double move = HUGE_VAL;
        if (it > 0) {
            const double d[3] = {foot[0] - prev[0], foot[1] - prev[1], foot[2] - prev[2]};
            move = std::sqrt(dot3(d, d));
        }
        if (dist > best || move < tolerance) {
            if (dist < best)
                uv[2 - dir] = param;
            return eval_surface_point_derivs(entries, gco_id, 1, uv, result) != 0 ? -1 : 0;
        }
        uv[2 - dir] = param;
        best = dist;
        prev[0] = foot[0];
        prev[1] = foot[1];
        prev[2] = foot[2];
        last_move = move;
        dir = 3 - dir;
    }
    return eval_surface_point_derivs(entries, gco_id, 1, uv, result);
}

int invert_point_on_gco_surface(const double* p, gco_data* entries, int gco_id, double tolerance,
                                int use_start, int use_closure, double* result, double* uv)
{
    const gco_data& e = entries[gco_id];
    const int type = e.header ? e.header->type : 0;
    if (e.header && !e.data)
        return -1;
    const double guess[2] = {uv[0], uv[1]};
    int rc;
    switch (type) {
    case GCO_PSURFACE:
        rc = invert_point_on_psurface(p, (psurface*)e.data, tolerance, use_start, use_closure,
                                      result, uv);
        break;
    case GCO_RSURFACE:
        rc = invert_point_on_rsurface(p, (rsurface*)e.data, tolerance, use_start, use_closure,
                                      result, uv);
        break;
    case GCO_SREVOLUTION:
        rc = invert_point_on_srevolution(p, (srevolution*)e.data, tolerance, use_start, use_closure,
                                         result, uv);
        break;
    case GCO_TCYLINDER:
        rc = invert_point_on_tcylinder(p, (tcylinder*)e.data, tolerance, use_start, use_closure,
                                       result, uv);
        break;
    case GCO_PLANE: rc = invert_point_on_plane(p, (const plane*)e.data, result, uv); break;
    case GCO_CYLINDER: rc = invert_point_on_cylinder(p, (const cylinder*)e.data, result, uv); break;
    case GCO_CONE: rc = invert_point_on_cone(p, (const cone*)e.data, result, uv); break;
    case GCO_SPHERE: rc = invert_point_on_sphere(p, (const sphere*)e.data, result, uv); break;
    case GCO_TORUS: rc = invert_point_on_torus(p, (const torus*)e.data, result, uv); break;
    default:
        print_error_msg("Unsupported surface for normal evaluation type %d\n", type);
        return -1;
    }
    if (rc == 0)
        return 0;
    if (use_start) {
        uv[0] = guess[0];
        uv[1] = guess[1];
    }
    return invert_point_on_surface_by_iso_curves(p, entries, gco_id, tolerance, use_start, result,
                                                 uv);
}
