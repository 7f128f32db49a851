// Degree reduction of psurfaces to the JT limit: parameter values are chosen in u and v where
// the surface must be cut for cubics to follow it, the boundary poles of every patch come from
// the exact iso curves at those values (Hermite cubics), the interior poles from the twist
// vectors at the patch corners, and the knots are removed again as the tolerance allows.
#pragma once

struct psurface;

// Room for piece parameters per Bezier segment in the surface reduction.
const int SURFACE_PIECES_PER_SEGMENT = 1000;

// Rebuilds the surface in place as a non-rational B-spline surface of degree at most 3 in
// each direction (3 for a rational surface) within about tol (model units); forms 's' and 'z'
// are given their uniform knots first. A non-rational surface of degrees below 4 is left as it
// is (0). -1 with the surface unchanged for an unsound record, for a degree 1 or 2 direction
// with an interior knot of more copies than the degree (its iso curves would not fit the pole
// grid), after "Error: Unable to obtain iso-v curve from surface\n" (or iso-u), "Error
// obtaining derivative data\n" or "Error: Unable to obtain internal poles for surface\n", or
// when memory cannot be had. With the environment variable DEG_RED_PSURF set, the derivative
// reports of the input and of the result are printed and both are compared at 50 points of
// the parameter box's diagonal through the INFO printer.
int reduce_psurface_degree(psurface* s, double tol);

// One row of poles (n triples, stored knots of degree p, weights when rational) in power
// basis per Bezier segment: *coeffs receives (q + 1) x 3 doubles per segment (malloc'd, the
// caller frees), *breakpoints the nseg + 1 segment ends (malloc'd), *nseg and *seg_degree q
// (p, or for a rational row a polynomial refit of degree 11 when p > 2, else 9).
// 0, or -1 (nothing returned) when the knots are not clamped or memory cannot be had.
int decompose_pole_row_to_power_basis(const double* xyz, int n, int p, const double* knots,
                                      int rational, const double* weights, double** coeffs,
                                      double** breakpoints, int* nseg, int* seg_degree);

// The piece parameters common to all rows: row_coeffs[r] holds the nseg coefficient blocks
// of row r; each segment [b_s, b_s+1] is cut where some row's terms of degree 4 and above
// exceed tol. params receives the parameters (*count of them, room for 100 nseg + 1), breaks
// the index of the parameter ending each segment but the last (nseg - 1 entries).
void find_rows_cubic_split_params(const double* const* row_coeffs, int nrows, int nseg,
                                  int seg_degree, const double* breakpoints, double tol,
                                  int* count, double* params, int* breaks);

// Sets the interior poles of every patch of the pole grid (grid_rows[r]: row r, triples) from
// the twist vectors of the input surface at the patch corners. hnet_rows are the input poles
// in homogeneous form (four doubles, row by row), with its degrees, stored knots and the
// multiplicities of their distinct values (1e-8). Parameters, breaks (nseg - 1 per direction)
// and target degrees du, dv as built by the reduction. 0, or -1 when a break is missing or out
// of range or a patch degree has no interior rule.
int set_psurface_interior_poles(const double* const* hnet_rows, int degu, int degv,
                                const double* uknots, const double* vknots, const int* umults,
                                const int* vmults, int rational, double** grid_rows,
                                const double* uparams, int nu, const double* vparams, int nv,
                                int du, int dv, const int* ubreaks, int nubreaks,
                                const int* vbreaks, int nvbreaks);

// Removes the knots of a pole grid (rows of *ncols homogeneous poles, *nrows rows, each row a
// separate array) as often as every row (column) stays within tol / 2: u first, then v. The
// full knot vectors (*nuk, *nvk values) and their distinct values (uvalues, nuv; vvalues,
// nvv) with multiplicities are updated. 0, or -1 after "Memory allocation error\n" (what was
// removed before stays removed).
int remove_psurface_knots(double** grid_rows, int* nrows, int* ncols, int du, int dv,
                          int rational, double* ufull, int* nuk, double* vfull, int* nvk,
                          int* umults, const double* uvalues, int nuv, int* vmults,
                          const double* vvalues, int nvv, double tol);
