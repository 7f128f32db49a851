// Written JT entities entered into the selection sets that their gco entities name. The run's
// selection-set list belongs to the JT structure writer, reached through its installed
// services (structure_services.h).
#pragma once

struct attributes;

// Enters a written JT entity into every set that the attributes name (key 44446, integer,
// name "SELECTION_SET", the first value the set's key; negative keys are skipped). 0 when it
// joined at least one set, -1 otherwise (also for a null list or when the run has no sets).
int add_entity_to_selection_sets(const attributes* list, int entity_id, int entity_type, int path_id);
