// Faces, loops and edges: one gco face from the access record's current face. Its surface is
// read first, then its loops are walked edge by edge (edges and edge uses stepped together);
// each server edge becomes, once per shell, a gco edge with its curve and two vertices, found
// again through the shell's edge map when a neighbouring face meets it. Loops are stored as
// entries (edge ids, or minus a vertex id for a vertex loop) with their senses; edges are
// linked to their faces and the face's orientation is checked last.
#include "reader/body_reader.h"

#include "blockops/block_copy.h"
#include "brep/validate/face_loop_edits.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/reader_state.h"
#include "reader/server_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Parameters closer than this on the edge's curve make the edge closed (one vertex).
const double CLOSED_EDGE_PARAM_TOL = 1e-6;
// Chord (cm) above which a one-edge loop of an edge with three faces is a real loop.
const double THIRD_FACE_CHORD = .01;
// Entries requested per edge use before a face is read: curve, two vertices, edge and spare.
const int ENTRIES_PER_EDGE = 5;
// Distance (cm) within which the vertices at a loop's corners are one vertex.
const double LOOP_VERTEX_MERGE_TOL = .01;

// A borrowed pointer without a new reference. It is null when no face is current, which the
// callers test before use.
IFace* current_face(inventor_access* context) { return static_cast<IFace*>(context->face); }
IEdgeLoop* current_loop(inventor_access* context) { return static_cast<IEdgeLoop*>(context->loop); }

// Number of items an enumerator hands out from its current position; -1 when a step fails.
int count_remaining(IEnumUnknown* items) {
    // Counting uses the enumerator up, so the callers pass a fresh one and not the one that drives
    // the walk.
    int n = 0;
    for (;;) {
        IUnknown* item = nullptr;
        uint32_t fetched = 0;
        HRESULT hr = items->Next(1, &item, &fetched);
        // Next hands over a reference together with the item; it is dropped at once, since just
        // the number matters.
        if (item) item->Release();
        if (FAILED(hr)) return -1;
        if (hr != S_OK || fetched != 1) return n;
        n++;
    }
}


bool trace_on() { return body_trace_enabled() && !quiet; }

void set_state(gco_data* items, int id, char state) {
    if (items[id].header) items[id].header->state = state;
}

// Frees the record and header of the last entry of the block and lowers the count.
void drop_last_entry(gco_block* block) {
    // Lowered first, so that count is the index of the entry being emptied and the slot is the
    // next one to be filled.
    block->count--;
    release_entry_contents(block->items, block->count);
    block->items[block->count].he_id = -1;
    block->items[block->count].mark = -1;
}

}  // namespace

// Puts the record and a new header into entry id, which must lie within the block's capacity. The
// record belongs to this call from the start: when no header can be made, it is freed through a
// temporary holder whose scratch header carries the type. The count is raised to cover id but not
// lowered: with 10 entries, id 12 gives a count of 13.
int place_body_entity(gco_block* block, int id, int type, int layer, char state, void* record) {
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, type, layer, 'm', 'y', 'y', state);
    if (!header) {
        entity_header scratch{};
        scratch.type = (int8_t)type;
        gco_data holder{};
        holder.header = &scratch;
        holder.data = record;
        free_entity_data(&holder, 0);
        return -1;
    }
    gco_data& entry = block->items[id];
    entry.header = header;
    entry.data = record;
    entry.he_id = 1;
    entry.mark = -1;
    if (id >= block->count) block->count = id + 1;
    return 0;
}

// Allocates at least one entry, even for a capacity of 0 or less. A failed allocation leaves
// capacity 0, from which add_edge_map_entry_inv can still grow the map.
int init_edge_map(edge_map* map, int capacity) {
    map->count = 0;
    map->capacity = std::max(capacity, 1);
    map->entries = static_cast<edge_map_entry*>(std::calloc((size_t)map->capacity, sizeof(edge_map_entry)));
    if (!map->entries) {
        map->capacity = 0;
        return -1;
    }
    return 0;
}

