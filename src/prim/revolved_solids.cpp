// Slot layouts: slot 0 the solid; for face k = 1..F its surface at 2k - 1 and the face at
// 2k; then the edges, their curves in the same order, then the vertices.
#include "prim/revolved_solids.h"

#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/prim_entity_array.h"
#include "prim/revolved_faces.h"

#include <cmath>

namespace {

// Builds the boundary representation of a sphere, torus, cone or cylinder from its parameter
// record. An entry point checks the radii, then run_build allocates an array of fixed slot count,
// runs one builder and hands the array over or releases it. A builder sets up the axis frame, the
// solid and the faces, then edges, curves and vertices from constant tables. Records refer to each
// other by slot number, so a row in one table must agree with the rows in the others. The turn
// about the axis is cut into two halves, 0 to pi and pi to 2 pi.
const double k_pi = 4.0 * atan(1.0);

// One edge with its curve slot, the two faces that meet along it and its vertices in the direction
// of the curve, start first. Row {11, 17, {6, 8}, {21, 23}} of the truncated cone is edge 11 on
// the line in slot 17, between wall faces 6 and 8, from base vertex 21 to top vertex 23.
struct edge_row {
    int slot;
    int curve;
    int32_t faces[2];
    int32_t verts[2];
};

// n counts the used entries of edges, as two, three or four edges meet at a vertex of these
// solids; unused entries stay 0. The point is borrowed from the builder's locals or from the
// parameter record.
struct vertex_row {
    int slot;
    const double* point;
    int n;
    int32_t edges[4];
};

// The centre is in model coordinates, the angles are radians in the frame passed to make_arcs.
// Start is below end in the rows used here, so an arc runs counter-clockwise about the third axis
// of that frame.
struct arc_row {
    int slot;
    const double* centre;
    double radius;
    double start;
    double end;
};

// The psol's prot record, or null with a message when the entry holds none.
prot* psol_prot(const gco_data& entry)
{
    // The pointer handed back aims into the caller's record, not at a copy, so a write through it
    // outlasts the call.
    const psol* p = static_cast<const psol*>(entry.data);
    if (!p || !p->sub) {
        print_error_msg("Primitive solid without its parameter record\n");
        return nullptr;
    }
    return static_cast<prot*>(p->sub);
}

// Face, curve and vertex ids are plain slot numbers, so an edge can be made before those slots are
// filled. A failing row ends the loop; the rows already stored stay in the array for finish_build
// to release.
int make_edges(gco_data* items, const edge_row* rows, int n)
{
    for (int i = 0; i < n; ++i) {
        const edge_row& r = rows[i];
        if (set_prim_slot(items, r.slot, GCO_EDGE, create_edge(EDGE_IDS, r.curve, 2, r.faces, r.verts)) != 0)
            return report_prim_slot_failure(r.slot);
    }
    return 0;
}

// The 0 handed to create_vertex is the slot of the solid, and r.n tells how many of the four edge
// ids count.
int make_vertices(gco_data* items, const vertex_row* rows, int n)
{
    for (int i = 0; i < n; ++i) {
        const vertex_row& r = rows[i];
        if (set_prim_slot(items, r.slot, GCO_VERTEX, create_vertex(VERTEX_EDGES, r.point, 0, r.n, r.edges)) != 0)
            return report_prim_slot_failure(r.slot);
    }
    return 0;
}

int make_arcs(gco_data* items, const arc_row* rows, int n, const double* orient)
{
    for (int i = 0; i < n; ++i) {
        const arc_row& r = rows[i];
        double local[3];
        // The centre goes to create_conic in coordinates of the arc's own frame, so it is
        // converted from model space first.
        point_in_frame(r.centre, orient, local);
        conic* c = create_conic(CONIC_ARC, local, r.radius, r.start, r.end, orient);
        if (set_prim_slot(items, r.slot, GCO_CONIC, c) != 0) return report_prim_slot_failure(r.slot);
    }
    return 0;
}

int make_line(gco_data* items, int slot, const double* a, const double* b)
{
    const double ends[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    string* s = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
    if (set_prim_slot(items, slot, GCO_STRING, s) != 0) return report_prim_slot_failure(slot);
    return 0;
}

// Files the result of a face maker, the surface at surf_slot and its face right behind it. With a
// non-zero rc the maker has handed nothing over, so s and f are left alone. surf_type has to name
// the same record kind as S, since nothing here ties the two together.
template <typename S>
int store_face(gco_data* items, int surf_slot, int surf_type, int rc, S* s, face* f)
{
    if (rc != 0) return report_prim_slot_failure(surf_slot + 1);
    set_prim_slot(items, surf_slot, surf_type, s);
    set_prim_slot(items, surf_slot + 1, GCO_FACE, f);
    return 0;
}

// The maker fills s and f, and store_face puts them into the array. The 0 before surf_slot is the
// slot of the solid, fixed because each array built here holds a single solid.
int sphere_face(gco_data* items, const double* c, double r, const double* x, const double* y,
                const double* z, double vs, double ve, int surf_slot, const int32_t* edges)
{
    srevolution* s = nullptr;
    face* f = nullptr;
    const int rc = create_sphere_srev_face(c, r, x, y, z, vs, ve, 0, surf_slot, edges, &s, &f);
    return store_face(items, surf_slot, GCO_SREVOLUTION, rc, s, f);
}

// vs to ve is the part of the turn about the axis, us to ue the part of the tube circle. Four
// calls combining the halves of both cover the whole torus.
int torus_face(gco_data* items, const double* c, double big_r, double r, const double* x, const double* y,
               const double* z, double vs, double ve, double us, double ue, int surf_slot, const int32_t* edges)
{
    srevolution* s = nullptr;
    face* f = nullptr;
    const int rc = create_torus_srev_face(c, big_r, r, x, y, z, vs, ve, us, ue, 0, surf_slot, edges, &s, &f);
    return store_face(items, surf_slot, GCO_SREVOLUTION, rc, s, f);
}

// The builders pass the same z for both ends of a solid; what tells a base from a top is the point
// e and the sign of the edge ids.
int disc_face(gco_data* items, const double* e, const double* x, const double* y, const double* z, double rho,
              int surf_slot, const int32_t* edges)
{
    plane* s = nullptr;
    face* f = nullptr;
    const int rc = create_disc_cap_face(e, x, y, z, rho, 0, surf_slot, edges, &s, &f);
    return store_face(items, surf_slot, GCO_PLANE, rc, s, f);
}

// The four edge ids are the two halves of the outer rim followed by the two halves of the inner
// rim.
int annulus_face(gco_data* items, const double* e, const double* x, const double* y, const double* z,
                 double ri, double ro, int surf_slot, const int32_t* edges)
{
    plane* s = nullptr;
    face* f = nullptr;
    const int rc = create_annulus_cap_face(e, x, y, z, ri, ro, 0, surf_slot, edges, &s, &f);
    return store_face(items, surf_slot, GCO_PLANE, rc, s, f);
}

// ra belongs to the base point b and rb to t. Equal radii give the wall of a solid cylinder, and
// an rb of 0 the wall that closes in an apex.
int cone_face(gco_data* items, const double* b, const double* t, const double* x, const double* y, double ra,
              double rb, double vs, double ve, int surf_slot, const int32_t* edges)
{
    srevolution* s = nullptr;
    face* f = nullptr;
    const int rc = create_cone_srev_face(b, t, x, y, ra, rb, vs, ve, 0, surf_slot, edges, &s, &f);
    return store_face(items, surf_slot, GCO_SREVOLUTION, rc, s, f);
}

// The sign of rho matters to the caller's intent: the hollow cylinder passes ro for its outer wall
// and -ri for its inner one.
int cylinder_face(gco_data* items, const double* b, const double* t, const double* x, const double* y,
                  double rho, double vs, double ve, int surf_slot, const int32_t* edges)
{
    srevolution* s = nullptr;
    face* f = nullptr;
    const int rc = create_cylinder_srev_face(b, t, x, y, rho, vs, ve, 0, surf_slot, edges, &s, &f);
    return store_face(items, surf_slot, GCO_SREVOLUTION, rc, s, f);
}

// A negative s steps the other way, which gives the point half a turn away: from (0, 0, 0) along
// (1, 0, 0), s of 2 and -2 give (2, 0, 0) and (-2, 0, 0).
void offset_point(const double* p, double s, const double* d, double* out)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i] + s * d[i];
}

