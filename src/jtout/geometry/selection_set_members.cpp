// Membership of written JT solids, faces and edges in the run's selection sets.
#include "jtout/geometry/selection_set_members.h"

#include "jtout/geometry/structure_services.h"
#include "model/gco_block.h"

#include <cstring>

// Integer attribute naming a selection set by its key.
static const int SELECTION_SET_KEY = 44446;

int add_entity_to_selection_sets(const attributes* list, int entity_id, int entity_type, int path_id)
{
    const jt_structure_services& services = jt_structure();
    if (!list || !services.find_selection_set_index || !services.add_selection_set_member) return -1;
    int result = -1;
    for (int a = 0; a < list->count; ++a) {
        const attribute& attr = list->items[a];
        if (attr.key != SELECTION_SET_KEY || attr.value_type != 'i' || attr.nvalues < 1 ||
            std::strcmp(attr.name, "SELECTION_SET") != 0)
            continue;
        const int key = attr.values[0].i;
        if (key < 0) continue;
        const int position = services.find_selection_set_index(key);
        if (position >= 0 && services.add_selection_set_member(position, entity_id, entity_type, path_id) == 0) result = 0;
    }
    return result;
}
