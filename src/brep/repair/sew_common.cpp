// The sewing's trace flag and trace printer, and the release of the slots it frees.

#include "brep/repair/sew_common.h"

#include "model/gco_alloc.h"
#include "model/gco_entries.h"

#include <cstdarg>
#include <cstdio>

// Prints trace lines while the flag is set, empties and marks entry slots, and enlarges a block's
// entry array.
int sew_trace_flag = 0;

void sew_trace(const char* format, ...)
{
    if (!sew_trace_flag) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    print_info_msg("%s", line);
}

void sew_free_slot(gco_data* entries, int id)
{
    release_entry_contents(entries, id);
    entries[id].he_id = GCO_DEAD_DELETED;
}

int sew_grow_block(gco_block* block, int slot, int step)
{
    long capacity = (long)block->capacity + (step > 0 ? step : 1);
    // With capacity 10, step 4 and slot 20, 14 entries would not reach the slot, so 21 are taken.
    if (capacity <= slot) capacity = (long)slot + 1;
    gco_data* grown = (gco_data*)gco_realloc(block->items, sizeof(gco_data) * (size_t)capacity);
    if (!grown) return -1;
    // The added tail holds garbage until set, so it is made vacant before the block shows the
    // larger capacity.
    for (long i = block->capacity; i < capacity; ++i) grown[i] = gco_data{-1, -1, nullptr, nullptr, nullptr, nullptr};
    block->items = grown;
    block->capacity = (int32_t)capacity;
    return 0;
}
