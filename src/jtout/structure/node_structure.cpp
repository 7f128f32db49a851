// Structure queries over the block's assembly.
#include "jtout/structure/node_structure.h"

#include "jtout/structure/jt_export_state.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Reads the entries of a gco_block and answers questions on its assembly structure without
// changing the block. Ids are checked through one guarded type lookup, so an id out of range or an
// entry without a header counts as no match instead of being read. The two list queries collect
// ids in a vector and share one hand-over step, which gives the caller a malloc'ed array to free.
// The class of a detail also depends on the global subnode_flag.
enum { KEY_ORIGINAL_LEAF = 40005 };

// -1 covers a null block, an id out of range and an entry without a header, so callers can compare
// the result without checking the id first.
static int header_type(gco_block* block, int gco_id)
{
    if (!block || gco_id < 0 || gco_id >= block->count || !block->items[gco_id].header) return -1;
    return block->items[gco_id].header->type;
}

int has_leaf_marker(gco_block* block, int detail_id)
{
    int position = -1;
    // find_attribute reports a hit with 0; the position it fills in is not needed here.
    return block && find_attribute(block->items, detail_id, KEY_ORIGINAL_LEAF, &position) == 0 ? 1 : 0;
}

int classify_detail(gco_block* block, int detail_id)
{
    if (header_type(block, detail_id) != GCO_DETAIL) {
        print_error_msg("Detail : %d Is NOT a DETAIL \n", detail_id);
        return DETAIL_NOT_A_DETAIL;
    }
    const detail* record = static_cast<const detail*>(block->items[detail_id].data);
    int dittos = 0, geometry = 0;
    // A member whose type cannot be looked up counts as geometry. Two dittos and one other member
    // give DETAIL_SUB_ASSEMBLY_WITH_GEOMETRY, two dittos alone DETAIL_SUB_ASSEMBLY.
    for (int m = 0; record && record->items && m < record->num_ents; ++m) {
        if (header_type(block, record->items[m]) == GCO_DITTO) ++dittos;
        else ++geometry;
    }
    if (dittos > 0) {
        // The marker matters only for a detail with dittos and with subnode_flag set; a detail
        // without dittos is a leaf anyway.
        if (subnode_flag && has_leaf_marker(block, detail_id)) {
            print_debug_msg("Detail : %d Is a Leaf Node with subnode structure \n", detail_id);
            return DETAIL_LEAF;
        }
        if (geometry > 0) {
            print_debug_msg("Detail : %d Is a Sub Assembly with geometry \n", detail_id);
            return DETAIL_SUB_ASSEMBLY_WITH_GEOMETRY;
        }
        print_debug_msg("Detail : %d Is a Sub Assembly \n", detail_id);
        return DETAIL_SUB_ASSEMBLY;
    }
    print_debug_msg("Detail : %d Is a Leaf Node \n", detail_id);
    return DETAIL_LEAF;
}

int has_root_geometry(gco_block* block)
{
    for (int k = 0; block && k < block->count; ++k) {
        const entity_header* header = block->items[k].header;
        if (!header || header->state != 'n') continue;
        if (header->type == GCO_DITTO || header->type == GCO_DETAIL || header->type == GCO_DESIGN) continue;
        print_info_msg("Assembly with root geometry \n");
        return 1;
    }
    print_info_msg("Assembly with no root geometry \n");
    return 0;
}

// Clears both outputs first, so a caller may free the list whatever the result is.
static int hand_out(const std::vector<int>& ids, int* count, int** list)
{
    *count = 0;
    *list = nullptr;
    if (ids.empty()) return -1;
    *list = static_cast<int*>(std::malloc(sizeof(int) * ids.size()));
    if (!*list) return -1;
    std::memcpy(*list, ids.data(), sizeof(int) * ids.size());
    *count = (int)ids.size();
    return 0;
}

// With dittos at 3 and 8 and another standalone entry at 5, the list is 3, 8, -1 and the count 3.
// A standalone detail also causes the -1, while has_root_geometry leaves details out.
int get_top_level_entries(gco_block* block, int* count, int** list)
{
    std::vector<int> ids;
    bool other = false;
    for (int k = 0; block && k < block->count; ++k) {
        const entity_header* header = block->items[k].header;
        if (!header || header->state != 'n') continue;
        if (header->type == GCO_DITTO) ids.push_back(k);
        else if (header->type != GCO_DESIGN) other = true;
    }
    if (other) ids.push_back(-1);
    return hand_out(ids, count, list);
}

// An id that is not a detail gives the same -1 and null list as a detail without dittos.
int get_child_dittos(gco_block* block, int detail_id, int* count, int** list)
{
    std::vector<int> ids;
    if (header_type(block, detail_id) == GCO_DETAIL) {
        const detail* record = static_cast<const detail*>(block->items[detail_id].data);
        for (int m = 0; record && record->items && m < record->num_ents; ++m)
            if (header_type(block, record->items[m]) == GCO_DITTO) ids.push_back(record->items[m]);
    }
    return hand_out(ids, count, list);
}
