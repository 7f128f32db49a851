// Hole and possible-hole points of the remove-features pass.
#include "brep/validate/hole_points.h"

#include "brep/validate/solid_block_passes.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Packed colours of the two kinds of points (colour system 100).
const int HOLE_POINT_COLOUR_SYSTEM = 100;
const int HOLE_POINT_COLOUR = 65280;
const int POSSIBLE_HOLE_POINT_COLOUR = 16776960;

int hole_point_count = 1;
int possible_hole_point_count = 1;

// The point, its header, colour and name; the counter advances only when the point is made.
int append_named_point(gco_block* block, double x, double y, double z, int colour, int* counter)
{
    if (!block) return -1;
    // The point goes after the last entry in use: make room first, never write past the array.
    if (block->count >= block->capacity && increase_gco_block_size(block, 1) != 0) return -1;
    // Tests the room again after a growth that reported success, because the write below needs a
    // free entry at index count.
    if (block->count >= block->capacity) return -1;
    const int id = block->count;
    // The reference is taken only after the growth, which may have replaced the items array.
    gco_data& entry = block->items[id];
    entry.data = create_point(POINT_XYZ, x, y, z);
    entry.header = create_entity_header(HEADER_CREATE_FIELDS, GCO_POINT, 1, 'm', 'y', 'y', 'n');
    // If either half is missing, the other is released; the count and the name counter have not
    // moved yet, so the slot and the number stay free.
    if (!entry.data || !entry.header) {
        release_entry_contents(block->items, id);
        return -1;
    }
    entry.he_id = 1;
    block->count++;
    add_colour_attribute(block->items, id, HOLE_POINT_COLOUR_SYSTEM, colour);
    char name[40];
    // Both kinds of point share this name pattern, so a hole and a possible hole can both be
    // "Hole-Location-1"; the colour tells them apart. The longest int still fits the 40
    // characters.
    std::snprintf(name, sizeof name, "Hole-Location-%d", (*counter)++);
    add_tag_attribute(block->items, id, name);
    return id;
}

}  // namespace

int create_hole_location_point(gco_block* block, double x, double y, double z)
{
    return append_named_point(block, x, y, z, HOLE_POINT_COLOUR, &hole_point_count);
}

int create_possible_hole_point(gco_block* block, double x, double y, double z)
{
    return append_named_point(block, x, y, z, POSSIBLE_HOLE_POINT_COLOUR, &possible_hole_point_count);
}

void add_hole_point_to_group(gco_block* block, int point_id)
{
    const int group_id = current_feature_detail;
    if (!block || group_id < 0 || group_id >= block->count || point_id < 0 || point_id >= block->count) return;
    gco_data& holder_entry = block->items[group_id];
    // The group id outlives the call that set it, so the entry is checked again before its data is
    // cast to a detail.
    if (holder_entry.he_id < 0 || !holder_entry.header || !holder_entry.data) return;
    if (holder_entry.header->type != GCO_DETAIL && holder_entry.header->type != GCO_GROUP) return;
    detail* holder = static_cast<detail*>(holder_entry.data);
    if (holder->num_ents < 1 || !holder->items) return;
    // The result goes to a separate pointer first: when realloc fails, the old member list is
    // still valid and stays with the holder. Three members need room for four here.
    int32_t* grown = static_cast<int32_t*>(std::realloc(holder->items, sizeof(int32_t) * (holder->num_ents + 1)));
    if (!grown) return;
    holder->items = grown;
    holder->items[holder->num_ents++] = point_id;
    // State 'g' is what list_gco_entities counts as subordinate; it is set only once the point is
    // in the member list.
    if (block->items[point_id].header) block->items[point_id].header->state = 'g';
}
