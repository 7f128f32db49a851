// Surface readers: the surface of the access record's current face, asked of the document
// server by kind (plane, cylinder, cone, sphere, torus, B-spline surface, elliptic cylinder),
// becomes the matching gco surface entity at the block's next slot, together with the sense
// of the server's normal against the normal the gco surface implies. Values stay in
// centimetres.
#include "reader/body_reader.h"

#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/block_growth.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/server_values.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Sine tolerance of the unit cross products of the surface frames.
const double FRAME_CROSS_TOL = 1e-7;
// Parameter of the sphere's pole direction: the point at (0, pi/2) lies on the axis.
const double HALF_PI = 1.5707963267948966;
// End angle in radians of the closed ellipse that the elliptic cylinder reader builds, starting
// from 0.
const double FULL_TURN = 6.283185307179586;
// Directrix length of an elliptic cylinder when the face's parameter box cannot be read (cm).
const double DEFAULT_DIRECTRIX_LENGTH = 100.0;

// Ties the reader's own kind number to the server's surface type GUID and to the word used in
// messages.
struct surface_kind_row {
    int kind;
    const GUID* identifier;
    const char* name;
};
// Both lookups scan this table from the top, so the order of the rows is free as long as kinds and
// GUIDs stay unique. A new kind needs a row here and a case in read_face_surface_inv; with the row
// alone it is recognised but still ends as a failed read.
const surface_kind_row SURFACE_KINDS[] = {
    {SURFACE_KIND_CYLINDER, &KIND_CYLINDER_SURFACE, "cylinder"},
    {SURFACE_KIND_PLANE, &KIND_PLANE_SURFACE, "plane"},
    {SURFACE_KIND_CONE, &KIND_CONE_SURFACE, "cone"},
    {SURFACE_KIND_SPHERE, &KIND_SPHERE_SURFACE, "sphere"},
    {SURFACE_KIND_TORUS, &KIND_TORUS_SURFACE, "torus"},
    {SURFACE_KIND_BSPLINE, &KIND_BSPLINE_SURFACE, "bsurface"},
    {SURFACE_KIND_ELLIPTIC_CYLINDER, &KIND_ELLIPTIC_CYLINDER_SURFACE, "ell cylinder"},
};

// The -1 that get_surface_kind_inv leaves on failure matches no row and so prints as "unknown".
const char* surface_kind_name(int kind) {
    for (const surface_kind_row& row : SURFACE_KINDS)
        if (row.kind == kind) return row.name;
    return "unknown";
}

// Borrowed pointer: no reference is added, so callers must not release it or hand it to a
// com_holder. It can be null.
IFace* current_face(inventor_access* context) { return static_cast<IFace*>(context->face); }

// The current face's geometry queried for the data interface of `kind`; null on failure.
template <class T> T* surface_data(inventor_access* context, const GUID& kind) {
    IFace* face = current_face(context);
    if (!face) return nullptr;
    com_holder<IUnknown> geometry;
    if (FAILED(face->get_Geometry(geometry.out())) || !geometry.p) return nullptr;
    // The holder drops the general geometry interface on return, while the queried one carries its
    // own reference. The caller owns that reference, which is why the readers put the result
    // straight into a com_holder.
    return query_interface<T>(geometry.p, kind);
}

// Point and normal of the current face's surface at (u, v). The evaluator itself is obtained
// through a raising call for the plane, cylinder and torus.
HRESULT evaluate_face(inventor_access* context, double u, double v, double* point, double* normal, bool raising) {
    IFace* face = current_face(context);
    if (!face) {
        if (raising) throw com_error(E_POINTER, "No current face");
        return E_POINTER;
    }
    com_holder<ISurfaceEvaluator> evaluator;
    HRESULT hr = face->get_Evaluator(evaluator.out());
    // With `raising` set, a success code without an evaluator is turned into E_POINTER and throws
    // as well. Only a missing face or evaluator throws; failures of the point and normal calls
    // below still come back as result codes, so callers must check them in both modes.
    if (raising) com_check(FAILED(hr) ? hr : (evaluator.p ? S_OK : E_POINTER));
    if (FAILED(hr) || !evaluator.p) return FAILED(hr) ? hr : E_FAIL;
    const double uv[2] = {u, v};
    hr = evaluator->GetPointAtParam(uv, point);
    if (FAILED(hr)) return hr;
    // `normal` may be null when only the point is wanted, as for the sphere's pole.
    if (normal) hr = evaluator->GetNormal(uv, normal);
    return hr;
}

