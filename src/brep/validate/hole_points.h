// Hole points of the remove-features pass: standalone point entities named
// "Hole-Location-<n>" that mark the holes of solids instead of removing them. Holes that the
// shrink wrap found going into the material are numbered by one counter and join the detail
// or group of their solid; possible holes found face by face are numbered by another. Both
// counters start at 1 and run on through a whole run.
#pragma once

#include "model/gco_block.h"

// Appends a hole point at (x, y, z) after the last entry in use, growing the block first when
// it is full: he_id 1, a standalone header of type 1 on layer 1, COLOUR 100 / 65280 and the
// TAG "Hole-Location-<n>" of the hole counter. Returns its gco_id, or -1 when the block
// cannot grow (nothing written, no number used).
int create_hole_location_point(gco_block* block, double x, double y, double z);

// As create_hole_location_point with COLOUR 100 / 16776960 and the possible-hole counter.
int create_possible_hole_point(gco_block* block, double x, double y, double z);

// Adds the point to the member list of the current feature detail (the detail or group whose
// member is being processed) when that is a live detail or group with at least one member;
// the point becomes subordinate. Nothing for a standalone solid (-1) or another entry.
void add_hole_point_to_group(gco_block* block, int point_id);
