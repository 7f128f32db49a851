// Facet tracing of a surface block: every grid cell is split into its lower and upper
// triangle and the perimeter of each is walked anticlockwise in (u, v); the parts of the
// triangle inside the face become facets, cut back along the boundary where it crosses the
// triangle. Coincident snapped crossings are put in order first; every closed outline is
// stored as a facet record of the point store (with boundary loops lying wholly inside it
// as holes).
#pragma once

#include <cstdint>

struct ogl_surface_block;
struct ogl_crossing;
struct ogl_crossing_list;
struct ogl_point_store;

// Orders (moves 1.5e-6 apart, sharing one catid) or removes coincident pairs of snapped
// records on one grid line piece. Lowers nsnapped and the count on a removal.
void order_coincident_crossings(ogl_crossing* records, int* nsnapped, int* count, const double* cells, int nvvals);

// 1 the walk in direction D enters the face at a crossing with incoming P and outgoing Q,
// 2 it enters past a concave vertex, -1 it leaves or grazes.
int line_inout(const double* D, const double* P, const double* Q);

// 1 when the first point of an inner loop (catid) lies inside the outline (n catids)
// projected in the lower-triangle frame C, E1, E2 of the cell.
int point_in_facet_polygon(const double* polygon, int n, const ogl_point_store* store, const double* C,
                           const double* E1, const double* E2, int catid);

// Traces every triangle of the grid into facet records of the store. 0; -1 when a walk
// failed or a facet had to be left out (the facets stored stay), or when the records could
// not be reserved (nothing traced). catids: catid and grid reference per boundary point and
// the single-triangle flag; corners: status and catid per node.
int trace_grid_facets(const ogl_surface_block* block, int npoints, const int32_t* marks, const int32_t* catids,
                      ogl_crossing_list* list, const int32_t* corners, const double* cells, ogl_point_store* store);
