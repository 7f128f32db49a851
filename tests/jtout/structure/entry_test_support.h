// Test support: raw entries appended to a gco block (any type, any record) and B-rep solids
// with bare faces, for the structure writer's tests.
#pragma once

#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <vector>

// Appends an entry with he_id = gco id + 1 and a header of the type; its gco id.
inline int add_test_entry(gco_block* block, int type, void* data, char state = 'g')
{
    if (block->count >= block->capacity) increase_gco_block_size(block, 16);
    int id = block->count++;
    block->items[id] = gco_data{id + 1, -1, create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', state),
                                nullptr, nullptr, nullptr};
    block->items[id].data = data;
    return id;
}

// A B-rep solid of `type` (26 closed, 27 open) with shells of the given face counts.
inline int add_test_solid(gco_block* block, const std::vector<int>& shells, int type = GCO_BREP_CLOSED,
                          char state = 'g')
{
    std::vector<int32_t> faces, counts(shells.begin(), shells.end());
    for (int n : shells)
        for (int k = 0; k < n; ++k) faces.push_back(add_test_entry(block, GCO_FACE, create_face(0)));
    int id = add_test_entry(block, type,
                            create_bsolid(BREP_SHELLS, type == GCO_BREP_OPEN ? 1 : 0, (int)shells.size(),
                                          counts.data(), faces.data()),
                            state);
    for (int32_t f : faces) static_cast<face*>(block->items[f].data)->solid = id;
    return id;
}
