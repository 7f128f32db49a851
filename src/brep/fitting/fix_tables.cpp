// Building the repair work tables of a solid: the entity lists in face and loop order, the
// measured edge records, the vertex records with their surfaces, and the links between them.
#include "brep/fitting/fix_tables.h"

#include "brep/validate/edge_interval.h"
#include "brep/fitting/edge_tolerance.h"
#include "brep/validate/repair_entities.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Tolerance of the vertex inversions onto their surfaces.
static const double VERTEX_INVERSION_TOL = 1e-8;
// Fraction of the box width within which a parameter lies on a bound.
static const double BOX_BOUND_FRACTION = 1e-4;

// The box is ordered umin, vmin, umax, vmax. Each parameter is first classed as lower bound (1),
// upper bound (2) or neither (0), then the two classes are combined. The lower bound is tested
// first, so it wins in a box of zero width.
int vertex_position_code(const double* uv, const double* box)
{
    // The tolerance scales with the box: a width of 10 gives .001, so u = .0005 from umin is on
    // the bound. The distance is absolute, so a parameter slightly outside counts too.
    const double ut = BOX_BOUND_FRACTION * (box[2] - box[0]);
    const double vt = BOX_BOUND_FRACTION * (box[3] - box[1]);
    const int u = std::fabs(uv[0] - box[0]) <= ut ? 1 : std::fabs(uv[0] - box[2]) <= ut ? 2 : 0;
    const int v = std::fabs(uv[1] - box[1]) <= vt ? 1 : std::fabs(uv[1] - box[3]) <= vt ? 2 : 0;
    // Corners are numbered 1 to 4 with u changing first: umax with vmin gives 2 + 0 = 2, umin with
    // vmax gives 1 + 2 = 3.
    if (u && v) return (u == 1 ? 1 : 2) + (v == 1 ? 0 : 2);
    if (u) return u == 1 ? VERTEX_SIDE_UMIN : VERTEX_SIDE_UMAX;
    if (v) return v == 1 ? VERTEX_SIDE_VMIN : VERTEX_SIDE_VMAX;
    return VERTEX_INSIDE;
}

void free_face_data_list(face_data** faces, int nfaces)
{
    if (!faces || !*faces) return;
    // Entries not yet filled hold a null edge_index from the zeroed allocation, so a partly built
    // list can be released here as well.
    for (int i = 0; i < nfaces; i++) std::free((*faces)[i].edge_index);
    std::free(*faces);
    *faces = nullptr;
}

// Copies a vector into a malloc'd array (at least one slot); null when out of memory.
static int32_t* malloc_copy(const std::vector<int32_t>& v)
{
    // At least one slot is requested so that an empty list still yields a pointer and null can
    // stand for failure alone.
    int32_t* out = (int32_t*)gco_malloc(sizeof(int32_t) * std::max<size_t>(v.size(), 1));
    if (out && !v.empty()) std::memcpy(out, v.data(), sizeof(int32_t) * v.size());
    return out;
}

// The vertex is appended when its first edge-list entry is this edge.
static void append_vertex_of_edge(gco_block* block, int vertex_id, int edge_id, std::vector<int32_t>& vertices)
{
    const vertex* v = (const vertex*)repair_record(block, vertex_id, GCO_VERTEX);
    // This lists a vertex once although several edges share it. If vertex 7 has the edge list 12,
    // 15, edge 12 appends it and edge 15 does not.
    if (v && v->ncurves > 0 && v->edgelist && v->edgelist[0] == edge_id) vertices.push_back(vertex_id);
}

