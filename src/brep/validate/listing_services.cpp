// Entity counters of the listing and degenerate-point edge splits of whole solids.
#include "brep/validate/listing_services.h"

#include "brep/validate/degenerate_point_split.h"
#include "brep/validate/loop_walk.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cstdlib>

namespace {

// A split writes three entries (edge, curve half, vertex); a surface has at most three
// degenerate points, each of which may split a use once; room for six is made at the least.
const int LS_ENTRIES_PER_SPLIT = 3;
const int LS_MAX_DEGENERATE_POINTS = 3;
const int LS_MIN_FREE_ENTRIES = 6;

// Returns the address of the counter inside the caller's struct, so that it can be raised in
// place. Strings, conics, pcurves, dittos and dimension2 entries have no case here because
// count_entity_by_type settles them first; a new type with one plain counter needs just a case
// here.
int32_t* ls_counter_of_type(entity_type_counters* c, int type)
{
    switch (type) {
    case GCO_POINT: return &c->points;
    case GCO_PSURFACE: return &c->psurfaces;
    case GCO_TCYLINDER: return &c->tcylinders;
    case GCO_SREVOLUTION: return &c->srevolutions;
    case GCO_RSURFACE: return &c->rsurfaces;
    case GCO_DIMENSION: return &c->dimensions;
    case GCO_DRAWING: return &c->drawings;
    case GCO_VIEW: return &c->views;
    case GCO_ESPACE: return &c->espaces;
    case GCO_PLANE: return &c->planes;
    case GCO_VERTEX: return &c->vertices;
    case GCO_EDGE: return &c->edges;
    case GCO_FACE: return &c->faces;
    case GCO_BREP_CLOSED: return &c->closed_breps;
    case GCO_BREP_OPEN: return &c->open_breps;
    case GCO_FSOL: return &c->fsols;
    case GCO_PSOL: return &c->psols;
    case GCO_CSOL: return &c->csols;
    case GCO_CYLINDER: return &c->cylinders;
    case GCO_CONE: return &c->cones;
    case GCO_SPHERE: return &c->spheres;
    case GCO_TORUS: return &c->tori;
    case GCO_TEXT: return &c->texts;
    case GCO_XHATCH: return &c->xhatches;
    default: return nullptr;
    }
}

}  // namespace

void count_entity_by_type(gco_data* items, int gco_id, entity_type_counters* counters)
{
    // There is no entry count to test against, so gco_id must lie within the array; a negative id
    // or an entry without a header leaves the counters as they were.
    if (!items || !counters || gco_id < 0 || !items[gco_id].header) return;
    const gco_data& e = items[gco_id];
    const int type = e.header->type;
    switch (type) {
    case GCO_STRING: {
        const string* s = static_cast<const string*>(e.data);
        // A missing record or section array falls through to strings, as does one section of three
        // points.
        const bool line = s && s->nsections == 1 && s->sections && s->sections[0].npoints == 2;
        (line ? counters->single_lines : counters->strings)++;
        return;
    }
    case GCO_CONIC: {
        const conic* c = static_cast<const conic*>(e.data);
        (c && c->form == 'a' ? counters->arcs : counters->conics)++;
        counters->curves++;
        return;
    }
    case GCO_PCURVE: counters->curves++; return;
    case GCO_DITTO: {
        // The ditto is counted even when no node can be allocated, so dittos can exceed the length
        // of the list.
        counted_ditto* node = static_cast<counted_ditto*>(std::malloc(sizeof(counted_ditto)));
        counters->dittos++;
        if (!node) return;
        node->gco_id = gco_id;
        node->next = counters->ditto_list;
        counters->ditto_list = node;
        return;
    }
    case GCO_DIMENSION2: {
        const dimension2* d = static_cast<const dimension2*>(e.data);
        // A missing record gets kind -1 and so ends among the other kinds, as 11 to 15 do.
        const int kind = d ? d->dim_type : -1;
        if (kind == 9 || kind == 10) counters->texts++;
        else if ((kind >= 0 && kind <= 8) || kind == 16) counters->dimensions++;
        else counters->other_dimension2s++;
        counters->xhatches++;
        return;
    }
    default: break;
    }
    if (int32_t* counter = ls_counter_of_type(counters, type)) (*counter)++;
}

void free_entity_type_counters(entity_type_counters* counters)
{
    if (!counters) return;
    while (counters->ditto_list) {
        // The link must be read before its node is freed. The loop leaves ditto_list null, so a
        // second call finds nothing to free.
        counted_ditto* next = counters->ditto_list->next;
        std::free(counters->ditto_list);
        counters->ditto_list = next;
    }
}

int split_solid_edges_at_degenerate_points(gco_block* block, int solid_id)
{
    if (!block || solid_id < 0 || solid_id >= block->count) return -1;
    const gco_data& entry = block->items[solid_id];
    if (entry.he_id < 0 || !entry.header || !entry.data ||
        (entry.header->type != GCO_BREP_CLOSED && entry.header->type != GCO_BREP_OPEN))
        return -1;
    int splits = 0;
    const brep* solid = static_cast<const brep*>(entry.data);
    int total = 0;
    // Without an nfaces array the total stays 0 and the function returns 0 splits, not -1.
    for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
    for (int k = 0; k < total; k++) {
        // The face list is read again each turn: the block may have moved.
        solid = static_cast<const brep*>(block->items[solid_id].data);
        const int face_id = solid->faceid[k];
        if (face_id < 0 || face_id >= block->count) continue;
        // fe refers into the entry array, which may move when the block grows, so it must not be
        // used after the room check; from there on the code goes by face_id and surface and reads
        // the block again.
        const gco_data& fe = block->items[face_id];
        if (fe.he_id < 0 || !fe.header || fe.header->type != GCO_FACE || !fe.data) continue;
        const face* f = static_cast<const face*>(fe.data);
        const int surface = f->surfid;
        if (surface < 0 || surface >= block->count || !block->items[surface].header || !block->items[surface].data)
            continue;
        const int surface_type = block->items[surface].header->type;
        if (surface_type != GCO_SREVOLUTION && surface_type != GCO_SPHERE) continue;
        // Every use of the face may be split at every degenerate point: room for all of them.
        int needed = LS_ENTRIES_PER_SPLIT * LS_MAX_DEGENERATE_POINTS * (face_use_count(f) + 2);
        if (needed < LS_MIN_FREE_ENTRIES) needed = LS_MIN_FREE_ENTRIES;
        // A face with 4 uses needs 3 * 3 * (4 + 2) = 54 entries; with 20 free the block is asked
        // for the missing 34. Splits already made on earlier faces stay in the block when this
        // returns -1.
        if (block->capacity - block->count < needed &&
            increase_gco_block_size(block, needed - (block->capacity - block->count)) != 0)
            return -1;
        if (surface_type == GCO_SREVOLUTION) {
            const srevolution* s = static_cast<const srevolution*>(block->items[surface].data);
            if (!s->generator || s->generator->curve_type != GCO_CONIC) continue;
        }
        int count = block->count;
        split_face_edges_at_degenerate_points(face_id, block->items, &count);
        // The split moves the local count on, so six new entries mean two splits. block->count
        // must keep its old value until this difference is taken.
        splits += (count - block->count) / LS_ENTRIES_PER_SPLIT;
        block->count = count;
    }
    return splits;
}