// Sense of a surface of revolution about the axis through `base` along unit `axis`: -1 when
// the normal at the point points away from the axis.
int radial_sense(const double* base, const double* axis, const double* point, const double* normal, double* dot) {
    // Takes the part along the axis out of base-to-point, leaving the radial part to compare with
    // the normal. With base at the origin, axis (0,0,1), point (2,0,5) and normal (1,0,0): t = 5,
    // radial = (2,0,0), dot = 2, so the sense is -1. A dot of exactly 0 counts as 1.
    double rel[3] = {point[0] - base[0], point[1] - base[1], point[2] - base[2]};
    double t = dot3(rel, axis);
    double radial[3] = {rel[0] - t * axis[0], rel[1] - t * axis[1], rel[2] - t * axis[2]};
    *dot = dot3(radial, normal);
    return *dot > 0.0 ? -1 : 1;
}

// Reference direction perpendicular to the unit axis, through the direction `towards`:
// unit(unit(axis x towards) x axis). 0 or -1.
int reference_axis(const double* axis, const double* towards, double* x) {
    // The two cross products strip the axial part of `towards` and keep its side. For axis (0,0,1)
    // and towards (3,0,4), y is (0,1,0) and x is (1,0,0). It fails when `towards` is parallel to
    // the axis within the tolerance, and callers must handle that.
    double y[3];
    if (unit_cross_product(axis, towards, y, FRAME_CROSS_TOL) != 0) return -1;
    return unit_cross_product(y, axis, x, FRAME_CROSS_TOL);
}

bool trace_on() { return body_trace_enabled(); }

}  // namespace

// The variable only has to exist: an empty value or "0" turns the trace on too. It is looked up
// afresh at each call.
bool body_trace_enabled() { return std::getenv("QNC_DEBUG") != nullptr; }

// Makes room for one more entity, not for a number of them. Code that places several entities has
// to call it before each one.
int ensure_body_entity_room(gco_block* block) {
    if (block->count < block->capacity) return 0;
    return increase_gco_block_size(block, 500);
}

// Fails alike for no current face, a failed server call and a type without a table row; `kind` is
// then -1, so the caller cannot tell these cases apart.
int get_surface_kind_inv(inventor_access* context, int* kind) {
    *kind = -1;
    IFace* face = current_face(context);
    GUID identifier;
    if (!face || FAILED(face->get_SurfaceType(&identifier))) return -1;
    for (const surface_kind_row& row : SURFACE_KINDS)
        if (guid_equal(identifier, *row.identifier)) {
            *kind = row.kind;
            return 0;
        }
    return -1;
}

// The gco plane takes the normal of the server's plane data, and the sense records whether the
// face evaluator's normal agrees with it. For a plane any parameter pair gives the same normal, so
// (0, 0) will do.
int read_plane_inv(inventor_access* context, gco_block* block, int* sense) {
    com_holder<IPlaneGeometry> data(surface_data<IPlaneGeometry>(context, KIND_PLANE_SURFACE));
    double root[3], normal[3];
    if (!data.p || FAILED(data->GetPlaneData(root, normal))) return -1;
    double point[3] = {0, 0, 0}, m[3] = {0, 0, 0};
    *sense = 1;
    // If the point or normal call fails, the sense stays 1 and the plane is still built. A missing
    // face or evaluator throws instead.
    if (SUCCEEDED(evaluate_face(context, 0.0, 0.0, point, m, true))) {
        double dot = dot3(m, normal);
        if (dot < 0.0) *sense = -1;
        if (trace_on()) {
            print_info_msg("Plane origin %f %f %f,  normal vector %f %f %f\n", root[0], root[1], root[2], normal[0],
                           normal[1], normal[2]);
            print_info_msg("Plane point %f, %f, %f  normal %f, %f, %f\n", point[0], point[1], point[2], m[0], m[1], m[2]);
            if (dot < 0.0) print_error_msg("##E Error - Plane dotty - %f  *********\n", dot);
        }
    }
    // Has to come before the offset is formed: with normal (0,0,2) and root (0,0,5) the raw vector
    // would give -10, where the unit normal gives -5.
    if (normalise_vector(normal) != 0) return -1;
    double u[3], v[3];
    // Picks a helper axis that cannot be parallel to the normal. Below .5 the x axis is at least
    // 60 degrees away; otherwise the y component is at most about .87, so the y axis is usable.
    // Both branches give u x v = normal: (0,0,1) yields u = (1,0,0), v = (0,1,0), and (1,0,0)
    // yields u = (0,0,-1), v = (0,1,0).
    if (std::fabs(normal[0]) < .5) {
        static const double x_axis[3] = {1.0, 0.0, 0.0};
        if (unit_cross_product(normal, x_axis, v, FRAME_CROSS_TOL) != 0) return -1;
        if (unit_cross_product(v, normal, u, FRAME_CROSS_TOL) != 0) return -1;
    } else {
        static const double y_axis[3] = {0.0, 1.0, 0.0};
        if (unit_cross_product(y_axis, normal, u, FRAME_CROSS_TOL) != 0) return -1;
        if (unit_cross_product(normal, u, v, FRAME_CROSS_TOL) != 0) return -1;
    }
    // The fourth coefficient is minus the distance of the plane along its unit normal, so that
    // normal . p + d is 0 for points p on the plane.
    plane* record = create_plane(PLANE_FRAME, normal[0], normal[1], normal[2], -dot3(normal, root), root, u, v);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_PLANE, 0, 'n', record);
}