// Works in two passes over the faces: the first lists edges and vertices and notes which uses it
// could not number, the second numbers those once the edge list is complete. The outputs are reset
// at the start and filled only after every allocation has succeeded, so a failure leaves zeros and
// nulls.
int build_solid_entity_lists(gco_block* block, int solid_id, int* nfaces, int* nedges, int* nverts,
                             int32_t** edge_list, int32_t** vertex_list, face_data** faces)
{
    *nfaces = *nedges = *nverts = 0;
    *edge_list = *vertex_list = nullptr;
    *faces = nullptr;
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return -1;
    const brep* b = (const brep*)block->items[solid_id].data;
    try {
        std::vector<int32_t> face_ids;
        int total = 0;
        // Face ids of all shells lie one after another in faceid; negative counts are taken as 0.
        for (int s = 0; s < b->nshells; s++) total += b->nfaces ? std::max(b->nfaces[s], 0) : 0;
        for (int i = 0; i < total && b->faceid; i++) face_ids.push_back(b->faceid[i]);

        std::vector<int32_t> edges, vertices;
        std::vector<std::vector<int32_t>> index(face_ids.size());
        for (size_t fi = 0; fi < face_ids.size(); fi++) {
            const int face_id = face_ids[fi];
            const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
            if (!f) continue;
            int uses = 0;
            for (int d = 0; d < f->ndom; d++) uses += f->nedges ? std::max(f->nedges[d], 0) : 0;
            for (int i = 0; i < uses; i++) {
                const int id = f->edgeptr[i];
                // A negative entry names a vertex instead of an edge. It is listed directly and
                // takes no slot in the face's index, since it is not an edge use.
                if (id < 0) {
                    if (repair_record(block, -id, GCO_VERTEX)) vertices.push_back(-id);
                    continue;
                }
                if (id == 0) continue;
                const edge* e = (const edge*)repair_record(block, id, GCO_EDGE);
                int slot = -1;
                // An edge is listed while its first face is visited, which fixes the order and
                // keeps its other face from listing it again.
                if (e && e->faceid[0] == face_id) {
                    const bool seam = e->nface == 2 && e->faceid[1] == face_id;
                    // A seam edge meets its first face twice. The second use finds it listed and
                    // leaves the slot at -1 for the second pass.
                    if (!seam || std::find(edges.begin(), edges.end(), id) == edges.end()) {
                        slot = (int)edges.size();
                        edges.push_back(id);
                        append_vertex_of_edge(block, e->vertid[0], id, vertices);
                        if (e->vertid[1] != e->vertid[0]) append_vertex_of_edge(block, e->vertid[1], id, vertices);
                    }
                }
                // Every positive id gets a slot, even when its record is missing, because the
                // second pass counts positive ids to find its place.
                index[fi].push_back(slot);
            }
        }
        // Uses whose edge was listed by another face (or earlier in this one) get its index.
        for (size_t fi = 0; fi < face_ids.size(); fi++) {
            const face* f = (const face*)repair_record(block, face_ids[fi], GCO_FACE);
            if (!f) continue;
            int k = 0, uses = 0;
            for (int d = 0; d < f->ndom; d++) uses += f->nedges ? std::max(f->nedges[d], 0) : 0;
            for (int i = 0; i < uses; i++) {
                const int id = f->edgeptr[i];
                // k advances for positive ids only, matching the slots of the first pass. For
                // entries 5, -9, 8 the use of edge 8 is slot 1, not 2.
                if (id <= 0) continue;
                if (index[fi][k] < 0) {
                    // A use whose edge was never listed keeps -1, so readers of edge_index have to
                    // expect it.
                    auto it = std::find(edges.begin(), edges.end(), id);
                    if (it != edges.end()) index[fi][k] = (int32_t)(it - edges.begin());
                }
                k++;
            }
        }

        face_data* out = (face_data*)gco_calloc(std::max<size_t>(face_ids.size(), 1), sizeof(face_data));
        int32_t* el = malloc_copy(edges);
        int32_t* vl = malloc_copy(vertices);
        bool ok = out && el && vl;
        // Stops at the first failed copy; the remaining entries are still zero, which the release
        // below relies on.
        for (size_t fi = 0; ok && fi < face_ids.size(); fi++) {
            out[fi].face_id = face_ids[fi];
            out[fi].nedges = (int32_t)index[fi].size();
            out[fi].edge_index = malloc_copy(index[fi]);
            ok = out[fi].edge_index != nullptr;
        }
        if (!ok) {
            free_face_data_list(&out, (int)face_ids.size());
            std::free(el);
            std::free(vl);
            return -1;
        }
        *nfaces = (int)face_ids.size();
        *nedges = (int)edges.size();
        *nverts = (int)vertices.size();
        *edge_list = el;
        *vertex_list = vl;
        *faces = out;
        return 0;
    } catch (const std::bad_alloc&) {
        // The vectors grow only before the three malloc'd lists are created, so nothing is left to
        // free here.
        return -1;
    }
}

