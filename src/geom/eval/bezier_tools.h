// Degree elevation of B-spline curves and the Bezier segment tools of the NURBS code:
// constrained least-squares Bezier fits, Bezier points with derivatives, the deviation of
// samples from a segment and binomial coefficients.
#pragma once

// n over k as a double: 0 when n <= 0, k < 0 or k > n; 1 when k is 0 or n.
double binomial_coefficient(int n, int k);

// Raises the degree of a B-spline curve by amount without changing its shape (knot by knot
// Bezier extraction, elevation and knot removal). Input: npoints homogeneous poles (x w, y w,
// z w, w), degree and the full clamped knot vector (npoints + degree + 1 values). The new
// poles and full knot vector are allocated for the caller (released with free).
// 0, or -1 when an allocation fails (nothing returned then).
int elevate_bspline_curve_degree(int npoints, const double* hpoles, int degree,
                                 const double* full_knots, int amount, int* new_npoints,
                                 double** new_hpoles, int* new_nknots, double** new_knots);

// The normal equations of the constrained Bezier fit: over the interior samples (the first
// and last excluded) rows[(j - 2) c + k] = sum t^j (1 - t)^(n - j) B_k(t), j = 2 .. n - 2,
// k = 0 .. n (n = c - 1; the binomial factor of row j is left out). tpow and upow receive
// t^k and (1 - t)^k for every sample, at [i c + k]. rows may be null (powers only).
void build_bernstein_matrix(int count, const double* params, int c, double* rows,
                            double* tpow, double* upow);

// Bezier poles (c of dim doubles into out) through the first and last sample, with the second
// and second-to-last pole set by the end tangents (derivatives by the segment parameter) and
// the others fitted by least squares. -1 when c <= 3, when there are fewer samples than poles
// (c above 4) or when the system cannot be solved; else 0.
int fit_bezier_poles_with_end_tangents(const double* samples, int count, const double* params,
                                       const double* start_tangent, const double* end_tangent,
                                       int dim, int c, double* out);

// Point and first derivative (dim doubles each, into out) of the Bezier segment of degree n
// at t, by de Casteljau.
void eval_bezier_point_deriv(const double* poles, int n, int dim, double t, double* out);

// Largest distance between the samples and the Bezier segment (npoles poles) at the samples'
// parameters (0 for no samples). Always 0.
int calc_max_curve_deviation(const double* samples, int count, const double* params, int dim,
                             int npoles, const double* poles, double* result);
