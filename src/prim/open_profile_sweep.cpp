// Open-profile rotational sweeps over a full turn. The profile's n curves run from joint 0
// to joint n; an end closer than .25 / units_factor to the axis (along r) is a pole and is
// snapped onto the axis in the caller's curve, an end off the axis is closed by a disc.
// Slots relative to the solid's base B (f0, f1 the end flags, e = f0 + f1, F = 2n + e):
//   0 the solid; 2 the start disc (f0); 2f0 + 2i + 2 the first half (0 .. pi) of curve i;
//   2f0 + 2n + 2 the end disc (f1); 2(n + e) + 2i + 2 the second half of curve i (each face's
//   surface in the slot before it); from E0 = 2F + 1 the edges G0(i), A1(k), Gpi(i), A2(k)
//   (arcs only at joints off the axis), their curves 4n + 2e - 2 slots later, and from
//   12n + 6e - 3 the vertices W0(k) of every joint, then Wpi(k) of the joints off the axis.
#include "prim/open_profile_sweep.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/prim_entity_array.h"
#include "prim/rotational_sweep.h"

#include <cmath>
#include <vector>

namespace {

// Half a turn in radians. The full-turn builder uses it to split the sweep into two halves.
const double open_pi = 4.0 * std::atan(1.0);

// Projects p onto the axis: h is the signed distance of p from point1 along point2, and the foot
// lies that far along. This is the perpendicular foot only while point2 has unit length.
void axis_foot(const prswp* rec, const double* p, double* foot)
{
    const double h = diff_dot3(p, rec->point1, rec->point2);
    for (int k = 0; k < 3; ++k) foot[k] = rec->point1[k] + h * rec->point2[k];
}

// Moves the start (end 0) or the end (1) of the caller's curve onto the foot.
void snap_contour_end_to_axis(int end, gco_data* entries, int id, const double* foot)
{
    // Only strings and pcurves are edited here. For other types the caller's curve stays as it is,
    // and only the joint kept in the profile moves to the foot.
    const int type = sweep_curve_type(entries, id);
    if (type == GCO_STRING) {
        string_section& sec = static_cast<string*>(entries[id].data)->sections[0];
        copy3(foot, sec.points[end == 0 ? 0 : sec.npoints - 1]);
    } else if (type == GCO_PCURVE) {
        pcurve** address = reinterpret_cast<pcurve**>(&entries[id].data);
        // A trimmed curve's end need not be its first or last pole, so the trim is applied first.
        // The record is then read again through its address, because the trim call gets that
        // address and may put another record there.
        if ((*address)->trim == 1) trim_pcurve_to_range(address);
        pcurve* c = *address;
        double* pole = c->points[end == 0 ? 0 : c->npoints - 1];
        // Poles are stored relative to the curve's origin, so the origin is taken off the foot.
        // With an origin at x = 10 and a foot at x = 12 the pole gets x = 2.
        for (int k = 0; k < 3; ++k) pole[k] = foot[k] - c->origin[k];
    }
}

// Side sign and local circle frame of a profile, from the middle of the first curve's chord,
// or the curve's own middle for a single curve between two poles; then the solid slot b of
// nf faces (b + 2, b + 4, ...). 0 or -1 with a message.
int start_open_solid(gco_data* items, int b, int he_id, const prswp* rec, gco_data* entries, const cont_dom* dom,
                     const open_profile& pf, const double* r, const double* nrm, int nf, double* frame, int* side)
{
    const double* joints = pf.joints.data();
    double mref[3];
    for (int k = 0; k < 3; ++k) mref[k] = 0.5 * (joints[k] + joints[3 + k]);
    // With poles at both ends of a single curve the chord lies on the axis, so its middle shows no
    // side. The point at parameter .5 of the curve is used instead.
    if (pf.n == 1 && pf.flags[0] + pf.flags[1] == 0) {
        const double half = 0.5;
        eval_gco_curve(entries, dom->curves[0], 1, &half, 1, mref);
    }
    make_sweep_local_frame(rec, r, nrm, mref, frame, side);
    std::vector<int32_t> faces((size_t)nf);
    // Each face slot follows the slot of its surface, so faces sit two apart: nf = 3 gives b + 2,
    // b + 4 and b + 6. The solid names them here before they exist, so the builders must fill
    // exactly these slots.
    for (int f = 0; f < nf; ++f) faces[f] = b + 2 * f + 2;
    const int32_t counts[1] = {nf};
    if (set_prim_slot(items, b, GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, counts, faces.data())) != 0)
        return report_prim_slot_failure(b);
    items[b].he_id = he_id;
    items[b].header->state = 'n';
    return 0;
}

}  // namespace

