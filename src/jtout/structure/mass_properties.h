// Mass properties of JT part and assembly nodes (from the model's attributes, else from the
// solid kernel for the node's exact bodies) and the CADID map of the leaf instances.
#pragma once

#include "model/gco_block.h"

class JtkHierarchy;

// Sets the node's mass values and adds its mass properties for the design (0) or a detail.
// Masses are written in the output's mass unit (pounds for imperial output units). 0.
int put_mass_properties_zir(JtkHierarchy* node, gco_block* block, int gco_id);
// The only B-rep solid among a detail's items, or -1.
int detail_single_solid(gco_block* block, int gco_id);
// 1 with a newly allocated CADID name of the node, 0 for another kind of node.
int CadidName(JtkHierarchy* node, char** name);
// Room of each CADID path buffer of the tree walk, the terminating zero included.
const int CADID_PATH_ROOM = 1024;
// Extends the paths (mode 0) or writes the CADID lines of a ditto and its sub-instances
// (mode 1). The paths are buffers of CADID_PATH_ROOM bytes holding at most 1023 characters; a
// longer one ends the CADID output.
void write_cadid_entry(gco_data* entries, int gco_id, char* occurrence_path, char* cadid_path, int mode,
                       JtkHierarchy* node);
// Drops the run's memory of a started CADID file (tests).
void reset_cadid_file();
