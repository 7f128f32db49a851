/*
 * Pins down the numeric contract of three vector and knot helpers that work in place on plain
 * double arrays. Two of them report success as 0 and refusal as -1, so the tests check the return
 * value together with what was left in the array, because callers may still read it after a
 * refusal. Exact comparison is used where the bits matter, and a tolerance near 1e-15 where only
 * rounding may differ. Each test builds its own inputs and shares no state with the others.
 */
#include "model/vector_helpers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST(NormaliseVector, ThresholdOnSquaredLength)
{
    // 9 + 16 + 144 = 169, so the length is exactly 13 and the quotients carry no error from the
    // root.
    double v[3] = {3, 4, 12};
    ASSERT_EQ(normalise_vector(v), 0);
    EXPECT_DOUBLE_EQ(v[0], 3.0 / 13);
    EXPECT_DOUBLE_EQ(v[1], 4.0 / 13);
    EXPECT_DOUBLE_EQ(v[2], 12.0 / 13);
    // A length of 1e-5 is still accepted, while 0.99e-5 is refused and the vector keeps its value.
    double edge[3] = {1e-5, 0, 0};
    EXPECT_EQ(normalise_vector(edge), 0);
    EXPECT_DOUBLE_EQ(edge[0], 1.0);
    double short_v[3] = {0.99e-5, 0, 0};
    EXPECT_EQ(normalise_vector(short_v), -1);
    EXPECT_EQ(short_v[0], 0.99e-5);
}

// Normalising twice gives the bits of normalising once, so that a record read (and normalised)
// again writes the same text.
TEST(NormaliseVector, NormalisingAgainChangesNothing)
{
    // The second row is 1/√5 and 2/√5, the first row already normalised, as it would come back
    // from written text.
    const double inputs[][3] = {{1, 0, 2}, {0.4472135954999579, 0, 0.8944271909999159}, {3, 4, 12},
                                {1e-3, 7, -2}, {0.1, 0.2, 0.3}};
    for (const auto& input : inputs) {
        double once[3] = {input[0], input[1], input[2]};
        ASSERT_EQ(normalise_vector(once), 0);
        double twice[3] = {once[0], once[1], once[2]};
        ASSERT_EQ(normalise_vector(twice), 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(twice[k], once[k]) << input[0] << " " << input[1] << " " << input[2];
        EXPECT_NEAR(std::sqrt(once[0] * once[0] + once[1] * once[1] + once[2] * once[2]), 1.0, 1e-15);
    }
}

TEST(NormaliseVector, HugeAndNonFiniteComponents)
{
    struct Case { double v[3]; int result; double out[3]; };
    const double inf = INFINITY;
    // The third row has a length of about 2.4e308, itself beyond the double range, so avoiding
    // overflow in the squares alone would not be enough.
    const Case cases[] = {
        {{1e200, 0, 0}, 0, {1, 0, 0}},                   // squared length overflows
        {{0, -3e300, 4e300}, 0, {0, -0.6, 0.8}},
        {{1.7e308, 1.7e308, 0}, 0, {M_SQRT1_2, M_SQRT1_2, 0}},
        {{inf, 0, 0}, -1, {inf, 0, 0}},
        {{NAN, 1, 0}, -1, {NAN, 1, 0}},
        {{0, 1, -inf}, -1, {0, 1, -inf}},
    };
    for (const Case& c : cases) {
        double v[3] = {c.v[0], c.v[1], c.v[2]};
        ASSERT_EQ(c.result, normalise_vector(v)) << c.v[0] << " " << c.v[1] << " " << c.v[2];
        for (int k = 0; k < 3; ++k) {
            // NaN equals nothing, and the difference of two equal infinities is NaN, so both need
            // their own check before the tolerance applies.
            if (std::isnan(c.out[k])) EXPECT_TRUE(std::isnan(v[k]));
            else if (std::isinf(c.out[k])) EXPECT_EQ(c.out[k], v[k]);
            else EXPECT_NEAR(c.out[k], v[k], 1e-15) << k;
        }
    }
}

TEST(UnitCrossProduct, Cases)
{
    struct Case { double a[3], b[3], tol; int result; double out[3]; };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 1e-9, 0, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, 1e-9, 0, {0, 0, -1}},
        {{2, 0, 0}, {1, 1, 0}, 1e-9, 0, {0, 0, 1}},                // unit whatever the lengths
        {{1, 0, 0}, {1, 0, 0}, 1e-9, -1, {0, 0, 0}},               // parallel: raw cross product
        {{1e-4, 0, 0}, {0, 1, 0}, 1e-3, -1, {7, 7, 7}},            // too short: untouched
        {{1, 0, 0}, {1, 1e-4, 0}, 1e-3, -1, {0, 0, 1e-4}},         // sine 1e-4 below the tolerance
    };
    for (const Case& c : cases) {
        // The 7s tell an output left alone from one that was written: a refused parallel pair
        // still overwrites them.
        double out[3] = {7, 7, 7};
        EXPECT_EQ(unit_cross_product(c.a, c.b, out, c.tol), c.result);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-15);
    }
    // A general pair: the result is orthogonal to both and of unit length.
    const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
    double out[3];
    ASSERT_EQ(unit_cross_product(a, b, out, 1e-9), 0);
    EXPECT_NEAR(out[0] * a[0] + out[1] * a[1] + out[2] * a[2], 0, 1e-14);
    EXPECT_NEAR(out[0] * b[0] + out[1] * b[1] + out[2] * b[2], 0, 1e-14);
    EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 1, 1e-15);
}

TEST(UniformKnotVector, ClosedForm)
{
    // m zeros, then 1 .. L-1, then L m times, with L = n - 2m + 1.
    for (int m = 1; m <= 5; ++m) {
        // Starting at n = m covers arrays too short for both end runs (n < 2m), which must come
        // out all zero.
        for (int n = m; n <= 3 * m + 6; ++n) {
            // An entry the helper skips keeps -1, which no expected value equals.
            std::vector<double> knots(n, -1.0);
            make_uniform_knot_vector(m, n, knots.data());
            int span_count = n - 2 * m + 1;
            for (int j = 0; j < n; ++j) {
                double expected;
                if (n < 2 * m) expected = 0;
                else if (j < m) expected = 0;
                else if (j <= n - m) expected = j - m + 1;
                else expected = span_count;
                EXPECT_EQ(knots[j], expected) << "m " << m << " n " << n << " j " << j;
            }
        }
    }
    double cubic[7];
    make_uniform_knot_vector(3, 7, cubic);   // degree 3, five control points
    const double expected[7] = {0, 0, 0, 1, 2, 2, 2};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(cubic[j], expected[j]);
    double bezier[4];
    // With m = 2 and n = 4, L is 1, so there is no inner knot: 0, 0, 1, 1.
    make_uniform_knot_vector(2, 4, bezier);
    EXPECT_EQ(bezier[1], 0);
    EXPECT_EQ(bezier[2], 1);
    EXPECT_EQ(bezier[3], 1);
}
