/*
 * Builds a solid's faces, edges and vertices from one parametric surface, in one of two ways. A
 * surface that closes on itself is divided into two halves, and its two open boundaries are capped
 * by planes; an open surface gets a base of triangles between its corners and a planar cap between
 * each curved side and its chord. Both ways put their entities in one array whose slot numbers are
 * fixed beforehand, so entities can name each other before they exist. The boundary poles are
 * flattened in the given surface first, because the edge curves and cap planes are derived from
 * them.
 */
#include "prim/close_surface_brep.h"

#include "brep/validate/collinear_points.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_curves.h"
#include "prim/prim_entity_array.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Stores a plane and its face in plane_slot and the slot after it; when either could not be
// made, both are released and the failure reported.
int put_plane_and_face(gco_data* items, int plane_slot, plane* pl, face* f)
{
    if (!pl || !f) {
        if (pl) free_flat_record(&pl);
        if (f) free_face(&f);
        return report_prim_slot_failure(plane_slot + 1);
    }
    set_prim_slot(items, plane_slot, GCO_PLANE, pl);
    set_prim_slot(items, plane_slot + 1, GCO_FACE, f);
    return 0;
}

// Pole j of a boundary: the first (b 0) or last (1) row when c is u, column when c is v.
double* boundary_pole(psurface* s, int c, int b, int j)
{
    if (c == 1) return s->rows[b == 0 ? 0 : s->nrows - 1][j];
    return s->rows[j][b == 0 ? 0 : s->ncols - 1];
}

// Puts the poles of both open boundaries into their planes; the frames (origin, u, v) of the
// two planes. 0 or -1 with a message.
int make_close_boundary_planes(psurface* s, int c, double frames[2][9])
{
    // c is the closed direction (1 for u, 2 for v), so the open boundaries run along it and have
    // as many poles as the surface has in that direction.
    const int m = c == 1 ? s->ncols : s->nrows;
    for (int b = 0; b < 2; ++b) {
        const double* p0 = boundary_pole(s, c, b, 0);
        double x[3], y[3], z[3];
        // The x axis runs from pole 0 to the middle pole, not to the last one, because the
        // boundary is closed and its last pole coincides with the first. With 9 poles the axes
        // come from poles 0, 4 and 2; on a circle those are two opposite points and a quarter
        // point between them.
        const double* pm = boundary_pole(s, c, b, m / 2);
        for (int k = 0; k < 3; ++k) x[k] = pm[k] - p0[k];
        if (std::sqrt(dot3(x, x)) < .001) {
            print_error_msg("Error - close surface primitive boundary is degenerate\n");
            print_error_msg("This construction is not supported\n");
            return -1;
        }
        normalise_vector(x);
        const double* pq = boundary_pole(s, c, b, m > 3 ? m / 4 : m / 2 + 1 < m ? m / 2 + 1 : m - 1);
        for (int k = 0; k < 3; ++k) y[k] = pq[k] - p0[k];
        const double along = dot3(y, x);
        // Taking the part along x out of y leaves the perpendicular part. If less than .001 of it
        // remains, the three poles lie on a line and fix no plane.
        for (int k = 0; k < 3; ++k) y[k] -= along * x[k];
        if (std::sqrt(dot3(y, y)) < .001) {
            print_error_msg("Error - close surface primitive boundary is linear\n");
            print_error_msg("This construction is not supported\n");
            return -1;
        }
        normalise_vector(y);
        cross_product(x, y, z);
        const double origin[3] = {p0[0], p0[1], p0[2]};
        for (int j = 0; j < m; ++j) {
            double* pj = boundary_pole(s, c, b, j);
            if (std::fabs(diff_dot3(pj, origin, z)) > .001) {
                print_error_msg("Error for close surface primitive - non planar boundary\n");
                return -1;
            }
            const double a = diff_dot3(pj, origin, x), bb = diff_dot3(pj, origin, y);
            // A pole within .001 of the plane is replaced by its projection onto it, which makes
            // the whole boundary curve planar and not just close to it. The weight, the pole's
            // fourth value, is left as it is.
            for (int k = 0; k < 3; ++k) pj[k] = origin[k] + a * x[k] + bb * y[k];
        }
        // The stored axes don't depend on which poles were sampled, apart from the sign of the
        // normal. The coordinate axis with the smallest part along z is crossed with z, since an
        // axis nearly parallel to it would give a vanishing product. The result keeps fv x sv = z:
        // for z = (0,0,1) the axis is (1,0,0), sv is (0,1,0) and fv is (1,0,0).
        int e = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(z[k]) < std::fabs(z[e])) e = k;
        double ek[3] = {0, 0, 0}, sv[3], fv[3];
        ek[e] = 1.0;
        unit_cross_product(z, ek, sv, 1e-9);
        cross_product(sv, z, fv);
        for (int k = 0; k < 3; ++k) {
            // Poles are stored relative to the surface's origin, while the frame is kept in
            // absolute coordinates, so the origin is added here.
            frames[b][k] = s->origin[k] + origin[k];
            frames[b][3 + k] = fv[k];
            frames[b][6 + k] = sv[k];
        }
    }
    return 0;
}

// Owns the two halves of a divided surface and frees them on each way out, including a failure
// after just one was made. The faces store copies of their own, so the halves can go once the
// entities are built.
struct close_halves {
    psurface* half[2] = {nullptr, nullptr};
    ~close_halves()
    {
        for (psurface*& h : half)
            if (h) free_psurface(&h);
    }
};

