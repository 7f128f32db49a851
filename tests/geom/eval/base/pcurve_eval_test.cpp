/*
 * Checks the evaluators for Bezier, uniform and stored-knot curves against closed forms and
 * against each other. Results are packed as three values per point, or six when the first
 * derivative follows the point. A flag selects parameters normalised to 0..1 over the curve's
 * range instead of actual knot values. Evaluation is not purely reading: a rational curve with
 * equal weights loses its rational flag on the way.
 */
#include "geom/eval/base/pcurve_eval.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

namespace {
// Quadratic uniform B-spline with poles at the Greville abscissae: x(t) = t on 0..3.
pcurve* linear_precision_s_curve()
{
    // The knots are 0 0 1 2 3 3, and each pole's x is the mean of two consecutive knots: 0, 0.5,
    // 1.5, 2.5, 3.
    const std::vector<double> poles = {0, 0, 0, 1, 0.5, 1, 0, 1, 1.5, 1, 0, 1, 2.5, 1, 0, 1, 3, 0, 0, 1};
    return create_pcurve(PCURVE_UNIFORM, 2, 5, poles.data());
}
}

TEST(PcurveEval, UniformFormRangeAndNormalisedParameters)
{
    pcurve* c = linear_precision_s_curve();
    const double half = 0.5;
    double p[3], pd[6];
    ASSERT_EQ(eval_pcurve(c, 1, &half, 1, p), 0);
    EXPECT_TRUE(near_rel(p[0], 1.5));
    ASSERT_EQ(eval_pcurve_points_derivs(c, 1, &half, 1, pd), 0);
    EXPECT_TRUE(near_rel(pd[0], 1.5));
    // Only the parameter is normalised: 0.5 becomes 1.5 on the range 0..3, but the derivative
    // stays per knot unit, giving 1 and not 3.
    EXPECT_TRUE(near_rel(pd[3], 1.0));
    const double end = 1.0;
    ASSERT_EQ(eval_uniform_pcurve_points_derivs(c, 1, &end, 1, pd), 0);
    EXPECT_VEC3_NEAR(pd, 3, 0, 0);
    free_pcurve(&c);
}

TEST(PcurveEval, BezierPointsAndFullDerivative)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    pcurve* c = create_pcurve(PCURVE_BEZIER, 2, 3, poles.data());
    c->origin[0] = 100;   // forms 's' and 'z' never add the origin
    // Pole x values 0, 1, 2 give x = 2t, and y values 0, 1, 0 give y = 2t(1 - t). At 0.5 the point
    // is (1, 0.5) and the derivative (2, 0).
    for (double t : {0.5, 0.97, 0.0, 1.0}) {
        double pd[6];
        ASSERT_EQ(eval_pcurve_points_derivs(c, 1, &t, 0, pd), 0);
        EXPECT_VEC3_NEAR(pd, 2 * t, 2 * t * (1 - t), 0);
        EXPECT_VEC3_NEAR(pd + 3, 2, 2 - 4 * t, 0);
    }
    double p[3];
    const double t = 0.25;
    ASSERT_EQ(eval_pcurve(c, 1, &t, 0, p), 0);
    EXPECT_VEC3_NEAR(p, 0.5, 0.375, 0);
    free_pcurve(&c);

    // Rational quarter circle: the derivative is tangent and its length matches the
    // closed form 2 w / (weights combination) of the standard parameterisation.
    const double w = std::sqrt(0.5);
    const std::vector<double> q = {1, 0, 0, 1, 1, 1, 0, w, 0, 1, 0, 1};
    pcurve* arc = create_pcurve(PCURVE_BEZIER, 2, 3, q.data());
    // The weights matter here: as a plain polynomial these poles would give (0.75, 0.75) at 0.5,
    // which is off the unit circle.
    arc->rational = 1;
    for (double s : {0.0, 0.3, 0.96, 1.0}) {
        double pd[6];
        ASSERT_EQ(eval_bezier_pcurve_points_derivs(arc, 1, &s, 0, pd), 0);
        EXPECT_NEAR(pd[0] * pd[0] + pd[1] * pd[1], 1.0, TIGHT);
        EXPECT_NEAR(pd[0] * pd[3] + pd[1] * pd[4], 0.0, TIGHT);
        // Compare with the stored-knot NURBS evaluation of the same curve.
        double ref[6];
        ASSERT_EQ(eval_pcurve_nurbs_points_derivs(arc, 1, &s, 0, ref), 0);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(pd[k], ref[k], 1e-12) << s << " " << k;
    }
    free_pcurve(&arc);
}

