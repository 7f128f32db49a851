/*
 * Turns one face on a plane or spline surface into a closed solid lying between two offsets of
 * that surface. The face's boundary uv curves are first cut into smooth pieces, and the n pieces
 * that belong to a real edge decide the size of the result, 10n + 5 slots. The same uv pieces are
 * then laid on both offset surfaces to give the edge curves, the vertices and the two large faces,
 * and each pair of opposite edge curves is joined by a ruled wall. The edge curves must be in
 * their slots, with their ends matched, before the walls are made from them. Pieces and offset
 * surfaces are working data freed on every return, so the array receives copies; the source face's
 * own uv curves are adjusted in place.
 */
#include "prim/offset_solid_brep.h"

#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/offset_psurface.h"
#include "prim/prim_curves.h"
#include "prim/prim_entity_array.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// One edge piece of the face's boundary: a smooth part of an edge use's uv curve.
struct face_piece {
    // edge is the entry of the face's edgeptr; a value of 0 or less means the piece has no edge,
    // and it then gets no wall, curve or vertices.
    int edge = 0, loop = 0;
    pcurve* uv = nullptr;
};

// Owns the uv curves of its pieces, while a single face_piece is only a plain handle that may be
// copied. loop_sizes counts every piece, also those without an edge, and adds up to the size of
// all. The struct must be passed by reference, as a copy would free the curves a second time.
struct face_pieces {
    std::vector<face_piece> all;
    std::vector<int> loop_sizes;
    ~face_pieces()
    {
        for (face_piece& p : all)
            if (p.uv) free_pcurve(&p.uv);
    }
};

// Ends of the face's own uv curves snapped onto the surface's parameter box.
void snap_face_uv_ends(face* f, const double* box)
{
    // The box is ordered u low, v low, u high, v high, and an end may be off by one ten-thousandth
    // of the range. For u from 0 to 10 an end at 9.9995 is moved to 10, while one at 9.998 stays.
    const double tolu = 1e-4 * (box[2] - box[0]), tolv = 1e-4 * (box[3] - box[1]);
    int total = 0;
    for (int l = 0; l < f->ndom; ++l) total += f->nedges[l];
    for (int k = 0; k < total; ++k) {
        pcurve* c = f->curvelist ? f->curvelist[k] : nullptr;
        if (!c || c->npoints < 1) continue;
        for (int e : {0, c->npoints - 1}) {
            double* p = c->points[e];
            for (int a = 0; a < 2; ++a) {
                const double lo = box[a], hi = box[a + 2], tol = a == 0 ? tolu : tolv;
                // Poles are stored relative to the curve's origin, so the origin is added for the
                // comparison and taken off again for the stored value. Only the two end poles
                // move; inner poles keep their place.
                if (std::fabs(p[a] + c->origin[a] - lo) <= tol) p[a] = lo - c->origin[a];
                else if (std::fabs(p[a] + c->origin[a] - hi) <= tol) p[a] = hi - c->origin[a];
            }
        }
    }
}

