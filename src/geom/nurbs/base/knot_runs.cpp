// Knot multiplicity lists as vectors.
#include "geom/nurbs/base/knot_runs.h"

#include "geom/eval/base/knot_utilities.h"

#include <cstdlib>

// Copies the malloc'd lists of the knot utilities into vectors and frees them on the way out. If
// either list is missing, both vectors stay empty, which callers take as failure.
knot_runs knot_runs_of(const double* knots, int count, double fraction)
{
    knot_runs r;
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    if (fraction > 0.0)
        get_knot_multiplicities_tol(knots, count, fraction, &nd, &values, &mults);
    else
        get_knot_multiplicities(knots, count, &nd, &values, &mults);
    if (values && mults) {
        r.values.assign(values, values + nd);
        r.mults.assign(mults, mults + nd);
    }
    std::free(values);
    std::free(mults);
    return r;
}
