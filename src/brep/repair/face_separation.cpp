// Separation of a solid's faces into single-face open solids, the link check of a face, and the
// sewing tolerance attribute.
#include "brep/repair/face_separation.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "model/attributes.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Key of the sewing tolerance of an open solid.
const int SEWING_TOLERANCE_KEY = 70904;

// A copy of the entry's header and attributes into the destination entry, with the entry's
// he_id and mark 0. 0, or -1.
int separation_copy_extras(gco_data* src, gco_data* dst)
{
    dst->he_id = src->he_id;
    dst->mark = 0;
    entity_header* h = src->header;
    dst->header = h ? copy_entity_header(&h) : nullptr;
    // A missing header is no failure and gives null; only a header that existed and could not be
    // copied is. Anything copied before a failure stays in the destination entry, which
    // separate_solid_faces empties.
    if (h && !dst->header) return -1;
    if (src->attributes) {
        attributes* a = src->attributes;
        dst->attributes = copy_attributes(&a);
        if (!dst->attributes) return -1;
    }
    return 0;
}

// Position of the first match, by linear search, or -1. Positions double as offsets inside a
// segment, so the order in which ids were first met fixes where their copies land.
int separation_index(const std::vector<int>& ids, int id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : (int)(it - ids.begin());
}

// One face's segment at `base`; 0, or -1 after its message (the segment is then incomplete).
int separate_one_face(gco_data* entries, int solid_id, int face_id, gco_data* out, int base, int* next)
{
    const face* f = (const face*)entries[face_id].data;
    const int total = face_use_count(f);
    std::vector<int> edges, vertices;
    std::vector<int> vertex_slots;   // per vertex slot: the source vertex, or 0 for a placeholder
    for (int u = 0; u < total; ++u) {
        const int id = f->edgeptr[u];
        // An edge used twice by the face is listed once, so both uses will point at one copy. Its
        // end vertices are listed with it, which is why the later lookups of vertid find a slot.
        if (id > 0 && separation_index(edges, id) < 0) {
            edges.push_back(id);
            const edge* e = (const edge*)entries[id].data;
            for (int k = 0; k < 2; ++k)
                if (separation_index(vertices, e->vertid[k]) < 0) vertices.push_back(e->vertid[k]);
        } else if (id < 0) {
            // A negative use names a vertex by its negated id. When that vertex is already listed,
            // a placeholder slot is still reserved, an entry that no use refers to.
            if (separation_index(vertices, -id) < 0) vertices.push_back(-id);
            else vertex_slots.push_back(0);
        }
    }
    const int E = (int)edges.size();
    const int V = (int)(vertices.size() + vertex_slots.size());
    // With base 0 and a face of four edges and four vertices, the curves sit at 3 to 6, the edges
    // at 7 to 10 and the vertices at 11 to 14, and the next segment starts at 15. The ids written
    // below are absolute positions in the new array.
    const int solid_at = base, face_at = base + 1, surface_at = base + 2, curves_at = base + 3;
    const int edges_at = curves_at + E, vertices_at = edges_at + E;
    if (copy_gco_data_entity(entries, f->surfid, out, surface_at) != 0) {
        print_error_msg("Error trying to copy surface id %d for face id %d\n", f->surfid, face_id);
        return -1;
    }
    face* src_face = (face*)f;
    face* fc = copy_face(&src_face);
    if (!fc || separation_copy_extras(&entries[face_id], &out[face_at]) != 0) {
        free_face(&fc);
        return -1;
    }
    // From here the entry owns the record, so later failures leave it to the caller, who empties
    // the incomplete segment. Until this point it was local, hence the free_face above.
    out[face_at].data = fc;
    fc->solid = solid_at;
    fc->surfid = surface_at;
    for (int k = 0; k < E; ++k) {
        const int eid = edges[k];
        edge* src = (edge*)entries[eid].data;
        if (copy_gco_data_entity(entries, src->curvid, out, curves_at + k) != 0) {
            print_error_msg("Error trying to copy curve id %d for face id %d edge\n", src->curvid, face_id);
            return -1;
        }
        edge* ec = copy_edge(&src);
        if (!ec || separation_copy_extras(&entries[eid], &out[edges_at + k]) != 0) {
            std::free(ec);
            return -1;
        }
        out[edges_at + k].data = ec;
        ec->curvid = curves_at + k;
        // Equal face ids mean that this face lies on both sides of the edge, and the copy keeps
        // two links to the new face. Otherwise the link to the neighbouring face is dropped,
        // leaving a boundary edge with one face.
        const bool both_sides = src->faceid[0] == src->faceid[1];
        ec->nface = both_sides ? 2 : 1;
        ec->faceid[0] = face_at;
        ec->faceid[1] = both_sides ? face_at : 0;
        for (int j = 0; j < 2; ++j) ec->vertid[j] = vertices_at + separation_index(vertices, src->vertid[j]);
    }
    // Signs and zero entries are kept. With edges_at 7 and the edges listed as 12, 15, 18 and 20,
    // a use of 15 becomes 8. A repeated vertex use resolves to the vertex's first slot, not to its
    // placeholder.
    for (int u = 0; u < total; ++u) {
        const int id = f->edgeptr[u];
        if (id > 0) fc->edgeptr[u] = edges_at + separation_index(edges, id);
        else if (id < 0) fc->edgeptr[u] = -(vertices_at + separation_index(vertices, -id));
    }
    for (size_t k = 0; k < vertices.size(); ++k) {
        vertex* src = (vertex*)entries[vertices[k]].data;
        vertex* vc = copy_vertex(&src);
        if (!vc || separation_copy_extras(&entries[vertices[k]], &out[vertices_at + k]) != 0) {
            free_vertex(&vc);
            return -1;
        }
        out[vertices_at + k].data = vc;
        vc->solid = solid_at;
        int kept = 0;
        // The copy still lists source edge ids. Those outside this face are dropped and the rest
        // renumbered in place; kept does not pass j, so no unread id is overwritten.
        for (int j = 0; j < vc->ncurves; ++j) {
            const int at = separation_index(edges, vc->edgelist[j]);
            if (at >= 0) vc->edgelist[kept++] = edges_at + at;
        }
        vc->ncurves = kept;
    }
    const int layer = entries[solid_id].header ? entries[solid_id].header->layer : 0;
    for (size_t k = 0; k < vertex_slots.size(); ++k) {
        gco_data& p = out[vertices_at + vertices.size() + k];
        p.header = create_entity_header(600, 0, layer, 'm', 'y', 'n', 'g');
        if (!p.header) return -1;
    }
    const int32_t nfaces[1] = {1}, faces[1] = {face_at};
    brep* b = create_bsolid(2400, 1, 1, nfaces, faces);
    out[solid_at].header = create_entity_header(600, GCO_BREP_OPEN, layer, 'm', 'y', 'y', 'n');
    if (!b || !out[solid_at].header) {
        free_brep(&b);
        return -1;
    }
    out[solid_at].data = b;
    // The new solid takes the he_id of its face, not of the source solid, so a segment can be
    // traced back to the face it came from.
    out[solid_at].he_id = entries[face_id].he_id;
    out[solid_at].mark = 0;
    *next = vertices_at + V;
    return 0;
}

}  // namespace

