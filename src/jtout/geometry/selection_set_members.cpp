// Membership of written JT solids, faces and edges in the run's selection sets.
#include "jtout/geometry/selection_set_members.h"

#include "model/gco_block.h"

#include <cstring>

// Integer attribute naming a selection set by its key.
static const int SELECTION_SET_KEY = 44446;

static selection_set_find_fn find_set = nullptr;
static selection_set_add_fn add_member = nullptr;

void set_selection_set_services(selection_set_find_fn find, selection_set_add_fn add)
{
    find_set = find && add ? find : nullptr;
    add_member = find && add ? add : nullptr;
}

int add_entity_to_selection_sets(const attributes* list, int entity_id, int entity_type, int path_id)
{
    if (!list || !find_set) return -1;
    int result = -1;
    for (int a = 0; a < list->count; ++a) {
        const attribute& attr = list->items[a];
        if (attr.key != SELECTION_SET_KEY || attr.value_type != 'i' || attr.nvalues < 1 ||
            std::strcmp(attr.name, "SELECTION_SET") != 0)
            continue;
        const int key = attr.values[0].i;
        if (key < 0) continue;
        const int position = find_set(key);
        if (position >= 0 && add_member(position, entity_id, entity_type, path_id) == 0) result = 0;
    }
    return result;
}
