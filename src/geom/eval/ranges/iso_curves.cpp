// Iso curves by surface type: B-spline extraction, straight strings along rulings and axes,
// circles about the axes of the analytic surfaces and of surfaces of revolution, and copies of
// swept generators moved or rotated into place.
#include "geom/eval/ranges/iso_curves.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_transforms.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Frame tolerances of the analytic iso circles and of the revolution circle.
const double ANALYTIC_ISO_TOL = 1e-7;
const double SREV_ISO_TOL = 1e-8;
// The radial direction is scaled up before normalising so that short radii still give a frame.
const double RADIAL_SCALE = 1000.0;

// A circular arc about centre in the plane of the directions d1 (first axis) and d2.
conic* make_circle(const double* centre, const double* d1, const double* d2, double radius,
                   double start, double end)
{
    double x[3] = {d1[0], d1[1], d1[2]}, y[3] = {d2[0], d2[1], d2[2]}, local[3], m[9];
    // The centre is converted to coordinates of the frame m, the form in which create_conic takes
    // it. A failed frame gives null, which hand_out turns into -1.
    if (to_local_frame(centre, x, y, local, m) != 0)
        return nullptr;
    return create_conic(CONIC_ARC, local, radius, start, end, m);
}

// Common exit of the iso routines: passes a newly built record to the caller, who then owns it. A
// null record gives -1 and leaves both outputs untouched, so builders can be nested in the call
// without a test of their own.
int hand_out(void* record, int type, int* curve_type, void** curve)
{
    if (!record)
        return -1;
    *curve_type = type;
    *curve = record;
    return 0;
}

string* make_segment(const double* a, const double* b)
{
    const double six[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    return create_string(STRING_OP_SEGMENT_ARRAY, six, STRING_OP_END);
}

// Radial direction cos v X + sin v Y of an analytic frame.
void radial(const double* x, const double* y, double v, double* d)
{
    // With x and y orthonormal the result has unit length; v = 0 gives x and v = pi/2 gives y.
    for (int k = 0; k < 3; k++)
        d[k] = std::cos(v) * x[k] + std::sin(v) * y[k];
}

// Copy of a generator's curve (conic, string or pcurve); null for another type.
void* copy_curve(const generator* g)
{
    // The copy routines get the address of this local pointer, so the generator's own pointer
    // can't be changed by them.
    void* src = g->curve;
    // Only the low byte of curve_type selects the record type; higher bits are masked off here and
    // wherever the type is reported.
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: return copy_conic((conic**)&src);
    case GCO_STRING: return copy_string((string**)&src);
    case GCO_PCURVE: return copy_pcurve((pcurve**)&src);
    default: return nullptr;
    }
}

// The pointer is passed by value, so the caller's variable still holds the old address afterwards
// and must not be used again.
void free_curve(int type, void* c)
{
    switch (type) {
    case GCO_CONIC: free_conic((conic**)&c); break;
    case GCO_STRING: free_string((string**)&c); break;
    case GCO_PCURVE: free_pcurve((pcurve**)&c); break;
    default: break;
    }
}

// Rotation matrix (column convention) by angle v about the unit axis a (Rodrigues).
void axis_rotation(const double* a, double v, double* r)
{
    // For the axis (0, 0, 1) and v = pi/2 the rows become (0, -1, 0), (1, 0, 0), (0, 0, 1), which
    // turn the point (1, 0, 0) into (0, 1, 0).
    const double c = std::cos(v), s = std::sin(v), t = 1.0 - c;
    r[0] = c + a[0] * a[0] * t;
    r[1] = a[0] * a[1] * t - a[2] * s;
    r[2] = a[0] * a[2] * t + a[1] * s;
    r[3] = a[1] * a[0] * t + a[2] * s;
    r[4] = c + a[1] * a[1] * t;
    r[5] = a[1] * a[2] * t - a[0] * s;
    r[6] = a[2] * a[0] * t - a[1] * s;
    r[7] = a[2] * a[1] * t + a[0] * s;
    r[8] = c + a[2] * a[2] * t;
}

} // namespace

int get_psurface_iso_curve(const psurface* s, int direction, double parameter, int flag,
                           pcurve** curve)
{
    switch (s->form) {
    case 'n': return get_nsurface_iso_pcurve(s, direction, parameter, flag, curve);
    case 's':
    case 'z': return get_bsurface_iso_pcurve(s, direction, parameter, flag, curve);
    default: return -1;
    }
}

