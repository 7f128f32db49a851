// The rewrite rules of the block copies: every reference field of a record, by entity type,
// and the entity references held in attributes, rewritten through an id map. What a rule
// learns that a later pass needs (entities to make subordinate, the dimensions listed by
// sketches) is collected in the notes. Internal to the block operations.
#pragma once

#include "blockops/id_map.h"
#include "model/gco_block.h"

#include <vector>

struct remap_notes {
    std::vector<int> subordinate;        // new ids whose header state becomes 'g'
    std::vector<int> sketch_dimensions;  // new ids named by the dimension lists of sketches
};

// True for the types whose records the block copies can carry: every type of 1 to 48 except
// 5, 11, 12, 17 to 21 and 43.
bool is_block_copy_type(int type);

// Rewrites every reference field of a record of `type` through the map (types without
// references are left alone). Sketches add their mapped dimension ids (-1 left out) to the
// notes; primitive solids add the entities of their contours and sweep lists.
void remap_record(int type, void* record, const id_map& map, remap_notes* notes);

// Rewrites the entity references held in an entry's attributes: every integer value of each
// SEMANTIC_PMI and view_visible_pmi attribute through the map, and the first integer value of
// the first entity-reference attribute when it names an entry of the source (0 .. source_count
// - 1; other values are kept).
void remap_attribute_references(attributes* list, const id_map& map, int source_count);

// The deferred pass: in each distinct dimension2 entry of `items` named by the notes, every
// datum's he_id through the map. Ids that do not name a dimension2 with a record are skipped.
void remap_sketch_dimension_datums(gco_data* items, const remap_notes& notes, const id_map& map);

// Sets header state 'g' on every entry of `items` named by the notes' subordinate ids.
void mark_subordinates(gco_data* items, const remap_notes& notes);