// Leaves an empty map with null entries, so calling it twice does no harm.
void free_edge_map(edge_map* map) {
    if (!map) return;
    std::free(map->entries);
    map->entries = nullptr;
    map->count = map->capacity = 0;
}

// Looks the current edge up by its pointer and passes over removed entries. The id found can be
// negative, as read_edge_inv stores minus the vertex id for a vertex loop.
int find_edge_map_entry_inv(inventor_access* context, const edge_map* map) {
    if (!context->edge) return -1;
    for (int i = 0; i < map->count; i++)
        if (map->entries[i].handle == context->edge && map->entries[i].id != EDGE_MAP_REMOVED) return map->entries[i].id;
    return -1;
}

int add_edge_map_entry_inv(inventor_access* context, int id, edge_map* map) {
    // A shell whose loops under-reported their edges grows its map.
    if (map->count >= map->capacity) {
        // Capacity 10 grows to 36 and capacity 0 to 16. When realloc fails the old entries are
        // still held, since map->entries is replaced after the test.
        int capacity = map->capacity * 2 + 16;
        void* grown = std::realloc(map->entries, (size_t)capacity * sizeof(edge_map_entry));
        if (!grown) return -1;
        map->entries = static_cast<edge_map_entry*>(grown);
        map->capacity = capacity;
    }
    map->entries[map->count].id = id;
    map->entries[map->count].handle = context->edge;
    map->count++;
    return 0;
}

// ---- walk operations --------------------------------------------------------------------------

int count_face_loops_inv(inventor_access* context) {
    IFace* face = current_face(context);
    if (!face) return -1;
    // An enumerator of its own, so the loop walk held in the access record is not moved.
    com_holder<IEnumUnknown> loops;
    if (FAILED(face->get_EdgeLoops(loops.out())) || !loops.p) return -1;
    return count_remaining(loops.p);
}

int count_loop_edges_inv(inventor_access* context, int n, int32_t* counts) {
    IFace* face = current_face(context);
    if (!face) return -1;
    com_holder<IEnumUnknown> loops;
    if (FAILED(face->get_EdgeLoops(loops.out())) || !loops.p) return -1;
    // n should be the number from count_face_loops_inv; running out of loops sooner is a failure.
    for (int i = 0; i < n; i++) {
        IUnknown* item = nullptr;
        if (step_enumerator(loops.p, &item) != 0) return -1;
        com_holder<IUnknown> held(item);
        IEdgeLoop* loop = static_cast<IEdgeLoop*>(item);
        com_holder<IEnumUnknown> edges, uses;
        if (FAILED(loop->get_Edges(edges.out())) || !edges.p || FAILED(loop->get_EdgeUses(uses.out())) || !uses.p)
            return -1;
        int n_edges = count_remaining(edges.p), n_uses = count_remaining(uses.p);
        if (n_edges < 0 || n_uses < 0) return -1;
        // The larger number counts, because next_loop_edge_inv goes on with the edge uses after
        // the edges run out: 3 edges and 4 uses give 4.
        counts[i] = std::max(n_edges, n_uses);
    }
    return 0;
}

// Starts the loop walk of the current face. What is left of an earlier walk is released first, and
// the new enumerator stands before the first loop, so next_face_loop_inv has to follow before a
// loop can be read.
int set_face_loop_enum_inv(inventor_access* context) {
    com_release(&context->loop);
    com_release(&context->edge);
    com_release(&context->edge_enumerator);
    com_release(&context->edge_use_enumerator);
    com_release(&context->loop_enumerator);
    IFace* face = current_face(context);
    if (!face) return -1;
    IEnumUnknown* loops = nullptr;
    if (FAILED(face->get_EdgeLoops(&loops)) || !loops) return -1;
    context->loop_enumerator = loops;
    return 0;
}

