// Point inversion on surfaces of revolution (a generator curve turned about a two-point
// axis): u is the generator's native parameter, v the angle. The steps use the geometry:
// with orthogonal derivatives the angle moves exactly onto the point's half-plane. The poles
// (generator ends on the axis) get angle kicks, a reflection through the pole and a pole
// iteration of their own; the two sides of the axis a retry from the opposite angle.
#pragma once

struct srevolution;

// (u, v) of the surface point nearest p, with that point and its derivatives in eval_out (a
// surface_eval_point). uv holds the start guess when use_start is 1; with use_closure 1 the
// closed directions are stepped periodically. The angle is brought into the angle range by
// whole turns (near it for an open range). A stalled iteration next to a pole is accepted
// only when the pole lies within tol of p. When dense generator samples show a foot nearer
// by more than tol than the one converged on, that foot is solved on the generator (or the
// passes run again from it) and the nearer foot is the result; passes that do not converge
// give way to the nearest foot solved on the generator. 0, or -1 (uv then holds the last
// iterate) when the axis is not a straight two-point string or nothing converges.
int invert_point_on_srevolution(const double* p, srevolution* s, double tol, int use_start,
                                int use_closure, double* eval_out, double* uv);

// Start parameters: the line-generator inversion for a straight generator, else the nearest
// cached circle, improved on the generator turned to that angle and to the opposite angle.
// 0, or -1 when the circle cache cannot be built or nothing was found.
int guess_srevolution_params_from_samples(const double* p, srevolution* s, double* u, double* v);

// Point and derivatives at uv into eval_out; *span receives the knot span of u for a pcurve
// generator. -1 for an axis that is not a straight two-point string, a failed generator
// evaluation, or after "  Unsupported Srevolution generator\n" for another generator type.
int eval_srevolution_point_derivs_inv(const double* uv, srevolution* s, double* eval_out,
                                      int* span);

// Step from the evaluation at the current uv, a0 and a the axis point and unit direction:
// with orthogonal derivatives du from the projection on Su and dv the angle between the
// half-planes of p and of the surface point, dist the length of that move; otherwise the
// general Gauss-Newton step. 0, or the general step's -1.
int compute_srevolution_inversion_step(const double* p, const double* eval, const double* a0,
                                       const double* a, double* du, double* dv, double* dist,
                                       int* parallel_flag);

// Applies the step: reversal damping, wrap of a closed generator and of a closed angle
// range, knot-span limits and range caps for pcurve generators, and the reflection through a
// pole (box: umin, vmin, umax, vmax; degen_u the pole flags of u). 0.
int apply_srevolution_inversion_step(double* uv, double du, double dv, double pdu, double pdv,
                                     int closed_u, int closed_v, int degen_u, const double* box,
                                     int span, const srevolution* s);

// Pcurve generators: moves u onto the knot at either end of the span when the surface point
// there is nearer p than the current one (eval_out holds the current evaluation and receives
// the new one). 0, or -1 for another generator, a failed evaluation or no nearer knot.
int snap_srevolution_params_to_knot(srevolution* s, double* uv, const double* p,
                                    double* eval_out, int span);

// Iteration for points near a pole: damped steps along the generator and about the axis
// (srev_inversion_step), shortened after 25 and again after 75 steps. 0, or -1 when 100
// steps do not converge.
int invert_point_near_srevolution_pole(const double* p, srevolution* s, double tol,
                                       double* eval_out, double* uv);
