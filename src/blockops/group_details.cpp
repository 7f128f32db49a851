// Groups to details, with the identity dittos that instance them, and the dissolution of
// axis-system groups.
#include "blockops/group_details.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/settings.h"

#include <cstdlib>
#include <cstring>

// Turns groups into details that are placed by new identity dittos, working from the innermost
// groups outwards. groups_to_details walks the block, and convert_nested_groups recurses through
// the members and puts a ditto in the place of each converted group. When the option is set,
// remove_axis_system_group first dissolves groups that hold only axis systems. Making a ditto can
// move the entry array, so entry pointers must be fetched again after each such call.
static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

static bool is_type(gco_block* block, int id, int type)
{
    return id >= 0 && id < block->count && entry_type(block->items[id]) == type && block->items[id].data;
}

int is_axis_system_group(gco_block* block, int group_id)
{
    if (!block || !is_type(block, group_id, GCO_GROUP)) return 0;
    const detail* g = static_cast<const detail*>(block->items[group_id].data);
    for (int k = 0; g->items && k < g->num_ents; ++k) {
        int id = g->items[k];
        if (id < 0 || id >= block->count || !block->items[id].header) continue;
        if (block->items[id].header->type != GCO_ESPACE) return 0;
    }
    return 1;
}

// Removes position k of the list, closing it up.
static void remove_member(detail* d, int k)
{
    // Only the count shrinks, not the allocation: removing position 0 from 7, 8, 9 leaves 8, 9 as
    // the list and a stale 9 behind it.
    for (int j = k; j + 1 < d->num_ents; ++j) d->items[j] = d->items[j + 1];
    d->num_ents--;
}

int remove_axis_system_group(gco_block* block, int group_id, int parent_id)
{
    if (!block || !remove_groups_with_axis_systems || !is_type(block, group_id, GCO_GROUP) ||
        !is_axis_system_group(block, group_id))
        return 0;
    gco_data* items = block->items;
    const detail* g = static_cast<const detail*>(items[group_id].data);
    // This decides where the members go: with no parent or a standalone one they become standalone
    // themselves, otherwise they move into the parent's list.
    bool standalone_parent = parent_id < 0 || (items[parent_id].header && items[parent_id].header->state == 'n');
    if (standalone_parent) {
        for (int k = 0; g->items && k < g->num_ents; ++k) {
            int id = g->items[k];
            if (id >= 0 && id < block->count && items[id].header) items[id].header->state = 'n';
        }
        // The parent's list loses the group, so that it names no deleted entry.
        if (parent_id >= 0 && items[parent_id].data &&
            (entry_type(items[parent_id]) == GCO_GROUP || entry_type(items[parent_id]) == GCO_DETAIL)) {
            detail* p = static_cast<detail*>(items[parent_id].data);
            // Removal slides the next member into position k, so k steps back to look at it too. A
            // group listed twice is thus removed twice.
            for (int k = 0; p->items && k < p->num_ents; ++k)
                if (p->items[k] == group_id) remove_member(p, k--);
        }
        delete_gco_entry(items, group_id);
        return 1;
    }
    int parent_type = entry_type(items[parent_id]);
    if ((parent_type != GCO_GROUP && parent_type != GCO_DETAIL) || !items[parent_id].data) return 0;
    detail* p = static_cast<detail*>(items[parent_id].data);
    int position = -1;
    for (int k = 0; p->items && k < p->num_ents; ++k)
        if (p->items[k] == group_id) {
            position = k;
            break;
        }
    // A parent that does not list the group is left unchanged, and the group stays.
    if (position < 0) return 0;
    if (g->num_ents <= 0) {
        remove_member(p, position);
    } else {
        // The first member takes the group's slot and the others go to the end. With 5 parent
        // members and a group of 3 the size is 7, and the other two land at positions 5 and 6. The
        // parent's count is raised last because it is the base of those positions.
        int size = p->num_ents + g->num_ents - 1;
        int32_t* list = static_cast<int32_t*>(gco_realloc(p->items, size * sizeof(int32_t)));
        if (!list) return 0;
        p->items = list;
        list[position] = g->items[0];
        for (int k = 1; k < g->num_ents; ++k) list[p->num_ents + k - 1] = g->items[k];
        p->num_ents = size;
    }
    // The group goes last, since its member list is read up to this point.
    delete_gco_entry(items, group_id);
    return 1;
}