// Direction 1 holds u and gives a straight ruling; any other value holds v and gives a moved copy
// of the generator. The generator itself is not modified.
int get_tcylinder_iso_curve(const tcylinder* s, int direction, double parameter, int flag,
                            int* curve_type, void** curve)
{
    double box[4];
    get_tcylinder_param_range(s, box);
    if (direction == 1) {
        // With flag 1 the parameter is a fraction of the range: for u from 2 to 6, 0.25 gives u =
        // 3. Otherwise it is taken as a native value.
        double u = flag == 1 ? box[0] + parameter * (box[2] - box[0]) : parameter;
        // The surface is linear in v, so its points at the two v limits define the whole ruling.
        const double uv[4] = {u, box[1], u, box[3]};
        double p[6];
        if (eval_tcylinder_points(s, 2, uv, p) != 0)
            return -1;
        return hand_out(make_segment(p, p + 3), GCO_STRING, curve_type, curve);
    }
    const double* d0;
    const double* d1;
    if (get_tcylinder_directrix_points(s, &d0, &d1) != 0 || !s->generator || !s->generator->curve)
        return -1;
    double v = flag == 1 ? box[1] + parameter * (box[3] - box[1]) : parameter;
    // The v value becomes a fraction of the way along the directrix, so the two bounds must
    // differ. With bounds 0 and 10, v = 2.5 gives t = 0.25, and a directrix from (0, 0, 0) to (0,
    // 0, 8) gives the move (0, 0, 2).
    double t = (v - s->low_bound) / (s->high_bound - s->low_bound);
    double move[3];
    for (int k = 0; k < 3; k++)
        move[k] = d0[k] + t * (d1[k] - d0[k]);
    const int type = s->generator->curve_type & 0xff;
    void* copy = copy_curve(s->generator);
    if (!copy)
        return -1;
    int r = -1;
    switch (type) {
    case GCO_CONIC: r = move_origin_by_local_offset(move, (conic*)copy); break;
    case GCO_STRING: r = translate_string_points(move, (string*)copy); break;
    case GCO_PCURVE: r = translate_pcurve_poles(move, (pcurve*)copy); break;
    default: break;
    }
    // Until hand_out succeeds the copy belongs to this function, so it has to be freed before
    // giving up.
    if (r != 0) {
        free_curve(type, copy);
        return -1;
    }
    return hand_out(copy, type, curve_type, curve);
}

