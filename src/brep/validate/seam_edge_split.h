// Edges of a face on a closed surface cut where their uv curves cross the period lines of the
// surface (lower bound, middle, upper bound of each closed direction), in this face and in
// the face across the edge, and the uv curves moved into the parameter box.
#pragma once

#include "model/gco_block.h"

// Cuts the edges of the face whose uv curves cross a period line of direction dir (1 u, 2 v);
// lines holds umin, vmin, umid, vmid, umax, vmax. New entities go at count, below limit (the
// block's capacity: an edge whose cuts would pass it is refused). 0, or -1.
int split_face_edges_at_seam(gco_data* entries, int face_id, int* count, int limit, int dir, const double* lines);

// Splits the uv curve at global position slot (in loop `domain`) at its native parameters
// (ascending) and the edge with it: per split the new edge at next, the new vertex at next + 1
// and the second curve half at next + 2. *pieces starts as the number of parameters and drops
// by one for each parameter that gives no split. 0, or -1 after its message.
int split_face_edge_at_seam_params(gco_data* entries, int face_id, int* next, const double* lines, int* pieces,
                                   const double* params, int domain, int slot, int dir, double tol);

// Moves the uv curves at slot and slot + 1 by a period into the box where one lies wholly
// outside it. 0, or -1 after its message when the closure cannot be had.
int check_closed_surface_for_edge_split(gco_data* entries, int face_id, int slot);

// Splits the one-edge loops and, when uses were added, moves every uv curve into the box.
int prepare_closed_face_uv_curves(gco_data* entries, int face_id, int* count, int closed_u, int closed_v,
                                  const double* box);
