// Polygon triangulation: planar facets with any number of points and with holes are cut
// into triangles. Each facet is mapped into a 2-D frame in its plane, its holes are joined
// to the outer loop by bridges, and the single loop left is cut by ear cutting (with a
// dedicated split for four-point loops and clean-up of near-coincident points and spikes).
#pragma once

#include <array>
#include <vector>

using triangle_indices = std::array<int, 3>;

// Cuts one closed 2-D loop of n points into triangles appended to `triangles` (vertex
// indices taken from `indices`), keeping the loop's orientation. `points` holds 2 x n
// doubles and `indices` n ints; both are changed. At most n - 2 triangles are written.
// 0 on success, also when an area-free remainder is dropped; -1 (reported) when no valid
// cut exists (the triangles already written stay).
int triangulate_loop(int n, std::vector<double>& points, std::vector<int>& indices,
                     std::vector<triangle_indices>& triangles);

// Loops of a polygon in 2-D: the (u, v) pairs and point indices of all loops one after
// another, outer loop first.
struct polygon_loops {
    std::vector<double> points;   // 2 per point, all loops in order
    std::vector<int> indices;
    std::vector<int> loop_start, loop_count;
};

// Joins every hole to the outer loop with a bridge from the hole's leftmost point, holes
// taken from left to right; the result is one loop (loop 0). A bridge point that stands
// more than once in the loop (the end of earlier bridges) is taken at the occurrence whose
// corner holds the new bridge, so that no two bridges cross; points level in u with the
// hole's point (within a billionth of the loop's u extent) are not taken as bridge points;
// where the ray only touches the loop at a point reached from below, the bridge ends there.
// With `level_edge_rule` the facetter's rules apply: a loop edge level with the leftward ray
// counts at its nearer end to the hole when both ends lie on one side of it, and the bridge
// leaves such an edge from its second point.
void join_polygon_holes(polygon_loops& loops, bool level_edge_rule);

// Triangulates one facet given by its loops (per loop: count, then vertex indices into
// `verts`, outer loop first) and its normal. Appends the triangles' vertex indices.
// 0 on success; 1 when the facet cannot be set in a frame (fewer than three points, a
// vertex index outside 0 .. nverts - 1, or no two points apart), leaving nothing; -1 when
// the loop cannot be cut.
int triangulate_facet(const double* verts, int nverts, const double normal[3], int nloops, const int* loops,
                      std::vector<triangle_indices>& triangles);

struct fsol;

// Replaces every facet of the solid by triangles with the facet's normal and colour and
// one loop of three indices. 0 when every facet was already a single triangle (nothing
// changes) or all were triangulated; facets that cannot be set in a frame (fewer than
// three points, an index outside the vertices, no two points apart) are left out and
// counted in *dropped when it is given. -1 when an array cannot be allocated or a facet
// cannot be cut (error_count raised); the solid then keeps its old facets.
int triangulate_polygon(fsol* solid, int* dropped = nullptr);