// Direction 1 gives the circle swept by one generator point; any other value gives the generator
// turned about the axis by the angle v.
int get_srevolution_iso_curve(const srevolution* s, int direction, double parameter, int flag,
                              int* curve_type, void** curve)
{
    double box[4], p0[3], z[3];
    get_srevolution_param_range(s, box);
    if (get_srevolution_axis(s, p0, z) != 0)
        return -1;
    const double* a0 = s->axis->sections[0].points[0];
    const double* a1 = s->axis->sections[0].points[1];
    if (direction == 1) {
        double u = flag == 1 ? box[0] + parameter * (box[2] - box[0]) : parameter;
        // The point is taken at angle 0 because it fixes the first axis of the circle. The
        // surface's start and end angles can then be used for the arc unchanged.
        const double uv[2] = {u, 0.0};
        double g[3], f[3], t, d;
        if (eval_srevolution_points(s, 1, uv, g) != 0)
            return -1;
        // The foot on the infinite axis line, so that the circle passes through the surface
        // points also where the generator reaches beyond the axis string's ends.
        project_point_to_line(a0, a1, g, 3, f, &t, &d);
        double x[3], y[3];
        for (int k = 0; k < 3; k++)
            x[k] = RADIAL_SCALE * (g[k] - f[k]);
        // A point on or very near the axis leaves no usable radial direction; a failure in either
        // step ends in -1 instead of a degenerate circle.
        if (normalise_vector(x) != 0 || unit_cross_product(z, x, y, SREV_ISO_TOL) != 0)
            return -1;
        // The frame directions are the columns of m, so m maps local coordinates to world ones.
        double m[9];
        for (int i = 0; i < 3; i++) {
            m[3 * i] = x[i];
            m[3 * i + 1] = y[i];
            m[3 * i + 2] = z[i];
        }
        // A conic keeps its centre in its own frame, so the foot is multiplied by the transpose of
        // m. For an orthonormal m this is the inverse, and m times vertex gives f again.
        double vertex[3];
        for (int k = 0; k < 3; k++)
            vertex[k] = m[k] * f[0] + m[3 + k] * f[1] + m[6 + k] * f[2];
        return hand_out(create_conic(CONIC_ARC, vertex, d, s->start_angle, s->end_angle, m), GCO_CONIC,
                        curve_type, curve);
    }
    if (!is_swept_curve_type(s->generator))
        return -1;
    double v = flag == 1 ? box[1] + parameter * (box[3] - box[1]) : parameter;
    // The middle of the generator only serves to find a point f on the axis. Rotation about a line
    // is the same whichever of its points is taken as the fixed one.
    const double half = 0.5;
    double g[3], f[3], t, d;
    if (eval_generator_curve(s->generator, 1, &half, 1, g) != 0)
        return -1;
    project_point_to_line(a0, a1, g, 3, f, &t, &d);
    double rot[9], rot_rows[9];
    // The angle is applied to the generator as stored, so v = 0 reproduces the generator in place.
    axis_rotation(z, v, rot);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot_rows[3 * i + j] = rot[3 * j + i];   // point := point rot^T = rot point
    const int type = s->generator->curve_type & 0xff;
    void* copy = copy_curve(s->generator);
    if (!copy)
        return -1;
    if (type == GCO_CONIC) {
        conic* c = (conic*)copy;
        double orient[9], rotated[9];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                orient[3 * i + j] = c->orient[i][j];
        // A conic has no list of points to turn, so its frame is rotated instead. The factor rot
        // stands on the left because the frame directions are columns.
        mult_matrix_3x3(rot, orient, rotated);
        // vertex' = vertex + orient'^T (F - rot F), so that orient' (vertex' + L) = F + rot (P - F).
        double rf[3], shift[3];
        for (int i = 0; i < 3; i++)
            rf[i] = rot[3 * i] * f[0] + rot[3 * i + 1] * f[1] + rot[3 * i + 2] * f[2];
        // The shift vanishes when the axis passes through the world origin, because f then lies
        // along the axis and the rotation leaves it alone.
        for (int k = 0; k < 3; k++)
            shift[k] = f[k] - rf[k];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                c->orient[i][j] = rotated[3 * i + j];
        // The shift is in world coordinates and must be expressed in the already rotated frame
        // before it is added to the vertex; the old frame would misplace the conic.
        double local[3];
        for (int k = 0; k < 3; k++)
            local[k] = rotated[k] * shift[0] + rotated[3 + k] * shift[1] + rotated[6 + k] * shift[2];
        c->vertex.x += local[0];
        c->vertex.y += local[1];
        c->vertex.z += local[2];
    } else {
        // The order matters: f is moved to the origin, the points are turned, and f is moved back.
        // For an axis along z through f = (1, 0, 0) and v = pi/2, the point (2, 0, 0) goes to (1,
        // 0, 0), then (0, 1, 0), then (1, 1, 0).
        const double minus_f[3] = {-f[0], -f[1], -f[2]};
        if (type == GCO_STRING) {
            translate_string_points(minus_f, (string*)copy);
            rotate_string_points(rot_rows, (string*)copy);
            translate_string_points(f, (string*)copy);
        } else {
            translate_pcurve_poles(minus_f, (pcurve*)copy);
            rotate_pcurve_poles(rot_rows, (pcurve*)copy);
            translate_pcurve_poles(f, (pcurve*)copy);
        }
    }
    return hand_out(copy, type, curve_type, curve);
}

