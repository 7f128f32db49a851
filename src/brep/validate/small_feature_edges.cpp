// Short edges and small faces of a solid, removed so that the surfaces around them stay
// consistent: degenerate sides collapsed exactly, and an edge that ends at a degenerate point of
// a neighbour becoming a degenerate edge or a vertex loop there.
#include "brep/validate/small_feature_edges.h"

#include "brep/validate/pcurve_join.h"
#include "brep/validate/edge_interval.h"
#include "brep/validate/face_loop_edits.h"
#include "brep/validate/repair_entities.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/srevolution_snap.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "brep/validate/psurface_rows.h"

#include <algorithm>
#include <cmath>

// Inverts both vertices on the edge's curve and makes the two parameters the new extents, b for
// the first vertex and a for the second. If they do not ascend, a closed curve gets one of them
// shifted by a period so that the interval runs through the seam.
int retrim_edge_curve_to_vertices(gco_block* block, int edge_id)
{
    edge* e = (edge*)repair_record(block, edge_id, GCO_EDGE);
    if (!e) return -1;
    const int curve_id = e->curvid;
    const int type = repair_entity_type(block, curve_id);
    if (type != GCO_CONIC && type != GCO_STRING && type != GCO_PCURVE) return -1;
    const vertex* v0 = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
    const vertex* v1 = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
    if (!v0 || !v1) return -1;
    gco_data* entries = block->items;
    double foot[3], b = 0, a = 0, dist = 0;
    if (invert_point_on_gco_curve(entries, curve_id, v0->org, foot, &b, &dist) != 0) return -1;
    if (invert_point_on_gco_curve(entries, curve_id, v1->org, foot, &a, &dist) != 0) return -1;
    if (!(b < a - 1e-9)) {
        pcurve* pc = type == GCO_PCURVE ? (pcurve*)entries[curve_id].data : nullptr;
        const short saved_trim = pc ? pc->trim : 0;
        // The trim is switched off only for the closed test, because the range it gives is used
        // below as the full period; the old value goes back whatever the result.
        if (pc) pc->trim = 0;
        int closed = 0;
        double range[2] = {0, 0};
        const int r = get_curve_closed_condition(&entries[curve_id], &closed, range);
        if (pc) pc->trim = saved_trim;
        if (r == 0 && closed) {
            const double l = range[0], h = range[1], m = h - l;
            // An edge that starts and ends at one vertex on the seam, to within a thousandth of
            // the period, covers the whole curve, so its extents stay as they are.
            if (e->vertid[0] == e->vertid[1] && (std::fabs(b - l) < .001 * m || std::fabs(b - h) < .001 * m)) return 0;
            // With range 0 to 1, b = 0.8 and a = 0.3, a becomes 1.3; with b = 1 and a = 0.3, b
            // becomes 0.
            if ((b > l && b < h) || b <= l) a += m;
            else b -= m;
            // An interval that reaches past the range cannot be kept on this pcurve as it stands,
            // so its start is moved to the first vertex.
            if (pc && (b < l - 1e-6 * m || a > h + 1e-6 * m)) {
                pcurve* fresh = nullptr;
                if (reseat_closed_pcurve_at_point(pc, v0->org, &fresh) != 0) return -1;
                if (fresh) {
                    // Both ends shift alike, which keeps the interval's length: if b = 0.8 moves
                    // to 0, a = 1.3 becomes 0.5.
                    const double moved = fresh->extents[0] - b;
                    free_pcurve(&pc);
                    // The entry takes over the new curve once the old one is freed; pc must not be
                    // used after this.
                    entries[curve_id].data = fresh;
                    b = fresh->extents[0];
                    a += moved;
                }
            }
        }
    }
    return set_gco_curve_extents(entries, curve_id, b, a);
}

