// Edge splitting of the face sewing: a free edge is split where the end vertex of another free
// edge lies on it (a T-junction across a gap), so that both sides of the gap end at the same
// vertices. Also the slot finder through which the sewing places new entities, and the box of
// an edge curve.
#pragma once

#include "model/gco_block.h"

// The first slot from *cursor up to (not including) *end that the sewing may reuse (he_id -999,
// or no header with he_id 0); else *end, which then rises by one. *cursor becomes the slot + 1.
void find_free_block_slot(gco_data* entries, int* cursor, int* end, int* slot);

// Widens box (six doubles, minima then maxima) by the curve held in the entry: conic, string or
// pcurve by their defining points; any other type makes the box (1, 1, 1, -1, -1, -1), empty.
void add_edge_curve_extent(const gco_data* curve_entry, double* box);

// Splits every free edge of the list (edges appended by the splits included) at each list vertex
// that lies within tol of its interior, farther than tol from both its ends; the second part
// becomes a new edge appended to the list (*nedges rises). The list must have room for the
// appended edges. 0; 1003 when the entry array cannot grow; 1005 when curve extents or the
// curve split fail; 1006 when an edge is missing from its face's loops; 1007 when the vertex's
// parameter on a uv curve, or the uv curve split, fails.
int split_edges_at_vertices(gco_block* block, int* nedges, int* edge_list, int nvertices, const int* vertex_list,
                            int* cursor, double tol);
