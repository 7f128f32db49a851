// Analytic surfaces as surfaces of revolution: the axis is a two-point string, the generator a
// straight string (cylinder, cone) or an arc conic in the plane of the reference axis and the
// axis (sphere, torus). Axis and generator are temporary records that create_srevolution
// copies.
#include "geom/nurbs/conversions/analytic_to_srev.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Sine below which V and R count as parallel for sphere and torus.
const double AXIS_PARALLEL_TOL = 1e-7;
// Length of a whole cylinder's generator, in radii; of a whole cone's, in model units.
const double CYLINDER_LENGTH_RADII = 5.0;
const double CONE_LENGTH = 5.0;
// A backward cone (negative angle) with a radius below this is taken to start at its apex.
const double CONE_APEX_RADIUS = 1e-4;
// A torus whose major radius exceeds the minor one by at most this factor has its generator
// seam on the axis side.
const double TORUS_SEAM_FACTOR = 1.0001;

double full_turn()
{
    return 8.0 * std::atan(1.0);
}

// The srevolution from axis p0 -> p1, the generator curve (type 2 or 3) and the sweep.
int make_srevolution(const double* p0, const double* p1, int curve_type, void* curve,
                     double start, double end, srevolution** out)
{
    string* axis = create_string(STRING_OP_POINTS, 2, p0[0], p0[1], p0[2], p1[0], p1[1], p1[2],
                                 STRING_OP_END);
    generator* g = curve ? create_generator(GENERATOR_COPY, curve_type, &curve) : nullptr;
    srevolution* s = (axis && g) ? create_srevolution(SREVOLUTION_CURVES, start, end, &axis, &g)
                                 : nullptr;
    if (axis)
        free_string(&axis);
    if (g)
        free_generator(&g);
    if (!s)
        return -1;
    *out = s;
    return 0;
}

// A straight generator from a to b.
int make_line_srevolution(const double* p0, const double* p1, const double* a, const double* b,
                          double start, double end, srevolution** out)
{
    string* line = create_string(STRING_OP_POINTS, 2, a[0], a[1], a[2], b[0], b[1], b[2],
                                 STRING_OP_END);
    if (!line)
        return -1;
    int rc = make_srevolution(p0, p1, 3, line, start, end, out);
    free_string(&line);
    return rc;
}

// An arc generator of radius r about centre c, in the plane of ref (x) and axis (in-plane y),
// from angle a0 to a1; ref and axis are normalised / made perpendicular in place.
int make_arc_srevolution(const double* p, double* ref, double* axis, const double* c, double r,
                         double a0, double a1, double start, double end, srevolution** out)
{
    double normal[3];
    if (unit_cross_product(axis, ref, normal, AXIS_PARALLEL_TOL) != 0)
        return -1;
    double local[3], m[9];
    if (to_local_frame(c, ref, axis, local, m) != 0)
        return -1;
    conic* arc = create_conic(CONIC_ARC, local, r, a0, a1, m);
    if (!arc)
        return -1;
    double p1[3] = {p[0] + axis[0], p[1] + axis[1], p[2] + axis[2]};
    int rc = make_srevolution(p, p1, 2, arc, start, end, out);
    free_conic(&arc);
    return rc;
}

void point_along(const double* base, double t, const double* dir, double* out)
{
    for (int k = 0; k < 3; k++)
        out[k] = base[k] + t * dir[k];
}

// The side direction of a cone: sin a R + cos a V.
void cone_side(const cone* s, double* side)
{
    const double sa = std::sin(s->cone_angle), ca = std::cos(s->cone_angle);
    for (int k = 0; k < 3; k++)
        side[k] = sa * s->ref_axis[k] + ca * s->axis[k];
}

// The generator arc range of a whole torus (see torus_to_srev_in_box for the box form).
void torus_arc_range(double major, double minor, double* a0, double* a1)
{
    if (major > minor) {
        if (major > TORUS_SEAM_FACTOR * minor) {
            *a0 = 0.0;
            *a1 = full_turn();
        } else {
            *a0 = -PI;
            *a1 = PI;
        }
        return;
    }
    double e = major > 0.0 ? PI - std::acos(major / minor) : std::acos(-major / minor);
    *a0 = -e;
    *a1 = e;
}

int torus_srevolution(torus* s, double a0, double a1, double start, double end, srevolution** out)
{
    double c[3];
    double ref_len = std::sqrt(dot3(s->ref_axis, s->ref_axis));
    if (ref_len <= 0.0)
        return -1;
    for (int k = 0; k < 3; k++)
        c[k] = s->point[k] + s->major_radius * s->ref_axis[k] / ref_len;
    return make_arc_srevolution(s->point, s->ref_axis, s->axis, c, s->minor_radius, a0, a1,
                                start, end, out);
}

} // namespace

