// Vertex fixers of the solid fix for vertices that touch fewer than three distinct surfaces:
// onto the intersection line of two surfaces; along an open shell boundary of vertices on two
// surfaces with three edges, rebuilding the boundary edge curves so that they end at the moved
// vertices; and a vertex on one surface from its edge curves. Trace lines only while the solid
// fix trace flag is set.
#pragma once

struct gco_block;
struct edge_data;
struct vertex_data;

// Moves the vertex onto the intersection of its first two surfaces through their tangent
// planes (at most 10 steps; nearly tangent surfaces: the foot on the surface that is not a
// psurface, or the feet's midpoint). *state 1 when the vertex already lay within t / 2 of both
// (nothing moved), else 0. 0, or -1 when an inversion or a normal failed.
int fix_vertex_on_two_surfaces(gco_block* block, vertex_data vertex, double t, int* state);

// Places vertex vi (two surfaces, three edges, two of them single-face edges) and rebuilds
// its single-face edge curves, then walks on along the boundary. check_mark 4 marks a treated
// vertex. 0 done or already treated; -1 not two surfaces and three edges; -2 not two
// single-face edges; -3 both ends fixed; below -3 a failed intersection, inversion, iso
// curve, trim or extent setting.
int vertex_org_s2(gco_block* block, vertex_data* vertices, edge_data* edges, int vi, double t);

// A vertex on one surface: recomputed from its edge curves, then projected onto the first
// surface of its first edge. 0, or -1 when it has not one surface or the projection fails.
int fix_single_surface_vertex(gco_block* block, vertex_data vertex, const edge_data* edges, double t);
