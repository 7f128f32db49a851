// Work records of one massage pass over a facetted solid: one record type for points and
// facets, and the point and facet routines that the pass, the parallel-facet step, the freeing
// of over-constrained points and the split of points on four or more planes share.
#pragma once

#include <vector>

#include "model/fsol_records.h"

// Point record: position = the point's new position; direction = line direction (kind 2) or
// plane normal (kind 3); kind 0 free, 1 off a facet plane, 2 on a line, 3 on a plane, 5 to be
// split or over-constrained; list = the facets using the point (one entry per use); second =
// flags parallel to list (1: the point lies off that facet's plane).
// Facet record: position = plane point; direction = plane normal; kind 0 untouched, 1 plane
// settled, 3 triangle to get a plane through its points, 4 four-point facet to keep or split;
// list = the facet's points (all loops one after the other); second = parallel neighbours.
struct massage_record {
    double position[3];
    double direction[3];
    int kind;
    std::vector<int> list;
    std::vector<int> second;
};

using massage_records = std::vector<massage_record>;

// Fills the point and facet records from the solid. 0.
int build_massage_records(const fsol* solid, massage_records& points, massage_records& facets);
// Releases both record arrays.
void free_massage_records(massage_records& points, massage_records& facets);

// Right-handed unit normal of p0, p1, p2; -1 when a side from p0 is shorter than 1e-8 or the
// sine of the corner is below 1e-8.
int triangle_normal(const double* p0, const double* p1, const double* p2, double* normal);
// Plane of a facet record of three points through their work positions. 0 or -1.
int define_triangle_facet(const massage_records& points, massage_record& facet);
// Keeps a four-point facet that is still planar within 2 x tolerance, else splits it into two
// triangles from its flattest corner (the new one at the end of the facet array). 0 or -1.
int define_quad_facet(fsol* solid, massage_records& facets, massage_records& points, int facet, double tolerance);
// Common point of the planes of facets a, b, c, with the fall-backs for a parallel pair; the
// position in `position` is read and on success replaced. 0 or -1.
int intersect_point_planes(massage_records& facets, const massage_records& points, int a, int b, int c,
                           double* position, int point);

int fix_point_on_two_planes(const massage_records& facets, int a, int b, massage_record& point);
int fix_point_on_three_planes(massage_records& facets, massage_records& points, int point);
int fix_point_facets(massage_records& facets, massage_records& points, int point);
int fix_point_on_main_planes(massage_records& facets, massage_records& points, int point);
int classify_point_planes(massage_records& facets, massage_records& points, const fsol* solid, int point);
// 0, or non-zero when the point's new position was snapped onto a loop neighbour.
int snap_moved_point(const fsol* solid, massage_records& points, int point, double squared_move);

// Appends a point (returns its index) or a one-loop facet (returns its index) to the solid,
// growing its arrays; -1 when memory runs out.
int append_fsol_point(fsol* solid, const double* position);
int append_fsol_facet(fsol* solid, const int* points, int count, const double* normal, int colour);

// Position in the loop array of `facet` of the first occurrence of `point` (the index of the
// entry), with the points before and after it in its loop; -1 when absent or without loops.
int find_loop_point(const fsol_facet& facet, int point, int* previous, int* next);

// Two unit normals count as parallel when | |cos| - 1 | is within `tolerance`.
bool normals_parallel(const double* a, const double* b, double tolerance);

// Parallel-facet step of a pass (groups of connected parallel facets made coplanar). 0, or a
// negative sum of failures.
int process_parallel_facets(massage_records& points, massage_records& facets, fsol* solid, double tolerance);
// Frees point P from facet F (corner cut or a new point in F). 0 or -1.
int free_overconstrained_point(fsol* solid, massage_records& facets, massage_records& points, int point, int facet,
                               double tolerance);
// Replaces a point on four or more planes by corner points. 0 or -1.
int split_type5_point(massage_records& facets, massage_records& points, fsol* solid, int point);
