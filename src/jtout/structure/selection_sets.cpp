// The run's named selection sets, addressed by their position in the order added.
#include "jtout/structure/selection_sets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

selection_set_list* run_sets = nullptr;

selection_set* set_at(int position)
{
    if (!run_sets || position < 0) return nullptr;
    selection_set* set = run_sets->first_set;
    for (int i = 0; set && i < position; ++i) set = set->next_set;
    return set;
}

}  // namespace

selection_set_list* get_selection_set_list()
{
    return run_sets;
}

int ensure_selection_set_list()
{
    if (!run_sets) run_sets = static_cast<selection_set_list*>(std::calloc(1, sizeof(selection_set_list)));
    return run_sets ? 0 : -1;
}

int add_selection_set(const char* name)
{
    if (ensure_selection_set_list() != 0) return 0;
    selection_set* set = static_cast<selection_set*>(std::calloc(1, sizeof(selection_set)));
    if (!set) return 0;
    set->name = strdup(name ? name : "");
    if (!set->name) {
        std::free(set);
        return 0;
    }
    if (run_sets->last_set) run_sets->last_set->next_set = set;
    else run_sets->first_set = set;
    run_sets->last_set = set;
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

int find_selection_set_by_name(const char* name)
{
    if (!run_sets || !name) return -1;
    int position = 0;
    for (selection_set* set = run_sets->first_set; set; set = set->next_set, ++position) {
        if (std::strcmp(set->name, name) == 0) return position;
    }
    return -1;
}

int find_selection_set_index(int key)
{
    if (!run_sets) return -1;
    int position = 0;
    for (selection_set* set = run_sets->first_set; set; set = set->next_set, ++position) {
        if (set->set_number == key) return position;
    }
    return -1;
}

const char* get_selection_set_name(int position)
{
    selection_set* set = set_at(position);
    return set ? set->name : nullptr;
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
    run_sets = nullptr;
}