int get_rsurface_iso_curve(const rsurface* s, int direction, double parameter, int flag,
                           int* curve_type, void** curve)
{
    // u and v both run over 0 .. 1 already, so the flag changes nothing.
    (void)flag;
    if (direction == 1) {
        // The ruling at fixed u is straight, so its points at v = 0 and v = 1 are enough.
        const double uv[4] = {parameter, 0.0, parameter, 1.0};
        double p[6];
        if (eval_rsurface_points(s, 2, uv, p) != 0)
            return -1;
        return hand_out(make_segment(p, p + 3), GCO_STRING, curve_type, curve);
    }
    // At fixed v the curve is the blend of the two generators over the ruled psurface's u.
    // Taken as an iso curve of that psurface it is exact only where the generators' weights
    // are proportional (its rows blend linearly in homogeneous space), so it is built as the
    // exact blend instead.
    pcurve* iso = nullptr;
    if (create_ruled_iso_pcurve(s, parameter, &iso) != 0)
        return -1;
    return hand_out(iso, GCO_PCURVE, curve_type, curve);
}

// Direction 1 gives a full circle at a given height, any other value a line parallel to the axis.
// The second frame direction comes from a cross product, so axis and ref_axis must not be
// parallel.
int get_cylinder_iso_curve(const cylinder* s, int direction, double parameter, int flag,
                           int* curve_type, void** curve)
{
    double y[3];
    if (unit_cross_product(s->axis, s->ref_axis, y, ANALYTIC_ISO_TOL) != 0)
        return -1;
    if (direction == 1) {
        double c[3];
        // The flag is ignored for the height: the parameter multiplies the axis vector directly,
        // as there is no finite axial range to scale by.
        for (int k = 0; k < 3; k++)
            c[k] = s->point[k] + parameter * s->axis[k];
        return hand_out(make_circle(c, s->ref_axis, y, s->radius, 0.0, TWO_PI), GCO_CONIC, curve_type, curve);
    }
    // With flag 1 the parameter is a fraction of a full turn, so 0.25 gives pi/2.
    double v = flag == 1 ? TWO_PI * parameter : parameter, d[3], a[3], b[3];
    radial(s->ref_axis, y, v, d);
    for (int k = 0; k < 3; k++) {
        a[k] = s->point[k] + s->radius * d[k];
        // The unbounded line is represented by the piece from height 0 to height 1, one axis
        // vector long.
        b[k] = a[k] + s->axis[k];
    }
    return hand_out(make_segment(a, b), GCO_STRING, curve_type, curve);
}

int get_cone_iso_curve(const cone* s, int direction, double parameter, int flag,
                       int* curve_type, void** curve)
{
    double y[3];
    if (unit_cross_product(s->axis, s->ref_axis, y, ANALYTIC_ISO_TOL) != 0)
        return -1;
    // The parameter u runs along the slant: height grows by u cos and radius by u sin of the cone
    // angle. At 30 degrees with radius 2, u = 4 gives radius 4 at height about 3.46.
    const double sa = std::sin(s->cone_angle), ca = std::cos(s->cone_angle);
    if (direction == 1) {
        double c[3];
        for (int k = 0; k < 3; k++)
            c[k] = s->point[k] + parameter * ca * s->axis[k];
        // Beyond the apex the signed radius turns negative, and its magnitude gives the same
        // circle. Radius 2 at 30 degrees with u = -6 gives 2 - 3 = -1, hence a circle of radius 1.
        return hand_out(make_circle(c, s->ref_axis, y, std::fabs(s->radius + parameter * sa), 0.0, TWO_PI),
                        GCO_CONIC, curve_type, curve);
    }
    double v = flag == 1 ? TWO_PI * parameter : parameter, d[3], a[3], b[3];
    radial(s->ref_axis, y, v, d);
    for (int k = 0; k < 3; k++) {
        a[k] = s->point[k] + s->radius * d[k];
        // The second point is the one at u = 1, so the segment covers one unit of slant length for
        // unit axes.
        b[k] = s->point[k] + (s->radius + sa) * d[k] + ca * s->axis[k];
    }
    return hand_out(make_segment(a, b), GCO_STRING, curve_type, curve);
}

