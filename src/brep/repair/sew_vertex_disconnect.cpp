// Fans of edges around a vertex, walked through the face loops, and their separation.

#include "brep/repair/sew_vertex_disconnect.h"

#include "brep/repair/sew_common.h"
#include "brep/repair/sew_edge_split.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"

#include <cstdlib>
#include <string>
#include <vector>

// Splits a vertex wherever its edges fall into groups that no face loop connects. The splitting
// pass starts at a vertex's first listed edge and asks the loop lookup, for each face use of an
// edge, which edge comes next at that vertex, until the group stops growing. If edges are left
// over, the group moves to a copied vertex in a new block slot, its edge ends are redirected
// there, and the search repeats on the remainder. Edge lists, edge end ids and face loops must
// therefore agree before the call.
int find_loop_edge_at_vertex(gco_data* entries, int face_id, int x, int v, int occurrence, int side,
                             int* neighbour)
{
    const edge* xe = sew_edge(entries, x);
    const face* f = sew_face(entries, face_id);
    if (!xe || !f || f->ndom < 1) return -1;
    bool at_end;
    if (xe->vertid[0] == v)
        at_end = side == 1 && xe->vertid[1] == v;
    else if (xe->vertid[1] == v)
        at_end = true;
    else
        return -1;
    // The use to look at: the (occurrence + 1)-th of x in the face, or its first.
    int wanted = 0, uses = 0;
    for (int k = 0, total = sew_face_entry_count(f); k < total; ++k) uses += f->edgeptr[k] == x;
    // A request for the second use falls back to the first when the face uses x only once.
    if (occurrence > 0 && uses > 1) wanted = 1;
    int seen = 0;
    for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], ++d) {
        const int n = f->nedges[d];
        if (n < 1) return -1;
        const int32_t* ids = f->edgeptr + first;
        if (n == 1) {
            if (ids[0] == x && seen++ == wanted) {
                *neighbour = x;
                return 0;
            }
            continue;
        }
        // Zero ids mark degenerate entries, so the wrap-around neighbours are the outermost
        // nonzero ones, assuming no two zeros are adjacent.
        const int fst = ids[0] != 0 ? ids[0] : ids[1];
        const int lst = ids[n - 1] != 0 ? ids[n - 1] : ids[n - 2];
        for (int l = 0; l < n; ++l) {
            // The short circuit makes seen advance only on uses of x, and it carries over from one
            // domain to the next.
            if (ids[l] != x || seen++ != wanted) continue;
            const int dir = f->direction[first + l];
            // With positive direction the use starts at vertid[0], with negative at vertid[1]. In
            // a loop 5, 0, 7, 9 with 7 used forward, its vertid[0] gives 5 (the zero is stepped
            // over) and its vertid[1] gives 9.
            const bool at_use_start = (!at_end && dir > 0) || (at_end && dir < 0);
            if (at_use_start) {
                if (l == 0 || (l == 1 && ids[0] == 0))
                    *neighbour = lst;
                else
                    *neighbour = ids[l - 1] != 0 ? ids[l - 1] : ids[l - 2];
            } else {
                if (l == n - 1 || (l == n - 2 && ids[n - 1] == 0))
                    *neighbour = fst;
                else
                    *neighbour = (ids[l + 1] == 0 && l + 2 < n) ? ids[l + 2] : ids[l + 1];
            }
            return 0;
        }
    }
    return -1;
}

