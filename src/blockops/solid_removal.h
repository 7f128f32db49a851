// Block passes over B-rep solids: removal of tiny solids from details, groups and the top
// level, removal of the inner (void) shells of closed solids, and the reversal of every face
// of a solid.
#pragma once

#include "model/gco_block.h"

// Removes every live B-rep solid (type 26 or 27) whose extent diagonal is at most
// `strip_value`: members of live details and groups leave the member list (the others keep
// their order) and are marked unused (he_id -1); standalone solids are marked unused.
void remove_tiny_solids(gco_block* block, double strip_value);

// Keeps only the first shell of a closed solid: the faces of the further shells are marked
// unused with their surfaces and, for each edge use with an edge id above 0, the edge, its
// curve and its two vertices; the shell count becomes 1 and the face list keeps its length.
// Returns 0.
int keep_outer_shell_only(gco_data* items, int solid_id);

// Reverses every face of every shell of a B-rep solid (type 26 or 27); other entries are left
// alone. Returns 2.
int reverse_solid_faces(gco_block* block, int solid_id);
