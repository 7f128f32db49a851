/*
 * Checks how a knot vector is reduced to distinct values with multiplicities, and how uniform
 * knots are produced directly in that form. The arrays from a successful call belong to the test,
 * which releases them with free before reusing the pointers. Copying pointer and count into a
 * vector compares length and content at once.
 */
#include "geom/eval/base/knot_utilities.h"

#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace {
std::vector<double> as_vector(const double* v, int n) { return std::vector<double>(v, v + n); }
std::vector<int> as_vector(const int* v, int n) { return std::vector<int>(v, v + n); }
}

TEST(KnotUtilities, DistinctValuesAndMultiplicities)
{
    const double knots[] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    int n = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(knots, 9, &n, &values, &mults);
    EXPECT_EQ(as_vector(values, n), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(as_vector(mults, n), (std::vector<int>{3, 1, 1, 1, 3}));
    free(values);
    free(mults);

    get_distinct_knots(knots, 9, 3, &n, &values);
    EXPECT_EQ(as_vector(values, n), (std::vector<double>{0, 1, 2, 3, 4}));
    free(values);

    // A skip count beyond half the length visits nothing.
    get_distinct_knots(knots, 9, 6, &n, &values);
    EXPECT_EQ(n, 1);
    free(values);
}

TEST(KnotUtilities, RunsAreMeasuredFromTheirFirstValue)
{
    // The third knot is 1e-7 from its neighbour but 1.5e-7 from the value that opened the run, so
    // it starts a new one. Measuring from the neighbour could chain close knots together.
    const double knots[] = {0, 0.5e-7, 1.5e-7, 1};
    int n;
    double* values;
    int* mults;
    get_knot_multiplicities(knots, 4, &n, &values, &mults);
    EXPECT_EQ(as_vector(values, n), (std::vector<double>{0, 1.5e-7, 1}));
    EXPECT_EQ(as_vector(mults, n), (std::vector<int>{2, 1, 1}));
    free(values);
    free(mults);

    // Exactly the tolerance above merges; a coarser fraction merges more.
    const double edge[] = {0, 0.25, 1};
    get_knot_multiplicities_tol(edge, 3, 0.25, &n, &values, &mults);
    EXPECT_EQ(n, 2);
    free(values);
    free(mults);

    const double equal[] = {2, 2, 2, 2};
    get_knot_multiplicities(equal, 4, &n, &values, &mults);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(mults[0], 4);
    free(values);
    free(mults);

    const double single[] = {7};
    get_knot_multiplicities(single, 1, &n, &values, &mults);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(mults[0], 1);
    free(values);
    free(mults);
}

TEST(KnotUtilities, AllocationFailureGivesAnEmptyList)
{
    const double knots[] = {0, 1, 2};
    // The count starts at 5 and the pointers are unset, so the checks show that the failing call
    // itself writes zero and null.
    int n = 5;
    double* values;
    int* mults;
    gco_fail_alloc_after(1);
    get_knot_multiplicities(knots, 3, &n, &values, &mults);
    gco_fail_alloc_after(-1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(mults, nullptr);
}

TEST(KnotUtilities, UniformValuesAndMultiplicities)
{
    int n;
    double* values;
    int* mults;
    // Degree 3 with 7 poles takes 7 + 3 - 1 = 9 knots, matching 3 + 1 + 1 + 1 + 3.
    ASSERT_EQ(make_knot_values_and_mults(3, 7, &n, &values, &mults), 0);
    EXPECT_EQ(as_vector(values, n), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(as_vector(mults, n), (std::vector<int>{3, 1, 1, 1, 3}));
    free(values);
    free(mults);
}
