/*
 * Gives the body builder tests a block of entries to work on, a distance measure and a known
 * starting state. Records passed to EntryBlock::add belong to the block, and the ids it returns
 * are indexes into items(). kernel_distance divides model points by scale_factor, so it relies on
 * the scale set by reset_body_builder_state. That reset restarts the kernel session and must come
 * before a test creates kernel entities.
 */
#include "psbody_fixture.h"

#include <cstdlib>
#include <cstring>

#include "model/gco_entries.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_attributes.h"

EntryBlock::EntryBlock()
{
    block.capacity = 64;
    block.items = static_cast<gco_data*>(std::calloc(static_cast<size_t>(block.capacity), sizeof(gco_data)));
}

EntryBlock::~EntryBlock()
{
    free_gco_block(&block);
}

int EntryBlock::add(int type, void* record, int he_id)
{
    // Growing may move the array, so pointers from items() do not outlast an add. The new half is
    // cleared because realloc leaves it undefined.
    if (block.count == block.capacity) {
        block.capacity *= 2;
        block.items = static_cast<gco_data*>(std::realloc(block.items, sizeof(gco_data) * static_cast<size_t>(block.capacity)));
        std::memset(block.items + block.count, 0, sizeof(gco_data) * static_cast<size_t>(block.capacity - block.count));
    }
    gco_data& e = block.items[block.count];
    // Without an he_id of its own the entry gets its index plus 100, so the two numbers differ.
    e.he_id = he_id < 0 ? block.count + 100 : he_id;
    e.mark = -1;
    e.header = static_cast<entity_header*>(std::calloc(1, sizeof(entity_header)));
    e.header->type = static_cast<int8_t>(type);
    e.header->space_flag = 'm';
    e.header->flag_a = 'y';
    e.header->visible = 'y';
    e.header->state = 'n';
    e.data = record;
    return block.count++;
}

double kernel_distance(const double* model_point, int tag)
{
    double p[3] = {model_point[0] / scale_factor, model_point[1] / scale_factor, model_point[2] / scale_factor};
    double d = 0, nearest[3];
    int ifail = 0;
    CLPTEN(p, &tag, &d, nearest, &ifail);
    return ifail ? -1.0 : d;
}

void reset_body_builder_state()
{
    reset_option_settings();
    scale_factor = 1000.0;
    units_factor = 1.0;
    psk_session_reset(1);
    // Definition tags belong to the session just ended.
    ps_colour_attdef = ps_translucency_attdef = ps_entity_id_attdef = ps_jt_entity_prop_attdef = 0;
    ps_body_id_attdef = ps_guid_table_attdef = ps_moniker_data_attdef = 0;
}
