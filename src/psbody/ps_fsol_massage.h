// Massage of facetted solids (fsol) before they become B-rep: the topology check with the
// merging of short edges and the deletion of collapsed facets, and the passes that move points
// and redefine facets until every facet is planar. Works on the solid in place; keeps no state.
// Tolerances are multiples of `scale_factor`. Messages go to the progress file.
#pragma once

#include "model/fsol_records.h"

// The entry: one topology check (short edges 5e-8 x scale), then up to four passes each
// followed by a check (1e-8 x scale). 0 when the last pass snapped nothing (or found nothing to
// adjust), 1 when the fourth pass still asked for another, -1 when a check after a pass failed,
// and the first check's own non-zero result (-1 or -2) when it failed (no pass runs then).
int massage_fsol_ps(fsol* solid);

// Sorts and compares the directed edge uses, reports points that no loop uses and merges the
// edges shorter than `tolerance`. The error flag (0 or -1) plus the merge's result; -1 at once,
// without merging, when a loop uses one point twice in a row or names a point outside the solid.
int check_fsol_topology(fsol* solid, double tolerance);

// Deletes the removed points (each merged into its kept point, removed < kept), renumbers the
// points, removes repeated points from the loops and deletes the facets that collapse.
// 0, or -1 when a collapse would leave a facet with a second loop (non-manifold).
int merge_fsol_short_edges(fsol* solid, int count, int* removed, int* kept);

// Deletes the listed facets, filling their slots from the end of the facet array. 0.
int delete_fsol_facets(fsol* solid, int count, int* facets);

// Stable sort of the pairs (first[i], second[i]) ascending by the first value.
void sort_point_pairs(int count, int* first, int* second);

// Euclidean distance between points a and b of the solid.
double fsol_point_distance(const fsol* solid, int a, int b);

// One massage pass: 0 when nothing was snapped (or nothing to adjust), 1 when a point was
// snapped onto a neighbour and another pass is wanted.
int massage_fsol_pass(fsol* solid);

// 0 when every point of every facet lies within `tolerance` of its facet's plane (through the
// first point of the first loop, with the stored normal), -1 at the first point that does not.
int check_fsol_facet_planarity(const fsol* solid, double tolerance);