// Divides s in direction c into two trimmed copies, the first over the lower part of the range; s
// itself is not changed. On failure a half already made stays in `out`, whose destructor frees it.
int split_close_surface(psurface* s, int c, close_halves* out)
{
    const int n = c == 1 ? s->ncols : s->nrows, p = c == 1 ? s->degree_u : s->degree_v;
    // With n poles of degree p the knot vector has n + p - 1 values, and the range ends at k[n -
    // 1]. For 8 poles of degree 3 that is 10 knots, with the range from k[0] to k[7].
    std::vector<double> k((size_t)n + p - 1);
    if (psurface_knot_vector(s, c, k.data()) != 0) {
        print_error_msg("Error - cannot divide surface for close primitive\n");
        return -1;
    }
    const double mid = 0.5 * (k[0] + k[n - 1]);
    double t = mid;
    // With enough poles the cut is put on the existing knot nearest the middle; otherwise it is
    // made at the middle itself. For degree 3 with knots 0 0 0 1 2 3 4 5 5 5 the middle is 2.5,
    // and the knots 2 and 3 are equally near; the strict comparison keeps the earlier one, 2.
    if (n >= 2 * p) {
        t = k[p];
        for (int j = p + 1; j <= n - 1; ++j)
            if (std::fabs(k[j] - mid) < std::fabs(t - mid)) t = k[j];
    }
    for (int h = 0; h < 2; ++h) {
        out->half[h] = copy_psurface(&s);
        if (!out->half[h]) {
            print_error_msg("Error - cannot divide surface for close primitive\n");
            return -1;
        }
    }
    const double lo[2] = {k[0], t}, hi[2] = {t, k[n - 1]};
    for (int h = 0; h < 2; ++h) {
        const int rc = c == 1 ? trim_psurface_u_range(out->half[h], lo[h], hi[h])
                              : trim_psurface_v_range(out->half[h], lo[h], hi[h]);
        if (rc != 0) {
            print_error_msg("Error - cannot divide surface for close primitive\n");
            return -1;
        }
    }
    return 0;
}

// Iso curve of constant u (direction 1) or v (2) at the normalised parameter b.
pcurve* iso_curve(const psurface* s, int constant, double b)
{
    pcurve* c = nullptr;
    if (get_nsurface_iso_pcurve(s, constant, b, 1, &c) != 0 || !c) {
        print_error_msg("Close surface - iso evaluation error at %f\n", b);
        return nullptr;
    }
    return c;
}

// The cap on the boundary at d = b; its orientation result in *s_out. 0 or -1.
int make_close_cap_face(gco_data* items, const close_halves& hv, int b, int c, const double* frame, int plane_slot,
                        int e1, int e2, int* s_out)
{
    const double* o = frame;
    const double* f = frame + 3;
    double sv[3] = {frame[6], frame[7], frame[8]}, n0[3];
    // n0 is the plane normal found from the boundary poles, whose sign depends on the way the
    // poles run. The steps below turn it to follow the open direction of the surface.
    cross_product(f, sv, n0);
    const psurface* first = hv.half[0];
    const int md = c == 1 ? first->nrows : first->ncols;
    auto pole = [&](int i) { return c == 1 ? first->rows[i][0] : first->rows[0][i]; };
    double d[3];
    // Two poles next to this boundary give the way the open parameter grows there: with 5 poles
    // across, 0 to 2 at the start and 2 to 4 at the end. With just two poles across, the same pair
    // serves both ends. Both vectors therefore point from the first boundary towards the second.
    const double* pa = b == 0 ? pole(0) : pole(md > 2 ? md - 3 : md - 2);
    const double* pb = b == 0 ? pole(md > 2 ? 2 : 1) : pole(md - 1);
    for (int k = 0; k < 3; ++k) d[k] = pb[k] - pa[k];
    // Turning sv over also turns f x sv, so from here on the plane normal points the way the open
    // parameter grows.
    if (dot3(d, n0) < 0.0)
        for (double& x : sv) x = -x;
    const int d_const = c == 1 ? 2 : 1;
    pcurve* curve[2] = {iso_curve(hv.half[0], d_const, b), nullptr};
    if (curve[0]) curve[1] = iso_curve(hv.half[1], d_const, b);
    if (!curve[0] || !curve[1]) {
        if (curve[0]) free_pcurve(&curve[0]);
        return -1;
    }
    double sum = 0.0, prev[2] = {0, 0};
    bool started = false;
    // The two boundary halves become the cap's uv curves: the poles are rewritten in place as
    // plane coordinates. That is an affine change, so the weights and knots still fit. The curve's
    // origin is added into the poles before it is zeroed; doing it the other way round would lose
    // it.
    for (pcurve* cv : curve) {
        for (int j = 0; j < cv->npoints; ++j) {
            double q[3];
            for (int k = 0; k < 3; ++k) q[k] = cv->origin[k] + cv->points[j][k];
            const double x = diff_dot3(q, o, f), y = diff_dot3(q, o, sv);
            cv->points[j][0] = x, cv->points[j][1] = y, cv->points[j][2] = 0.0;
            // Adds up minus twice the area enclosed by the pole polygon, running on from the first
            // curve into the second. The square (1,0), (0,1), (-1,0), (0,-1) and back gives -4 for
            // an area of 2, so a positive sum means a clockwise loop.
            if (started) sum += (x - prev[0]) * (y + prev[1]);
            prev[0] = x, prev[1] = y;
            started = true;
        }
        for (double& k : cv->origin) k = 0.0;
        cv->planar = 1;
    }
    int s = 1;
    // The outer loop must run anticlockwise in the plane's own axes. A clockwise one is mirrored
    // by turning sv and each y over, which also reverses the plane normal; s = -1 records that.
    if (sum > 0.0) {
        s = -1;
        for (double& x : sv) x = -x;
        for (pcurve* cv : curve)
            for (int j = 0; j < cv->npoints; ++j) cv->points[j][1] = -cv->points[j][1];
    }
    double nn[3];
    cross_product(f, sv, nn);
    const int32_t sizes[1] = {2}, edges[2] = {e1, e2}, senses[2] = {1, 1};
    // The face has to look out of the solid: against the open parameter at the first boundary,
    // along it at the second. With s = 1 the plane normal follows the parameter, so the senses are
    // -1 and 1; with s = -1 the normal is reversed and both change sign.
    face* cap = create_prim_face(0, plane_slot, 1, sizes, edges, senses, curve, b == 0 ? -s : s);
    *s_out = s;
    return put_plane_and_face(items, plane_slot,
                              create_plane(PLANE_FRAME, nn[0], nn[1], nn[2], -dot3(nn, o), o, f, sv), cap);
}

