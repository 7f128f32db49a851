// Block copy and move with renumbered references. Both passes share one plan: the live set
// (live entries plus everything a B-rep solid reaches), the id map in source order, and one
// in-place remap per record type, applied to a fresh copy (copy) or to the record itself
// (move). Types are checked before anything is written, so a refused copy or move leaves
// both blocks as they were.
#include "blockops/block_copy.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <vector>

// Attribute whose first integer value names another entity of the block.
static const int entity_reference_key = 60010;
// Attribute of a 3D view whose integer values name the PMI entities visible in it.
static const int view_visible_pmi_key = 30301;

namespace {

// Old gco_id to new gco_id; ids outside the source block and entities not carried give -1.
struct id_map {
    std::vector<int> new_ids;
    int operator()(int id) const
    {
        return id >= 0 && id < static_cast<int>(new_ids.size()) ? new_ids[id] : -1;
    }
};

}  // namespace

// Types whose records hold no references: carried by their copy routine as they are.
// Primitive solids (29), dimension2 (37), sketch constraints (40) and sketches (41) hold
// references whose rules are not carried here yet; they are refused as unsupported.
static bool is_plain_type(int type)
{
    switch (type) {
        case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_TEXT: case GCO_PCURVE: case GCO_PSURFACE:
        case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_DESIGN: case GCO_DRAWING:
        case GCO_VIEW: case GCO_ESPACE: case GCO_PLANE:
        case GCO_FSOL: case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS:
        case GCO_XHATCH: case GCO_CST: case GCO_EXPRESSION: case GCO_FSOL2: case GCO_MATERIAL:
            return true;
        default:
            return false;
    }
}

static bool is_carried_type(int type)
{
    switch (type) {
        case GCO_VERTEX: case GCO_EDGE: case GCO_FACE: case GCO_BREP_CLOSED: case GCO_BREP_OPEN:
        case GCO_CSOL: case GCO_DETAIL: case GCO_DITTO: case GCO_COMP_CRV: case GCO_GROUP: case GCO_VIEW_3D:
            return true;
        default:
            return is_plain_type(type);
    }
}

static int entry_type(const gco_data& entry)
{
    return entry.header ? static_cast<int>(entry.header->type) : 0;
}

// Drops from a vertex's edge list every id outside 0..count-1, closing up the list.
static void drop_foreign_vertex_edges(vertex* v, int count)
{
    if (!v->edgelist) return;
    int kept = 0;
    for (int i = 0; i < v->ncurves; ++i)
        if (v->edgelist[i] >= 0 && v->edgelist[i] < count) v->edgelist[kept++] = v->edgelist[i];
    v->ncurves = kept;
}

// A loop use: forward edge e -> map(e), reversed edge or vertex -e -> -map(e), 0 stays 0.
// A use whose entity is not carried becomes 0 rather than a signed id of another entity.
static int remap_loop_use(int use, const id_map& map)
{
    if (use == 0) return 0;
    int mapped = map(use > 0 ? use : -use);
    if (mapped < 0) return 0;
    return use > 0 ? mapped : -mapped;
}

