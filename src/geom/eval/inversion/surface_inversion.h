// Point inversion on surfaces: the surface parameters (u, v) of the point of a surface entity
// nearest to a 3-D point, with that surface point and its first derivatives (a
// surface_eval_point of nine doubles: point, d/du, d/dv). Closed forms for planes and the
// analytic surfaces; a type-independent fallback alternates projections on u and v iso curves.
#pragma once

struct gco_data;
struct plane;
struct cylinder;
struct cone;
struct sphere;
struct torus;

// Dispatches by the entity type. uv holds the caller's start guess when use_start is 1 and
// receives the result. A failed inversion of the type falls back on the iso-curve walk
// (starting again from the caller's guess). Another entity type prints "Unsupported surface
// for normal evaluation type %d\n" and gives -1 at once. 0 or -1.
int invert_point_on_gco_surface(const double* p, gco_data* entries, int gco_id, double tolerance,
                                int use_start, int use_closure, double* result, double* uv);

// Closed forms; 0, or -1 when the analytic frame (axis x ref_axis) cannot be formed. The
// plane never fails. Angles: cylinder v in [0, 2 pi); cone, sphere and torus longitudes in
// (-pi, pi] (plus the torus's offset), 0 for a point on the axis.
int invert_point_on_plane(const double* p, const plane* s, double* result, double* uv);
int invert_point_on_cylinder(const double* p, const cylinder* s, double* result, double* uv);
int invert_point_on_cone(const double* p, const cone* s, double* result, double* uv);
int invert_point_on_sphere(const double* p, const sphere* s, double* result, double* uv);
int invert_point_on_torus(const double* p, const torus* s, double* result, double* uv);

// Alternating projection of the point on iso curves (curve tolerance 0.01 x tolerance),
// started from the caller's guess when use_start is 1, else from the best of a scan over
// 5 u and 5 v iso curves of the parameter box. 0, or -1 when no projection succeeds.
int invert_point_on_surface_by_iso_curves(const double* p, gco_data* entries, int gco_id,
                                          double tolerance, int use_start, double* result,
                                          double* uv);