// Drops the Bezier segments of a form 'n' copy that lie between two joints whose surface
// points are less than .003 apart (a segment of no length on the surface).
void drop_degenerate_uv_segments(pcurve* c, gco_data* items, int surfid)
{
    const int p = c->degree;
    // Each pass removes at most one segment and then starts again, because the removal shifts the
    // knots and poles that the indices refer to.
    for (;;) {
        int nd = 0;
        double* values = nullptr;
        int* mults = nullptr;
        get_knot_multiplicities_tol(c->knots, c->npoints + p - 1, 1e-7, &nd, &values, &mults);
        // With fewer than three distinct knots there is a single span, which has to stay.
        if (!values || nd < 3) {
            free(values);
            free(mults);
            return;
        }
        std::vector<double> uv(3 * (size_t)nd), pts(3 * (size_t)nd);
        const bool ok = eval_pcurve_nurbs_points(c, nd, values, 0, uv.data()) == 0;
        std::vector<double> uv2(2 * (size_t)nd);
        for (int k = 0; k < nd; ++k) uv2[2 * k] = uv[3 * k], uv2[2 * k + 1] = uv[3 * k + 1];
        int drop = -1;
        if (ok && eval_gco_surface_points(items, surfid, nd, uv2.data(), pts.data()) == 0)
            for (int k = 0; k + 1 < nd && drop < 0; ++k) {
                // Only a span whose two ends both have multiplicity p is a Bezier segment of its
                // own that can be cut out without touching its neighbours' inner poles.
                if (mults[k] != p || mults[k + 1] != p) continue;
                double d2 = 0;
                for (int a = 0; a < 3; ++a) d2 += (pts[3 * (k + 1) + a] - pts[3 * k + a]) * (pts[3 * (k + 1) + a] - pts[3 * k + a]);
                // The squared distance is compared, and 9e-6 is .003 squared.
                if (d2 < 9e-6) drop = k;
            }
        free(values);
        free(mults);
        // A curve of degree p needs p + 1 poles, so the last segment is kept even if it is short.
        if (drop < 0 || c->npoints - p < p + 1) return;
        // Stored knots of distinct value k start at k * p (every value has multiplicity p).
        const int kidx = (drop == 0 ? 1 : drop) * p;
        // The curve's own two ends survive. Take a cubic with 7 poles and knots 0, .5 and 1, three
        // times each. Dropping span 0 removes poles 1 to 3 and leaves 0, 4, 5, 6; dropping span 1
        // removes poles 3 to 5 and leaves 0, 1, 2, 6. In both cases the .5 knots go and the
        // remaining span covers 0 to 1.
        const int first_pole = drop == 0 ? 1 : drop * p;
        const int nk = c->npoints + p - 1;
        for (int j = kidx; j + p < nk; ++j) c->knots[j] = c->knots[j + p];
        for (int j = first_pole; j + p < c->npoints; ++j)
            for (int a = 0; a < 4; ++a) c->points[j][a] = c->points[j + p][a];
        c->npoints = (int16_t)(c->npoints - p);
        if (c->trim) c->extents[0] = c->knots[0], c->extents[1] = c->knots[c->npoints + p - 2];
    }
}

// Cuts every edge use's uv curve at its joints (interior knots of full multiplicity).
int split_face_uv_curves_at_joints(face* f, gco_data* items, const double* box, face_pieces* out)
{
    // Has to come before the copies below, so that the pieces inherit the snapped ends.
    snap_face_uv_ends(f, box);
    int k = 0;
    for (int l = 0; l < f->ndom; ++l) {
        int size = 0;
        for (int e = 0; e < f->nedges[l]; ++e, ++k) {
            pcurve* src = f->curvelist ? f->curvelist[k] : nullptr;
            if (!src) {
                print_error_msg("Error - offset face solid edge use without uv curve\n");
                return -1;
            }
            pcurve* work = copy_pcurve(&src);
            if (!work) {
                print_error_msg("Error in memory allocation\n");
                return -1;
            }
            if (work->form == 'n' && work->knots) drop_degenerate_uv_segments(work, items, f->surfid);
            const int nk = work->npoints + work->degree - 1;
            std::vector<double> knots((size_t)std::max(nk, 1));
            const bool have_knots = pcurve_knot_vector(work, knots.data()) == 0;
            int nd = 0;
            double* values = nullptr;
            int* mults = nullptr;
            if (have_knots) get_knot_multiplicities_tol(knots.data(), nk, 1e-7, &nd, &values, &mults);
            src = work;
            std::vector<double> cuts;
            if (values) {
                cuts.push_back(values[0]);
                // A knot as often repeated as the degree is where the curve may have a corner. A
                // cubic with .5 three times between 0 and 1 gives the cuts 0, .5, 1 and thus two
                // pieces; an interior knot of lower multiplicity does not cut.
                for (int j = 1; j + 1 < nd; ++j)
                    if (mults[j] == work->degree) cuts.push_back(values[j]);
                cuts.push_back(values[nd - 1]);
            }
            free(values);
            free(mults);
            // Without a usable knot vector this dummy pair makes the loop below run once. Since
            // two cuts mean no trimming, the curve is then taken over whole.
            if (cuts.size() < 2) cuts = {0.0, 0.0};
            for (size_t j = 0; j + 1 < cuts.size(); ++j) {
                face_piece p;
                p.edge = f->edgeptr[k], p.loop = l;
                p.uv = copy_pcurve(&src);
                if (!p.uv) {
                    free_pcurve(&work);
                    print_error_msg("Error in memory allocation\n");
                    return -1;
                }
                // The piece is stored before it is trimmed, so that the list frees it if trimming
                // fails. Trimming gets the address of the stored pointer and not of the local
                // copy, since it may put another curve there.
                out->all.push_back(p);
                if (cuts.size() > 2) {
                    p.uv->trim = 1;
                    p.uv->extents[0] = cuts[j], p.uv->extents[1] = cuts[j + 1];
                    if (trim_pcurve_to_range(&out->all.back().uv) != 0) {
                        free_pcurve(&work);
                        return -1;
                    }
                }
                ++size;
            }
            free_pcurve(&work);
        }
        out->loop_sizes.push_back(size);
    }
    return 0;
}

