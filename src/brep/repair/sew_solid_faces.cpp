// The face sewing driver: pre-passes, working lists, the sewing steps in order and the
// regrouping of the faces into new bodies.

#include "brep/repair/sew_solid_faces.h"

#include "brep/repair/face_sliver_width.h"
#include "brep/repair/sew_common.h"
#include "brep/repair/sew_edge_join.h"
#include "brep/repair/sew_edge_merge.h"
#include "brep/repair/sew_edge_split.h"
#include "brep/repair/sew_merge_select.h"
#include "brep/repair/sew_thin_faces.h"
#include "brep/repair/sew_vertex_disconnect.h"
#include "brep/repair/sew_vertex_match.h"
#include "brep/repair/sliver_face_removal.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/uv_hermite_fit.h"
#include "geom/eval/base/structure_dumps.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/settings.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Faces narrower than this multiple of the tolerance are removed as slivers before sewing.
const double SEW_SLIVER_FACTOR = 1.05;
// Room in the free-edge list for edges that the splits append, per free edge found.
const int SEW_SPLIT_ROOM = 4;
// Body ids printed per line of the final trace.
const int SEW_IDS_PER_LINE = 15;

// The working lists of one call: one allocation, freed on every return.
struct sew_work {
    // Owns the storage behind free_edges, vertices, faces and placed, which are offsets into it
    // and must not be freed on their own.
    int* block = nullptr;
    int* free_edges = nullptr;
    int* vertices = nullptr;
    int* faces = nullptr;
    int* placed = nullptr;
    // These three tables are separate allocations of two entries per free-edge use, lent to the
    // vertex matching through sew_match_tables.
    int* rep_pos = nullptr;
    int* match = nullptr;
    int* match_count = nullptr;
    // nplaced keeps growing over all new bodies, so each body is one consecutive stretch of
    // placed.
    int nedges = 0, nvertices = 0, nfaces = 0, nplaced = 0;
    ~sew_work()
    {
        std::free(block);
        std::free(rep_pos);
        std::free(match);
        std::free(match_count);
    }
};

// Closes the gap by shifting, so the remaining ids keep their order. The caller guarantees that
// pos lies within the list.
void sew_remove_id(int* ids, int* count, int pos)
{
    for (int i = pos; i + 1 < *count; ++i) ids[i] = ids[i + 1];
    --*count;
}

// An id that no longer yields a body counts as empty, and only the first shell's face count is
// examined.
bool sew_body_is_empty(gco_data* entries, int body_id)
{
    const brep* b = sew_body(entries, body_id);
    return !b || b->nshells < 1 || b->nfaces[0] == 0;
}

// Drops the body from the list when the clean-up left its first shell without faces.
bool sew_drop_if_empty(gco_block* block, int* ids, int* count, int pos, const char* what)
{
    // On true the next id has moved into pos, so the caller must not advance; on false it must.
    if (!sew_body_is_empty(block->items, ids[pos])) return false;
    sew_trace("Body id %d has had %s removed\n", ids[pos], what);
    sew_trace("Body has no faces left - removed from list\n");
    // The entity goes first, because after the removal from the list ids[pos] names the next body.
    delete_entity(block->items, ids[pos]);
    sew_remove_id(ids, count, pos);
    return true;
}

// Removes the sliver faces of one body, each face examined once.
void sew_remove_slivers(gco_block* block, int body_id, double tol)
{
    // Holds face ids rather than positions, since a removal can shift the positions in the body's
    // face list.
    std::vector<int> examined;
    while (true) {
        // The body is looked up again in every round, because the removal in the previous round
        // may have changed it or its face list.
        const brep* b = sew_body(block->items, body_id);
        if (!b) return;
        int face_id = -1;
        for (int k = 0, total = sew_body_face_count(b); k < total && face_id < 0; ++k) {
            bool seen = false;
            for (int e : examined) seen = seen || e == b->faceid[k];
            if (!seen) face_id = b->faceid[k];
        }
        if (face_id < 0) return;
        examined.push_back(face_id);
        // Taken before the removal, since b may be stale afterwards; the message below appears
        // only when the count really fell.
        const int before = sew_body_face_count(b);
        double width = 0;
        // A face that cannot be measured is kept. Written as a negated less-than, the test also
        // keeps a face whose width is NaN. With tol 0.01 a face goes only when its width is under
        // 0.0105.
        if (measure_face_sliver_width(block, face_id, -1, tol, &width) != 0 || !(width < SEW_SLIVER_FACTOR * tol))
            continue;
        if (remove_sliver_face(block, body_id, face_id, tol) != 0) continue;
        const brep* after = sew_body(block->items, body_id);
        if (after && sew_body_face_count(after) < before)
            print_info_msg("Sliver face id %d width %f deleted from body %d for sew process\n", face_id, width, body_id);
    }
}

