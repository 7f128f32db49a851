// Passes over the finished JT node tree: the referenced JT file names of the details, the
// SUBNODE marking below sub-assemblies, the export of every part node on its own, and the
// material overrides on every occurrence.
#pragma once

#include "model/gco_block.h"

class JtkCADExporter;
class JtkHierarchy;

// Sets MPARTNAME (and for the design TAG) of the entry's detail to the JT file name its part
// is written under. `entry` is a ditto, or 0 for the design; `output_path` has no extension.
void set_referenced_jt_file_name(gco_block* block, int entry, const char* output_path);
// Adds the property SUBNODE to every node below the sub-assembly node. 0.
int mark_sub_assembly_subnodes(JtkHierarchy* sub_assembly);
// Exports every part node of the tree as a JT file of its own, in its own coordinates. 0.
int export_part_nodes(JtkHierarchy* root, const char* folder, void* context, JtkCADExporter* exporter);
int export_node_to_path(JtkHierarchy* node, const char* folder, void* context, JtkCADExporter* exporter);
void export_part_node(JtkCADExporter* exporter, void* context, JtkHierarchy* node);
// Pairs every node with its gco entry (by the node's id) and binds the entry's material as an
// override on the node's path. 0.
int apply_material_overrides(gco_block* block, JtkHierarchy* root);
