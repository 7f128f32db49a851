// Shared by the surface solvers' curve re-fixes: the two end vertices of an edge moved back
// onto a moved surface (along the edge's iso line where it is one), respecting vertices other
// curves already hold, with the vertex table recording what now fixes each vertex; and the
// test whether two conics are the same arc.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;
struct conic;

// direction 0 none, 1 constant-u, 2 constant-v; *iso (in/out) the iso value. The label starts
// every trace line. 0, or -1 when a vertex cannot be projected or an evaluation fails.
int shift_constrained_vertices(gco_data* gco, int surf, int edge_index, int direction, double* iso, const char* label,
                               edge_data* edges, vertex_data* vertices);

// 1 when the two conics are the same arc within t (same sense of the normal), else 0.
int same_conic(const conic* a, const conic* b, double t);
