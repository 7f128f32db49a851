// Re-fixes of the edges a moved plane shares with its governing neighbour: the two vertices and
// the edge curve brought into the plane, onto a straight contact or ruling line, or onto a
// parallel circle of a surface of revolution, with the vertex table recording which curve now
// holds each vertex; and the plane through three points.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;
struct plane;

// Edge ei into the plane plane_id (vertices projected, string / pcurve points projected, a conic
// laid into the plane keeping its radii). 0, or -1 (degenerate plane frame, conic inversion
// failure, another curve kind).
int fix_plane_type1_2_curve(gco_data* gco, int plane_id, int ei, edge_data* edges, vertex_data* vertices);
// Edge ei onto the line b + s l (l a unit vector): its vertices moved to their feet and held by
// the edge curve (ctype 1) unless fixed (ctype 2 or more: not moved, state kept), a string's or
// pcurve's points projected; the trace lines start with name. 0 or -1 (another curve kind).
int fix_edge_onto_line(gco_data* gco, int ei, const double* b, const double* l, edge_data* edges,
                       vertex_data* vertices, const char* name);
// Edge ei onto the line b + s l (l a unit vector). 0 or -1 (another curve kind).
int fix_plane_type5_curve(gco_data* gco, int ei, const double* b, const double* l, edge_data* edges,
                          vertex_data* vertices);
// Edge ei onto the ruling line p + s l; an end held by another curve moves to that curve's
// crossing with the line, ends of higher fix state stay. 0, or -1 (a crossing not found, another
// curve kind).
int fix_plane_type6_curve(gco_data* gco, int ei, const double* p, const double* l, edge_data* edges,
                          vertex_data* vertices);
// Edge ei replaced by the parallel circle of srev at generator parameter u, trimmed to its
// vertices (a full turn when both ends are one vertex). 0 or -1.
int fix_plane_type6s_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices);

// A new plane record (caller's, free_flat_record(&record)) through p0, p1 and p2 with its normal along
// (p1 - p0) x (p2 - p0). 0, or -1 when the points are on one line or coincide.
int make_plane_through_three_points(const double* p0, const double* p1, const double* p2, plane** out);