// A face over the whole parameter box of a copy of the surface, loop in box order.
int make_psurface_rect_face(gco_data* items, const psurface* s, const int32_t* edges, int surface_slot, int sense)
{
    double box[4];
    get_psurface_param_range(s, box);
    pcurve* uv[4];
    create_uv_box_loop(box[0], box[2], box[1], box[3], 0, 0, uv);
    const int32_t four[1] = {4}, senses[4] = {1, 1, -1, -1};
    // The slot gets its own copy, so the caller keeps ownership of s.
    psurface* copy = copy_psurface(const_cast<psurface**>(&s));
    if (set_prim_slot(items, surface_slot, GCO_PSURFACE, copy) != 0) {
        for (pcurve*& c : uv)
            if (c) free_pcurve(&c);
        return report_prim_slot_failure(surface_slot);
    }
    if (set_prim_slot(items, surface_slot + 1, GCO_FACE, create_prim_face(0, surface_slot, 1, four, edges, senses, uv, sense)) != 0)
        return report_prim_slot_failure(surface_slot + 1);
    return 0;
}

// Slot plan: 0 the solid, 1 to 4 the two surface halves each followed by its face, 5 to 8 the two
// cap planes each followed by its face, 9 to 14 the edges, 15 to 20 their curves in the same
// order, 21 to 24 the vertices. The numbers in the tables below are these slots, so a change to
// one means changing them all.
int build_split_close(gco_data* items, const close_halves& hv, int c, double frames[2][9])
{
    int s0 = 1, s2 = 1;
    if (make_close_cap_face(items, hv, 0, c, frames[0], 5, 11, 12, &s0) != 0 ||
        make_close_cap_face(items, hv, 1, c, frames[1], 7, 13, 14, &s2) != 0)
        return -1;
    // s0 is 1 when the first boundary runs anticlockwise about the open direction. If the boundary
    // runs along u, Su x Sv then points outwards: tangent (0,1,0) at the point (1,0,0) with Sv =
    // (0,0,1) gives (1,0,0). If it runs along v, the product has its factors exchanged and points
    // inwards, hence the minus.
    const int s1 = c == 1 ? s0 : -s0;
    // Edges in box order for the first half, closed in u or in v. Closed in u, v = 0 is boundary
    // edge 11, u at its end is the dividing edge 10, v at its end is boundary edge 13 and u = 0 is
    // the seam, edge 9.
    const int32_t l0u[4] = {11, 10, 13, 9}, l0v[4] = {9, 13, 10, 11};
    const int32_t l1u[4] = {12, 9, 14, 10}, l1v[4] = {10, 14, 9, 12};
    if (make_psurface_rect_face(items, hv.half[0], c == 1 ? l0u : l0v, 1, s1) != 0 ||
        make_psurface_rect_face(items, hv.half[1], c == 1 ? l1u : l1v, 3, s1) != 0)
        return -1;
    // Edges: (constant direction of the iso curve, parameter, half), faces, vertices.
    const int d_const = c == 1 ? 2 : 1;
    struct edge_def {
        int half, constant, faces[2], verts[2];
        double at;
    };
    // Edges 9 and 10 are the seam and the dividing curve, shared by the two halves. Edges 11 to 14
    // are the halves of the two boundaries, each shared with a cap. The second half begins where
    // the first one ends, so edge 12 runs from vertex 22 back to 21, and edge 14 from 24 back to
    // 23.
    const edge_def defs[6] = {{0, c, {2, 4}, {21, 23}, 0.0},       {0, c, {2, 4}, {22, 24}, 1.0},
                              {0, d_const, {2, 6}, {21, 22}, 0.0}, {1, d_const, {4, 6}, {22, 21}, 0.0},
                              {0, d_const, {2, 8}, {23, 24}, 1.0}, {1, d_const, {4, 8}, {24, 23}, 1.0}};
    for (int k = 0; k < 6; ++k) {
        const edge_def& d = defs[k];
        pcurve* iso = iso_curve(hv.half[d.half], d.constant, d.at);
        if (!iso) return -1;
        if (set_prim_slot(items, 15 + k, GCO_PCURVE, iso) != 0 ||
            set_prim_slot(items, 9 + k, GCO_EDGE, create_edge(EDGE_IDS, 15 + k, 2, d.faces, d.verts)) != 0)
            return report_prim_slot_failure(9 + k);
    }
    // Vertices on the first half at the ends of its ranges.
    double box[4];
    get_psurface_param_range(hv.half[0], box);
    // The vertex number counts the closed direction first: 21 and 22 are the start and end of the
    // first half on the first boundary, 23 and 24 the same on the second. Three edges meet at
    // each: the seam or dividing curve and both halves of that boundary.
    const int32_t vedges[4][3] = {{9, 11, 12}, {10, 11, 12}, {9, 13, 14}, {10, 13, 14}};
    for (int v = 0; v < 4; ++v) {
        const double cp = v % 2 == 0 ? 0.0 : 1.0, dp = v < 2 ? 0.0 : 1.0;
        const double up = c == 1 ? cp : dp, vp = c == 1 ? dp : cp;
        const double uv[2] = {box[0] + up * (box[2] - box[0]), box[1] + vp * (box[3] - box[1])};
        double pt[3];
        if (eval_psurface_points(hv.half[0], 1, uv, pt) != 0) {
            print_error_msg("Error in evaluation of split surface vertices\n");
            return -1;
        }
        if (set_prim_slot(items, 21 + v, GCO_VERTEX, create_vertex(VERTEX_EDGES, pt, 0, 3, vedges[v])) != 0)
            return report_prim_slot_failure(21 + v);
    }
    return 0;
}

