// Services the JT export driver runs on the whole block around the tree: the group print, the
// duplicate group name test, the merge of open solids named alike, unique he_ids with the
// solid table, one JT layer per layer number and the STEP BOM output.
#pragma once

#include "model/gco_block.h"

// One face or edge of a solid in the solid table.
struct solid_element {
    int gco_id;
    int he_id;
    char flag;             // set once the body builder has used the he_id
    int value;             // capacity of further_he_ids
    int count;             // further he_ids given out
    int* further_he_ids;   // filled by the body builder; null here
};

struct solid_record {
    int gco_id;
    int he_id;
    int face_count;
    int edge_count;
    solid_element* faces;  // owned
    solid_element* edges;  // owned
};

// The run's solid table (closed by a record with gco id and he_id -1), or null when none.
const solid_record* get_solid_table();
void free_solid_table();
// The row of the solid with this he_id (-1 when none), and the he_id to store for one more use
// of a face (type 25) or edge (24) of that row; see ps_he_id_table_hooks.
int solid_table_find_row(int solid_he_id);
int solid_table_make_unique(int type, int row, int he_id);
void solid_table_visit_row(int row, void (*visit)(int he_id, void* data), void* data);

// The run's largest he_id counter and highest free layer number.
extern int largest_he_id_counter;
extern int highest_layer;

// Prints a group and, recursively, its member groups (4 blanks per level, any depth).
void print_group_tree(gco_data* entries, int group_id, int depth);
// 1 when two groups carry the same TAG name, else 0.
int has_duplicate_group_names(gco_block* block);
// Merges every live open solid into the first earlier one of the same TAG name (the faces of
// all its shells join the kept solid's first shell). 1 when any solid was merged, else 0.
int merge_open_solids_by_name(gco_block* block);
// The largest he_id of all entries, -1 for an empty block.
int largest_he_id(gco_block* block);
// Renumbers clashing he_ids of solids, faces and edges and rebuilds the solid table (only
// when the block holds a live B-rep solid and a dimension2).
void make_he_ids_unique(gco_data* entries, int count);
// 1 with the face's gco id and its solid's when a face of the solid table has the he_id;
// 0 otherwise (the face id then -1), or 0 untouched without a table.
int find_face_in_solid_table(gco_block* block, int he_id, int* face_id, int* solid_id);
// Makes one JT layer per distinct layer number of the block and sets highest_layer.
void create_block_layers(gco_block* block);
// Writes the block to a temporary GCO file and runs the STEP BOM converter on it. 1 when the
// converter ended with exit code 0, else -1.
int write_step_bom(gco_block* block, const char* stepbom_file);
