// Edge collapse in the loops of a solid's faces, vertex merges, and the zero-length edge pass
// over the repair work tables.
#include "brep/repair/short_edge_removal.h"

#include "brep/repair/edge_interval.h"
#include "brep/repair/face_loop_edits.h"
#include "brep/repair/repair_entities.h"
#include "brep/repair/repair_trace.h"
#include "brep/validate/face_deletion.h"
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

// Tolerance of the degenerate sides and of a vertex on a pole (model units).
static const double POLE_TOL = .001;
// Factor of the fit tolerance within which an edge counts as zero length.
static const double ZERO_LENGTH_FACTOR = 100.0;



// One use of the edge in a face: its loop, global index and index within the loop.
struct edge_use_at {
    int face_id = -1;
    int loop = -1, index = -1, position = -1;
    int pole = 0;   // 1 or 2: the kept vertex sits on the surface's pole there
};

// Finds the edge's first (or last) use in loop order. 0, or -1 when it is not in the face.
static int locate_use(const face* f, int edge_id, bool last, edge_use_at* at)
{
    int k = 0;
    bool found = false;
    for (int d = 0; d < f->ndom; d++)
        for (int j = 0; j < f->nedges[d]; j++, k++)
            if (f->edgeptr[k] == edge_id && (last || !found)) {
                at->loop = d;
                at->index = k;
                at->position = j;
                found = true;
            }
    return found ? 0 : -1;
}

// Whether the kept vertex lies on a pole of the face's surface at this use (1 start, 2 end).
static int pole_at_use(gco_block* block, const face* f, const edge_use_at& at, const double* kept)
{
    int uf = 0, vf = 0;
    double box[4] = {0, 0, 1, 1};
    get_gco_surface_degeneracy_tol(block->items, f->surfid, POLE_TOL, &uf, &vf, box);
    int pole = 0;
    double p[3];
    const double start[2] = {box[0], box[1]}, end[2] = {box[2], box[3]};
    if (((uf & 1) || (vf & 1)) && eval_gco_surface_points(block->items, f->surfid, 1, start, p) == 0 &&
        dist3(p, kept) <= POLE_TOL)
        pole = 1;
    else if (((uf & 2) || (vf & 2)) && eval_gco_surface_points(block->items, f->surfid, 1, end, p) == 0 &&
             dist3(p, kept) <= POLE_TOL)
        pole = 2;
    if (!pole) return 0;
    const int n = f->nedges[at.loop], first = face_loop_first_use(f, at.loop);
    if (n > 1) {
        const int prev = first + (at.position + n - 1) % n, next = first + (at.position + 1) % n;
        if (f->edgeptr[prev] == 0 || f->edgeptr[next] == 0) return 0;
    }
    return pole;
}

// Checks of the vertex links before the collapse; the kept vertex or -1.
static int kept_vertex_for(gco_block* block, const edge* e, int edge_id, int vertex_id)
{
    if (e->vertid[0] != vertex_id && e->vertid[1] != vertex_id) return -1;
    const int kept = e->vertid[0] == vertex_id ? e->vertid[1] : e->vertid[0];
    const vertex* v = (const vertex*)repair_record(block, vertex_id, GCO_VERTEX);
    const vertex* k = (const vertex*)repair_record(block, kept, GCO_VERTEX);
    if (!v || !k) return -1;
    for (int i = 0; i < v->ncurves; i++) {
        const edge* o = (const edge*)repair_record(block, v->edgelist[i], GCO_EDGE);
        if (!o || (o->vertid[0] != vertex_id && o->vertid[1] != vertex_id)) return -1;
    }
    if (std::find(k->edgelist, k->edgelist + k->ncurves, edge_id) == k->edgelist + k->ncurves) return -1;
    return kept;
}