// Writes an identity ditto of the group at the block's count (grown first). Its gco_id, or
// -1 when it cannot be made.
static int make_identity_ditto(gco_block* block, int group_id, char state)
{
    // Growth can move the entry array, so no reference into it is taken before this line.
    if (block->count >= block->capacity && increase_gco_block_size(block, 1) != 0) return -1;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ditto* record = create_ditto(DITTO_TRANSFORM, group_id, 1.0, identity);
    entity_header* header =
        create_entity_header(HEADER_CREATE_FIELDS, GCO_DITTO, 0, 'm', 'y', block->items[group_id].header->visible, state);
    // The count has not been raised yet, so a failure here leaves no half-made entry in the block.
    if (!record || !header) {
        free_ditto(&record);
        free_entity_header(&header);
        return -1;
    }
    int id = block->count;
    gco_data& e = block->items[id];
    e.he_id = group_id;
    e.mark = -1;
    e.header = header;
    e.data = record;
    block->count++;
    char* tag = dup_tag_attribute(block->items, group_id);
    // The ditto carries the group's name, or UNKNOWN when the group has no tag.
    add_tag_attribute(block->items, id, tag ? tag : "UNKNOWN");
    std::free(tag);
    return id;
}

int convert_nested_groups(gco_block* block, int parent_id)
{
    if (!block || !block->items || parent_id < 0 || parent_id >= block->count || !block->items[parent_id].data) return 0;
    int result = 1;
    int n = static_cast<const detail*>(block->items[parent_id].data)->num_ents;
    for (int k = 0; k < n; ++k) {
        // Read afresh: a new ditto may move the entry array, a dissolved group change the list.
        detail* p = static_cast<detail*>(block->items[parent_id].data);
        if (k >= p->num_ents) break;
        int m = p->items ? p->items[k] : -1;
        // A group that lists itself is skipped, as the recursion would otherwise not end.
        if (m < 0 || m >= block->count || entry_type(block->items[m]) != GCO_GROUP || m == parent_id) continue;
        result = 0;
        if (remove_groups_with_axis_systems && remove_axis_system_group(block, m, parent_id)) {
            // Dissolving changes the length of the parent's list, so the loop limit is read again.
            n = static_cast<const detail*>(block->items[parent_id].data)->num_ents;
            --k;   // the position now holds the group's first member, or the next one
            continue;
        }
        // Depth first: the inner groups are converted before this one, and a result of 0 from
        // below leaves this group a group.
        result = convert_nested_groups(block, m);
        if (result == 0) continue;
        // Without its instance a detail would drop out of the output: the group stays a group.
        int ditto_id = make_identity_ditto(block, m, 'g');
        if (ditto_id < 0) continue;
        block->items[m].header->type = GCO_DETAIL;
        // The parent now lists the ditto instead of the group. The record is reached through the
        // block again because the ditto may have moved the array.
        static_cast<detail*>(block->items[parent_id].data)->items[k] = ditto_id;
        add_int_attribute(block->items, m, PARENT_DITTO_KEY, "PARENT DITTO", ditto_id);
    }
    return result;
}

void groups_to_details(gco_block* block)
{
    if (!block || !block->items) return;
    // The count is read on each pass, so appended dittos are visited too; they are neither group
    // nor detail and fall through.
    for (int i = 0; i < block->count; ++i) {
        gco_data* e = &block->items[i];
        if (e->he_id < 0 || !e->header) continue;
        if (e->header->type == GCO_DETAIL) {
            convert_nested_groups(block, i);
            continue;
        }
        // A group in another state is not started from here; it is converted through the parent
        // that lists it.
        if (e->header->type != GCO_GROUP || e->header->state != 'n') continue;
        if (remove_groups_with_axis_systems && remove_axis_system_group(block, i, -1)) continue;
        if (convert_nested_groups(block, i) != 1) continue;
        // Without its instance a detail would drop out of the output: the group stays a group.
        int ditto_id = make_identity_ditto(block, i, 'n');
        if (ditto_id < 0) continue;
        e = &block->items[i];
        add_int_attribute(block->items, i, PARENT_DITTO_KEY, "PARENT DITTO", ditto_id);
        e->header->type = GCO_DETAIL;
        // The new ditto has state 'n' and stands in the model in the group's place, so the detail
        // itself gives up that state.
        e->header->state = 'g';
    }
}