// ---- the capped construction of an open surface ----



// Side i's poles in the side's own order: 0 row 0, 1 the last column, 2 the last row, 3 column 0.
std::vector<double*> side_poles(psurface* s, int i)
{
    std::vector<double*> out;
    if (i == 0 || i == 2)
        for (int c = 0; c < s->ncols; ++c) out.push_back(s->rows[i == 0 ? 0 : s->nrows - 1][c]);
    else
        for (int r = 0; r < s->nrows; ++r) out.push_back(s->rows[r][i == 3 ? 0 : s->ncols - 1]);
    return out;
}

// Kinds of the four sides (0 curved, 1 straight, 2 zero length), the poles moved onto their
// lines or into their planes, and each curved side's frame. 0 or -1 with a message.
int classify_close_boundary_sides(psurface* s, int* kinds, double frames[4][9])
{
    // A corner pole belongs to two sides, so a side handled later can move a corner that an
    // earlier one has already placed. The order of this list therefore affects the final corners.
    for (int i : {0, 2, 3, 1}) {
        std::vector<double*> poles = side_poles(s, i);
        const int m = (int)poles.size();
        std::vector<double> pts(3 * (size_t)m), t((size_t)m), w((size_t)m);
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < 3; ++k) pts[3 * j + k] = poles[j][k];
        double o[3], d[3], b[3];
        int far = 0;
        // The result selects the kind: 1 when the poles lie on a line within .001, negative when
        // they have no extent, and otherwise the side is curved and is tested for a plane.
        const int line = check_points_collinear(pts.data(), m, .001, o, d, t.data(), &far);
        if (line == 1) {
            for (int j = 0; j < m; ++j)
                for (int k = 0; k < 3; ++k) poles[j][k] = o[k] + t[j] * d[k];
            kinds[i] = 1;
            continue;
        }
        if (line < 0) {
            for (int j = 1; j < m; ++j)
                for (int k = 0; k < 3; ++k) poles[j][k] = o[k];
            kinds[i] = 2;
            continue;
        }
        if (points_coplanar_with_line(pts.data(), m, .001, o, d, t.data(), far, b, w.data()) != 1) {
            print_error_msg("Error for close surface primitive - non planar boundary\n");
            return -1;
        }
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < 3; ++k) poles[j][k] = o[k] + t[j] * d[k] + w[j] * b[k];
        kinds[i] = 0;
        // The frame is filled in just for curved sides; the entries of the other sides stay unset
        // and must not be read. It is in absolute coordinates, so the surface origin is added.
        for (int k = 0; k < 3; ++k) {
            frames[i][k] = s->origin[k] + o[k];
            frames[i][3 + k] = d[k];
            frames[i][6 + k] = b[k];
        }
    }
    return 0;
}

// Sense of the surface face: by the first curved side, the face is reversed when that side's
// chord lies on the side of the surface normal at the side's first corner; with no curved side,
// the face's normal at the middle of the surface points away from the middle of the base.
int get_close_surface_sense(const psurface* s, const int* kinds)
{
    const int nr = s->nrows - 1, nc = s->ncols - 1;
    int first = -1;
    for (int i = 0; i < 4 && first < 0; ++i)
        if (kinds[i] == 0) first = i;
    if (first >= 0) {
        // For each side: its first corner in loop order, the next pole along the side, the
        // neighbouring pole inwards, and the corner at the other end. The order makes ba x ca
        // point along Su x Sv at all four corners; on side 1, for example, it is Sv x -Su.
        const int idx[4][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {0, nc}},
                                  {{0, nc}, {1, nc}, {0, nc - 1}, {nr, nc}},
                                  {{nr, nc}, {nr, nc - 1}, {nr - 1, nc}, {nr, 0}},
                                  {{nr, 0}, {nr - 1, 0}, {nr, 1}, {0, 0}}};
        const double* p[4];
        for (int k = 0; k < 4; ++k) p[k] = s->rows[idx[first][k][0]][idx[first][k][1]];
        double ba[3], ca[3], da[3], w[3];
        for (int k = 0; k < 3; ++k) ba[k] = p[1][k] - p[0][k], ca[k] = p[2][k] - p[0][k], da[k] = p[3][k] - p[0][k];
        cross_product(ba, ca, w);
        // The body lies between the surface and the chord, so a normal that leans towards the
        // chord points inwards. With the corner at the origin, the next pole at (0,0,1), the
        // inward one at (0,1,0) and the far corner at (2,0,0), w is (-1,0,0) and the product -2,
        // which gives sense 1.
        return dot3(da, w) > 0.0 ? -1 : 1;
    }
    // No curved side: the sign of the volume that the surface (normal Su x Sv) and the base
    // triangles enclose, the base taken against the surface's boundary loop.
    double box[4];
    get_psurface_param_range(s, box);
    const int steps = 32;
    double flux = 0.0;
    for (int a = 0; a < steps; ++a)
        for (int b = 0; b < steps; ++b) {
            const double uv[2] = {box[0] + (a + 0.5) / steps * (box[2] - box[0]),
                                  box[1] + (b + 0.5) / steps * (box[3] - box[1])};
            double d[9], n[3];
            // A sample that can't be evaluated is left out of the sum. The result is used just for
            // its sign, so a coarse 32 by 32 midpoint sum is enough.
            if (eval_nsurface_point_derivs(s, 1, uv, d) != 0) continue;
            cross_product(d + 3, d + 6, n);
            flux += dot3(d, n);
        }
    // By the divergence theorem the volume is a third of the integral of S . (Su x Sv); this
    // factor turns the sum of samples into that integral.
    flux *= (box[2] - box[0]) * (box[3] - box[1]) / (steps * steps) / 3.0;
    double c[4][3];
    const double* poles[4] = {s->rows[0][0], s->rows[0][nc], s->rows[nr][nc], s->rows[nr][0]};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j) c[k][j] = s->origin[j] + poles[k][j];
    auto tet = [](const double* p, const double* q, const double* r) {
        double x[3];
        cross_product(q, r, x);
        return dot3(p, x) / 6.0;
    };
    // The base triangles go round against the surface's own loop, which closes the shell. A dome
    // over a square with its normal upwards thus gives a positive volume and sense 1; a surface
    // lying flat on its base gives about zero, and sense 1 unless rounding makes it negative.
    const double volume = flux + tet(c[0], c[2], c[1]) + tet(c[0], c[3], c[2]);
    return volume < 0.0 ? -1 : 1;
}

