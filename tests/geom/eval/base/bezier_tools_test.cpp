#include "geom/eval/base/bezier_tools.h"

#include "geom/eval/base/bspline_basis.h"

#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <random>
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
        for (int c = 0; c < 3; c++)
            xyz[3 * i + c] = hpoles[4 * i + c] / w[i];
    }
    ASSERT_EQ(eval_nurbs_curve_derivs(xyz.data(), n, p, full.data() + 1, 1, w.data(), 3, 0, t, out), 0);
}
} // namespace

TEST(BezierTools, BinomialCoefficients)
{
    EXPECT_EQ(binomial_coefficient(5, 2), 10);
    EXPECT_EQ(binomial_coefficient(4, 0), 1);
    EXPECT_EQ(binomial_coefficient(0, 0), 0);
    EXPECT_EQ(binomial_coefficient(3, 5), 0);
    EXPECT_EQ(binomial_coefficient(30, 15), 155117520);
}

TEST(BezierTools, DegreeElevationKeepsTheShape)
{
    struct Case {
        int p;
        std::vector<double> full;
        int amount;
        int expect_poles;
    };
    const Case cases[] = {
        {2, {0, 0, 0, 1, 1, 1}, 1, 4},
        {2, {0, 0, 0, 0.4, 1, 1, 1}, 1, 6},
        {3, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 2, 0},
        // Interior knots just over 1e-8 of the range apart stay two knots: room is made for both.
        {2, {0, 0, 0, 0.5, 0.5 + 2e-8, 1, 1, 1}, 1, 8},
    };
    for (const Case& c : cases) {
        const int n = (int)c.full.size() - c.p - 1;
        std::vector<double> h((size_t)4 * n);
        for (int i = 0; i < n; i++) {
            double w = 1.0 + 0.3 * (i % 2);
            h[4 * i] = std::cos(i * 0.7) * w;
            h[4 * i + 1] = (i * 0.5) * w;
            h[4 * i + 2] = (i * i * 0.1) * w;
            h[4 * i + 3] = w;
        }
        int nn, nk;
        double* np = nullptr;
        double* nkv = nullptr;
        ASSERT_EQ(elevate_bspline_curve_degree(n, h.data(), c.p, c.full.data(), c.amount, &nn, &np, &nk, &nkv), 0);
        if (c.expect_poles) {
            EXPECT_EQ(nn, c.expect_poles);
        }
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

// Interior knots a sliver apart (1e-12, 1e-10, 1e-6 of the range) and ordinary ones: the
// elevated curve is the given one to 1e-12 of its size at every sample (many of them inside the
// slivers), rational or not, for every degree and amount. Ordinary knots go back to the
// multiplicity the elevation asks; a sliver knot may stay more often, never less.
TEST(BezierTools, DegreeElevationKeepsTheShapeAcrossCloseKnots)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-10.0, 10.0), weight(0.5, 2.0);
    const double size = 10.0 * std::sqrt(3.0);
    for (double gap : {1e-12, 1e-10, 1e-6, 0.05})
        for (bool rational : {false, true})
            for (int p : {2, 3, 5})
                for (int amount : {1, 2, 3}) {
                    SCOPED_TRACE(testing::Message() << "gap " << gap << " rational " << rational << " p " << p
                                                    << " amount " << amount);
                    const std::vector<double> interior = {0.2, 0.45, 0.45 + gap, 0.7, 0.7 + gap, 0.7 + 2 * gap};
                    std::vector<double> full((size_t)p + 1, 0.0);
                    full.insert(full.end(), interior.begin(), interior.end());
                    full.insert(full.end(), (size_t)p + 1, 1.0);
                    const int n = (int)full.size() - p - 1;
                    std::vector<double> h((size_t)4 * n);
                    for (int i = 0; i < n; i++) {
                        const double w = rational ? weight(rng) : 1.0;
                        for (int c = 0; c < 3; c++)
                            h[4 * i + c] = coord(rng) * w;
                        h[4 * i + 3] = w;
                    }
                    int nn, nk;
                    double *np = nullptr, *nkv = nullptr;
                    ASSERT_EQ(elevate_bspline_curve_degree(n, h.data(), p, full.data(), amount, &nn, &np, &nk, &nkv),
                              0);
                    std::vector<double> nh(np, np + 4 * nn), nfull(nkv, nkv + nk);
                    free(np);
                    free(nkv);
                    ASSERT_EQ(nk, nn + p + amount + 1);
                    // Every knot stands at least amount times more than it did, at most p + amount.
                    for (double k : interior) {
                        const long was = std::count(full.begin(), full.end(), k);
                        const long now = std::count(nfull.begin(), nfull.end(), k);
                        EXPECT_GE(now, was + amount) << k;
                        EXPECT_LE(now, p + amount) << k;
                    }
                    if (gap > 1e-3) {
                        EXPECT_EQ(nn, n + amount * 7);   // seven spans, each gaining amount poles
                    }
                    std::vector<double> samples;
                    for (int s = 0; s <= 500; s++)
                        samples.push_back(s / 500.0);
                    for (double k : interior)
                        for (double f : {0.1, 0.5, 0.9})
                            samples.push_back(k + f * gap);
                    for (double t : samples) {
                        double a[3], b[3];
                        curve_point(h, p, full, t, a);
                        curve_point(nh, p + amount, nfull, t, b);
                        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                                   + (a[2] - b[2]) * (a[2] - b[2]));
                        ASSERT_LT(d, TIGHT * size) << t;
                    }
                }
}

