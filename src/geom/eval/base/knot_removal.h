// Knot removal from B-spline curves and from the pole rows of B-spline surfaces within a
// tolerance (the removal algorithm of Piegl and Tiller). Poles are four doubles each, used
// linearly: homogeneous (x w, y w, z w, w) for rational curves; knot vectors are full
// (pole count + degree + 1 values, every end knot present). Knots closer than 1e-8 of the
// knot range count as one. The distance test is taken over x, y, z and w for rational poles,
// over x, y, z otherwise.
#pragma once

// Fraction of the knot range within which knots coincide in knot removal.
const double KNOT_REMOVAL_TOL_FRACTION = 1e-8;

// Removes from a curve every interior knot that can go within tol, each as often as it can,
// the distinct knots visited from the first to the last. Poles and knots are updated in
// place; *pole_count and *knot_count decrease by the number removed, which is returned
// (0 at once for a curve without interior knot).
int remove_curve_knot_tol(double* poles, int* pole_count, int degree, int rational,
                          double* knots, int* knot_count, double tol);

// For one pole row: how many times each distinct interior knot could be removed within tol,
// the removals of earlier knots applied first (as remove_curve_knot_tol would). counts[k] is
// for the k-th distinct knot (k from 1; counts[0] and every entry from counts_size on are
// not written); all counts_size entries are zeroed first. The row and knots are not changed.
// Returns the total, or -1 after "Memory allocation error\n" when work arrays cannot be had.
int count_removable_psurface_knots_tol(const double* row, int pole_count, int degree,
                                       int rational, int counts_size, const double* knots,
                                       int knot_count, double tol, int* counts);

// Removes each distinct interior knot i (distinct values and multiplicities of the full
// vector, distinct_count of them) removals[i] times from the row, without a tolerance test
// (never more often than it occurs). The row is updated in place and *pole_count decreases
// by the removals; the shortened full vector goes to new_knots (*new_knot_count values) and
// the multiplicities to new_mults (an entry may become 0; the distinct values stay as they
// were). Returns 0 (at once, copying knots and multiplicities, for a row without interior
// knot).
int remove_psurface_knots_pass(double* row, int* pole_count, int degree, const int* mults,
                               const double* distinct, int distinct_count, const double* knots,
                               int knot_count, const int* removals, int* new_mults,
                               double* new_knots, int* new_knot_count);

// Removes once the knot at full index r (the last of its s copies, an interior knot) from
// nlines curves of the degree that share one full knot vector (*knot_count values); each line
// holds *pole_count poles of four doubles (homogeneous for rational curves), the lines
// line_stride doubles apart. The removal is made only when, on every line, putting the knot
// back gives each pole it had within the bound: |d(x w, y w, z w)| + size |d w| <= bound, so
// that with size the largest distance of a pole from the origin and bound the tolerance times
// the smallest weight, the curves move by no more than the tolerance. Returns 1 when removed
// (poles and later knots moved down in place, *pole_count and *knot_count one less), 0 when
// kept (nothing changed).
int remove_knot_once_checked(double* lines, int nlines, int line_stride, int* pole_count,
                             int degree, double* knots, int* knot_count, int r, int s,
                             double size, double bound);
