// Vertex disconnection of the face sewing: a vertex whose edges form separate fans around it
// (face sets that only touch at the point, joined by the vertex matching) is split so that every
// fan has a vertex of its own.
#pragma once

#include "model/gco_block.h"

// The edge next to edge x at vertex v in the loops of face_id: the entry before x's use when v
// lies at the start of the use in loop order, else the entry after it (degenerate entries
// skipped, cyclic in the domain); x itself for a domain of x alone. v is x's end when it is
// only x's vertid[1], or for a closed x when side is 1. occurrence 1 asks for the face's second
// use of x (a seam), the first when there is no second. 0 with *neighbour; -1 when v is no end of
// x, the face has no domains, a domain without entries is met first, or x is not in the face.
int find_loop_edge_at_vertex(gco_data* entries, int face_id, int x, int v, int occurrence, int side,
                             int* neighbour);

// Splits every vertex of the list whose edges form more than one fan: each fan but the last
// moves to a new vertex (a copy of the vertex at the same place, slot from
// find_free_block_slot at *cursor). 0; 1003 when the block cannot grow or a work array or
// record cannot be made; 1007 when a loop walk fails.
int disconnect_sew_vertices(gco_block* block, int nvertices, const int* vertex_list, int* cursor);
