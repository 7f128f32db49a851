// Names of what the JT side writes: the root JT file path with the name-sanitising setup,
// the external detail naming check and the renaming of the root after it, the JT node name
// of every ditto, and the output units with the scaling of the block into them.
#pragma once

#include "model/gco_block.h"
#include "platform/jtk/jtk_exporter.h"

#include <string>

// Size of the caller's buffer for a node name (names are cut to fit).
const int JT_NODE_NAME_SIZE = 1024;
// Combined length of a node name and its expansion from which the expansion is refused.
const int JT_EXPANDED_NAME_LIMIT = 510;

// Reads the exporter's "Name Sanitize" (45) and "Update Change Parts" (33) settings into the
// run's sanitising object (setting option 52 when updates are checked) and builds
// `output_jt_path` from the output path: "<directory>/<root file name>.jt", the directory "."
// (or the configuration file's output directory) when the path has none; the root file name is
// the base name, with "." and the extension unless it is "jt" in any case, sanitised when
// sanitising is on. Without a base name `output_jt_path` stays null.
void setup_name_sanitising(JtkConfig* config, JtkCADExporter* exporter, const char* output_path);

// 0 when the external detail naming file holds no mapping (a counted error), else 1.
int check_external_detail_naming(JtkConfig* config, JtkCADExporter* exporter, const char* output_path);

// Renames the root and `output_jt_path` after the external naming table (not for a sub-part).
void rename_root_by_external_naming(gco_block* block, JtkHierarchy* root);

// Fixes the output units when unset (25.4 for source-system code 119, else units_factor) and
// returns their JT units code, also stored in `output_units_code`.
int compute_output_units_code(gco_block* block);

// Brings the block into the output units and divides scale_factor by units_factor. 0, or -2
// when scaling the block fails.
int scale_output_units(gco_block* block);

// JT units code and name ("MILLIMETERS", "INCHES", ...) of a length unit given in millimetres
// per unit, each matched within 0.1; 0 and "UNKNOWN" for any other unit. `name` may be null.
int units_name_and_code(double mm_per_unit, const char** name);

// Node name of a ditto's detail into `name` (JT_NODE_NAME_SIZE characters): from the external
// naming table, the ditto's TAG (use_instance_names), the detail's MPARTNAME file name (with
// cad_extension; source-system code 119 switches it on), a hybrid JT reference, or the
// detail's TAG; expanded with an assembly file name with expand_node_names. `*status` takes
// the result of the last file-name split.
void jt_node_name(gco_data* items, int ditto_id, char* name, int source_system, int* status);

// 1 when the external naming table names the detail (the name is written), else 0.
int external_assembly_node_name(gco_data* items, int detail_id, char* name);

// A name unique in the run from the ditto's own last TAG (else last MPARTNAME): the first use
// gives the name itself, later uses "<name>-<count>". `name` is unchanged when the ditto has
// neither; `*status` becomes 1 when a name was made.
void unique_jt_node_name(gco_data* items, int ditto_id, char* name, int* status);

// Empties the run's unique-name lists and the cached expansion name.
void reset_jt_node_naming();

// Directory, base name and extension of a path as texts (empty where the path has none).
// Returns the result of split_file_path.
int split_path_parts(const char* path, std::string* directory, std::string* base, std::string* extension);

// The name passed through sanitize_node_name (unchanged without the run's sanitising object);
// *changed (when given) becomes 1 when it changed, else 0.
std::string sanitised_node_name(const std::string& name, int* changed);

// The first (last) text value of the entry's attributes named `attribute_name`, or null.
// The text belongs to the entry.
const char* first_named_text_attribute(gco_data* items, int gco_id, const char* attribute_name);
const char* last_named_text_attribute(gco_data* items, int gco_id, const char* attribute_name);
