// Edges running through a degenerate point of their face's surface (a pole of a sphere, the
// apex of a surface of revolution, a collapsed side of a parametric surface) are split there,
// in this face and in the face across the edge, so that a vertex lies at the point.
#pragma once

#include "model/gco_block.h"

struct face;

// Splits the face's edges at the degenerate points of its surface; every split writes the new
// edge at count, the second curve half at count + 1 and the vertex at count + 2, and advances
// count by 3. 0, or -1 after its message.
int split_face_edges_at_degenerate_points(int face_id, gco_data* entries, int* count);

// Free entries a face needs behind count before it is split: each of its uses is split at most
// once per degenerate point (three at most), and a split adds a use here and in the face
// across, three entries each time.
int degenerate_split_room(const face* f);

// 0 when the edge curve of the use at `position` stays clear of the degenerate sides of the
// face's surface on both sides of t (extents t0..t1), else -1.
int check_split_param_off_poles(gco_data* entries, int face_id, int position, double t, double t0, double t1, int du,
                                int dv, const double* box);
