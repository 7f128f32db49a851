/*
 * Checks binomial coefficients, degree elevation, Bezier fitting and Bezier end derivatives.
 * Elevation is tested by shape: the old and the new curve are sampled at the same parameters and
 * must agree. The fit is tested by recovery: samples and end tangents are taken from a known
 * curve, whose poles must come back. Some results are also compared with exact pole counts, knots
 * or derivatives.
 */
#include "geom/eval/bezier_tools.h"

#include "geom/eval/bspline_basis.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
const double TIGHT = 1e-12;

// Point of a curve given by homogeneous poles and a full knot vector.
void curve_point(const std::vector<double>& hpoles, int p, const std::vector<double>& full,
                 double t, double* out)
{
    int n = (int)hpoles.size() / 4;
    std::vector<double> xyz((size_t)3 * n), w((size_t)n);
    for (int i = 0; i < n; i++) {
        w[i] = hpoles[4 * i + 3];
        // Homogeneous poles hold x, y and z already multiplied by the weight. The evaluator takes
        // plain poles and separate weights, so the weight is divided out here and must not be
        // zero.
        for (int c = 0; c < 3; c++)
            xyz[3 * i + c] = hpoles[4 * i + c] / w[i];
    }
    // The knot pointer skips the first full knot, since the evaluator works on a vector without
    // the outermost knot at each end.
    ASSERT_EQ(eval_nurbs_curve_derivs(xyz.data(), n, p, full.data() + 1, 1, w.data(), 3, 0, t, out), 0);
}
} // namespace

TEST(BezierTools, BinomialCoefficients)
{
    EXPECT_EQ(binomial_coefficient(5, 2), 10);
    EXPECT_EQ(binomial_coefficient(4, 0), 1);
    // This function gives 0 for (0, 0), not the usual 1, so a caller that needs that term has to
    // supply it.
    EXPECT_EQ(binomial_coefficient(0, 0), 0);
    EXPECT_EQ(binomial_coefficient(3, 5), 0);
    // The result fits in an int, but 30! is too large even for 64 bits, so plain integer
    // factorials could not produce it.
    EXPECT_EQ(binomial_coefficient(30, 15), 155117520);
}

TEST(BezierTools, DegreeElevationKeepsTheShape)
{
    struct Case {
        int p;
        std::vector<double> full;
        int amount;
        // Zero means that the pole count is not checked. In the second case the inner knot 0.4
        // becomes double and the end knots fourfold, 10 knots in all, which leaves 10 - 3 - 1 = 6
        // poles.
        int expect_poles;
    };
    const Case cases[] = {
        {2, {0, 0, 0, 1, 1, 1}, 1, 4},
        {2, {0, 0, 0, 0.4, 1, 1, 1}, 1, 6},
        {3, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 2, 0},
        // Interior knots closer than 1e-8 of the range: room is made for both.
        {2, {0, 0, 0, 0.5, 0.5 + 1e-10, 1, 1, 1}, 1, 0},
    };
    for (const Case& c : cases) {
        const int n = (int)c.full.size() - c.p - 1;
        std::vector<double> h((size_t)4 * n);
        for (int i = 0; i < n; i++) {
            // Weights alternate between 1 and 1.3, so the curve is truly rational and an elevation
            // that ignored the weights would change its shape.
            double w = 1.0 + 0.3 * (i % 2);
            h[4 * i] = std::cos(i * 0.7) * w;
            h[4 * i + 1] = (i * 0.5) * w;
            h[4 * i + 2] = (i * i * 0.1) * w;
            h[4 * i + 3] = w;
        }
        int nn, nk;
        double* np = nullptr;
        double* nkv = nullptr;
        // The function allocates the new poles and knots; the caller releases both with free.
        ASSERT_EQ(elevate_bspline_curve_degree(n, h.data(), c.p, c.full.data(), c.amount, &nn, &np, &nk, &nkv), 0);
        if (c.expect_poles) {
            EXPECT_EQ(nn, c.expect_poles);
        }
        // A full knot vector has poles + degree + 1 entries, here with the raised degree.
        EXPECT_EQ(nk, nn + c.p + c.amount + 1);
        std::vector<double> nh(np, np + 4 * nn), nfull(nkv, nkv + nk);
        for (int s = 0; s <= 20; s++) {
            double t = c.full.front() + (c.full.back() - c.full.front()) * s / 20.0;
            double a[3], b[3];
            curve_point(h, c.p, c.full, t, a);
            curve_point(nh, c.p + c.amount, nfull, t, b);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], b[k], 1e-12 * (1 + std::fabs(a[k]))) << t;
        }
        free(np);
        free(nkv);
    }
    // A single quadratic segment elevated once: knots 0 0 0 0 1 1 1 1.
    const double full[] = {0, 0, 0, 1, 1, 1};
    const double h[] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    int nn, nk;
    double *np, *nkv;
    ASSERT_EQ(elevate_bspline_curve_degree(3, h, 2, full, 1, &nn, &np, &nk, &nkv), 0);
    EXPECT_EQ(std::vector<double>(nkv, nkv + nk), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    free(np);
    free(nkv);
}

