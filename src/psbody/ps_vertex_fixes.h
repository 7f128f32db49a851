// Vertex and short-edge fixes of a gco solid before it reaches the kernel (in the work block).
#pragma once

#include "model/gco_block.h"

// Mends degenerate pcurves of the solid's edges (with `fix_degen`) and recomputes each vertex
// from its edge curves. 0.
int fix_vertices_from_edges_ps(gco_block* block, int solid_id);
// Removes straight edges shorter than the tolerances of their vertices (VERTEX_TOL times the
// factor); 0, or -1 when the removals deleted the solid itself.
int remove_short_edges_ps(gco_block* block, int solid_id, int pstolmodel_value);
// Merges the vertices of the solid's edges that coincide within 1e-5 mm (a reader that gives
// every edge its own end vertices); the kernel's one-call topology needs each corner once. The
// number of vertices merged away.
int merge_coincident_solid_vertices_ps(gco_data* entries, int solid_id);
