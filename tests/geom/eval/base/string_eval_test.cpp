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

TEST(StringEval, TwoPointStringIsItsLineInBothParameterisations)
{
    // A two-point string as one list and point by point, both flags: P0 + t (P1 - P0) with
    // the constant derivative P1 - P0, beyond the ends too; the ends themselves exactly.
    const double p0[3] = {0.1, -2.0, 3.0}, p1[3] = {1.3, 0.4, -1.0};
    string* line = make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]});
    const double t[] = {-0.5, 0.0, 0.3, 1.0, 1.5};
    const int n = (int)(sizeof t / sizeof t[0]);
    for (int flag = 0; flag <= 1; flag++) {
        double list_derivs[6 * n], list_points[3 * n];
        ASSERT_EQ(eval_string_points_derivs(line, n, t, flag, list_derivs), 0);
        ASSERT_EQ(eval_string_points(line, n, t, flag, list_points), 0);
        for (int i = 0; i < n; i++) {
            double one[6];
            ASSERT_EQ(eval_string_points_derivs(line, 1, &t[i], flag, one), 0);
            for (int k = 0; k < 3; k++) {
                const double expected = p0[k] + t[i] * (p1[k] - p0[k]);
                EXPECT_NEAR(list_derivs[6 * i + k], expected, 1e-15) << t[i];
                EXPECT_NEAR(list_derivs[6 * i + 3 + k], p1[k] - p0[k], 1e-15) << t[i];
                EXPECT_EQ(list_points[3 * i + k], list_derivs[6 * i + k]) << t[i];
                EXPECT_EQ(one[k], list_derivs[6 * i + k]) << t[i];
                EXPECT_EQ(one[3 + k], list_derivs[6 * i + 3 + k]) << t[i];
            }
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(list_points[3 + k], p0[k]);
            EXPECT_EQ(list_points[9 + k], p1[k]);
        }
    }
    free_string(&line);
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
    // Records no constructor makes: a section that claims two points but has none, and a
    // string that claims no section but has one.
    double ends[2][3] = {{0, 0, 0}, {1, 1, 1}};
    string_section hollow = {2, nullptr}, whole = {2, ends};
    const string records[] = {{3, 1, &hollow}, {3, 0, &whole}};
    for (const string& s : records) {
        double out[6] = {-7, -7, -7, -7, -7, -7};
        EXPECT_EQ(eval_string_points(&s, 1, &t, 0, out), -1);
        EXPECT_EQ(eval_string_points_derivs(&s, 1, &t, 0, out), -1);
        EXPECT_EQ(out[0], -7);
    }
}
