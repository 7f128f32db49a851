// Point inversion on ruled surfaces (two generator curves joined by straight rulings; u runs
// along the curves over 0..1, each evaluated with normalised parameters, v across from curve 1
// at 0 to curve 2 at 1; with jdir 1 curve 1 runs backwards): the start search over sampled
// rulings and the two curves, the point with derivatives by the surface's own parameters,
// the step rule, and the Gauss-Newton iteration.
#pragma once

struct rsurface;

// (u, v) of the surface point nearest p, with that point and its derivatives in eval_out (a
// surface_eval_point). uv holds the start guess when use_start is 1; otherwise a start that
// already lies within 0.01 x tol of p is the answer, and when the start search cannot sample
// the surface the start comes from its B-spline form (inverted with use_closure). A closed u
// direction is stepped periodically; steps stop at degenerate sides. 0, or -1 when an
// evaluation or step fails or 100 steps do not converge.
int invert_point_on_rsurface(const double* p, rsurface* s, double tol, int use_start,
                             int use_closure, double* eval_out, double* uv);

// Start (u, v) and its distance: the nearest of 11 sampled rulings (foot within the ruling),
// then the nearest points of curve 1 (v = 0) and curve 2 (v = 1) when nearer. A point far
// from everything gets (0.5, 0.5). 0, or -1 when the curves cannot be sampled.
int guess_rsurface_params_of_point(const double* p, rsurface* s, double* u, double* v,
                                   double* dist);

// Point and derivatives by the surface's 0..1 parameters at uv into out (nine doubles). -1
// after "  Unsupported Rsurface generator\n" for a curve other than conic, string or pcurve,
// or when a curve cannot be evaluated.
int eval_rsurface_point_derivs_at(const double* uv, rsurface* s, double* out);

// Applies the step (du, dv) to uv: damping against a reversal of the previous step (pdu,
// pdv), the wrap of a closed u direction over the box (umin, vmin, umax, vmax), and clamps at
// degenerate sides (flags 1 start, 2 end, 3 both). v never wraps. 0.
int limit_surface_param_step(double* uv, double du, double dv, double pdu, double pdv,
                             int degen_u, int degen_v, int closed_u, const double* box);
