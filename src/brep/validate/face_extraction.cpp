/*
 * Copies one face of a B-rep solid, with everything it refers to, into consecutive new entries
 * that form an open solid of their own. The copy is built behind the target's count, first the
 * solid, face and surface, then edges with curves, then vertices, and the count is raised once all
 * links are made. Old ids are replaced through maps from source to new entries, so shared edges
 * and vertices stay shared. Growing a block can move its entries, so pointers into it must be
 * fetched again after each extraction. Extracting a whole solid repeats this per face and then
 * refits the vertices of each new face.
 */
#include "brep/validate/face_extraction.h"

#include "blockops/block_copy.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/vertex_position_fix.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Gives 0 for a negative id or an entry without header, so callers can compare types without
// checking first; the upper bound of the id is not tested.
int type_of(gco_data* entries, int id)
{
    return id >= 0 && entries[id].header ? entries[id].header->type : 0;
}

// New headers take the layer of the source entry, or layer 0 when it has no header.
entity_header* header_like(gco_data* entries, int layer_source, int type, char state)
{
    const int layer = entries[layer_source].header ? entries[layer_source].header->layer : 0;
    return create_entity_header(600, type, layer, 'm', 'y', 'y', state);
}

// Linear search that keeps insertion order; a vertex has few edges.
void add_unique(std::vector<int32_t>& list, int id)
{
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

// Checks the source, reserves room, then fills entries from k on. Both passes read ids from the
// source face f and write the new ones into its copy nf, so f must stay unchanged throughout.
int extract_face_to_block(gco_data* entries, int face_id, int same_block, gco_block* target, int* solid_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const int src_solid = f->solid;
    const int st = type_of(entries, src_solid);
    if ((st != GCO_BREP_CLOSED && st != GCO_BREP_OPEN) || !entries[src_solid].data) return -2;
    {
        const brep* b = (const brep*)entries[src_solid].data;
        int total = 0;
        for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
        // The face's solid field alone is not enough: the solid must also list the face.
        if (std::find(b->faceid, b->faceid + total, face_id) == b->faceid + total) return -2;
    }
    const int uses = face_use_count(f);
    int needed = 3;
    // Upper bound on new entries: solid, face and surface, then edge, curve and start vertex per
    // edge use, or one vertex per vertex-loop use. A loop of four edges needs 3 + 4 * 3 = 15;
    // repeated edges need fewer.
    for (int i = 0; i < uses; i++) needed += f->edgeptr[i] != 0 ? (f->edgeptr[i] > 0 ? 3 : 1) : 0;
    if (target->count + needed > target->capacity) {
        if (increase_gco_block_size(target, needed) != 0) {
            print_error_msg("Error in processing - insufficient memory\n");
            return -3;
        }
        // Growth may have moved the items, which leaves both entries and f pointing at the old
        // place when source and target are the same block.
        if (same_block) {
            entries = target->items;
            f = face_of_entry(entries, face_id);
        }
    }
    const int surface = f->surfid;
    if (surface < 0 || (!entries[surface].header && !entries[surface].data)) return -1;

    gco_data* out = target->items;
    const int k = target->count;
    // Slots k, k + 1 and k + 2 are fixed for solid, face and surface; next is the first slot not
    // yet handed out.
    int next = k + 3;
    int result = 0;
    // Undoes the copy by releasing every slot handed out so far. The target's count has not been
    // raised yet, so it needs no correction.
    auto fail = [&](int code) {
        for (int i = k; i < next; i++) {
            release_entry_contents(out, i);
            out[i].he_id = -1;
            out[i].mark = -1;
        }
        return code;
    };

    // Each entry gets its header before its record, so that a failure releases every record
    // by its type, members included.
    const int32_t one = 1, new_face = k + 1;
    out[k] = gco_data{entries[face_id].he_id, -1, header_like(entries, src_solid, GCO_BREP_OPEN, 'n'), nullptr, nullptr, nullptr};
    out[k + 1] = gco_data{entries[face_id].he_id, -1, header_like(entries, src_solid, GCO_FACE, 'g'), nullptr, nullptr, nullptr};
    if (!out[k].header || !out[k + 1].header) return fail(-3);
    brep* b = create_bsolid(BREP_SHELLS, 1, 1, &one, &new_face);
    out[k].data = b;
    face* nf = copy_face(&f);
    out[k + 1].data = nf;
    if (!b || !nf) return fail(-3);
    // The copied face still carries source ids; its solid and surface are redirected here and its
    // edge uses in the first pass. Uses with edgeptr 0 keep that value.
    nf->solid = k;
    nf->surfid = k + 2;
    if (check_gco_object(GCO_ATTRIBUTES_CODE, &entries[face_id].attributes) == 0) {
        out[k + 1].attributes = copy_attributes(&entries[face_id].attributes);
        if (!out[k + 1].attributes) return fail(-3);
    }
    if (copy_gco_data_entity(entries, surface, out, k + 2) != 0) return fail(-1);

    // First pass: edges with their curves, and vertex-loop vertices.
    std::map<int, int> new_edge_of;
    bool repeated = false;
    for (int i = 0; i < uses; i++) {
        const int id = f->edgeptr[i];
        if (id > 0) {
            if (!entries[id].header || (type_of(entries, id) != GCO_EDGE) || !entries[id].data) return fail(-1);
            const edge* e = (const edge*)entries[id].data;
            if (e->curvid < 0 || (!entries[e->curvid].header && !entries[e->curvid].data)) return fail(-1);
            // An edge used twice by the face, such as a seam, is copied once. Both uses then point
            // to the one new edge, which names the new face on both sides.
            auto it = new_edge_of.find(id);
            if (it != new_edge_of.end()) {
                edge* ne = (edge*)out[it->second].data;
                ne->faceid[1] = k + 1;
                ne->nface = 2;
                nf->edgeptr[i] = it->second;
                repeated = true;
                continue;
            }
            const int eid = next, cid = next + 1;
            next += 2;
            const int32_t faces[2] = {k + 1, -1};
            out[eid] = gco_data{entries[id].he_id, -1, header_like(entries, src_solid, GCO_EDGE, 'g'), nullptr, nullptr, nullptr};
            if (!out[eid].header) return fail(-3);
            // The vertex ids passed here still belong to the source; the second pass overwrites
            // them.
            edge* ne = create_edge(EDGE_IDS, cid, 1, faces, e->vertid);
            out[eid].data = ne;
            if (!ne) return fail(-3);
            if (copy_gco_data_entity(entries, e->curvid, out, cid) != 0) return fail(-1);
            new_edge_of[id] = eid;
            nf->edgeptr[i] = eid;
        } else if (id < 0) {
            // A negative use stands for a vertex loop: the vertex is entry -id, and the sign is
            // kept in the copy.
            if (type_of(entries, -id) != GCO_VERTEX || !entries[-id].data) return fail(-1);
            vertex* sv = (vertex*)entries[-id].data;
            const int vid = next++;
            out[vid] = gco_data{entries[-id].he_id, -1, header_like(entries, src_solid, GCO_VERTEX, 'g'), nullptr, nullptr, nullptr};
            if (!out[vid].header) return fail(-3);
            vertex* nv = copy_vertex(&sv);
            out[vid].data = nv;
            if (!nv) return fail(-3);
            nv->solid = k;
            nf->edgeptr[i] = -vid;
        }
    }
    (void)repeated;

    // Second pass: one new vertex per source vertex at the start of a use, shared where a
    // repeated edge brings the loop back to it, linked to the use's edge and its predecessor's.
    std::map<int, int> new_vertex_of;
    // Edge ids gathered per new vertex, written to the vertices after all loops are done.
    std::map<int, std::vector<int32_t>> lists;
    int c = 0;
    for (int d = 0; d < f->ndom; c += f->nedges[d], d++) {
        std::vector<int> pos;
        // Uses without an edge are left out, so the predecessor of an edge is the nearest earlier
        // edge of its loop even across a degenerate use.
        for (int i = c; i < c + f->nedges[d]; i++)
            if (f->edgeptr[i] > 0) pos.push_back(i);
        for (size_t j = 0; j < pos.size(); j++) {
            // Wraps round, so the first edge follows the last; in a loop of one edge p equals i
            // and both ends get the same vertex.
            const int i = pos[j], p = pos[(j + pos.size() - 1) % pos.size()];
            const edge* e = (const edge*)entries[f->edgeptr[i]].data;
            // A use with direction below 1 runs from vertid[1] to vertid[0], so its start vertex
            // is vertid[1].
            const bool reversed = f->direction[i] < 1;
            const int src_v = reversed ? e->vertid[1] : e->vertid[0];
            int vid;
            // Keyed by source vertex for the whole face, so loops that touch at a vertex share the
            // copy as well.
            auto it = new_vertex_of.find(src_v);
            if (it != new_vertex_of.end()) {
                vid = it->second;
            } else {
                if (type_of(entries, src_v) != GCO_VERTEX || !entries[src_v].data) return fail(-1);
                vertex* sv = (vertex*)entries[src_v].data;
                vid = next++;
                out[vid] = gco_data{entries[src_v].he_id, -1, copy_entity_header(&entries[src_v].header), nullptr, nullptr, nullptr};
                if (!out[vid].header) return fail(-3);
                vertex* nv = copy_vertex(&sv);
                out[vid].data = nv;
                if (!nv) return fail(-3);
                nv->solid = k;
                new_vertex_of[src_v] = vid;
            }
            edge* ne = (edge*)out[nf->edgeptr[i]].data;
            // The start of this use and the end of its predecessor get the same new vertex, which
            // closes the loop. For a reversed predecessor the end is vertid[0].
            ne->vertid[reversed ? 1 : 0] = vid;
            edge* pe = (edge*)out[nf->edgeptr[p]].data;
            pe->vertid[f->direction[p] < 1 ? 0 : 1] = vid;
            add_unique(lists[vid], nf->edgeptr[i]);
            add_unique(lists[vid], nf->edgeptr[p]);
        }
    }
    for (auto& [vid, list] : lists) {
        vertex* nv = (vertex*)out[vid].data;
        // The copied list holds source edge ids and is replaced in full. If realloc fails the old
        // list still belongs to the vertex, so fail can release it.
        int32_t* edges = (int32_t*)realloc(nv->edgelist, sizeof(int32_t) * list.size());
        if (!edges) return fail(-3);
        std::copy(list.begin(), list.end(), edges);
        nv->edgelist = edges;
        nv->ncurves = (int32_t)list.size();
    }

    // From here on the new entries belong to the block. The topology check needs the finished
    // links, and its failure is reported without undoing the extraction.
    target->count = next;
    *solid_id = k;
    if (check_brep_topology(out, k) != 0) print_error_msg("Error in topology\n");
    return result;
}

int extract_solid_face(gco_block* block, int face_id, int* solid_id)
{
    const int former = block->count;
    const int r = extract_face_to_block(block->items, face_id, 1, block, solid_id);
    if (r != 0) {
        for (int i = former; i < block->count; i++) delete_gco_entity(block->items, i);
        block->count = former;
    }
    return r;
}

int extract_solid_faces(gco_block* block, int solid_id)
{
    const int st = type_of(block->items, solid_id);
    if ((st != GCO_BREP_CLOSED && st != GCO_BREP_OPEN) || !block->items[solid_id].data) return -1;
    int failed = 0;
    int total = 0;
    {
        const brep* b = (const brep*)block->items[solid_id].data;
        for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
    }
    // The face count is taken before the loop, but the solid is looked up again through
    // block->items on every pass because extraction may move the entries. A failed face is
    // reported and skipped; the solids already made stay, and the result is -1.
    for (int i = 0; i < total; i++) {
        const int face_id = ((const brep*)block->items[solid_id].data)->faceid[i];
        const int former = block->count;
        int new_solid = -1;
        if (extract_solid_face(block, face_id, &new_solid) != 0) {
            print_error_msg("Error in extract - cannot extract face id %d of solid\n", face_id);
            for (int j = former; j < block->count; j++) delete_gco_entity(block->items, j);
            block->count = former;
            failed = 1;
            continue;
        }
        const brep* nb = (const brep*)block->items[new_solid].data;
        if (nb->nshells >= 1 && nb->nfaces[0] == 1) refix_face_vertices(block->items, nb->faceid[0]);
    }
    return failed ? -1 : 0;
}

int refix_face_vertices(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    // Divides .001 by the units factor, so a factor of 2 gives .0005; a factor of .01 or less in
    // size would inflate the tolerance or divide by zero, so plain .001 is used.
    const double tol = std::fabs(units_factor) > .01 ? .001 / units_factor : .001;
    const int uses = face_use_count(f);
    for (int i = 0; i < uses; i++) {
        const int id = f->edgeptr[i];
        if (id <= 0 || type_of(entries, id) != GCO_EDGE || !entries[id].data) continue;
        const edge* e = (const edge*)entries[id].data;
        // Taking the start vertex of each use reaches every vertex of a closed loop without
        // handling both ends of each edge.
        fix_vertex_position_from_edges(entries, f->direction[i] >= 1 ? e->vertid[0] : e->vertid[1], tol);
    }
    return 0;
}
