// The JT node tree of a prepared gco block: one node per standalone ditto and, recursively,
// per ditto inside its detail (an assembly node for a detail that holds dittos, part nodes for
// a leaf detail, an instance for a detail written before), and the part of the block's
// standalone geometry under the root.
#pragma once

#include "model/gco_block.h"
#include "platform/jtk/jtk_exporter.h"

class Generic_Str_List;

// Identifier of the geometry parts made for the block's standalone geometry.
const int JT_GEOMETRY_PART_ID = 99;
// Visibility filters of the geometry passes: every entry, visible entries, hidden entries.
enum { GEOMETRY_FILTER_ALL = 0, GEOMETRY_FILTER_VISIBLE = 1, GEOMETRY_FILTER_HIDDEN = 2 };

// Writes the node of the ditto under `parent` and every ditto below it. The file-name texts,
// configuration, exporter, output directory and base name are handed to the part writers.
// Returns the last result of the writers called; 0 when the ditto's detail is dead.
int put_ditto_node(gco_block* block, int ditto_id, JtkHierarchy* parent, int source_system, JtkPartTable* part_table,
                   JtkEntityTable* entity_table, Generic_Str_List* name_list, void* reserved,
                   JtkPartTable* external_table, const char* file_name_a, const char* file_name_b, JtkConfig* config,
                   JtkCADExporter* exporter, const char* output_directory, const char* base_name);

// Instance of the node of detail record `record` under `parent`, placed by `transform`,
// identified by the ditto, reported with `name`. add_part_instance returns 1.
void add_assembly_instance(gco_block* block, int ditto_id, const char* name, int record, JtkHierarchy* parent,
                           const float* transform, const char* file_name_a, const char* file_name_b);
int add_part_instance(gco_block* block, int ditto_id, const char* part_name, int record, JtkHierarchy* parent,
                      const float* transform, const char* file_name_a, const char* file_name_b);

// Writes the block's standalone geometry into a part under the root ("<root>_geom", or named
// like the root when the block has no standalone ditto; "<root>_invis_geom" for hidden
// geometry with the layer filter). Sets *status to 0. Returns 1, or 0 when there is nothing
// to export.
int put_top_geometry_part(gco_block* block, JtkHierarchy* root, int design_time, int* status);

// 1 when no live ditto of the block is standalone.
int has_no_top_level_ditto(gco_block* block);

// atoi of the first MTIME attribute of the entry; 0 without one.
int get_mtime_attribute(gco_data* items, int gco_id);

// The 16-value JT transform of a ditto: scale times rotation in rows 0-2, translation in
// 12-14, 0 at 3, 7, 11 and 1 at 15.
void ditto_jt_transform(const struct ditto* instance, float* transform);
