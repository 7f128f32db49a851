// The plane solver: moves the plane of one face onto the neighbours solved before it (equal or
// coplanar with a neighbour plane, parallel or perpendicular to it through the face's centroid,
// tangent to a surface of revolution along a generator, through a ruling of a tabulated
// cylinder or perpendicular to an axis of revolution) or through the vertices its point
// constraints fix, then brings the shared edges into the moved plane.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

struct gco_data;

// 0 when there is nothing to do, else the last fixer's result; -1 when the dependencies cannot
// be identified or the governing type has no fixer.
int solve_plane_constraints(gco_data* gco, int row, face_constraint_set* sets, face_data* faces, edge_data* edges,
                            vertex_data* vertices);

// Fixers of constraint ci of the set at row for plane pl. 0, or -1 (or a negative sum of failed
// edge re-fixes for types 1 and 2).
int fix_plane_type1(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
int fix_plane_type2(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
int fix_plane_type5(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
int fix_plane_type6(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
int fix_plane_type1_2_edges(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                            edge_data* edges, vertex_data* vertices);
int fix_plane_echo_type6(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                         edge_data* edges, vertex_data* vertices);
// Parallel (12) or perpendicular (13) to the neighbour plane through the centroid of the face's
// edge ends; -1 with the plane unchanged when the face gives no vertex.
int fix_plane_type12(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                     edge_data* edges);
int fix_plane_type13(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                     edge_data* edges);
// Perpendicular to both neighbour planes of list[0] and list[1].
int fix_plane_2xtype13(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list, face_data* faces,
                       edge_data* edges);

// Vertex vi of kind -4 settled on its three surfaces (the surfaces of sets fix_ref1 .. 3);
// ctype 4. 0, or -1 with the vertex unchanged.
int fix_vertex_constraint_type4(gco_data* gco, face_constraint_set* sets, vertex_data* vertices, int vi);
// One point constraint whose vertex (kind -5) has the plane as its third surface: the vertex
// settled where its two other surfaces meet the plane's direction, the plane shifted through
// it. 0 (also when the vertex cannot be settled: nothing moves), or -1.
int fix_plane_point_v5(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                       edge_data* edges, vertex_data* vertices);

// Point forms: the plane through the vertices of the point constraints given by index.
int fix_plane_one_point(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci);
int fix_plane_two_points(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list);
// Through three vertices keeping the sense of its normal; -1 (plane unchanged) when they lie
// on one line.
int fix_plane_three_points(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list);
// list[0] a type-3 constraint, list[1 .. n-1] point constraints: through the ends of the edge
// shared with the type-3 neighbour and the point vertices farthest from them.
int fix_plane_type3_points(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list, int n,
                           face_data* faces, edge_data* edges);
