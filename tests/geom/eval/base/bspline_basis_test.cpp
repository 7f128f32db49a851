#include "geom/eval/base/bspline_basis.h"

#include "geom/eval/base/bezier_tools.h"
#include "model/message_printers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {
const double TIGHT = 1e-12;

// Bernstein polynomial B_{i,n}(t) and its first derivative.
double bernstein(int n, int i, double t)
{
    return binomial_coefficient(n, i) * std::pow(t, i) * std::pow(1 - t, n - i);
}
double bernstein_d1(int n, int i, double t)
{
    if (n == 0)
        return 0.0;
    double left = (i > 0) ? bernstein(n - 1, i - 1, t) : 0.0;
    double right = (i < n) ? bernstein(n - 1, i, t) : 0.0;
    if (n == 1)
        return (i == 0) ? -1.0 : 1.0;
    return n * (left - right);
}

std::vector<double> bezier_knots(int p)
{
    std::vector<double> k;
    for (int i = 0; i < p; i++)
        k.push_back(0.0);
    for (int i = 0; i < p; i++)
        k.push_back(1.0);
    return k;
}
} // namespace

TEST(BsplineBasis, BezierKnotsGiveBernsteinPolynomials)
{
    // Degree 60 also checks that the basis tables are sized from the degree.
    for (int p : {1, 2, 3, 5, 60}) {
        std::vector<double> k = bezier_knots(p);
        std::vector<double> basis((size_t)2 * (p + 1));
        for (double t : {0.0, 0.1, 0.5, 0.9, 1.0}) {
            int first = -1;
            ASSERT_EQ(eval_bspline_basis((int)k.size(), p, k.data(), t, 1, basis.data(), &first), 0);
            EXPECT_EQ(first, 0);
            for (int i = 0; i <= p; i++) {
                EXPECT_NEAR(basis[i], bernstein(p, i, t), TIGHT) << p << " " << t << " " << i;
                EXPECT_NEAR(basis[p + 1 + i], bernstein_d1(p, i, t), 1e-9 * (1 + p * p)) << p << " " << t;
            }
        }
    }
}

TEST(BsplineBasis, FirstDerivativesMatchTheFullTableToTheBit)
{
    // Values and first derivatives take a short way, unrolled for each degree up to 15; they
    // must equal the first two rows of the full table (second derivatives asked for), uneven
    // spans and a double knot included.
    const std::vector<double> distinct = {0.0, 0.4, 1.7, 1.7, 2.0, 3.3, 3.4};
    for (int p = 1; p <= 15; p++) {
        std::vector<double> k(p, distinct.front());
        k.insert(k.end(), distinct.begin() + 1, distinct.end() - 1);
        k.insert(k.end(), p, distinct.back());
        const int w = p + 1;
        std::vector<double> one((size_t)2 * w), two((size_t)3 * w);
        for (double t = 0.0; t <= 3.4; t += 0.0625) {
            int first = -1, first2 = -1;
            ASSERT_EQ(eval_bspline_basis((int)k.size(), p, k.data(), t, 1, one.data(), &first), 0);
            ASSERT_EQ(eval_bspline_basis((int)k.size(), p, k.data(), t, 2, two.data(), &first2), 0);
            ASSERT_EQ(first, first2);
            for (int i = 0; i < 2 * w; i++)
                EXPECT_EQ(one[i], two[i]) << "degree " << p << " at " << t << " entry " << i;
        }
    }
}

TEST(BsplineBasis, UniformQuadraticClosedForm)
{
    // Stored knots 0 0 1 2 3 3 (degree 2, 5 poles); on the interior span [1, 2] with s = t - 1
    // the three functions are (1 - s)^2 / 2, (-2 s^2 + 2 s + 1) / 2, s^2 / 2.
    const double k[] = {0, 0, 1, 2, 3, 3};
    double basis[9];
    int first;
    for (double t : {1.25, 1.5, 1.75}) {
        ASSERT_EQ(eval_bspline_basis(6, 2, k, t, 2, basis, &first), 0);
        EXPECT_EQ(first, 1);
        double s = t - 1;
        EXPECT_NEAR(basis[0], (1 - s) * (1 - s) / 2, TIGHT);
        EXPECT_NEAR(basis[1], (-2 * s * s + 2 * s + 1) / 2, TIGHT);
        EXPECT_NEAR(basis[2], s * s / 2, TIGHT);
        EXPECT_NEAR(basis[3], -(1 - s), TIGHT);
        EXPECT_NEAR(basis[4], -2 * s + 1, TIGHT);
        EXPECT_NEAR(basis[5], s, TIGHT);
        EXPECT_NEAR(basis[6], 1, TIGHT);
        EXPECT_NEAR(basis[7], -2, TIGHT);
        EXPECT_NEAR(basis[8], 1, TIGHT);
    }
}

