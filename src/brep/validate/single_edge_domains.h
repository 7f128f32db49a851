// One-edge loops: a loop made of one closed edge gets a second edge and a vertex at the
// middle of the edge curve, in this face and in the face across the edge.
#pragma once

#include "model/gco_block.h"

// Splits every domain of face_id holding exactly one use of a real edge, using the entries
// count (second curve half), count + 1 (new edge) and count + 2 (new vertex) per split and
// advancing count by 3. 0, or -1 after its message.
int split_single_edge_domains(gco_data* entries, int face_id, int* count);