void sew_dump_faces(gco_data* entries, const sew_work& w, const char* title)
{
    if (!sew_trace_flag) return;
    sew_trace("%s", title);
    for (int i = 0; i < w.nfaces; ++i) {
        const face* f = sew_face(entries, w.faces[i]);
        if (!f) continue;
        sew_trace("FACE %d\n", w.faces[i]);
        print_gco_face_topology(f);
    }
}

void sew_dump_vertices(gco_data* entries, const sew_work& w, const char* title)
{
    if (!sew_trace_flag) return;
    sew_trace("%s", title);
    for (int i = 0; i < w.nvertices; ++i) {
        const vertex* v = sew_vertex(entries, w.vertices[i]);
        if (!v) continue;
        sew_trace("Vertex %d\n", w.vertices[i]);
        print_gco_vertex(v);
    }
}

void sew_dump_edges(gco_data* entries, const sew_work& w, const char* title)
{
    if (!sew_trace_flag) return;
    sew_trace("%s", title);
    for (int i = 0; i < w.nedges; ++i) {
        const edge* e = sew_edge(entries, w.free_edges[i]);
        if (!e) continue;
        sew_trace("Edge %d\n", w.free_edges[i]);
        print_gco_edge(e);
        print_edge_curve_debug(entries, e->curvid);
    }
}

// Counts the free-edge uses, allocates the working lists and fills them.
int sew_collect(gco_data* entries, int block_count, const int* ids, int count, sew_work& w)
{
    // The first pass only counts, with the same conditions as the filling pass below. The two must
    // stay in step, or the lists overrun their room.
    int nfree = 0, nfaces = 0;
    for (int i = 0; i < count; ++i) {
        const brep* b = sew_body(entries, ids[i]);
        for (int k = 0, total = b ? sew_body_face_count(b) : 0; k < total; ++k) {
            const face* f = sew_face(entries, b->faceid[k]);
            ++nfaces;
            for (int u = 0, n = f ? sew_face_entry_count(f) : 0; u < n; ++u) {
                const edge* e = f->edgeptr[u] > 0 ? sew_edge(entries, f->edgeptr[u]) : nullptr;
                if (e && e->nface == 1) ++nfree;
            }
        }
    }
    // Five edge places and two vertex places per free-edge use, then the face list and the placed
    // list. For example, 10 uses and 3 faces need 50 + 20 + 6 = 76 integers.
    const size_t room = (size_t)(1 + SEW_SPLIT_ROOM) * nfree + 2 * (size_t)nfree + 2 * (size_t)nfaces;
    // At least one integer is requested, so that an empty list is not mistaken for a failed
    // allocation when the pointers are tested.
    w.block = (int*)gco_malloc(sizeof(int) * (room > 0 ? room : 1));
    const size_t tables = (size_t)(2 * nfree > 0 ? 2 * nfree : 1);
    w.rep_pos = (int*)gco_malloc(sizeof(int) * tables);
    w.match = (int*)gco_malloc(sizeof(int) * tables);
    w.match_count = (int*)gco_malloc(sizeof(int) * tables);
    if (!w.block || !w.rep_pos || !w.match || !w.match_count) return SEW_NO_MEMORY;
    w.free_edges = w.block;
    // The vertex list starts behind the whole edge room, so edges appended by the splits do not
    // run into it as long as they stay within that room.
    w.vertices = w.free_edges + (size_t)(1 + SEW_SPLIT_ROOM) * nfree;
    w.faces = w.vertices + 2 * (size_t)nfree;
    w.placed = w.faces + nfaces;
    // A vertex joins the list at its first appearance (a marker per block entry in place of a
    // search of the list).
    std::vector<char> listed(block_count, 0);
    for (int i = 0; i < count; ++i) {
        const brep* b = sew_body(entries, ids[i]);
        for (int k = 0, total = b ? sew_body_face_count(b) : 0; k < total; ++k) {
            const face* f = sew_face(entries, b->faceid[k]);
            // The id is listed even if the face lookup failed, as the counting pass counted it
            // too; sew_regroup skips such entries.
            w.faces[w.nfaces++] = b->faceid[k];
            for (int u = 0, n = f ? sew_face_entry_count(f) : 0; u < n; ++u) {
                const edge* e = f->edgeptr[u] > 0 ? sew_edge(entries, f->edgeptr[u]) : nullptr;
                if (!e || e->nface != 1) continue;
                w.free_edges[w.nedges++] = f->edgeptr[u];
                for (int end = 0; end < 2; ++end) {
                    const int v = e->vertid[end];
                    // The range test must come before listed[v] is read. Each use adds at most two
                    // vertices, which is what the room of 2 * nfree relies on.
                    if (v < 0 || v >= block_count || listed[v] || !sew_vertex(entries, v)) continue;
                    listed[v] = 1;
                    w.vertices[w.nvertices++] = v;
                }
            }
        }
    }
    return 0;
}

