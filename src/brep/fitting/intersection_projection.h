// Points moved onto the intersection of two surfaces: alternating projections with damped
// steps in the first surface's tangent plane, the midpoint of the two feet as the fallback for
// surfaces that meet nearly tangent, and the midpoint of two surface points at known
// parameters. Surfaces are gco surface entities; tol is a length in model units. No messages.
#pragma once

struct gco_data;

// Moves point (in and out) onto the intersection of surf1 and surf2. normal1, normal2 receive
// the unit normals at the last feet; uv1, uv2 (in and out) the feet's parameters, read as
// start values when seeded is 1. 0 when the point reached the intersection (the foot on
// surf1) or the surfaces touch there (midpoint of the feet); -1 otherwise (after 55 steps the
// point and parameters go back to the best state found).
int project_point_to_surface_intersection(gco_data* gco, int surf1, int surf2, double tol, double* point,
                                          double* normal1, double* normal2, double* uv1, double* uv2, int seeded);

// Replaces point by the midpoint of its feet on the two surfaces. 0, or -1 when a foot or a
// normal cannot be found.
int project_point_to_two_surfaces_mean(gco_data* gco, int surf1, int surf2, double tol, double* point,
                                       double* normal1, double* normal2, double* uv1, double* uv2, int seeded);

// The midpoint of surf1 at uv1 and surf2 at uv2 into point when the two lie at most tol
// apart. 0, or -1 (point unchanged) when an evaluation fails or they are farther apart.
int average_surface_points_at_params(gco_data* gco, int surf1, int surf2, const double* uv1, const double* uv2,
                                     double tol, double* point);