// Moves the access record to the next loop. The edge enumerators still belong to the loop before
// until set_loop_edge_enums_inv is called.
int next_face_loop_inv(inventor_access* context) {
    return step_enumerator(context->loop_enumerator, &context->loop) == 0 ? 0 : -1;
}

// Opens the edges and edge uses of the current loop from their start, for next_loop_edge_inv to
// step as a pair. When the uses cannot be had, the edge enumerator already stored stays in the
// access record until a later call releases it.
int set_loop_edge_enums_inv(inventor_access* context) {
    com_release(&context->edge);
    com_release(&context->edge_enumerator);
    com_release(&context->edge_use_enumerator);
    IEdgeLoop* loop = current_loop(context);
    if (!loop) return -1;
    IEnumUnknown* edges = nullptr;
    IEnumUnknown* uses = nullptr;
    if (FAILED(loop->get_Edges(&edges)) || !edges) return -1;
    context->edge_enumerator = edges;
    if (FAILED(loop->get_EdgeUses(&uses)) || !uses) return -1;
    context->edge_use_enumerator = uses;
    return 0;
}

// Makes the next edge of the loop current by stepping edges and edge uses together. A missing
// enumerator counts as one that has run out. -1 means that neither side gave an edge, which ends
// the loop in read_face_inv.
int next_loop_edge_inv(inventor_access* context) {
    const bool trace = trace_on();
    if (trace) print_info_msg("pEnumEdgeUses %d\n", context->edge_use_enumerator ? 1 : 0);
    IUnknown* fetched_edge = nullptr;
    int edge_result = context->edge_enumerator
                          ? step_enumerator(context->edge_enumerator, &fetched_edge) : 1;
    IUnknown* use_item = nullptr;
    int use_result = context->edge_use_enumerator ? step_enumerator(context->edge_use_enumerator, &use_item) : 1;
    com_holder<IUnknown> use(use_item);
    IEdge* use_edge = nullptr;
    if (use_result == 0) static_cast<IEdgeUse*>(use_item)->get_Edge(&use_edge);
    com_holder<IEdge> held_use_edge(use_edge);
    if (edge_result != 0) {
        // No edge left: the edge of the next edge use, if any, becomes current.
        if (!use_edge) return -1;
        com_release(&context->edge);
        // held_use_edge gives up its reference on return, so the access record needs one of its
        // own.
        use_edge->AddRef();
        context->edge = use_edge;
    } else {
        com_release(&context->edge);
        // Takes over the reference that came with the fetched edge, so there is no AddRef here.
        context->edge = fetched_edge;
        // When the two disagree the edge use wins; the fetched edge is released through the access
        // record before it is replaced.
        if (use_edge && static_cast<IUnknown*>(use_edge) != fetched_edge) {
            if (trace) print_info_msg("Edge use edge mismatch\n");
            com_release(&context->edge);
            use_edge->AddRef();
            context->edge = use_edge;
        }
    }
    if (trace) print_info_msg("    pEdge %d    EdgeUse %d\n", context->edge ? 1 : 0, use_item ? 1 : 0);
    return 0;
}

// Fills senses[first] to senses[last], both included, from a new enumerator of the current loop,
// so senses[first] belongs to the loop's first edge use wherever the loop starts within the face.
// An edge use opposed to its edge gives -1, another gives 1.
int set_loop_senses_inv(inventor_access* context, int32_t* senses, int first, int last) {
    IEdgeLoop* loop = current_loop(context);
    if (!loop) return -1;
    com_holder<IEnumUnknown> uses;
    if (FAILED(loop->get_EdgeUses(uses.out())) || !uses.p) return -1;
    for (int k = first; k <= last; k++) {
        IUnknown* item = nullptr;
        // Entries beyond the last edge use run along their edges.
        if (step_enumerator(uses.p, &item) != 0) {
            senses[k] = 1;
            continue;
        }
        com_holder<IUnknown> held(item);
        bool opposed = false;
        if (FAILED(static_cast<IEdgeUse*>(item)->get_IsOpposedToEdge(&opposed))) return -1;
        senses[k] = opposed ? -1 : 1;
    }
    return 0;
}

