// Slot layout: 0 the solid; planes at 1, 3, .., 11 and their faces at 2, 4, .., 12; edges
// 13 to 24; their strings 25 to 36 (edge slot + 12); vertices 37 to 44 at corners c0 to c7.
// Corners: c1 = c0 + aX, c2 = c0 + bY, c3 = c0 + cZ, c4 = c1 + bY, c5 = c2 + cZ,
// c6 = c3 + aX, c7 = c6 + bY.
#include "prim/ppiped_brep.h"

#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/prim_entity_array.h"

#include <cmath>

namespace {

// Degree-1 uv curve from (u0, v0) stepping by (du, dv), its poles relative to its origin.
pcurve* uv_step_line(double u0, double v0, double du, double dv)
{
    // The step sits in the second pole and the position in the origin, so the curve runs from (u0,
    // v0) to (u0 + du, v0 + dv) over the knot range 0 to 1.
    const double points[8] = {0.0, 0.0, 0.0, 1.0, du, dv, 0.0, 1.0};
    const double knots[2] = {0.0, 1.0};
    const double origin[3] = {u0, v0, 0.0};
    const double extents[2] = {0.0, 1.0};
    return create_pcurve(PCURVE_NURBS, 1, 2, points, knots, origin, 0, extents, 0, 0, 0, 1, 1);
}

// One face: it starts at c[corner] and spans axis u, then axis v. The edge slots stand in loop
// order: out along u, on along v, back along u, back along v, which is what the fixed senses +1,
// +1, -1, -1 in build_parallelogram_face expect.
struct face_row {
    int corner;
    int u;
    int v;
    int32_t edges[4];
};

// One edge: the slots of the two faces that share it and its end corners as indices into c. Row k
// fills slot 13 + k.
struct edge_row {
    int32_t faces[2];
    int from;
    int to;
};

// Axes are ordered so that u x v points out of the solid in all six rows when the three axes are
// right-handed. Row 0 at c0 spans Y then X, giving -Z; row 3 at c3 spans X then Y, giving +Z.
// Swapping u and v in one row would turn that face inside out.
const face_row k_faces[6] = {{0, 1, 0, {13, 14, 15, 16}}, {0, 2, 1, {17, 18, 19, 13}}, {0, 0, 2, {16, 20, 21, 17}},
                             {3, 0, 1, {21, 22, 23, 18}}, {1, 1, 2, {15, 24, 22, 20}}, {2, 2, 0, {19, 23, 24, 14}}};

const edge_row k_edges[12] = {{{2, 4}, 0, 2},  {{2, 12}, 2, 4}, {{2, 10}, 1, 4},  {{2, 6}, 0, 1},
                              {{4, 6}, 0, 3},  {{4, 8}, 3, 5},  {{4, 12}, 2, 5},  {{6, 10}, 1, 6},
                              {{6, 8}, 3, 6},  {{8, 10}, 6, 7}, {{8, 12}, 5, 7},  {{10, 12}, 4, 7}};

// Row i lists the three edge slots that have corner i as an end in k_edges; the two tables must
// change together.
const int32_t k_vertex_edges[8][3] = {{13, 16, 17}, {15, 16, 20}, {13, 14, 19}, {17, 18, 21},
                                      {14, 15, 24}, {18, 19, 23}, {20, 21, 22}, {22, 23, 24}};

// Fills the 45 slots in the order solid, planes with faces, edges with strings, vertices. The
// first failure sets rc, which skips the remaining loops and leads to one release of the whole
// array. out_items is written only on success, whereas out_count is set before the array exists.
int build_ppiped(const gco_data& entry, int he_id, gco_data** out_items, int* out_count)
{
    const psol* ps = static_cast<const psol*>(entry.data);
    if (!ps || !ps->sub) {
        print_error_msg("Primitive solid without its parameter record\n");
        return -1;
    }
    const ppipd* p = static_cast<const ppipd*>(ps->sub);
    // Each edge direction as a unit axis and the full edge length along it, so that the
    // faces' parameter space matches the corners also for axes that are not unit length.
    double axes[3][3];
    double len[3];
    const double* given[3] = {p->axis1, p->axis2, p->axis3};
    for (int k = 0; k < 3; ++k) {
        // Written as a negated comparison so that a NaN length is refused along with zero and
        // negative ones.
        if (!(p->length[k] > 0.0)) {
            print_error_msg("Invalid parallelepiped length %f\n", p->length[k]);
            return -1;
        }
        const double m = sqrt(dot3(given[k], given[k]));
        // A zero axis stays zero here and is refused later by the degenerate test of
        // build_parallelogram_face. An axis (0, 0, 2) with length 5 becomes (0, 0, 1) with len 10,
        // the distance that the corners below also use.
        for (int i = 0; i < 3; ++i) axes[k][i] = m > 0.0 ? given[k][i] / m : 0.0;
        len[k] = p->length[k] * m;
    }
    double c[8][3];
    for (int i = 0; i < 3; ++i) {
        c[0][i] = p->origin[i];
        c[1][i] = c[0][i] + p->length[0] * p->axis1[i];
        c[2][i] = c[0][i] + p->length[1] * p->axis2[i];
        c[3][i] = c[0][i] + p->length[2] * p->axis3[i];
        c[4][i] = c[1][i] + p->length[1] * p->axis2[i];
        c[5][i] = c[2][i] + p->length[2] * p->axis3[i];
        c[6][i] = c[3][i] + p->length[0] * p->axis1[i];
        c[7][i] = c[6][i] + p->length[1] * p->axis2[i];
    }
    double xy[3];
    cross_product(p->axis1, p->axis2, xy);
    // A left-handed axis triple turns all six u x v normals inwards at once, so a single sign
    // corrects every face.
    const int sign = dot3(xy, p->axis3) >= 0.0 ? 1 : -1;

    // 1 solid + 6 planes + 6 faces + 12 edges + 12 strings + 8 vertices.
    const int count = 45;
    *out_count = count;
    gco_data* items = new_prim_entity_array(&entry, count);
    if (!items) return -1;
    const int32_t faces[6] = {2, 4, 6, 8, 10, 12};
    int rc = set_prim_solid_slot(items, he_id, 6, faces) == 0 ? 0 : report_prim_slot_failure(0);
    for (int k = 0; rc == 0 && k < 6; ++k) {
        const face_row& r = k_faces[k];
        plane* pl = nullptr;
        face* f = nullptr;
        if (build_parallelogram_face(c[r.corner], axes[r.u], axes[r.v], len[r.u], len[r.v], 0, 2 * k + 1, r.edges,
                                     sign, &pl, &f) != 0) {
            rc = -1;
            break;
        }
        set_prim_slot(items, 2 * k + 1, GCO_PLANE, pl);
        set_prim_slot(items, 2 * k + 2, GCO_FACE, f);
    }
    for (int k = 0; rc == 0 && k < 12; ++k) {
        const edge_row& r = k_edges[k];
        const int32_t verts[2] = {37 + r.from, 37 + r.to};
        const double* a = c[r.from];
        const double* b = c[r.to];
        // The edge is stored before its string is made, so if the string fails the edge already
        // belongs to the array and is released with it.
        if (set_prim_slot(items, 13 + k, GCO_EDGE, create_edge(EDGE_IDS, 25 + k, 2, r.faces, verts)) != 0 ||
            set_prim_slot(items, 25 + k, GCO_STRING,
                          create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END)) != 0)
            rc = report_prim_slot_failure(13 + k);
    }
    for (int k = 0; rc == 0 && k < 8; ++k)
        if (set_prim_slot(items, 37 + k, GCO_VERTEX, create_vertex(VERTEX_EDGES, c[k], 0, 3, k_vertex_edges[k])) != 0)
            rc = report_prim_slot_failure(37 + k);
    if (rc != 0) {
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_items = items;
    return 0;
}

}  // namespace