// The merge pass over the free-edge list: each live free edge with the later ones between the
// same vertices.
int sew_merge_pass(gco_data* entries, const sew_work& w, double tol)
{
    // The list positions of the free edges by their pair of end vertices, in list order: the
    // later entries between the same vertices are found there instead of by a scan of the list
    // (the pass changes no edge's vertices).
    std::map<std::pair<int, int>, std::vector<int>> by_ends;
    for (int i = 0; i < w.nedges; ++i) {
        const edge* e = sew_edge(entries, w.free_edges[i]);
        // The key is ordered, so an edge from 7 to 9 and one from 9 to 7 both land under (7, 9).
        if (e) by_ends[std::minmax(e->vertid[0], e->vertid[1])].push_back(i);
    }
    for (int i = 0; i < w.nedges; ++i) {
        const int a_id = w.free_edges[i];
        const edge* a = sew_edge(entries, a_id);
        // Tested afresh at each turn, because a merge earlier in this pass can have used up this
        // edge.
        if (!a || a->nface != 1) continue;
        std::vector<int> group = {a_id}, dirs = {1};
        for (int j : by_ends[std::minmax(a->vertid[0], a->vertid[1])]) {
            // Pairs with earlier entries were already considered when the earlier edge led its
            // group.
            if (j <= i) continue;
            const edge* b = sew_edge(entries, w.free_edges[j]);
            if (!b || b->nface != 1) continue;
            // For a closed edge both comparisons would hold; this one wins and records +1, and
            // merge_closed_sew_edges takes no directions anyway.
            if (b->vertid[0] == a->vertid[0] && b->vertid[1] == a->vertid[1])
                group.push_back(w.free_edges[j]), dirs.push_back(1);
            else if (b->vertid[0] == a->vertid[1] && b->vertid[1] == a->vertid[0])
                group.push_back(w.free_edges[j]), dirs.push_back(-1);
        }
        if (group.size() < 2) continue;
        int rc = 0;
        // Closed edges need their own routine, since equal end vertices say nothing about which
        // way each edge runs.
        if (a->vertid[0] == a->vertid[1]) {
            rc = merge_closed_sew_edges(entries, group.data(), (int)group.size(), tol);
        } else if (group.size() == 2) {
            double offset = 0;
            rc = check_sew_edge_pair(entries, group.data(), tol, &offset);
            // Only the answer 1 leads to a merge; 0 leaves both edges free and is not an error.
            if (rc == 1) rc = merge_sew_edges(entries, group.data(), dirs.data(), offset, tol);
        } else {
            rc = merge_sew_edge_group(entries, group.data(), dirs.data(), (int)group.size(), tol);
        }
        // An unmerged pair does not stop the pass; its edges stay free and later make their body a
        // sheet in sew_regroup. Other codes end the sewing.
        if (rc != 0 && rc != 1 && rc != SEW_NOT_MERGED) return rc;
    }
    return 0;
}

