// Edge curves put back onto the intersection of the edge's two surfaces after the surfaces
// moved: an iso line of the first surface, the exact plane section of a cone or cylinder, or a
// pcurve fitted onto the intersection; and a point slid along a surface iso line onto a curve.
// Curves keep their gco_id: records are rewritten in place or replaced in the same entry.
#pragma once

#include "brep/fitting/fix_tables.h"

#include <vector>

struct gco_data;
struct pcurve;

// Frees the curve record held by the entry and stores record (taken over) there as an entity
// of curve type type, so that the entry keeps its gco_id.
void replace_curve_record(gco_data* entry, int type, void* record);

// Derivative (tangent, not unit) of curve entity id at its point nearest p. 0 or -1.
int curve_tangent_near(gco_data* gco, int id, const double* p, double* tangent);

// Turns the conic or string of curve entity curve into a pcurve in the same entry (a pcurve is
// left as it is). 0, or -1 for another type or a failed conversion (entry unchanged).
int turn_edge_curve_into_pcurve(gco_data* gco, int curve);

// The arrays the massage fits work on: absolute control points, weights and stored knots of
// the pcurve. Returns the rational flag (1 when a weight differs from the first by more
// than 1e-7, else 0).
int pcurve_fit_arrays(const pcurve* pc, std::vector<double>& points, std::vector<double>& weights,
                      std::vector<double>& knots);

// Slides point (in/out) along the iso line of surf through it (direction 1: u kept at
// uv[0]; 2: v kept at uv[1]) onto the curve record of curve_type. At most five passes; 0
// (also after the fifth), -1 when an inversion, evaluation or line crossing fails.
int move_vertex_onto_surface_curve(void* curve, int curve_type, gco_data* gco, int surf, int direction, double* uv,
                                   double* point, double tol, double* param);

// Replaces the edge's curve by the iso curve of its first surface when the edge runs along
// one (vertices off the line are slid onto it along their other edge's curve). 0 or -1.
int replace_edge_curve_by_iso(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// The edge's conic rewritten as the section of its plane with its cone-like srevolution or
// arc tcylinder (a tcylinder edge pcurve recognised as an arc first). 0 (also for a parabolic
// section, nothing changed), -1 on failure.
int recalc_plane_srev_edge_conic(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);
int recalc_plane_tcyl_edge_conic(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// The general fix: exact conics where a plane meets a cone or cylinder, else the curve as a
// pcurve massaged onto the intersection (at most two passes, the second pinned to the
// vertices). 0, or -1 / the fit's failure code.
int fix_edge_curve_to_intersection(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);