// u and v must be unit vectors: then |u x v| is the sine and u . v the cosine of the angle between
// them, and both place the loop's corners in the plane's own coordinates.
int build_parallelogram_face(const double* p, const double* u, const double* v, double lu, double lv, int solid,
                             int surfid, const int32_t* edges, int sign, plane** out_plane, face** out_face)
{
    double n[3];
    cross_product(u, v, n);
    double t = dot3(n, n);
    // t is the squared sine, so this refuses angles below about 3.2e-4 radians from parallel, and
    // a zero u or v.
    if (t < 1e-7) {
        print_error_msg("  Degenerate plane defined\n");
        print_error_msg("  uvec  %f %f %f\n", u[0], u[1], u[2]);
        print_error_msg("  vvec  %f %f %f\n", v[0], v[1], v[2]);
        print_error_msg("  norm  %f %f %f\n", n[0], n[1], n[2]);
        return -1;
    }
    // Rounding can lift the squared sine of a right angle just above 1.
    if (t > 1.0) t = 1.0;
    const double sn = sqrt(t);
    // The signed cosine straight from u . v: sqrt(1 - t) loses half the digits near a right
    // angle (1e-8 for t one rounding below 1), which would put the loop off its edges.
    const double cs = dot3(u, v);
    double vp[3];
    // n x u has length sn, so the division leaves a unit vector at right angles to u on v's side.
    // In the frame (u, vp) v reads (cs, sn).
    cross_product(n, u, vp);
    for (int i = 0; i < 3; ++i) vp[i] /= sn;
    plane* pl = create_plane(2500, n[0], n[1], n[2], -dot3(n, p), p, u, vp);
    const int32_t senses[4] = {1, 1, -1, -1};
    const int32_t sizes[1] = {4};
    // The four lines follow the loop, also where the edge is used backwards. With lu = 4, lv = 2
    // and 60 degrees between u and v the corners are (0, 0), (4, 0), (5, 1.732) and (1, 1.732).
    pcurve* uv[4] = {uv_step_line(0.0, 0.0, lu, 0.0), uv_step_line(lu, 0.0, lv * cs, lv * sn),
                     uv_step_line(lu + lv * cs, lv * sn, -lu, 0.0), uv_step_line(lv * cs, lv * sn, -lv * cs, -lv * sn)};
    // The uv curves belong to create_prim_face from here on, whether it succeeds or not, so the
    // failure branch frees just the plane and the face.
    face* f = create_prim_face(solid, surfid, 1, sizes, edges, senses, uv, sign);
    if (!pl || !f) {
        if (pl) free_flat_record(&pl);
        if (f) free_face(&f);
        return report_prim_slot_failure(surfid + 1);
    }
    *out_plane = pl;
    *out_face = f;
    return 0;
}

int create_ppiped_brep(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    return build_ppiped(psol_entry, psol_entry.he_id, out_items, out_count);
}

int create_ppiped_brep_entities(gco_data psol_entry, gco_data** out_items, int* out_count)
{
    return build_ppiped(psol_entry, 0, out_items, out_count);
}
