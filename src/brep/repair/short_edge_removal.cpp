// Edge collapse in the loops of a solid's faces, vertex merges, and the zero-length edge pass
// over the repair work tables.
#include "brep/repair/short_edge_removal.h"

#include "brep/validate/edge_interval.h"
#include "brep/validate/face_loop_edits.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "geom/eval/base/vector_ops.h"
#include "model/gco_alloc.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Factor of the fit tolerance within which an edge counts as zero length.
static const double ZERO_LENGTH_FACTOR = 100.0;



// Takes edge index e out of a face's index array.
static void drop_face_edge_index(face_data* faces, int nfaces, int face_id, int e)
{
    for (int f = 0; f < nfaces; f++) {
        if (faces[f].face_id != face_id) continue;
        // The array is compacted in place: n counts the indices kept so far and never passes i, so
        // no unread entry is overwritten.
        int n = 0;
        for (int i = 0; i < faces[f].nedges; i++)
            if (faces[f].edge_index[i] != e) faces[f].edge_index[n++] = faces[f].edge_index[i];
        faces[f].nedges = n;
    }
}

// Whether every face of the edge keeps at least three uses in its outer loop without it.
static bool faces_keep_three_uses(gco_block* block, const edge* e)
{
    for (int i = 0; i < e->nface && i < 2; i++) {
        const face* f = (const face*)repair_record(block, e->faceid[i], GCO_FACE);
        // Four uses is the least that qualifies, since 4 - 1 leaves the 3 asked for. A missing
        // face record or a face without loops also refuses the edge, while an edge with no faces
        // passes.
        if (!f || f->ndom < 1 || f->nedges[0] < 4) return false;
    }
    return true;
}

// Whether edge i of the table is a zero-length candidate at distance x.
static bool is_zero_length_candidate(gco_block* block, const edge_data& d, const vertex_data* vertex_table, double x)
{
    const edge* e = (const edge*)repair_record(block, d.edge_id, GCO_EDGE);
    // A closed edge has one vertex at both ends, so its end distance would be 0 whatever its
    // length. It is refused before any distance is measured.
    if (!e || e->vertid[0] == e->vertid[1] || d.vert_index[0] < 0 || d.vert_index[1] < 0) return false;
    const vertex_data& a = vertex_table[d.vert_index[0]];
    const vertex_data& b = vertex_table[d.vert_index[1]];
    // One end with nsurf of 2 is enough to skip the interval test.
    if (a.nsurf != 2 && b.nsurf != 2) {
        // The interval stays (0, -1) when it cannot be found: only such edges qualify here.
        double interval[2] = {0, -1};
        if (get_edge_curve_interval(block, d.edge_id, interval) == 0 || !(interval[0] > interval[1])) return false;
    }
    const vertex* va = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
    const vertex* vb = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
    if (!va || !vb || dist3(va->org, vb->org) >= x) return false;
    // Near ends alone do not prove a short edge: an almost closed circle of radius 5 can have ends
    // .0005 apart while its middle lies about 10 away. The middle point must therefore lie within
    // x of an end as well.
    const double half = .5;
    double mid[3];
    if (eval_gco_curve(block->items, e->curvid, 1, &half, 1, mid) != 0) return false;
    if (dist3(mid, vb->org) >= x) return false;
    return faces_keep_three_uses(block, e);
}