// The face normal at parameter (0, 0) serves twice, for the sense and for the reference direction.
// A missing evaluator throws here, while a failed point or normal call returns -1.
int read_cylinder_inv(inventor_access* context, gco_block* block, int* sense) {
    com_holder<ICylinderGeometry> data(surface_data<ICylinderGeometry>(context, KIND_CYLINDER_SURFACE));
    double base[3], axis[3], radius = 0.0;
    if (!data.p || FAILED(data->GetCylinderData(base, axis, &radius))) return -1;
    double point[3], m[3];
    if (FAILED(evaluate_face(context, 0.0, 0.0, point, m, true))) return -1;
    double dot = 0.0;
    *sense = radial_sense(base, axis, point, m, &dot);
    if (trace_on()) {
        print_info_msg("Cylinder centre %f, %f, %f  axis %f, %f, %f\n", base[0], base[1], base[2], axis[0], axis[1], axis[2]);
        print_info_msg("Cylinder radius  %f\n", radius);
        print_info_msg("Cylinder point %f, %f, %f  normal %f, %f, %f\n", point[0], point[1], point[2], m[0], m[1], m[2]);
        print_info_msg("dot %f  fsdirn %d\n", dot, *sense);
    }
    if (normalise_vector(axis) != 0) return -1;
    double x[3];
    // A cylinder's normal lies across its axis, so it can always fix x. When the face normal
    // points inwards, x points away from the evaluated point rather than at it.
    if (reference_axis(axis, m, x) != 0) return -1;
    cylinder* record = create_cylinder(CYLINDER_FULL, radius, base, x, axis);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_CYLINDER, 0, 'n', record);
}

// Unlike the plane, cylinder and torus readers, this one asks for the evaluator without raising,
// so a missing one is an ordinary -1.
int read_cone_inv(inventor_access* context, gco_block* block, int* sense) {
    com_holder<IConeGeometry> data(surface_data<IConeGeometry>(context, KIND_CONE_SURFACE));
    double base[3], axis[3], radius = 0.0, half_angle = 0.0;
    bool expanding = false;
    if (!data.p || FAILED(data->GetConeData(base, axis, &radius, &half_angle, &expanding))) return -1;
    // The sign carries the server's expanding flag: a half angle of 0.5 is passed on as 0.5 when
    // the cone expands and as -0.5 when it does not.
    const double angle = expanding ? half_angle : -half_angle;
    double point[3], m[3];
    if (FAILED(evaluate_face(context, 0.0, 0.0, point, m, false))) return -1;
    double dot = 0.0;
    *sense = radial_sense(base, axis, point, m, &dot);
    if (trace_on()) {
        print_info_msg("Cone centre %f, %f, %f  axis %f, %f, %f\n", base[0], base[1], base[2], axis[0], axis[1], axis[2]);
        print_info_msg("Cone radius  %f angle %f\n", radius, angle);
        print_info_msg("Cone point %f, %f, %f  normal %f, %f, %f\n", point[0], point[1], point[2], m[0], m[1], m[2]);
        if (*sense == -1) print_warn_msg("##W Warning for cone fsdirn expected ***********\n");
    }
    if (normalise_vector(axis) != 0) return -1;
    // Uses the point and not the normal as the direction, so x faces the evaluated point whichever
    // way the normal points. Its axial part is removed by reference_axis; a point on the axis,
    // such as the apex, gives no direction and the read fails.
    double towards[3] = {point[0] - base[0], point[1] - base[1], point[2] - base[2]};
    double x[3];
    if (reference_axis(axis, towards, x) != 0) return -1;
    cone* record = create_cone(CONE_FULL, radius, angle, base, x, axis);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_CONE, 0, 'n', record);
}

