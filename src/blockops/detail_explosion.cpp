// Detail explosion and the two range transforms it uses. The number of dittos naming each
// detail is counted once and kept up to date as dittos are deleted, so that the sharing test
// does not rescan the block for every instance.
#include "blockops/detail_explosion.h"

#include "blockops/block_copy.h"
#include "blockops/block_scaling.h"
#include "blockops/entity_transforms.h"
#include "blockops/transform_matrix.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/materials.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <vector>

// Replaces dittos by the entities of the detail they name, placed with the ditto's matrix. For
// each one in state 'n', explode_gco_block_details first has explode_nested and
// resolve_member_ditto, which call each other, flatten dittos inside the detail. If other dittos
// still name it, a transformed copy is appended; otherwise its members are transformed in place
// and the detail is deleted. Both levels share one ditto_uses, which must drop with every deleted
// ditto so that the last user takes the in-place path. Appending may move the entry array, so
// entries are looked up again afterwards.
static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

// Dittos (any state) per detail id, over the entries of the block that hold a ditto record.
struct ditto_uses {
    std::vector<int> count;

    explicit ditto_uses(const gco_block* block)
    {
        for (int i = 0; i < block->count; ++i) add(detail_of(block->items[i]), 1);
    }
    // Gives -1 for an entry that is no ditto or has no record, and add ignores that, so the
    // constructor can pass every entry through.
    static int detail_of(const gco_data& e)
    {
        if (entry_type(e) != GCO_DITTO || !e.data) return -1;
        return static_cast<const ditto*>(e.data)->detail_id;
    }
    void add(int detail_id, int n)
    {
        if (detail_id < 0) return;
        if (detail_id >= static_cast<int>(count.size())) count.resize(detail_id + 1, 0);
        count[detail_id] += n;
    }
    // Whether a ditto other than the one being resolved names the detail.
    bool shared(int detail_id) const
    {
        // The count includes the ditto being resolved, hence the test against 1. With three dittos
        // on a detail, the first two see 3 and 2 and work on copies; the third sees 1 and may use
        // up the original.
        return detail_id >= 0 && detail_id < static_cast<int>(count.size()) && count[detail_id] > 1;
    }
};

static void delete_ditto(gco_block* block, int id, ditto_uses* uses)
{
    // Must come before the deletion, because the detail id is read from the ditto's record.
    uses->add(ditto_uses::detail_of(block->items[id]), -1);
    delete_gco_entity(block->items, id);
}

// ---- range transforms ----

int transform_detail_members(gco_data* items, int detail_id, const double* m)
{
    if (!items || detail_id < 0 || entry_type(items[detail_id]) != GCO_DETAIL || !items[detail_id].data) return -1;
    transform_parts parts;
    // Derived once, as the same matrix applies to the whole list.
    derive_transform_parts(m, &parts);
    const detail* d = static_cast<const detail*>(items[detail_id].data);
    int result = 0;
    bool had_group = false;
    for (int k = 0; d->items && k < d->num_ents; ++k) {
        int id = d->items[k];
        if (id < 0 || id == detail_id) continue;
        int type = entry_type(items[id]);
        if (type == GCO_GROUP) {
            had_group = true;
            result += transform_group_members(items, id, m);
        } else if (type == GCO_DETAIL) {
            // A detail held as a member moves with its parent, like a group.
            result += transform_detail_members(items, id, m);
        } else {
            result += transform_gco_entity(items, id, m, parts.n, parts.f, parts.d);
        }
    }
    // Clearing waits until the whole list has been moved, so marks left by one group are still
    // there while the next is handled.
    if (had_group)
        for (int k = 0; d->items && k < d->num_ents; ++k)
            if (d->items[k] >= 0 && entry_type(items[d->items[k]]) == GCO_GROUP) clear_group_transform_marks(items, d->items[k]);
    return result;
}

static bool standalone_record(const gco_data& e)
{
    // Entries in state 'g' are excluded because they move through the entity that owns them;
    // moving them here too would apply the matrix twice.
    return e.header && e.he_id >= 0 && e.data && e.header->state == 'n';
}

