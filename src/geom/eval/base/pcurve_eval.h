// Pcurve evaluation: points and first derivatives of B-spline curves in their three forms,
// 'n' NURBS with stored knots, 's' uniform B-spline, 'z' Bezier.
// List evaluators take (pcurve, count, params, flag, out): flag 1 maps each parameter from
// 0..1 onto the curve's range (its extents when trimmed, else the knot range: form 's'
// 0..npoints - degree, form 'z' 0..1), any other flag means native parameters. Points are 3
// doubles, points with derivatives 6 (the derivative by the native parameter). A failing
// parameter (more than twice the knot range outside it) ends the call with -1, earlier
// results written. Derivative evaluators clear `rational` in the record when all weights
// are equal within 1e-8 (the curve is then evaluated as polynomial).
#pragma once

struct pcurve;

// Points by form: 'n' eval_pcurve_nurbs_points, 's' eval_pcurve_bspline_points, 'z'
// eval_pcurve_bezier_points; -1 for another form.
int eval_pcurve(const pcurve* c, int count, const double* params, int flag, double* out);
// Points of the stored knots and weights, plus `origin` (used for every form by some callers).
int eval_pcurve_nurbs_points(const pcurve* c, int count, const double* params, int flag,
                             double* out);
// Form 's': uniform knots made for the call, unit weights, no origin.
int eval_pcurve_bspline_points(const pcurve* c, int count, const double* params, int flag,
                               double* out);
// Form 'z': rational de Casteljau on the homogeneous poles, no origin; any parameter.
int eval_pcurve_bezier_points(const pcurve* c, int count, const double* params, int flag,
                              double* out);

// Points and derivatives by form: 'n' eval_pcurve_nurbs_points_derivs, 's'
// eval_uniform_pcurve_points_derivs, 'z' eval_bezier_pcurve_points_derivs; -1 otherwise.
int eval_pcurve_points_derivs(pcurve* c, int count, const double* params, int flag, double* out);
// Any form with its stored knots and weights; the point includes `origin`.
int eval_pcurve_nurbs_points_derivs(pcurve* c, int count, const double* params, int flag,
                                    double* out);
// As eval_pcurve_nurbs_points_derivs without adding `origin`.
int eval_pcurve_nurbs_points_derivs2(pcurve* c, int count, const double* params, int flag,
                                     double* out);
// Form 's': uniform knots, unit weights, no origin.
int eval_uniform_pcurve_points_derivs(const pcurve* c, int count, const double* params,
                                      int flag, double* out);
// Form 'z': homogeneous de Casteljau, no origin. The derivative is the full derivative by the
// Bezier parameter (not divided by the degree).
int eval_bezier_pcurve_points_derivs(const pcurve* c, int count, const double* params,
                                     int flag, double* out);

// Point and first derivative (6 doubles) of a rational Bezier segment of the given degree on
// degree + 1 homogeneous points (x w, y w, z w, w) at t; a final weight of magnitude 1e-4 or
// less is not divided out.
void eval_rational_bezier_point_deriv(const double* hpoints, int degree, double t, double* out);

// Derivatives 0 .. nd (nd clamped to 0 .. 2) of a pcurve at t in the span of first_index
// (found by find_bspline_knot_span), (nd + 1) x 3 doubles into out; origin added to the point
// when add_origin is non-zero. 0, or -1.
int eval_pcurve_derivatives(pcurve* c, double t, int first_index, int nd, int add_origin,
                            double* out);

// Form 'n' points (origin included) and first derivatives with one span hint per parameter
// (the first pole index of its span). With use_hints > 0 the hints are taken as given; else
// the spans are searched and written into hints. 0, or -1.
int eval_pcurve_derivs_at_params(pcurve* c, int count, const double* params, int flag,
                                 int* hints, int use_hints, double* out);

// The native parameter range: `extents` when trimmed, else the first and last stored knot.
void get_pcurve_extents(const pcurve* c, double* start, double* end);
