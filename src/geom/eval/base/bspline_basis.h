// B-spline machinery shared by every NURBS routine: the stored knot convention, knot span
// search (plain and with a span hint), basis functions with derivatives, the (rational)
// combination with control points, surface derivatives at a span, rational Bezier points and
// binomial coefficients.
//
// Stored knots: a B-spline of degree p with n control points keeps n + p - 1 knots U[0] ..
// U[n+p-2], its full clamped vector without the outermost value at either end. The spans are
// [U[p-1], U[p]] .. [U[n-2], U[n-1]]; on span [U[s], U[s+1]] the non-zero basis functions
// are those of control points s - p + 1 .. s + 1 ("first index" s - p + 1).
// Knots closer than KNOT_TOL_FRACTION (1e-7, geom_constants.h) x (U[last] - U[0]) count as
// equal.
//
// A basis table holds (nd + 1) rows of p + 1 doubles: row k the k-th derivatives of the
// non-zero functions of the span, in control point order from the first index.
#pragma once

// Finds the span of t in the nknots stored knots of degree p and fills the basis table
// (nd + 1 rows of p + 1); *first_index receives the first control point index. Parameters
// up to twice the knot range outside it extrapolate the end spans; a parameter within
// 1e-10 of the range from an end knot is snapped to it. 0, or -1 (nothing written) for a
// parameter farther out or an empty knot range.
int eval_bspline_basis(int nknots, int p, const double* knots, double t, int nd,
                       double* basis, int* first_index);

// The span search of eval_bspline_basis alone: the range test, the snap of *t onto an end
// knot (written back) and *first_index. 0, or -1 (nothing written) as there.
int find_bspline_eval_span(int nknots, int p, const double* knots, double* t, int* first_index);

// find_bspline_eval_span with a remembered span: *first_index holds a first index that an
// earlier search on the same knots gave (or -1); when t falls in that span or the next one
// no search is made. The results are those of find_bspline_eval_span. For walking a sorted
// list of parameters span by span.
int find_bspline_eval_span_near(int nknots, int p, const double* knots, double* t, int* first_index);

// The span search of find_bspline_eval_span without range test or snapping; *first_index is
// read as a hint (the previous result) and receives the new first index. Always 0.
int find_bspline_knot_span(int nknots, int p, const double* knots, double t, int* first_index);

// The basis table of the span with the given first index, without search or range test.
// Derivative rows above p are zero. Always 0.
int eval_bspline_basis_derivs(int p, const double* knots, double t, int nd, int first_index,
                              double* basis);

// Span search from a remembered span (*hint, the first index of the previous call) and the
// basis table with derivatives up to order n; *hint receives the new first index. Parameters
// outside the knot range use the first or last non-empty span. Always 0.
int eval_basis_ders_with_span_hint(int nk, int p, const double* knots, double x, int n,
                                   double* basis, int* hint);

// Combines a basis table with control points (rows of dim doubles, dim <= 3) into the point
// and its derivatives: out receives nd + 1 rows of dim doubles. When rational is non-zero the
// weights are used; rational derivatives above the second print a warning, their rows are
// zero. origin (dim doubles, may be null) is added to row 0. Always 0.
int eval_rational_derivs(const double* points, const double* weights, int p, int rational,
                         int dim, int nd, const double* basis, int first_index,
                         const double* origin, double* out);

// eval_rational_derivs on control points stride doubles apart (the first dim of each used)
// and weights wstride doubles apart, e.g. the rows of x, y, z, w of a record. Always 0.
int eval_rational_derivs_strided(const double* points, int stride, const double* weights,
                                 int wstride, int p, int rational, int dim, int nd,
                                 const double* basis, int first_index, const double* origin,
                                 double* out);

// Point and derivatives 0 .. nd of a B-spline curve (n control points of dim doubles, stored
// knots) at t into out ((nd + 1) x dim doubles). 0, or -1 when t is out of range.
int eval_nurbs_curve_derivs(const double* points, int n, int p, const double* knots,
                            int rational, const double* weights, int dim, int nd, double t,
                            double* out);

// Brings a periodic parameter into [start, end] by whole periods (at most 100000 of them);
// a period below 1e-4 gives the midpoint.
void wrap_parameter_into_range(double t, double start, double end, double* out);

// Point of a rational Bezier segment at t by de Casteljau on degree + 1 homogeneous points of
// dim + 1 doubles (weighted coordinates, then the weight). The result is divided by its weight
// only when the weight's magnitude exceeds 1e-4. Any t is accepted. Always 0.
int eval_rational_bezier_decasteljau(const double* hpoints, int dim, int degree, double t,
                                     double* out);

// All partial derivatives of total order up to d of a tensor-product surface at one point.
// net_rows[r] points at the poles of row r (four doubles each: homogeneous x w, y w, z w, w
// when rational, else x, y, z and an unused fourth value); rows follow the first direction,
// poles within a row the second. s1 and s2 are the full-vector span indices (first pole index
// + degree); basis1, basis2 the basis tables of the two directions with at least d rows.
// out holds (d + 1) x (d + 1) x 3 doubles: out[(i (d + 1) + j) 3 + k] is the derivative of
// order i in the first and j in the second direction, coordinate k (entries with i + j > d
// are zero). Always 0.
int nurbs_surface_derivs_at_span(int p1, int s1, const double* basis1, int p2, int s2,
                                 const double* basis2, const double* const* net_rows,
                                 int rational, int d, double* out);

// Turns homogeneous surface derivatives into point derivatives: hom holds (d + 1) x (d + 1)
// entries of four doubles (A_x, A_y, A_z, w) for order k in the first and l in the second
// direction at [(k (d + 1) + l) 4]; out receives the 3-vectors at [(k (d + 1) + l) 3] for
// k + l <= d. Always 0.
int rational_surface_derivatives(const double* hom, int d, double* out);

// n over k as a double: 0 when n <= 0, k < 0 or k > n; 1 when k is 0 or n.
double binomial_coefficient(int n, int k);
