// Trimming an edge's curve so that it starts and ends at the edge's vertices: conic angles, the
// points of a one-segment string, or a pcurve's trim range (a closed pcurve is cycled when the
// vertex parameters come in the wrong order).
#pragma once

struct gco_block;
struct pcurve;

// By the curve type of edge edge_id. 0; -1 for an id that is not an edge of the block, a curve
// that is no conic, string or pcurve, or the failure of the type's trim.
int trim_edge_curve_to_vertices(gco_block* block, int edge_id);
int trim_conic_edge_to_vertices(gco_block* block, int edge_id);
int trim_string_edge_to_vertices(gco_block* block, int edge_id);
int trim_pcurve_edge_to_vertices(gco_block* block, int edge_id);

