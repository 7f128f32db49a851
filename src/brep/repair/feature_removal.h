// The remove-features pass of the block options (`remove_features`, `remove_features_orig`,
// the hole-tagging words): solids replaced by their shrink wrap, holes tagged instead under a
// tagging mode, tiny solids and void shells removed first.
#pragma once

#include "model/gco_block.h"

// Removes the features of one B-rep solid (the member at `position` of detail `detail_id`, or
// -1 and -1 for a standalone solid): the faces get curvelists; a closed solid is then
// shrink-wrapped (shrink_wrap_solid, whose count and list come back through *count and *ids),
// while the inner domains of every face of an open solid are dropped (or tagged as possible
// holes under a hole-tagging mode) with *count 0 and *ids null. Failures are reported; returns 0.
int remove_features_from_solid(gco_block* block, int solid_id, int detail_id, int position, int* count, int** ids);

// The solid-removal block options in order: tiny solids (`strip_val` above 0), void shells
// (`strip_voids`) of closed solids, features of every B-rep member of every detail or group
// (replacing solids take the member's place, the others join the member list as subordinate
// entries; a removed solid leaves the list) and of every standalone B-rep solid, and in mode 2
// of `remove_features` the clean-up pass. Returns 0.
int remove_features_in_block(gco_block* block);
