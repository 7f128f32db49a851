// Vertices where more than three surfaces meet: the faces that define the vertex are chosen,
// the vertex constraints (type 9) of the other faces become point constraints (type 8), the
// defining faces are ordered before the others, and an all-sharp vertex records in the
// vertex table which three faces fix it (ctype -4 or -5, fix_ref1 .. fix_ref3).
#pragma once

#include "brep/fitting/constraint_records.h"

struct gco_data;
struct face_data;
struct edge_data;
struct vertex_data;

// Every unprocessed vertex constraint (type 9, iso_type 0) of the group's faces, once per
// vertex, by the number of smooth and sharp edges at the vertex. 0, or -1 when a rule failed.
int eval_vertex_constraints(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices,
                            face_constraint_set* sets, const int* group, int count);

// One smooth edge: its two faces and the best crossing face define the vertex.
int eval_level1_vertex_constraint(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices, int vertex,
                                  face_constraint_set* sets, const int* group, int count);
// Several smooth edges and some sharp ones: the level-1 rule per smooth edge.
int eval_levelm_vertex_constraint(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices, int vertex,
                                  face_constraint_set* sets, const int* group, int count, int nsharp);
// All edges sharp: three fixed surfaces (ctype -4, or -5 with a tangent plane as the third).
int eval_mpoint_vertex_constraint(gco_data* gco, face_data* faces, vertex_data* vertices, int vertex,
                                  face_constraint_set* sets, const int* group, int count);