// Makes the new body of placed faces first .. w.nplaced - 1 in a reused or appended slot.
int sew_make_body(gco_block* block, sew_work& w, int first, bool sheet, int* cursor, int* own_count, int* slot_out)
{
    int slot = 0;
    find_free_block_slot(block->items, cursor, own_count, &slot);
    // The slot may lie just past the allocated entries, in which case the block grows by at least
    // what the slot needs plus a fifth of its capacity as reserve.
    if (slot >= block->capacity && sew_grow_block(block, slot, block->capacity / 5) != 0) return SEW_NO_MEMORY;
    const int32_t nfaces = w.nplaced - first;
    brep* b = create_bsolid(BREP_SHELLS, sheet ? 1 : 0, 1, &nfaces, w.placed + first);
    entity_header* h = create_entity_header(600, sheet ? GCO_BREP_OPEN : GCO_BREP_CLOSED, 1, 'm', 'y', 'y', 'n');
    if (!b || !h) {
        free_brep(&b);
        free_entity_header(&h);
        return SEW_NO_MEMORY;
    }
    // Read only after the possible growth, so that an array moved by it leaves no stale pointer
    // here.
    gco_data* entries = block->items;
    // From here the block entry holds the header and the body; before this line a failure has to
    // free both.
    entries[slot] = gco_data{1, -1, h, nullptr, nullptr, b};
    for (int k = first; k < w.nplaced; ++k) {
        // Used without a null test, because sew_regroup places a face only after looking it up
        // successfully.
        face* f = sew_face(entries, w.placed[k]);
        f->solid = slot;
        for (int u = 0, n = sew_face_entry_count(f); u < n; ++u) {
            const edge* e = f->edgeptr[u] > 0 ? sew_edge(entries, f->edgeptr[u]) : nullptr;
            // Edges carry no body id here; faces and the end vertices of their edges are pointed
            // at the new slot.
            for (int end = 0; e && end < 2; ++end)
                if (vertex* v = sew_vertex(entries, e->vertid[end])) v->solid = slot;
        }
    }
    *slot_out = slot;
    return 0;
}

// Regroups the faces into connected bodies with consistent directions.
int sew_regroup(gco_block* block, sew_work& w, int* ids, int max_bodies, int* made, int* cursor, int* own_count)
{
    // Indexed by entry id: -1 means not placed yet, otherwise the number of the new body that took
    // the face.
    std::vector<int> body_of(block->count, -1);
    for (int i = 0; i < w.nfaces; ++i) {
        const int start = w.faces[i];
        if (!sew_face(block->items, start) || body_of[start] >= 0) continue;
        const int first = w.nplaced;
        w.placed[w.nplaced++] = start;
        // A face is marked when it is placed, not when its edges are walked, so a face reached
        // over several edges enters the list once.
        body_of[start] = *made;
        // A single edge with fewer than two faces is enough to make the whole body an open sheet.
        bool sheet = false;
        if (sew_trace_flag) {
            sew_trace("face %d\n", start);
            print_gco_face(sew_face(block->items, start));
            print_gco_surface(block->items, sew_face(block->items, start)->surfid);
        }
        // The stretch of placed from first on is both the result and the queue: neighbours are
        // appended below while p advances, and the body is complete when p catches up with
        // nplaced.
        for (int p = first; p < w.nplaced; ++p) {
            gco_data* entries = block->items;
            const int face_id = w.placed[p];
            face* f = sew_face(entries, face_id);
            for (int u = 0, n = sew_face_entry_count(f); u < n; ++u) {
                const int edge_id = f->edgeptr[u];
                const edge* e = edge_id > 0 ? sew_edge(entries, edge_id) : nullptr;
                if (!e) continue;
                if (e->nface < 2) {
                    sheet = true;
                    continue;
                }
                // For a seam both face ids are equal, so other is the face itself.
                const int other = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
                face* g = sew_face(entries, other);
                int loop = -1, position = -1, index = -1;
                if (!g || find_edge_in_face_loops(g, edge_id, &loop, &position, &index) != 0) return SEW_NOT_MERGED;
                // The search may return the very use being walked. Comparing that use with itself
                // would always give +1 and report a false mismatch.
                if (other == face_id && index == u) {
                    // A seam: its other use in the same face.
                    for (int k = index + 1; k < n; ++k)
                        if (g->edgeptr[k] == edge_id) {
                            index = k;
                            break;
                        }
                }
                if (sew_trace_flag && body_of[other] < 0) {
                    sew_trace("face %d\n", other);
                    print_gco_face(g);
                    print_gco_surface(entries, g->surfid);
                }
                // Neighbours are consistent when they run along the shared edge in opposite ways,
                // which makes the product -1. With both edge directions +1 and both face signs +1
                // it is +1, so the neighbour must be turned; its sign -1 then gives -1.
                const int s = g->direction[index] * f->direction[u] * f->dirn * g->dirn;
                // A face already placed cannot be turned without breaking the neighbours it was
                // matched to, so a mismatch, as on a one-sided strip, is only traced.
                if (body_of[other] >= 0) {
                    if (s != -1) {
                        sew_trace("ERROR : Error in topology match ");
                        sew_trace("- adjacent face directions don't match\n");
                    }
                    continue;
                }
                sew_trace("edge %d - %d\n", u, edge_id);
                w.placed[w.nplaced++] = other;
                body_of[other] = *made;
                if (s != -1) {
                    // Turned before its own edges are walked, so the new sign carries on to its
                    // neighbours. The start face keeps its sign and sets the orientation of the
                    // whole body.
                    g->dirn = -g->dirn;
                    sew_trace("face %d reversal\n", other);
                }
            }
        }
        // ids has room for only as many new bodies as there were old ones, so this must precede
        // the write below.
        if (*made >= max_bodies) return SEW_TOO_MANY_BODIES;
        int slot = 0;
        const int rc = sew_make_body(block, w, first, sheet, cursor, own_count, &slot);
        if (rc != 0) return rc;
        // Overwrites the old body ids in place; sew_steps has deleted those bodies by now and
        // needs their ids no more.
        ids[(*made)++] = slot;
        sew_trace(sheet ? "sewn sheet body %d - %d faces\n" : "sewn solid body %d - %d faces\n", slot, w.nplaced - first);
    }
    return 0;
}

