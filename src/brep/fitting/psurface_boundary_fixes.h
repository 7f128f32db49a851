// A psurface moved onto the target curves of its boundary sides through its control net: the
// four corners moved to agreed points and the shift spread over the net, every targeted
// boundary row refitted onto its target, the side's edge given the target as its curve; and
// corners between two untargeted sides snapped to nearby vertices.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

struct gco_data;
struct psurface;

// The boundary fixes of the psurface of set set_index with the side targets (arrays of four,
// sides 0 u minimum, 1 u maximum, 2 v minimum, 3 v maximum). A refit may replace a target
// curve (and its type) by a pcurve; the caller releases the slots afterwards. 0, or -1 when the
// surface is no psurface, a vertex or curve cannot be inverted or evaluated, or an edge curve
// cannot be replaced (earlier changes stay).
int fix_psurf_boundaries(gco_data* gco, int set_index, face_constraint_set* sets, face_data* faces, edge_data* edges,
                         vertex_data* vertices, int* has_target, int* side_edge, int* curve_type, void** target_curve,
                         int* target_surf, double tol);

// Moves the four corner points (twelve doubles, in place) onto the targets of their two sides:
// the intersection of both target surfaces near the mean of the two feet, or the one foot.
// 0, or -1 when a targeted side's curve type is not 2, 3 or 6.
int fix_psurf_corners(gco_data* gco, const int* has_target, void** target_curve, const int* curve_type,
                      const int* target_surf, double* corners, double tol);

// Moves point (in/out) onto the intersection curve of surfaces a and b. 0, or -1 when a foot
// cannot be found or the surfaces meet at less than about ten degrees there.
int project_corner_to_surface_intersection(gco_data* gco, int a, int b, double tol, double* point);

// Moves the corner control points of the flagged corners to the corner points and spreads
// the shifts over the net by chord-length bilinear weights (weights untouched).
void blend_psurface_corner_shifts(psurface* s, const double* corners, const int* move);

// The refit of one boundary row by the target's curve type (2 conic, 3 string, 6 pcurve); -1
// for another type. 0 when the row was refitted.
int fix_psurf_edge_by_kind(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense,
                           double tol, const double* start_corner, const double* end_corner, int count, int degree,
                           const double* knots, const double* points);

// Snaps corners between two untargeted sides to a vertex of those sides' edges within about
// .0245 / units_factor. 0, or -1 when psurf_id is no psurface.
int fix_psurf_vertex_corners(gco_data* gco, int psurf_id, edge_data* edges, vertex_data* vertices,
                             const int* has_target, const int* side_edge);

// Puts control point (column, row) on the edge's first, else second, vertex when it lies within
// the squared tolerance sq_tol of it. 1 when snapped, -1 otherwise.
int snap_psurf_corner_to_edge_vertex(const edge_data* edge, vertex_data* vertices, gco_data* gco, psurface* s,
                                     int column, int row, double sq_tol);
