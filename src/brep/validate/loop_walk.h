// Walking a face loop from one edge use to the next or previous one that holds an edge,
// passing over a vertex-loop or degenerate entry (at most one at a time). The entries of
// domain d run from first to last (global indices into the face's edgeptr).
#pragma once

struct face;

// 0 with the next entry in *next, -1 when none can be found.
int find_next_loop_edge(const face* f, int i, int d, int first, int last, int* next);
// 0 with the previous entry in *prev, -1 when none can be found.
int find_previous_loop_edge(const face* f, int i, int d, int first, int last, int* prev);