int prepare_open_profile(const prswp* rec, gco_data* entries, const cont_dom* dom, const double* r,
                         open_profile* out)
{
    // The profile needs at least one curve, because the last joint is read from curves[n - 1].
    const int n = dom->ncurves;
    out->n = n;
    out->joints.assign(3 * ((size_t)n + 1), 0.0);
    for (int k = 0; k <= n; ++k) {
        // Joint k is the start of curve k, and the last joint is the end of the last curve. For n
        // = 2 that is t = 0 on curves 0 and 1, then t = 1 on curve 1. The end of an inner curve is
        // not compared with the next start, so the curves must already be chained in order.
        const int id = dom->curves[k < n ? k : n - 1];
        const double t = k < n ? 0.0 : 1.0;
        const int type = sweep_curve_type(entries, id);
        // The type is tested first, so a curve of an unsupported type is never evaluated. A failed
        // evaluation ends in the same message.
        if ((type != GCO_STRING && type != GCO_PCURVE && type != GCO_CONIC) ||
            eval_gco_curve(entries, id, 1, &t, 1, &out->joints[3 * k]) != 0) {
            print_error_msg("Unsupported srev generator type %d\n", type < 0 ? -type : type);
            return -1;
        }
    }
    const double tol = .25 / units_factor;
    for (int end = 0; end < 2; ++end) {
        double* p = &out->joints[3 * (end == 0 ? 0 : n)];
        // Flag 1 means off the axis. Only the component along r counts, which is the distance to
        // the axis when the profile lies in the plane of the axis and r. With units_factor 1, a
        // joint at .2 becomes a pole, while one at .25 or more gets a disc.
        out->flags[end] = std::fabs(diff_dot3(p, rec->point1, r)) >= tol ? 1 : 0;
        if (out->flags[end]) continue;
        double foot[3];
        axis_foot(rec, p, foot);
        // The stored joint and the caller's curve must move together: vertices are built from the
        // joint and edges from copies of the curve.
        copy3(foot, p);
        snap_contour_end_to_axis(end, entries, dom->curves[end == 0 ? 0 : n - 1], foot);
    }
    return 0;
}