int delete_short_edge(gco_block* block, int edge_id, int vertex_id)
{
    edge* e = (edge*)repair_record(block, edge_id, GCO_EDGE);
    if (!e || e->nface > 2 || e->nface < 0) return -1;
    gco_data* entries = block->items;

    // Faces made of this edge alone go first (an edge has at most two faces to go).
    for (int i = 0, rounds = 0; i < e->nface && rounds < 3; i++) {
        const int face_id = e->faceid[i];
        const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
        if (!f || f->ndom != 1 || f->nedges[0] != 1 || f->edgeptr[0] != edge_id) continue;
        const int solid_id = f->solid;
        if (delete_solid_face(entries, face_id) != 0) return -1;
        const brep* b = (const brep*)repair_record(block, solid_id, repair_entity_type(block, solid_id));
        if (b && b->nshells == 1 && b->nfaces && b->nfaces[0] == 0) delete_entity(entries, solid_id);
        if (!entries[edge_id].data) return 0;
        i = -1;   // the edge's face list changed: start again
        rounds++;
        e = (edge*)entries[edge_id].data;
    }
    const bool seam = e->nface == 2 && e->faceid[0] == e->faceid[1];

    edge_use_at uses[2];
    for (int i = 0; i < e->nface; i++) {
        uses[i].face_id = e->faceid[i];
        face* f = (face*)repair_record(block, uses[i].face_id, GCO_FACE);
        if (!f || locate_use(f, edge_id, i == 0, &uses[i]) != 0) return -1;
        if (uses[i].loop == 0 && f->nedges[0] == 1 && !seam) return -1;
        if (seam && uses[i].loop == 0 && f->nedges[0] == 2) return -1;
    }
    const int kept = kept_vertex_for(block, e, edge_id, vertex_id);
    if (kept < 0) return -1;
    const double* kept_org = ((const vertex*)entries[kept].data)->org;
    for (int i = 0; i < e->nface; i++)
        uses[i].pole = pole_at_use(block, (const face*)entries[uses[i].face_id].data, uses[i], kept_org);

    // Loops: the later use first, so that a seam's earlier index stays valid.
    int order[2] = {0, 1};
    if (e->nface == 2 && seam && uses[0].index < uses[1].index) std::swap(order[0], order[1]);
    for (int n = 0; n < e->nface; n++) {
        const edge_use_at& at = uses[order[n]];
        face* f = (face*)entries[at.face_id].data;
        if (at.pole && f->nedges[at.loop] > 1) make_degenerate_loop_use(f, at.loop, at.position, at.index);
        else if (at.pole) f->edgeptr[at.index] = -kept;
        else remove_face_loop_use(f, at.loop, at.index);
    }

    vertex* v = (vertex*)entries[vertex_id].data;
    if (kept == vertex_id) {
        int n = 0;
        for (int i = 0; i < v->ncurves; i++)
            if (v->edgelist[i] != edge_id) v->edgelist[n++] = v->edgelist[i];
        v->ncurves = n;
    } else {
        vertex* k = (vertex*)entries[kept].data;
        std::vector<int32_t> list;
        for (int i = 0; i < k->ncurves; i++)
            if (k->edgelist[i] != edge_id) list.push_back(k->edgelist[i]);
        for (int i = 0; i < v->ncurves; i++) {
            const int other = v->edgelist[i];
            if (other == edge_id) continue;
            edge* o = (edge*)entries[other].data;
            for (int j = 0; j < 2; j++)
                if (o->vertid[j] == vertex_id) o->vertid[j] = kept;
            list.push_back(other);
        }
        // The list never grows beyond the two old ones together: it fits in a fresh array.
        int32_t* fresh = (int32_t*)gco_malloc(sizeof(int32_t) * std::max<size_t>(list.size(), 1));
        if (fresh) {
            std::copy(list.begin(), list.end(), fresh);
            std::free(k->edgelist);
            k->edgelist = fresh;
            k->ncurves = (int)list.size();
        } else {
            // Out of memory: the old array of the kept vertex is large enough for its own edges.
            int n = 0;
            for (int i = 0; i < k->ncurves; i++)
                if (k->edgelist[i] != edge_id) k->edgelist[n++] = k->edgelist[i];
            k->ncurves = n;
        }
        delete_entity(entries, vertex_id);
    }
    const int curve_id = e->curvid;
    if (repair_entity_type(block, curve_id) > 0) delete_entity(entries, curve_id);
    delete_entity(entries, edge_id);
    return 0;
}