// A sense of -1 stands for a reversed face and also for a failed call. read_face_inv looks at the
// sense alone, so there both are handled alike.
int get_face_sense_inv(inventor_access* context, int* sense) {
    IFace* face = current_face(context);
    bool reversed = false;
    if (!face || FAILED(face->get_IsParamReversed(&reversed))) {
        *sense = -1;
        return -1;
    }
    *sense = reversed ? -1 : 1;
    return 0;
}

// ---- edges and vertices ---------------------------------------------------------------------

int read_edge_vertices_inv(inventor_access* context, gco_block* block) {
    double points[2][3];
    if (get_edge_end_points_inv(context, points[0], points[1]) != 0) return -1;
    // The start point is placed first and the end point second, so after a curve at c they land at
    // c + 1 and c + 2, where read_edge_inv looks for them. The block must have room for both. The
    // edge list holds -1 until the edge has an id.
    for (int k = 0; k < 2; k++) {
        int32_t no_edge = -1;
        vertex* record = create_vertex(VERTEX_EDGES, points[k], -1, 1, &no_edge);
        if (!record || place_body_entity(block, block->count, GCO_VERTEX, 0, 'g', record) != 0) return -1;
    }
    return 0;
}

// Gives the entry of the current edge, reading it if the map does not know it. A new edge goes
// into the block as curve, start vertex, end vertex, edge: with 40 entries these are 40, 41, 42
// and 43, while a closed edge drops its second vertex and becomes entry 42. Returns 0 with *entry
// set, -2 for a point within a longer loop, which is dropped again, and -1 for a failure.
int read_edge_inv(inventor_access* context, gco_block* block, edge_map* map, int loop_size, int* entry) {
    const int known = find_edge_map_entry_inv(context, map);
    if (known != -1) {
        *entry = known;
        return 0;
    }
    const int c = block->count;
    // A non-zero result is let through when exactly one entry was added at c; the type test below
    // then looks at what it is.
    if (read_edge_curve_inv(context, block) != 0 && block->count != c + 1) return -1;
    gco_data* items = block->items;
    if (items[c].header && items[c].header->type == GCO_VERTEX) {
        // A vertex in place of a curve: as the loop's sole edge it is kept as a vertex loop and
        // put in the map, among other edges it is dropped.
        if (loop_size == 1) {
            *entry = -c;
            add_edge_map_entry_inv(context, -c, map);
            return 0;
        }
        drop_last_entry(block);
        return -2;
    }
    // Two vertices and an edge are still to come. With capacity 100, a count of 97 passes and can
    // fill entries 97 to 99, while a count of 98 grows the block. Growing can move the entries,
    // hence the new fetch of items.
    if (block->count >= block->capacity - 2 && increase_gco_block_size(block, BODY_BLOCK_GROWTH) != 0) return -1;
    items = block->items;
    if (read_edge_vertices_inv(context, block) != 0) return -1;
    int start = c + 1, end = c + 2;
    double foot[3], t0 = 0.0, t1 = 1.0, distance = 0.0;
    const double* p0 = static_cast<vertex*>(items[start].data)->org;
    const double* p1 = static_cast<vertex*>(items[end].data)->org;
    // Both vertices are projected on the curve; nearly equal parameters mean that the edge returns
    // to its start. If either projection fails, the two vertices stay.
    if (invert_point_on_gco_curve(items, c, p0, foot, &t0, &distance) == 0
        && invert_point_on_gco_curve(items, c, p1, foot, &t1, &distance) == 0 && std::fabs(t1 - t0) < CLOSED_EDGE_PARAM_TOL) {
        vertex* v = static_cast<vertex*>(items[start].data);
        // The one vertex meets the edge at both ends, so its edge list needs two places.
        int32_t* grown = static_cast<int32_t*>(std::realloc(v->edgelist, 2 * sizeof(int32_t)));
        if (!grown) return -1;
        grown[1] = -1;
        v->edgelist = grown;
        v->ncurves = 2;
        // Works because the end vertex is still the last entry; the edge must not be placed before
        // this.
        drop_last_entry(block);
        end = start;
    }
    // The edge starts without faces; read_face_inv links them once the face has an id.
    const int32_t no_faces[2] = {-1, -1};
    const int32_t vertices[2] = {start, end};
    edge* record = create_edge(EDGE_IDS, c, 0, no_faces, vertices);
    if (!record) return -1;
    const int edge_id = block->count;
    if (place_body_entity(block, edge_id, GCO_EDGE, 0, 'g', record) != 0) return -1;
    set_state(items, c, 'g');
    add_edge_map_entry_inv(context, edge_id, map);
    // Replaces the -1 placeholders of the edge lists; a closed edge is entered twice at its single
    // vertex.
    static_cast<vertex*>(items[start].data)->edgelist[0] = edge_id;
    if (end != start) static_cast<vertex*>(items[end].data)->edgelist[0] = edge_id;
    else static_cast<vertex*>(items[start].data)->edgelist[1] = edge_id;
    *entry = edge_id;
    // A B-spline edge curve runs over the whole of its knots; its range is cut to the vertices.
    if (items[c].header && items[c].header->type == GCO_PCURVE && retrim_edge_curve_to_vertices(block, edge_id) != 0) {
        print_error_msg("Error in trim pcurve processing for curve id %d\n", c);
        return -1;
    }
    return 0;
}