// The sphere data gives only a centre and a radius, so the frame is rebuilt from two evaluated
// points: the pole gives z and the point at (0, 0) gives the side for x.
int read_sphere_inv(inventor_access* context, gco_block* block, int* sense) {
    com_holder<ISphereGeometry> data(surface_data<ISphereGeometry>(context, KIND_SPHERE_SURFACE));
    double centre[3], radius = 0.0;
    if (!data.p || FAILED(data->GetSphereData(centre, &radius))) return -1;
    double p0[3], m[3], p1[3];
    if (FAILED(evaluate_face(context, 0.0, 0.0, p0, m, false))) return -1;
    if (FAILED(evaluate_face(context, 0.0, HALF_PI, p1, nullptr, false))) return -1;
    // From the centre of a sphere the whole vector is radial, so its dot product with the normal
    // gives the sense directly, without removing an axial part as radial_sense does.
    double xvec[3] = {p0[0] - centre[0], p0[1] - centre[1], p0[2] - centre[2]};
    double z[3] = {p1[0] - centre[0], p1[1] - centre[1], p1[2] - centre[2]};
    *sense = dot3(xvec, m) > 0.0 ? -1 : 1;
    if (trace_on()) {
        print_info_msg("Sphere centre %f, %f, %f  axis %f, %f, %f\n", centre[0], centre[1], centre[2], z[0], z[1], z[2]);
        print_info_msg("Sphere radius  %f\n", radius);
        print_info_msg("Sphere xvec %f, %f, %f  normal %f, %f, %f\n", xvec[0], xvec[1], xvec[2], m[0], m[1], m[2]);
        if (*sense == -1) print_warn_msg("##W Warning for sphere fsdirn ***********\n");
    }
    // z still has the length of the radius here; reference_axis and the record need a unit axis.
    if (normalise_vector(z) != 0) return -1;
    double x[3];
    if (reference_axis(z, xvec, x) != 0) {
        // The point at (0, 0) lies on the axis: any direction across it will do.
        double fallback[3] = {0.0, 0.0, 0.0};
        if (z[0] < .5) fallback[0] = 1.0;
        else fallback[2] = 1.0;
        if (reference_axis(z, fallback, x) != 0) return -1;
    }
    sphere* record = create_sphere(SPHERE_FULL, radius, centre, x, z);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_SPHERE, 0, 'n', record);
}

