// Scaling of a whole gco block by one factor (the change of units before export): every
// coordinate, length, area, volume and instance translation is multiplied, rotations, angles
// and instance scales stay. Also the group-member state switch that lets the members of
// groups take part in a pass over standalone entities.
#pragma once

#include "model/gco_block.h"

// Scales every entity of the block exactly once by x (> 0): standalone entities and group
// members directly, detail members through their detail, solids' subordinate entities
// through their solid; ditto translations, detail mass values and the translations of the
// motion attributes of dittos and designs. Sum of the per-entity results (0 when all
// succeeded, negative otherwise). Prints nothing.
int scale_gco_block(gco_block* block, double x);

// Gives every member of the group the state ("n" or "g"), except nested groups, faces,
// edges and vertices (and B-rep solids while QN_TGROUP_OFF is set), descending into nested
// groups. 0; -1 when the entry has no header or record, is not a group, or the state is
// neither "n" nor "g".
int set_group_member_state(gco_data* items, int group_id, char state);

// Attribute of a motion: a frame value and a 12-value transform matrix.
enum { MOTION_ATTRIBUTE_KEY = 44445, MOTION_ATTRIBUTE_VALUES = 13 };
