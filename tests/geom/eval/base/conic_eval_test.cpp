/*
 * Checks points and derivatives of arcs, ellipses, hyperbolas and parabolas against values worked
 * out by hand, then moves a conic's origin. The evaluators take a count, a parameter list and a
 * flag: with 1 the parameters run from 0 to 1 over the conic's range, with 0 they are the conic's
 * own parameter. A point fills three doubles, a point with its derivative six. Each test frees the
 * conics it builds.
 */
#include "geom/eval/base/conic_eval.h"

#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

TEST(ConicEval, CirclePointsAndDerivatives)
{
    const double centre[3] = {1, 0, 0};
    conic* c = make_arc(centre, 2.0, 0.0, 2 * PI);
    const double t[3] = {0.25, 0.5, 0.0};
    double pd[18];
    ASSERT_EQ(eval_conic_points_derivs(c, 3, t, 1, pd), 0);
    EXPECT_VEC3_NEAR(pd, 1, 2, 0);
    // Taken per unit of t it would be 2 pi times longer, about (-12.57, 0, 0).
    EXPECT_VEC3_NEAR(pd + 3, -2, 0, 0);   // dP/d angle, length = radius
    EXPECT_VEC3_NEAR(pd + 6, -1, 0, 0);
    EXPECT_VEC3_NEAR(pd + 12, 3, 0, 0);
    double p[9];
    ASSERT_EQ(eval_conic_points(c, 3, t, 1, p), 0);
    EXPECT_VEC3_NEAR(p, 1, 2, 0);
    free_conic(&c);

    // Local x to model y, local y to model z, normal to model x: the vertex turns with it.
    const double x_axis[3] = {0, 1, 0}, normal[3] = {1, 0, 0};
    const double zero[3] = {0, 0, 0};
    conic* r = make_arc(zero, 2.0, 0.0, 2 * PI, x_axis, normal);
    ASSERT_EQ(eval_conic_points(r, 1, t, 1, p), 0);
    EXPECT_VEC3_NEAR(p, 0, 0, 2);
    free_conic(&r);
}

TEST(ConicEval, FormsInTheirPlane)
{
    const double v[3] = {0.5, -1, 0};
    struct Case {
        char form;
        double theta, a, b, phi;
        double x, y, dx, dy;
    };
    const double h = 0.3;
    // The first ellipse is turned a quarter: its vertex (3, 0) lands at (0, 3) from the centre and
    // the tangent (0, 1) becomes (-1, 0). The parabola is x = y * y / a, so 2 gives x = 1,
    // although 2 lies outside the range -1 to 1 set below.
    const Case cases[] = {
        {'e', PI / 2, 3, 1, 0.0, 0.5 + 0.0, -1 + 3, -1, 0},
        {'e', 0.0, 3, 1, 0.7, 0.5 + 3 * std::cos(0.7), -1 + std::sin(0.7), -3 * std::sin(0.7), std::cos(0.7)},
        {'h', 0.0, 2, 1, h, 0.5 + 2 / std::cos(h), -1 + std::tan(h), 2 * std::sin(h) / (std::cos(h) * std::cos(h)),
         1 / (std::cos(h) * std::cos(h))},
        {'p', 0.0, 4, 0, 2.0, 0.5 + 1.0, -1 + 2.0, 1.0, 1.0},
    };
    for (const Case& k : cases) {
        conic* c = make_conic(k.form, v, k.theta, k.a, k.b, -1.0, 1.0);
        ASSERT_NE(c, nullptr);
        double pd[6];
        ASSERT_EQ(eval_conic_points_derivs(c, 1, &k.phi, 0, pd), 0);
        EXPECT_VEC3_NEAR(pd, k.x, k.y, 0);
        EXPECT_VEC3_NEAR(pd + 3, k.dx, k.dy, 0);
        free_conic(&c);
    }
}

TEST(ConicEval, NormalisedDerivativeIsNotScaled)
{
    const double v[3] = {0, 0, 0};
    conic* c = make_conic('a', v, 0, 3.0, 0, 1.0, 2.0);
    const double half = 0.5;
    double pd[6];
    ASSERT_EQ(eval_conic_points_derivs(c, 1, &half, 1, pd), 0);
    // Halfway through the range 1 to 2 is the angle 1.5.
    EXPECT_VEC3_NEAR(pd, 3 * std::cos(1.5), 3 * std::sin(1.5), 0);
    EXPECT_TRUE(near_rel(std::hypot(pd[3], pd[4]), 3.0));
    free_conic(&c);

    conic* empty = create_conic(0);
    double out[6] = {7, 7, 7, 7, 7, 7};
    // Both calls refuse with -1, and the 7 shows that the output was not written.
    EXPECT_EQ(eval_conic_points(empty, 1, &half, 1, out), -1);
    EXPECT_EQ(eval_conic_points_derivs(empty, 1, &half, 1, out), -1);
    EXPECT_EQ(out[0], 7);
    free_conic(&empty);
}

TEST(ConicEval, MoveOriginByModelVector)
{
    const double x_axis[3] = {0, 1, 0}, normal[3] = {1, 0, 0}, centre[3] = {1, 2, 3};
    conic* c = make_arc(centre, 1.0, 0.0, PI, x_axis, normal);
    const double move[3] = {10, 20, 30};
    ASSERT_EQ(move_origin_by_local_offset(move, c), 0);
    const double t = 0.0;
    double p[3];
    eval_conic_points(c, 1, &t, 0, p);
    // The start point (1, 3, 3) moves by the plain model vector; read along the conic's own axes,
    // the move would give (31, 13, 23).
    EXPECT_VEC3_NEAR(p, 11, 23, 33);
    EXPECT_EQ(move_origin_by_local_offset(move, nullptr), -1);
    free_conic(&c);
}