// Surface of a face entry, -1 when it is not a face.
static int face_surface(gco_block* block, int face_id)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    return f ? f->surfid : -1;
}

// One record is written for each listed edge, in list order, whatever fails; table index and list
// index therefore stay equal. A failure turns the result into -1 without ending the loop.
int build_edge_data(gco_block* block, int nedges, const int32_t* edge_list, edge_data* edge_table)
{
    int result = 0;
    for (int i = 0; i < nedges; i++) {
        edge_data& d = edge_table[i];
        std::memset(&d, 0, sizeof d);
        d.edge_id = edge_list[i];
        d.vert_index[0] = d.vert_index[1] = -1;
        d.surf_id[0] = d.surf_id[1] = -1;
        // -1 marks a gap as not measured; a real gap is not negative.
        d.curve_gap[0] = d.curve_gap[1] = d.surf_gap = -1.0;
        // Taken without const because the face count may be corrected below.
        edge* e = (edge*)repair_record(block, d.edge_id, GCO_EDGE);
        if (!e) {
            result = -1;
            continue;
        }
        d.surf_id[0] = face_surface(block, e->faceid[0]);
        // An edge that claims two faces but has -1 as the second becomes a one-face edge, and that
        // change is made in the model itself, not just in the table.
        if (e->nface == 2 && e->faceid[1] != -1) {
            d.surf_id[1] = face_surface(block, e->faceid[1]);
        } else if (e->nface == 2) {
            e->nface = 1;
        }
        double interval[2];
        // When no interval can be found, the reversed pair 0, -1 is passed on in its place.
        if (get_edge_curve_interval(block, d.edge_id, interval) != 0) {
            interval[0] = 0;
            interval[1] = -1;
        }
        const int r = compute_edge_tolerance(block, e->curvid, d.surf_id[0], d.surf_id[1], interval, &d.edge_class,
                                             &d.form[0], &d.form[1], &d.iso_value[0], &d.iso_value[1], &d.surf_gap,
                                             &d.curve_gap[0], &d.curve_gap[1], nullptr);
        if (r != 0) {
            print_error_msg("Error %d in evaluation of edge for surfaces %d,%d curve %d\n", -1, d.surf_id[0],
                            d.surf_id[1], e->curvid);
            result = -1;
        }
        // Without a second surface its entries are cleared after the measurement, so a test such
        // as gap > tol does not react to that side for a tol of zero or more.
        if (d.surf_id[1] == -1) {
            d.form[1] = 0;
            d.iso_value[1] = 0;
            d.curve_gap[1] = 0;
        }
    }
    return result;
}

// Releases the arrays inside the records but not the table, which stays with the caller. The
// pointers and nsurf are reset, so a second call does no harm.
void release_vertex_data(vertex_data* vertex_table, int nverts)
{
    if (!vertex_table) return;
    for (int i = 0; i < nverts; i++) {
        vertex_data& d = vertex_table[i];
        std::free(d.surf_ids);
        std::free(d.surf_gaps);
        std::free(d.surf_codes);
        std::free(d.edges);
        d.surf_ids = nullptr;
        d.surf_gaps = nullptr;
        d.surf_codes = nullptr;
        d.edges = nullptr;
        d.nsurf = 0;
    }
}

