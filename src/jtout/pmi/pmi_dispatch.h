// The PMI of one gco entity: dimension2 entities as stroked PMI (with the note filter), coordinate
// systems and reference points, then their associations and selection sets.
#pragma once

#include "model/gco_block.h"

class JtkHierarchy;
class JtkPart;
class JtkPointSet;

// 0 when the entry is not a stroked dimension2, -1 when it is stroked without a readable
// SEMANTIC_PMI value, else that value (the partner's gco id).
int find_linked_semantic_pmi(gco_data* entries, int gco_id);
// Writes the PMI of the entity `gco_id` into the part node. 0, or -1 for an entity of a type or
// kind that is not handled.
int put_pmi_entity(JtkHierarchy* node, gco_block* block, int gco_id);
// The semantic-only mode: notes (and nothing else) filled from themselves or their partner.
int put_semantic_pmi_only(JtkHierarchy* node, gco_block* block, int gco_id);
// The reference points of a point set written with create_point_as_ref_point: each
// primitive's first coordinate holds the gco id of its point. The number of primitives.
int put_point_set_ref_points_pmi(JtkPart* part, JtkPointSet* points, gco_block* block);
