// Short edges and thin two-edge faces of one B-rep body, cleaned up before the body is sewn or
// offset: edges shorter than the tolerance are collapsed, and a face left with one loop of two
// edges that run within the tolerance of each other is removed, its neighbour taking its place.
#pragma once

struct gco_block;

// Deletes every edge of the body shorter than tol (ends closer than tol and the curve within tol
// of its start at its quarter points), refits the remaining vertex, and collapses each face the
// edge bounded that is left with one domain of two edges. Failed deletions are reported with
// "Error in deletion of short edge %d\n" and the scan goes on. Always 0.
int delete_short_edge_thin_check(gco_block* block, int body_id, double tol);

// collapse_thin_two_edge_face on every face of the body with one domain of exactly two edges.
// Always 0.
int process_two_edge_faces(gco_block* block, int body_id, double tol);

// Removes face_id when its only domain holds two edges A and B whose curves lie within 1.01 tol
// of each other with overlapping parameter ranges: A's use in the neighbouring face goes to B (or
// B drops the face when A is free), and A, its curve, the face and its surface are deleted.
// Always 0, whether or not the face was removed.
int collapse_thin_two_edge_face(gco_block* block, int body_id, int face_id, double tol);