// An item with the right key but no values is passed over and the search goes on.
int get_double_attribute_70904(gco_data* entries, int gco_id, double* value)
{
    const attributes* a = entries[gco_id].attributes;
    if (!a) return 0;
    for (int k = 0; k < a->count; ++k)
        if (a->items[k].key == SEWING_TOLERANCE_KEY && a->items[k].nvalues > 0 && a->items[k].values) {
            *value = a->items[k].values[0].d;
            return 1;
        }
    return 0;
}

int check_face_edge_vertex_links(gco_data* entries, int face_id)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    const face* f = (const face*)entries[face_id].data;
    if (f->ndom < 1) return 0;
    int result = 0;
    auto fail = [&]() { result = -1; };
    int first = 0;
    // The loops lie one after another in edgeptr. The loop header adds the length even when the
    // body continues early, so first stays right for the loops that follow.
    for (int d = 0; d < f->ndom; first += f->nedges[d], ++d) {
        const int n = f->nedges[d];
        if (n < 1) continue;
        int last = first + n - 1;
        // A loop may end in an entry that is no edge; the use before it then closes the loop. A
        // loop made of such an entry alone has nothing to link.
        if (f->edgeptr[last] < 1) {
            if (n < 2) continue;
            --last;
        }
        // Seeding with the end vertex of the last use turns the first comparison into a check of
        // closure. A loop of one edge passes only if that edge starts and ends at the same vertex.
        // The -1 matches no valid vertex id.
        int running = -1;
        if (f->edgeptr[last] >= 1 && entity_type(entries, f->edgeptr[last]) == GCO_EDGE) {
            const edge* e = (const edge*)entries[f->edgeptr[last]].data;
            running = f->direction[last] < 1 ? e->vertid[0] : e->vertid[1];
        }
        for (int u = first; u < first + n; ++u) {
            const int id = f->edgeptr[u];
            if (id <= 0) continue;
            if (entity_type(entries, id) != GCO_EDGE || !entries[id].data) {
                print_error_msg("Error in face edge entity type\n");
                fail();
                continue;
            }
            const edge* e = (const edge*)entries[id].data;
            bool named = false;
            for (int k = 0; k < e->nface && k < 2; ++k) named = named || e->faceid[k] == face_id;
            if (!named) {
                print_error_msg("Error - face id %d  edge %d (id %d) does not link to face\n", face_id, u, id);
                fail();
            }
            for (int k = 0; k < 2; ++k) {
                const int v = e->vertid[k];
                if (v < 1) {
                    print_error_msg("Error - face id %d edge %d (id %d) vertex %d (id %d) invalid\n", face_id, u, id, k, v);
                    fail();
                } else if (entity_type(entries, v) != GCO_VERTEX || !entries[v].data) {
                    print_error_msg("Error - face id %d edge %d (id %d) vertex %d invalid\n", face_id, u, id, v);
                    fail();
                } else {
                    const vertex* vr = (const vertex*)entries[v].data;
                    bool listed = false;
                    for (int j = 0; j < vr->ncurves; ++j) listed = listed || vr->edgelist[j] == id;
                    if (!listed) {
                        print_error_msg("Error - face id %d edge %d (id %d) vertex %d does not link to edge\n", face_id, u,
                                        id, v);
                        fail();
                    }
                }
            }
            // The direction decides which end is the start. Take edge 10 from vertex 1 to 2, used
            // forwards, then edge 11 from vertex 3 to 2, used backwards: running is 2 after the
            // first, the second starts at vertid[1], also 2, and leaves running at 3.
            const int start = f->direction[u] < 1 ? e->vertid[1] : e->vertid[0];
            if (start != running) {
                print_error_msg("Error - face id %d edge (id %d) to previous edge vertex linkage error\n", face_id, id);
                fail();
            }
            running = f->direction[u] < 1 ? e->vertid[0] : e->vertid[1];
        }
    }
    return result;
}

