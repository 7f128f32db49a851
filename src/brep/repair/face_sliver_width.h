// Width of a sliver face: the largest distance across the face between the side that runs away
// from its sharpest corner and the side opposite it, measured until the two sides meet again.
#pragma once

struct gco_block;

// Walks backwards from entry b of domain d (at most the domain's entry count) and projects p
// onto each edge that is not on the curve of entry a's edge; a foot strictly inside the edge's
// interval nearer than *best lowers *best and records the entry in *entry. A short entry ends
// the walk; a distance below tol ends it too. 1 when *best was lowered, else 0.
int find_nearer_loop_edge(gco_block* block, int face_id, int a, int d, int b, const double* p,
                          const int* short_flags, double tol, double* best, int* entry);

// The sliver width of the face at tolerance tol, walking from corner entry w (w < 0: the
// sharpest corner of the outer loop). *width is 2 tol as soon as the face proves wider than tol
// anywhere, or when a corner opens. 0, or -1 when a loop step, interval or evaluation fails.
int measure_face_sliver_width(gco_block* block, int face_id, int w, double tol, double* width);
