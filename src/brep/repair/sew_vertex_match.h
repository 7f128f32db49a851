// Vertex matching of the face sewing: the end vertices of the free edges are matched within the
// sewing tolerance through a uniform grid over their box (or a linear search), and each group of
// matched vertices is merged into its first vertex.
#pragma once

#include "model/gco_block.h"

// Matching tables over a vertex list of n entries; the caller allocates each array with n
// entries.
struct sew_match_tables {
    int nrep;          // representatives: vertices that matched no earlier representative
    int* rep_pos;      // [k < nrep] vertex-list position of representative k
    int* match;        // [i < n] -1 for a representative, else the list position of its one
    int* match_count;  // [k < nrep] how many list vertices matched representative k
};

// Matches the list vertices in order against the representatives made so far: a vertex within
// tol (distance at most tol) of one becomes its match, else a new representative. A grid of up
// to 100 cells per axis serves the search; where the box is flat on an axis (cell below 1e-5) or
// a grid allocation fails, a linear search over the representatives in order gives the same
// matches. Traces "Vertex %d matched to vertex %d\n".
void match_sew_vertices(gco_data* entries, const int* vertex_list, int nvertices, double tol,
                        sew_match_tables* tables);

// Moves the edges of every matched vertex to its representative (a closed edge twice), frees
// the matched vertex's slot (he_id -999), refits the representative's position from its edges
// and drops the freed vertices from the list (*nvertices updated). edge_buffer is the initial
// room of the merged edge list. 0; 1003 when an allocation fails; 1004 when an edge of a matched
// vertex has neither end at it.
int merge_matched_vertices(gco_data* entries, int* nvertices, int* vertex_list, int edge_buffer,
                           const sew_match_tables* tables);
