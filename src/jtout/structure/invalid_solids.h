// The run's table of invalid solids: solids that the block preparation could not repair and
// replaced by solids made from their faces. When the part that held such a solid is written
// as JT B-rep, the one-face replacement solids are put back together into one JT region with
// the invalid solid's colour, so that the solid still shows as one body.
#pragma once

#include "model/gco_block.h"

class JtkBrep;

// Appends the record (invalid solid, its count of replacement solids, their ids). 1 with
// "Store data about solid %d number of faces %d\n" (INFO); 0 for missing ids, a count that
// is not positive or no room.
int store_invalid_solid(int invalid_id, int count, const int* solid_ids);
// Adds the id to the marked invalid solids (those a detail listed as a member). 1, or 0
// without room.
int mark_invalid_solid(int invalid_id);
// 1 when the id is a marked invalid solid, else 0.
int is_marked_invalid_solid(int gco_id);
// Makes one JT region from the one-face solids of the record at `position` and adds it to
// the B-rep. The one-face solids are marked dead only once the region exists. 1 when a region
// was added, else 0.
int regroup_invalid_solid_faces(gco_data* entries, int position, JtkBrep* brep, int part_id);
// Regroups the records that belong to the whole block (detail -1: unmarked invalid solids
// below `count`) or to one detail (marked invalid solids whose first replacement is a member).
// 1 when any record added a region, else 0.
int put_invalid_solid_regions(gco_data* entries, int count, int detail_id, JtkBrep* brep, int part_id);
class JtkPart;
// Gives every face of the part's XT bodies the material of its gco face, or of its solid
// (faces are found by their he_id in the solid table).
void addBodyMaterial(gco_block* block, JtkPart* part);
// Empties the table and the marks (tests; the program keeps them for the run).
void clear_invalid_solids();
