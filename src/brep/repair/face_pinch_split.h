// Face loops rebuilt around a pinch vertex: the outer loop touching itself becomes two faces
// (or keeps one loop through the vertex when a lobe is turned inside out), and two loops
// touching each other become one. Lobes are told apart by their signed areas in the surface's
// parameter plane.
#pragma once

struct gco_block;
struct gco_data;

// Splits the face at the pinch of its outer loop between the sides (A1 ends and B1 starts at
// V1, A2 ends and B2 starts at V2; positions in the outer loop). Inner loops go with the face
// whose new outer loop holds them; a loop no test point decides stays with the face that was
// split. 0 (split, or only the vertices merged), -1 on refusal or failure.
int split_face_at_outer_loop_pinch(gco_block* block, int solid_id, int face_id, int a1, int a2, int pa1, int pb1,
                                   int pa2, int pb2, double tol);

// Joins domains d1 < d2 of the face into one loop at the pinch (positions within each domain,
// running positions over the face). 0 or -1.
int join_face_loops_at_pinch(gco_data* entries, int face_id, int d1, int d2, int a1, int pa1, int ra1, int b1,
                             int pb1, int rb1, int a2, int pa2, int ra2, int b2, int pb2, int rb2, double tol);

// 0 when (u, v) point lies inside the counter-clockwise polygon of count (u, v) pairs, else -1.
int point_in_uv_polygon(int count, const double* points, const double* point);

// Splits domain d (an inner loop) at its pinch: the lobe with the negative signed sum becomes a
// new face of one loop, the other stays as the inner loop. Two positive lobes only get their
// vertices merged when one has exactly two entries; two negative lobes are refused. 0 or -1.
int split_face_at_inner_loop_pinch(gco_block* block, int solid_id, int face_id, int d, int a1, int a2, int pa1,
                                   int pb1, int pa2, int pb2, double tol);