// Ends a build: hands the array over on rc 0, releases it otherwise.
int finish_build(int rc, gco_data* items, int count, gco_data** out_items, int* out_count)
{
    // Builders return in the middle of their work without cleaning up. The half-filled array is
    // released here, so count must be the size it was allocated with.
    if (rc != 0) {
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_items = items;
    *out_count = count;
    return 0;
}

// The test is written as r > 0.0 so that a NaN radius ends at the message too, along with zero and
// negative ones.
bool radius_ok(double r, const char* what)
{
    if (r > 0.0) return true;
    print_error_msg("Invalid %s radius %f of primitive solid\n", what, r);
    return false;
}

int build_sphere(const gco_data& entry, const prot* p, gco_data* items)
{
    const double* c = p->origin;
    const double r = p->param2;
    // A sphere has no axis of its own, so a second point supplies one. For a centre at (0, 0, 0)
    // it is (1, 1, 1) and z becomes about (.577, .577, .577), the direction in which the poles
    // lie.
    const double far_point[3] = {c[0] + 1.0, c[1] + 1.0, c[2] + 1.0};
    double x[3], y[3], z[3];
    if (calc_rotation_axis_frame(c, far_point, x, y, z) != 0) return -1;
    const int32_t faces[2] = {2, 4};
    if (set_prim_solid_slot(items, entry.he_id, 2, faces) != 0) return report_prim_slot_failure(0);
    // Two of the four sides of each loop shrink to the poles, have no edge and hold 0. Edge 5
    // climbs from the lower pole to the upper and edge 6 comes back down. The second half meets
    // both against their direction, hence -6 and -5.
    const int32_t e1[4] = {5, 0, 6, 0};
    const int32_t e2[4] = {-6, 0, -5, 0};
    if (sphere_face(items, c, r, x, y, z, 0.0, k_pi, 1, e1) != 0) return -1;
    if (sphere_face(items, c, r, x, y, z, k_pi, 2.0 * k_pi, 3, e2) != 0) return -1;
    const edge_row edges[2] = {{5, 7, {2, 4}, {9, 10}}, {6, 8, {2, 4}, {10, 9}}};
    if (make_edges(items, edges, 2) != 0) return -1;
    double orient[9];
    const double mz[3] = {-z[0], -z[1], -z[2]};
    const double my[3] = {-y[0], -y[1], -y[2]};
    // With -z, x and -y as the axes of the arc frame, angle 0 is the lower pole, pi / 2 the point
    // on +x and pi the upper pole. The second arc returns through -x. The frame is right-handed
    // because -z cross x is -y.
    frame_from_columns(mz, x, my, orient);
    const arc_row arcs[2] = {{7, c, r, 0.0, k_pi}, {8, c, r, k_pi, 2.0 * k_pi}};
    if (make_arcs(items, arcs, 2, orient) != 0) return -1;
    double ends[6];
    // The poles are read back from the arc in slot 7, so make_arcs has to come first. The start
    // point fills ends[0..2] and the end point ends[3..5], in the order of edge 5's vertices 9 and
    // 10.
    if (get_gco_curve_end_points(items, 7, ends) != 0) {
        print_error_msg("Failure to evaluate the seam of the sphere\n");
        return -1;
    }
    const vertex_row verts[2] = {{9, ends, 2, {5, 6}}, {10, ends + 3, 2, {5, 6}}};
    return make_vertices(items, verts, 2);
}

// Cuts the torus along the tube circles at +x and -x and along the circles where the tube is
// lowest and highest; the four vertices are where these cross. With big_r 5 and r 1 about the
// origin, p0 to p3 lie at (5, -1), (5, 1), (-5, -1) and (-5, 1) in x and z.
int build_torus(const gco_data& entry, const prot* p, gco_data* items)
{
    const double* c = p->origin;
    const double big_r = p->param1;
    const double r = p->param2;
    double x[3], y[3], z[3];
    if (calc_rotation_axis_frame(p->origin, p->axis, x, y, z) != 0) return -1;
    double p0[3], p1[3], p2[3], p3[3], outer[3], inner[3], bottom[3], top[3];
    offset_point(c, big_r, x, outer);
    offset_point(c, -big_r, x, inner);
    offset_point(c, -r, z, bottom);
    offset_point(c, r, z, top);
    offset_point(outer, -r, z, p0);
    offset_point(outer, r, z, p1);
    offset_point(inner, -r, z, p2);
    offset_point(inner, r, z, p3);
    const int32_t faces[4] = {2, 4, 6, 8};
    if (set_prim_solid_slot(items, entry.he_id, 4, faces) != 0) return report_prim_slot_failure(0);
    // Each list alternates half tube circles and half circles about the axis. Face 2, the outer
    // half of the tube over the first half turn, has tube halves 9 and 11, upper circle 14 and
    // lower circle 13.
    const int32_t f1[4] = {9, 14, 11, 13}, f2[4] = {10, 13, 12, 14}, f3[4] = {11, 16, 9, 15},
                  f4[4] = {12, 15, 10, 16};
    if (torus_face(items, c, big_r, r, x, y, z, 0.0, k_pi, 0.0, k_pi, 1, f1) != 0) return -1;
    if (torus_face(items, c, big_r, r, x, y, z, 0.0, k_pi, k_pi, 2.0 * k_pi, 3, f2) != 0) return -1;
    if (torus_face(items, c, big_r, r, x, y, z, k_pi, 2.0 * k_pi, 0.0, k_pi, 5, f3) != 0) return -1;
    if (torus_face(items, c, big_r, r, x, y, z, k_pi, 2.0 * k_pi, k_pi, 2.0 * k_pi, 7, f4) != 0) return -1;
    const edge_row edges[8] = {{9, 17, {2, 6}, {25, 26}},  {10, 18, {4, 8}, {26, 25}}, {11, 19, {2, 6}, {28, 27}},
                               {12, 20, {4, 8}, {27, 28}}, {13, 21, {2, 4}, {25, 27}}, {14, 22, {2, 4}, {26, 28}},
                               {15, 23, {6, 8}, {27, 25}}, {16, 24, {6, 8}, {28, 26}}};
    if (make_edges(items, edges, 8) != 0) return -1;
    double gen_orient[9], cap_orient[9];
    const double mz[3] = {-z[0], -z[1], -z[2]};
    const double my[3] = {-y[0], -y[1], -y[2]};
    // gen_orient puts angle 0 at the bottom of the tube and pi / 2 on +x; cap_orient measures the
    // turn about z from +x.
    frame_from_columns(mz, x, my, gen_orient);
    frame_from_columns(x, y, z, cap_orient);
    // Both tube circles share gen_orient, but at -x the half away from the axis is the one through
    // -x. So arc 19 runs from pi to 2 pi there, while arc 20, which faces the axis, runs from 0 to
    // pi.
    const arc_row tube_arcs[4] = {{17, outer, r, 0.0, k_pi},
                                  {18, outer, r, k_pi, 2.0 * k_pi},
                                  {19, inner, r, k_pi, 2.0 * k_pi},
                                  {20, inner, r, 0.0, k_pi}};
    const arc_row cap_arcs[4] = {{21, bottom, big_r, 0.0, k_pi},
                                 {23, bottom, big_r, k_pi, 2.0 * k_pi},
                                 {22, top, big_r, 0.0, k_pi},
                                 {24, top, big_r, k_pi, 2.0 * k_pi}};
    if (make_arcs(items, tube_arcs, 4, gen_orient) != 0 || make_arcs(items, cap_arcs, 4, cap_orient) != 0)
        return -1;
    const vertex_row verts[4] = {{25, p0, 4, {9, 10, 13, 15}},
                                 {26, p1, 4, {9, 10, 14, 16}},
                                 {27, p2, 4, {11, 12, 13, 15}},
                                 {28, p3, 4, {11, 12, 14, 16}}};
    return make_vertices(items, verts, 4);
}

// Truncated cone (or solid cylinder) of base radius r1 and top radius r2.
int build_truncated_cone(const gco_data& entry, const prot* p, double r1, double r2, gco_data* items)
{
    const double* b = p->origin;
    const double* t = p->axis;
    double x[3], y[3], z[3];
    if (calc_rotation_axis_frame(b, t, x, y, z) != 0) return -1;
    // q0 and q1 are the base rim at turn 0 and pi, q2 and q3 the top rim at the same turns. The
    // straight edges join q0 to q2 and q1 to q3.
    double q0[3], q1[3], q2[3], q3[3];
    offset_point(b, r1, x, q0);
    offset_point(b, -r1, x, q1);
    offset_point(t, r2, x, q2);
    offset_point(t, -r2, x, q3);
    const int32_t faces[4] = {2, 4, 6, 8};
    if (set_prim_solid_slot(items, entry.he_id, 4, faces) != 0) return report_prim_slot_failure(0);
    // The rim arcs run counter-clockwise about z. The base faces down the axis, so its ids are
    // negative, while the top takes 13 and 14 as they are. A wall list holds line, top arc, line,
    // base arc.
    const int32_t base[2] = {-9, -10}, top[2] = {13, 14}, l1[4] = {11, 13, 12, 9}, l2[4] = {12, 14, 11, 10};
    if (disc_face(items, b, x, y, z, r1, 1, base) != 0 || disc_face(items, t, x, y, z, r2, 3, top) != 0 ||
        cone_face(items, b, t, x, y, r1, r2, 0.0, k_pi, 5, l1) != 0 ||
        cone_face(items, b, t, x, y, r1, r2, k_pi, 2.0 * k_pi, 7, l2) != 0)
        return -1;
    const edge_row edges[6] = {{9, 15, {2, 6}, {21, 22}},  {10, 16, {2, 8}, {22, 21}}, {11, 17, {6, 8}, {21, 23}},
                               {12, 18, {6, 8}, {22, 24}}, {13, 19, {4, 6}, {23, 24}}, {14, 20, {4, 8}, {24, 23}}};
    if (make_edges(items, edges, 6) != 0) return -1;
    double orient[9];
    frame_from_columns(x, y, z, orient);
    const arc_row arcs[4] = {
        {15, b, r1, 0.0, k_pi}, {16, b, r1, k_pi, 2.0 * k_pi}, {19, t, r2, 0.0, k_pi}, {20, t, r2, k_pi, 2.0 * k_pi}};
    if (make_arcs(items, arcs, 4, orient) != 0 || make_line(items, 17, q0, q2) != 0 ||
        make_line(items, 18, q1, q3) != 0)
        return -1;
    const vertex_row verts[4] = {
        {21, q0, 3, {9, 10, 11}}, {22, q1, 3, {9, 10, 12}}, {23, q2, 3, {11, 13, 14}}, {24, q3, 3, {12, 13, 14}}};
    return make_vertices(items, verts, 4);
}

// The top rim shrinks to one vertex at t, which leaves 3 faces, 4 edges, 4 curves and 3 vertices:
// 1 + 6 + 4 + 4 + 3 = 18 slots. param2 is not read here.
int build_apex_cone(const gco_data& entry, const prot* p, gco_data* items)
{
    const double* b = p->origin;
    const double* t = p->axis;
    const double r1 = p->param1;
    double x[3], y[3], z[3];
    if (calc_rotation_axis_frame(b, t, x, y, z) != 0) return -1;
    double q0[3], q1[3];
    offset_point(b, r1, x, q0);
    offset_point(b, -r1, x, q1);
    const int32_t faces[3] = {2, 4, 6};
    if (set_prim_solid_slot(items, entry.he_id, 3, faces) != 0) return report_prim_slot_failure(0);
    // The 0 stands in the place of the top arc, as a wall has no edge at the apex.
    const int32_t base[2] = {-7, -8}, l1[4] = {9, 0, 10, 7}, l2[4] = {10, 0, 9, 8};
    if (disc_face(items, b, x, y, z, r1, 1, base) != 0 ||
        cone_face(items, b, t, x, y, r1, 0.0, 0.0, k_pi, 3, l1) != 0 ||
        cone_face(items, b, t, x, y, r1, 0.0, k_pi, 2.0 * k_pi, 5, l2) != 0)
        return -1;
    const edge_row edges[4] = {
        {7, 11, {2, 4}, {15, 16}}, {8, 12, {2, 6}, {16, 15}}, {9, 13, {4, 6}, {15, 17}}, {10, 14, {4, 6}, {16, 17}}};
    if (make_edges(items, edges, 4) != 0) return -1;
    double orient[9];
    frame_from_columns(x, y, z, orient);
    const arc_row arcs[2] = {{11, b, r1, 0.0, k_pi}, {12, b, r1, k_pi, 2.0 * k_pi}};
    if (make_arcs(items, arcs, 2, orient) != 0 || make_line(items, 13, q0, t) != 0 || make_line(items, 14, q1, t) != 0)
        return -1;
    const vertex_row verts[3] = {{15, q0, 3, {7, 8, 9}}, {16, q1, 3, {7, 8, 10}}, {17, t, 2, {9, 10}}};
    return make_vertices(items, verts, 3);
}

int build_hollow_cylinder(const gco_data& entry, const prot* p, gco_data* items)
{
    const double* b = p->origin;
    const double* t = p->axis;
    const double ri = p->param1;
    const double ro = p->param2;
    double x[3], y[3], z[3];
    if (calc_rotation_axis_frame(b, t, x, y, z) != 0) return -1;
    // Entries 0 to 3 are the outer rims and 4 to 7 the inner ones, each group in the order base
    // +x, base -x, top +x, top -x.
    double r[8][3];
    offset_point(b, ro, x, r[0]);
    offset_point(b, -ro, x, r[1]);
    offset_point(t, ro, x, r[2]);
    offset_point(t, -ro, x, r[3]);
    offset_point(b, ri, x, r[4]);
    offset_point(b, -ri, x, r[5]);
    offset_point(t, ri, x, r[6]);
    offset_point(t, -ri, x, r[7]);
    const int32_t faces[6] = {2, 4, 6, 8, 10, 12};
    if (set_prim_solid_slot(items, entry.he_id, 6, faces) != 0) return report_prim_slot_failure(0);
    const int32_t base[4] = {-13, -14, -20, -19}, top[4] = {17, 18, 24, 23};
    const int32_t o1[4] = {15, 17, 16, 13}, o2[4] = {16, 18, 15, 14}, i1[4] = {21, 23, 22, 19},
                  i2[4] = {22, 24, 21, 20};
    // The inner walls get the radius negated, while the inner arcs and points below and above keep
    // the plain ri.
    if (annulus_face(items, b, x, y, z, ri, ro, 1, base) != 0 || annulus_face(items, t, x, y, z, ri, ro, 3, top) != 0 ||
        cylinder_face(items, b, t, x, y, ro, 0.0, k_pi, 5, o1) != 0 ||
        cylinder_face(items, b, t, x, y, ro, k_pi, 2.0 * k_pi, 7, o2) != 0 ||
        cylinder_face(items, b, t, x, y, -ri, 0.0, k_pi, 9, i1) != 0 ||
        cylinder_face(items, b, t, x, y, -ri, k_pi, 2.0 * k_pi, 11, i2) != 0)
        return -1;
    const edge_row edges[12] = {{13, 25, {2, 6}, {37, 38}},  {19, 31, {2, 10}, {41, 42}}, {14, 26, {2, 8}, {38, 37}},
                                {20, 32, {2, 12}, {42, 41}}, {15, 27, {6, 8}, {37, 39}},  {21, 33, {10, 12}, {41, 43}},
                                {16, 28, {6, 8}, {38, 40}},  {22, 34, {10, 12}, {42, 44}}, {17, 29, {4, 6}, {39, 40}},
                                {23, 35, {4, 10}, {43, 44}}, {18, 30, {4, 8}, {40, 39}},  {24, 36, {4, 12}, {44, 43}}};
    if (make_edges(items, edges, 12) != 0) return -1;
    double orient[9];
    frame_from_columns(x, y, z, orient);
    const arc_row arcs[8] = {{25, b, ro, 0.0, k_pi}, {26, b, ro, k_pi, 2.0 * k_pi}, {29, t, ro, 0.0, k_pi},
                             {30, t, ro, k_pi, 2.0 * k_pi}, {31, b, ri, 0.0, k_pi}, {32, b, ri, k_pi, 2.0 * k_pi},
                             {35, t, ri, 0.0, k_pi}, {36, t, ri, k_pi, 2.0 * k_pi}};
    if (make_arcs(items, arcs, 8, orient) != 0 || make_line(items, 27, r[0], r[2]) != 0 ||
        make_line(items, 28, r[1], r[3]) != 0 || make_line(items, 33, r[4], r[6]) != 0 ||
        make_line(items, 34, r[5], r[7]) != 0)
        return -1;
    const vertex_row verts[8] = {{37, r[0], 3, {13, 14, 15}}, {38, r[1], 3, {13, 14, 16}},
                                 {39, r[2], 3, {15, 17, 18}}, {40, r[3], 3, {16, 17, 18}},
                                 {41, r[4], 3, {19, 20, 21}}, {42, r[5], 3, {19, 20, 22}},
                                 {43, r[6], 3, {21, 23, 24}}, {44, r[7], 3, {22, 23, 24}}};
    return make_vertices(items, verts, 8);
}

// Common frame of every builder: the array, the build step, the hand-over.
template <typename Step>
int run_build(const gco_data& entry, int count, Step step, gco_data** out_items, int* out_count)
{
    *out_count = count;
    // count has to be the last vertex slot of the builder's tables plus one: the torus ends at
    // vertex 28 and needs 29.
    gco_data* items = new_prim_entity_array(&entry, count);
    if (!items) return -1;
    return finish_build(step(items), items, count, out_items, out_count);
}

}  // namespace

