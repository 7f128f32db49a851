// Run-wide state of one JT export and the table of details that already have a JT node.
#include "jtout/structure/jt_export_state.h"

#include "jtout/structure/export_services.h"

#include "model/string_containers.h"

#include <cstdlib>
#include <cstring>

// Holds what one JT export shares between its driver and the node writers as plain globals, so the
// code serves one export at a time. A record is appended for a detail and later found again by
// detail id, which lets an existing node be reused. Ending an export drops the toolkit references
// and the record table but keeps the path, units and counters; the full reset releases the same
// things first and then clears those values too.
JtkHierarchy* export_root_node = nullptr;
detail_node_table_t detail_node_table = {nullptr, 0, 0};
Generic_Str_List* instance_name_list = nullptr;
JtkPartTable* export_part_table = nullptr;
JtkEntityTable* export_entity_table = nullptr;
JtkPartTable* external_part_table = nullptr;
double model_extents[6] = {0, 0, 0, 0, 0, 0};
double view_extents[6] = {0, 0, 0, 0, 0, 0};
int jt_file_version[2] = {0, 0};
int output_units_code = 0;
int max_he_id = 0;
char* output_jt_path = nullptr;
gco_block* gco_block_at_export = nullptr;
int gco_block_count_at_export = 0;
int failed_face_count = 0;
FILE* xt_timing_file = nullptr;
int structure5_flag = 0;
int per_part_flag = 0;
int subnode_flag = 0;
int name_sanitising = 0;
int root_name_sanitised = 0;

int is_live_entry(const gco_block* block, int gco_id)
{
    // The range test comes first, so a negative or too large id is rejected before items is
    // indexed.
    return gco_id >= 0 && gco_id < block->count && block->items[gco_id].he_id >= 0 && block->items[gco_id].header;
}

// Records added when the table grows, and the free records below which it grows.
static const int detail_table_growth = 10;
static const int detail_table_min_free = 2;

int add_detail_node_record(int detail_id, const char* name)
{
    detail_node_table_t& table = detail_node_table;
    // The empty table first gets room for 10 records. At count 9 only one is free, so the tenth
    // record already takes the capacity to 20. When realloc fails, the old storage and count stay
    // as they were.
    if (table.capacity - table.count < detail_table_min_free) {
        int capacity = table.capacity + detail_table_growth;
        void* grown = std::realloc(table.records, sizeof(detail_node_record) * capacity);
        if (!grown) return -1;
        table.records = static_cast<detail_node_record*>(grown);
        table.capacity = capacity;
    }
    // The copy is made before the count rises, so a failure leaves no half-filled record behind.
    char* copy = strdup(name ? name : "");
    if (!copy) return -1;
    table.records[table.count] = {detail_id, 1, copy, nullptr};
    return table.count++;
}

int find_detail_node_record(int detail_id)
{
    // Searching from the end makes the newest record win when a detail was added more than once.
    for (int k = detail_node_table.count - 1; k >= 0; --k)
        if (detail_node_table.records[k].made == 1 && detail_node_table.records[k].detail_id == detail_id) return k;
    return -1;
}

void clear_detail_node_table()
{
    for (int k = 0; k < detail_node_table.count; ++k) std::free(detail_node_table.records[k].name);
    detail_node_table.count = 0;
}

void free_detail_node_table()
{
    clear_detail_node_table();
    std::free(detail_node_table.records);
    detail_node_table = {nullptr, 0, 0};
}

// Drops the reference the export holds on a toolkit object and clears the pointer.
template <typename T>
static void drop_reference(T*& object)
{
    // Clearing the pointer lets a release be repeated, as when the reset follows the release at
    // the end of an export.
    if (object) object->unref();
    object = nullptr;
}

void release_jt_export_nodes()
{
    drop_reference(export_root_node);
    drop_reference(export_part_table);
    drop_reference(export_entity_table);
    drop_reference(external_part_table);
    free_detail_node_table();
    delete instance_name_list;
    instance_name_list = nullptr;
    // The unique-he_id table of the solids lives as long as the tree that the PMI links use.
    free_solid_table();
}

void reset_jt_export_state()
{
    release_jt_export_nodes();
    std::free(output_jt_path);
    output_jt_path = nullptr;
    for (int k = 0; k < 6; ++k) model_extents[k] = view_extents[k] = 0;
    jt_file_version[0] = jt_file_version[1] = 0;
    output_units_code = 0;
    max_he_id = 0;
    gco_block_at_export = nullptr;
    gco_block_count_at_export = 0;
    failed_face_count = 0;
    structure5_flag = per_part_flag = subnode_flag = 0;
    name_sanitising = root_name_sanitised = 0;
}