// Slot numbers for the capped construction, worked out from the kinds of the four sides: a counts
// the curved sides, z those of zero length, ne the edges, and e0 and v0 are the first edge and
// vertex slots. Edges come in the order boundaries, chords, diagonal. The numbers are valid once
// the kinds, counts and positions are all set.
struct capped_layout {
    int kinds[4];
    int a = 0, z = 0, ne = 0, e0 = 0, v0 = 0;
    int position[4];  // among the sides of non-zero length, -1 for a zero-length side
    int curved[4];    // among the curved sides, -1 for the others
    int boundary(int i) const { return position[i] < 0 ? 0 : e0 + position[i]; }
    int chord(int i) const { return e0 + (4 - z) + curved[i]; }
    int base_edge(int i) const { return kinds[i] == 0 ? chord(i) : boundary(i); }
    int diagonal() const { return z == 0 ? e0 + a + 4 : 0; }
    int triangle(int i) const { return (i < 2 || z == 1) ? 4 : 6; }
    int cap_face(int i) const { return 8 - 2 * z + 2 * curved[i]; }
    // Vertex v0 + position is the corner where a side begins in loop order. Sides 2 and 3,
    // however, have curves that run against the loop, so they start at the following corner. The
    // remainder wraps that corner round to the first vertex, for side 3 and for side 2 when side 3
    // has no length.
    int start_vertex(int i) const
    {
        const int j = position[i];
        if (i < 2) return v0 + j;
        if (i == 3 || kinds[3] == 2) return v0 + ((j + 1) % (4 - z));
        return v0 + j + 1;
    }
    int end_vertex(int i) const
    {
        const int j = position[i];
        if (i < 2) return v0 + j + 1;
        return v0 + j;
    }
};

// Makes one half of a four-cornered base: triangle 1 has corners 0, 1, 2 with sides 0 and 1,
// triangle 2 has corners 0, 2, 3 with sides 2 and 3. The diagonal runs from corner 0 to 2, so
// triangle 1 uses it backwards and triangle 2 forwards. `corners` holds four absolute points.
int make_close_base_triangle(gco_data* items, const psurface* s, const capped_layout& L, int tri, int plane_slot,
                             int sense, const double* corners)
{
    int pk[3] = {0, 1, 2};
    int32_t loop[3] = {L.base_edge(0), L.base_edge(1), L.diagonal()}, dirs[3] = {1, 1, -1};
    if (tri == 2) {
        pk[1] = 2, pk[2] = 3;
        loop[0] = L.diagonal(), loop[1] = L.base_edge(2), loop[2] = L.base_edge(3);
        dirs[0] = 1, dirs[1] = -1, dirs[2] = -1;
    }
    // The triangle is turned round by reversing its loop, not by the face's sense. Triangle 1 then
    // runs 0, 2, 1 over the diagonal forwards and sides 1 and 0 backwards. The plane normal is
    // computed from the exchanged corners and turns with them.
    if (sense < 1) {
        std::swap(pk[1], pk[2]);
        std::swap(loop[0], loop[2]);
        std::swap(dirs[0], dirs[2]);
        for (int32_t& d : dirs) d = -d;
    }
    const double* p0 = &corners[3 * pk[0]];
    double x[3], y[3], n[3], xa[3], ya[3];
    for (int k = 0; k < 3; ++k) x[k] = corners[3 * pk[1] + k] - p0[k], y[k] = corners[3 * pk[2] + k] - p0[k];
    if (unit_cross_product(x, y, n, .001) != 0) {
        print_error_msg("Error in generation of close base plane\n");
        print_error_msg("Degenerate edge or included angle of base is < .05 degrees\n");
        return -1;
    }
    // Picks the coordinate axis with the smallest part along the normal, so that the cross product
    // can't vanish. The axes xa and ya then form a right-handed frame with n.
    int m = std::fabs(n[1]) > std::fabs(n[0]) ? 0 : 1;
    if (std::fabs(n[m]) > std::fabs(n[2])) m = 2;
    double e[3] = {0, 0, 0};
    e[m] = 1.0;
    if (unit_cross_product(n, e, xa, .001) != 0 || unit_cross_product(n, xa, ya, .001) != 0) {
        print_error_msg("Error in generation of close base plane\n");
        return -1;
    }
    double uv[3][2];
    for (int c = 0; c < 3; ++c) {
        uv[c][0] = diff_dot3(&corners[3 * pk[c]], p0, xa);
        uv[c][1] = diff_dot3(&corners[3 * pk[c]], p0, ya);
    }
    pcurve* lines[3];
    for (int c = 0; c < 3; ++c)
        lines[c] = create_uv_boundary_line(uv[c][0], uv[c][1], uv[(c + 1) % 3][0], uv[(c + 1) % 3][1], 0, 0);
    const int32_t sizes[1] = {3};
    (void)s;
    face* f = create_prim_face(0, plane_slot, 1, sizes, loop, dirs, lines, 1);
    return put_plane_and_face(items, plane_slot, create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, p0), p0, xa, ya), f);
}