// Moves the plane along its normal by each distance; both results or none are handed over. The
// origin and the fourth coefficient are shifted to match, which relies on a normal of unit length:
// z = 5 has d = -5, and an offset of 2 gives origin z = 7 and d = -7. Distances up to .001 in size
// leave the plane where it is. The u and v vectors are kept, so the face's uv curves fit the new
// planes too.
int offset_plane_pair(const plane* pl, double d1, double d2, plane** out1, plane** out2)
{
    plane* res[2];
    const double d[2] = {d1, d2};
    for (int k = 0; k < 2; ++k) {
        double org[3] = {pl->org[0], pl->org[1], pl->org[2]}, dd = pl->d;
        if (std::fabs(d[k]) > .001) {
            org[0] += d[k] * pl->a, org[1] += d[k] * pl->b, org[2] += d[k] * pl->c;
            dd -= d[k];
        }
        res[k] = create_plane(PLANE_FRAME, pl->a, pl->b, pl->c, dd, org, pl->uvec, pl->vvec);
    }
    if (!res[0] || !res[1]) {
        for (plane*& p : res)
            if (p) free_flat_record(&p);
        print_error_msg("Error in memory allocation\n");
        return -1;
    }
    *out1 = res[0], *out2 = res[1];
    return 0;
}

// The two offset surfaces of the face's surface and their working entries.
struct face_offsets {
    // type decides how the destructor frees s, so it must be set before s is filled. The work
    // entries only borrow s and the header of the source surface, and nothing is freed through
    // them.
    int type = 0;
    void* s[2] = {nullptr, nullptr};
    gco_data work[2]{};
    ~face_offsets()
    {
        for (void*& p : s) {
            if (!p) continue;
            if (type == GCO_PSURFACE) {
                psurface* q = static_cast<psurface*>(p);
                free_psurface(&q);
            } else {
                plane* q = static_cast<plane*>(p);
                free_flat_record(&q);
            }
        }
    }
};

// Makes the ruled surface between two opposite edge curves and the wall face on it, in slot and
// slot + 1. It works on copies, so the curves that the edges refer to are not affected by what the
// surface creation does to its input. edges must come in loop order: first curve, far side edge,
// second curve, near side edge, the last two being run backwards.
int make_offset_face_wall(gco_data* items, const pcurve* c1, const pcurve* c2, const int32_t* edges, int slot)
{
    pcurve* a = copy_pcurve(const_cast<pcurve**>(&c1));
    pcurve* b = a ? copy_pcurve(const_cast<pcurve**>(&c2)) : nullptr;
    psurface* wall = nullptr;
    const int rc = b ? create_ruled_psurface(a, b, &wall) : -1;
    if (a) free_pcurve(&a);
    if (b) free_pcurve(&b);
    if (rc != 0 || !wall) {
        if (wall) free_psurface(&wall);
        print_error_msg(rc == -2   ? "Error in offset face solid curves - non-equal degree\n"
                        : rc == -3 ? "Error in rationalisation of offset face solid curve knot vectors\n"
                        : rc == -4 || rc == -5 ? "Error in rationalisation of offset face solid curve pole points\n"
                                               : "Error in creation of offset face solid ruled surface definition\n");
        return -1;
    }
    const double U = wall->uknots[wall->ncols + wall->degree_u - 2];
    if (set_prim_slot(items, slot, GCO_PSURFACE, wall) != 0) return report_prim_slot_failure(slot);
    pcurve* uv[4];
    create_uv_box_loop(0.0, U, 0.0, 1.0, 0, 0, uv);
    const int32_t four[1] = {4}, senses[4] = {1, 1, -1, -1};
    if (set_prim_slot(items, slot + 1, GCO_FACE, create_prim_face(0, slot, 1, four, edges, senses, uv, 1)) != 0)
        return report_prim_slot_failure(slot + 1);
    return 0;
}

