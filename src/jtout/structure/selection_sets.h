// The run's named selection sets: registered by the properties writer from the attributes
// that name a set and its number (key), in the order met; found by name or by key.
#pragma once

struct selection_set_item {
    int entity_id;
    int entity_type;
    int path_id;
    selection_set_item* next_item;
};

struct selection_set {
    char* name;                 // owned copy
    int set_number;             // the key members find the set by
    selection_set* next_set;
    int item_count;
    selection_set_item* first_item;
    selection_set_item* last_item;
};

struct selection_set_list {
    unsigned int set_count;
    selection_set* first_set;
    selection_set* last_set;
};

// The run's list, or null before the first set is registered.
selection_set_list* get_selection_set_list();
// Makes the run's list (empty) when there is none. 0, or -1 without room.
int ensure_selection_set_list();
// Appends a set with a copy of the name and no items; its position (the count before the
// append), or -1 with nothing added when it cannot be allocated.
int add_selection_set(const char* name);
// Sets the key of the set at `position`. 0, or -1 with "Selection Set %d not found ...\n" on
// standard output when there is no set there.
int set_selection_set_key(int position, int key);
// Position of the first set with exactly this name; -1 for none, a null name or no list.
int find_selection_set_by_name(const char* name);
// Position of the first set with this key; -1 when none.
int find_selection_set_index(int key);
// The set's name, or null when the position is not below the count.
const char* get_selection_set_name(int position);
int get_selection_set_count();
// Appends an item to the set at `position`. 0, or -1 ("Selection Set %d not found ...\n" on
// standard output when there is no set there; nothing printed when no room can be had).
int add_selection_set_item(int position, int entity_id, int entity_type, int path_id);
// Mode 1: the set's item count. Mode 0: copies every item into the arrays (which hold the
// item count) and returns the number copied. -1 with the "not found" line for no set.
int get_selection_set_items(int mode, int position, int* ids, int* types, int* paths);

// The id of the PMI entity made last in the run (shared with the PMI writer).
extern int pmi_id_counter;

class JtkHierarchy;
// Writes every set as a selection-set PMI entity of the node (a JT part), linked to its
// items. 0.
int put_selection_sets_as_pmi(JtkHierarchy* node);
// Frees the run's list (the end of a run, tests).
void free_selection_set_list();