// Walks the corners of one loop and joins the end of one use to the start of the next when their
// ids differ but they lie within the tolerance. b is the vertex reached so far; starting it at the
// end of the last use covers the corner where the loop closes. An empty range, or one ending in a
// vertex loop entry, is left alone.
void merge_loop_vertices_inv(gco_block* block, const int32_t* entries, const int32_t* senses, int first, int last) {
    if (last < first || entries[last] < 0) return;
    gco_data* items = block->items;
    // Start and end vertex of the use at k (a reversed use runs from vertid[1] to vertid[0]).
    auto use_ends = [&](int k, int* start, int* end) {
        const edge* e = static_cast<const edge*>(items[entries[k]].data);
        *start = senses[k] >= 0 ? e->vertid[0] : e->vertid[1];
        *end = senses[k] >= 0 ? e->vertid[1] : e->vertid[0];
    };
    int b = 0, d = 0, e = 0;
    use_ends(last, &d, &b);
    for (int k = first; k <= last; k++) {
        if (entries[k] <= 0 || !items[entries[k]].data) continue;
        use_ends(k, &d, &e);
        if (b != d && merge_coincident_vertices(items, b, d, LOOP_VERTEX_MERGE_TOL) == 0)
            fix_vertex_position_from_edges(items, b, LOOP_VERTEX_MERGE_TOL);
        // A closed edge ends where it starts, so b stays the vertex reached, also after a merge.
        if (d != e) b = e;
    }
}

// Whether face face_id has a loop that consists of edge edge_id alone.
static bool is_single_edge_loop_face(const gco_data* items, int face_id, int edge_id) {
    if (!items[face_id].header || items[face_id].header->type != GCO_FACE || !items[face_id].data) return false;
    const face* f = static_cast<const face*>(items[face_id].data);
    // edgeptr holds the loops back to back, and first is the running offset: with nedges 4 and 1,
    // the edge of the second loop is edgeptr[4].
    int first = 0;
    for (int l = 0; l < f->ndom; l++) {
        if (f->nedges[l] == 1 && f->edgeptr[first] == edge_id) return true;
        first += f->nedges[l];
    }
    return false;
}

