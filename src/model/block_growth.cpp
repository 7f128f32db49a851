// Block growth: small requests are doubled and large requests on a large block grow it by
// a fifth, so that repeated appends cost amortised constant time.
#include "model/block_growth.h"

#include "model/attributes.h"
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

int copy_detail_into_block(gco_data* dst_items, int dst_id, detail** address)
{
    if (!dst_items || dst_id < 0 || !address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_detail_into_block");
        return -1;
    }
    const detail* src = *address;
    detail* group = create_detail(GROUP_MEMBERS, src->num_ents, src->items);
    if (!group) return -1;
    gco_data* entry = &dst_items[dst_id];
    entry->data = group;
    if (set_num_alloc_attribute(dst_items, dst_id, src->num_ents) != 0) {
        free_detail(reinterpret_cast<detail**>(&entry->data));
        return -1;
    }
    return 0;
}