int convert_cylinder_to_srev(cylinder* s, srevolution** out)
{
    double a[3], b[3], p1[3], side[3];
    point_along(s->point, s->radius, s->ref_axis, a);
    point_along(s->point, 1.0, s->axis, p1);
    for (int k = 0; k < 3; k++)
        side[k] = CYLINDER_LENGTH_RADII * s->radius * s->axis[k];
    point_along(a, 1.0, side, b);
    return make_line_srevolution(s->point, p1, a, b, 0.0, full_turn(), out);
}

int convert_cone_to_srev(cone* s, srevolution** out)
{
    double side[3], a[3], b[3], p1[3];
    double length = CONE_LENGTH;
    if (s->cone_angle < 0.0) {
        if (std::fabs(s->radius) < CONE_APEX_RADIUS) {
            s->radius = 0.0;
            // Opens backwards from the apex at P: reversed axis, generator P -> P - L side.
            cone_side(s, side);
            point_along(s->point, 1.0, s->axis, p1);
            point_along(s->point, -length, side, b);
            return make_line_srevolution(p1, s->point, s->point, b, 0.0, full_turn(), out);
        }
        double to_apex = -s->radius / std::sin(s->cone_angle);
        if (to_apex < length)
            length = to_apex;
    }
    cone_side(s, side);
    point_along(s->point, s->radius, s->ref_axis, a);
    point_along(a, length, side, b);
    point_along(s->point, 1.0, s->axis, p1);
    return make_line_srevolution(s->point, p1, a, b, 0.0, full_turn(), out);
}

int convert_sphere_to_srev(sphere* s, srevolution** out)
{
    return make_arc_srevolution(s->point, s->ref_axis, s->axis, s->point, s->radius, -PI / 2,
                                PI / 2, 0.0, full_turn(), out);
}

int convert_torus_to_srev(torus* s, srevolution** out)
{
    double a0, a1;
    torus_arc_range(s->major_radius, s->minor_radius, &a0, &a1);
    return torus_srevolution(s, a0, a1, 0.0, full_turn(), out);
}

int cylinder_to_srev_in_box(const cylinder* s, const double* uv_box, srevolution** out)
{
    double base[3], a[3], b[3], p1[3];
    point_along(s->point, s->radius, s->ref_axis, base);
    point_along(base, uv_box[0], s->axis, a);
    point_along(base, uv_box[2], s->axis, b);
    point_along(s->point, 1.0, s->axis, p1);
    return make_line_srevolution(s->point, p1, a, b, uv_box[1], uv_box[3], out);
}

int cone_to_srev_in_box(const cone* s, const double* uv_box, srevolution** out)
{
    double l0 = uv_box[0], l1 = uv_box[2];
    if (s->cone_angle > 0.0) {
        double apex = -s->radius / std::sin(s->cone_angle);
        if (apex > l0)
            l0 = apex;
        if (l0 > uv_box[2])
            return -1;
    } else if (s->cone_angle < 0.0) {
        double apex = -s->radius / std::sin(s->cone_angle);
        if (apex < l1)
            l1 = apex;
        if (uv_box[0] > l1)
            return -1;
    }
    double side[3], base[3], a[3], b[3], p1[3];
    cone_side(s, side);
    point_along(s->point, s->radius, s->ref_axis, base);
    point_along(base, l0, side, a);
    point_along(base, l1, side, b);
    point_along(s->point, 1.0, s->axis, p1);
    return make_line_srevolution(s->point, p1, a, b, uv_box[1], uv_box[3], out);
}

int sphere_to_srev_in_box(sphere* s, const double* uv_box, srevolution** out)
{
    return make_arc_srevolution(s->point, s->ref_axis, s->axis, s->point, s->radius, uv_box[0],
                                uv_box[2], uv_box[1], uv_box[3], out);
}

int torus_to_srev_in_box(torus* s, const double* uv_box, srevolution** out)
{
    const double major = s->major_radius, minor = s->minor_radius;
    double a0 = uv_box[0], a1 = uv_box[2];
    if (major > TORUS_SEAM_FACTOR * minor) {
        // Seam at angle 0: the box is used as it is.
    } else if (major > minor) {
        // Seam at plus or minus pi: the box must lie on one side of it.
        if (a0 > -PI && a0 < PI && a1 > -PI && a1 < PI) {
        } else if (a0 > PI && a1 > PI) {
            a0 -= full_turn();
            a1 -= full_turn();
        } else if (a0 < -PI && a1 < -PI) {
            a0 += full_turn();
            a1 += full_turn();
        } else {
            return -1;
        }
    } else {
        double e0, e;
        torus_arc_range(major, minor, &e0, &e);
        if (a0 > PI)
            a0 -= full_turn();
        if (a1 > PI)
            a1 -= full_turn();
        if (a1 > e || a0 < -e)
            return -1;
    }
    return torus_srevolution(s, a0, a1, uv_box[1], uv_box[3], out);
}