// The steps after the working lists exist; the lists are freed by the caller's sew_work.
int sew_steps(gco_block* block, int* ids, int* count, double tol, sew_work& w)
{
    // The order of the steps matters: vertices are matched and merged first, then edges are split
    // at them, because the merge pass pairs only edges that share both end vertices. Bodies are
    // regrouped last, from the face links those merges leave.
    int rc = sew_collect(block->items, block->count, ids, *count, w);
    if (rc != 0) return rc;
    sew_dump_faces(block->items, w, "initial face data\n");
    sew_dump_vertices(block->items, w, "initial vertex list\n");
    sew_dump_edges(block->items, w, "initial edge list\n");
    sew_match_tables tables{0, w.rep_pos, w.match, w.match_count};
    match_sew_vertices(block->items, w.vertices, w.nvertices, tol, &tables);
    rc = merge_matched_vertices(block->items, &w.nvertices, w.vertices, w.nedges, &tables);
    if (rc != 0) return rc;
    // The search for free slots starts at the first deleted entry without a header, or at the end
    // of the block if there is none. The later steps share and advance this cursor.
    int cursor = block->count;
    for (int i = 0; i < block->count; ++i)
        if (block->items[i].he_id == GCO_DEAD_DELETED && !block->items[i].header) {
            cursor = i;
            break;
        }
    // Takes the block rather than its entries, since new edges may make it grow; the following
    // calls therefore read block->items again.
    rc = split_edges_at_vertices(block, &w.nedges, w.free_edges, w.nvertices, w.vertices, &cursor, tol);
    if (rc != 0) return rc;
    sew_dump_vertices(block->items, w, "sorted vertex list\n");
    sew_dump_edges(block->items, w, "edge list\n");
    rc = sew_merge_pass(block->items, w, tol);
    if (rc != 0) return rc;
    rc = disconnect_sew_vertices(block, w.nvertices, w.vertices, &cursor);
    if (rc != 0) return rc;
    // Optional, governed by a setting, and its result is not examined, so it does not stop the
    // sewing.
    if (merge_sewn_edges) join_edges_at_two_edge_vertices(block, w.nvertices, w.vertices, tol);
    // The old bodies go before sew_regroup reuses ids for the new ones. Their faces are still
    // found through w.faces.
    for (int i = 0; i < *count; ++i) delete_entity(block->items, ids[i]);
    // The slot search works on this copy of the entry count; block->count takes it over only after
    // the regrouping succeeded.
    int own_count = block->count, made = 0;
    rc = sew_regroup(block, w, ids, *count, &made, &cursor, &own_count);
    if (rc != 0) return rc;
    sew_dump_faces(block->items, w, "final face data\n");
    sew_dump_vertices(block->items, w, "final vertex list\n");
    sew_dump_edges(block->items, w, "final edge list\n");
    if (sew_trace_flag) {
        sew_trace("\nfinal body list - %d bodies\n", made);
        for (int i = 0; i < made; ++i) {
            sew_trace("%d ", ids[i]);
            // With 30 bodies the second line break falls here after the last id; with 32 the line
            // below closes the started third line.
            if ((i + 1) % SEW_IDS_PER_LINE == 0) sew_trace("\n");
        }
        if (made % SEW_IDS_PER_LINE != 0) sew_trace("\n");
    }
    *count = made;
    if (own_count > block->count) block->count = own_count;
    return 0;
}

}  // namespace