int transform_gco_block(gco_block* block, const double* m)
{
    if (!block || !block->items) return -1;
    gco_data* items = block->items;
    transform_parts parts;
    derive_transform_parts(m, &parts);
    // Group members are raised to 'n' for the main loop, which then moves them one by one and
    // skips the groups themselves. Since that loop visits each index once, a member of two groups
    // is still moved once. A later pass puts the members back to 'g'.
    for (int i = 0; i < block->count; ++i)
        if (standalone_record(items[i]) && items[i].header->type == GCO_GROUP) set_group_member_state(items, i, 'n');
    int result = 0;
    for (int i = 0; i < block->count; ++i) {
        if (!standalone_record(items[i])) continue;
        int type = items[i].header->type;
        if (type == GCO_GROUP) continue;
        if (type == GCO_DETAIL)
            result += transform_detail_members(items, i, m);
        else
            result += transform_gco_entity(items, i, m, parts.n, parts.f, parts.d);
    }
    for (int i = 0; i < block->count; ++i)
        if (standalone_record(items[i]) && items[i].header->type == GCO_GROUP) set_group_member_state(items, i, 'g');
    for (int i = 0; i < block->count; ++i) {
        gco_data& e = items[i];
        int type = entry_type(e);
        // State is not tested here, so dittos and designs in state 'g' have their stored motion
        // updated too.
        if ((type != GCO_DITTO && type != GCO_DESIGN) || e.he_id < 0 || !e.data || !e.attributes) continue;
        for (int k = 0; e.attributes->items && k < e.attributes->count; ++k) {
            attribute& a = e.attributes->items[k];
            if (a.key != MOTION_ATTRIBUTE_KEY || a.value_type != 'd' || a.nvalues != MOTION_ATTRIBUTE_VALUES || !a.values)
                continue;
            double motion[12];
            for (int v = 0; v < 12; ++v) motion[v] = a.values[v + 1].d;
            // The result is written over the second operand, so compose_transforms has to work
            // with its output aliasing an input. Value 0 of the attribute is left as it is; the
            // transform sits in values 1 to 12.
            compose_transforms(m, motion, motion);
            for (int v = 0; v < 12; ++v) a.values[v + 1].d = motion[v];
        }
    }
    return result;
}

// ---- nested dittos ----

// A growable member list in the entity library's allocation.
struct member_list {
    int32_t* ids = nullptr;
    int count = 0;
    int capacity = 0;

    // Frees the list unless explode_nested has handed it to a detail and set ids to null.
    ~member_list() { std::free(ids); }
    bool push(int id)
    {
        if (count == capacity) {
            // Capacity runs 8, 16, 32 and so on. The new pointer goes into a local first, so on
            // failure ids still refers to the old list for the destructor.
            int grown = capacity < 8 ? 8 : 2 * capacity;
            int32_t* bigger = static_cast<int32_t*>(gco_realloc(ids, grown * sizeof(int32_t)));
            if (!bigger) return false;
            ids = bigger;
            capacity = grown;
        }
        ids[count++] = id;
        return true;
    }
};

static int explode_nested(gco_block* block, int detail_id, ditto_uses* uses, std::vector<char>* active);

