// Growth of a gco block's entry array, and the copy of a group record into an entry,
// which the entry copy of the entity library relies on.
#pragma once

#include "model/gco_block.h"

// Grows the capacity for about n more entries: by 2n when n <= 1000 or n >= capacity / 5,
// else by capacity / 5. New entries get he_id -1, mark -1 and null pointers; count is not
// changed. 0, or -1 when the array cannot grow (the block keeps its array and capacity).
int increase_gco_block_size(gco_block* block, int n);