// Fills the slots in the order faces, edges, vertices. The records refer to each other by slot
// number, so an entry may name a slot that is filled later. A failure returns at once and leaves
// the slots already filled in the array, so the caller has to release them.
int create_open_prswp_full_turn_solid(gco_data* items, int b, int he_id, const prswp* rec, gco_data* entries,
                                      const cont_dom* dom, const open_profile& pf, const double* r,
                                      const double* nrm)
{
    const int n = pf.n, f0 = pf.flags[0], f1 = pf.flags[1], e = f0 + f1;
    const int32_t* ids = dom->curves;
    const double* P = pf.joints.data();
    double frame[9], turn[12];
    int s = 1;
    if (start_open_solid(items, b, he_id, rec, entries, dom, pf, r, nrm, 2 * n + e, frame, &s) != 0) return -1;
    make_axis_rotation_transform(rec->point1, rec->point2, open_pi, turn);
    // The edges are 2n profile curves (two copies of each) and 2(n - 1 + e) arcs, two for each
    // joint off the axis. For n = 1 and e = 2 there are 4 faces and 6 edges: e0 = b + 9, the
    // curves start at b + 15 and v0 = b + 21.
    const int nf = 2 * n + e, ne = 4 * n + 2 * e - 2;
    const int e0 = b + 2 * nf + 1, v0 = b + 12 * n + 6 * e - 3;
    // Inner joints count as off the axis without a test; only the two ends can be poles.
    auto off = [&](int k) { return (k > 0 && k < n) || (k == 0 && f0) || (k == n && f1); };
    auto g0 = [&](int i) { return e0 + i; };
    auto gpi = [&](int i) { return e0 + 2 * n + e - 1 + i; };
    // A pole has no arc, so 0 stands in the face loop for the missing side. The term f0 - 1 closes
    // the gap at the start: the first arc takes slot e0 + n whether it belongs to joint 0 or,
    // after a pole, to joint 1.
    auto a1 = [&](int k) { return off(k) ? e0 + n + f0 + k - 1 : 0; };
    auto a2 = [&](int k) { return off(k) ? e0 + 3 * n + e - 2 + f0 + k : 0; };
    auto w0 = [&](int k) { return v0 + k; };
    // A pole does not move under the rotation, so both copies of its curve share the vertex of the
    // first ring.
    auto wpi = [&](int k) { return off(k) ? v0 + n + f0 + k : v0 + k; };
    auto first = [&](int i) { return b + 2 * f0 + 2 * i + 2; };
    auto second = [&](int i) { return b + 2 * (n + e) + 2 * i + 2; };
    // These slots hold discs only when the matching flag is set. With f1 = 0, end_disc equals
    // second(0), so it must not be used without testing the flag.
    const int start_disc = b + 2, end_disc = b + 2 * f0 + 2 * n + 2;
    // Faces.
    for (int end = 0; end < 2; ++end) {
        if (!pf.flags[end]) continue;
        const int k = end == 0 ? 0 : n;
        const int32_t edges[2] = {a1(k), a2(k)};
        plane* pl = nullptr;
        face* f = nullptr;
        const int slot = end == 0 ? start_disc : end_disc;
        // The two discs get opposite senses because the solid lies on opposite sides of them along
        // the axis.
        create_sweep_disc_face(rec, b, slot - 1, edges, end == 0 ? s : -s, &P[3 * k], r, &pl, &f);
        if (set_prim_slot(items, slot - 1, GCO_PLANE, pl) != 0 || set_prim_slot(items, slot, GCO_FACE, f) != 0) {
            // A plane already stored in its slot belongs to the array and must not be freed here;
            // only one that was not stored is released.
            if (!items[slot - 1].data && pl) free_flat_record(&pl);
            if (f) free_face(&f);
            return report_prim_slot_failure(slot);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < 2; ++h) {
            // Each loop runs along the curve at the lower angle, over the arc at its end, back
            // along the curve at the upper angle and over the arc at its start. The second half
            // swaps the two profile edges, so both halves share them.
            const int32_t l0[4] = {g0(i), a1(i + 1), gpi(i), a1(i)}, l1[4] = {gpi(i), a2(i + 1), g0(i), a2(i)};
            srevolution* sr = nullptr;
            face* f = nullptr;
            const int slot = h == 0 ? first(i) : second(i);
            if (create_sweep_srev_face(rec, entries, ids[i], h * open_pi, (h + 1) * open_pi, b, slot - 1,
                                       h == 0 ? l0 : l1, s, &sr, &f) != 0)
                return -1;
            set_prim_slot(items, slot - 1, GCO_SREVOLUTION, sr);
            set_prim_slot(items, slot, GCO_FACE, f);
        }
    // Edges.
    std::vector<double> turned(3 * ((size_t)n + 1));
    // Joints at the angle pi. They give the positions of the second ring of vertices and match the
    // curves copied with the same transform.
    for (int k = 0; k <= n; ++k) apply_transform(turn, &P[3 * k], &turned[3 * k]);
    for (int k = 0; k <= n; ++k) {
        if (k < n) {
            for (int h = 0; h < 2; ++h) {
                const int slot = h == 0 ? g0(k) : gpi(k);
                // Both copies of a profile curve lie between the same two faces, since the two
                // halves meet at angle 0 and again at pi.
                const int32_t faces[2] = {first(k), second(k)};
                const int32_t verts[2] = {h == 0 ? w0(k) : wpi(k), h == 0 ? w0(k + 1) : wpi(k + 1)};
                int type = 0;
                void* curve = contour_copy(entries, ids[k], h == 0 ? nullptr : turn, true, &type);
                if (set_prim_slot(items, slot + ne, type, curve) != 0 ||
                    set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + ne, 2, faces, verts)) != 0)
                    return report_prim_slot_failure(slot);
            }
        }
        if (!off(k)) continue;
        for (int h = 0; h < 2; ++h) {
            const int slot = h == 0 ? a1(k) : a2(k);
            // The faces beside an arc are those of the curves before and after the joint, with a
            // disc in place of the missing curve at an end. The first arc runs from angle 0 to pi
            // and the second back to the start, so their vertices are swapped.
            const int before = k == 0 ? start_disc : (h == 0 ? first(k - 1) : second(k - 1));
            const int after = k == n ? end_disc : (h == 0 ? first(k) : second(k));
            const int32_t faces[2] = {before, after};
            const int32_t verts[2] = {h == 0 ? w0(k) : wpi(k), h == 0 ? wpi(k) : w0(k)};
            conic* arc = make_joint_arc(rec, &P[3 * k], frame, h * open_pi, (h + 1) * open_pi);
            if (set_prim_slot(items, slot + ne, GCO_CONIC, arc) != 0 ||
                set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + ne, 2, faces, verts)) != 0)
                return report_prim_slot_failure(slot);
        }
    }
    // Vertices.
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k <= n; ++k) {
            // The pole was already written in the first round and has no slot of its own in the
            // second ring.
            if (h == 1 && !off(k)) continue;
            std::vector<int32_t> edges;
            if (k < n) edges.push_back(h == 0 ? g0(k) : gpi(k));
            if (k > 0) edges.push_back(h == 0 ? g0(k - 1) : gpi(k - 1));
            if (off(k)) {
                edges.push_back(a1(k));
                edges.push_back(a2(k));
            } else {
                // A pole: both copies of its curve meet there.
                const int i = k == 0 ? 0 : n - 1;
                // This replaces the list gathered above, which holds one copy of the curve only.
                // An inner joint ends up with four edges, an end off the axis with three and a
                // pole with two.
                edges = {g0(i), gpi(i)};
            }
            const int slot = h == 0 ? w0(k) : wpi(k);
            if (set_prim_slot(items, slot, GCO_VERTEX,
                              create_vertex(VERTEX_EDGES, h == 0 ? &P[3 * k] : &turned[3 * k], b, (int)edges.size(),
                                            edges.data())) != 0)
                return report_prim_slot_failure(slot);
        }
    return 0;
}