// Gap of the vertex from one surface and its position code there; a failed inversion gives
// gap 0 and code 0 (inside: no side claimed without a parameter to judge by).
static void vertex_on_surface(gco_block* block, const vertex* v, int vertex_id, int surface_id, double* gap,
                              int32_t* code)
{
    double result[9], uv[2] = {0, 0};
    *gap = 0;
    *code = VERTEX_INSIDE;
    // The first three values of result are the point on the surface and uv its parameters. On
    // failure the defaults set above stand.
    if (invert_point_on_gco_surface(v->org, block->items, surface_id, VERTEX_INVERSION_TOL, 0, 0, result, uv) != 0)
        return;
    const double dx = v->org[0] - result[0], dy = v->org[1] - result[1], dz = v->org[2] - result[2];
    const double squared = dx * dx + dy * dy + dz * dz;
    const double limit = large_gap_limit();
    // The squares are compared so that the root is taken only for accepted gaps. A gap at or above
    // the limit is traced and stored as 0, yet the position code is still computed.
    if (squared < limit * limit) {
        *gap = std::sqrt(squared);
    } else {
        print_debug_msg("Found large vertex tolerance (%f) for vertex %d\n", squared, vertex_id);
    }
    double box[4];
    get_surface_param_range(block->items, surface_id, box);
    *code = vertex_position_code(uv, box);
}

// Collects the distinct surfaces around each vertex through its edges and their faces. Each vertex
// gets four parallel arrays sized by its edge count; release_vertex_data frees them.
int build_vertex_data(gco_block* block, int nverts, const int32_t* vertex_list, vertex_data* vertex_table)
{
    int result = 0;
    for (int i = 0; i < nverts; i++) {
        vertex_data& d = vertex_table[i];
        std::memset(&d, 0, sizeof d);
        d.vertex_id = vertex_list[i];
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        if (!v) {
            result = -1;
            continue;
        }
        const int n = std::max(v->ncurves, 0);
        const size_t slots = std::max(n, 1);
        d.surf_ids = (int32_t*)gco_calloc(slots, sizeof(int32_t));
        d.surf_gaps = (double*)gco_calloc(slots, sizeof(double));
        d.surf_codes = (int32_t*)gco_calloc(slots, sizeof(int32_t));
        d.edges = (int32_t*)gco_calloc(slots, sizeof(int32_t));
        // If one allocation fails, the others are released and the record is left without arrays,
        // so later code must test d.edges.
        if (!d.surf_ids || !d.surf_gaps || !d.surf_codes || !d.edges) {
            release_vertex_data(&d, 1);
            result = -1;
            continue;
        }
        // The slots hold edge table indices, where 0 is valid, so -1 marks a free one.
        // link_vertex_edge_data fills them later.
        for (int k = 0; k < n; k++) d.edges[k] = -1;
        for (int k = 0; k < n && v->edgelist; k++) {
            const edge* e = (const edge*)repair_record(block, v->edgelist[k], GCO_EDGE);
            if (!e) continue;
            for (int f = 0; f < std::min(e->nface, 2); f++) {
                const int s = face_surface(block, e->faceid[f]);
                if (s < 0) continue;
                // Neighbouring edges share surfaces, so repeats are skipped. At a cube corner
                // three edges give six face uses but three surfaces, which fit the three slots.
                if (std::find(d.surf_ids, d.surf_ids + d.nsurf, s) != d.surf_ids + d.nsurf) continue;
                // The arrays have one slot per edge. Further distinct surfaces are dropped with an
                // error, and the first n stay usable.
                if (d.nsurf == n) {
                    print_error_msg("Error in vertex %d surface identification\n", d.vertex_id);
                    result = -1;
                    continue;
                }
                d.surf_ids[d.nsurf] = s;
                vertex_on_surface(block, v, d.vertex_id, s, &d.surf_gaps[d.nsurf], &d.surf_codes[d.nsurf]);
                d.nsurf++;
            }
        }
    }
    return result;
}

// Index of the vertex record of a gco_id, -1 when it is not in the table.
static int find_vertex_record(const vertex_data* table, int nverts, int vertex_id)
{
    for (int i = 0; i < nverts; i++)
        if (table[i].vertex_id == vertex_id) return i;
    return -1;
}