// Makes a degenerate side of the surface exact: collapsed rows of a psurface, a generator end
// snapped to the axis of an srevolution. Flags and box of its degenerate sides at tol.
static void make_degenerate_sides_exact(gco_block* block, int surface_id, double tol, int* uf, int* vf, double* box)
{
    const int type = repair_entity_type(block, surface_id);
    // Clearing the stored code first keeps the query at this tol from starting out with an earlier
    // answer.
    if (type == GCO_PSURFACE) psurface_degen_code((psurface*)block->items[surface_id].data) = 0;
    *uf = *vf = 0;
    get_gco_surface_degeneracy_tol(block->items, surface_id, tol, uf, vf, box);
    if (!*uf && !*vf) return;
    if (type == GCO_PSURFACE) {
        collapse_psurface_degenerate_rows((psurface*)block->items[surface_id].data, *uf, *vf);
    } else if (type == GCO_SREVOLUTION) {
        // The snap reports into its own flags and box, so the caller still gets those found before
        // the generator was changed.
        int su = 0, sv = 0;
        double sbox[4];
        snap_srevolution_generator_to_axis((srevolution*)block->items[surface_id].data, tol, &su, &sv, sbox);
    }
}

// Collapses an edge into its second vertex, or removes a whole one-loop face when its one or two
// uses are all short. Returns 0 when done, -1 when the edge is not short or a step fails, and -2
// when a two-edge face has its other edge short at tol but this one only at the wider limit. The
// curve may have been retrimmed even when the edge is refused.
int delete_short_edge_checked(gco_block* block, int edge_id, double tol)
{
    const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    if (!e) return -1;
    // The edge is admitted at twice the tolerance, while removal of a whole face below asks for
    // tol itself. A long curve may only be badly trimmed, so it is cut to the vertices and
    // measured again.
    if (is_short_edge(block->items, edge_id, 2 * tol) != 1) {
        if (retrim_edge_curve_to_vertices(block, edge_id) == 0) {
            if (is_short_edge(block->items, edge_id, 2 * tol) != 1) return -1;
        } else {
            // If the retrim fails, only an edge whose interval is empty or reversed goes on; a
            // failed query or a positive length ends here.
            double interval[2] = {0, -1};
            if (get_edge_curve_interval(block, edge_id, interval) != 0 || interval[1] > interval[0]) return -1;
        }
    }
    for (int i = 0; i < e->nface && i < 2; i++) {
        const int face_id = e->faceid[i];
        const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
        if (!f || f->ndom != 1) continue;
        if (f->nedges[0] == 2) {
            const int other = f->edgeptr[0] == edge_id ? f->edgeptr[1] : f->edgeptr[0];
            // A use of 0 has no edge to measure, so this edge alone decides, and remove_small_face
            // checks it at tol.
            if (other == 0) return remove_small_face(block, face_id, tol);
            const int r = is_short_edge(block->items, other, tol);
            if (r == 1) return is_short_edge(block->items, edge_id, tol) == 1 ? remove_small_face(block, face_id, tol) : -2;
            if (r == -1) return -1;
        } else if (f->nedges[0] == 1) {
            if (is_short_edge(block->items, edge_id, tol) == 1) return remove_small_face(block, face_id, tol);
        }
    }
    const vertex* v0 = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
    const vertex* v1 = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
    if (!v0 || !v1) return -1;
    // Taken now because the deletion below is given the first vertex to remove; the midpoint is
    // the fallback position for the one that remains.
    double mid[3];
    for (int k = 0; k < 3; k++) mid[k] = .5 * (v0->org[k] + v1->org[k]);
    for (int i = 0; i < e->nface && i < 2; i++) {
        const face* f = (const face*)repair_record(block, e->faceid[i], GCO_FACE);
        if (!f) continue;
        int uf, vf;
        double box[4];
        make_degenerate_sides_exact(block, f->surfid, tol, &uf, &vf, box);
    }
    // Read before the deletion, after which e must not be relied on.
    const int remaining = e->vertid[1];
    if (delete_short_edge(block, edge_id, e->vertid[0]) != 0) {
        print_error_msg("Error in deletion of short edge %d\n", edge_id);
        return -1;
    }
    // The position is first sought from the edges that still meet here, at a tenth of the
    // tolerance; only if that fails does the vertex go to the midpoint.
    if (fix_vertex_position_from_edges(block->items, remaining, .1 * tol) != 0) {
        vertex* v = (vertex*)repair_record(block, remaining, GCO_VERTEX);
        if (v)
            for (int k = 0; k < 3; k++) v->org[k] = mid[k];
    }
    return 0;
}

