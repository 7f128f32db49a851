/*
 * Builds single faces of revolved solids: patches swept round an axis and flat caps across its
 * ends. calc_rotation_axis_frame supplies the x, y, z frame on which the face makers rely. Each
 * maker creates a surface and a face with uv boundary curves, then passes both to hand_over, which
 * gives the caller either the pair or nothing. The caller chooses the slot numbers, and in several
 * makers the sign of the first edge id also carries orientation.
 */
#include "prim/revolved_faces.h"

#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/prim_entity_array.h"

#include <cmath>

namespace {

const double k_pi = 4.0 * atan(1.0);

// Divides by the length without a test, so the vector must not be zero; calc_rotation_axis_frame
// makes sure of that before each call.
void unit3(double* v)
{
    const double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

// Surface of revolution of `curve` (a conic or a string) about the two-point axis a -> b,
// through the rotation range vs .. ve. The axis string and generator stay temporaries.
srevolution* make_srevolution(const double* a, const double* b, int curve_type, void* curve, double vs,
                              double ve)
{
    // Lets the face makers pass on a curve that could not be created; the null surface is then
    // caught in hand_over.
    if (!curve) return nullptr;
    const double ends[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    string* axis = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
    // The generator has to keep its own copy, as the callers free their curve once the surface is
    // made.
    generator* gen = create_generator(GENERATOR_COPY, curve_type, &curve);
    srevolution* s = (axis && gen) ? create_srevolution(1300, vs, ve, &axis, &gen) : nullptr;
    if (axis) free_string(&axis);
    if (gen) free_generator(&gen);
    return s;
}

// Hands the surface and face over when both exist; otherwise releases them and gives -1.
template <typename S>
int hand_over(S* s, face* f, void (*free_s)(S**), S** surface, face** out_face)
{
    // One part may exist without the other, so each is released separately; the caller's two
    // pointers are left untouched on failure.
    if (!s || !f) {
        if (s) free_s(&s);
        if (f) free_face(&f);
        return -1;
    }
    *surface = s;
    *out_face = f;
    return 0;
}

// Generator frame of the meridian circles: columns -z, x, -y.
void generator_frame(const double* x, const double* y, const double* z, double* orient)
{
    // With these columns angle 0 points along -z, a quarter turn along x and a half turn along +z,
    // so an arc from 0 to pi climbs from the lower pole to the upper. -z x x = -y keeps the frame
    // right-handed.
    const double mz[3] = {-z[0], -z[1], -z[2]};
    const double my[3] = {-y[0], -y[1], -y[2]};
    frame_from_columns(mz, x, my, orient);
}

conic* make_arc(const double* centre, double radius, double start, double end, const double* orient)
{
    // The conic takes its centre in the coordinates of its own frame, hence the conversion.
    double local[3];
    point_in_frame(centre, orient, local);
    return create_conic(CONIC_ARC, local, radius, start, end, orient);
}

void free_plane_record(plane** address)
{
    free_flat_record(address);
}

plane* make_cap_plane(const double* e, const double* x, const double* y, const double* z)
{
    return create_plane(2500, z[0], z[1], z[2], -(z[0] * e[0] + z[1] * e[1] + z[2] * e[2]), e, x, y);
}

}  // namespace

int calc_rotation_axis_frame(const double* a, const double* b, double* x, double* y, double* z)
{
    for (int i = 0; i < 3; ++i) z[i] = b[i] - a[i];
    // The squared length is tested, so points closer than about 0.0003 are refused.
    if (z[0] * z[0] + z[1] * z[1] + z[2] * z[2] < 1e-7) {
        print_error_msg("rotation axis calculation failure\n");
        print_error_msg("points %f %f %f,  %f %f %f\n", a[0], a[1], a[2], b[0], b[1], b[2]);
        return -1;
    }
    unit3(z);
    int i1, i0;
    // Picks the two components of z largest in size; swapping them with one sign changed gives a
    // vector at right angles to z that cannot be zero. For z = (0, 0, 1), i1 = 2 and i0 = 0 give x
    // = (1, 0, 0) and y = (0, 1, 0).
    if (fabs(z[2]) > fabs(z[1])) {
        i1 = 2;
        i0 = fabs(z[1]) > fabs(z[0]) ? 1 : 0;
    } else {
        i1 = 1;
        i0 = fabs(z[2]) > fabs(z[0]) ? 2 : 0;
    }
    x[0] = x[1] = x[2] = 0.0;
    x[i0] = z[i1];
    x[i1] = -z[i0];
    cross_product(z, x, y);
    unit3(y);
    // x was not of unit length in general; the product of the unit vectors y and z is.
    cross_product(y, z, x);
    return 0;
}

int create_sphere_srev_face(const double* c, double r, const double* x, const double* y, const double* z,
                            double vs, double ve, int solid, int surfid, const int32_t* edges,
                            srevolution** surface, face** out_face)
{
    const double top[3] = {c[0] + z[0], c[1] + z[1], c[2] + z[2]};
    double orient[9];
    generator_frame(x, y, z, orient);
    conic* gen = make_arc(c, r, 0.0, k_pi, orient);
    srevolution* s = make_srevolution(c, top, GCO_CONIC, gen, vs, ve);
    if (gen) free_conic(&gen);
    // A negative first id marks the whole list as reversed: {-5, 0, -6, 0} becomes ids 5, 0, 6, 0
    // with senses -1, 0, -1, 0. The zero senses belong to the sides that shrink to the poles.
    const int32_t sign = edges[0] < 0 ? -1 : 1;
    const int32_t ids[4] = {sign * edges[0], sign * edges[1], sign * edges[2], sign * edges[3]};
    const int32_t senses[4] = {sign, 0, sign, 0};
    const int32_t sizes[1] = {4};
    pcurve* uv[4];
    create_uv_box_loop(0.0, k_pi, vs, ve, 1, 0, uv);
    face* f = create_prim_face(solid, surfid, 1, sizes, ids, senses, uv, -1);
    return hand_over(s, f, free_srevolution, surface, out_face);
}

int create_torus_srev_face(const double* c, double big_r, double r, const double* x, const double* y,
                           const double* z, double vs, double ve, double us, double ue, int solid, int surfid,
                           const int32_t* edges, srevolution** surface, face** out_face)
{
    const double top[3] = {c[0] + z[0], c[1] + z[1], c[2] + z[2]};
    // The tube's circle is centred big_r out along x. With big_r 10 and r 2, u = pi / 2 lies 12
    // from the axis and u = 3 pi / 2 lies 8 from it.
    const double tube[3] = {c[0] + big_r * x[0], c[1] + big_r * x[1], c[2] + big_r * x[2]};
    double orient[9];
    generator_frame(x, y, z, orient);
    conic* gen = make_arc(tube, r, us, ue, orient);
    srevolution* s = make_srevolution(c, top, GCO_CONIC, gen, vs, ve);
    if (gen) free_conic(&gen);
    const int32_t first[4] = {1, 1, 1, -1};
    const int32_t other[4] = {-1, 1, -1, -1};
    const int32_t sizes[1] = {4};
    pcurve* uv[4];
    create_uv_box_loop(us, ue, vs, ve, 1, 0, uv);
    // The sense table depends on an exact comparison, so the patch that starts the turn must be
    // given vs as exactly 0.
    face* f = create_prim_face(solid, surfid, 1, sizes, edges, vs == 0.0 ? first : other, uv, -1);
    return hand_over(s, f, free_srevolution, surface, out_face);
}

int create_disc_cap_face(const double* e, const double* x, const double* y, const double* z, double rho,
                         int solid, int surfid, const int32_t* edges, plane** surface, face** out_face)
{
    plane* p = make_cap_plane(e, x, y, z);
    // Negative ids ask for a cap that looks against z: {-7, -8} becomes edges 7 and 8 with face
    // direction -1, while the plane itself keeps z as its normal.
    const int32_t sign = edges[0] < 0 ? -1 : 1;
    const int32_t ids[2] = {sign * edges[0], sign * edges[1]};
    const int32_t senses[2] = {1, 1};
    const int32_t sizes[1] = {2};
    pcurve* uv[2] = {create_uv_half_circle(rho, 1.0, 1.0), create_uv_half_circle(rho, -1.0, -1.0)};
    face* f = create_prim_face(solid, surfid, 1, sizes, ids, senses, uv, sign);
    return hand_over(p, f, free_plane_record, surface, out_face);
}

int create_annulus_cap_face(const double* e, const double* x, const double* y, const double* z, double ri,
                            double ro, int solid, int surfid, const int32_t* edges, plane** surface,
                            face** out_face)
{
    plane* p = make_cap_plane(e, x, y, z);
    const int32_t sign = edges[0] < 0 ? -1 : 1;
    const int32_t ids[4] = {sign * edges[0], sign * edges[1], sign * edges[2], sign * edges[3]};
    // The outer circle comes first; the inner one has senses -1 and half circles drawn the other
    // way, so the hole runs against the outer loop.
    const int32_t senses[4] = {1, 1, -1, -1};
    const int32_t sizes[2] = {2, 2};
    pcurve* uv[4] = {create_uv_half_circle(ro, 1.0, 1.0), create_uv_half_circle(ro, -1.0, -1.0),
                     create_uv_half_circle(ri, 1.0, -1.0), create_uv_half_circle(ri, -1.0, 1.0)};
    face* f = create_prim_face(solid, surfid, 2, sizes, ids, senses, uv, sign);
    return hand_over(p, f, free_plane_record, surface, out_face);
}

int create_cone_srev_face(const double* b, const double* t, const double* x, const double* y, double ra,
                          double rb, double vs, double ve, int solid, int surfid, const int32_t* edges,
                          srevolution** surface, face** out_face)
{
    (void)y;
    // The generator is a straight segment from radius ra at b to radius rb at t, with u from 0 to
    // 1; an rb of 0 puts its end on the axis.
    double ends[6];
    for (int i = 0; i < 3; ++i) {
        ends[i] = b[i] + ra * x[i];
        ends[3 + i] = t[i] + rb * x[i];
    }
    string* gen = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
    srevolution* s = make_srevolution(b, t, GCO_STRING, gen, vs, ve);
    if (gen) free_string(&gen);
    // A second id that is not positive gets sense 0, for a side without an edge.
    const int32_t senses[4] = {1, edges[1] > 0 ? 1 : 0, -1, -1};
    const int32_t sizes[1] = {4};
    pcurve* uv[4];
    create_uv_box_loop(0.0, 1.0, vs, ve, 1, 0, uv);
    // Since u follows the axis and v turns about it, u x v points towards the axis; direction -1
    // makes the face look outward.
    face* f = create_prim_face(solid, surfid, 1, sizes, edges, senses, uv, -1);
    return hand_over(s, f, free_srevolution, surface, out_face);
}

int create_cylinder_srev_face(const double* b, const double* t, const double* x, const double* y, double rho,
                              double vs, double ve, int solid, int surfid, const int32_t* edges,
                              srevolution** surface, face** out_face)
{
    const double r = fabs(rho);
    // A cylinder is a cone with equal radii. The sign of rho only chooses the side: rho = -3 gives
    // radius 3 and direction 1, a face that looks towards the axis.
    if (create_cone_srev_face(b, t, x, y, r, r, vs, ve, solid, surfid, edges, surface, out_face) != 0)
        return -1;
    (*out_face)->dirn = rho < 0.0 ? 1 : -1;
    // Replaces the cone's senses with 1, 1, -1, -1, whatever the sign of edges[1].
    for (int i = 0; i < 4; ++i) (*out_face)->direction[i] = i < 2 ? 1 : -1;
    return 0;
}