// Makes the base when exactly one side has zero length. Two neighbouring corners then coincide and
// three distinct ones remain, so a single triangle closes the base and no diagonal is needed. Here
// the orientation is passed on as the face's sense, and the loop keeps its direction.
int make_close_base_single_triangle(gco_data* items, const capped_layout& L, int plane_slot, int sense,
                                    const double* corners)
{
    const int* kinds = L.kinds;
    const double* c0 = corners;
    double f1[3], f2[3], n[3], y[3];
    // Chooses two distinct corners besides corner 0. If side 0 has no length, corner 1 equals
    // corner 0 and 2 and 3 are taken; if it is side 1, corners 1 and 2 coincide and 1 and 3 are
    // taken; otherwise 1 and 2 serve.
    const int to1 = kinds[0] == 2 ? 2 : 1, to2 = (kinds[0] == 2 || kinds[1] == 2) ? 3 : 2;
    for (int k = 0; k < 3; ++k) f1[k] = corners[3 * to1 + k] - c0[k], f2[k] = corners[3 * to2 + k] - c0[k];
    if (normalise_vector(f1) != 0 || unit_cross_product(f1, f2, n, .001) != 0 || unit_cross_product(n, f1, y, .001) != 0) {
        print_error_msg("Error in generation of close base plane\n");
        return -1;
    }
    double uv[4][2], sum = 0.0;
    for (int c = 0; c < 4; ++c) uv[c][0] = diff_dot3(&corners[3 * c], c0, f1), uv[c][1] = diff_dot3(&corners[3 * c], c0, y);
    for (int c = 0; c < 4; ++c) sum += (uv[(c + 1) % 4][0] - uv[c][0]) * (uv[(c + 1) % 4][1] + uv[c][1]);
    if (sum > 0.0) {
        for (double& k : y) k = -k;
        for (auto& p : uv) p[1] = -p[1];
    }
    int32_t loop[3], dirs[3];
    pcurve* lines[3];
    int m = 0;
    for (int i = 0; i < 4; ++i) {
        if (kinds[i] == 2) continue;
        // For a curved side the base is bounded by the chord, and for a straight one by the
        // boundary edge itself. Either runs with the loop on sides 0 and 1 and against it on sides
        // 2 and 3.
        loop[m] = L.base_edge(i);
        dirs[m] = i < 2 ? 1 : -1;
        lines[m++] = create_uv_boundary_line(uv[i][0], uv[i][1], uv[(i + 1) % 4][0], uv[(i + 1) % 4][1], 0, 0);
    }
    const int32_t sizes[1] = {3};
    face* f = create_prim_face(0, plane_slot, 1, sizes, loop, dirs, lines, sense);
    return put_plane_and_face(items, plane_slot, create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, c0), c0, f1, y), f);
}

// Makes the planar face between a curved side and its chord. The loop has two edges: the boundary
// forwards, then the chord backwards, which closes it because both edges start and end at the same
// vertices.
int make_close_side_cap_face(gco_data* items, psurface* s, const capped_layout& L, int i, const double* frame,
                             int sense)
{
    const double* o = frame;
    // y is the frame's third vector reversed. A curve on the positive side of its chord is then
    // run anticlockwise: (0,0), (1,-1), (2,0) and straight back.
    const double x[3] = {frame[3], frame[4], frame[5]}, y[3] = {-frame[6], -frame[7], -frame[8]};
    double n[3];
    cross_product(x, y, n);
    std::vector<double*> poles = side_poles(s, i);
    const int m = (int)poles.size();
    std::vector<double> uvp(4 * (size_t)m);
    for (int j = 0; j < m; ++j) {
        double q[3];
        for (int k = 0; k < 3; ++k) q[k] = s->origin[k] + poles[j][k];
        uvp[4 * j] = diff_dot3(q, o, x);
        uvp[4 * j + 1] = diff_dot3(q, o, y);
        uvp[4 * j + 2] = 0.0;
        uvp[4 * j + 3] = poles[j][3];  // the side's own weights: the uv curve follows the rational edge
    }
    const int dir = (i == 0 || i == 2) ? 1 : 2;
    const int deg = dir == 1 ? s->degree_u : s->degree_v;
    // The uv curve takes the surface's own degree and knots in this direction, so it has the same
    // parameter as the side that it stands for.
    std::vector<double> knots((size_t)m + deg - 1);
    psurface_knot_vector(s, dir, knots.data());
    const double origin[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
    pcurve* uv[2] = {create_pcurve(PCURVE_NURBS, deg, m, uvp.data(), knots.data(), origin, 0, ext, 0, s->rational, 0, 0, 1),
                     create_uv_boundary_line(uvp[4 * (m - 1)], uvp[4 * (m - 1) + 1], uvp[0], uvp[1], 1, 1)};
    const int32_t sizes[1] = {2}, edges[2] = {L.boundary(i), L.chord(i)}, dirs[2] = {1, -1};
    const int slot = L.cap_face(i) - 1;
    face* f = create_prim_face(0, slot, 1, sizes, edges, dirs, uv, sense);
    return put_plane_and_face(items, slot, create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, o), o, x, y), f);
}

