// Vertex fixes after the surfaces of a solid moved: a vertex put on the common point of three
// surfaces, or on the crossing of a smooth edge's curve with a third surface; a psurface
// rotated rigidly through one or two vertices or its corner control point dragged onto a
// vertex; an edge curve refitted onto its surface once its vertices are fixed. A vertex's
// position (its org) is written only when its fix succeeds.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;

// The vertex's psurfaces (in its surface order) on which it is no corner (code 0 or 5 and
// above) and along which none of its edges is smooth; their ids in list (room for the
// vertex's nsurf). Their number.
int collect_vertex_psurfaces(gco_data* gco, int vertex_index, const vertex_data* vertices, const edge_data* edges,
                             int* list);

// Distinct end vertices (first end, then second) of the face's edges, other than vertex_index,
// with four or more surfaces; their vertex-table indices in list (room for twice the face's
// edges). Their number.
int collect_adjacent_multi_surface_vertices(int vertex_index, int face_index, const vertex_data* vertices,
                                            const edge_data* edges, const face_data* faces, int* list);

// Moves point to the common point of surfaces s1, s2, s3 by intersecting their tangent planes
// at the point's feet, at most 50 steps. dist receives the distances from the final point to
// the last feet. 0 when converged or accepted within tol of all three feet (point written);
// -1 with point unchanged.
int intersect_three_surfaces_near_point(gco_data* gco, int s1, int s2, int s3, double* point, double* dist,
                                        double tol);
// The same with tolerance 1e-9, the distances discarded.
int fix_vertex_to_three_surfaces(gco_data* gco, int s1, int s2, int s3, double* point);

// Rotates the psurface of face face_index rigidly so that it passes through vertex
// list[n - 1]; at depth 0 about its corner farthest from the vertex, at depth 1 about the
// vertex list[n] fixed before. With n >= 2 goes on with the vertex before it in the list.
void rotate_psurface_through_vertices(gco_data* gco, const face_data* faces, int face_index, int n, int depth,
                                      const int* list, const vertex_data* vertices);

// Moves corner control point corner (1 to 4) of psurface surf onto point, its inner
// neighbours following by half or a quarter of the move; nothing when another corner is
// strictly nearer to the point.
void fix_psurface_corner_to_vertex(gco_data* gco, int surf, const double* point, int corner);

// Refits the edge's curve onto its first surface between its vertices: the iso curve when the
// edge runs along one, else the curve as a pcurve (a conic or string converted in place)
// massaged onto the surface with its ends at the vertices. 0, the fit's failure code, or -1.
int refit_edge_curve_to_surface(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// Moves the vertex to the crossing of a smooth edge's curve with the other surface of a sharp
// edge (the pair whose surface normal is most along the curve). 0 with the position written,
// or -1; after two or more steps a failure goes on to the damped retry.
int fix_vertex_org2(gco_data* gco, vertex_data* vertex, const edge_data* edges, double tol);
int fix_vertex_org2_retry(gco_data* gco, vertex_data* vertex, const edge_data* edges, double tol);