TEST(BsplineBasis, SpansAtKnotsAndRangeLimits)
{
    const double k[] = {0, 0, 0, 1, 2, 3, 3, 3};   // cubic, 6 poles
    double basis[8];
    int first;
    // An interior knot belongs to the span on its left.
    ASSERT_EQ(eval_bspline_basis(8, 3, k, 1.0, 0, basis, &first), 0);
    EXPECT_EQ(first, 0);
    ASSERT_EQ(eval_bspline_basis(8, 3, k, 1.0 + 1e-6, 0, basis, &first), 0);
    EXPECT_EQ(first, 1);
    // Within 1e-10 of the range beyond the end: snapped to the end (last basis function 1).
    ASSERT_EQ(eval_bspline_basis(8, 3, k, 3 + 3e-11, 0, basis, &first), 0);
    EXPECT_EQ(first, 2);
    EXPECT_DOUBLE_EQ(basis[3], 1.0);
    // 1.5 ranges beyond is extrapolated, 2 ranges beyond refused.
    EXPECT_EQ(eval_bspline_basis(8, 3, k, 3 + 4.5, 0, basis, &first), 0);
    EXPECT_EQ(eval_bspline_basis(8, 3, k, 3 + 6.0, 0, basis, &first), -1);
    EXPECT_EQ(eval_bspline_basis(8, 3, k, -6.0, 0, basis, &first), -1);

    // Triple interior knot: the derivative at the knot is the left span's.
    const double c0[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};   // cubic, 7 poles
    ASSERT_EQ(eval_bspline_basis(9, 3, c0, 1.0, 1, basis, &first), 0);
    EXPECT_EQ(first, 0);

    // The span search keeps a good hint and corrects a bad one.
    first = 1;
    find_bspline_knot_span(8, 3, k, 1.5, &first);
    EXPECT_EQ(first, 1);
    first = 0;
    find_bspline_knot_span(8, 3, k, 2.5, &first);
    EXPECT_EQ(first, 2);
}

TEST(BsplineBasis, SpanHintSearch)
{
    const double k[] = {0, 0, 0, 1, 2, 3, 3, 3};
    double basis[8];
    int hint = 2;
    ASSERT_EQ(eval_basis_ders_with_span_hint(8, 3, k, 1.0, 1, basis, &hint), 0);
    EXPECT_EQ(hint, 0);
    ASSERT_EQ(eval_basis_ders_with_span_hint(8, 3, k, 3 - 1e-12, 0, basis, &hint), 0);
    EXPECT_EQ(hint, 2);
    EXPECT_DOUBLE_EQ(basis[3], 1.0);
    hint = 1;
    ASSERT_EQ(eval_basis_ders_with_span_hint(8, 3, k, 1.5, 0, basis, &hint), 0);
    EXPECT_EQ(hint, 1);
}

TEST(BsplineBasis, SpanHintSearchBeyondASingleSpan)
{
    // One span (a quadratic Bezier): parameters outside continue its Bernstein polynomials.
    const double k[] = {0, 0, 1, 1};
    struct Case { double t; int hint; } cases[] = {{1.5, -1}, {-0.5, 0}, {1.5, 0}, {7.0, 3}};
    for (const Case& c : cases) {
        double basis[6];
        int hint = c.hint;
        ASSERT_EQ(eval_basis_ders_with_span_hint(4, 2, k, c.t, 1, basis, &hint), 0);
        EXPECT_EQ(hint, 0) << c.t;
        EXPECT_NEAR(basis[0], (1 - c.t) * (1 - c.t), 1e-12) << c.t;
        EXPECT_NEAR(basis[1], 2 * c.t * (1 - c.t), 1e-12) << c.t;
        EXPECT_NEAR(basis[2], c.t * c.t, 1e-12) << c.t;
    }
}

