// Collapsing an edge of a B-rep solid: one end vertex merges into the other, the edge leaves
// the loops of its faces (or becomes a degenerate edge or a vertex loop where the kept vertex
// sits on a pole of the face's surface), faces made of the edge alone go, and the curve goes.
// Also the merge of two coincident vertices and the removal of zero-length edges that keeps
// the repair work tables consistent.
#pragma once

#include "brep/fitting/fix_tables.h"
#include "brep/validate/short_edges.h"

struct gco_block;

// Collapses the edges of the tables whose ends and middle lie within 100 x fit_tol of each
// other, keeping the tables and lists consistent (they are compacted and the counts lowered).
// 0, or -1 when a vertex's edges array cannot be grown.
int delete_zero_length_edges(gco_block* block, double fit_tol, int* nedges, int* nverts, int nfaces,
                             vertex_data* vertex_table, edge_data* edge_table, face_data* faces,
                             int32_t* edge_list, int32_t* vertex_list);
