// Least-squares fitting of point runs: chord-length parameters that also weigh each point's
// deviation from its neighbours' chord, Bezier fits with fixed end points and a Newton
// correction of the data parameters, the thinning of candidate breaks so that every span
// holds data, knot vectors from breaks and cubic B-spline fits with fixed end poles.
// Points have d coordinates (2 for uv, 3 for model space), stored point after point.
#pragma once

// Parameters of n points (n >= 1): t(0) = 0 and each step the chord length plus the
// deviation of the points next to it from their neighbours' chord (the inner neighbour of the
// first and last step counting twice), so that a point off the line lengthens both steps
// around it. Not normalised.
void chord_params_with_deviation(int n, const double* points, int d, double* params);

// Bezier poles (c of d doubles into poles) through the first and last of n points, the inner
// poles fitted by least squares to the interior points at their parameters (0 .. 1).
// 0; -1 when c is at most 1, when n is below c (c above 2) or when the system cannot be
// solved. With c = 2 only the end points are used.
int fit_bezier_poles_fixed_ends(const double* points, int n, const double* params, int d, int c,
                                double* poles);

// The normal-equation rows of the inner poles 1 .. c - 2 of that fit: matrix[(r - 1) c + j]
// for r = 1 .. c - 2 and j = 0 .. c - 1 (see build_bernstein_rows); tpow and upow (n c
// doubles each) receive the powers of t and 1 - t of every point.
void bezier_fit_normal_matrix(int n, const double* params, int c, double* matrix, double* tpow,
                              double* upow);

// One Newton step of every parameter towards the foot of its point on the Bezier segment of c
// poles: a step is taken only when the new value stays strictly between the neighbouring
// parameters (the first never decreases, the last never increases). *max_correction
// receives the largest step over the points and 0 (steps to smaller values do not count),
// *max_sq_error the largest squared distance of a point from the segment before the step.
void correct_fit_params_bezier(const double* poles, int c, int n, const double* points, int d,
                               double* params, double* max_correction, double* max_sq_error);

// Thins and moves the breaks (0 = b(0) < .. < b(count - 1) = 1, *count in and out) so that the
// cubic B-spline on them can be fitted to the n sorted parameters (0 .. 1): no break without
// data on both sides, no empty span (an empty span's end moves just above the next parameter
// on a grid of .01), no break past the last interior parameter and at most n - 2 breaks.
void adjust_fit_knots_to_params(int* count, double* breaks, int n, const double* params);

// The stored knot vector of breaks: the first break end_mult times, every interior break
// interior_mult times, the last break end_mult times, into *knots (allocated here with
// gco_malloc, released by the caller with free) and *nknots. 0, or -1 when the allocation
// fails (*knots null, *nknots 0).
int make_knot_vector_from_breaks(int count, const double* breaks, int end_mult,
                                 int interior_mult, int* nknots, double** knots);

// B-spline poles (npoles of d doubles into poles) of the given degree on the stored knots,
// through the first and last of n points and fitted by least squares to the interior points
// at their parameters. 0; -1 when a parameter lies outside the knots, when npoles does not
// fit the knot count or is below 2, or when the system cannot be solved.
int fit_bspline_poles_least_squares(int n, const double* points, const double* params,
                                    int degree, int d, int nknots, const double* knots,
                                    int npoles, double* poles);