// Rewrites every reference field of a record through the map.
static void remap_record(int type, void* record, const id_map& map)
{
    switch (type) {
        case GCO_VERTEX: {
            vertex* v = static_cast<vertex*>(record);
            v->solid = v->solid < 0 ? -1 : map(v->solid);
            for (int i = 0; v->edgelist && i < v->ncurves; ++i) v->edgelist[i] = map(v->edgelist[i]);
            break;
        }
        case GCO_EDGE: {
            edge* e = static_cast<edge*>(record);
            e->curvid = map(e->curvid);
            for (int k = 0; k < e->nface && k < 2; ++k) e->faceid[k] = map(e->faceid[k]);
            e->vertid[0] = map(e->vertid[0]);
            e->vertid[1] = map(e->vertid[1]);
            break;
        }
        case GCO_FACE: {
            face* f = static_cast<face*>(record);
            f->solid = map(f->solid);
            f->surfid = map(f->surfid);
            int uses = 0;
            for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
            for (int u = 0; f->edgeptr && u < uses; ++u) f->edgeptr[u] = remap_loop_use(f->edgeptr[u], map);
            break;
        }
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: {
            brep* solid = static_cast<brep*>(record);
            int faces = 0;
            for (int s = 0; solid->nfaces && s < solid->nshells; ++s) faces += solid->nfaces[s];
            for (int f = 0; solid->faceid && f < faces; ++f) solid->faceid[f] = map(solid->faceid[f]);
            break;
        }
        case GCO_CSOL: {
            csol* c = static_cast<csol*>(record);
            for (int k = 0; c->operations && k < c->noperations; ++k)
                for (int j = 1; j <= 2; ++j)
                    if (c->operations[k][j] > 0) c->operations[k][j] = map(c->operations[k][j]);
            for (int k = 0; c->list && k < c->nlist; ++k) c->list[k] = map(c->list[k]);
            break;
        }
        case GCO_DETAIL:
        case GCO_GROUP: {
            detail* d = static_cast<detail*>(record);
            for (int k = 0; d->items && k < d->num_ents; ++k) d->items[k] = map(d->items[k]);
            break;
        }
        case GCO_DITTO: {
            ditto* d = static_cast<ditto*>(record);
            d->detail_id = map(d->detail_id);
            break;
        }
        case GCO_COMP_CRV: {
            comp_crv* c = static_cast<comp_crv*>(record);
            for (int k = 0; c->curves && k < c->ncurves; ++k) c->curves[k] = map(c->curves[k]);
            break;
        }
        default:
            break;
    }
}

// The live set: live entries, and every entity a live B-rep solid reaches whatever its state.
static std::vector<char> live_set(gco_block* source)
{
    int count = source->count;
    std::vector<char> carried(count, 0);
    gco_data* items = source->items;
    for (int i = 0; i < count; ++i) {
        const gco_data& e = items[i];
        if (!e.header || !e.data || e.he_id < 0) continue;
        carried[i] = 1;
        if (e.header->type != GCO_BREP_CLOSED && e.header->type != GCO_BREP_OPEN) continue;
        int32_t low = i, high = i;
        if (get_brep_id_range(items, i, &low, &high) != 0 || high >= count) continue;
        std::vector<int32_t> marks(high - low + 1, 0);
        mark_brep_entity_ids(items, i, low, marks.data());
        for (int id = low; id <= high; ++id)
            if (marks[id - low]) carried[id] = 1;
    }
    return carried;
}

// Frees everything an entry holds and makes it a spare entry again.
static void reset_entry(gco_data* items, int id)
{
    release_entry_contents(items, id);
    items[id] = gco_data{GCO_DEAD_UNFILLED, -1, nullptr, nullptr, nullptr, nullptr};
}