// Each candidate is first collapsed in the block by delete_short_edge, then the work tables are
// brought in line: edge lists merged, vertex indices redirected, face arrays trimmed. Removed rows
// are only marked during the loop, so table indices hold still until the compaction at the end.
// With fit_tol 1e-5 the reach x is 1e-3.
int delete_zero_length_edges(gco_block* block, double fit_tol, int* nedges, int* nverts, int nfaces,
                             vertex_data* vertex_table, edge_data* edge_table, face_data* faces,
                             int32_t* edge_list, int32_t* vertex_list)
{
    const double x = ZERO_LENGTH_FACTOR * fit_tol;
    const int ne = std::max(*nedges, 0), nv = std::max(*nverts, 0);
    // Room of each vertex record's edges array: its vertex's edge count when it was built.
    std::vector<int> slots(nv, 0);
    for (int v = 0; v < nv; v++) {
        const vertex* rec = (const vertex*)repair_record(block, vertex_table[v].vertex_id, GCO_VERTEX);
        slots[v] = rec && vertex_table[v].edges ? rec->ncurves : 0;
    }
    std::vector<bool> removed(ne, false);
    int result = 0;
    for (int i = 0; i < ne && result == 0; i++) {
        edge_data& d = edge_table[i];
        if (!is_zero_length_candidate(block, d, vertex_table, x)) continue;
        const edge* e = (const edge*)block->items[d.edge_id].data;
        // The end with nsurf of 2 is the one that goes, the first end winning when both qualify.
        // When neither does, the second end goes.
        const int gone_index = vertex_table[d.vert_index[0]].nsurf == 2 ? d.vert_index[0] : d.vert_index[1];
        const int kept_index = gone_index == d.vert_index[0] ? d.vert_index[1] : d.vert_index[0];
        // The face ids are copied before the collapse so that e need not be read once its entry
        // has been deleted.
        const int face_ids[2] = {e->nface > 0 ? e->faceid[0] : -1, e->nface > 1 ? e->faceid[1] : -1};
        // A refused collapse is not an error of the pass: the edge keeps its rows and the result
        // stays 0.
        if (delete_short_edge(block, d.edge_id, vertex_table[gone_index].vertex_id) != 0) {
            if (fix_solid_trace) print_info_msg("Error deleting zero length edge\n");
            continue;
        }
        removed[i] = true;
        vertex_data& gone = vertex_table[gone_index];
        vertex_data& kept = vertex_table[kept_index];
        // The kept vertex inherits the other edges of both ends. Negative slots are empty, and i
        // itself is left out. Edges of the vanishing vertex are redirected to kept_index, so later
        // candidates are judged on the merged vertex.
        std::vector<int32_t> merged;
        for (int k = 0; k < slots[kept_index]; k++)
            if (kept.edges[k] >= 0 && kept.edges[k] != i) merged.push_back(kept.edges[k]);
        for (int k = 0; k < slots[gone_index]; k++) {
            const int other = gone.edges[k];
            if (other < 0 || other == i) continue;
            merged.push_back(other);
            for (int j = 0; j < 2; j++)
                if (edge_table[other].vert_index[j] == gone_index) edge_table[other].vert_index[j] = kept_index;
        }
        const vertex* kv = (const vertex*)block->items[kept.vertex_id].data;
        // Two vertices of three edges each, sharing edge i, merge to 2 + 2 = 4 edges, so an array
        // of 3 slots must grow. The floor of 1 avoids a request for zero bytes.
        const int room = std::max({kv ? kv->ncurves : 0, (int)merged.size(), 1});
        if (room > slots[kept_index]) {
            // The result goes to a separate pointer because a failed reallocation leaves the old
            // array valid and still owned by kept.edges.
            int32_t* grown = (int32_t*)gco_realloc(kept.edges, sizeof(int32_t) * room);
            if (!grown) {
                result = -1;
                break;
            }
            kept.edges = grown;
            slots[kept_index] = room;
        }
        for (int k = 0; k < slots[kept_index]; k++) kept.edges[k] = k < (int)merged.size() ? merged[k] : -1;
        for (int f : face_ids)
            if (f >= 0) drop_face_edge_index(faces, nfaces, f, i);
        // A negative id marks the vertex as gone for the compaction below. This relies on ids
        // above zero, as negating 0 would mark nothing.
        vertex_list[gone_index] = -vertex_list[gone_index];
    }
    // Compaction: removed edges and vertices leave the tables and lists.
    int n = 0;
    for (int i = 0; i < ne; i++)
        if (!removed[i]) {
            edge_table[n] = edge_table[i];
            edge_list[n++] = edge_list[i];
        }
    *nedges = n;
    n = 0;
    for (int v = 0; v < nv; v++) {
        if (vertex_list[v] < 0) {
            // The row's own storage is released before a later survivor can be copied over it.
            release_vertex_data(&vertex_table[v], 1);
            continue;
        }
        vertex_table[n] = vertex_table[v];
        vertex_list[n++] = vertex_list[v];
    }
    *nverts = n;
    return result;
}
