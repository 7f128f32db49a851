// Facetting one surface block of a prepared work solid: the grid laid over the block and
// widened to cover its boundary, the boundary intersected with the grid, the grid triangles
// inside the face traced into facets, triangulated, put on the exact surface, and the
// boundary points fitted onto their edge curves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct gco_data;
struct ogl_surface_block;
struct ogl_edge_record;
struct ogl_fsurf;

// Nodes a grid refined by facet_ogl_surface_block may reach (when it comes with fewer).
const size_t OGL_REFINED_GRID_NODES = 250000;

// 0 complete; -2 the tracing failed in some triangles or some facets could not be cut into
// triangles whole (the other facets are in `fsurf`);
// -1 the block failed (reported). The block is a copy sharing its arrays with the caller's
// record: a grid the caller gave is widened in place, a grid made here is released.
int facet_ogl_surface_block(gco_data* entries, ogl_surface_block block, int block_index, ogl_edge_record* edges,
                            ogl_fsurf* fsurf);

// As facet_ogl_surface_block; with `point_edges` (may be null), point_edges[k] receives for
// every point k of fsurf the entity index e of the edge whose boundary stretch it lies on (a
// boundary point, which lies on the edge of the use it belongs to, or a grid crossing of a
// boundary segment), -2 - e for the point at the vertex where the use of e starts, and -1
// for a point inside the face. The caller frees *point_edges (malloc'd, fsurf->npoints
// entries; null when fsurf has no points or storage runs out).
int facet_ogl_surface_block_on_edges(gco_data* entries, ogl_surface_block block, int block_index, ogl_edge_record* edges,
                                     ogl_fsurf* fsurf, int32_t** point_edges);

// The base grid of block b (newly allocated u and v values). 0 or -1.
int create_ogl_block_grid(gco_data* entries, int b, ogl_surface_block* blocks, double tolerance);

// Room for `count` points, no facets. 0, or -1 (reported).
int init_ogl_fsurf_points(ogl_fsurf* fsurf, int count);

// Boundary values beyond a degenerate side of the box (flags 1 start, 2 end, 3 both) are
// pulled onto it.
void clamp_ogl_boundary_to_poles(int uflags, int vflags, const double* box, double* points, int n);

// The block's grid (uvals, vvals; not changed) refined where a cell's two triangles stand
// more than `tolerance` (model units) off the surface: the columns and rows of such cells
// are halved, a few passes at most, each made while the grid may still grow four times
// within `max_nodes` or, for a grid that comes larger, within four times its own nodes.
// The refined values go to `uvals` and `vvals`; 0.
int refine_ogl_block_grid(gco_data* entries, const ogl_surface_block& block, double tolerance, size_t max_nodes,
                          std::vector<double>& uvals, std::vector<double>& vvals);