// Takes use k (loop d) out of face g; an emptied domain goes, a face without domains leaves its
// solid. 0 or -1.
static int remove_use_from_face(gco_block* block, int g_id, face* g, int d, int k)
{
    remove_face_loop_use(g, d, k);
    if (g->ndom == 0 && delete_solid_face(block->items, g_id) != 0) return -1;
    return 0;
}

static void remove_from_edgelist(vertex* v, int edge_id)
{
    // Compacts the list in place and keeps its order; repeated entries all go, so 7, 9, 7 without
    // 7 leaves 9 and a count of 1. An absent edge changes nothing.
    int n = 0;
    for (int i = 0; i < v->ncurves; i++)
        if (v->edgelist[i] != edge_id) v->edgelist[n++] = v->edgelist[i];
    v->ncurves = n;
}

// Removes a face that has shrunk to a point: its vertices are merged into one, its edges are taken
// out of the faces across, and then edges, curves, the face, its place in the solid and an
// unshared surface are deleted. A face without domains skips straight to the last part.
int remove_small_face(gco_block* block, int face_id, double tol)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (!f) return -1;
    gco_data* entries = block->items;
    if (f->ndom == 0) {
        print_error_msg("Error : face %d has no domain - removing\n", face_id);
    } else {
        // These tests come before anything is changed. A use of 0 passes as already degenerate, a
        // negative one is refused, and real edges must be short at tol.
        if (f->ndom != 1 || f->nedges[0] > 2) return -1;
        for (int k = 0; k < f->nedges[0]; k++) {
            const int id = f->edgeptr[k];
            if (id < 0 || (id > 0 && is_short_edge(block->items, id, tol) != 1)) return -1;
        }
        int first_edge = 0;
        for (int k = 0; k < f->nedges[0] && !first_edge; k++)
            if (f->edgeptr[k] > 0) first_edge = f->edgeptr[k];
        int v0_id = -1;
        if (first_edge) {
            const edge* e0 = (const edge*)entries[first_edge].data;
            v0_id = e0->vertid[0];
            const int v1_id = e0->vertid[1];
            if (v0_id != v1_id) {
                const vertex* a = (const vertex*)repair_record(block, v0_id, GCO_VERTEX);
                const vertex* b = (const vertex*)repair_record(block, v1_id, GCO_VERTEX);
                // The limit is drawn from the actual distance, 0.0044 for vertices 0.004 apart, so
                // the pair counts as coincident whatever tol is; work goes on with v0_id.
                if (!a || !b || merge_coincident_vertices(block->items, v0_id, v1_id, 1.1 * dist3(a->org, b->org)) != 0)
                    return -1;
            }
        }
        const int uses = f->nedges[0];
        int ids[2] = {0, 0};
        // The ids are copied so that the loop below does not read the face's list while it deletes
        // records.
        for (int k = 0; k < uses; k++) ids[k] = f->edgeptr[k];
        for (int k = 0; k < uses; k++) {
            const int edge_id = ids[k];
            edge* e = (edge*)repair_record(block, edge_id, GCO_EDGE);
            if (!e) continue;
            // Fetched anew for each use, since the pass before may have deleted the vertex.
            vertex* v0 = (vertex*)repair_record(block, v0_id, GCO_VERTEX);
            bool at_point = false;
            const int g_id = e->nface == 2 ? (e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0]) : -1;
            face* g = g_id != face_id ? (face*)repair_record(block, g_id, GCO_FACE) : nullptr;
            if (g && v0) {
                int uf, vf;
                double box[4];
                make_degenerate_sides_exact(block, g->surfid, tol, &uf, &vf, box);
                double p[3];
                const double start[2] = {box[0], box[1]}, end[2] = {box[2], box[3]};
                // Bit 1 of either flag is checked at the start corner of the box and bit 2 at the
                // end corner. The neighbour is degenerate here only if that corner's surface point
                // is within ten tolerances of the vertex.
                if (((uf & 1) || (vf & 1)) && eval_gco_surface_points(entries, g->surfid, 1, start, p) == 0 &&
                    dist3(p, v0->org) < 10 * tol)
                    at_point = true;
                else if (((uf & 2) || (vf & 2)) && eval_gco_surface_points(entries, g->surfid, 1, end, p) == 0 &&
                         dist3(p, v0->org) < 10 * tol)
                    at_point = true;
                int loop = -1, position = -1, index = -1;
                if (find_edge_in_face_loops(g, edge_id, &loop, &position, &index) == 0) {
                    if (at_point) {
                        // At a degenerate point the neighbour's loop keeps its place in uv: a sole
                        // use turns into a vertex loop, written as the negated vertex id, and one
                        // among several becomes a degenerate use. Elsewhere the use is simply
                        // taken out.
                        if (g->nedges[loop] == 1) g->edgeptr[index] = -v0_id;
                        else make_degenerate_loop_use(g, loop, position, index);
                        // The vertex moves onto the evaluated corner so that it agrees with the
                        // surface exactly.
                        for (int c = 0; c < 3; c++) v0->org[c] = p[c];
                    } else if (remove_use_from_face(block, g_id, g, loop, index) != 0) {
                        return -1;
                    }
                }
            }
            if (v0) {
                remove_from_edgelist(v0, edge_id);
                // A vertex without edges goes, except when this pass met a degenerate point, where
                // the neighbour's loop may still refer to it.
                if (v0->ncurves == 0 && !at_point) delete_entity(entries, v0_id);
            }
            if (repair_entity_type(block, e->curvid) > 0) delete_entity(entries, e->curvid);
            delete_entity(entries, edge_id);
        }
    }
    const int solid_id = f->solid;
    const int solid_type = repair_entity_type(block, solid_id);
    brep* b = (solid_type == GCO_BREP_CLOSED || solid_type == GCO_BREP_OPEN) ? (brep*)entries[solid_id].data : nullptr;
    if (b && b->faceid && b->nfaces) {
        int k = 0;
        // The faces of all shells lie in one flat list, with k running across them. Removing index
        // 1 from shells of 3 and 2 faces moves entries 2 to 4 down and leaves counts of 2 and 2.
        for (int s = 0; s < b->nshells; s++) {
            for (int j = 0; j < b->nfaces[s]; j++, k++) {
                if (b->faceid[k] != face_id) continue;
                int total = 0;
                // The total has to be summed before the shell's count drops, or the last entry
                // would not be moved.
                for (int t = 0; t < b->nshells; t++) total += b->nfaces[t];
                for (int i = k; i + 1 < total; i++) b->faceid[i] = b->faceid[i + 1];
                b->nfaces[s]--;
                // Ends the outer loop as well, since the break leaves only the inner one.
                s = b->nshells;
                break;
            }
        }
    }
    const int surface_id = f->surfid;
    // A surface that another user still needs stays; the id was read beforehand because the face
    // record is deleted next.
    if (repair_entity_type(block, surface_id) > 0 && !surface_used_elsewhere(block, surface_id, face_id))
        delete_entity(entries, surface_id);
    delete_entity(entries, face_id);
    // A solid of one shell that has lost its last face is deleted too; with more shells it stays,
    // even if one is now empty.
    if (b && b->nshells == 1 && b->nfaces[0] == 0) delete_entity(entries, solid_id);
    return 0;
}
