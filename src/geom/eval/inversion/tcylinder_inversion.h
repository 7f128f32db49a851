// Point inversion on tabulated cylinders (a generator curve swept along a straight
// directrix): damped Gauss-Newton steps from a start found on the generator's sample
// polyline, with knot-span step limits, a wrap of closed generators and a snap onto a knot
// for pcurve generators. u is the generator's native parameter, v the directrix parameter
// (low_bound at its first point, high_bound at its second).
#pragma once

struct tcylinder;

// (u, v) of the surface point nearest p, with that point and its derivatives in eval_out (a
// surface_eval_point). uv holds the start guess when use_start is 1; with use_closure 1 a
// closed generator is stepped periodically. v is never clamped to the bounds. When dense
// generator samples show a foot nearer by more than tol than the one converged on, that foot
// is solved on the generator (or the steps run again from it) and the nearer foot is the
// result; steps that do not converge give way to the nearest foot solved on the generator.
// 0, or -1 (uv then holds the last iterate) when neither converges or an evaluation fails.
int invert_point_on_tcylinder(const double* p, tcylinder* s, double tol, int use_start,
                              int use_closure, double* eval_out, double* uv);

// Start parameters from the cached generator sample polyline swept along the directrix (the
// nearest strip of the polyhedral approximation). 0, or -1 when the cache cannot be built or
// a strip is degenerate.
int guess_tcylinder_params_from_samples(const double* p, tcylinder* s, double* u, double* v);

// Point and derivatives at uv into eval_out; *span receives the knot span of u for a pcurve
// generator (stored knot index at its left). -1 after "  Tcyl unsupported directrix
// definition nsegs %d nlocs %d\n", "Error in evaluation of tcyl generator pcurve\n" or
// "  Unsupported Tcylinder generator\n".
int eval_tcylinder_point_derivs_inv(const double* uv, tcylinder* s, double* eval_out, int* span);

// Applies the step (du, dv) to uv: damping against a reversal of the previous step (pdu,
// pdv), wrap of a closed conic or pcurve generator, and for pcurves a limit of u near the
// knots around the span. *limited is 1 when the undamped step ran against a span limit. 0.
int apply_tcylinder_inversion_step(double* uv, double du, double dv, double pdu, double pdv,
                                   int closed_u, int span, const tcylinder* s, int* limited);

// Moves uv along the step direction (du, dv) onto the knot at the end of the span the step
// left, and evaluates there into eval_out. 0, or -1 when the generator is not a pcurve or the
// evaluation fails.
int snap_tcylinder_params_to_knot(double* uv, double du, double dv, int span, tcylinder* s,
                                  double* eval_out);
