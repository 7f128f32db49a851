// The JT part of each leaf ditto (a detail without further dittos) and the "_geom" part of a
// sub-assembly's own geometry, with their B-rep containers, layers, properties, file names,
// materials and library-parts records.
#pragma once

#include "model/gco_block.h"

class Generic_Char_List;
class JtkAssembly;
class JtkHierarchy;
class JtkPart;
class JtkPartTable;

// The next JT layer number for a product-structure node (first value from the layer pass).
extern int product_structure_layer;
// The "_geom" part made last by put_assembly_detail_geometry_zir (null while one is made).
extern JtkPart* last_geometry_part;

// Makes the leaf part of the ditto and hands the detail's geometry to the sub-part builder;
// the parts to hang under the parent come back in `part_table` and `part_names`.
// *result_out gets the result (0); returns it.
int put_leaf_detail_zir(gco_block* block, int ditto_id, int detail_id, const char* node_name,
                        JtkHierarchy* parent_node, JtkPartTable* part_table, Generic_Char_List* part_names,
                        JtkPartTable* hybrid_table, int* result_out);
// Writes the loose geometry of a sub-assembly detail into "<node>_geom" below the assembly
// node (and, with layer filtering, the hidden geometry into "<node>_invis_geom"). Returns 0.
int put_assembly_detail_geometry_zir(gco_block* block, int ditto_id, int detail_id, JtkAssembly* assembly_node,
                                     int* result_out);
// The ditto's 1-based position in the run's library instance list (appended when new).
int get_library_part_instance_id(int ditto_id);
// Appends the part's input file and JT file to the library-parts file when recording.
void record_library_part(gco_block* block, int ditto_id, int detail_id, const char* jt_name);
// Creates the next product-structure layer for the part and files it in the layer filters.
// `index` is a ditto's gco id, -1 the visible and -2 the hidden geometry part.
void add_product_structure_layer(gco_block* block, int index, JtkPart* part, JtkHierarchy* parent_node,
                                 const char* name);
// Empties the library instance list and the last geometry part (tests).
void reset_leaf_part_writer();