// An edge has room for two faces, so a third needs another way. Either a loop made of this edge
// alone is given up, or curve and edge are copied: the existing faces move to the copy and the new
// face keeps the original. With 51 entries, edge 30 of faces 7 and 8 meeting face 9 gives curve 51
// and edge 52; the loops of 7 and 8 then list 52, and edge 30 belongs to face 9 alone.
int split_third_face_edge_inv(gco_block* block, int edge_id, int face_id) {
    gco_data* items = block->items;
    edge* e = static_cast<edge*>(items[edge_id].data);
    double chord = 0.0;
    // For a closed edge both ends are one vertex and the chord is 0, so it goes straight to the
    // copy.
    if (e->vertid[0] > 0 && e->vertid[1] > 0 && items[e->vertid[0]].data && items[e->vertid[1]].data)
        distance_between_points(static_cast<vertex*>(items[e->vertid[0]].data)->org,
                                static_cast<vertex*>(items[e->vertid[1]].data)->org, &chord);
    // A face whose loop is this edge alone gives the edge up when the edge is a real curve:
    // first one of the edge's faces (the new face takes its place), then the new face.
    if (chord > THIRD_FACE_CHORD) {
        for (int k = 0; k < 2; k++) {
            const int old_face = e->faceid[k];
            if (old_face < 0 || !items[old_face].data || !is_single_edge_loop_face(items, old_face, edge_id)) continue;
            if (remove_edge_from_face_loops(static_cast<face*>(items[old_face].data), edge_id) != 0) continue;
            e->faceid[k] = face_id;
            return 0;
        }
        if (is_single_edge_loop_face(items, face_id, edge_id) &&
            remove_edge_from_face_loops(static_cast<face*>(items[face_id].data), edge_id) == 0)
            return 0;
    }
    if (block->capacity - block->count < 3 && increase_gco_block_size(block, 100) != 0) return -1;
    // Growing can move the entries, so both pointers are taken again.
    items = block->items;
    e = static_cast<edge*>(items[edge_id].data);
    const int curve_copy = block->count, edge_copy = block->count + 1;
    // The copies sit beyond the count until the vertices have accepted the new edge, so a failure
    // can delete them and leave the count as it was.
    if (copy_gco_data_entity(items, e->curvid, items, curve_copy) != 0) return -1;
    if (copy_gco_data_entity(items, edge_id, items, edge_copy) != 0) {
        delete_gco_entity(items, curve_copy);
        return -1;
    }
    edge* copy = static_cast<edge*>(items[edge_copy].data);
    copy->curvid = curve_copy;
    for (int k = 0; k < 2; k++) {
        if (add_edge_to_vertex(items, e->vertid[k], edge_copy) != 0) {
            // The first vertex has already taken the copy, so its count is lowered again to leave
            // that entry out.
            if (k == 1) {
                vertex* first = static_cast<vertex*>(items[e->vertid[0]].data);
                first->ncurves--;
            }
            delete_gco_entity(items, edge_copy);
            delete_gco_entity(items, curve_copy);
            return -1;
        }
    }
    block->count += 2;
    // The edge id alone is exchanged in the old faces; the direction stored at the same index
    // still holds for the copy.
    for (int k = 0; k < 2; k++) {
        const int old_face = e->faceid[k];
        if (old_face < 0 || !items[old_face].data) continue;
        face* f = static_cast<face*>(items[old_face].data);
        int loop = -1, position = -1, index = -1;
        if (find_edge_in_face_loops(f, edge_id, &loop, &position, &index) == 0) f->edgeptr[index] = edge_copy;
    }
    // Has to follow the loop above, which finds the old faces through these ids.
    e->faceid[0] = face_id;
    e->faceid[1] = -1;
    e->nface = 1;
    return 0;
}

// ---- faces -----------------------------------------------------------------------------------