// The lines of a net are raised over one knot vector: each keeps its shape, and a knot that
// one line needs stays in all of them.
TEST(BezierTools, DegreeElevationOfLinesSharesTheKnots)
{
    const int p = 3, n = 7;
    const std::vector<double> full = {0, 0, 0, 0, 0.3, 0.5, 0.5 + 1e-10, 1, 1, 1, 1};
    std::vector<double> lines;
    for (int line = 0; line < 3; line++)
        for (int i = 0; i < n; i++) {
            const double w = 1.0 + 0.25 * ((i + line) % 3);
            lines.insert(lines.end(), {std::cos(0.9 * i + line) * w, (i + 0.5 * line) * w, std::sin(1.7 * i * line) * w, w});
        }
    int nn, nk;
    double *np = nullptr, *nkv = nullptr;
    ASSERT_EQ(elevate_bspline_lines_degree(3, n, lines.data(), p, full.data(), 2, &nn, &np, &nk, &nkv), 0);
    std::vector<double> nfull(nkv, nkv + nk), out(np, np + (size_t)12 * nn);
    free(np);
    free(nkv);
    ASSERT_EQ(nk, nn + p + 3);
    for (int line = 0; line < 3; line++) {
        const std::vector<double> h(lines.begin() + 4 * n * line, lines.begin() + 4 * n * (line + 1));
        const std::vector<double> nh(out.begin() + 4 * nn * line, out.begin() + 4 * nn * (line + 1));
        for (int s = 0; s <= 400; s++) {
            const double t = s / 400.0;
            double a[3], b[3];
            curve_point(h, p, full, t, a);
            curve_point(nh, p + 2, nfull, t, b);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], b[k], TIGHT * 10.0) << line << " " << t;
        }
    }
}

// Knots that break the curve are refused, nothing returned.
TEST(BezierTools, DegreeElevationRefusesBrokenKnotVectors)
{
    const std::vector<double> h(4 * 6, 1.0);
    const std::vector<std::vector<double>> cases = {
        {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1},   // an interior knot three times in a quadratic
        {0, 0, 0, 0, 0.5, 0.7, 1, 1, 1},     // the start knot four times
        {0, 0, 0, 0.5, 0.7, 1, 1, 1, 1},     // the end knot four times
    };
    for (const std::vector<double>& full : cases) {
        int nn = -1, nk = -1;
        double *np = nullptr, *nkv = nullptr;
        EXPECT_EQ(elevate_bspline_curve_degree(6, h.data(), 2, full.data(), 1, &nn, &np, &nk, &nkv), -1);
        EXPECT_EQ(np, nullptr);
        EXPECT_EQ(nkv, nullptr);
    }
}