// The lambda captures by reference, which holds because run_build calls it before returning.
int create_psphere_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p || !radius_ok(p->param2, "sphere")) return -1;
    return run_build(psol_entry, 11, [&](gco_data* items) { return build_sphere(psol_entry, p, items); }, out_items,
                     out_count);
}

int create_ptorus_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p || !radius_ok(p->param1, "torus major") || !radius_ok(p->param2, "torus minor")) return -1;
    return run_build(psol_entry, 29, [&](gco_data* items) { return build_torus(psol_entry, p, items); }, out_items,
                     out_count);
}

int create_truncated_cone_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p || !radius_ok(p->param1, "cone base") || !radius_ok(p->param2, "cone top")) return -1;
    return run_build(
        psol_entry, 25, [&](gco_data* items) { return build_truncated_cone(psol_entry, p, p->param1, p->param2, items); },
        out_items, out_count);
}

int create_apex_cone_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p || !radius_ok(p->param1, "cone base")) return -1;
    return run_build(psol_entry, 18, [&](gco_data* items) { return build_apex_cone(psol_entry, p, items); }, out_items,
                     out_count);
}

int create_hollow_cylinder_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p || !radius_ok(p->param1, "cylinder inner") || !radius_ok(p->param2, "cylinder outer")) return -1;
    // Equal radii are refused as well, since no wall would remain between them.
    if (p->param1 >= p->param2) {
        print_error_msg("Cylinder inner radius %f not below outer radius %f\n", p->param1, p->param2);
        return -1;
    }
    return run_build(psol_entry, 45, [&](gco_data* items) { return build_hollow_cylinder(psol_entry, p, items); },
                     out_items, out_count);
}

int create_pcone_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p) return -1;
    // The apex threshold is .01 mm, expressed in model units.
    if (p->param2 > .01 / units_factor) return create_truncated_cone_brep(psol_entry, out_items, out_count);
    // psol_entry is a copy, but p points into the caller's record, so the reset radius is still
    // there after the call.
    p->param2 = 0.0;
    return create_apex_cone_brep(psol_entry, out_items, out_count);
}

int create_pcylinder_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    prot* p = psol_prot(psol_entry);
    if (!p) return -1;
    // An inner radius at or below .01 mm counts as no hole, zero and negative values included.
    // With a units_factor of 1, a param1 of .005 gives the solid cylinder.
    if (p->param1 > .01 / units_factor) return create_hollow_cylinder_brep(psol_entry, out_items, out_count);
    if (!radius_ok(p->param2, "cylinder outer")) return -1;
    const double ro = p->param2;
    // A solid cylinder is built as a truncated cone with ro at both ends, and so has the same 25
    // slots.
    return run_build(
        psol_entry, 25, [&](gco_data* items) { return build_truncated_cone(psol_entry, p, ro, ro, items); }, out_items,
        out_count);
}
