// Denser samplings of single edges of a face set-up: points inserted at given curve
// parameters, every interval split evenly, the uv points refitted on both faces, and the
// grids of the faces that use a resampled edge refined. The end points of an edge keep their
// point-store indices; old points keep theirs and new points are appended to the store.
#pragma once

struct gco_data;
struct ogl_surface_block;
struct ogl_edge_record;
struct ogl_point_store;

// m more points in every interval of the edge, evenly spaced in the edge parameter. 0 or -1.
int increase_edge_definition(gco_data* entries, int m, ogl_edge_record* edges, int r,
                             ogl_point_store* store);

// Inserts the curve points at k sorted native parameters (candidates within 1e-4, in the
// normalised parameter, of a neighbour are dropped), refits the uv points and gives the faces
// without a grid one at tol / 4. 0 or -1.
int insert_edge_points(gco_data* entries, ogl_surface_block* blocks, int block, ogl_edge_record* edges, int r,
                       int k, const double* params, ogl_point_store* store);

// Resamples the edge four times more densely and refines the grids of its faces. 0 or -1.
int correct_overlapping_edge(gco_data* entries, ogl_surface_block* blocks, int block, ogl_edge_record* edges,
                             int r, ogl_point_store* store);

// Recomputes the interior uv points of both sides by inversion (the first and last pairs
// from `ends`: side 1 first, last, side 2 first, last) and pulls the points of an edge on a
// plane onto it. 0 or -1.
int fix_curve_points_to_plane(gco_data* entries, ogl_edge_record* edge, const double* ends,
                              ogl_point_store* store);

// Splits every interval of a grid direction holding more than 2 values into four.
void refine_surface_block_grid(ogl_surface_block* blocks, int block);
