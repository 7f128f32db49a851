// Fixes of sharp (type-2) edges that lie along a boundary side of one of their surfaces: a
// psurface's boundary row moved into a neighbouring plane with the edge curve made the boundary
// iso curve; the exact section of a plane with a surface of revolution or a tabulated cylinder
// (its generator projected along the sweep onto the plane).
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;
struct pcurve;

// Whether the edge reaches the two ends of side form (1 to 4) of surface surf: flags[0] 1 when
// its lower vertex parameter along the side lies within 1 % of the range's start, flags[1] 1
// when the upper one lies within 1 % of its end. 0, or -1 when a vertex cannot be inverted.
int edge_spans_boundary_side(gco_data* gco, int surf, int form, edge_data edge, int* flags);

// The psurface's boundary line of side form moved into the plane along the net (ends at corner
// vertices put on them) and the edge curve replaced by the boundary iso curve, running the
// same way as before. 0; -1 with the net unchanged when the plane's normal or a line crossing
// fails; else the result of replace_edge_curve_by_psurf_boundary (the old curve kept when it
// fails).
int fix_edge_type2_plane_psurf(gco_data* gco, edge_data edge, vertex_data* vertices, int plane_id, int psurf_id,
                               int form);
// The edge curve replaced by the psurface's boundary iso curve of side form, running as the
// old curve did (compared at .3 and .7 of it). 0, -1, or the summed failures of the sample
// evaluation and inversions, the old curve then kept.
int replace_edge_curve_by_psurf_boundary(gco_data* gco, int psurf_id, int form, edge_data edge);

// The psurface's boundary line of side form moved along the plane normal into the plane over
// the part of the side the edge covers (tapered towards a side end it reaches, each move
// clamped to twice the edge's largest gap), the next line following when the net has at
// least 4 lines; then replace_edge_curve_by_psurf_boundary. 0 or -1.
int move_psurf_boundary_to_plane(gco_data* gco, int psurf_id, int form, int plane_id, edge_data edge);

// The exact plane section of the srevolution. 0 or -1.
int fix_edge_type2_plane_srev(gco_data* gco, edge_data edge, vertex_data* vertices, int plane_id, int srev_id,
                              int form, double tol);
// A tcylinder meeting a plane: along a ruling in the plane only the string's ends move;
// otherwise the exact conic section, else the generator projected onto the plane. 0 or -1.
int fix_edge_type2_plane_tcyl(gco_data* gco, edge_data edge, vertex_data* vertices, int plane_id, int tcyl_id,
                              int form, double tol);
// Replaces the edge curve by the tcylinder's generator projected along its sweep onto the plane
// (the edge's two surfaces), oriented as the old curve at the second vertex. 0 or -1.
int project_tcyl_generator_onto_plane(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// Fits the edge pcurve onto surface surf alone after putting its end control points and the
// two vertex positions v1, v2 (in/out) on the surface points nearest the vertices. Returns the
// fitted absolute control points, weights and count, and the knots the fit added with their
// number (new malloc arrays owned by the caller). 0, or -1 with nothing returned.
int fit_edge_pcurve_to_surface(pcurve* pc, double* v1, double* v2, gco_data* gco, int surf, double tol,
                               double** points, double** weights, int* count, double** added_knots,
                               int* nadded);

// A sharp edge with one boundary form: refused (-1) when it covers only part of the side;
// against a plane the plane fixes by the surface's kind; otherwise a psurface side fitted onto
// the neighbour. 0 or -1.
int fix_edge_type2_iso(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);
// Both forms boundary sides: the psurface whose side the edge covers more (the only psurface
// when one is) fitted onto the other surface. The fit's result, or -1.
int fix_edge_type2_psurf_psurf(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);
