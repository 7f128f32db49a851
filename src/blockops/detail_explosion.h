// Detail explosion: every standalone ditto is replaced by its detail's entities placed at
// the instance (nested dittos first, deepest first); a detail used once is transformed
// where it stands, a shared one is copied per use; the block is then compacted. Also the
// two range transforms the explosion needs and the copy of a detail with everything its
// members reference into a compact temporary block.
#pragma once

#include "model/gco_block.h"

// Explodes every standalone ditto of the block and compacts it (gco_ids change). A ditto
// whose detail cannot be copied is kept, with its detail, and reported. 0, or -1 when any
// step reported an error; when the final compaction fails the block is kept uncompacted.
int explode_gco_block_details(gco_block* block);

// Replaces every ditto among the detail's members by the members of its detail, placed at
// the instance (copied when that detail is used elsewhere, moved otherwise). A nested ditto
// whose detail cannot be copied stays a member and is reported. 0; -1 when a member list
// cannot be allocated.
int explode_nested_dittos(gco_block* block, int detail_id);

// Copies the detail and the closure of its members into `out` (previous content ignored):
// entry 0 stands for the detail (its header with state "g", its lists, no record), entries
// 1..N the closure in ascending old id with references renumbered (references leaving the
// closure become -1, view_visible_pmi values outside it stay); top-level members have state
// "n", entities referenced by others "g"; dittos keep only header and lists. 0, or -1 with
// `out` left empty (reported).
int copy_detail_block(gco_data* items, int detail_id, gco_block* out);

// Transforms every standalone entry of the block (group members through their groups) and
// composes the motion attributes of dittos and designs with m. Sum of the results.
int transform_gco_block(gco_block* block, const double* m);

// Transforms the detail's members in place (groups through their members). Sum of the
// results; -1 when the entry is not a detail.
int transform_detail_members(gco_data* items, int detail_id, const double* m);
