// Knot utilities: the distinct values of a non-decreasing knot array, with or without the
// multiplicity of each. Two knots coincide when the later exceeds the first of its run by no
// more than a fraction of the array's range (1e-7 unless the caller gives another).
// The result arrays are allocated with room for as many entries as the input and belong to
// the caller (released with free). On allocation failure "Error in memory allocation\n" is
// reported, the count is 0 and the arrays null.
#pragma once

// The first knot, then the knots at indices skip .. count - skip (both included) that exceed
// the current distinct value by more than the tolerance.
void get_distinct_knots(const double* knots, int count, int skip, int* ndistinct,
                        double** values);

// The distinct values of the whole array and the number of entries on each.
void get_knot_multiplicities(const double* knots, int count, int* ndistinct, double** values,
                             int** multiplicities);

// As get_knot_multiplicities with the coincidence fraction given.
void get_knot_multiplicities_tol(const double* knots, int count, double fraction,
                                 int* ndistinct, double** values, int** multiplicities);

// Distinct values and multiplicities of the implicit uniform knot vector of a form 's' or 'z'
// curve or surface direction (count poles of the degree): n = count - degree + 1 values
// 0, 1, .., n - 1 with multiplicities degree at both ends and 1 inside. Both arrays belong to
// the caller; -1 (n 0, null arrays) when an allocation fails or n is below 2.
int make_knot_values_and_mults(int degree, int count, int* ndistinct, double** values,
                               int** multiplicities);
