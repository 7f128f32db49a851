// The distinct values of a stored knot vector with their multiplicities, as vectors: the form
// in which the NURBS toolkit walks joints and spans.
#pragma once

#include <vector>

struct knot_runs {
    std::vector<double> values;
    std::vector<int> mults;
};

// Knots coincide within fraction x the range (fraction <= 0: the knot utilities' 1e-7).
// Both vectors are empty when the lists cannot be had.
knot_runs knot_runs_of(const double* knots, int count, double fraction);
