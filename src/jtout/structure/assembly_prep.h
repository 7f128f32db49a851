// Assembly preparation before the JT node tree is written: the export of one named part, the
// grouping of single-face open solids, hidden child groups, dummy sub-groups for reference
// sets, the hiding of instances below hidden instances, open solids made closed, the view
// extents of the model-view cameras and the collapse of the hierarchy. Each works in place on
// the gco block and reports through the progress printers.
#pragma once

#include "model/gco_block.h"
#include "model/generic_containers.h"

// A ditto that places a detail inside itself (directly or through other details) cannot be
// written: each such ditto is reported ("ERROR : ditto %d places detail %d inside itself -
// omitted\n"), counted and taken out of the block (he_id -1), so that no walk of the
// assembly runs without end. Returns the number of dittos taken out.
int omit_self_placing_dittos(gco_block* block);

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

// Collapse modes 2 (one detail and standalone ditto per SET, then the collapse mode becomes
// -1), 3 and 5. Returns the SET build's result in mode 2, else 0.
int collapse_hierarchy_sets(gco_block* block);

// Name of the SET an entry belongs to: the first text of its SET attribute, or null.
const char* get_set_attribute_value(gco_data* items, int gco_id);

// The SETs of a block: each SET name gets a detail of the standalone entries of that SET (an
// entry without a SET attribute belongs to "detailSet") and a standalone ditto of it.
class SetListManager {
public:
    SetListManager() = default;
    SetListManager(const SetListManager&) = delete;
    SetListManager& operator=(const SetListManager&) = delete;

    // Collects the SET names, adds one detail and ditto per name and explodes the new dittos.
    // -1 when an explosion failed, 1 when a SET ditto was processed, else 0.
    int buildSetDittos(gco_block* block);
    void collectSetNames(gco_block* block);
    void collectSetMembers(gco_block* block, int detail_id, const char* set_name);
    int explodeSetDittos(gco_block* block);
    Generic_Char_List& names() { return set_names; }

private:
    Generic_Char_List set_names;
    int count_at_collection = 0;
    int count_before_pairs = 0;
};

// Adds the detail and ditto pair of a SET at the block's end and gathers its members. 0, or
// -1 when the block has no room for the pair (reported; nothing is added).
int add_set_detail_and_ditto(gco_block* block, SetListManager* manager, const char* set_name);