TEST(BezierTools, EndTangentFit)
{
    // Samples of a quintic Bezier; the fit with 6 poles, the true end tangents and enough
    // samples recovers its poles.
    const double poles[] = {0, 0, 1, 2, 2, -1, 3, 1, 4, 0, 5, 2};
    const int c = 6, dim = 2;
    std::vector<double> params, samples;
    for (int i = 0; i <= 12; i++) {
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
    EXPECT_NEAR(cubic[2], d0[2] / 3, TIGHT);
    EXPECT_EQ(fit_bezier_poles_with_end_tangents(samples.data(), 13, params.data(), d0 + 2, d1 + 2, dim, 3, out), -1);
    EXPECT_EQ(fit_bezier_poles_with_end_tangents(samples.data(), 5, params.data(), d0 + 2, d1 + 2, dim, 6, out), -1);
}

TEST(BezierTools, BezierEndDerivatives)
{
    const double poles[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 2, 0};
    double pd[6];
    eval_bezier_point_deriv(poles, 3, 3, 0.0, pd);
    EXPECT_EQ(pd[0], 0);
    EXPECT_NEAR(pd[3], 3, TIGHT);
    EXPECT_NEAR(pd[4], 3, TIGHT);
    eval_bezier_point_deriv(poles, 3, 3, 1.0, pd);
    EXPECT_NEAR(pd[0], 3, TIGHT);
    EXPECT_NEAR(pd[3], 3, TIGHT);
    EXPECT_NEAR(pd[4], 6, TIGHT);
}

namespace {

// Point of a Bezier segment from its power-basis coefficients (Horner).
void power_point(const std::vector<double>& coeffs, int p, int d, double t, double* out)
{
    for (int c = 0; c < d; c++) {
        double v = 0.0;
        for (int i = p; i >= 0; i--)
            v = v * t + coeffs[(size_t)i * d + c];
        out[c] = v;
    }
}

// A degree-p power-basis row whose only terms are a_4 = (a4, 0, 0) and a_1 = (1, 1, 0).
std::vector<double> tail_row(int p, double a4)
{
    std::vector<double> row((size_t)(p + 1) * 3, 0.0);
    row[3] = 1.0;
    row[4] = 1.0;
    if (p >= 4)
        row[12] = a4;
    return row;
}

} // namespace

TEST(BezierTools, PowerBasisOfAStraightCubic)
{
    const double poles[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    double a[12];
    bezier_to_power_basis(poles, 3, 3, a);
    const double expected[12] = {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(a[i], expected[i], TIGHT) << i;
}

TEST(BezierTools, PowerBasisTracesTheSegment)
{
    // Degrees 1 to 7 in two dimensions: the power form and de Casteljau agree everywhere.
    for (int p = 1; p <= 7; p++) {
        std::vector<double> poles((size_t)(p + 1) * 2);
        for (int i = 0; i <= p; i++) {
            poles[2 * i] = std::cos(1.3 * i) + i;
            poles[2 * i + 1] = std::sin(0.7 * i * i);
        }
        std::vector<double> a((size_t)(p + 1) * 2);
        bezier_to_power_basis(poles.data(), p, 2, a.data());
        for (double t : {0.0, 0.2, 0.5, 0.77, 1.0}) {
            double pw[2], pd[4];
            power_point(a, p, 2, t, pw);
            eval_bezier_point_deriv(poles.data(), p, 2, t, pd);
            EXPECT_NEAR(pw[0], pd[0], 1e-12) << p << " " << t;
            EXPECT_NEAR(pw[1], pd[1], 1e-12) << p << " " << t;
        }
    }
}

TEST(BezierTools, RationalRefitOfPolynomialSegmentsIsExact)
{
    // Unit weights: the rational segment is a polynomial cubic, which every fit of degree 3
    // or more reproduces exactly (the cubic lies in the fitted space).
    const double poles[12] = {0, 0, 0, 1, 2, 0, 3, 3, 1, 4, 0, 2};
    const double weights[4] = {1, 1, 1, 1};
    for (int q : {3, 5, 7}) {
        std::vector<double> out((size_t)(q + 1) * 3);
        ASSERT_EQ(approximate_rational_bezier(poles, weights, 3, 3, q, out.data()), 0) << q;
        for (double t : {0.0, 0.1, 0.45, 0.9, 1.0}) {
            double a[6], b[6];
            eval_bezier_point_deriv(poles, 3, 3, t, a);
            eval_bezier_point_deriv(out.data(), q, 3, t, b);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(a[c], b[c], 1e-10) << q << " " << t;
        }
    }
}

TEST(BezierTools, RationalQuarterCircleRefit)
{
    // The exact quarter circle of radius 2: its degree-7 polynomial refit keeps the end points
    // and end tangent directions and stays on the circle to within a small fraction of it.
    const double h = std::sqrt(0.5);
    const double poles[9] = {2, 0, 0, 2, 2, 0, 0, 2, 0};
    const double weights[3] = {1, h, 1};
    double out[24];
    ASSERT_EQ(approximate_rational_bezier(poles, weights, 2, 3, 7, out), 0);
    const double ends[6] = {2, 0, 0, 0, 2, 0};
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(out[c], ends[c], TIGHT);
        EXPECT_NEAR(out[21 + c], ends[3 + c], TIGHT);
    }
    EXPECT_NEAR(out[3], 2.0, TIGHT);     // leaves (2, 0) along +y
    EXPECT_NEAR(out[19], 2.0, TIGHT);    // arrives at (0, 2) along -x
    for (int i = 0; i <= 40; i++) {
        double pd[6];
        eval_bezier_point_deriv(out, 7, 3, i / 40.0, pd);
        EXPECT_NEAR(std::hypot(pd[0], pd[1]), 2.0, 1e-4) << i;   // 5e-5 of the radius
    }
    // The power-basis form is the same polynomial.
    double coeffs[24];
    ASSERT_EQ(refit_rational_bezier_polynomial(poles, weights, 2, 3, 7, coeffs), 0);
    std::vector<double> a(coeffs, coeffs + 24);
    for (double t : {0.0, 0.3, 0.8, 1.0}) {
        double pw[3], pd[6];
        power_point(a, 7, 3, t, pw);
        eval_bezier_point_deriv(out, 7, 3, t, pd);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(pw[c], pd[c], 1e-10);
    }
}

TEST(BezierTools, RationalRefitBelowCubicIsRefused)
{
    const double poles[9] = {2, 0, 0, 2, 2, 0, 0, 2, 0};
    const double weights[3] = {1, 0.5, 1};
    double out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(approximate_rational_bezier(poles, weights, 2, 3, 2, out), -1);
    EXPECT_EQ(refit_rational_bezier_polynomial(poles, weights, 2, 3, 2, out), -1);
    for (double v : out)
        EXPECT_EQ(v, 7);
}

TEST(BezierTools, CubicSplitSearch)
{
    // A row whose only term beyond the cubic is t^4 (a re-expansion keeps that term) is cut
    // where t^4 first exceeds the tolerance, one step back; the end rules then settle the tail.
    struct Case {
        const char* name;
        int p;
        double a4, tol;
        std::vector<double> splits;
    };
    const Case cases[] = {
        {"cubic: no tail", 3, 0.0, 1e-9, {0, 1}},
        {"quartic within tolerance", 4, 1.0, 2.0, {0, 1}},
        // t^4 > .01 first at .32: cuts at .31 and .62, one at .93 whose tail (.07) is shorter
        // than the piece before: it moves back to (100 + 62) / 2 = 81.
        {"tail balanced", 6, 1.0, 0.01, {0, .31, .62, .81, 1}},
        // Cuts every .33: the last at .99 becomes the end.
        {"cut at 99 becomes the end", 4, 1.0, std::pow(0.335, 4), {0, .33, .66, 1}},
        // Cuts every .45; the tail of .10 is short: the cut at .90 moves back to 72.
        {"two cuts", 5, 1.0, std::pow(0.455, 4), {0, .45, .72, 1}},
        // Cuts every .40; the tail of .20 is short: (100 + 40) / 2 = 70.
        {"long tail", 4, 1.0, std::pow(0.405, 4), {0, .4, .7, 1}},
    };
    for (const Case& c : cases) {
        std::vector<double> row = tail_row(c.p, c.a4);
        double splits[102];
        int k = 0;
        find_bezier_rows_cubic_splits(row.data(), 1, c.p, c.tol, &k, splits);
        ASSERT_EQ(k, (int)c.splits.size()) << c.name;
        for (int i = 0; i < k; i++)
            EXPECT_NEAR(splits[i], c.splits[i], 1e-12) << c.name << " " << i;
    }
}

TEST(BezierTools, CubicSplitSearchStepsAndRows)
{
    // A tail above the tolerance at the first step: every piece is one step long and the
    // cut at 1.00 stays the end.
    std::vector<double> steep = tail_row(4, 1e10);
    double splits[102];
    int k = 0;
    find_bezier_rows_cubic_splits(steep.data(), 1, 4, 1.0, &k, splits);
    ASSERT_EQ(k, 101);
    for (int i = 0; i < k; i++)
        EXPECT_NEAR(splits[i], i * 0.01, 1e-12);

    // Several rows: the row with the larger tail decides the cuts for all.
    std::vector<double> rows = tail_row(5, 1e-6);
    std::vector<double> second = tail_row(5, 1.0);
    rows.insert(rows.end(), second.begin(), second.end());
    find_bezier_rows_cubic_splits(rows.data(), 2, 5, 0.01, &k, splits);
    const double expected[5] = {0, .31, .62, .81, 1};
    ASSERT_EQ(k, 5);
    for (int i = 0; i < k; i++)
        EXPECT_NEAR(splits[i], expected[i], 1e-12);
}


// Bezier poles (degree p, dim coordinates) of the curve whose first coordinate is a t^k and
// whose second is t: the Bernstein coefficients of t^k are C(j, k) / C(p, k).
std::vector<double> power_term_bezier(int p, int k, double a, int dim)
{
    std::vector<double> poles((size_t)(p + 1) * dim, 0.0);
    for (int j = 0; j <= p; j++) {
        if (j >= k)
            poles[(size_t)j * dim] = a * binomial_coefficient(j, k) / binomial_coefficient(p, k);
        poles[(size_t)j * dim + 1] = (double)j / p;
    }
    return poles;
}

TEST(BezierTools, CubicSplitsOfOneSegment)
{
    // The only term beyond the cubic is a t^4 (a shift of the expansion keeps it); one
    // segment allows it twice the tolerance.
    struct Case {
        const char* name;
        int p, k, dim;
        double tol;
        std::vector<double> splits;
    };
    const Case cases[] = {
        {"cubic", 3, 3, 3, 1e-9, {0, 1}},
        {"elevated cubic", 5, 3, 3, 1e-9, {0, 1}},
        // t^4 > 2 tol first at .34: cuts every .33 and the last at .99 becomes the end.
        {"quartic in 3-D", 4, 4, 3, 0.5 * std::pow(0.335, 4), {0, .33, .66, 1}},
        {"quartic in uv", 4, 4, 2, 0.5 * std::pow(0.335, 4), {0, .33, .66, 1}},
        // Cuts every .30; the tail (.10) is short: (100 + 60) / 2 = 80.
        {"sextic, balanced tail", 6, 4, 2, 0.5 * std::pow(0.305, 4), {0, .3, .6, .8, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<double> poles = power_term_bezier(c.p, c.k, 1.0, c.dim);
        double splits[102];
        int count = 0;
        find_bezier_cubic_splits(poles.data(), c.p + 1, c.tol, c.dim, &count, splits);
        ASSERT_EQ(count, (int)c.splits.size()) << c.name;
        for (int i = 0; i < count; i++)
            EXPECT_NEAR(splits[i], c.splits[i], 1e-12) << c.name << " " << i;
    }
}

TEST(BezierTools, PatchInteriorPolesFromCornerTwists)
{
    // A patch on [0, hu] x [0, hv]: the interior poles that the corner twists (taken from
    // the patch itself) and the boundary poles give back are the
    // patch's own.
    struct Case {
        int du, dv;
        double hu, hv;
    };
    const Case cases[] = {{3, 3, 2.0, 0.5}, {2, 3, 1.0, 3.0}, {3, 2, 0.25, 1.5}};
    for (const Case& c : cases) {
        std::vector<std::vector<double>> rows((size_t)c.dv + 1, std::vector<double>((size_t)(c.du + 1) * 3));
        for (int r = 0; r <= c.dv; r++)
            for (int j = 0; j <= c.du; j++) {
                rows[r][3 * j] = j + 0.3 * std::sin(r + 2.0 * j);
                rows[r][3 * j + 1] = r + 0.2 * std::cos(3.0 * r - j);
                rows[r][3 * j + 2] = 0.5 * std::sin(1.0 + r * j);
            }
        // Twists by the patch's own parameters u = hu s, v = hv t: the u derivative of every
        // row, differentiated along v (both by de Casteljau).
        std::vector<double> twists(12);
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++) {
                std::vector<double> su((size_t)(c.dv + 1) * 3);
                for (int r = 0; r <= c.dv; r++) {
                    double pd[6];
                    eval_bezier_point_deriv(rows[r].data(), c.du, 3, j, pd);
                    std::copy(pd + 3, pd + 6, &su[(size_t)r * 3]);
                }
                double pd[6];
                eval_bezier_point_deriv(su.data(), c.dv, 3, i, pd);
                for (int k = 0; k < 3; k++)
                    twists[3 * (i * 2 + j) + k] = pd[3 + k] / (c.hu * c.hv);
            }
        std::vector<std::vector<double>> grid = rows;
        for (int r = 1; r < c.dv; r++)
            for (int j = 1; j < c.du; j++)
                for (int k = 0; k < 3; k++)
                    grid[r][3 * j + k] = 99.0;
        std::vector<double*> grid_rows;
        for (auto& r : grid)
            grid_rows.push_back(r.data());
        ASSERT_EQ(set_patch_interior_poles(grid_rows.data(), 0, 0, twists.data(), 0, 0, c.hu, c.hv,
                                           c.du, c.dv, 1), 0);
        for (int r = 0; r <= c.dv; r++)
            for (int j = 0; j <= c.du * 3 + 2; j++)
                EXPECT_NEAR(grid[r][j], rows[r][j], 1e-6) << c.du << c.dv << " row " << r << " " << j;
    }
}

TEST(BezierTools, PatchInteriorPolesOfOtherDegreesAreRefused)
{
    std::vector<double> row(9, 1.0);
    double* rows[3] = {row.data(), row.data(), row.data()};
    const double twists[12] = {0};
    EXPECT_EQ(set_patch_interior_poles(rows, 0, 0, twists, 0, 0, 1, 1, 2, 2, 1), -1);
}
