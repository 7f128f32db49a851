// Surface evaluation: points, and points with first derivatives, of every gco surface type
// at lists of (u, v) pairs, with one fixed meaning of u and v per type:
//   psurface 7     knot parameters across the columns (u) and rows (v)
//   tcylinder 8    u the generator's native parameter, v from low_bound to high_bound
//   srevolution 9  u the generator's native parameter, v the rotation angle about the axis
//   rsurface 10    u normalised 0..1 along both curves, v 0 on curve 1 and 1 on curve 2
//   plane 22       lengths along uvec and vvec
//   cylinder 31    u along the axis, v the angle from ref_axis
//   cone 32        u along the slant line from the circle of `radius`, v the angle
//   sphere 33      u the latitude, v the longitude
//   torus 34       u the angle around the tube, v the angle about the axis
// Pairs are count times (u, v); points are 3 doubles per pair, points with derivatives 9
// (the surface_eval_point layout: point, derivative by u, derivative by v). Results 0, or -1
// with the points of earlier pairs already written.
#pragma once

struct gco_data;
struct psurface;
struct tcylinder;
struct srevolution;
struct rsurface;
struct plane;
struct cylinder;
struct cone;
struct sphere;
struct torus;

// Points of surface entity gco_id; -1 without output for a type that is no surface.
int eval_gco_surface_points(gco_data* entries, int gco_id, int count, const double* uv,
                            double* points);

int eval_psurface_points(const psurface* s, int count, const double* uv, double* points);
int eval_tcylinder_points(const tcylinder* s, int count, const double* uv, double* points);
int eval_srevolution_points(const srevolution* s, int count, const double* uv, double* points);
int eval_rsurface_points(const rsurface* s, int count, const double* uv, double* points);
int eval_plane_points(const plane* s, int count, const double* uv, double* points);
// The analytic surfaces return -1 before looking at the pairs when their frame is degenerate.
int eval_cylinder_points(const cylinder* s, int count, const double* uv, double* points);
int eval_cone_points(const cone* s, int count, const double* uv, double* points);
int eval_sphere_points(const sphere* s, int count, const double* uv, double* points);
int eval_torus_points(const torus* s, int count, const double* uv, double* points);

// Points with first derivatives of surface entity gco_id; -1 without output for another type.
int eval_surface_point_derivs(gco_data* entries, int gco_id, int count, const double* uv,
                              double* out);

int eval_nsurface_point_derivs(const psurface* s, int count, const double* uv, double* out);
int eval_tcylinder_point_derivs(const tcylinder* s, int count, const double* uv, double* out);
int eval_srevolution_points_derivs(const srevolution* s, int count, const double* uv,
                                   double* out);
// Ruled surface: the curves' tangents are used as their evaluators return them (per unit of
// each curve's native parameter, no factor for the normalisation of u).
int eval_rsurface_point_derivs(const rsurface* s, int count, const double* uv, double* out);
int eval_plane_point_derivs(const plane* s, int count, const double* uv, double* out);
int eval_cylinder_point_derivs(const cylinder* s, int count, const double* uv, double* out);
int eval_cone_point_derivs(const cone* s, int count, const double* uv, double* out);
int eval_sphere_point_derivs(const sphere* s, int count, const double* uv, double* out);
int eval_torus_point_derivs(const torus* s, int count, const double* uv, double* out);
