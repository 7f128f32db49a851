// The Gauss-Newton step of the iterative point inversions on surfaces (B-spline surfaces,
// tabulated cylinders, surfaces of revolution, ruled surfaces): the parameter step that moves
// the surface point towards the foot of the perpendicular from the target point.
#pragma once

// From the target point p and the surface point with its derivatives at the current (u, v)
// (a surface_eval_point: point, d/du, d/dv), the step (du, dv) and a residual measure dist.
// With both derivatives usable, the residual p - S is split obliquely along Su and Sv in the
// tangent plane and dist is the length of that tangential part (so a point off the surface
// converges at its foot); with one derivative shorter than 1e-7 the step runs along the other
// and dist is |p - S|. *parallel_flag (set to 0 first) becomes 1 when the derivatives are
// nearly parallel and very unequal in length but the oblique split was still taken.
// 0, or -1 when both derivatives are shorter than 1e-7 (nothing written but the flag).
int compute_surface_inversion_step(const double* p, const double* eval, double* du, double* dv,
                                   double* dist, int* parallel_flag);

// Damping of a step that turns back on the previous one (pdu, pdv), so that an iteration
// does not oscillate about the foot: with f = du pdu + dv pdv < 0 and c = pdu^2 + pdv^2 above
// min_prev, du and dv are scaled by -0.5 c / f when f < -c, by 0.5 when f < -0.5 c, else by
// 0.8.
void damp_reversed_step(double* du, double* dv, double pdu, double pdv, double min_prev);
