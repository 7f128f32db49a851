// The psurface solver: a face on a parametric surface is not moved as a whole; each boundary
// side governed by a neighbour solved before it gets a target curve (an iso curve of the
// neighbour, the surface's own boundary laid into a neighbouring plane, or the shared edge's
// curve remapped onto the neighbour), and the boundary fixes move corners, rows and edges onto
// the targets. One half of an identical psurface pair takes the pair road instead.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

struct gco_data;

// 0 on success (also with nothing to do), -1 on a failure, or the pair road's result.
int solve_psurf_constraints(gco_data* gco, int set_index, face_constraint_set* sets, face_data* faces, edge_data* edges,
                            vertex_data* vertices, double tol);

// Side code 1 to 4 as the direction of the iso curve along the side (1 u held, 2 v held) and
// the side's normalised parameter (0 minimum, 1 maximum); another code leaves both unchanged.
void iso_type_to_param_side(int side_code, int* direction, double* value);
