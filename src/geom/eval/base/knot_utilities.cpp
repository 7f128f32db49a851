// Knot utilities: one pass over a non-decreasing knot array, measuring every knot against the
// first value of its run.
#include "geom/eval/base/knot_utilities.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/geom_constants.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cstdlib>

namespace {

// Shared exit for both failed allocations. *values and, when asked for, *multiplicities must
// already hold null or an owned block, because both are freed here; collect nulls them before its
// first allocation for that reason.
void report_no_memory(int* ndistinct, double** values, int** multiplicities)
{
    print_error_msg("Error in memory allocation\n");
    *ndistinct = 0;
    free(*values);
    *values = nullptr;
    if (multiplicities) {
        free(*multiplicities);
        *multiplicities = nullptr;
    }
}

// Scans indices first .. last after taking knots[0] as the first value; a null multiplicities
// means values only. For count <= 0 the arrays are still allocated while *ndistinct stays 0, so
// the caller frees them in that case too.
void collect(const double* knots, int count, double fraction, int first, int last,
             int* ndistinct, double** values, int** multiplicities)
{
    *values = nullptr;
    if (multiplicities)
        *multiplicities = nullptr;
    *ndistinct = 0;
    size_t room = count > 0 ? (size_t)count : 1;
    *values = (double*)gco_malloc(sizeof(double) * room);
    if (!*values) {
        report_no_memory(ndistinct, values, multiplicities);
        return;
    }
    if (multiplicities) {
        *multiplicities = (int*)gco_malloc(sizeof(int) * room);
        if (!*multiplicities) {
            report_no_memory(ndistinct, values, multiplicities);
            return;
        }
    }
    if (count <= 0)
        return;
    // Equal end knots make this 0, and the strict comparison below then still joins equal knots
    // into one run.
    const double tol = fraction * (knots[count - 1] - knots[0]);
    int n = 1;
    (*values)[0] = knots[0];
    if (multiplicities)
        (*multiplicities)[0] = 1;
    // Each knot is measured against the first of its run, so small steps cannot chain. With range
    // 1 and fraction 1e-7, 0.5 and 0.50000008 join, but 0.50000016 starts a new value although its
    // neighbour is only 8e-8 away.
    for (int i = first; i <= last && i < count; i++) {
        if (knots[i] - (*values)[n - 1] > tol) {
            (*values)[n] = knots[i];
            if (multiplicities)
                (*multiplicities)[n] = 1;
            n++;
        } else if (multiplicities) {
            (*multiplicities)[n - 1]++;
        }
    }
    *ndistinct = n;
}

} // namespace

void get_distinct_knots(const double* knots, int count, int skip, int* ndistinct,
                        double** values)
{
    // For the knots 0 0 0 1 2 3 3 3 and skip 3 the scan covers indices 3 to 5 and gives 0, 1, 2,
    // 3.
    collect(knots, count, KNOT_TOL_FRACTION, skip, count - skip, ndistinct, values, nullptr);
}

void get_knot_multiplicities(const double* knots, int count, int* ndistinct, double** values,
                             int** multiplicities)
{
    collect(knots, count, KNOT_TOL_FRACTION, 1, count - 1, ndistinct, values, multiplicities);
}

void get_knot_multiplicities_tol(const double* knots, int count, double fraction,
                                 int* ndistinct, double** values, int** multiplicities)
{
    collect(knots, count, fraction, 1, count - 1, ndistinct, values, multiplicities);
}

int make_knot_values_and_mults(int degree, int count, int* ndistinct, double** values,
                               int** multiplicities)
{
    const int n = count - degree + 1;
    *ndistinct = 0;
    *values = (double*)gco_malloc(sizeof(double) * (size_t)(n > 0 ? n : 1));
    *multiplicities = (int*)gco_malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
    // Unlike collect, this fails without a message. Either pointer may be null here, which free
    // accepts.
    if (!*values || !*multiplicities || n < 2) {
        free(*values);
        free(*multiplicities);
        *values = nullptr;
        *multiplicities = nullptr;
        return -1;
    }
    // Degree 3 with 6 poles gives n = 4: values 0, 1, 2, 3 with multiplicities 3, 1, 1, 3, in
    // total count + degree - 1 = 8 knots.
    for (int i = 0; i < n; i++) {
        (*values)[i] = i;
        (*multiplicities)[i] = (i == 0 || i == n - 1) ? degree : 1;
    }
    *ndistinct = n;
    return 0;
}