struct face_build {
    gco_data* items = nullptr;
    int n = 0;
    // Index into face_pieces::all of each piece that has an edge. This position c, not the piece
    // index, is what the slot numbers are built from.
    std::vector<int> counted;  // piece index of counted piece c
    std::vector<int> next, prev;  // counted neighbours in the loop
    std::vector<double> b, t;  // start points on both offset surfaces
};

// Fills everything but the solid in slot 0: surface and face of the two offsets in slots 1 to 4,
// wall c in 2c + 5 and 2c + 6, then in runs of n from 2n + 5 on the edges of both offsets, the
// side edges, the curves of these three, and the vertices of both offsets. On failure the slots
// filled so far stay for the caller to release.
int build_offset_face_array(face_build& B, const face* f, const face_pieces& P, face_offsets& O, double tol)
{
    const int n = B.n;
    gco_data* items = B.items;
    // Edge curves on both offset surfaces.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < n; ++c) {
            pcurve* curve = nullptr;
            if (make_3d_curve_from_uv_pcurve(P.all[(size_t)B.counted[c]].uv, &O.work[s], tol, &curve) != 0 || !curve) {
                if (curve) free_pcurve(&curve);
                print_error_msg("Error - cannot create offset face solid edge curve\n");
                return -1;
            }
            set_prim_slot(items, (5 + s) * n + 5 + c, GCO_PCURVE, curve);
        }
    // Each curve ends exactly where the next piece's curve on the same surface starts.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < n; ++c) {
            // Needs all curves of this surface, hence the separate loop. Only last poles are
            // written and only first poles are read, so the order of the pieces does not matter.
            // The difference of the origins is taken into account: a next start at 10 and an own
            // origin at 4 store 6.
            pcurve* cur = static_cast<pcurve*>(items[(5 + s) * n + 5 + c].data);
            const pcurve* nx = static_cast<const pcurve*>(items[(5 + s) * n + 5 + B.next[c]].data);
            for (int k = 0; k < 3; ++k)
                cur->points[cur->npoints - 1][k] = nx->origin[k] + nx->points[0][k] - cur->origin[k];
        }
    for (int c = 0; c < n; ++c) {
        // Piece c makes its own two offset edges but the side edge of its successor cn. As the
        // successors run through each loop once, every side edge is still made exactly once. With
        // n = 4, c = 3 and cn = 0, side edge 21 lies between walls 12 and 6 and joins vertices 37
        // and 41.
        const int cn = B.next[c];
        const int32_t f1[2] = {2, 2 * c + 6}, v1[2] = {8 * n + 5 + c, 8 * n + 5 + cn};
        const int32_t f2[2] = {4, 2 * c + 6}, v2[2] = {9 * n + 5 + c, 9 * n + 5 + cn};
        const int32_t f3[2] = {2 * c + 6, 2 * cn + 6}, v3[2] = {8 * n + 5 + cn, 9 * n + 5 + cn};
        const double* pb = B.b.data() + 3 * cn;
        const double* pt = B.t.data() + 3 * cn;
        if (set_prim_slot(items, 2 * n + 5 + c, GCO_EDGE, create_edge(EDGE_IDS, 5 * n + 5 + c, 2, f1, v1)) != 0 ||
            set_prim_slot(items, 3 * n + 5 + c, GCO_EDGE, create_edge(EDGE_IDS, 6 * n + 5 + c, 2, f2, v2)) != 0 ||
            set_prim_slot(items, 7 * n + 5 + cn, GCO_STRING,
                          create_string(STRING_OP_SEGMENT, pb[0], pb[1], pb[2], pt[0], pt[1], pt[2], STRING_OP_END)) != 0 ||
            set_prim_slot(items, 4 * n + 5 + cn, GCO_EDGE, create_edge(EDGE_IDS, 7 * n + 5 + cn, 2, f3, v3)) != 0)
            return report_prim_slot_failure(2 * n + 5 + c);
    }
    // Faces on the offset surfaces: every piece with direction 1, uncounted ones as edge 0.
    for (int s = 0; s < 2; ++s) {
        std::vector<int32_t> edges, senses;
        std::vector<pcurve*> uv;
        int c = 0;
        for (const face_piece& p : P.all) {
            // c moves on only for pieces with an edge, which works because the counted list was
            // built in this same order. Pieces without one keep their uv curve in the loop, so
            // that it stays closed in the parameter plane.
            edges.push_back(p.edge > 0 ? (2 + s) * n + 5 + c++ : 0);
            senses.push_back(1);
            uv.push_back(copy_pcurve(const_cast<pcurve**>(&p.uv)));
        }
        void* copy = nullptr;
        if (O.type == GCO_PSURFACE) copy = copy_psurface(reinterpret_cast<psurface**>(&O.s[s]));
        else copy = copy_plane(reinterpret_cast<plane**>(&O.s[s]));
        const int slot = 1 + 2 * s;
        if (set_prim_slot(items, slot, O.type, copy) != 0) {
            // No face has received the uv copies yet at this point, so they are freed here.
            for (pcurve*& q : uv)
                if (q) free_pcurve(&q);
            return report_prim_slot_failure(slot);
        }
        if (set_prim_slot(items, slot + 1, GCO_FACE,
                          create_prim_face(0, slot, f->ndom, P.loop_sizes.data(), edges.data(), senses.data(), uv.data(),
                                           s == 0 ? -1 : 1)) != 0)
            return report_prim_slot_failure(slot + 1);
    }
    for (int c = 0; c < n; ++c) {
        const int cn = B.next[c];
        // Same order as the senses in make_offset_face_wall expect. The curves are read back from
        // their slots, so the walls use the matched ends.
        const int32_t e[4] = {2 * n + 5 + c, 4 * n + 5 + cn, 3 * n + 5 + c, 4 * n + 5 + c};
        if (make_offset_face_wall(items, static_cast<pcurve*>(items[5 * n + 5 + c].data),
                                  static_cast<pcurve*>(items[6 * n + 5 + c].data), e, 2 * c + 5) != 0)
            return -1;
    }
    for (int c = 0; c < n; ++c) {
        const int p = B.prev[c];
        const int32_t e1[3] = {2 * n + 5 + c, 2 * n + 5 + p, 4 * n + 5 + c};
        const int32_t e2[3] = {3 * n + 5 + c, 3 * n + 5 + p, 4 * n + 5 + c};
        if (set_prim_slot(items, 8 * n + 5 + c, GCO_VERTEX, create_vertex(VERTEX_EDGES, B.b.data() + 3 * c, 0, 3, e1)) != 0 ||
            set_prim_slot(items, 9 * n + 5 + c, GCO_VERTEX, create_vertex(VERTEX_EDGES, B.t.data() + 3 * c, 0, 3, e2)) != 0)
            return report_prim_slot_failure(8 * n + 5 + c);
    }
    return 0;
}

} // namespace