// Places the detail of the member ditto at `ditto_id` into the new list. false when the list
// cannot grow; a ditto that cannot be resolved is kept in the list.
static bool resolve_member_ditto(gco_block* block, int ditto_id, ditto_uses* uses, std::vector<char>* active,
                                 member_list* members)
{
    const ditto* dt = static_cast<const ditto*>(block->items[ditto_id].data);
    int e_id = dt->detail_id;
    if (e_id < 0 || e_id >= block->count || entry_type(block->items[e_id]) != GCO_DETAIL || !block->items[e_id].data)
        return members->push(ditto_id);
    // The inner detail is flattened first because copy_detail_block carries dittos without their
    // records, so one left inside could not be resolved in the copy.
    explode_nested(block, e_id, uses, active);
    double m[12];
    // The ditto is looked up again, since the call above may have grown the entry array.
    ditto_instance_matrix(static_cast<const ditto*>(block->items[ditto_id].data), m);
    if (uses->shared(e_id)) {
        gco_block copy{nullptr, 0, 0, -1};
        if (copy_detail_block(block->items, e_id, &copy) != 0) {
            print_error_msg("Error in processing of detail - gco id %d\n", e_id);
            return members->push(ditto_id);   // the instance stays
        }
        // The matrix is applied to the copy before it is appended, leaving the shared original
        // unplaced for the other dittos.
        transform_gco_block(&copy, m);
        // Appended entries start at the old count: with 50 entries before the call, the loop below
        // begins at 50.
        int first = block->count;
        int appended = copy_gco_block(&copy, block);
        free_gco_block(&copy);
        if (appended != 0) {
            print_error_msg("Error in copying detail - gco id %d\n", e_id);
            return members->push(ditto_id);
        }
        for (int k = first; k < block->count; ++k) {
            gco_data& e = block->items[k];
            // Entries in 'g' are parts of others in the copy and come along with them. Those taken
            // become members of the outer detail and are set to 'g' in turn.
            if (!e.header || e.header->state != 'n') continue;
            if (!members->push(k)) return false;
            e.header->state = 'g';
            copy_colour_material_attributes(block->items, ditto_id, block->items, k);
        }
    } else {
        if (transform_detail_members(block->items, e_id, m) != 0)
            print_error_msg("Error in detail transformation - gco id %d\n", e_id);
        const detail* e = static_cast<const detail*>(block->items[e_id].data);
        for (int k = 0; e->items && k < e->num_ents; ++k) {
            // The existing entities pass to the outer list under their old ids. Negative ids are
            // kept in the list but get no attributes.
            if (!members->push(e->items[k])) return false;
            if (e->items[k] >= 0) copy_colour_material_attributes(block->items, ditto_id, block->items, e->items[k]);
        }
        delete_gco_entity(block->items, e_id);
    }
    // Comes last because the ditto's colour and material attributes are read up to this point.
    delete_ditto(block, ditto_id, uses);
    return true;
}

static int explode_nested(gco_block* block, int detail_id, ditto_uses* uses, std::vector<char>* active)
{
    gco_data& entry = block->items[detail_id];
    if (entry_type(entry) != GCO_DETAIL || !entry.data) return 0;
    // A detail that instances itself, directly or further down, is not entered again.
    if (detail_id >= static_cast<int>(active->size())) active->resize(detail_id + 1, 0);
    // The flag marks details on the current path and is cleared on the way out, so a detail met
    // again from a sibling ditto is entered normally.
    if ((*active)[detail_id]) return 0;
    (*active)[detail_id] = 1;
    // Collects the flattened list beside the original, in the same order: with members 7, 9 and
    // 12, where 9 is a ditto of a detail holding 20 and 21, it becomes 7, 20, 21, 12.
    member_list members;
    bool had_ditto = false;
    int result = 0;
    int n = static_cast<const detail*>(entry.data)->num_ents;
    for (int k = 0; k < n && result == 0; ++k) {
        // The record is read afresh: resolving a member may grow the block's entry array.
        const detail* d = static_cast<const detail*>(block->items[detail_id].data);
        int id = d->items ? d->items[k] : -1;
        bool is_ditto = id >= 0 && id < block->count && entry_type(block->items[id]) == GCO_DITTO && block->items[id].data;
        if (!is_ditto) {
            if (!members.push(id)) result = -1;
            continue;
        }
        had_ditto = true;
        if (!resolve_member_ditto(block, id, uses, active, &members)) result = -1;
    }
    (*active)[detail_id] = 0;
    if (result != 0) return -1;
    // Without a ditto the collected list equals the old one and is dropped. Otherwise the detail
    // takes over the new array, and ids is set to null so the destructor does not free it.
    if (had_ditto) {
        detail* d = static_cast<detail*>(block->items[detail_id].data);
        std::free(d->items);
        d->items = members.ids;
        d->num_ents = members.count;
        members.ids = nullptr;
    }
    return 0;
}