int read_face_inv(inventor_access* context, gco_block* block, edge_map* map, int* face_id) {
    // The surface is read into entry s, and the face refers to it by this index. The later steps
    // build on each other: counting sizes the arrays for the walk, the walk fills them, the face
    // is made from them, and the edges are linked once the face has an id. *face_id is set on
    // success alone.
    const int s = block->count;
    int fs = 1;
    if (read_face_surface_inv(context, block, &fs) != 0) {
        print_error_msg("face not created\n");
        return -1;
    }
    const int n_loops = count_face_loops_inv(context);
    if (n_loops < 0) {
        print_error_msg("face has no loops - failed to get count\n");
        return -1;
    }
    if (n_loops == 0) {
        print_error_msg("face has no loops - could be a torus/sphere\n");
        return -1;
    }
    std::vector<int32_t> loop_counts;
    try {
        loop_counts.assign((size_t)n_loops, 0);
    } catch (const std::bad_alloc&) {
        print_error_msg("face has %d loops, couldn't malloc enough  memory\n", n_loops);
        return -1;
    }
    if (count_loop_edges_inv(context, n_loops, loop_counts.data()) != 0) {
        print_error_msg("face has no edges - failed to get count\n");
        return -1;
    }
    long total = 0;
    for (int32_t n : loop_counts) total += n;
    std::vector<int32_t> entries, senses, kept(loop_counts.size(), 0);
    try {
        // At least one place, so the arrays are not empty when the counts add up to 0.
        entries.assign((size_t)std::max(total, 1L), 0);
    } catch (const std::bad_alloc&) {
        print_error_msg("face has %d edges, couldn't malloc enough  memory\n", (int)total);
        return -1;
    }
    try {
        // 1 is the sense that stands for entries whose edge use could not be read.
        senses.assign((size_t)std::max(total, 1L), 1);
    } catch (const std::bad_alloc&) {
        print_error_msg("face has %d edges, couldn't malloc enough  memory (edge dir)\n", (int)total);
        return -1;
    }
    // Loops of 4 and 2 edges make a total of 6 and ask for 30 entries ahead. read_edge_inv still
    // tests the room itself, since a loop may list more edges than it counted.
    if (block->count + ENTRIES_PER_EDGE * total >= block->capacity
        && increase_gco_block_size(block, (int)std::max<long>(BODY_BLOCK_GROWTH, ENTRIES_PER_EDGE * total)) != 0) {
        print_error_msg("face has %d edges, couldn't increase GCO block size \n", (int)total);
        return -1;
    }
    if (set_face_loop_enum_inv(context) != 0) {
        print_error_msg("face Set_face_edgeloop failed\n");
        return -1;
    }
    bool failed = false;
    int n_entries = 0;
    for (int l = 0; l < n_loops; l++) {
        if (next_face_loop_inv(context) != 0) {
            print_error_msg("face Set_next_edgeloop failed\n");
            return -1;
        }
        if (set_loop_edge_enums_inv(context) != 0) {
            print_error_msg("face Set_edgeloop_edge failed\n");
            return -1;
        }
        const int first = n_entries;
        // Serves the warning below, which names the last entry read well in this loop; 0 until
        // there is one.
        int last_read = 0;
        while (next_loop_edge_inv(context) == 0) {
            int entry = 0;
            int result = read_edge_inv(context, block, map, loop_counts[(size_t)l], &entry);
            if (result == 0) {
                last_read = entry;
                // Compared with the entry just before it in the same loop: 43, 43, 44 is stored as
                // 43, 44, while 43, 44, 43 keeps its three entries.
                if (n_entries > first && entries[(size_t)n_entries - 1] == entry) {
                    print_debug_msg("Ignored adjacent multiple edge %d\n", entry);
                    continue;
                }
                // A loop that lists more edges than it counted still keeps them all.
                if ((size_t)n_entries >= entries.size()) {
                    entries.push_back(0);
                    senses.push_back(1);
                }
                entries[(size_t)n_entries++] = entry;
                print_debug_msg("Face edge gco id %d\n", entry);
            } else if (result == -2) {
                print_warn_msg("Redundant vertex loop removed from Face ID %d\n", block->count);
                read_warning_count++;
            } else {
                // The face is given up from here on, but the walk still goes through the remaining
                // edges before the failure is returned below.
                print_warn_msg("Edge %d not read correctly\n", last_read);
                failed = true;
            }
        }
        // Can differ from loop_counts because of ignored repeats and dropped vertices, so the face
        // record takes its loop sizes from here.
        kept[(size_t)l] = n_entries - first;
        if (n_entries > first) {
            // The senses come first, because the merge needs them to tell the start of a use from
            // its end.
            set_loop_senses_inv(context, senses.data(), first, n_entries - 1);
            merge_loop_vertices_inv(block, entries.data(), senses.data(), first, n_entries - 1);
        }
    }
    // Taken after the walk, as reading edges can grow the block.
    gco_data* items = block->items;
    if (failed) {
        // read_edge_inv had set these curves to 'g'; without the face they go back to 'n'. Vertex
        // loop entries are negative and have no curve to change.
        for (int i = 0; i < n_entries; i++)
            if (entries[(size_t)i] >= 0 && items[entries[(size_t)i]].data)
                set_state(items, static_cast<edge*>(items[entries[(size_t)i]].data)->curvid, 'n');
        print_debug_msg("Face not created\n");
        return -1;
    }
    face* record = create_face(FACE_ARRAYS, -1, s, n_loops, n_entries, 1);
    if (!record) return -1;
    const int id = block->count;
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_FACE, 0, 'm', 'y', 'y', 'g');
    if (!header) {
        print_error_msg("failed to create face header for face [%d]\n", id);
        free_face(&record);
        return -1;
    }
    items[id].header = header;
    items[id].data = record;
    items[id].he_id = id;
    items[id].mark = -1;
    block->count++;
    print_debug_msg("Face created gco id %d\n", id);
    set_state(items, s, 'g');
    for (int l = 0; l < n_loops; l++) {
        record->nedges[l] = kept[(size_t)l];
        print_debug_msg("Face %d Loop %d Edge count %d\n", id, l, kept[(size_t)l]);
    }
    for (int i = 0; i < n_entries; i++) {
        record->edgeptr[i] = entries[(size_t)i];
        record->direction[i] = senses[(size_t)i];
        print_debug_msg("Face %d : edge %d dir %d\n", id, entries[(size_t)i], senses[(size_t)i]);
    }
    // Linking waits until edgeptr is filled, because split_third_face_edge_inv searches the loops
    // of the new face too. An edge that this face uses twice gets the face's id in both places.
    // The entries are reached through the block on every pass, since a split can grow it.
    for (int i = 0; i < n_entries; i++) {
        const int edge_id = entries[(size_t)i];
        // A vertex loop entry has no edge record to link.
        if (edge_id <= 0) continue;
        edge* e = static_cast<edge*>(block->items[edge_id].data);
        if (e->nface == 0) {
            e->faceid[0] = id;
            e->nface = 1;
        } else if (e->nface == 1) {
            e->faceid[1] = id;
            e->nface = 2;
        } else if (split_third_face_edge_inv(block, edge_id, id) != 0) {
            print_error_msg("edge to face linkage - nface already 2 - not fixed\n");
        }
    }
    int ff = 1;
    get_face_sense_inv(context, &ff);
    // The torus check and the loop order come before the direction checks, which therefore see the
    // loops in their final order.
    if (block->items[s].header->type == GCO_TORUS) check_lemon_torus_face_inv(block, id);
    order_closed_surface_loops_inv(block, id);
    // With senses of 1 and -1 the product is negative exactly when the two disagree: fs 1 and ff
    // -1 give -1 and take the opposite branch, while -1 and -1 give 1 and coincide.
    if (fs * ff < 0) {
        print_debug_msg("Face & Surface directions oposite\n");
        check_face_dirn_opposite_inv(block, id);
    } else {
        print_debug_msg("Face & Surface directions coincide\n");
        check_face_dirn_coincide_inv(block, id);
    }
    *face_id = id;
    return 0;
}
