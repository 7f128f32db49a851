// The JT file name of a part node: from the CAD reference attributes of its detail, the
// external detail naming table, ZIR_TESS_PATH, or the node name.
#pragma once

#include <string>

#include "model/gco_block.h"

class JtkHierarchy;
class JtkPartTable;

// `name` with every ".." component (between '/' or '\\' separators) written "_": a file name
// taken from a document then stays below the folder it is put in, whatever the document holds.
std::string jt_name_kept_below(const std::string& name);
// The name (without ".jt") of the file the exporter writes for a node named `node_name` when no
// file name is set on it: the name with every character a file name cannot hold (separators
// among them) written '_', so that it stays one name in the output folder.
std::string part_node_file_stem(const char* node_name);
// The leaf part's file name (and, for a hybrid JT reference, its name). Called only for a
// detail that has an attribute list.
void setJtFilename(gco_data* entries, int detail_id, const char* node_name, JtkHierarchy* part,
                   JtkPartTable* hybrid_table);
// The node's file name from EXT_REF_PART, REFASSYNAME and MPARTNAME (the last match wins, an
// MPARTNAME after a REFASSYNAME is passed over). Nothing for a detail without attributes.
void set_referenced_part_file_name(gco_data* entries, int detail_id, JtkHierarchy* node);
// The JT file name that the two routines above give the leaf part of the detail in this run
// (a structure-only run names it from the reference attributes; `assembly_only` then lets
// EXT_REF_PART, REFASSYNAME and MPARTNAME have the last word), or an empty text when the part
// keeps the exporter's file named after its node. Hybrid and part-script runs name no file here.
std::string leaf_part_jt_file_name(gco_data* entries, int detail_id);
// The assembly node's reference to its per-part script file: 1 when the script writer is
// active (whether or not a name was set), else 0.
int set_assembly_node_reference_name(const char* node_name, JtkHierarchy* node);
// The external name of "<base>.<extension>" (or of the base alone) from the external detail
// naming table, or null. The text belongs to the table.
const char* lookup_external_detail_name(const char* base_name, const char* extension);
// The table's JT file name of a name, or null. The text belongs to the table.
const char* make_external_jt_file_name(const char* name);

class JtkCADExporter;
// The node's JT file name by the exporter's structure: "<folder>/<name>.jt" per part,
// "<name>.jt" full shatter, nothing otherwise (names sanitised with the exporter's option 45).
// Nothing without export data or exporter. 0.
int set_node_jt_file_name(JtkHierarchy* node, const char* folder, const char* name, void* export_data,
                          JtkCADExporter* exporter);
// Exports the node as a monolithic file at the output path (per part: "<path>/<name>"). 0.
int export_sub_tree_as_jt(JtkHierarchy* node, const char* output_path, const char* name, void* export_data,
                          JtkCADExporter* exporter, const char* part_name);
// Exports the node (or, with `export_parts`, runs the part's child translation).
void export_jt_node(JtkCADExporter* exporter, JtkHierarchy* node, const char* name);
