// The source and target blocks of a block copy test, freed with everything they hold when
// the test ends, and typed access to an entry's record.
#pragma once

#include "model/gco_block.h"
#include "model/gco_entries.h"

struct Block_Pair {
    gco_block source{nullptr, 0, 0, 119};
    gco_block target{nullptr, 0, 0, 119};
    Block_Pair() = default;
    Block_Pair(const Block_Pair&) = delete;
    Block_Pair& operator=(const Block_Pair&) = delete;
    ~Block_Pair()
    {
        free_gco_block(&source);
        free_gco_block(&target);
    }
};

template <typename T>
T* record(gco_block& block, int id)
{
    return static_cast<T*>(block.items[id].data);
}