int get_sphere_iso_curve(const sphere* s, int direction, double parameter, int flag,
                         int* curve_type, void** curve)
{
    double y[3];
    if (unit_cross_product(s->axis, s->ref_axis, y, ANALYTIC_ISO_TOL) != 0)
        return -1;
    if (direction == 1) {
        // With flag 1 the range 0 to 1 covers the latitudes from pole to pole: 0 gives -pi/2, 0.5
        // the equator and 0.75 gives pi/4.
        double u = flag == 1 ? (2 * parameter - 1) * PI / 2 : parameter, c[3];
        for (int k = 0; k < 3; k++)
            c[k] = s->point[k] + s->radius * std::sin(u) * s->axis[k];
        return hand_out(make_circle(c, s->ref_axis, y, s->radius * std::cos(u), 0.0, TWO_PI), GCO_CONIC,
                        curve_type, curve);
    }
    double v = flag == 1 ? TWO_PI * parameter : parameter, d[3];
    radial(s->ref_axis, y, v, d);
    // A meridian is only a half circle, from one pole to the other; the opposite half belongs to v
    // + pi. Using the radial direction as first axis makes the arc angle equal to the latitude u.
    return hand_out(make_circle(s->point, d, s->axis, s->radius, -PI / 2, PI / 2), GCO_CONIC,
                    curve_type, curve);
}

int get_torus_iso_curve(const torus* s, int direction, double parameter, int flag,
                        int* curve_type, void** curve)
{
    double y[3];
    if (unit_cross_product(s->axis, s->ref_axis, y, ANALYTIC_ISO_TOL) != 0)
        return -1;
    const double big = s->major_radius, small = s->minor_radius;
    double u0 = 0.0, u1 = TWO_PI;
    // When the tube reaches the axis, u is limited to the part where big + small cos u is not
    // negative. For big = 1 and small = 2, a is pi - pi/3 = 2 pi/3, where 1 + 2 cos a is 0. A
    // negative major radius -1 with small = 2 gives a = pi/3 by the same condition.
    if (!(big > small)) {
        double a = big > 0.0 ? PI - std::acos(big / small) : std::acos(-big / small);
        u0 = -a;
        u1 = a;
    }
    if (direction == 1) {
        // The fraction is applied to the limited range, so flag 1 can't select a u outside the
        // kept part of the tube.
        double u = flag == 1 ? u0 + parameter * (u1 - u0) : parameter, c[3];
        for (int k = 0; k < 3; k++)
            c[k] = s->point[k] + small * std::sin(u) * s->axis[k];
        return hand_out(make_circle(c, s->ref_axis, y, big + small * std::cos(u), 0.0, TWO_PI), GCO_CONIC,
                        curve_type, curve);
    }
    double v = flag == 1 ? TWO_PI * parameter : parameter, d[3], c[3];
    radial(s->ref_axis, y, v, d);
    // The tube circle is centred at distance big along the radial direction and lies in the plane
    // of that direction and the axis. Its arc angle is u itself, so u0 and u1 serve directly as
    // its ends.
    for (int k = 0; k < 3; k++)
        c[k] = s->point[k] + big * d[k];
    return hand_out(make_circle(c, d, s->axis, small, u0, u1), GCO_CONIC, curve_type, curve);
}

// On success the caller owns a new curve whose record type is in curve_type and must free it
// accordingly. Entries without header or data and other surface types give -1.
int get_surface_iso_curve(gco_data* entries, int gco_id, int direction, double parameter,
                          int flag, int* curve_type, void** curve)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_PSURFACE: {
        // The psurface routine writes a typed pcurve pointer, so a local one is needed before the
        // result can go out through the untyped output.
        pcurve* c = nullptr;
        if (get_psurface_iso_curve((const psurface*)e.data, direction, parameter, flag, &c) != 0)
            return -1;
        return hand_out(c, GCO_PCURVE, curve_type, curve);
    }
    case GCO_TCYLINDER: return get_tcylinder_iso_curve((const tcylinder*)e.data, direction, parameter, flag, curve_type, curve);
    case GCO_SREVOLUTION: return get_srevolution_iso_curve((const srevolution*)e.data, direction, parameter, flag, curve_type, curve);
    case GCO_RSURFACE: return get_rsurface_iso_curve((const rsurface*)e.data, direction, parameter, flag, curve_type, curve);
    case GCO_CYLINDER: return get_cylinder_iso_curve((const cylinder*)e.data, direction, parameter, flag, curve_type, curve);
    case GCO_CONE: return get_cone_iso_curve((const cone*)e.data, direction, parameter, flag, curve_type, curve);
    case GCO_SPHERE: return get_sphere_iso_curve((const sphere*)e.data, direction, parameter, flag, curve_type, curve);
    case GCO_TORUS: return get_torus_iso_curve((const torus*)e.data, direction, parameter, flag, curve_type, curve);
    default: return -1;
    }
}
