// Edge fixes by edge type: the ends of an edge curve brought onto its vertices after a fix (one
// routine per curve kind), the test of an edge's vertices against its curve, and the choice of
// the leading psurface of an edge between two psurface sides.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;

// The entry trace of the three edge fixers by type: "<fixer> edge gco_id %d surfs %d %d forms
// %d, %d" (edge, first and second surface, first and second form; no line end), under the fix
// trace flag.
void trace_edge_fix_entry(const char* fixer, const edge_data& edge);

// Fixes a sharp (type-2) edge by the kinds of its surfaces and its forms on them: the exact
// conic of a plane with a surface of revolution or tabulated cylinder, the boundary fixes of a
// side, else the curve fitted onto the intersection. 0, or -1 only when a one-side fix and the
// intersection fit after it both fail.
int fix_edge_type2(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// Fixes a type-3 edge (tangent in places): along a psurface boundary side the psurface's fix;
// along a psurface's interior iso line the type-0 fix; otherwise the curve fitted onto the
// intersection. The result of the routine run.
int fix_edge_type3(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// Fixes a smooth (type-0 or type-1) edge: a psurface boundary side made to follow the
// neighbour, a tcylinder or srevolution carrying the edge on its boundary converted into a
// psurface first, a surface whose interior iso line carrying the edge lies next to its face's
// boundary trimmed there first. The result of the routine run, or 0 when none applies.
int fix_edge_type0(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// Fraction of side form (1 to 4) of psurface surf spanned between the edge's two vertices
// (projected onto the side's iso curve with proj_tol); 2 when it cannot be measured.
double psurface_side_coverage(gco_data* gco, int surf, int form, int edge_id, double proj_tol);

// Exchanges *surf1 and *surf2 (the edge's two surface ids) when the second psurface leads:
// only when both forms are boundary sides; a psurface before a non-psurface; between two
// psurfaces the one along whose side the edge spans the larger fraction first.
void choose_edge_master_psurface(gco_data* gco, edge_data edge, int* surf1, int* surf2);

// 0 when both vertices lie within tol of the edge curve (failed projections ignored), else -1.
int check_edge_curve_vertex_distance(gco_data* gco, edge_data edge, vertex_data* vertices, double tol);

// The pcurve trimmed between the edge's vertices (across the seam of a closed curve) and its
// end control points put on them. 0, or -1 when the trim fails.
int trim_pcurve_to_edge_vertices(gco_data* gco, int curve, edge_data edge, vertex_data* vertices);
// The string's first and last points put on the vertices in the string's direction. 0.
int snap_string_ends_to_vertices(gco_data* gco, int curve, edge_data edge, vertex_data* vertices);
// The conic's start and end angles moved onto the first and second vertex when those lie
// outside by less than 1 or inside by less than .1. 0.
int adjust_conic_ends_to_vertices(gco_data* gco, int curve, edge_data edge, vertex_data* vertices);
