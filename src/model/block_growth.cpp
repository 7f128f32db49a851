// Block growth: small requests are doubled and large requests on a large block grow it by
// a fifth, so that repeated appends cost amortised constant time.
#include "model/block_growth.h"

#include "model/gco_alloc.h"

#include <climits>

// Requests up to this size are always doubled.
static const int small_growth_request = 1000;

int increase_gco_block_size(gco_block* block, int n)
{
    if (!block) return -1;
    if (n < 0) n = 0;
    long long capacity = block->items ? block->capacity : 0;
    long long fifth = capacity / 5;
    long long increment = (n <= small_growth_request || n >= fifth) ? 2LL * n : fifth;
    long long grown = capacity + increment;
    if (grown > INT_MAX) return -1;
    if (increment == 0) return 0;
    gco_data* items = static_cast<gco_data*>(gco_realloc(block->items, static_cast<size_t>(grown) * sizeof(gco_data)));
    if (!items) return -1;
    for (long long i = capacity; i < grown; ++i) items[i] = gco_data{GCO_DEAD_UNFILLED, -1, nullptr, nullptr, nullptr, nullptr};
    block->items = items;
    block->capacity = static_cast<int32_t>(grown);
    return 0;
}