int explode_nested_dittos(gco_block* block, int detail_id)
{
    if (!block || !block->items || detail_id < 0 || detail_id >= block->count) return -1;
    // Counts over the whole block, so dittos outside this detail also protect a shared one from
    // being used up.
    ditto_uses uses(block);
    std::vector<char> active;
    return explode_nested(block, detail_id, &uses, &active);
}

// ---- explosion ----

int explode_gco_block_details(gco_block* block)
{
    if (!block || !block->items) return -1;
    // Fixed before the loop, so entries appended by copies are not visited as instances.
    int first_count = block->count;
    gco_block target{nullptr, 0, 0, block->source_system};
    ditto_uses uses(block);
    std::vector<char> active;
    int result = 0;
    int exploded = 0;
    for (int i = 0; i < first_count; ++i) {
        gco_data* e = &block->items[i];
        if (entry_type(*e) != GCO_DITTO || e->header->state != 'n' || !e->data) continue;
        int d_id = static_cast<const ditto*>(e->data)->detail_id;
        if (d_id < 0 || d_id >= block->count || entry_type(block->items[d_id]) != GCO_DETAIL || !block->items[d_id].data)
            continue;
        ++exploded;
        // A failure here is kept in the result, but the instance is still placed with the members
        // the detail has.
        if (explode_nested(block, d_id, &uses, &active) != 0) {
            print_error_msg("Error in explosion of detail id %d\n", d_id);
            result = -1;
        }
        double m[12];
        ditto_instance_matrix(static_cast<const ditto*>(block->items[i].data), m);
        if (uses.shared(d_id)) {
            gco_block copy{nullptr, 0, 0, -1};
            if (copy_detail_block(block->items, d_id, &copy) != 0) {
                // The instance is kept (with its detail) rather than lost.
                print_error_msg("Error in processing copy of detail - gco id %d\n", d_id);
                result = -1;
                continue;
            }
            transform_gco_block(&copy, m);
            // Attributes go onto the copy before the append, while its 'n' entries can still be
            // found by their own positions.
            for (int k = 0; k < copy.count; ++k)
                if (copy.items[k].header && copy.items[k].header->state == 'n')
                    copy_colour_material_attributes(block->items, i, copy.items, k);
            int appended = copy_gco_block(&copy, block);
            free_gco_block(&copy);
            if (appended != 0) {
                print_error_msg("Error in return copy detail - gco id %d\n", d_id);
                result = -1;
                // Skipping delete_ditto keeps this ditto in the count, so the detail is not used
                // up in place while the instance remains.
                continue;
            }
        } else {
            if (transform_detail_members(block->items, d_id, m) != 0) {
                print_error_msg("Error in detail transformation - gco id %d\n", d_id);
                result = -1;
            }
            const detail* d = static_cast<const detail*>(block->items[d_id].data);
            for (int k = 0; d->items && k < d->num_ents; ++k) {
                int id = d->items[k];
                if (id < 0 || id >= block->count || !block->items[id].header) continue;
                // With the detail gone nothing owns these members, so they become standalone
                // entities.
                block->items[id].header->state = 'n';
                copy_colour_material_attributes(block->items, i, block->items, id);
            }
            delete_gco_entity(block->items, d_id);
        }
        delete_ditto(block, i, &uses);
    }
    // With no ditto resolved, the block is left as it was and not rebuilt.
    if (exploded == 0) return result;
    if (copy_move_block_gco_block(block, &target) != 0) {
        free_gco_block(&target);
        return -1;
    }
    free_gco_block(block);
    // The caller's block takes over the target's array, so the target must not be freed after
    // this.
    block->items = target.items;
    block->count = target.count;
    block->capacity = target.capacity;
    return result;
}