// Fills the slots after the solid. The boundary edges must come first, as the chords, diagonal and
// vertices take their points from `corners`. That list has one point for each side of non-zero
// length, in vertex order.
int build_capped_close(gco_data* items, psurface* s, const capped_layout& L, double frames[4][9])
{
    // Edges first: they give the corner points that the base faces need.
    std::vector<double> corners;
    std::vector<double> corner_of_side(12, 0.0);
    for (int i = 0; i < 4; ++i) {
        if (L.kinds[i] == 2) continue;
        const int constant = (i == 0 || i == 2) ? 2 : 1;
        const double at = (i == 1 || i == 2) ? 1.0 : 0.0;
        pcurve* c = iso_curve(s, constant, at);
        if (!c) return -1;
        // Picks the end of the curve that is the side's first corner in loop order: the first pole
        // on sides 0 and 1, the last one on sides 2 and 3, whose curves run against the loop.
        const int pole = i < 2 ? 0 : c->npoints - 1;
        double corner[3];
        for (int k = 0; k < 3; ++k) corner[k] = c->origin[k] + c->points[pole][k];
        corners.insert(corners.end(), corner, corner + 3);
        const int slot = L.boundary(i);
        // Face 2 is the surface. A curved side borders its own cap, while a straight one borders
        // the base triangle directly and needs neither chord nor cap.
        const int32_t faces[2] = {2, L.kinds[i] == 0 ? L.cap_face(i) : L.triangle(i)};
        const int32_t verts[2] = {L.start_vertex(i), L.end_vertex(i)};
        if (set_prim_slot(items, slot + L.ne, GCO_PCURVE, c) != 0 ||
            set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + L.ne, 2, faces, verts)) != 0)
            return report_prim_slot_failure(slot);
    }
    auto corner = [&](int vertex) { return &corners[3 * (size_t)(vertex - L.v0)]; };
    for (int i = 0; i < 4; ++i) {
        if (L.kinds[i] != 0) continue;
        const int slot = L.chord(i);
        const int32_t faces[2] = {L.triangle(i), L.cap_face(i)};
        const int32_t verts[2] = {L.start_vertex(i), L.end_vertex(i)};
        const double* a = corner(verts[0]);
        const double* b = corner(verts[1]);
        if (set_prim_slot(items, slot + L.ne, GCO_STRING,
                          create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END)) != 0 ||
            set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + L.ne, 2, faces, verts)) != 0)
            return report_prim_slot_failure(slot);
    }
    // Four corners need not lie in one plane, so the base is divided along the line from corner 0
    // to corner 2, and triangles 4 and 6 share this edge.
    if (L.z == 0) {
        const int slot = L.diagonal();
        const int32_t faces[2] = {4, 6}, verts[2] = {L.v0, L.v0 + 2};
        const double* a = corner(L.v0);
        const double* b = corner(L.v0 + 2);
        if (set_prim_slot(items, slot + L.ne, GCO_STRING,
                          create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END)) != 0 ||
            set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + L.ne, 2, faces, verts)) != 0)
            return report_prim_slot_failure(slot);
    }
    // Faces.
    const int sense = get_close_surface_sense(s, L.kinds);
    // The loop keeps four entries in all cases; a zero-length side is entered as edge 0.
    const int32_t edges[4] = {L.boundary(0), L.boundary(1), L.boundary(2), L.boundary(3)};
    if (make_psurface_rect_face(items, s, edges, 1, sense) != 0) return -1;
    // Corner points by corner number 0 .. 3 (a zero-length side's two corners coincide).
    double by_corner[12];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) {
            const double* p = c == 0 ? s->rows[0][0] : c == 1 ? s->rows[0][s->ncols - 1]
                            : c == 2 ? s->rows[s->nrows - 1][s->ncols - 1] : s->rows[s->nrows - 1][0];
            by_corner[3 * c + k] = s->origin[k] + p[k];
        }
    if (L.z == 0) {
        // The base gets the opposite sense to the surface, since it closes the body from the other
        // side.
        if (make_close_base_triangle(items, s, L, 1, 3, -sense, by_corner) != 0 ||
            make_close_base_triangle(items, s, L, 2, 5, -sense, by_corner) != 0)
            return -1;
    } else if (make_close_base_single_triangle(items, L, 3, -sense, by_corner) != 0) {
        return -1;
    }
    // Sides 2 and 3 run against the surface's loop, which reverses their cap's own loop as well,
    // so they take the opposite sense to sides 0 and 1.
    for (int i = 0; i < 4; ++i)
        if (L.kinds[i] == 0 && make_close_side_cap_face(items, s, L, i, frames[i], i < 2 ? -sense : sense) != 0) return -1;
    // Vertices.
    for (int i = 0; i < 4; ++i) {
        if (L.kinds[i] == 2) continue;
        std::vector<int32_t> list = {L.boundary(i)};
        if (L.kinds[i] == 0) list.push_back(L.chord(i));
        int before = (i + 3) % 4;
        // The side before this corner may have no length; then the one before that ends here. One
        // step back is enough because at most one side is of that kind.
        if (L.kinds[before] == 2) before = (i + 2) % 4;
        list.push_back(L.boundary(before));
        if (L.kinds[before] == 0) list.push_back(L.chord(before));
        // The diagonal ends at corners 0 and 2 alone. With four curved sides, corner 0 lists edges
        // 15, 19, 18, 22 and 23: two boundaries, their two chords and the diagonal.
        if ((i == 0 || i == 2) && L.z == 0) list.push_back(L.diagonal());
        const int slot = L.v0 + L.position[i];
        if (set_prim_slot(items, slot, GCO_VERTEX,
                          create_vertex(VERTEX_EDGES, corner(slot), 0, (int)list.size(), list.data())) != 0)
            return report_prim_slot_failure(slot);
    }
    return 0;
}

}  // namespace

