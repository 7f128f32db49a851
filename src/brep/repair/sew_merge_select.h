// Edge merge selection of the face sewing: among free edges that join the same vertices, which
// pairs are one edge seen from both sides of a gap. Two edges are tested by their end points,
// tangents and the largest distance between their curves; closed edges at one vertex and larger
// groups are paired by their tangents, several candidates by the side their faces lie on.
#pragma once

#include "model/gco_block.h"

// Tests pair {A, B}: 1 merge (the curves within tol), 0 no merge (*offset the largest distance
// of A's samples from B's curve), 1008 when the vertices differ or the ends lie farther than
// tol apart or their tangents oppose, 1005 when a projection or evaluation fails, or a code of
// sample_curve_points. *offset starts at 100 tol.
int check_sew_edge_pair(gco_data* entries, const int* pair, double tol, double* offset);

// Pairs the closed edges of a group (all at one vertex) that run round the same curve either
// way and merges each pair. 0; 1008 when an edge matches more than one other (that edge and
// the rest stay unmerged); 1005, 1003 or a measuring code.
int merge_closed_sew_edges(gco_data* entries, const int* group, int count, double tol);

// Pairs the edges of a group of three or more between the same two vertices (dirs +1 along the
// first edge, -1 against it) by their tangents and curve distance and merges the pairs; several
// partners of one edge go to check_merge_edges_offset. 0, or the first failure's code.
int merge_sew_edge_group(gco_data* entries, const int* group, const int* dirs, int count, double tol);

// Merges the first edge with the partner whose face lies most nearly on the same side (the side
// vector surface normal x tangent at the first edge's middle), then the next remaining edges in
// the same way. 0; 1005 on an evaluation failure; 1009 when a side vector cannot be formed; a
// code of the merge or the measures.
int check_merge_edges_offset(gco_data* entries, const int* group, const int* dirs, int count, double tol);
