// Facet points of a surface block: the grid nodes classified inside, outside or on the
// boundary; every facet point (inside and boundary nodes, boundary crossings, boundary
// points inside cells) numbered by its catid and placed by interpolation in the grid; and
// the single facet of a face whose outer loop lies inside one grid triangle.
#pragma once

#include <cstdint>

struct ogl_surface_block;
struct ogl_crossing_list;
struct ogl_point_store;
struct ogl_fsurf;

enum { OGL_NODE_OUTSIDE = -2, OGL_NODE_INSIDE = -1 };

// Corner table: per node its status (-2 outside, -1 inside, k >= 0 the crossing record at
// the node) and its catid (-1 until assigned). 0, or -1 after an inconsistency message.
int classify_ogl_grid_nodes(const ogl_surface_block* block, const double* points, const int32_t* marks, int npoints,
                            const ogl_crossing_list* list, int32_t* corners);

// In/out state of the constant-u line just below and just above a record on it: +1
// inside, -1 outside, 0 undecided.
void ogl_crossing_side(const double* points, const int32_t* marks, int npoints, int seg, double seg_param, int* below,
                       int* above);

// Room for n more points in both the store and the block record. 0, or -1 (reported).
int reserve_ogl_points(ogl_point_store* store, ogl_fsurf* fsurf, int n);

int add_ogl_grid_node_points(const ogl_surface_block* block, ogl_crossing_list* list, ogl_point_store* store,
                             ogl_fsurf* fsurf, const double* nodes, int32_t* corners);
int add_ogl_crossing_points(const ogl_surface_block* block, const double* nodes, ogl_crossing_list* list,
                            ogl_point_store* store, ogl_fsurf* fsurf);
// catids: 2 npoints + 1 entries (catid per point, grid reference per point, single-triangle
// flag).
int add_ogl_boundary_vertex_points(const ogl_surface_block* block, const ogl_crossing_list* list,
                                   const double* points, int npoints, const double* cells, int32_t* catids,
                                   ogl_point_store* store, ogl_fsurf* fsurf);

// Sets the single-triangle flag (catids[2 npoints]): 1 the outer loop lies inside one grid
// triangle, 2 a later loop does, 0 none.
void find_single_triangle_boundary(int32_t* catids, const int32_t* marks, int npoints, int nvvals);

// The facet of a single-triangle boundary (flag 1) with the block's sense. 0 or -1.
int make_single_triangle_facet(const int32_t* catids, const int32_t* marks, int npoints,
                               const ogl_surface_block* block, const double* cells, ogl_point_store* store);