// Works in a fixed order: the sense from the tube centre, then the spindle case, which may flip
// that sense, then the sign of the minor radius, and last a frame from the axis alone. The frame
// does not depend on the evaluated point.
int read_torus_inv(inventor_access* context, gco_block* block, int* sense) {
    com_holder<ITorusGeometry> data(surface_data<ITorusGeometry>(context, KIND_TORUS_SURFACE));
    double centre[3], axis[3], major = 0.0, minor = 0.0;
    if (!data.p || FAILED(data->GetTorusData(centre, axis, &major, &minor))) {
        print_error_msg("Torus issue -  major %g minor %g\n", major, minor);
        return -1;
    }
    double point[3], m[3];
    if (FAILED(evaluate_face(context, 0.0, 0.0, point, m, true))) {
        print_error_msg("Torus issue -  major %g minor %g\n", major, minor);
        return -1;
    }
    *sense = 1;
    print_debug_msg("Torus centre %f, %f, %f  axis %f, %f, %f\n", centre[0], centre[1], centre[2], axis[0], axis[1], axis[2]);
    print_debug_msg("Torus radii  major %f, minor %f\n", major, minor);
    print_debug_msg("Torus point %f, %f, %f  normal %f, %f, %f\n", point[0], point[1], point[2], m[0], m[1], m[2]);
    // A separate unit copy, so the sense can be worked out here while `axis` itself is normalised
    // further down, where a failure ends the read. Here a failure only leaves the sense at 1.
    double a[3] = {axis[0], axis[1], axis[2]};
    if (normalise_vector(a) == 0) {
        // Finds the centre of the tube circle nearest the point and tests the normal against the
        // way out from it. With centre at the origin, axis z, major 5 and point (6,0,0): w =
        // (1,0,0), tube = (5,0,0), off = (1,0,0), and a normal of (1,0,0) gives dot 1 and sense
        // -1. A point on the axis has no w, and the sense stays 1.
        double rel[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
        double t = dot3(rel, a);
        double w[3] = {rel[0] - t * a[0], rel[1] - t * a[1], rel[2] - t * a[2]};
        if (normalise_vector(w) == 0) {
            double tube[3] = {centre[0] + major * w[0], centre[1] + major * w[1], centre[2] + major * w[2]};
            print_debug_msg("Torus circle point %f, %f, %f\n", tube[0], tube[1], tube[2]);
            double off[3] = {point[0] - tube[0], point[1] - tube[1], point[2] - tube[2]};
            double dot = dot3(off, m);
            *sense = dot > 0.0 ? -1 : 1;
            print_debug_msg("Torus dot %f  fsdirn %d\n", dot, *sense);
        }
    }
    // A self-intersecting (lemon) torus whose face lies inside the spindle: the inner part.
    double rel[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
    // With major 1 and minor 3, the inner equator is 2 from the centre, less than 3, so major
    // becomes -1 and the sense flips; the outer equator at 4 changes nothing. The two must change
    // together, because the sense above was worked out with the major radius as delivered. Equal
    // radii do not enter.
    if (minor > major && (reverse_torus || major > 0.0) && minor > std::sqrt(dot3(rel, rel))) {
        major = -major;
        *sense = -*sense;
    }
    // Safe to do last among the radius steps: the sense never used the minor radius, and a
    // negative one cannot pass the spindle test, since it is never greater than a distance.
    if (minor < 0.0) {
        minor = -minor;
        print_debug_msg("Torus - negative minor radius removed\n");
    }
    if (normalise_vector(axis) != 0) return -1;
    // Reference direction: zero at the axis component of smallest magnitude.
    int k = 0;
    // The strict comparison keeps the lowest index on ties, so the axis (0,0,1) gives k = 0.
    for (int i = 1; i < 3; i++)
        if (std::fabs(axis[i]) < std::fabs(axis[k])) k = i;
    // ia and ib are the two indices other than k, in rising order: 1 and 2, 0 and 2, or 0 and 1.
    int ia = k == 0 ? 1 : 0, ib = k == 2 ? 1 : 2;
    double x[3] = {0.0, 0.0, 0.0}, y[3];
    // Swapping the two larger components and negating one gives a vector at right angles to the
    // axis: the products axis[ia] * axis[ib] cancel. For the axis (0,0,1) this is x = (0,1,0).
    x[ia] = axis[ib];
    x[ib] = -axis[ia];
    if (unit_cross_product(axis, x, y, FRAME_CROSS_TOL) != 0) {
        x[k] = 1.0;
        if (unit_cross_product(axis, x, y, FRAME_CROSS_TOL) != 0) return -1;
    }
    // y x axis points the same way as x but has unit length, which the swapped components in
    // general lack.
    if (unit_cross_product(y, axis, x, FRAME_CROSS_TOL) != 0) return -1;
    torus* record = create_torus(TORUS_FULL, major, minor, centre, x, axis);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_TORUS, 1, 'n', record);
}

// Reads the server's pole net and full knot vectors, then rearranges them into the row order and
// shortened knots of the gco surface. The caller sets the sense, as no normal is evaluated here.
int read_bspline_surface_inv(inventor_access* context, gco_block* block) {
    com_holder<IBSplineSurfaceGeometry> data(surface_data<IBSplineSurfaceGeometry>(context, KIND_BSPLINE_SURFACE));
    int32_t ou = 0, ov = 0, nu = 0, nv = 0, ku = 0, kv = 0;
    bool rational = false;
    if (!data.p || FAILED(data->GetBSplineInfo(&ou, &ov, &nu, &nv, &ku, &kv, &rational))) return -1;
    // The stored knot vectors are the full ones less their ends: nu + ou - 2 values.
    if (ou < 2 || ov < 2 || nu < ou || nv < ov || ku != nu + ou || kv != nv + ov || nu > INT16_MAX || nv > INT16_MAX) {
        print_error_msg("Memory allocation failure reading Inventor BSurface\n");
        return -1;
    }
    std::vector<double> poles, uknots, vknots, weights;
    try {
        // The casts keep the product out of int: two counts of 32767 pass the check above, and
        // three times their product is about 3.2 thousand million. Each array has its own try
        // block so that the message says which one failed.
        poles.resize(3 * (size_t)nu * (size_t)nv);
    } catch (const std::bad_alloc&) {
        print_error_msg("Error allocating surface control points\n");
        return -1;
    }
    try {
        uknots.resize((size_t)ku);
    } catch (const std::bad_alloc&) {
        print_error_msg("Error allocating surface knots\n");
        return -1;
    }
    try {
        vknots.resize((size_t)kv);
    } catch (const std::bad_alloc&) {
        print_error_msg("Error allocating surface knots\n");
        return -1;
    }
    try {
        // Filled with 1.0, the weight of a non-rational surface, for which the server is given a
        // null weight pointer below.
        weights.assign((size_t)nu * (size_t)nv, 1.0);
    } catch (const std::bad_alloc&) {
        print_error_msg("Error allocating surface weights\n");
        return -1;
    }
    if (FAILED(data->GetBSplineData(poles.data(), uknots.data(), vknots.data(), rational ? weights.data() : nullptr)))
        return -1;
    // Rows of constant v: row j holds the columns i = 0 .. nu - 1, relative to the first pole.
    const double origin[3] = {poles[0], poles[1], poles[2]};
    std::vector<double> rows(4 * (size_t)nu * (size_t)nv);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            // The server's poles run with v fastest, the gco rows with u fastest. For nu = 3 and
            // nv = 2, pole i = 1, j = 0 moves from index 2 to index 1. Mixing up the two strides
            // would still stay within the arrays and only scramble the surface.
            const size_t from = (size_t)i * (size_t)nv + (size_t)j;
            double* to = &rows[4 * ((size_t)j * (size_t)nu + (size_t)i)];
            for (int c = 0; c < 3; c++) to[c] = poles[3 * from + (size_t)c] - origin[c];
            // The weight is stored beside the plain offset; the coordinates are not multiplied by
            // it.
            to[3] = rational ? weights[from] : 1.0;
        }
    // Returns at once when called through read_face_surface_inv, which has already made room.
    if (ensure_body_entity_room(block) != 0) {
        print_error_msg("Unable to allocate more gco entities in pasurface creation\n");
        return -1;
    }
    // Degrees are the orders less one. Starting at the second knot drops the first one, and the
    // last is left out by the count: a cubic direction with 4 poles has 8 server knots, of which 6
    // are used.
    psurface* record = create_psurface(PSURFACE_NURBS, ou - 1, ov - 1, nu, nv, rows.data(), 0.0, uknots.data() + 1,
                                       vknots.data() + 1, origin, 0, 0, rational ? 1 : 0, 0, 0, 0, 0);
    if (!record) {
        print_error_msg("Unable to create pasurface\n");
        return -1;
    }
    if (place_body_entity(block, block->count, GCO_PSURFACE, 1, 'n', record) != 0) {
        print_error_msg("Unable to create pasurface header\n");
        return -1;
    }
    return 0;
}

