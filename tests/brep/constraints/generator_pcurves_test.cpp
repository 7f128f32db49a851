// Generator curves as non-rational pcurves: span counts of circles and parabolas, the fitted
// curve within tolerance of the conic, strings kept at degree 1, plain pcurves copied.
#include "brep/constraints/generator_pcurves.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Owns the generator for one test and frees it even when an ASSERT leaves the test early. The
// curve record is freed as soon as the generator is made, so the generator must not depend on it
// afterwards.
struct GeneratorOwner {
    generator* g;
    GeneratorOwner(int type, void* curve) : g(make_generator(type, curve)) { free_record(type, curve); }
    ~GeneratorOwner() { free_generator(&g); }
};

double sq(double x) { return x * x; }

// Counts the different knot values, which is one more than the spans. A curve has npoints + degree
// - 1 knots: 3 points of degree 2 give 4, such as 0, 0, 1, 1, so the result is 2 for one span.
int distinct_knots(const pcurve* c)
{
    int n = 0;
    double last = -1e300;
    for (int i = 0; i < c->npoints + c->degree - 1; i++)
        if (c->knots[i] - last > 1e-9) {
            n++;
            last = c->knots[i];
        }
    return n;
}

// Expects one span per quarter turn, and checks the fit by its distance from the centre.
TEST(GeneratorPcurves, CircleSpansAndAccuracy)
{
    const double o[3] = {1, 2, 3};
    struct Case {
        double sweep;
        int spans;
    } cases[] = {{2 * M_PI, 4}, {M_PI, 2}, {M_PI / 2, 1}};
    for (const Case& k : cases) {
        GeneratorOwner g(2, make_arc(o, 2.0, 0.3, 0.3 + k.sweep));
        pcurve* c = nullptr;
        const double tol = 1e-6;
        ASSERT_EQ(curve_to_pcurve_tol(g.g, tol, &c), 0);
        EXPECT_EQ(c->rational, 0);
        EXPECT_EQ(distinct_knots(c), k.spans + 1) << k.sweep;
        // Holds when each inner knot is repeated degree - 1 times. At degree 5, four spans would
        // give 4 * 4 + 2 = 18 points.
        EXPECT_EQ(c->npoints, (c->degree - 1) * k.spans + 2);
        // The curve keeps the arc's own parameter, starting at 0.3 and not at 0.
        EXPECT_NEAR(c->knots[0], 0.3, 1e-12);
        std::vector<double> t(101), p(303);
        for (int i = 0; i <= 100; i++) t[i] = i / 100.0;
        ASSERT_EQ(eval_pcurve(c, 101, t.data(), 1, p.data()), 0);
        for (int i = 0; i <= 100; i++) {
            EXPECT_NEAR(std::hypot(p[3 * i] - 1, p[3 * i + 1] - 2), 2.0, tol);
            EXPECT_NEAR(p[3 * i + 2], 3.0, 1e-12);
        }
        free_pcurve(&c);
    }
}

// The range from -1.5 to 1.5 is 3 long, six times the focal length 0.5.
TEST(GeneratorPcurves, ParabolaOverSixFocalLengthsHasFourSpans)
{
    const double o[3] = {0, 0, 0};
    GeneratorOwner g(2, make_conic('p', o, 0.0, 0.5, 0.0, -1.5, 1.5));
    pcurve* c = nullptr;
    ASSERT_EQ(curve_to_pcurve_tol(g.g, 1e-7, &c), 0);
    EXPECT_EQ(distinct_knots(c), 5);
    free_pcurve(&c);
    // At a given degree: the same span layout, the degree as asked.
    ASSERT_EQ(curve_to_pcurve_of_degree(g.g, 5, &c), 0);
    EXPECT_EQ(c->degree, 5);
    EXPECT_EQ(distinct_knots(c), 5);
    free_pcurve(&c);
}

// A string is exact at degree 1, so the requested 5 is ignored and its three points stay.
TEST(GeneratorPcurves, StringsStayLinearAndPlainPcurvesAreCopied)
{
    GeneratorOwner s(3, make_string({0, 0, 0, 1, 0, 0, 1, 1, 0}));
    pcurve* c = nullptr;
    ASSERT_EQ(curve_to_pcurve_of_degree(s.g, 5, &c), 0);
    EXPECT_EQ(c->degree, 1);
    EXPECT_EQ(c->npoints, 3);
    free_pcurve(&c);
    GeneratorOwner p(6, make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0));
    ASSERT_EQ(curve_to_pcurve_tol(p.g, 1e-6, &c), 0);
    EXPECT_EQ(c->degree, 2);
    EXPECT_EQ(c->npoints, 3);
    EXPECT_EQ(c->points[1][1], 1.0);
    free_pcurve(&c);
}

// The source is an exact quarter of the unit circle with middle weight sqrt(0.5). No polynomial
// matches it exactly, hence the tolerance.
TEST(GeneratorPcurves, RationalPcurveBecomesPolynomialWithinTolerance)
{
    const double w = std::sqrt(0.5);
    GeneratorOwner q(6, make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, w, 0, 1, 0, 1}, {0, 0, 1, 1}, 1));
    pcurve* c = nullptr;
    const double tol = 1e-5;
    ASSERT_EQ(curve_to_pcurve_tol(q.g, tol, &c), 0);
    EXPECT_EQ(c->rational, 0);
    EXPECT_LT(c->degree, 9);
    // At the fit's sample parameters the two curves agree within the tolerance.
    std::vector<double> t(15), p(45), src(45);
    for (int i = 0; i < 15; i++) t[i] = i / 14.0;
    ASSERT_EQ(eval_pcurve(c, 15, t.data(), 0, p.data()), 0);
    ASSERT_EQ(eval_pcurve((pcurve*)q.g->curve, 15, t.data(), 0, src.data()), 0);
    // Compares points at equal parameters, which is stricter than measuring the distance from the
    // circle.
    for (int i = 0; i < 15; i++) EXPECT_LE(std::sqrt(sq(p[3 * i] - src[3 * i]) + sq(p[3 * i + 1] - src[3 * i + 1])), tol);
    free_pcurve(&c);
}

} // namespace