void print_gco_face_topology(const face* f)
{
    print_info_msg("----------- GCO FACE OBJECT STRUCTURE -----------\n");
    print_info_msg("face->solid  %d\n", f->solid);
    print_info_msg("face->surfid %d\n", f->surfid);
    print_info_msg("face->dirn   %d\n", f->dirn);
    print_info_msg("face->ndom   %d\n", f->ndom);
    // k0 is where the domain starts in the flat edge arrays: with 4 and 3 edges the second domain
    // starts at 4. It must be advanced before j, as it adds the count of the domain just printed.
    for (int j = 0, k0 = 0; j < f->ndom; k0 += f->nedges[j], ++j) {
        print_info_msg("domain %d\n", j);
        print_info_msg("   face->nedges[%d] %d\n", j, f->nedges[j]);
        for (int k = 0; k < f->nedges[j]; ++k) {
            print_info_msg("   edge   %d\n", k);
            print_info_msg("     edgeptr %d, direction %d\n", f->edgeptr[k0 + k], f->direction[k0 + k]);
            if (f->edgeptr[k0 + k] == 0) print_info_msg("   null geometry edge\n");
        }
    }
    print_info_msg("---------------------- END ---------------------------\n");
}

// On success ids and count describe the new bodies, whose number can be smaller than before but
// not larger. The block is changed in place, and a failing step does not undo the earlier ones.
int sew_solid_faces(gco_block* block, int* ids, int* count, double tol)
{
    sew_trace_flag = std::getenv("QN_DEBUG_SEW_SOLID") != nullptr ? 1 : 0;
    if (!block || !count || (*count > 0 && !ids)) return SEW_BAD_BODY_ID;
    // All ids are checked before anything is changed, so a bad id leaves the block untouched.
    for (int i = 0; i < *count; ++i)
        if (ids[i] < 0 || ids[i] >= block->count || !block->items[ids[i]].header || !sew_body(block->items, ids[i]))
            return SEW_BAD_BODY_ID;
    int faces = 0;
    for (int i = 0; i < *count; ++i) faces += sew_body_face_count(sew_body(block->items, ids[i]));
    // The faces are counted over all bodies together, so one body with two faces is accepted while
    // two bodies need at least one each on average.
    if (*count < 1 || faces < 2) return SEW_TOO_FEW_FACES;
    for (int pos = 0; pos < *count;) {
        delete_short_edge_thin_check(block, ids[pos], tol);
        // The position advances only if the body stayed; otherwise the next id already stands at
        // pos.
        if (!sew_drop_if_empty(block, ids, count, pos, "small face(s)")) ++pos;
    }
    for (int pos = 0; pos < *count;) {
        sew_remove_slivers(block, ids[pos], tol);
        if (!sew_drop_if_empty(block, ids, count, pos, "sliver face(s)")) ++pos;
    }
    // Losing every body to the clean-up counts as success, with an empty list as the result.
    if (*count == 0) {
        print_info_msg("Removal of small features has left no bodies for sewing\n");
        return 0;
    }
    sew_work work;
    return sew_steps(block, ids, count, tol, work);
}