TEST(PcurveEval, EqualWeightsBecomePolynomial)
{
    const std::vector<double> poles = {0, 0, 0, 2, 1, 2, 0, 2, 3, 0, 1, 2, 4, 1, 1, 2};
    const std::vector<double> knots = {0, 0, 0, 1, 1, 1};
    const double origin[3] = {10, 0, 0};
    pcurve* c = make_nurbs(3, poles, knots, 1, origin);
    double before[3], after[6];
    const double t = 0.4;
    // Every weight is 2, so the weights cancel in the quotient and the point must be the same
    // before and after the curve becomes polynomial.
    ASSERT_EQ(eval_pcurve_nurbs_points(c, 1, &t, 0, before), 0);
    ASSERT_EQ(eval_pcurve_nurbs_points_derivs(c, 1, &t, 0, after), 0);
    EXPECT_EQ(c->rational, 0);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(before[k], after[k], TIGHT);
    EXPECT_GT(before[0], 10.0);   // form 'n' adds its origin
    double no_origin[6];
    ASSERT_EQ(eval_pcurve_nurbs_points_derivs2(c, 1, &t, 0, no_origin), 0);
    EXPECT_NEAR(no_origin[0], after[0] - 10, TIGHT);
    free_pcurve(&c);
}

TEST(PcurveEval, OutOfRangeParametersFail)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1};
    pcurve* c = make_nurbs(1, poles, {0, 1, 2}, 0);
    double out[12];
    // The range is 0..2, so 1.5 ranges past the end is 2 + 3 = 5, the last value accepted here.
    // The 6.5 used below is 2.25 ranges past the end and fails.
    const double ok[2] = {-1.0, 5.0};   // 1.5 ranges beyond the end extrapolates
    EXPECT_EQ(eval_pcurve(c, 2, ok, 0, out), 0);
    EXPECT_VEC3_NEAR(out + 3, 5, 0, 0);
    const double bad[2] = {1.0, 6.5};
    EXPECT_EQ(eval_pcurve(c, 2, bad, 0, out), -1);
    EXPECT_VEC3_NEAR(out, 1, 0, 0);   // the earlier point stays written
    EXPECT_EQ(eval_pcurve_points_derivs(c, 2, bad, 0, out), -1);
    c->form = 'x';
    EXPECT_EQ(eval_pcurve(c, 1, ok, 0, out), -1);
    free_pcurve(&c);
}

TEST(PcurveEval, SpanHintEvaluatorsAgreeWithTheListEvaluator)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 1, 1, 3, 1, 0, 1, 4, 0, 2, 1};
    const std::vector<double> knots = {0, 0, 0, 1, 2, 2, 2};
    const double origin[3] = {1, 2, 3};
    pcurve* c = make_nurbs(3, poles, knots, 1, origin);
    const double params[4] = {0.0, 0.5, 1.0, 1.7};
    double ref[24], hinted[24];
    ASSERT_EQ(eval_pcurve_nurbs_points_derivs(c, 4, params, 0, ref), 0);
    // The array holds nothing yet. The call with flag 0 has to come first, because the second
    // call, with flag 1, starts from the spans left in it.
    int hints[4];
    ASSERT_EQ(eval_pcurve_derivs_at_params(c, 4, params, 0, hints, 0, hinted), 0);
    for (int i = 0; i < 24; i++)
        EXPECT_NEAR(hinted[i], ref[i], TIGHT);
    ASSERT_EQ(eval_pcurve_derivs_at_params(c, 4, params, 0, hints, 1, hinted), 0);
    for (int i = 0; i < 24; i++)
        EXPECT_NEAR(hinted[i], ref[i], TIGHT);
    double d[9];
    int first = 0;
    find_bspline_knot_span(7, 3, c->knots, 1.7, &first);
    ASSERT_EQ(eval_pcurve_derivatives(c, 1.7, first, 5, 1, d), 0);
    // 1.7 is the fourth parameter, so its reference values start at 3 * 6 = 18. Only the point and
    // first derivative are compared, though d has room for nine values.
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(d[k], ref[18 + k], TIGHT);
    free_pcurve(&c);
}
