// Written JT entities entered into the selection sets that their gco entities name. The run's
// selection-set list belongs to the JT structure writer, which installs its two services here
// (find a set by key, add a member to a set) before any part is written.
#pragma once

struct attributes;

// Position of the set with that key, -1 when absent or when the run has no sets.
typedef int (*selection_set_find_fn)(int key);
// Adds the member (entity id, entity type, path id) to the set at a position; 0, or -1.
typedef int (*selection_set_add_fn)(int position, int entity_id, int entity_type, int path_id);

// Installs the structure writer's services (null for either clears both: no sets).
void set_selection_set_services(selection_set_find_fn find, selection_set_add_fn add);

// Enters a written JT entity into every set that the attributes name (key 44446, integer,
// name "SELECTION_SET", the first value the set's key; negative keys are skipped). 0 when it
// joined at least one set, -1 otherwise (also for a null list or without the services).
int add_entity_to_selection_sets(const attributes* list, int entity_id, int entity_type, int path_id);
