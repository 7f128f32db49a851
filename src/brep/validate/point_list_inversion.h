// Inversion of a list of points along an edge onto a surface, walking from point to point so
// that the parameters stay on one sheet of the surface.
#pragma once

struct gco_data;

// points: n x 3 doubles; sdata receives 9 doubles per point (surface point, d/du, d/dv) and uv
// 2 doubles per point. The whole list is walked from a corner search on a B-spline surface;
// otherwise the second half is walked forward and the first half backward from a start guess
// extrapolated from the second half's first two results. 0, or -1 when a walk fails.
int invert_point_list_on_surface(const double* points, int n, gco_data* entries, int surface_id,
                                 double tol, double* sdata, double* uv);
