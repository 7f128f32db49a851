// Analytic forms of surfaces of revolution and tabulated cylinders. The axis of a surface of
// revolution is its two-point axis string; an arc profile lying in a plane through the axis
// sweeps a sphere (centre on the axis) or a torus, a straight profile in a plane through the
// axis a cylinder (parallel) or a cone.
#include "geom/eval/base/analytic_recognition.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

// Sine tolerance of the unit cross products that build the frames.
static const double FRAME_SINE_TOL = 1e-6;
// Sine tolerance of the plane frame of a tabulated cylinder (parallel lines span no plane).
static const double PLANE_SINE_TOL = 1e-4;
// Largest cone half angle taken, as a fraction of pi: steeper profiles are nearly flat discs.
static const double MAX_CONE_ANGLE_FRACTION = 0.495;


// The axis origin and unit direction of a surface of revolution; -1 when the axis string is
// not one section of two distinct points.
static int srev_axis(const srevolution* srev, double* origin, double* dir)
{
    const string* axis = srev->axis;
    if (!axis || axis->nsections < 1 || !axis->sections || axis->sections[0].npoints < 2 ||
        !axis->sections[0].points)
        return -1;
    const double* p0 = axis->sections[0].points[0];
    const double* p1 = axis->sections[0].points[1];
    for (int k = 0; k < 3; k++) {
        origin[k] = p0[k];
        dir[k] = p1[k] - p0[k];
    }
    return normalise_vector(dir);
}

