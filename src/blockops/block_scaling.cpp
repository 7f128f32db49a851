// The block scaling pass. Each entity is transformed once, whichever way it is reached:
// a detail member that was also made standalone (for a part export) is not scaled again
// through its detail.
#include "blockops/block_scaling.h"

#include "blockops/entity_transforms.h"
#include "blockops/mass_properties.h"

#include "model/assembly_records.h"
#include "model/attributes.h"

#include <cstdlib>
#include <vector>

// Type 0 stands for an entry without a header, so callers can compare types without testing the
// header first.
static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

// Works by recursion: a nested group keeps its own state, but its members are still switched.
// Member ids are only tested for being negative, since no entry count is passed in; they must lie
// within the table.
int set_group_member_state(gco_data* items, int group_id, char state)
{
    if (!items || group_id < 0 || (state != 'n' && state != 'g')) return -1;
    gco_data& e = items[group_id];
    if (!e.header || !e.data || e.header->type != GCO_GROUP) return -1;
    // Only the presence of the variable counts, so any value keeps the solids' state.
    bool solids_kept = std::getenv("QN_TGROUP_OFF") != nullptr;
    const detail* g = static_cast<const detail*>(e.data);
    int result = 0;
    for (int k = 0; g->items && k < g->num_ents; ++k) {
        int id = g->items[k];
        if (id < 0 || id == group_id || !items[id].header) continue;
        int type = items[id].header->type;
        bool keeps = type == GCO_GROUP || type == GCO_FACE || type == GCO_EDGE || type == GCO_VERTEX ||
                     (solids_kept && (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN));
        if (!keeps) items[id].header->state = state;
        if (type == GCO_GROUP && items[id].data) result += set_group_member_state(items, id, state);
    }
    return result;
}

static bool takes_part(const gco_data& e)
{
    return e.header && e.he_id >= 0 && e.data;
}

// Opens (state "n") or closes ("g") every standalone group and every group member of a detail.
static void set_groups_state(gco_block* block, char state)
{
    gco_data* items = block->items;
    // Only groups in state "n" start a descent here; groups nested in them are reached by the
    // recursion.
    for (int i = 0; i < block->count; ++i)
        if (takes_part(items[i]) && items[i].header->type == GCO_GROUP && items[i].header->state == 'n')
            set_group_member_state(items, i, state);
    for (int i = 0; i < block->count; ++i) {
        if (!takes_part(items[i]) || items[i].header->type != GCO_DETAIL) continue;
        const detail* d = static_cast<const detail*>(items[i].data);
        for (int k = 0; d->items && k < d->num_ents; ++k) {
            int id = d->items[k];
            // Groups listed by a detail are switched whatever their own state, since the loop
            // above passes over those not in state "n".
            if (id >= 0 && id < block->count && entry_type(items[id]) == GCO_GROUP) set_group_member_state(items, id, state);
        }
    }
}

// Runs in a fixed order: open the groups, scale whatever is in state "n", close the groups, scale
// the detail members still left, then adjust the values that dittos, details and motion attributes
// hold themselves. A failing entity does not stop the pass, so after a nonzero result part of the
// block is already scaled and a second call would scale that part again.
int scale_gco_block(gco_block* block, double x)
{
    if (!block || !block->items) return -1;
    gco_data* items = block->items;
    int count = block->count;
    const double m[12] = {x, 0, 0, 0, x, 0, 0, 0, x, 0, 0, 0};
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // One flag per entry, shared by both scaling passes, so a member listed by two details, or
    // also standalone, is transformed once.
    std::vector<char> scaled(count, 0);
    int result = 0;

    // Must come before the loop, whose state test would otherwise pass over group members in state
    // "g".
    set_groups_state(block, 'n');
    for (int i = 0; i < count; ++i) {
        const gco_data& e = items[i];
        if (!takes_part(e) || e.header->state != 'n') continue;
        int type = e.header->type;
        if (type == GCO_GROUP || type == GCO_DITTO || type == GCO_DETAIL) continue;
        result += transform_gco_entity(items, i, m, identity, x, 1.0);
        scaled[i] = 1;
    }
    // No earlier state was saved: the members switched here end in "g" even if they were "n"
    // before the call.
    set_groups_state(block, 'g');

    for (int i = 0; i < count; ++i) {
        if (!takes_part(items[i]) || items[i].header->type != GCO_DETAIL) continue;
        const detail* d = static_cast<const detail*>(items[i].data);
        for (int k = 0; d->items && k < d->num_ents; ++k) {
            int id = d->items[k];
            if (id < 0 || id >= count || scaled[id] || !items[id].header) continue;
            int type = items[id].header->type;
            // Members of a group inside a detail were opened above and are handled by the first
            // pass; dittos get their translation scaled in the last one.
            if (type == GCO_GROUP || type == GCO_DITTO) continue;
            result += transform_gco_entity(items, id, m, identity, x, 1.0);
            scaled[id] = 1;
        }
    }

    for (int i = 0; i < count; ++i) {
        gco_data& e = items[i];
        if (!takes_part(e)) continue;
        int type = e.header->type;
        if (type == GCO_DITTO) {
            // Elements 9 to 11 are the translation. The rotation rows stay, because the detail's
            // own geometry is already scaled and would otherwise grow twice. With x = 10, a
            // translation (0.5, 0, 2) becomes (5, 0, 20).
            double* t = static_cast<ditto*>(e.data)->transform + 9;
            for (int k = 0; k < 3; ++k) t[k] *= x;
        } else if (type == GCO_DETAIL) {
            double v[5];
            if (get_mass_properties_attr(items, i, v) == 0) {
                // The powers follow the dimension of each value: volume by the cube, area by the
                // square, the last three as lengths. For x = 10 the factors are 1000, 100 and 10.
                v[0] *= x * x * x;
                v[1] *= x * x;
                for (int k = 2; k < 5; ++k) v[k] *= x;
                result += set_mprops_attribute(items, i, v, 5);
            }
        }
        if ((type == GCO_DITTO || type == GCO_DESIGN) && e.attributes) {
            for (int k = 0; e.attributes->items && k < e.attributes->count; ++k) {
                attribute& a = e.attributes->items[k];
                if (a.key != MOTION_ATTRIBUTE_KEY || a.value_type != 'd' || a.nvalues != MOTION_ATTRIBUTE_VALUES ||
                    !a.values)
                    continue;
                // The frame value sits at index 0 and shifts the matrix by one, so its translation
                // elements 9 to 11 are values 10 to 12.
                for (int v = 10; v < 13; ++v) a.values[v].d *= x;
            }
        }
    }
    return result;
}
