// Point inversion on B-spline surfaces (psurface forms 'n', 's', 'z'): a damped Gauss-Newton
// iteration in parameter space whose steps are limited knot span by knot span, with closed
// directions, collapsed (pole) sides, creases at knots and oscillation handled, in up to two
// passes from different starts.
#pragma once

struct psurface;
struct inversion_knot_arrays;

// Parameters (u, v) of the point of s nearest to point, with that surface point and its first
// derivatives in eval_out (a surface_eval_point of nine doubles). uv holds the start guess when
// use_start is 1; with use_closure 1 the closed directions are iterated as periodic. The
// iteration stops when the tangential residual falls below tol (model units). 0 with uv and
// eval_out set, or -1 (uv and eval_out then hold the last iterate and are not to be used).
// A form other than 'n', 's', 'z' prints "  Unsupported surface\n".
int invert_point_on_psurface(const double* point, psurface* s, double tol, int use_start,
                             int use_closure, double* eval_out, double* uv);

// Applies a step to uv for a B-spline surface: damped when it turns back against the previous
// step (pdu, pdv), capped to 1.5 x the knot range, limited to 1 % beyond the knot `degree`
// spans away, held in the knot range during the first two steps (k < 2) and wrapped in a closed
// direction. *limited_u / *limited_v receive 1 when the undamped step was cut by the span
// limit (or wrapped). Always 0.
int apply_psurface_inversion_step(double* uv, double du, double dv, double pdu, double pdv,
                                  int closed_u, int closed_v, int hint_u, int hint_v,
                                  const psurface* s, const inversion_knot_arrays* k, int step,
                                  int* limited_u, int* limited_v);

// Puts the parameter that oscillated across a knot (run_u or run_v above 20 limited steps,
// between su, sv and uv) on that knot, evaluates there into eval_out and accepts the result
// when the point lies within tol of it or it is no farther from the point than `reached` (the
// nearest distance the iteration got) plus tol. 0 when moved and accepted, else -1.
int snap_psurface_params_to_crossed_knot(const double* point, double tol, double reached,
                                         double* uv, double su, double sv, int hint_u, int hint_v,
                                         const psurface* s, inversion_knot_arrays* k,
                                         double* eval_out, int run_u, int run_v, int closed_u,
                                         int closed_v);

// New start parameters from the best projection of the point on iso curves at 0 (0.01 at a
// collapsed start), 0.5 and 0.99 of the box in each direction, improved by cross projections.
// 0, or -1 when an iso curve cannot be made or no projection succeeds.
int restart_psurface_inversion_from_iso_curves(const double* point, psurface* s, double* u,
                                               double* v);

// Puts uv on a collapsed side that it lies within 0.001 (parameter units) of, evaluates there
// into eval_out and accepts the result on the same distance test as the knot snap. 0 when
// snapped and accepted, else -1.
int snap_psurface_params_to_pole_edge(const double* point, const psurface* s, double tol,
                                      double reached, int degen_u, int degen_v, const double* box,
                                      inversion_knot_arrays* k, double* eval_out, double* uv);
