// The edge on a targeted psurface side brought onto the side's target curve: first its two
// vertices (free ones onto the target, ones already held by another curve to the crossing of
// that curve with the target or the target surface), then its curve (a copy of the target
// between the vertices). The vertex table's fix state is kept up to date.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;

// Moves the edge's vertices onto target (a record of *curve_type, handed back unchanged) with
// target_surf the surface that supplied it. 0 when both vertices were handled; otherwise the
// state of the vertex it stopped at: 0 on the target surface, -1 not.
int fix_psurf_edge_vertices(gco_data* gco, edge_data edge, vertex_data* vertices, void** target, int* curve_type,
                            int target_surf, double tol);

// 0 when parameter t lies near an end of the curve (a tenth of a conic's angle range or of a
// pcurve's extents, .001 of a string's 0 to 1), -1 otherwise; 0 for another type.
int param_near_curve_end(void* curve, int curve_type, double t);

// Gives the edge's curve entity a copy of target between the edge's vertices, running from the
// first vertex to the second (sense -1: the target runs against the edge). Vertices fixed on
// the edge's curve follow onto the target first. 0, or -1 (curve unchanged) when a vertex
// cannot be projected onto the target, lies farther than .01 from it, or the type is not 2, 3
// or 6.
int replace_psurf_edge_curve(gco_data* gco, edge_data edge, vertex_data* vertices, void* target, int curve_type,
                             int sense);