// Builds the surface as an ellipse swept along a straight directrix. The caller fixes the sense,
// and both helper curves live only inside this method.
int read_elliptic_cylinder_inv(inventor_access* context, gco_block* block) {
    com_holder<IEllipticCylinderGeometry> data(
        surface_data<IEllipticCylinderGeometry>(context, KIND_ELLIPTIC_CYLINDER_SURFACE));
    double base[3], axis[3], major[3], ratio = 0.0;
    if (!data.p || FAILED(data->GetEllipticCylinderData(base, axis, major, &ratio))) return -1;
    double length = DEFAULT_DIRECTRIX_LENGTH;
    {
        IFace* face = current_face(context);
        com_holder<ISurfaceEvaluator> evaluator;
        double low[2], high[2], p0[3], p1[3];
        // The directrix length is the distance between the points at the low and high first
        // parameter, with the second held at its low end. When the evaluator, the range or either
        // point cannot be had, the default length stands and the read goes on.
        if (face && SUCCEEDED(face->get_Evaluator(evaluator.out())) && evaluator.p
            && SUCCEEDED(evaluator->GetParamRangeRect(low, high))) {
            const double uv0[2] = {low[0], low[1]}, uv1[2] = {high[0], low[1]};
            if (SUCCEEDED(evaluator->GetPointAtParam(uv0, p0)) && SUCCEEDED(evaluator->GetPointAtParam(uv1, p1)))
                distance_between_points(p0, p1, &length);
        }
    }
    // Both lengths are measured before the copies are normalised, since the length of the server's
    // major vector is the ellipse's major radius.
    const double axis_length = std::sqrt(dot3(axis, axis));
    const double major_length = std::sqrt(dot3(major, major));
    double a[3] = {axis[0], axis[1], axis[2]}, x[3] = {major[0], major[1], major[2]}, y[3];
    if (normalise_vector(a) != 0 || normalise_vector(x) != 0) return -1;
    // Crossing twice squares x up against the axis, should the server's major vector not be
    // exactly perpendicular to it.
    if (unit_cross_product(a, x, y, FRAME_CROSS_TOL) != 0) return -1;
    if (unit_cross_product(y, a, x, FRAME_CROSS_TOL) != 0) return -1;
    double local[3], frame[9];
    if (to_local_frame(base, x, y, local, frame) != 0) return -1;
    double orient[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) orient[r][c] = frame[3 * r + c];
    // The ellipse is placed by the local form of the base point. With a major length of 4 and a
    // ratio of 0.5 its radii are 4 and 2.
    conic* generator_curve =
        create_conic(CONIC_ELLIPSE, local, 0.0, major_length, major_length * ratio, 0.0, FULL_TURN, &orient[0][0]);
    // Starts at the origin and not at the base point, because the ellipse already carries the
    // position; adding the base here would shift the surface twice.
    double ends[6] = {0.0, 0.0, 0.0, length * a[0], length * a[1], length * a[2]};
    string* directrix = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
    tcylinder* record = nullptr;
    if (generator_curve && directrix)
        record = create_tcylinder(TCYLINDER_CURVES, 0.0, axis_length, (int)GCO_STRING, (void*)&directrix,
                                  (int)GCO_CONIC, (void*)&generator_curve);
    // Both curves are given up before the record is tested, so success and failure share one
    // clean-up path.
    free_conic(&generator_curve);
    free_string(&directrix);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_TCYLINDER, 0, 'n', record);
}

