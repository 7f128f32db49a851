// The run's named selection sets, addressed by their position in the order added.
#include "jtout/structure/selection_sets.h"

#include "jtout/structure/node_paths.h"
#include "model/gco_alloc.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps the run's selection sets in one linked list, each set with its own linked list of items,
// and writes them to a part as PMI entities. Callers address a set by its position, counted from 0
// in the order added; sets are only appended, so a position stays valid until the whole list is
// freed. The list is made on demand by the first add. put_selection_sets_as_pmi() reads the sets
// back through the same position-based calls.
selection_set_list* run_sets = nullptr;

// Walks from the head, so the cost grows with the position. Null for a negative position, one past
// the end, or when no list exists yet.
selection_set* set_at(int position)
{
    if (!run_sets || position < 0) return nullptr;
    selection_set* set = run_sets->first_set;
    for (int i = 0; set && i < position; ++i) set = set->next_set;
    return set;
}

}  // namespace

// Null until a set has been added or ensure_selection_set_list() has run.
selection_set_list* get_selection_set_list()
{
    return run_sets;
}

int ensure_selection_set_list()
{
    // Zeroed memory is already a valid empty list: no first or last set and a count of 0.
    if (!run_sets) run_sets = static_cast<selection_set_list*>(std::calloc(1, sizeof(selection_set_list)));
    return run_sets ? 0 : -1;
}

int add_selection_set(const char* name)
{
    // A failure is -1: 0 is the position of the first set.
    if (ensure_selection_set_list() != 0) return -1;
    selection_set* set = static_cast<selection_set*>(gco_calloc(1, sizeof(selection_set)));
    if (!set) return -1;
    // The set owns a copy of its name. A null name is stored as "", so the comparison in
    // find_selection_set_by_name() always has text to read.
    set->name = gco_strdup(name ? name : "");
    if (!set->name) {
        // The set is not linked in yet, so freeing it leaves the list as it was.
        std::free(set);
        return -1;
    }
    if (run_sets->last_set) run_sets->last_set->next_set = set;
    else run_sets->first_set = set;
    run_sets->last_set = set;
    // The count before the increment is the new set's position: 0 for the first, 1 for the second.
    return static_cast<int>(run_sets->set_count++);
}

int set_selection_set_key(int position, int key)
{
    selection_set* set = set_at(position);
    if (!set) {
        std::printf("Selection Set %d not found ...\n", position);
        return -1;
    }
    set->set_number = key;
    return 0;
}

// An exact, case-sensitive match; when names repeat, the earliest set is found. -1 means none,
// since 0 is a real position.
int find_selection_set_by_name(const char* name)
{
    if (!run_sets || !name) return -1;
    int position = 0;
    for (selection_set* set = run_sets->first_set; set; set = set->next_set, ++position) {
        if (std::strcmp(set->name, name) == 0) return position;
    }
    return -1;
}

// Turns a key given by set_selection_set_key() back into a position; the earliest set wins if keys
// repeat.
int find_selection_set_index(int key)
{
    if (!run_sets) return -1;
    int position = 0;
    for (selection_set* set = run_sets->first_set; set; set = set->next_set, ++position) {
        if (set->set_number == key) return position;
    }
    return -1;
}

// The text belongs to the set and is gone after free_selection_set_list().
const char* get_selection_set_name(int position)
{
    selection_set* set = set_at(position);
    return set ? set->name : nullptr;
}

int add_selection_set_item(int position, int entity_id, int entity_type, int path_id)
{
    selection_set* set = set_at(position);
    if (!set) {
        std::printf("Selection Set %d not found ...\n", position);
        return -1;
    }
    selection_set_item* item = static_cast<selection_set_item*>(gco_calloc(1, sizeof(selection_set_item)));
    if (!item) return -1;
    item->entity_id = entity_id;
    item->entity_type = entity_type;
    item->path_id = path_id;
    // Appending at the tail keeps items in the order added, which is the order they are read back.
    if (set->last_item) set->last_item->next_item = item;
    else set->first_item = item;
    set->last_item = item;
    ++set->item_count;
    return 0;
}