// The record's option1 is the index of the source face in items. Checks come first, and the array
// is allocated only after pieces, offset surfaces and corner points exist, so only a failure
// during filling has an array to release.
int create_pofst_brep_face(gco_data psol_entry, gco_data* items, double tolerance, gco_data** out_items, int* out_count)
{
    *out_items = nullptr;
    *out_count = 0;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const pofst* rec = static_cast<const pofst*>(ps->sub);
    gco_data* fe = &items[rec->option1];
    face* f = static_cast<face*>(fe->data);
    gco_data* se = f->surfid > 0 ? &items[f->surfid] : nullptr;
    const int stype = se && se->header && se->data ? se->header->type : 0;
    if (stype != GCO_PSURFACE && stype != GCO_PLANE) {
        print_error_msg("Error - cannot create offset solid from face on surface type %d\n", stype);
        return -1;
    }
    if (f->ndom <= 0 || !f->nedges || !f->edgeptr || !f->curvelist) {
        print_error_msg("Error - offset face solid face has no edges\n");
        return -1;
    }
    double box[4];
    get_surface_param_range(items, f->surfid, box);
    face_pieces P;
    if (split_face_uv_curves_at_joints(f, items, box, &P) != 0) return -1;
    face_build B;
    // Counted pieces and their neighbours within each loop.
    size_t at = 0;
    for (size_t l = 0; l < P.loop_sizes.size(); ++l) {
        std::vector<int> in_loop;
        // For a loop whose pieces have edges 7, 0 and 9, positions 0 and 2 are counted and become
        // each other's neighbours. A loop with no edge at all adds nothing.
        for (int k = 0; k < P.loop_sizes[l]; ++k, ++at)
            if (P.all[at].edge > 0) in_loop.push_back((int)at);
        const int first = (int)B.counted.size(), m = (int)in_loop.size();
        for (int k = 0; k < m; ++k) {
            B.counted.push_back(in_loop[(size_t)k]);
            B.next.push_back(first + (k + 1) % m);
            B.prev.push_back(first + (k + m - 1) % m);
        }
    }
    B.n = (int)B.counted.size();
    const int n = B.n;
    if (n == 0) {
        print_error_msg("Error - offset face solid face has no edges\n");
        return -1;
    }
    face_offsets O;
    O.type = stype;
    if (stype == GCO_PSURFACE) {
        psurface* o1 = nullptr;
        psurface* o2 = nullptr;
        if (create_offset_surface_pair(static_cast<psurface*>(se->data), rec->param1, rec->param2, &o1, &o2) != 0) {
            print_info_msg("Surface gco id %d\n", rec->option1);
            fe->header->state = 'n';
            return -1;
        }
        O.s[0] = o1, O.s[1] = o2;
    } else {
        plane* p1 = nullptr;
        plane* p2 = nullptr;
        if (offset_plane_pair(static_cast<plane*>(se->data), rec->param1, rec->param2, &p1, &p2) != 0) return -1;
        O.s[0] = p1, O.s[1] = p2;
    }
    for (int s = 0; s < 2; ++s) {
        O.work[s].he_id = se->he_id;
        O.work[s].header = se->header;
        O.work[s].data = O.s[s];
    }
    B.b.resize(3 * (size_t)n), B.t.resize(3 * (size_t)n);
    for (int c = 0; c < n; ++c) {
        const double zero = 0.0;
        double uv[3];
        // Both surfaces are evaluated at the same uv point, which pairs each corner on the first
        // with its counterpart on the second. Only the first two of the three values are the
        // parameters.
        if (eval_pcurve(P.all[(size_t)B.counted[c]].uv, 1, &zero, 1, uv) != 0 ||
            eval_gco_surface_points(O.work, 0, 1, uv, B.b.data() + 3 * c) != 0 ||
            eval_gco_surface_points(O.work + 1, 0, 1, uv, B.t.data() + 3 * c) != 0) {
            print_error_msg("Error - failure to evaluate offset face solid vertices\n");
            return -1;
        }
    }
    const int count = 10 * n + 5;
    gco_data* items_out = new_prim_entity_array(&psol_entry, count);
    if (!items_out) return -1;
    items_out[1].he_id = items_out[3].he_id = se->he_id;
    items_out[2].he_id = items_out[4].he_id = fe->he_id;
    B.items = items_out;
    std::vector<int32_t> faces;
    for (int k = 0; k < n + 2; ++k) faces.push_back(2 * k + 2);
    if (set_prim_solid_slot(items_out, 0, n + 2, faces.data()) != 0 ||
        build_offset_face_array(B, f, P, O, tolerance) != 0) {
        // Filling the array reports its own errors, so a message is added here only when the solid
        // itself could not be made.
        if (!items_out[0].data) report_prim_slot_failure(0);
        release_prim_entity_array(items_out, count);
        return -1;
    }
    *out_items = items_out;
    *out_count = count;
    return 0;
}
