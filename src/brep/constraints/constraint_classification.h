// Classification of one face's constraints: for each neighbouring surface met along a smooth
// edge one face constraint saying how the two surfaces relate (by the surface kinds and the
// pair match tests), then for each vertex where more than three analytic surfaces meet one
// vertex constraint. The faces named join the group (face indexes of the face table).
#pragma once

#include "brep/fitting/constraint_records.h"

struct gco_data;
struct face_data;
struct edge_data;
struct vertex_data;

// The four classifiers share these arguments: the face's gco_id, the tolerance, its set, the
// edge, vertex and face tables with the face count, the face's face-table entry, and the
// group with its count (extended, never beyond nfaces). The set's arrays are allocated here.
// Always 0.
int classify_srev_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                              vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count);
int classify_tcyl_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                              vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count);
int classify_plane_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                               vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count);
int classify_psurf_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                               vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count);

// Start vertices (in loop direction) of the face's real edge uses whose vertex has more than
// three edges: their number, and in *sum the total of their edge counts less two.
int count_face_high_valence_vertices(gco_data* gco, int face_id, int* sum);

// The k-th real edge use of the face: 0 with the neighbour face's gco_id and the edge's
// position among the neighbour's loop entries (from 0); -1 unless the edge has two faces
// and the neighbour lists it.
int find_edge_in_neighbour_face(gco_data* gco, int face_id, int k, int* neighbour, int* position);

// Appends the vertex constraints (type 9) of the face's vertices met by more than three
// surfaces that are not psurfaces; the faces of those surfaces join the group. 0.
int add_vertex_constraints(gco_data* gco, face_constraint_set* set, edge_data* edges, vertex_data* vertices,
                           face_data* faces, int nfaces, const face_data& face, int* group, int* count);