TEST(BsplineBasis, RememberedSpanSearchGivesTheFullSearchResults)
{
    // Cubic stored knots with a double and a triple interior knot, a sliver span below the
    // knot tolerance and an empty end span: for every parameter (on and beside knots, at and
    // near the ends, outside the range, beyond the extrapolation limit) and every remembered
    // span (none, each first index, one past the last), the result code, the span and the
    // (snapped) parameter are those of the full search.
    const double k[] = {0, 0, 0, 1, 2, 2, 3, 3, 3, 3 + 1e-8, 4, 5, 5, 5};
    const int nk = (int)(sizeof k / sizeof k[0]), p = 3;
    std::vector<double> params = {-11.0, -0.5, -1e-12, 0.0, 1e-12, 0.5, 1.0, 1.0 + 1e-13, 2.0, 2.0 - 1e-9,
                                  2.5, 3.0, 3.0 + 5e-9, 3.0 + 1e-8, 3.5, 4.0, 5.0 - 1e-12, 5.0, 5.5, 11.0};
    for (int i = 0; i <= 200; i++)
        params.push_back(5.0 * i / 200);
    for (double t : params) {
        double t_full = t;
        int first_full = -7;
        const int rc_full = find_bspline_eval_span(nk, p, k, &t_full, &first_full);
        for (int hint = -1; hint <= nk - p + 1; hint++) {
            double t_near = t;
            int first_near = hint;
            const int rc_near = find_bspline_eval_span_near(nk, p, k, &t_near, &first_near);
            ASSERT_EQ(rc_near, rc_full) << t << " hint " << hint;
            if (rc_full != 0)
                continue;
            EXPECT_EQ(first_near, first_full) << t << " hint " << hint;
            EXPECT_EQ(t_near, t_full) << t << " hint " << hint;
        }
    }
}

TEST(BsplineBasis, RationalQuarterCircle)
{
    // Quarter unit circle as a rational quadratic Bezier: poles (1,0), (1,1), (0,1), weights
    // 1, sqrt(2)/2, 1. At t the point is ((1 - t^2), 2t) / (1 + t^2) up to the weight form.
    const double pts[] = {1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double w[] = {1, std::sqrt(0.5), 1};
    const double k[] = {0, 0, 1, 1};
    for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        double out[9];
        ASSERT_EQ(eval_nurbs_curve_derivs(pts, 3, 2, k, 1, w, 3, 2, t, out), 0);
        EXPECT_NEAR(out[0] * out[0] + out[1] * out[1], 1.0, TIGHT);
        // Tangent perpendicular to the radius, curvature vector consistent with radius 1:
        // |C'|^2 = -C . C'' on the unit circle.
        double dot = out[0] * out[3] + out[1] * out[4];
        EXPECT_NEAR(dot, 0.0, TIGHT);
        double speed2 = out[3] * out[3] + out[4] * out[4];
        double cdd = out[0] * out[6] + out[1] * out[7];
        EXPECT_NEAR(speed2, -cdd, 1e-11);
    }
}