int merge_coincident_vertices(gco_block* block, int keep, int merge, double tol)
{
    if (keep == merge) return repair_record(block, keep, GCO_VERTEX) ? 0 : -1;
    vertex* k = (vertex*)repair_record(block, keep, GCO_VERTEX);
    vertex* m = (vertex*)repair_record(block, merge, GCO_VERTEX);
    if (!k || !m || k->solid != m->solid) return -1;
    if (dist3(k->org, m->org) > tol) return -1;
    for (int i = 0; i < m->ncurves; i++) {
        const edge* e = (const edge*)repair_record(block, m->edgelist[i], GCO_EDGE);
        if (!e || (e->vertid[0] != merge && e->vertid[1] != merge)) return -1;
    }
    const int n = k->ncurves + m->ncurves;
    int32_t* list = (int32_t*)gco_malloc(sizeof(int32_t) * std::max(n, 1));
    if (!list) return -1;
    for (int i = 0; i < k->ncurves; i++) list[i] = k->edgelist[i];
    for (int i = 0; i < m->ncurves; i++) {
        list[k->ncurves + i] = m->edgelist[i];
        edge* e = (edge*)block->items[m->edgelist[i]].data;
        for (int j = 0; j < 2; j++)
            if (e->vertid[j] == merge) e->vertid[j] = keep;
    }
    std::free(k->edgelist);
    k->edgelist = list;
    k->ncurves = n;
    delete_entity(block->items, merge);
    return 0;
}

// Takes edge index e out of a face's index array.
static void drop_face_edge_index(face_data* faces, int nfaces, int face_id, int e)
{
    for (int f = 0; f < nfaces; f++) {
        if (faces[f].face_id != face_id) continue;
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
        if (!f || f->ndom < 1 || f->nedges[0] < 4) return false;
    }
    return true;
}

// Whether edge i of the table is a zero-length candidate at distance x.
static bool is_zero_length_candidate(gco_block* block, const edge_data& d, const vertex_data* vertex_table, double x)
{
    const edge* e = (const edge*)repair_record(block, d.edge_id, GCO_EDGE);
    if (!e || e->vertid[0] == e->vertid[1] || d.vert_index[0] < 0 || d.vert_index[1] < 0) return false;
    const vertex_data& a = vertex_table[d.vert_index[0]];
    const vertex_data& b = vertex_table[d.vert_index[1]];
    if (a.nsurf != 2 && b.nsurf != 2) {
        // The interval stays (0, -1) when it cannot be found: only such edges qualify here.
        double interval[2] = {0, -1};
        if (get_edge_curve_interval(block, d.edge_id, interval) == 0 || !(interval[0] > interval[1])) return false;
    }
    const vertex* va = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
    const vertex* vb = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
    if (!va || !vb || dist3(va->org, vb->org) >= x) return false;
    const double half = .5;
    double mid[3];
    if (eval_gco_curve(block->items, e->curvid, 1, &half, 1, mid) != 0) return false;
    if (dist3(mid, vb->org) >= x) return false;
    return faces_keep_three_uses(block, e);
}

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
        const int gone_index = vertex_table[d.vert_index[0]].nsurf == 2 ? d.vert_index[0] : d.vert_index[1];
        const int kept_index = gone_index == d.vert_index[0] ? d.vert_index[1] : d.vert_index[0];
        const int face_ids[2] = {e->nface > 0 ? e->faceid[0] : -1, e->nface > 1 ? e->faceid[1] : -1};
        if (delete_short_edge(block, d.edge_id, vertex_table[gone_index].vertex_id) != 0) {
            if (fix_solid_trace) print_info_msg("Error deleting zero length edge\n");
            continue;
        }
        removed[i] = true;
        vertex_data& gone = vertex_table[gone_index];
        vertex_data& kept = vertex_table[kept_index];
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
        const int room = std::max({kv ? kv->ncurves : 0, (int)merged.size(), 1});
        if (room > slots[kept_index]) {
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
            release_vertex_data(&vertex_table[v], 1);
            continue;
        }
        vertex_table[n] = vertex_table[v];
        vertex_list[n++] = vertex_list[v];
    }
    *nverts = n;
    return result;
}
