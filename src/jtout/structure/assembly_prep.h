// Assembly preparation before the JT node tree is written: the export of one named part, the
// grouping of single-face open solids, hidden child groups, dummy sub-groups for reference
// sets, the hiding of instances below hidden instances, open solids made closed, the view
// extents of the model-view cameras and the collapse of the hierarchy. Each works in place on
// the gco block and reports through the progress printers.
#pragma once

#include "model/gco_block.h"

// Option `export_part`: every standalone entry becomes subordinate, then the B-rep and
// facetted solids, dimension2s, 3-D views, dittos and (through member groups) dimensions of the
// first ditto's detail whose TAG is the name become standalone. 1 when the part was found.
int mark_export_part(gco_block* block);

// Groups the single-face open solids: the standalone ones into one, then those of each group
// and detail into one per group or detail.
void group_open_solids(gco_block* block);
void group_standalone_open_solids(gco_block* block);
void group_open_solids_in_details(gco_block* block);

// Hides the child groups of a group, recursively.
void hide_child_groups(gco_block* block, int group_id);

// Reference sets by attributes with a list file: a listed group or detail holding only
// geometry gets its members moved into one new sub-group, and a listed one whose sub-groups
// differ in depth gets such a sub-group below each sub-group of depth 0. The block grows as
// needed; a growth failure is reported and the entity is left as it is.
void add_reference_set_dummy_nodes(gco_block* block);

// Adds 1 to *depth for each step down the chain of first sub-groups.
void group_depth(gco_block* block, int group_id, int* depth);

// Option `ref_set_hidden`: with ditto_id -1 every standalone ditto is walked with its own
// visibility; dittos below a hidden ditto become hidden.
void mark_reference_set_visibility(gco_block* block, int ditto_id, int hidden);

// Option `osol_2_brep`: every open B-rep solid becomes a closed one.
void open_solids_to_closed(gco_block* block);

// View extents of the model-view cameras into `extents`: a copy of model_extents, or in view
// mode 2 the box of the standalone geometry (-1 .. 1 without any), computed once per run.
void view_calc_on(gco_block* block, double* extents);

// Forgets the cached view extents (a new run).
void reset_view_extents_cache();

// Collapse modes 2, 3 and 5. Returns 0.
int collapse_hierarchy_sets(gco_block* block);
