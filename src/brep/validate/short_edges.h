// Short edges of a B-rep solid: the length test, the collapse of an edge into one of its end
// vertices, and the merge of two coincident vertices.
#pragma once

#include "model/gco_block.h"

// 1 when the edge is shorter than tol (the polyline of its vertices and three curve points),
// 0 when not, -1 when its curve cannot be evaluated.
int is_short_edge(gco_data* entries, int edge_id, double tol);

// Collapses the edge: vertex_id (one of its ends) is merged into the other end, the edge leaves
// the loops of its faces (or becomes a degenerate edge or a vertex loop where the remaining
// vertex sits on a pole of the face's surface), faces made of this edge alone go, and the
// edge's curve is deleted. 0, or -1 when refused (nothing changed but faces already deleted).
int delete_short_edge(gco_block* block, int edge_id, int vertex_id);

// Merges vertex `merge` into vertex `keep` (same solid, no farther apart than tol): its edges
// and the vertex loops of the solid's faces that held it name `keep`. 0 (also for one vertex),
// or -1.
int merge_coincident_vertices(gco_data* entries, int keep, int merge, double tol);
