// Groups turned into details: every standalone group becomes a detail instanced by a new
// identity ditto, nested groups become details instanced from their parents; on request
// groups holding only axis systems are dissolved first.
#pragma once

#include "model/gco_block.h"

// Converts every standalone group of the block (and the groups nested in it and in details).
// The block grows as needed for the new dittos; a group whose ditto cannot be made stays a
// group.
void groups_to_details(gco_block* block);

// Converts the groups among the members of the group or detail; 1 when it holds no group or
// its last group member was converted, else 0.
int convert_nested_groups(gco_block* block, int parent_id);

// Dissolves an axis-system group (option remove_groups_with_axis_systems) under the parent
// (-1 for none). 1 when dissolved, else 0.
int remove_axis_system_group(gco_block* block, int group_id, int parent_id);

// 1 when every member with an id >= 0 and a header is an axis system (an empty group is one).
int is_axis_system_group(gco_block* block, int group_id);

// Integer attribute of a detail made from a group: the gco_id of its identity ditto.
enum { PARENT_DITTO_KEY = 40000 };
