// Growth of a gco block's entry array, and the copy of a group record into an entry,
// which the entry copy of the entity library relies on.
#pragma once

#include "model/assembly_records.h"
#include "model/gco_block.h"

// Grows the capacity for about n more entries: by 2n when n <= 1000 or n >= capacity / 5,
// else by capacity / 5. New entries get he_id -1, mark -1 and null pointers; count is not
// changed. 0, or -1 when the array cannot grow (the block keeps its array and capacity).
int increase_gco_block_size(gco_block* block, int n);

// Makes the destination entry's record a group (type 45) with a copy of the source detail's
// member list, and sets the entry's NUM_ALLOC attribute to the member count. 0, or -1 when
// the source is missing or the record or attribute cannot be made (nothing is left attached).
int copy_detail_into_block(gco_data* dst_items, int dst_id, detail** address);
