// Run-wide state of one JT export: the root node and the tables the node writers fill, the
// root JT file path, the output units, the extents and the flags that the export driver
// derives from the exporter and the block before the tree is written. The driver resets
// them at the start of each export; the node writers and the naming routines read them.
#pragma once

#include "jtout/geometry/jt_brep_writer.h"
#include "model/gco_block.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdio>

class Generic_Str_List;

// One detail that already has a JT node: the node of an assembly detail, or the last part
// node of a leaf detail.
struct detail_node_record {
    int detail_id;
    int made;        // 1 once the record's node exists
    char* name;      // owned node name
    JtkHierarchy* node;
};

struct detail_node_table_t {
    detail_node_record* records;  // owned
    int count;
    int capacity;
};

extern JtkHierarchy* export_root_node;
extern detail_node_table_t detail_node_table;
extern Generic_Str_List* instance_name_list;
extern JtkPartTable* export_part_table;
extern JtkEntityTable* export_entity_table;
extern JtkPartTable* external_part_table;
extern double model_extents[6];
extern double view_extents[6];
extern int jt_file_version[2];     // [0] exporter version code, [1] entry count when the tree starts
extern int output_units_code;      // JT units code of the output
extern int max_he_id;              // largest he_id before the tree is written
extern char* output_jt_path;       // owned: full path of the root JT file, null when none
extern gco_block* gco_block_at_export;
extern int gco_block_count_at_export;
extern int failed_face_count;
extern FILE* xt_timing_file;     // timing file of the solid body builder, or null

// Flags the driver derives for the node writers.
extern int structure5_flag;        // the exporter's structure is 5
extern int per_part_flag;          // the exporter's structure is 4 (PER_PART)
extern int subnode_flag;           // SUBNODE handling of former leaf details
extern int name_sanitising;        // the exporter's "Name Sanitize" option is on
extern int root_name_sanitised;    // the last sanitising of the root file name changed it

// Attribute that marks a detail that held no ditto before groups became details.
const int ATTR_KEY_ORIGINAL_LEAF = 40005;

// 1 when gco_id is an entry of the block with a header and an he_id of 0 or more, else 0.
int is_live_entry(const gco_block* block, int gco_id);

// Warnings counted during the export: jt_warning_count, kept by the geometry writer's state.

// Detail table operations. A new record {detail, made 1, copy of the name, no node} is
// appended (the table grows by 10 records when fewer than two free ones remain); its position,
// or -1 when no room can be had. Positions stay valid while the table grows; record pointers
// do not. find returns the position of the last made record of the detail, or -1. clear
// empties the table; free also releases its storage.
int add_detail_node_record(int detail_id, const char* name);
int find_detail_node_record(int detail_id);
void clear_detail_node_table();
void free_detail_node_table();

// Drops the export's references on the root and the tables and frees the instance name list
// (the end of an export; output_jt_path and the other values stay for the run's reports).
void release_jt_export_nodes();

// Resets every value above to its state before an export (tables released, path freed).
void reset_jt_export_state();
