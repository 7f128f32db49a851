// Block copy and move with renumbered references. Both share one plan: the live set (live
// entries plus everything a B-rep solid reaches), the id map in source order, a first pass
// over headers and lists, a second over records with one in-place rewrite per record type
// (reference_remap.h), applied to a fresh copy (copy) or to the record itself (move), and the
// passes that need every record in place. Types are checked before anything is written, so a
// refused copy or move leaves both blocks as they were.
#include "blockops/block_copy.h"

#include "blockops/id_map.h"
#include "blockops/reference_remap.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <vector>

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

// First pass for one entry: ids, header, relations and attributes, copied or moved.
static bool carry_entry_lists(gco_data& src, gco_data& dst, bool move)
{
    dst.he_id = src.he_id;
    dst.mark = src.mark;
    if (move) {
        dst.header = src.header;
        dst.relations = src.relations;
        dst.attributes = src.attributes;
        src.header = nullptr;
        src.relations = nullptr;
        src.attributes = nullptr;
        return true;
    }
    dst.header = copy_entity_header(&src.header);
    if (!dst.header) return false;
    if (src.relations && !(dst.relations = copy_relations(&src.relations))) return false;
    if (src.attributes && !(dst.attributes = copy_attributes(&src.attributes))) return false;
    return true;
}

// Second pass for one entry: the record, copied or moved, with its references rewritten,
// then the references its attributes hold. The type comes from the source header (a move
// has handed that header over already, so the caller passes it).
static bool carry_entry_record(gco_block* source, int id, int type, gco_block* target, int to, const id_map& map,
                               bool move, remap_notes* notes)
{
    gco_data& src = source->items[id];
    gco_data& dst = target->items[to];
    if (src.data) {
        if (type == GCO_VERTEX) drop_foreign_vertex_edges(static_cast<vertex*>(src.data), source->count);
        if (move) {
            dst.data = src.data;
            src.data = nullptr;
        } else if (!(dst.data = copy_entity_record(type, &src.data))) {
            return false;
        }
        remap_record(type, dst.data, map, notes);
    }
    if (!move && type == GCO_GROUP && dst.data) {
        int num_alloc = 0;
        if (get_num_alloc_attribute(target->items, to, &num_alloc) == 0 && num_alloc > 0 &&
            set_num_alloc_attribute(target->items, to, static_cast<detail*>(dst.data)->num_ents) != 0)
            return false;
    }
    remap_attribute_references(dst.attributes, map, source->count);
    return true;
}

static int carry_block(gco_block* source, gco_block* target, bool move)
{
    if (!source || !target) return -1;
    std::vector<char> carried = live_set(source);
    int count = source->count;
    std::vector<int> types(count, 0);
    for (int i = 0; i < count; ++i) {
        if (!carried[i]) continue;
        types[i] = entry_type(source->items[i]);
        if (is_block_copy_type(types[i])) continue;
        print_error_msg(move ? "Error in move block - unsupported type %d\n" : "Error in copy block - unsupported type %d\n",
                        types[i]);
        return -1;
    }
    id_map map;
    map.new_ids.assign(count, -1);
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (carried[i]) map.new_ids[i] = target->count + n++;
    if (target->capacity < target->count + n && increase_gco_block_size(target, n) != 0) return -1;

    // Every header is in place before any record rule runs: a primitive solid makes the
    // entities after it subordinate, and a sketch's dimensions may come after the sketch.
    bool ok = true;
    for (int i = 0; ok && i < count; ++i)
        if (carried[i]) ok = carry_entry_lists(source->items[i], target->items[map.new_ids[i]], move);
    remap_notes notes;
    for (int i = 0; ok && i < count; ++i)
        if (carried[i]) ok = carry_entry_record(source, i, types[i], target, map.new_ids[i], map, move, &notes);
    if (!ok) {
        // Only a copy allocates; what it wrote beyond the target's count is released, and
        // every entry it touched is left dead.
        for (int k = target->count; k < target->count + n; ++k) reset_entry(target->items, k);
        return -1;
    }
    remap_sketch_dimension_datums(target->items, notes, map);
    mark_subordinates(target->items, notes);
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
