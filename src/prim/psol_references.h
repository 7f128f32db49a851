// The primitive dispatcher for callers that hold the whole block: every entity id that the
// primitive names (contour and centre-line curves, base curves, the projected face with its
// surface, edges, curves and vertices, the surface to close) is checked against the block
// before any builder reads it, since the builders themselves see only the entry array.
#pragma once

#include "model/gco_block.h"

// 0 when the psol entry gco_id and every id it names lie inside the block (1 .. count - 1)
// and name filled entries; -1 with "Primitive solid %d names entity %d outside the block\n"
// (or "Primitive solid %d is not in the block\n") otherwise.
int check_psol_references(const gco_block* block, int gco_id);

// check_psol_references, then create_psol_brep. 0 with the array and count, or -1.
int create_psol_brep_in_block(gco_block* block, int gco_id, gco_data** out_items, int* out_count);
