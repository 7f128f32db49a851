// The edge fixes and fix checks of each pass of the solid fix: every edge curve is made to
// agree with its surfaces and end vertices (the per-class edge fixers of the surface
// constraint solver, edges whose master psurface is one of an edge's other surfaces first),
// then every edge and vertex is measured again against the fit tolerance; on the way surface
// ranges and curve extents are widened by up to a hundredth where an edge or vertex lies just
// outside them. Trace lines only while the solid fix trace flag is set.
#pragma once

#include <cstdint>

struct gco_block;
struct edge_data;
struct vertex_data;

// Fixes every edge in table order with tolerance .95 fit_tol. 0, or -1 when any edge fix
// failed (the other edges are still fixed); -1 also when the work arrays cannot be had.
int fix_solid_edges(gco_block* block, double fit_tol, int nedges, vertex_data* vertices, edge_data* edges);

// Per edge the fix triple (master psurface, other surface, other surface; -1 where none) by
// the edge's class and its forms on its psurfaces. 0.
int choose_edge_fix_surfaces(gco_block* block, int nedges, edge_data* edges, int32_t* triples);

// Fixes edge index (after the unvisited edges whose master is one of its other surfaces, depth
// first, the stack keeping a chain from entering an edge twice). 0 or the sum of the fixer
// results.
int fix_edge_type5(gco_block* block, double tol, int nedges, vertex_data* vertices, edge_data* edges, int index,
                   int32_t* visited, int32_t* stack, int depth, const int32_t* triples);

// Measures every edge of the list again (the table record refreshed, vertex links kept) and
// widens psurface ranges to edges just outside them. -1 when an edge cannot be measured, else
// 1 when some edge curve lies farther than fit_tol from a surface, else 0.
int check_edge_data(gco_block* block, int nedges, double fit_tol, const int32_t* edge_list, edge_data* edges);

// Measures every vertex against its surfaces and edge curves, widening surface ranges and
// curve extents it lies just outside. 1 when a vertex lies farther than fit_tol from one of
// them (its check_mark becomes 100), else 0.
int check_vertex_data(gco_block* block, double fit_tol, int nverts, vertex_data* vertices, edge_data* edges);
