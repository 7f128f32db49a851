// The extent of a whole block as the orientation pass measures it: standalone entities of
// the model space by type, and dittos by an approximate box around their placed detail.
#pragma once

#include "model/gco_block.h"

// Fills `box` (six doubles) with the extent of entries 0 .. count - 1 whose he_id is 0 or
// more, whose state is not "g" and whose space flag is `space_flag`; `layer` is not used to
// select. A box still empty at the end becomes -1 .. 1 on every axis. Returns 0.
int compute_block_extent(gco_data* items, int count, char space_flag, int layer, double* box);

// Grows `box` by 251 points of a pcurve entry at normalised parameter steps of .004 (the
// curve itself, not its control polygon; its control points and origin when it cannot be
// evaluated); other entries add nothing.
void add_sampled_pcurve_extent(gco_data* items, int gco_id, double* box);

// Grows `box` by the approximate box of a ditto (add_ditto_extent_approx); any other entry
// adds nothing.
void add_entity_extent(gco_data* items, int gco_id, double* box);

// The box of the ditto's detail (members by type, `exclude` passed on), its centre placed by
// the ditto's rotation rows and translation (not its scale), grown by 0.7 x half the box's
// diagonal on each axis; a detail without a box adds nothing.
void add_ditto_extent_approx(gco_data* items, int gco_id, int exclude, double* box);