static int arc_to_surface(const conic* arc, const double* origin, const double* axis, double tol,
                          void** record, int* type, int* sense)
{
    if (arc->form != 'a') return -1;
    double centre[3], x_axis[3], y_axis[3], normal[3];
    double vertex[3] = {arc->vertex.x, arc->vertex.y, arc->vertex.z};
    apply_matrix_to_vector(vertex, &arc->orient[0][0], centre, x_axis, y_axis, normal);
    double radius = arc->hmajor;

    // The axis must lie in the plane of the arc.
    double to_origin[3], to_axis_end[3];
    for (int k = 0; k < 3; k++) {
        to_origin[k] = origin[k] - centre[k];
        to_axis_end[k] = origin[k] + axis[k] - centre[k];
    }
    if (std::fabs(dot3(to_origin, normal)) > tol || std::fabs(dot3(to_axis_end, normal)) > tol) return -1;
    double radial[3];
    if (unit_cross_product(axis, normal, radial, FRAME_SINE_TOL) != 0) return -1;

    double from_origin[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
    double d = dot3(from_origin, radial);

    if (std::fabs(d) < tol) {
        sphere* made = create_sphere(3200, radius, centre, radial, (double*)axis);
        if (!made) return -1;
        // Direction of travel of the arc at its middle against the axis.
        double middle = 0.5 * (arc->start_angle + arc->end_angle);
        double tangent[3];
        for (int k = 0; k < 3; k++) tangent[k] = std::cos(middle) * y_axis[k] - std::sin(middle) * x_axis[k];
        *record = made;
        *type = GCO_SPHERE;
        *sense = dot3(tangent, axis) > 0.0 ? 1 : -1;
        return 0;
    }

    double foot[3];
    for (int k = 0; k < 3; k++) foot[k] = centre[k] - d * radial[k];
    double major = std::fabs(d);
    int torus_sense = d < 0.0 ? -1 : 1;
    if (std::fabs(d) < radius) {
        // The profile crosses the axis: the side of the arc's middle point decides.
        double half = 0.5, middle_point[3];
        if (eval_conic_points(arc, 1, &half, 1, middle_point) != 0) return -1;
        double from_foot[3] = {middle_point[0] - foot[0], middle_point[1] - foot[1], middle_point[2] - foot[2]};
        if (d * dot3(from_foot, radial) < 0.0) {
            major = -std::fabs(d);
            torus_sense = d < 0.0 ? 1 : -1;
        }
    }
    torus* made = create_torus(3300, major, radius, foot, radial, (double*)axis);
    if (!made) return -1;
    *record = made;
    *type = GCO_TORUS;
    *sense = torus_sense;
    return 0;
}

static int line_to_surface(const string* line, const double* origin, const double* axis_in, double tol,
                           void** record, int* type, int* sense)
{
    if (line->nsections != 1 || !line->sections || line->sections[0].npoints != 2 || !line->sections[0].points)
        return -1;
    const double* ends[2] = {line->sections[0].points[0], line->sections[0].points[1]};
    double axis[3] = {axis_in[0], axis_in[1], axis_in[2]};
    double foot[2][3], radial[2][3], squared[2];
    for (int e = 0; e < 2; e++) {
        double rel[3] = {ends[e][0] - origin[0], ends[e][1] - origin[1], ends[e][2] - origin[2]};
        double s = dot3(rel, axis);
        for (int k = 0; k < 3; k++) {
            foot[e][k] = origin[k] + s * axis[k];
            radial[e][k] = ends[e][k] - foot[e][k];
        }
        squared[e] = dot3(radial[e], radial[e]);
    }
    double reference[3];
    if (squared[0] > tol * tol) {
        double across[3];
        if (unit_cross_product(axis, radial[0], across, tol) != 0) return -1;
        double rel1[3] = {ends[1][0] - origin[0], ends[1][1] - origin[1], ends[1][2] - origin[2]};
        if (std::fabs(dot3(rel1, across)) > tol) return -1;  // skew to the axis
        for (int k = 0; k < 3; k++) reference[k] = radial[0][k];
    } else {
        if (squared[1] <= tol * tol) return -1;  // the profile lies on the axis
        for (int k = 0; k < 3; k++) reference[k] = radial[1][k];
    }
    if (normalise_vector(reference) != 0) return -1;

    double r0 = std::sqrt(squared[0]), r1 = std::sqrt(squared[1]);
    double run[3] = {ends[1][0] - ends[0][0], ends[1][1] - ends[0][1], ends[1][2] - ends[0][2]};
    if (std::fabs(r0 - r1) < tol) {
        cylinder* made = create_cylinder(3000, r0, (double*)origin, reference, axis);
        if (!made) return -1;
        *record = made;
        *type = GCO_CYLINDER;
        *sense = dot3(run, axis) > 0.0 ? 1 : -1;
        return 0;
    }
    double length = std::sqrt(dot3(run, run));
    if (length <= 0.0) return -1;
    double cosine = dot3(run, axis) / length;
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    double angle = std::acos(cosine);
    int cone_sense = 1;
    if (angle > 0.5 * PI) {
        angle = PI - angle;
        for (int k = 0; k < 3; k++) axis[k] = -axis[k];
        cone_sense = -1;
    }
    if (angle > MAX_CONE_ANGLE_FRACTION * PI) return -1;
    if (r0 > r1) angle = -angle;
    cone* made = create_cone(3100, r0, angle, foot[0], reference, axis);
    if (!made) return -1;
    *record = made;
    *type = GCO_CONE;
    *sense = cone_sense;
    return 0;
}

int srev_to_analytic_surface(const srevolution* srev, double tol, void** record, int* type, int* sense)
{
    if (!srev || !record || !type || !sense || !srev->generator || !srev->generator->curve) return -1;
    double origin[3], axis[3];
    if (srev_axis(srev, origin, axis) != 0) return -1;
    const generator* profile = srev->generator;
    if (profile->curve_type == GCO_CONIC)
        return arc_to_surface(static_cast<const conic*>(profile->curve), origin, axis, tol, record, type, sense);
    if (profile->curve_type == GCO_STRING)
        return line_to_surface(static_cast<const string*>(profile->curve), origin, axis, tol, record, type, sense);
    return -1;
}

int tcyl_to_plane(const tcylinder* tcyl, void** record)
{
    if (!tcyl || !record || !tcyl->generator || !tcyl->directrix) return -1;
    if (tcyl->generator->curve_type != GCO_STRING || !tcyl->generator->curve) return -1;
    if (tcyl->directrix->curve_type != GCO_STRING || !tcyl->directrix->curve) return -1;
    double swept_points[6], swept_dir[3], sweep_points[6], sweep_dir[3];
    if (get_string_line(static_cast<const string*>(tcyl->generator->curve), swept_points, swept_dir) != 0) return -1;
    if (get_string_line(static_cast<const string*>(tcyl->directrix->curve), sweep_points, sweep_dir) != 0) return -1;
    double normal[3], in_plane[3];
    if (unit_cross_product(swept_dir, sweep_dir, normal, PLANE_SINE_TOL) != 0) return -1;
    if (unit_cross_product(normal, swept_dir, in_plane, PLANE_SINE_TOL) != 0) return -1;
    double d = -dot3(normal, swept_points);
    plane* made = create_plane(2500, normal[0], normal[1], normal[2], d, swept_points, swept_dir, in_plane);
    if (!made) return -1;
    *record = made;
    return 0;
}
