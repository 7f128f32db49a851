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

struct face;

// Whether the outer loop passes twice through one vertex and falls apart there into two
// regions of the same orientation in the surface's parameter plane. 1 with the edge that starts
// the loop at the second pass, the one at the first pass and the vertex; 0 when it does not
// split; -1 on failure. A simple curvelist made for the test is freed again.
int find_face_split_domains(gco_block* block, int face_id, int* edge1, int* edge2, int* vertex_id);

// Frees the uv curves of the face when `built` says they were made for the split-domain test.
void free_split_domain_work(face* f, int built);