// A com_error raised by the plane, cylinder or torus reader passes straight through, without the
// message below.
int read_face_surface_inv(inventor_access* context, gco_block* block, int* sense) {
    int kind = -1;
    const int slot = block->count;
    int result = -1;
    // The kind is asked first so that an unsupported face does not grow the block. Room must exist
    // before the switch, as most readers place their entity at block->count without checking the
    // capacity.
    if (get_surface_kind_inv(context, &kind) == 0 && ensure_body_entity_room(block) == 0) {
        switch (kind) {
        case SURFACE_KIND_PLANE: result = read_plane_inv(context, block, sense); break;
        case SURFACE_KIND_CYLINDER: result = read_cylinder_inv(context, block, sense); break;
        case SURFACE_KIND_CONE: result = read_cone_inv(context, block, sense); break;
        case SURFACE_KIND_SPHERE: result = read_sphere_inv(context, block, sense); break;
        case SURFACE_KIND_TORUS: result = read_torus_inv(context, block, sense); break;
        // No normal is compared for this kind or the elliptic cylinder; each has a fixed sense, 1
        // here and -1 there.
        case SURFACE_KIND_BSPLINE:
            *sense = 1;
            result = read_bspline_surface_inv(context, block);
            break;
        case SURFACE_KIND_ELLIPTIC_CYLINDER:
            *sense = -1;
            result = read_elliptic_cylinder_inv(context, block);
            break;
        default: break;
        }
    }
    // A reader's 0 is not enough: the block must also have grown by exactly one entity, since
    // `slot` is reported as the new surface's id.
    if (result != 0 || block->count != slot + 1) {
        print_error_msg("Failed to read surface. Type %s\n", surface_kind_name(kind));
        return -1;
    }
    print_info_msg("Inventor face surface of type %s read - gco id %d\n", surface_kind_name(kind), slot);
    return 0;
}
