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

const double open_pi = 4.0 * std::atan(1.0);

void axis_foot(const prswp* rec, const double* p, double* foot)
{
    const double h = diff_dot3(p, rec->point1, rec->point2);
    for (int k = 0; k < 3; ++k) foot[k] = rec->point1[k] + h * rec->point2[k];
}

// Moves the start (end 0) or the end (1) of the caller's curve onto the foot.
void snap_contour_end_to_axis(int end, gco_data* entries, int id, const double* foot)
{
    const int type = sweep_curve_type(entries, id);
    if (type == GCO_STRING) {
        string_section& sec = static_cast<string*>(entries[id].data)->sections[0];
        copy3(foot, sec.points[end == 0 ? 0 : sec.npoints - 1]);
    } else if (type == GCO_PCURVE) {
        pcurve** address = reinterpret_cast<pcurve**>(&entries[id].data);
        if ((*address)->trim == 1) trim_pcurve_to_range(address);
        pcurve* c = *address;
        double* pole = c->points[end == 0 ? 0 : c->npoints - 1];
        for (int k = 0; k < 3; ++k) pole[k] = foot[k] - c->origin[k];
    }
}

}  // namespace

int prepare_open_profile(const prswp* rec, gco_data* entries, const cont_dom* dom, const double* r,
                         open_profile* out)
{
    const int n = dom->ncurves;
    out->n = n;
    out->joints.assign(3 * ((size_t)n + 1), 0.0);
    for (int k = 0; k <= n; ++k) {
        const int id = dom->curves[k < n ? k : n - 1];
        const double t = k < n ? 0.0 : 1.0;
        const int type = sweep_curve_type(entries, id);
        if ((type != GCO_STRING && type != GCO_PCURVE && type != GCO_CONIC) ||
            eval_gco_curve(entries, id, 1, &t, 1, &out->joints[3 * k]) != 0) {
            print_error_msg("Unsupported srev generator type %d\n", type < 0 ? -type : type);
            return -1;
        }
    }
    const double tol = .25 / units_factor;
    for (int end = 0; end < 2; ++end) {
        double* p = &out->joints[3 * (end == 0 ? 0 : n)];
        out->flags[end] = std::fabs(diff_dot3(p, rec->point1, r)) >= tol ? 1 : 0;
        if (out->flags[end]) continue;
        double foot[3];
        axis_foot(rec, p, foot);
        copy3(foot, p);
        snap_contour_end_to_axis(end, entries, dom->curves[end == 0 ? 0 : n - 1], foot);
    }
    return 0;
}

int create_open_prswp_full_turn_solid(gco_data* items, int b, int he_id, const prswp* rec, gco_data* entries,
                                      const cont_dom* dom, const open_profile& pf, const double* r,
                                      const double* nrm)
{
    const int n = pf.n, f0 = pf.flags[0], f1 = pf.flags[1], e = f0 + f1;
    const int32_t* ids = dom->curves;
    const double* P = pf.joints.data();
    // Reference point of the side sign: the middle of the first curve's chord, or the curve's
    // own middle for a single curve between two poles.
    double mref[3];
    for (int k = 0; k < 3; ++k) mref[k] = 0.5 * (P[k] + P[3 + k]);
    if (n == 1 && e == 0) {
        const double half = 0.5;
        eval_gco_curve(entries, ids[0], 1, &half, 1, mref);
    }
    double frame[9], turn[12];
    int s = 1;
    make_sweep_local_frame(rec, r, nrm, mref, frame, &s);
    make_axis_rotation_transform(rec->point1, rec->point2, open_pi, turn);
    const int nf = 2 * n + e, ne = 4 * n + 2 * e - 2;
    const int e0 = b + 2 * nf + 1, v0 = b + 12 * n + 6 * e - 3;
    auto off = [&](int k) { return (k > 0 && k < n) || (k == 0 && f0) || (k == n && f1); };
    auto g0 = [&](int i) { return e0 + i; };
    auto gpi = [&](int i) { return e0 + 2 * n + e - 1 + i; };
    auto a1 = [&](int k) { return off(k) ? e0 + n + f0 + k - 1 : 0; };
    auto a2 = [&](int k) { return off(k) ? e0 + 3 * n + e - 2 + f0 + k : 0; };
    auto w0 = [&](int k) { return v0 + k; };
    auto wpi = [&](int k) { return off(k) ? v0 + n + f0 + k : v0 + k; };
    auto first = [&](int i) { return b + 2 * f0 + 2 * i + 2; };
    auto second = [&](int i) { return b + 2 * (n + e) + 2 * i + 2; };
    const int start_disc = b + 2, end_disc = b + 2 * f0 + 2 * n + 2;
    {
        std::vector<int32_t> faces((size_t)nf);
        for (int f = 0; f < nf; ++f) faces[f] = b + 2 * f + 2;
        const int32_t counts[1] = {nf};
        if (set_prim_slot(items, b, GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, counts, faces.data())) != 0)
            return report_prim_slot_failure(b);
        items[b].he_id = he_id;
        items[b].header->state = 'n';
    }
    // Faces.
    for (int end = 0; end < 2; ++end) {
        if (!pf.flags[end]) continue;
        const int k = end == 0 ? 0 : n;
        const int32_t edges[2] = {a1(k), a2(k)};
        plane* pl = nullptr;
        face* f = nullptr;
        const int slot = end == 0 ? start_disc : end_disc;
        create_sweep_disc_face(rec, b, slot - 1, edges, end == 0 ? s : -s, &P[3 * k], r, &pl, &f);
        if (set_prim_slot(items, slot - 1, GCO_PLANE, pl) != 0 || set_prim_slot(items, slot, GCO_FACE, f) != 0) {
            if (!items[slot - 1].data && pl) free_flat_record(&pl);
            if (f) free_face(&f);
            return report_prim_slot_failure(slot);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < 2; ++h) {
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
    for (int k = 0; k <= n; ++k) apply_transform(turn, &P[3 * k], &turned[3 * k]);
    for (int k = 0; k <= n; ++k) {
        if (k < n) {
            for (int h = 0; h < 2; ++h) {
                const int slot = h == 0 ? g0(k) : gpi(k);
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

void create_sweep_disc_face(const prswp* rec, int solid, int surface_slot, const int32_t* edges, int sense,
                            const double* p, const double* r, plane** out_plane, face** out_face)
{
    const double* a = rec->point2;
    double foot[3], v[3];
    axis_foot(rec, p, foot);
    cross_product(a, r, v);
    *out_plane = create_plane(PLANE_FRAME, a[0], a[1], a[2], -dot3(a, foot), foot, r, v);
    const double l = diff_dot3(p, rec->point1, r);
    pcurve* uv[2] = {create_uv_half_circle(l, 1.0, 1.0), create_uv_half_circle(-l, 1.0, 1.0)};
    const int32_t sizes[1] = {2}, senses[2] = {1, 1};
    *out_face = create_prim_face(solid, surface_slot, 1, sizes, edges, senses, uv, sense);
}
