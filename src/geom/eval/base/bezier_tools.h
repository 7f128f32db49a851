// Degree elevation of B-spline curves and the Bezier segment tools of the NURBS code:
// constrained least-squares Bezier fits, Bezier points with derivatives and the deviation of
// samples from a segment.
#pragma once

// Raises the degree of a B-spline curve by amount without changing its shape (Bezier
// extraction, elevation of every segment, then knot removal back to the continuity the curve
// had). Input: npoints homogeneous poles (x w, y w, z w, w), degree and the full clamped knot
// vector (npoints + degree + 1 values). The new poles and full knot vector are allocated for
// the caller (released with free). A knot stays more often than the degree elevated alone
// would ask where its removal would move the curve by more than 1e-13 of its size (knots a
// sliver apart): the result keeps the shape to rounding. 0, or -1 when an allocation fails
// or the knots break the curve (an interior knot standing more than degree times, an end
// knot more than degree + 1 times); nothing is returned then.
int elevate_bspline_curve_degree(int npoints, const double* hpoles, int degree,
                                 const double* full_knots, int amount, int* new_npoints,
                                 double** new_hpoles, int* new_nknots, double** new_knots);

// The same for nlines curves over one knot vector (the rows or columns of a net): hpoles holds
// the lines one after the other (npoints poles each), and so does *new_hpoles (*new_npoints
// each); a knot is removed only where it can go from every line.
int elevate_bspline_lines_degree(int nlines, int npoints, const double* hpoles, int degree,
                                 const double* full_knots, int amount, int* new_npoints,
                                 double** new_hpoles, int* new_nknots, double** new_knots);

// The normal-equation rows of a least-squares Bezier fit (c poles, degree n = c - 1) over the
// interior samples (the first and last excluded): rows[(j - first_row) c + k] = sum over those
// samples of t^j (1 - t)^(n - j) B_k(t) for j = first_row .. last_row and k = 0 .. n, B_k the
// Bernstein polynomial with its binomial factor (that of row j is left out on both sides of
// the equations). tpow and upow receive t^k and (1 - t)^k of every sample at [i c + k].
// rows may be null (powers only).
void build_bernstein_rows(int count, const double* params, int c, int first_row, int last_row,
                          double* rows, double* tpow, double* upow);

// Solves the least-squares Bezier fit for the poles fixed .. c - 1 - fixed (dim doubles each,
// written into out) when the `fixed` poles at each end are already in out. rows are the
// build_bernstein_rows rows of the unknown poles (first_row = fixed), tpow and upow its
// powers. 0 (also when nothing is unknown), or -1 when the system cannot be solved.
int solve_bezier_inner_poles(const double* samples, int count, int dim, int c, int fixed,
                             const double* rows, const double* tpow, const double* upow,
                             double* out);

// The normal equations of the constrained Bezier fit: over the interior samples (the first
// and last excluded) rows[(j - 2) c + k] = sum t^j (1 - t)^(n - j) B_k(t), j = 2 .. n - 2,
// k = 0 .. n (n = c - 1; the binomial factor of row j is left out). tpow and upow receive
// t^k and (1 - t)^k for every sample, at [i c + k]. rows may be null (powers only).
// The rows 2 .. n - 2 of build_bernstein_rows.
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

// Power-basis coefficients of a Bezier segment of degree p in dimension d: coeffs receives
// p + 1 vectors a_0 .. a_p (d doubles each) with C(t) = sum a_i t^i on 0 .. 1.
void bezier_to_power_basis(const double* poles, int p, int d, double* coeffs);

// A polynomial Bezier segment of degree q (q + 1 poles of d doubles into out) approximating
// the rational segment of degree p (Euclidean poles, one weight each): it passes through the
// segment's end points with its end tangents and fits 15 samples by least squares.
// 0, or -1 (out not written) when q is below 3, where end points and end tangents alone
// already fix more poles than the segment has.
int approximate_rational_bezier(const double* poles, const double* weights, int p, int d, int q,
                                double* out);
// The same approximation as q + 1 power-basis coefficient vectors. 0, or -1 as above.
int refit_rational_bezier_polynomial(const double* poles, const double* weights, int p, int d,
                                     int q, double* coeffs);

// Where one Bezier segment (m poles of dim <= 3 doubles, degree m - 1) must be cut so that a
// cubic can follow every piece within tol: the segment's power-basis terms of degree 4 and
// above may reach twice tol over a piece (the rules of find_bezier_rows_cubic_splits with the
// bound 2 tol). splits receives 0 = s_0 < .. < s_(k-1) = 1 (room for 102 values) and
// *split_count k; a segment of degree 3 or less is not cut. Never fails.
void find_bezier_cubic_splits(const double* poles, int m, double tol, int dim, int* split_count,
                              double* splits);

// Where a Bezier segment must be cut so that a cubic can follow every piece: rows holds
// row_count coefficient rows of the segment, each p + 1 power-basis vectors of 3 doubles.
// The parameter is walked in steps of 0.01; a piece ends where some row's terms of degree 4
// and above exceed tol. splits receives 0 = s_0 < .. < s_(k-1) = 1 (room for 102 values)
// and *split_count k. Never fails.
void find_bezier_rows_cubic_splits(const double* rows, int row_count, int p, double tol,
                                   int* split_count, double* splits);

// Sets the interior poles of one patch of a pole grid from its boundary poles and the twist
// vectors (mixed second derivatives) at its corners. pole_rows[r] is grid row r (v
// direction), 3 doubles per pole; the patch starts at first_row, first_col and has
// degree_v + 1 rows of degree_u + 1 poles. twists holds one 3-vector per patch corner,
// corner row after corner row, patch_columns + 1 corners per row; the patch is patch row
// patch_row, column patch_col; du and dv are its parameter lengths. Bicubic patches get
// their four interior poles; a patch of u degree 2 (or else v degree 2) the two interior
// poles averaged from the estimates of both neighbouring corners. 0, or -1 (nothing set) for
// other degrees.
int set_patch_interior_poles(double** pole_rows, int first_row, int first_col,
                             const double* twists, int patch_row, int patch_col, double du,
                             double dv, int degree_u, int degree_v, int patch_columns);