// Copies (or moves) entry `id` of the source into the target entry `to`. False on failure.
static bool carry_entry(gco_block* source, int id, gco_block* target, int to, const id_map& map, bool move)
{
    gco_data& src = source->items[id];
    gco_data& dst = target->items[to];
    int type = entry_type(src);
    dst.he_id = src.he_id;
    dst.mark = src.mark;
    if (move) {
        dst.header = src.header;
        dst.relations = src.relations;
        dst.attributes = src.attributes;
        dst.data = src.data;
        src.header = nullptr;
        src.relations = nullptr;
        src.attributes = nullptr;
        src.data = nullptr;
    } else {
        dst.header = copy_entity_header(&src.header);
        if (!dst.header) return false;
        if (src.relations && !(dst.relations = copy_relations(&src.relations))) return false;
        if (src.attributes && !(dst.attributes = copy_attributes(&src.attributes))) return false;
        if (src.data) {
            if (type == GCO_VERTEX) drop_foreign_vertex_edges(static_cast<vertex*>(src.data), source->count);
            dst.data = copy_entity_record(type, &src.data);
            if (!dst.data) return false;
        }
    }
    if (dst.data) {
        if (move && type == GCO_VERTEX) drop_foreign_vertex_edges(static_cast<vertex*>(dst.data), source->count);
        remap_record(type, dst.data, map);
    }
    if (!move && type == GCO_GROUP) {
        int num_alloc = 0;
        if (get_num_alloc_attribute(target->items, to, &num_alloc) == 0 && num_alloc > 0 &&
            set_num_alloc_attribute(target->items, to, static_cast<detail*>(dst.data)->num_ents) != 0)
            return false;
    }
    int position = -1;
    if (type == GCO_VIEW_3D) {
        // A copy keeps a visible-PMI value whose entity is not carried; a move drops it to -1.
        while (find_next_attribute(target->items, to, view_visible_pmi_key, &position) == 0) {
            attribute* attr = &dst.attributes->items[position];
            if (attr->value_type != 'i' || !attr->values) continue;
            for (int k = 0; k < attr->nvalues; ++k) {
                int v = attr->values[k].i;
                if (move) attr->values[k].i = map(v);
                else if (map(v) != -1) attr->values[k].i = map(v);
            }
        }
    }
    if (find_attribute(target->items, to, entity_reference_key, &position) == 0) {
        attribute* attr = &dst.attributes->items[position];
        if (attr->value_type == 'i' && attr->nvalues >= 1 && attr->values) {
            int v = attr->values[0].i;
            if (v >= 0 && v < source->count) attr->values[0].i = map(v);
        }
    }
    return true;
}

static int carry_block(gco_block* source, gco_block* target, bool move)
{
    if (!source || !target) return -1;
    std::vector<char> carried = live_set(source);
    int count = source->count;
    for (int i = 0; i < count; ++i) {
        if (!carried[i] || is_carried_type(entry_type(source->items[i]))) continue;
        print_error_msg(move ? "Error in move block - unsupported type %d\n" : "Error in copy block - unsupported type %d\n",
                        entry_type(source->items[i]));
        return -1;
    }
    id_map map;
    map.new_ids.assign(count, -1);
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (carried[i]) map.new_ids[i] = target->count + n++;
    if (target->capacity < target->count + n && increase_gco_block_size(target, n) != 0) return -1;
    for (int i = 0; i < count; ++i) {
        if (!carried[i]) continue;
        if (carry_entry(source, i, target, map.new_ids[i], map, move)) continue;
        // Only a copy allocates; what it wrote beyond the target's count is released.
        for (int k = target->count; k < target->count + n; ++k) reset_entry(target->items, k);
        return -1;
    }
    target->count += n;
    if (move) remove_invalid_detail_members(target);
    return 0;
}

int copy_gco_block(gco_block* source, gco_block* target)
{
    return carry_block(source, target, false);
}

int copy_move_block_gco_block(gco_block* source, gco_block* target)
{
    return carry_block(source, target, true);
}

int delete_gco_entity(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return -1;
    reset_entry(items, gco_id);
    items[gco_id].he_id = GCO_DEAD_DELETED;
    items[gco_id].mark = GCO_DEAD_DELETED;
    return 0;
}

void remove_invalid_detail_members(gco_block* block)
{
    if (!block || !block->items) return;
    for (int i = 0; i < block->count; ++i) {
        gco_data& e = block->items[i];
        if (e.he_id < 0 || entry_type(e) != GCO_DETAIL || !e.data) continue;
        detail* d = static_cast<detail*>(e.data);
        if (!d->items) continue;
        int kept = 0;
        for (int k = 0; k < d->num_ents; ++k)
            if (d->items[k] >= 0) d->items[kept++] = d->items[k];
        if (kept == d->num_ents) continue;
        d->num_ents = kept;
        if (kept == 0) free_and_null(reinterpret_cast<void**>(&d->items));
        print_info_msg("copy_move_block_gco_block : Removed Invalid Detail Entities for Detail %d\n", i);
    }
}
