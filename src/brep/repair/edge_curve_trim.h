// Trimming an edge's curve so that it starts and ends at the edge's vertices: conic angles, the
// points of a one-segment string, or a pcurve's trim range (a closed pcurve is cycled when the
// vertex parameters come in the wrong order), and the cycling of a closed pcurve on its own.
#pragma once

struct gco_block;
struct pcurve;

// By the curve type of edge edge_id. 0; -1 for an id that is not an edge of the block, a curve
// that is no conic, string or pcurve, or the failure of the type's trim.
int trim_edge_curve_to_vertices(gco_block* block, int edge_id);
int trim_conic_edge_to_vertices(gco_block* block, int edge_id);
int trim_string_edge_to_vertices(gco_block* block, int edge_id);
int trim_pcurve_edge_to_vertices(gco_block* block, int edge_id);

// A closed pcurve made to start at the point: *out receives a new pcurve covering one period from
// the point's parameter (owned by the caller), or null when cutting it failed. 0; -1 when the
// curve is not closed, the point cannot be projected or the curve cannot be joined to itself.
int reseat_closed_pcurve_at_point(pcurve* c, const double* point, pcurve** out);
