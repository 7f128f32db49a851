// Edge-edge widths of a face's edge uses: how closely a use's curve runs along the edge that
// meets it at one of its ends (a spike, where the loop runs out along an edge and straight back
// along its neighbour, is narrower than the tolerance).
#pragma once

struct gco_block;

// The edge that meets edge_id at vertex_id in the face's loops. 0 with *neighbour, -1 when the
// vertex is not an end of the edge, a domain has no entries or no neighbour is found.
int find_loop_neighbour_edge(gco_block* block, int face_id, int edge_id, int vertex_id, int* neighbour);

// The smaller of the widths at the two ends of the use at entry l: the largest distance of the
// use's samples from the neighbour there, or 2 tol where the use leaves the neighbour, its feet
// leave the neighbour's interval or another edge of the face lies between them. A negative l
// gives 0 with width 0. 0, or -1 when entry l holds no edge or its curve cannot be sampled.
int measure_edge_edge_width(gco_block* block, int face_id, int l, double tol, double* width);