int separate_solid_faces(gco_data* entries, int solid_id, gco_data** out, int* used)
{
    *used = 0;
    *out = nullptr;
    const int type = entity_type(entries, solid_id);
    if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || !entries[solid_id].data) return -1;
    const brep* b = (const brep*)entries[solid_id].data;
    std::vector<int> faces;
    int total_faces = 0;
    for (int s = 0; s < b->nshells; ++s) total_faces += b->nfaces[s];
    if (debug_on) {
        for (int i = 0; i < total_faces; ++i) {
            const int fid = b->faceid[i];
            if (entity_type(entries, fid) != GCO_FACE || !entries[fid].data) continue;
            const face* f = (const face*)entries[fid].data;
            const int n = face_use_count(f);
            for (int p = 0; p < n; ++p)
                for (int q = 0; q < n; ++q) {
                    const int e = f->edgeptr[p];
                    if (p == q || e <= 0 || f->edgeptr[q] != e || entity_type(entries, e) != GCO_EDGE) continue;
                    const edge* ed = (const edge*)entries[e].data;
                    print_debug_msg("*****************************\n");
                    print_debug_msg("Face %d has dupicate Edge %d\n", fid, e);
                    for (int k = 0; k < 2; ++k) {
                        const int v = ed->vertid[k];
                        if (v <= 0 || entity_type(entries, v) != GCO_VERTEX) continue;
                        const double* o = ((const vertex*)entries[v].data)->org;
                        print_debug_msg(k == 0 ? "\t Vert 1 %d [%g %g %g]\n" : "\t Vert 2 %d [%g %g %g]\n", v, o[0], o[1], o[2]);
                    }
                }
        }
    }
    long size = 0;
    for (int i = 0; i < total_faces; ++i) {
        const int fid = b->faceid[i];
        if (entity_type(entries, fid) != GCO_FACE || !entries[fid].data) continue;
        const face* f = (const face*)entries[fid].data;
        int real = 0, loops = 0;
        for (int u = 0; u < face_use_count(f); ++u) {
            if (f->edgeptr[u] > 0) ++real;
            else if (f->edgeptr[u] < 0) ++loops;
        }
        // One vertex per use, a curve and an edge per real use, and three for solid, face and
        // surface: four edges give 4 + 0 + 8 + 3 = 15. The doubling below covers edges that share
        // no vertices, which need two each: 3 + 8 + 8 = 19 still fits in 30. Faces refused later
        // are counted too.
        size += real + loops + 2 * real + 3;
    }
    size *= 2;
    gco_data* block = (gco_data*)gco_calloc(size > 0 ? size : 1, sizeof(gco_data));
    if (!block) return -1;
    for (long k = 0; k < size; ++k) block[k].he_id = -1;
    *out = block;
    int result = 0, at = 0, i = 0;
    for (int s = 0; s < b->nshells; ++s) {
        bool shell_failed = false;
        for (int k = 0; k < b->nfaces[s]; ++k, ++i) {
            const int fid = b->faceid[i];
            // faceid runs on across shells, so the remaining faces of a failed shell must still be
            // counted through: with shells of 6 and 4 faces, the second begins at i = 6. Later
            // shells are still separated, but the result stays -1.
            if (shell_failed) continue;
            if (entity_type(entries, fid) != GCO_FACE || entries[fid].he_id < 0 || !entries[fid].data) continue;
            if (check_face_edge_vertex_links(entries, fid) != 0 || ((const face*)entries[fid].data)->ndom == 0) continue;
            int next = at;
            if (separate_one_face(entries, solid_id, fid, block, at, &next) != 0) {
                // The incomplete segment is emptied: only complete segments are handed back.
                for (long e = at; e < size; ++e)
                    if (block[e].header || block[e].data || block[e].attributes || block[e].relations)
                        release_entry_contents(block, (int)e);
                result = -1;
                shell_failed = true;
                continue;
            }
            // Advanced only after success, so the next segment takes the place of a failed one and
            // no gap appears among the complete segments.
            at = next;
        }
    }
    *used = at;
    return result;
}
