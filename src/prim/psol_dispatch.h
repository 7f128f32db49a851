// The dispatcher of the primitive solid builders: a psol entry of the caller's block
// becomes a new entity array by the builder of its primitive kind.
#pragma once

#include "model/gco_block.h"

// Sets *out_count to 0, then calls the builder of the psol's prim_type with a shallow copy
// of the entry. 0 with the array and count; -1 with "Unsupported prim type %d\n" for a kind
// without a builder, or the builder's own failure.
int create_psol_brep(gco_data* entries, int gco_id, gco_data** out_items, int* out_count);