// Puts edge index e into the first free slot of the vertex's edges unless it is there
// (`twice`: into two consecutive slots, the second only when there is room).
static void add_vertex_edge_slot(gco_block* block, vertex_data& d, int e, bool twice)
{
    const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
    // A missing vertex record or missing array gives n = 0, and both the search and the loop then
    // do nothing.
    const int n = v && d.edges ? v->ncurves : 0;
    if (std::find(d.edges, d.edges + n, e) != d.edges + n) return;
    for (int k = 0; k < n; k++)
        if (d.edges[k] == -1) {
            d.edges[k] = e;
            // A closed edge takes a second slot only when the next one exists and is free, so
            // other entries are not overwritten.
            if (twice && k + 1 < n && d.edges[k + 1] == -1) d.edges[k + 1] = e;
            return;
        }
}

// Runs after build_edge_data and build_vertex_data, as it needs the forms, surface lists and free
// slots they leave. The first loop fills the links in both directions; the second uses them, so it
// cannot come earlier.
int link_vertex_edge_data(gco_block* block, int nverts, int nedges, vertex_data* vertex_table, edge_data* edge_table)
{
    for (int i = 0; i < nedges; i++) {
        edge_data& ed = edge_table[i];
        const edge* e = (const edge*)repair_record(block, ed.edge_id, GCO_EDGE);
        if (!e) continue;
        const bool loop = e->vertid[0] == e->vertid[1];
        const int a = find_vertex_record(vertex_table, nverts, e->vertid[0]);
        // A vertex outside the table leaves vert_index at -1, which the edge fixes read as an end
        // without a position.
        if (a >= 0) {
            ed.vert_index[0] = a;
            if (loop) ed.vert_index[1] = a;
            add_vertex_edge_slot(block, vertex_table[a], i, loop);
        }
        if (!loop) {
            const int b = find_vertex_record(vertex_table, nverts, e->vertid[1]);
            if (b >= 0) {
                ed.vert_index[1] = b;
                add_vertex_edge_slot(block, vertex_table[b], i, false);
            }
        }
    }
    // A vertex where edges run along two crossing sides of a surface sits at that corner.
    for (int i = 0; i < nverts; i++) {
        vertex_data& d = vertex_table[i];
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        if (!v || !d.edges) continue;
        // The code found by inversion is replaced only where the edge forms prove a corner;
        // otherwise it stays.
        for (int s = 0; s < d.nsurf; s++) {
            int forms[2], found = 0;
            // The first two slots whose edge touches the surface decide. A closed edge in two
            // slots supplies the same form twice, which gives no corner.
            for (int k = 0; k < v->ncurves && found < 2; k++) {
                const int e = d.edges[k];
                if (e < 0 || e >= nedges) continue;
                // The first matching side is taken, so an edge with the same surface on both sides
                // contributes form[0] only.
                for (int j = 0; j < 2; j++)
                    if (edge_table[e].surf_id[j] == d.surf_ids[s]) {
                        forms[found++] = edge_table[e].form[j];
                        break;
                    }
            }
            if (found < 2) continue;
            const int lo = std::min(forms[0], forms[1]), hi = std::max(forms[0], forms[1]);
            // Forms outside 1 to 4 are not boundary sides and say nothing about a corner.
            if (lo < 1 || hi > 4) continue;
            // Forms 1 and 2 are the u sides, 3 and 4 the v sides, and sorting makes the slot order
            // irrelevant: forms 3 and 2 become 2 and 3, the corner of umax and vmin. Pairs 1, 2
            // and 3, 4 are opposite sides and match no line.
            if (lo == 1 && hi == 3) d.surf_codes[s] = VERTEX_CORNER_UMIN_VMIN;
            else if (lo == 2 && hi == 3) d.surf_codes[s] = VERTEX_CORNER_UMAX_VMIN;
            else if (lo == 1 && hi == 4) d.surf_codes[s] = VERTEX_CORNER_UMIN_VMAX;
            else if (lo == 2 && hi == 4) d.surf_codes[s] = VERTEX_CORNER_UMAX_VMAX;
        }
    }
    return 0;
}