TEST(BsplineBasis, RationalThirdDerivativeWarns)
{
    const double pts[] = {1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double w[] = {1, 0.5, 1};
    const double k[] = {0, 0, 1, 1};
    double out[12];
    for (double& v : out)
        v = 99;
    testing::internal::CaptureStdout();
    int prev = screenprint_on;
    screenprint_on = 1;
    ASSERT_EQ(eval_nurbs_curve_derivs(pts, 3, 2, k, 1, w, 3, 3, 0.5, out), 0);
    screenprint_on = prev;
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Warning - request for 3 derivatives of rational curve not supported"), std::string::npos);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_EQ(out[11], 0.0);
}

TEST(BsplineBasis, WrapParameter)
{
    struct Case { double t, s, e, expect; };
    const Case cases[] = {{7.0, 0, 2, 1.0}, {-0.5, 0, 2, 1.5}, {1.0, 0, 2, 1.0}, {3.0, 1, 1 + 5e-5, 1 + 2.5e-5}};
    for (const Case& c : cases) {
        double out;
        wrap_parameter_into_range(c.t, c.s, c.e, &out);
        EXPECT_NEAR(out, c.expect, TIGHT);
    }
}

TEST(BsplineBasis, RationalBezierDeCasteljau)
{
    // Weight 0 at the last pole: evaluated at t = 1 its values come back undivided.
    const double h[] = {0, 0, 0, 1, 1, 1, 0, 1, 3, 4, 5, 0};
    double out[3];
    ASSERT_EQ(eval_rational_bezier_decasteljau(h, 3, 2, 1.0, out), 0);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
    // Polynomial quadratic at 0.5.
    const double q[] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    ASSERT_EQ(eval_rational_bezier_decasteljau(q, 3, 2, 0.5, out), 0);
    EXPECT_NEAR(out[0], 1.0, TIGHT);
    EXPECT_NEAR(out[1], 0.5, TIGHT);
}

TEST(BsplineBasis, SurfaceDerivativesAtSpan)
{
    // Bicubic Bezier patch with poles P(r, s) = (s/3, r/3, (r/3)^2 (s/3)) reproduces
    // S(a, b) = (b, a, a^2 b) exactly (a along the rows, b within a row).
    const int p = 3;
    std::vector<double> net(16 * 4);
    std::vector<const double*> rows(4);
    for (int r = 0; r < 4; r++) {
        for (int s = 0; s < 4; s++) {
            double* pole = &net[(r * 4 + s) * 4];
            pole[0] = s / 3.0;
            pole[1] = r / 3.0;
            pole[2] = 0;
            pole[3] = 1.0;
        }
        rows[r] = &net[r * 16];
    }
    // z = a^2 b: the tensor Bernstein coefficients of a^2 are (0, 0, 1/3, 1), of b (0, 1/3, 2/3, 1).
    const double a2[4] = {0, 0, 1.0 / 3, 1}, b1[4] = {0, 1.0 / 3, 2.0 / 3, 1};
    for (int r = 0; r < 4; r++)
        for (int s = 0; s < 4; s++)
            net[(r * 4 + s) * 4 + 2] = a2[r] * b1[s];
    const double k[] = {0, 0, 0, 1, 1, 1};
    const double a = 0.3, b = 0.7;
    double ba[12], bb[12];
    int fa, fb;
    ASSERT_EQ(eval_bspline_basis(6, p, k, a, 2, ba, &fa), 0);
    ASSERT_EQ(eval_bspline_basis(6, p, k, b, 2, bb, &fb), 0);
    double out[27];
    ASSERT_EQ(nurbs_surface_derivs_at_span(p, fa + p, ba, p, fb + p, bb, rows.data(), 0, 2, out), 0);
    auto at = [&out](int i, int j, int c) { return out[(i * 3 + j) * 3 + c]; };
    EXPECT_NEAR(at(0, 0, 0), b, TIGHT);
    EXPECT_NEAR(at(0, 0, 1), a, TIGHT);
    EXPECT_NEAR(at(0, 0, 2), a * a * b, TIGHT);
    EXPECT_NEAR(at(1, 0, 2), 2 * a * b, TIGHT);
    EXPECT_NEAR(at(0, 1, 2), a * a, TIGHT);
    EXPECT_NEAR(at(1, 1, 2), 2 * a, TIGHT);
    EXPECT_NEAR(at(2, 0, 2), 2 * b, TIGHT);
    EXPECT_NEAR(at(0, 2, 2), 0, TIGHT);

    // The same net with every weight 2 in homogeneous form gives the same derivatives.
    for (size_t i = 0; i < net.size(); i += 4)
        for (int c = 0; c < 4; c++)
            net[i + c] *= 2.0;
    double rat[27];
    ASSERT_EQ(nurbs_surface_derivs_at_span(p, fa + p, ba, p, fb + p, bb, rows.data(), 1, 2, rat), 0);
    for (int i = 0; i < 27; i++)
        EXPECT_NEAR(rat[i], out[i], TIGHT) << i;
}
