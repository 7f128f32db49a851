// Checked access to the entries of a gco block for the repair routines: outside data is not
// trusted, so an id is read only after it is known to lie in the block and to hold a live
// record of the expected type.
#pragma once

#include "model/gco_block.h"

// The record of entry id when it lies in the block, is alive and has the given type, else null.
void* repair_record(gco_block* block, int id, int type);
// The entity type of entry id, or -1 when the id lies outside the block or the entry is empty.
int repair_entity_type(gco_block* block, int id);