// Builds the solid for a surface that is open both ways. It returns 0 and hands the entity array
// to the caller, or -1 with the outputs left as they were. The poles of s are moved onto their
// lines and planes.
int create_pclos_brep_capped(gco_data psol_entry, psurface* s, gco_data** out_items, int* out_count)
{
    capped_layout L;
    double frames[4][9];
    if (classify_close_boundary_sides(s, L.kinds, frames) != 0) return -1;
    for (int i = 0; i < 4; ++i) {
        L.a += L.kinds[i] == 0;
        L.z += L.kinds[i] == 2;
    }
    if (L.z > 1) {
        print_error_msg("Close primitive surface has %d zero length edges\n", L.z);
        print_error_msg("This construction is not supported\n");
        return -1;
    }
    for (int i = 0, p = 0, c = 0; i < 4; ++i) {
        L.position[i] = L.kinds[i] == 2 ? -1 : p++;
        L.curved[i] = L.kinds[i] == 0 ? c++ : -1;
    }
    // Without zero-length sides there are 4 boundaries, a chords and the diagonal; one such side
    // removes a boundary and the diagonal. Faces take slots 1 to 2nf in pairs with their surfaces,
    // then come ne edges, ne curves and the vertices. With a = 4 and z = 0 this gives nf = 7, ne =
    // 9, e0 = 15, v0 = 33 and 37 slots.
    L.ne = L.a - 2 * L.z + 5;
    L.e0 = 2 * L.a - 2 * L.z + 7;
    L.v0 = 4 * L.a - 6 * L.z + 17;
    const int count = 4 * L.a - 7 * L.z + 21, nf = L.a - L.z + 3;
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    std::vector<int32_t> faces((size_t)nf);
    for (int f = 0; f < nf; ++f) faces[f] = 2 * f + 2;
    if (set_prim_solid_slot(items, 0, nf, faces.data()) != 0 || build_capped_close(items, s, L, frames) != 0) {
        // An empty slot 0 means that the solid itself was not stored, which is reported here.
        if (!items[0].data) report_prim_slot_failure(0);
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_count = count;
    *out_items = items;
    return 0;
}

// Sets *direction to 2 when the first and last rows coincide (closed in v), to 1 when the columns
// do (closed in u), or to 0. Rows are tested first, so a surface closed both ways counts as closed
// in v. The last row or column is then made equal to the first; weights are neither compared nor
// copied.
void test_close_surface_closure(psurface* s, int* direction)
{
    // The tolerance applies to each coordinate by itself and shrinks as units_factor grows: .1 at
    // 1, about .0039 at 25.4.
    const double tol = .1 / units_factor;
    auto differ = [&](const double* a, const double* b) {
        for (int k = 0; k < 3; ++k)
            if (std::fabs(a[k] - b[k]) > tol) return true;
        return false;
    };
    bool rows_equal = true;
    for (int i = 0; i < s->ncols && rows_equal; ++i) rows_equal = !differ(s->rows[0][i], s->rows[s->nrows - 1][i]);
    if (rows_equal) {
        for (int i = 0; i < s->ncols; ++i)
            for (int k = 0; k < 3; ++k) s->rows[s->nrows - 1][i][k] = s->rows[0][i][k];
        *direction = 2;
        return;
    }
    bool cols_equal = true;
    for (int j = 0; j < s->nrows && cols_equal; ++j) cols_equal = !differ(s->rows[j][0], s->rows[j][s->ncols - 1]);
    if (cols_equal) {
        for (int j = 0; j < s->nrows; ++j)
            for (int k = 0; k < 3; ++k) s->rows[j][s->ncols - 1][k] = s->rows[j][0][k];
        *direction = 1;
        return;
    }
    *direction = 0;
}

// Builds the solid for a surface closed in direction c. The boundaries are flattened before the
// division so that both halves inherit the corrected poles and meet the cap planes.
int create_pclos_brep_split(gco_data psol_entry, psurface* s, int c, gco_data** out_items, int* out_count)
{
    double frames[2][9];
    if (make_close_boundary_planes(s, c, frames) != 0) return -1;
    close_halves hv;
    if (split_close_surface(s, c, &hv) != 0) {
        print_error_msg("Error - failure to split close primitive surface\n");
        return -1;
    }
    // One solid, four faces with their surfaces, six edges with their curves and four vertices: 1
    // + 8 + 12 + 4 = 25.
    const int count = 25;
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    const int32_t faces[4] = {2, 4, 6, 8};
    if (set_prim_solid_slot(items, 0, 4, faces) != 0 || build_split_close(items, hv, c, frames) != 0) {
        if (!items[0].data) report_prim_slot_failure(0);
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_count = count;
    *out_items = items;
    return 0;
}

// Makes the entities for a close primitive from the psurface that its record names by index. It
// returns 0 with the array in *out_items, or nonzero with null and 0 there. It works on the stored
// surface's own poles, not on a copy.
int create_pclos_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const pclos* rec = ps ? static_cast<const pclos*>(ps->sub) : nullptr;
    // An index of 0 or below counts as no surface, as does a missing record.
    const int id = rec ? rec->option1 : 0;
    gco_data* se = id > 0 ? &entries[id] : nullptr;
    if (!se || se->he_id < 0 || !se->header || !se->data || se->header->type != GCO_PSURFACE) {
        print_error_msg("Close primitive entity %d is not a psurface\n", id);
        return -1;
    }
    psurface* s = static_cast<psurface*>(se->data);
    int rc = -1;
    // These arrays just test whether knot vectors can be had; their values are not used further.
    // They are sized before the pole counts are checked, so the lower bound of 1 keeps a negative
    // count from turning into a huge size.
    std::vector<double> ku((size_t)std::max(1, s->ncols + s->degree_u - 1)),
        kv((size_t)std::max(1, s->nrows + s->degree_v - 1));
    if (!s->rows || s->ncols < 2 || s->nrows < 2 || psurface_knot_vector(s, 1, ku.data()) != 0 ||
        psurface_knot_vector(s, 2, kv.data()) != 0) {
        print_error_msg("Close primitive surface %d has no usable knot vectors\n", id);
    } else {
        int direction = 0;
        test_close_surface_closure(s, &direction);
        rc = direction > 0 ? create_pclos_brep_split(psol_entry, s, direction, out_items, out_count)
                           : create_pclos_brep_capped(psol_entry, s, out_items, out_count);
    }
    if (rc != 0) {
        // When no solid could be made, the surface is marked normal, so that it stands as an
        // entity in its own right.
        se->header->state = 'n';
        print_info_msg("Close surface gco id %d reset to normal\n", id);
    }
    return rc;
}
