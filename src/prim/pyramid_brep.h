// The pyramid primitive (kind 9): a closed planar base loop of n strings and pcurves and an
// apex become a closed B-rep of 7n + 4 slots: the planar base face, one ruled side face
// per base curve closing at the apex, the base and apex edges, the base vertices and the
// apex vertex.
#pragma once

#include "model/gco_block.h"

// Builds the array from a copy of the psol entry and the caller's block entries (holding
// the base curves). 0 with the array and count; -1 with a message and no array.
int create_pprmd_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);
