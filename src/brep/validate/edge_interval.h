// The parameter interval that an edge occupies on its curve: the curve's extents narrowed to
// the parameters of the edge's end vertices, unwrapped on closed curves and on arcs so that
// the start lies below the end.
#pragma once

struct gco_block;

// interval receives (start, end) in the curve's native parameter. 0; -1 when the edge id is
// not an edge of the block, its curve is not a curve entry of the block, or the curve's
// extents cannot be found (interval then (0, -1), which callers read as "the whole curve").
// A pcurve's trim is switched off while the vertices are projected and always restored.
int get_edge_curve_interval(gco_block* block, int edge_id, double* interval);