namespace {

// Makes vertex W (a copy of V holding the fan) and points the fan's edge ends at it. 0 or 1003.
int disconnect_make_vertex(gco_block* block, int v_id, const std::vector<int>& fan, int* cursor)
{
    int slot = 0;
    find_free_block_slot(block->items, cursor, &block->count, &slot);
    if (slot >= block->capacity && increase_gco_block_size(block, slot - block->capacity + 1) != 0)
        return SEW_NO_MEMORY;
    // Read only after the possible growth, which may move the item array.
    gco_data* entries = block->items;
    sew_trace("Vertex disconnect from %d - new vertex %d \n", v_id, slot);
    if (sew_trace_flag) {
        std::string line = "Edges  -";
        for (int e : fan) line += " " + std::to_string(e);
        sew_trace("%s\n", line.c_str());
    }
    entity_header* header = copy_entity_header(&entries[v_id].header);
    vertex* w = copy_vertex((vertex**)&entries[v_id].data);
    int32_t* list = (int32_t*)gco_malloc(sizeof(int32_t) * (fan.empty() ? 1 : fan.size()));
    // All three allocations are checked before the slot or any edge is written, so a failure here
    // leaves V and its edges as they were.
    if (!header || !w || !list) {
        free_entity_header(&header);
        free_vertex(&w);
        std::free(list);
        return SEW_NO_MEMORY;
    }
    for (size_t i = 0; i < fan.size(); ++i) list[i] = fan[i];
    std::free(w->edgelist);
    w->edgelist = list;
    w->ncurves = (int)fan.size();
    entries[slot].he_id = entries[v_id].he_id;
    entries[slot].mark = entries[v_id].mark;
    entries[slot].header = header;
    entries[slot].relations = nullptr;
    entries[slot].attributes = nullptr;
    entries[slot].data = w;
    for (int e_id : fan) {
        edge* e = sew_edge(entries, e_id);
        if (!e) continue;
        // Both ends are tested because a closed edge has V at each; its second listing in the fan
        // then finds nothing left to change.
        for (int k = 0; k < 2; ++k)
            if (e->vertid[k] == v_id) e->vertid[k] = slot;
    }
    return 0;
}

}  // namespace

int disconnect_sew_vertices(gco_block* block, int nvertices, const int* vertex_list, int* cursor)
{
    for (int n = 0; n < nvertices; ++n) {
        const int v_id = vertex_list[n];
        vertex* v = sew_vertex(block->items, v_id);
        if (!v) continue;
        const int n0 = v->ncurves;
        std::vector<char> flags;
        std::vector<int> fan;
        // Each round takes at least one listing away, so n0 - 1 rounds suffice; the last fan stays
        // on V.
        for (int made = 0; made < n0 - 1; ++made) {
            v = sew_vertex(block->items, v_id);
            // Flags go by list position, not edge id, since a closed edge can be listed twice.
            flags.assign(v->ncurves, 0);
            fan.assign(1, v->edgelist[0]);
            flags[0] = 1;
            // The fan doubles as the work queue: edges appended below are walked in turn, hence
            // the index and the size read afresh.
            for (size_t fi = 0; fi < fan.size(); ++fi) {
                const int x = fan[fi];
                const edge* xe = sew_edge(block->items, x);
                if (!xe) continue;
                const bool closed = xe->vertid[0] == xe->vertid[1];
                for (int j = 0; j < xe->nface && j < 2; ++j) {
                    for (int k = 0; k < (closed ? 2 : 1); ++k) {
                        // When both face slots name the same face, the second slot stands for the
                        // seam's other use.
                        const int occurrence = (j == 1 && xe->faceid[0] == xe->faceid[1]) ? 1 : 0;
                        int y = 0;
                        if (find_loop_edge_at_vertex(block->items, xe->faceid[j], x, v_id, occurrence, k, &y) != 0)
                            return SEW_UV_FAILED;
                        const edge* ye = sew_edge(block->items, y);
                        // A closed edge may claim two list positions, one per walk that reaches
                        // it; other edges claim just their first.
                        const int eligible = (y == x || (ye && ye->vertid[0] == ye->vertid[1])) ? 2 : 1;
                        for (int i = 0, found = 0; i < v->ncurves && found < eligible; ++i) {
                            if (v->edgelist[i] != y) continue;
                            ++found;
                            if (flags[i]) continue;
                            flags[i] = 1;
                            fan.push_back(y);
                            break;
                        }
                    }
                }
            }
            // Everything left is one fan. With edges 3, 4, 8, 9 where only 3-4 and 8-9 adjoin,
            // round one moves 3 and 4 away and round two stops here with 8 and 9.
            if ((int)fan.size() >= v->ncurves) break;
            const int rc = disconnect_make_vertex(block, v_id, fan, cursor);
            if (rc != 0) return rc;
            v = sew_vertex(block->items, v_id);
            // Compacts V's list in place, keeping the order; the next round starts from the first
            // edge left.
            int kept = 0;
            for (int i = 0; i < v->ncurves; ++i)
                if (!flags[i]) v->edgelist[kept++] = v->edgelist[i];
            v->ncurves = kept;
        }
    }
    return 0;
}
