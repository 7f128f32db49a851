// Two faces on identical psurfaces (the two halves of one surface split along an iso line or
// the seam of a closed surface): their shared edges made exact iso curves with the shared
// vertices on them, and each surface trimmed to its own face's range and opened. Also the
// target builders of the psurface solver: a neighbour's iso curve through an edge's vertices
// and a pcurve laid into a plane.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

struct gco_data;
struct pcurve;
struct plane;

// The iso curve of psurface psurf_id in direction 1 (u constant) or 2 (v constant) through the
// vertices of table indexes v0 and v1, trimmed to them: a pcurve into *curve (owned by the
// caller), *curve_type 6. 0, or -1 when a vertex cannot be inverted, their held parameters
// differ by more than .01, or the curve cannot be made.
int get_psurf_iso_edge_curve(gco_data* gco, int psurf_id, int direction, int v0, int v1, vertex_data* vertices,
                             int* curve_type, void** curve);

// Projects the pcurve's control points (and origin) along the plane's normal into the plane.
// 0, or -1 when the plane's axes give no normal.
int project_pcurve_onto_plane(pcurve* pc, const plane* pl);

// The solve of the set's half of an identical psurface pair (its one constraint of type 10, the
// other half with no before entry). -1 when the set is no such half, more than two edges are
// shared, or a face operation fails; otherwise 0 (vertex and curve failures only traced).
int fix_psurf_type10_constraint(gco_data* gco, int set_index, face_constraint_set* sets, face_data* faces,
                                edge_data* edges, vertex_data* vertices, double tol);

// Makes the curve of edge edge_index the iso curve of psurf_id in direction (1 u held, 2 v held)
// at value, with its vertices on it (free ones evaluated there, ones held by a crossing curve
// slid along it). 0, or -1.
int fix_psurf_type10_vertices(gco_data* gco, int psurf_id, int edge_index, int direction, double value,
                              edge_data* edges, vertex_data* vertices);
