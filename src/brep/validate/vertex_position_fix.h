// Agreement of a vertex with the curves of its edges: every edge curve is trimmed to end where
// the vertex projects onto it, after the vertex has been moved to a better point found where
// the edge curves meet when some curve passes too far from it.
#pragma once

#include "model/gco_block.h"

// 0 when every trim succeeded (also when nothing moved); -1 when the entry is not a vertex, an
// edge of its list is unusable or the vertex cannot be projected onto one of the curves;
// otherwise the sum of the trims' non-zero results.
int fix_vertex_position_from_edges(gco_data* entries, int vertex_id, double tol);