// Meant to be called twice: mode 1 returns the item count for sizing the arrays, any other mode
// fills them. Each array given must hold that many entries; null ones are skipped.
int get_selection_set_items(int mode, int position, int* ids, int* types, int* paths)
{
    selection_set* set = position >= 0 ? set_at(position) : nullptr;
    if (!set) {
        std::printf("Selection Set %d not found ...\n", position);
        return -1;
    }
    if (mode == 1) return set->item_count;
    int n = 0;
    for (selection_set_item* item = set->first_item; item; item = item->next_item, ++n) {
        if (ids) ids[n] = item->entity_id;
        if (types) types[n] = item->entity_type;
        if (paths) paths[n] = item->path_id;
    }
    return n;
}

// pmi_id_counter lives with the PMI writer (jtout/pmi/pmi_ids.cpp).

// A fresh reference with an entity id and type; the caller drops it. (The links of a reference
// accumulate, so each set and each item gets its own.)
static JtkPMIReference* make_reference(int entity_id, int entity_type, int node_id)
{
    JtkPMIReference* reference = JtkEntityFactory::createPMIReference();
    if (!reference) return nullptr;
    // Takes a count for the caller, who must give it back with unref().
    reference->ref();
    reference->setEntityId(entity_id);
    reference->setEntityType(entity_type);
    set_reference_to_part(node_id, reference);
    return reference;
}

// Makes one PMI entity per set on a part node and links the set's reference to one reference per
// item. Other nodes are left alone, and the result is 0 in every case.
int put_selection_sets_as_pmi(JtkHierarchy* node)
{
    if (!node || !node->isOfType(JtkPART)) return 0;
    JtkPart* part = static_cast<JtkPart*>(node);
    int node_id = node->getId();
    for (int position = 0; position < get_selection_set_count(); ++position) {
        JtkPMIEntity* pmi = JtkEntityFactory::createPMI(151, part);
        if (!pmi) continue;
        // The counter is raised first, and the same value serves below as the entity id of the
        // set's reference, tying the links to this entity.
        pmi->setId(++pmi_id_counter);
        pmi->setName(JtkString(get_selection_set_name(position)));
        int n = get_selection_set_items(1, position, nullptr, nullptr, nullptr);
        // An empty set still leaves its named entity on the part, only without links.
        if (n <= 0) continue;
        JtkPMIReference* set_reference = make_reference(pmi_id_counter, 31, node_id);
        if (!set_reference) continue;
        std::vector<int> ids((size_t)n), types((size_t)n), paths((size_t)n);
        get_selection_set_items(0, position, ids.data(), types.data(), paths.data());
        for (int k = 0; k < n; ++k) {
            // Here the item's stored path id is passed as the node id, whereas the set's own
            // reference uses the part's id.
            JtkPMIReference* item_reference = make_reference(ids[k], types[k], paths[k]);
            if (!item_reference) continue;
            node->addPMILink(14, set_reference, item_reference);
            // Given back only after the link is made, as the reference has to live through
            // addPMILink().
            item_reference->unref();
        }
        set_reference->unref();
    }
    return 0;
}

int get_selection_set_count()
{
    return run_sets ? static_cast<int>(run_sets->set_count) : 0;
}

void free_selection_set_list()
{
    if (!run_sets) return;
    selection_set* set = run_sets->first_set;
    while (set) {
        selection_set_item* item = set->first_item;
        while (item) {
            // The successor is read before the item is freed; the sets below follow the same
            // order.
            selection_set_item* next = item->next_item;
            std::free(item);
            item = next;
        }
        selection_set* next_set = set->next_set;
        std::free(set->name);
        std::free(set);
        set = next_set;
    }
    std::free(run_sets);
    // Cleared so that later calls see no list and the next add starts a new one at position 0.
    run_sets = nullptr;
}