// Makes the flat disc that closes an end off the axis. The plane passes through the foot with the
// axis as its normal, and its uv axes are r and a x r, so the boundary circle is centred at uv (0,
// 0).
void create_sweep_disc_face(const prswp* rec, int solid, int surface_slot, const int32_t* edges, int sense,
                            const double* p, const double* r, plane** out_plane, face** out_face)
{
    const double* a = rec->point2;
    double foot[3], v[3];
    axis_foot(rec, p, foot);
    cross_product(a, r, v);
    *out_plane = create_plane(PLANE_FRAME, a[0], a[1], a[2], -dot3(a, foot), foot, r, v);
    // The distance is signed: a joint 3 units away against r gives l = -3, and the half circles
    // get -3 and 3. The sign ties the first half to the joint's own side, where the first arc edge
    // starts.
    const double l = diff_dot3(p, rec->point1, r);
    pcurve* uv[2] = {create_uv_half_circle(l, 1.0, 1.0), create_uv_half_circle(-l, 1.0, 1.0)};
    const int32_t sizes[1] = {2}, senses[2] = {1, 1};
    *out_face = create_prim_face(solid, surface_slot, 1, sizes, edges, senses, uv, sense);
}

// Partial turns of an open profile, over P parts (1 up to a half turn, 2 over it) between the
// rings of joints at the angles ang[0 .. P]. With N = n + e: faces per part at 2pN (start
// sector, curves, end sector), the start and end section faces at 2PN + 2 and + 4; from
// E0 = 2PN + 5 per ring k the chain [R(0)] G(0 .. n-1) [R(n)] at E0 + k(2N - 1), each part's
// arcs after its ring's chain, the axis edge X last; the curves NE slots later; then the
// vertices: every joint at the first ring, the joints off the axis at each later ring, the
// axis feet.
int create_open_prswp_partial_solid(gco_data* items, int b, int he_id, const prswp* rec, gco_data* entries,
                                    const cont_dom* dom, const open_profile& pf, const double* r, const double* nrm,
                                    int parts, const double* ang)
{
    // N is the number of edges in one ring's chain and also the number of side faces per part. N -
    // 1 joints lie off the axis, which is the number of arcs per part.
    const int n = pf.n, f0 = pf.flags[0], f1 = pf.flags[1], e = f0 + f1, N = n + e, P = parts;
    const int32_t* ids = dom->curves;
    const double* joints = pf.joints.data();
    double frame[9];
    int s = 1;
    if (start_open_solid(items, b, he_id, rec, entries, dom, pf, r, nrm, P * N + 2, frame, &s) != 0) return -1;
    std::vector<std::vector<double>> tr((size_t)P + 1, std::vector<double>(12));
    std::vector<double> ring(3 * ((size_t)n + 1) * (P + 1));
    for (int k = 0; k <= P; ++k) {
        // Each ring is turned from the profile's original position, not from the ring before, so
        // ang holds absolute angles and needs parts + 1 values.
        make_axis_rotation_transform(rec->point1, rec->point2, ang[k], tr[k].data());
        for (int j = 0; j <= n; ++j) apply_transform(tr[k].data(), &joints[3 * j], &ring[3 * ((size_t)k * (n + 1) + j)]);
    }
    auto at = [&](int k, int j) { return &ring[3 * ((size_t)k * (n + 1) + j)]; };
    double feet[2][3];
    axis_foot(rec, &joints[0], feet[0]);
    axis_foot(rec, &joints[3 * n], feet[1]);
    // P + 1 chains of N edges, P sets of N - 1 arcs and the axis edge. For n = 1, both ends off
    // the axis and P = 1: N = 3, 5 faces, 9 edges and 6 vertices, with e0 = b + 11 and v0 = b +
    // 29.
    const int ne = (P + 1) * N + P * (N - 1) + 1;
    const int e0 = b + 2 * P * N + 5, v0 = e0 + 2 * ne;
    auto off = [&](int k) { return (k > 0 && k < n) || (k == 0 && f0) || (k == n && f1); };
    // One ring's chain and the arcs after it take N + (N - 1) slots, hence the step 2N - 1. The
    // last ring has no arcs after it, so the axis edge follows its chain directly.
    auto chain = [&](int k, int pos) { return e0 + k * (2 * N - 1) + pos; };
    auto rad = [&](int k, int end) { return chain(k, end == 0 ? 0 : f0 + n); };
    auto g = [&](int k, int i) { return chain(k, f0 + i); };
    auto arc = [&](int p, int k) { return off(k) ? e0 + p * (2 * N - 1) + N + f0 + k - 1 : 0; };
    const int x_edge = e0 + P * (2 * N - 1) + N;
    // Poles have a single vertex in the first ring's block for every k. Later rings hold N - 1
    // vertices each, and f0 - 1 shifts the index so that no gap is left for a pole at the start.
    auto w = [&](int k, int j) {
        if (k == 0 || !off(j)) return v0 + j;
        return v0 + (n + 1) + (k - 1) * (N - 1) + f0 + j - 1;
    };
    // A foot has a vertex of its own only at an end off the axis. With f0 = 0, footn moves up to
    // the slot foot0 would have had, and foot0 must not be used.
    const int foot0 = v0 + (n + 1) + P * (N - 1), footn = foot0 + f0;
    auto curve_face = [&](int p, int i) { return b + 2 * p * N + 2 * f0 + 2 * i + 2; };
    auto sector = [&](int p, int end) { return b + 2 * p * N + (end == 0 ? 2 : 2 * N); };
    const int start_section = b + 2 * P * N + 2, end_section = start_section + 2;
    // Faces: per part the sectors at the ends off the axis and the faces of revolution.
    const double theta0 = ang[0] + (s == 1 ? open_pi : 0.0);
    for (int p = 0; p < P; ++p) {
        for (int end = 0; end < 2; ++end) {
            if (!pf.flags[end]) continue;
            const int j = end == 0 ? 0 : n;
            // Out along the radial edge of the lower angle, over the arc and back along the radial
            // edge of the upper angle. The uv curves of the sector face are built in this same
            // order.
            const int32_t edges[3] = {rad(p, end), arc(p, j), rad(p + 1, end)};
            plane* pl = nullptr;
            face* f = nullptr;
            const int slot = sector(p, end);
            // The sector builder uses an unsigned radius and measures angles from r, so the side
            // of the axis must be in the angle. With s = 1, angles 0 to pi/2 become pi to 3pi/2.
            create_sweep_sector_face(rec, b, slot - 1, edges, end == 0 ? s : -s, theta0 + ang[p] - ang[0],
                                     theta0 + ang[p + 1] - ang[0], &joints[3 * j], r, &pl, &f);
            if (!pl || !f) {
                if (pl) free_flat_record(&pl);
                if (f) free_face(&f);
                return report_prim_slot_failure(slot);
            }
            set_prim_slot(items, slot - 1, GCO_PLANE, pl);
            set_prim_slot(items, slot, GCO_FACE, f);
        }
        for (int i = 0; i < n; ++i) {
            const int32_t loop[4] = {g(p, i), arc(p, i + 1), g(p + 1, i), arc(p, i)};
            srevolution* sr = nullptr;
            face* f = nullptr;
            const int slot = curve_face(p, i);
            if (create_sweep_srev_face(rec, entries, ids[i], ang[p], ang[p + 1], b, slot - 1, loop, s, &sr, &f) != 0)
                return -1;
            set_prim_slot(items, slot - 1, GCO_SREVOLUTION, sr);
            set_prim_slot(items, slot, GCO_FACE, f);
        }
    }
    // Section faces at the first and the last angle.
    section_lines lines;
    lines.start = f0;
    lines.end = f1;
    lines.axis = 1;
    // The lines are given at the unturned profile and follow the loop: foot to first joint, last
    // joint to foot, then back along the axis. The builder also receives the ring's transform.
    for (int c = 0; c < 3; ++c) {
        lines.start_line[c] = feet[0][c], lines.start_line[3 + c] = joints[c];
        lines.end_line[c] = joints[3 * n + c], lines.end_line[3 + c] = feet[1][c];
        lines.axis_line[c] = feet[1][c], lines.axis_line[3 + c] = feet[0][c];
    }
    for (int side = 0; side < 2; ++side) {
        const int k = side == 0 ? 0 : P;
        std::vector<int32_t> edges;
        // The chain followed by the axis edge is the whole loop. For two curves with both ends off
        // the axis that is R(0), G(0), G(1), R(n), X.
        for (int pos = 0; pos < N; ++pos) edges.push_back(chain(k, pos));
        edges.push_back(x_edge);
        plane* pl = nullptr;
        face* f = nullptr;
        const int slot = side == 0 ? start_section : end_section;
        if (create_sweep_section_face(rec, entries, ids, n, side == 0 ? -s : s, lines, b, slot - 1, edges.data(),
                                      tr[k].data(), &pl, &f) != 0)
            return -1;
        set_prim_slot(items, slot - 1, GCO_PLANE, pl);
        set_prim_slot(items, slot, GCO_FACE, f);
    }
    // Edges of the chains.
    auto put_edge = [&](int slot, int type, void* curve, int fa, int fb, int va, int vb) {
        const int32_t faces[2] = {fa, fb}, verts[2] = {va, vb};
        if (set_prim_slot(items, slot + ne, type, curve) != 0 ||
            set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + ne, 2, faces, verts)) != 0)
            return report_prim_slot_failure(slot);
        return 0;
    };
    auto segment = [&](const double* p0, const double* p1) {
        return create_string(STRING_OP_SEGMENT, p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], STRING_OP_END);
    };
    for (int k = 0; k <= P; ++k) {
        for (int i = 0; i < n; ++i) {
            int type = 0;
            void* copy = contour_copy(entries, ids[i], tr[k].data(), true, &type);
            // The first face is the part after the ring, or at the last ring the part before it.
            // The other is a section face at the first and last ring and the earlier part in
            // between. With P = 2, ring 1 lies between the faces of parts 1 and 0.
            const int fa = k < P ? curve_face(k, i) : curve_face(k - 1, i);
            const int fb = k == 0 ? start_section : (k == P ? end_section : curve_face(k - 1, i));
            if (put_edge(g(k, i), type, copy, fa, fb, w(k, i), w(k, i + 1)) != 0) return -1;
        }
        for (int end = 0; end < 2; ++end) {
            if (!pf.flags[end]) continue;
            const int j = end == 0 ? 0 : n;
            const int fa = k < P ? sector(k, end) : sector(k - 1, end);
            const int fb = k == 0 ? start_section : (k == P ? end_section : sector(k - 1, end));
            // Radial edges run from the foot out to the joint at both ends and on every ring. The
            // sector face relies on this when it takes its third edge with sense -1.
            if (put_edge(rad(k, end), GCO_STRING, segment(feet[end], at(k, j)), fa, fb, end == 0 ? foot0 : footn,
                         w(k, j)) != 0)
                return -1;
        }
    }
    for (int p = 0; p < P; ++p)
        for (int j = 0; j <= n; ++j) {
            if (!off(j)) continue;
            const int fa = j == 0 ? sector(p, 0) : curve_face(p, j - 1);
            const int fb = j == n ? sector(p, 1) : curve_face(p, j);
            if (put_edge(arc(p, j), GCO_CONIC, make_joint_arc(rec, &joints[3 * j], frame, ang[p], ang[p + 1]), fa, fb,
                         w(p, j), w(p + 1, j)) != 0)
                return -1;
        }
    {
        // The axis edge runs from the end of the profile back to its start and borders the two
        // section faces only. At a pole the joint is already on the axis, so its vertex serves in
        // place of a foot.
        const double* from = f1 ? feet[1] : at(0, n);
        const double* to = f0 ? feet[0] : at(0, 0);
        if (put_edge(x_edge, GCO_STRING, segment(from, to), start_section, end_section, f1 ? footn : w(0, n),
                     f0 ? foot0 : w(0, 0)) != 0)
            return -1;
    }
    // Vertices.
    auto put_vertex = [&](int slot, const double* pos, const std::vector<int32_t>& edges) {
        if (set_prim_slot(items, slot, GCO_VERTEX,
                          create_vertex(VERTEX_EDGES, pos, b, (int)edges.size(), edges.data())) != 0)
            return report_prim_slot_failure(slot);
        return 0;
    };
    for (int k = 0; k <= P; ++k)
        for (int j = 0; j <= n; ++j) {
            if (!off(j)) {
                // A pole is written once, with its curve from every ring and the axis edge: P + 2
                // edges in all.
                if (k > 0) continue;
                std::vector<int32_t> edges;
                const int i = j == 0 ? 0 : n - 1;
                for (int kk = 0; kk <= P; ++kk) edges.push_back(g(kk, i));
                edges.push_back(x_edge);
                if (put_vertex(w(0, j), at(0, j), edges) != 0) return -1;
                continue;
            }
            // The neighbours in the chain need no special case at the ends. At joint 0 off the
            // axis they are R(0) and G(0), at joint n G(n - 1) and R(n).
            std::vector<int32_t> edges = {chain(k, f0 + j - 1), chain(k, f0 + j)};
            // The first ring has arcs only after it and the last only before it, so their joints
            // have three edges; a ring in between has four.
            if (k < P) edges.push_back(arc(k, j));
            if (k > 0) edges.push_back(arc(k - 1, j));
            if (put_vertex(w(k, j), at(k, j), edges) != 0) return -1;
        }
    for (int end = 0; end < 2; ++end) {
        if (!pf.flags[end]) continue;
        std::vector<int32_t> edges;
        // At a foot the radial edges of all rings meet the axis edge.
        for (int k = 0; k <= P; ++k) edges.push_back(rad(k, end));
        edges.push_back(x_edge);
        if (put_vertex(end == 0 ? foot0 : footn, feet[end], edges) != 0) return -1;
    }
    return 0;
}