TEST(BezierTools, EndTangentFit)
{
    // Samples of a quintic Bezier; the fit with 6 poles, the true end tangents and enough
    // samples recovers its poles.
    const double poles[] = {0, 0, 1, 2, 2, -1, 3, 1, 4, 0, 5, 2};
    const int c = 6, dim = 2;
    std::vector<double> params, samples;
    for (int i = 0; i <= 12; i++) {
        // pd holds the point in its first two values and the derivative in the last two, which is
        // why the fit below receives d0 + 2 and d1 + 2.
        double t = i / 12.0, pd[4];
        eval_bezier_point_deriv(poles, c - 1, dim, t, pd);
        params.push_back(t);
        samples.push_back(pd[0]);
        samples.push_back(pd[1]);
    }
    double d0[4], d1[4];
    eval_bezier_point_deriv(poles, c - 1, dim, 0.0, d0);
    eval_bezier_point_deriv(poles, c - 1, dim, 1.0, d1);
    double out[12];
    // The end points and end tangents settle two poles at each end, so the inner samples have to
    // determine the middle two.
    ASSERT_EQ(fit_bezier_poles_with_end_tangents(samples.data(), 13, params.data(), d0 + 2, d1 + 2, dim, c, out), 0);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(out[i], poles[i], 1e-9) << i;
    double dev;
    calc_max_curve_deviation(samples.data(), 13, params.data(), dim, c, out, &dev);
    EXPECT_LT(dev, 1e-9);

    // Four poles take only the end samples; three poles or too few samples are refused.
    double cubic[8];
    ASSERT_EQ(fit_bezier_poles_with_end_tangents(samples.data(), 13, params.data(), d0 + 2, d1 + 2, dim, 4, cubic), 0);
    EXPECT_EQ(cubic[0], 0);
    // A cubic's end derivative is three times its first pole step. The first pole is the origin,
    // so the second is a third of the tangent: 5 / 3 in x.
    EXPECT_NEAR(cubic[2], d0[2] / 3, TIGHT);
    EXPECT_EQ(fit_bezier_poles_with_end_tangents(samples.data(), 13, params.data(), d0 + 2, d1 + 2, dim, 3, out), -1);
    // Five samples are too few for six poles.
    EXPECT_EQ(fit_bezier_poles_with_end_tangents(samples.data(), 5, params.data(), d0 + 2, d1 + 2, dim, 6, out), -1);
}

TEST(BezierTools, BezierEndDerivatives)
{
    const double poles[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 2, 0};
    double pd[6];
    // At t = 0 the derivative is 3 * (P1 - P0) = (3, 3, 0); at t = 1 it is 3 * (P3 - P2) = (3, 6,
    // 0).
    eval_bezier_point_deriv(poles, 3, 3, 0.0, pd);
    EXPECT_EQ(pd[0], 0);
    EXPECT_NEAR(pd[3], 3, TIGHT);
    EXPECT_NEAR(pd[4], 3, TIGHT);
    eval_bezier_point_deriv(poles, 3, 3, 1.0, pd);
    EXPECT_NEAR(pd[0], 3, TIGHT);
    EXPECT_NEAR(pd[3], 3, TIGHT);
    EXPECT_NEAR(pd[4], 6, TIGHT);
}
