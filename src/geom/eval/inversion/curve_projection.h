// Point projection onto curve entities with a caller tolerance: the one way for edge work
// (validation, fitting, repair) to find the point of an edge curve nearest to a 3-D point.
// Results go through caller pointers: foot (3 doubles), native param, dist = |P - foot|.
#pragma once

struct gco_data;
struct conic;

// By the type of entity curve_id: conic (invert_point_on_conic_tol), string, pcurve (with
// tol). 0, or -1 for another type or a failed projection (nothing written for a type that
// is not supported).
int project_point_to_gco_curve(gco_data* entries, int curve_id, const double* p, double tol,
                               double* foot, double* param, double* dist);

// A conic record of any form: arcs in closed form, the other forms by the iteration with
// tol. 0, or -1 for an unknown form or a failed projection.
int invert_point_on_conic_tol(const conic* c, const double* p, double tol, double* foot,
                              double* param, double* dist);