// Makes the flat circular sector from angle d to t that closes one part at an end off the axis.
// Its boundary in uv is a line from the centre, a rational quadratic arc and a line back to the
// centre.
void create_sweep_sector_face(const prswp* rec, int solid, int surface_slot, const int32_t* edges, int sense,
                              double d, double t, const double* p, const double* r, plane** out_plane,
                              face** out_face)
{
    const double* a = rec->point2;
    double foot[3], v[3];
    axis_foot(rec, p, foot);
    cross_product(a, r, v);
    *out_plane = create_plane(PLANE_FRAME, a[0], a[1], a[2], -dot3(a, foot), foot, r, v);
    const double rr = std::sqrt(sq_dist3(p, foot)), delta = t - d;
    // Splits the arc into pieces of at most pi/3 + .1 radians, so that the middle weights stay
    // well above zero. A quarter turn gives 1 + 1.47 / 1.047 = 2.4, so m = 2; a half turn gives m
    // = 3.
    int m = (int)(1.0 + (delta - .1) / (open_pi / 3.0));
    // An angle below .1 truncates to 0 pieces, for example .05 gives .95, and m is a divisor
    // below.
    if (m < 1) m = 1;
    std::vector<double> pts(4 * (2 * (size_t)m + 1)), knots(2 * ((size_t)m + 1));
    // The weight of a piece's middle pole is the cosine of half the piece's angle. For a quarter
    // turn in two pieces it is cos(pi/8), about .924.
    const double wm = std::cos(delta / (2.0 * m));
    for (int j = 0; j <= 2 * m; ++j) {
        // Even poles lie on the circle with weight 1. Odd poles lie where the tangents of the two
        // neighbours cross, at radius rr / wm, which makes each piece an exact circular arc. The
        // coordinates are not multiplied by the weight.
        const double th = d + j * delta / (2.0 * m), wj = j % 2 ? wm : 1.0;
        pts[4 * j] = rr / wj * std::cos(th);
        pts[4 * j + 1] = rr / wj * std::sin(th);
        pts[4 * j + 2] = 0.0;
        pts[4 * j + 3] = wj;
    }
    // Double knots at every joint of the pieces, 2m + 2 in all for 2m + 1 poles of degree 2. With
    // m = 2 they are 0, 0, delta/2, delta/2, delta, delta, so the parameter runs from 0 to delta.
    for (int j = 0; j <= m; ++j) knots[2 * j] = knots[2 * j + 1] = j * delta / m;
    const double origin[3] = {0, 0, 0}, ext[2] = {0.0, delta};
    pcurve* uv[3] = {create_uv_boundary_line(0, 0, rr * std::cos(d), rr * std::sin(d), 1, 1),
                     create_pcurve(PCURVE_NURBS, 2, 2 * m + 1, pts.data(), knots.data(), origin, 0, ext, 0, 1, 0, 2, 1),
                     create_uv_boundary_line(rr * std::cos(t), rr * std::sin(t), 0, 0, 1, 1)};
    // The last sense is -1 because the loop returns to the centre against the direction of that
    // radial edge.
    const int32_t sizes[1] = {3}, senses[3] = {1, 1, -1};
    *out_face = create_prim_face(solid, surface_slot, 1, sizes, edges, senses, uv, sense);
}
