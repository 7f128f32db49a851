#include "geom/eval/base/string_eval.h"

#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

TEST(StringEval, SegmentsAndExtrapolation)
{
    string* s = make_string({0, 0, 0, 1, 0, 0, 1, 2, 0});
    struct Case { double t; int flag; double x, y, dx, dy; };
    const Case cases[] = {
        {0.5, 1, 1, 0, 0, 2},      // interior point: the following segment's derivative
        {0.25, 1, 0.5, 0, 1, 0},
        {-0.5, 0, -0.5, 0, 1, 0},
        {3.0, 0, 1, 4, 0, 2},
    };
    for (const Case& c : cases) {
        double pd[6], p[3];
        ASSERT_EQ(eval_string_points_derivs(s, 1, &c.t, c.flag, pd), 0);
        ASSERT_EQ(eval_string_points(s, 1, &c.t, c.flag, p), 0);
        EXPECT_VEC3_NEAR(pd, c.x, c.y, 0);
        EXPECT_VEC3_NEAR(pd + 3, c.dx, c.dy, 0);
        EXPECT_VEC3_NEAR(p, c.x, c.y, 0);
    }
    free_string(&s);

    // Only the first section is evaluated; a two-point string has one parameterisation.
    string* two = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0,
                                STRING_OP_SEGMENT, 5.0, 5.0, 5.0, 6.0, 6.0, 6.0, STRING_OP_END);
    const double t = 0.75;
    double a[3], b[3];
    eval_string_points(two, 1, &t, 0, a);
    eval_string_points(two, 1, &t, 1, b);
    EXPECT_VEC3_NEAR(a, 1.5, 0, 0);
    EXPECT_VEC3_NEAR(b, 1.5, 0, 0);
    free_string(&two);
}

TEST(StringEval, LineOfTheFirstTwoPoints)
{
    // Only the first two points count, whatever follows them.
    string* s = make_string({1, 2, 3, 3, 2, 1, 100, 100, 100});
    const double t[4] = {0.0, 0.5, 1.0, 2.0};
    double out[12];
    ASSERT_EQ(eval_string_line_points(s, 4, t, out), 0);
    const double expected[12] = {1, 2, 3, 2, 2, 2, 3, 2, 1, 5, 2, -1};
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
    free_string(&s);
}

TEST(StringEval, StringsWithoutTwoPointsAreRefused)
{
    // An empty string and a one-point string have no segment to evaluate: -1, nothing written.
    string* empty = create_string(0);
    string* single = create_string(STRING_OP_POINTS, 1, 1.0, 2.0, 3.0, STRING_OP_END);
    const double t = 0.5;
    for (const string* s : {static_cast<const string*>(empty), static_cast<const string*>(single)}) {
        double out[6] = {-7, -7, -7, -7, -7, -7};
        EXPECT_EQ(eval_string_points(s, 1, &t, 0, out), -1);
        EXPECT_EQ(eval_string_points_derivs(s, 1, &t, 0, out), -1);
        EXPECT_EQ(eval_string_line_points(s, 1, &t, out), -1);
        EXPECT_EQ(out[0], -7);
    }
    free_string(&empty);
    free_string(&single);
}
