#include "brep/validate/repair_entities.h"

#include "model/entity_header.h"

int repair_entity_type(gco_block* block, int id)
{
    if (!block || !block->items || id < 0 || id >= block->count) return -1;
    const gco_data& e = block->items[id];
    // Dead entries have no record (and a header of type 0, or none); a negative he_id alone is
    // a working mark (such as a failed curvelist), not a dead entry.
    if (!e.header || !e.data) return -1;
    return e.header->type;
}

void* repair_record(gco_block* block, int id, int type)
{
    if (repair_entity_type(block, id) != type) return nullptr;
    return block->items[id].data;
}
