/*
 * Checks that a pcurve of high degree is turned in place into a polynomial cubic within a
 * tolerance. The accuracy tests take curves of degree 4 to 25, reduce them and measure the result
 * against a formula, an untouched source curve or the circle it came from. The refusal tests take
 * a snapshot of the record before the call and compare it afterwards, since a refused curve must
 * come back unchanged. The last test calls the Hermite fitting step directly and checks its poles
 * against values worked out by hand.
 */
#include "geom/nurbs/base/pcurve_degree_reduction.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace curve_fixtures;

namespace {

// Tolerance handed to the reductions. It is also the allowed deviation where cubics cannot match
// the source exactly, as with the quintics and the circle.
const double JT_TOL = 0.01;

// Point of the pcurve at its native parameter t (origin included).
void point_at(pcurve* c, double t, double* out)
{
    // ASSERT_EQ needs a function returning void, so the point is written through out. A failure
    // ends this helper, not the calling test.
    ASSERT_EQ(eval_pcurve(c, 1, &t, 0, out), 0);
}

// Largest distance between the curve and the closed form over 2001 parameters of [t0, t1].
double max_deviation(pcurve* c, double t0, double t1, const std::function<void(double, double*)>& exact)
{
    // Both curves are sampled at the same t, so a difference in speed along the curve counts as
    // well as one in shape. A reduced curve must keep the source's parameters to pass.
    double worst = 0;
    for (int i = 0; i <= 2000; i++) {
        double t = t0 + (t1 - t0) * i / 2000, a[3], b[3];
        point_at(c, t, a);
        exact(t, b);
        worst = std::max(worst, std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                          + (a[2] - b[2]) * (a[2] - b[2])));
    }
    return worst;
}

std::function<void(double, double*)> polynomial(const std::vector<std::array<double, 3>>& a,
                                                const double* origin)
{
    // The coefficients are copied into the closure but origin is kept as a pointer, so the array
    // behind it must outlive the returned function.
    return [a, origin](double t, double* out) {
        for (int k = 0; k < 3; k++) {
            double v = 0;
            // Horner's rule from the highest coefficient down; testing j before the decrement lets
            // an unsigned index stop after 0. For the cubic case at t = 1, x is 1 + 10 + 0 - 3 =
            // 8, or 108 with the origin.
            for (size_t j = a.size(); j-- > 0;)
                v = v * t + a[j][k];
            out[k] = v + origin[k];
        }
    };
}

const double ORIGIN[3] = {100.0, -50.0, 7.0};

// The number of coefficient rows less one is the degree, and amount is added to that: six rows and
// 15 give a curve of degree 20.
struct reduction_case {
    const char* name;
    std::vector<std::array<double, 3>> power;   // polynomial on [0, 1]
    int amount;                                  // degree elevation before the reduction
    double exact_tol;                            // expected deviation bound
    int npoints;                                 // expected pole count, 0 when not fixed
};

TEST(ReducePcurveDegree, ElevatedPolynomialsComeBackCubicWithinTolerance)
{
    // The first two are cubics in disguise, so four poles and a deviation near rounding are
    // expected. The quintics need several cubic pieces, and how many depends on where the cuts
    // fall, hence 0 for the pole count.
    const reduction_case cases[] = {
        // A cubic raised to 18 has no terms above degree 3: one exact cubic piece.
        {"cubic", {{{1, 2, 3}}, {{10, 0, -4}}, {{0, 8, 2}}, {{-3, 0, 5}}}, 15, 1e-9, 4},
        {"degree 4 without quartic term", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}, 1, 1e-12, 4},
        // Quintics raised to 20 and 25: cut where the quartic and quintic terms grow.
        {"quintic", {{{0, 0, 0}}, {{20, 0, 0}}, {{0, 10, 0}}, {{0, 0, 5}}, {{-30, 12, 0}}, {{10, 0, 8}}}, 15, JT_TOL, 0},
        {"large quintic", {{{0, 0, 0}}, {{200, 5, 0}}, {{0, -100, 40}}, {{50, 0, 0}}, {{-300, 120, 0}}, {{100, 40, -80}}}, 20, JT_TOL, 0},
    };
    for (const reduction_case& rc : cases) {
        const int p = (int)rc.power.size() - 1;
        pcurve* c = elevated(p, power_to_bezier(rc.power), clamped_bezier_knots(p), false, rc.amount, ORIGIN);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->degree, p + rc.amount);
        ASSERT_EQ(reduce_pcurve_degree(c, JT_TOL), 0) << rc.name;
        EXPECT_EQ(c->degree, 3) << rc.name;
        EXPECT_EQ(c->rational, 0);
        EXPECT_EQ(c->form, 'n');
        EXPECT_EQ(c->aux, nullptr);
        if (rc.npoints) {
            EXPECT_EQ(c->npoints, rc.npoints) << rc.name;
        }
        // Four poles of degree 3 have 4 + 3 - 1 = 6 stored knots, 0 0 0 1 1 1, so nk - 1 is the
        // last index.
        const int nk = c->npoints + c->degree - 1;
        EXPECT_EQ(c->knots[0], 0.0);
        EXPECT_EQ(c->knots[nk - 1], 1.0);
        auto exact = polynomial(rc.power, ORIGIN);
        double a[3], b[3];
        for (double t : {0.0, 1.0}) {   // end points kept
            point_at(c, t, a);
            exact(t, b);
            EXPECT_TRUE(near_point(a, b, 400.0)) << rc.name << " end " << t;
        }
        EXPECT_LE(max_deviation(c, 0.0, 1.0, exact), rc.exact_tol) << rc.name;
        free_pcurve(&c);
    }
}

TEST(ReducePcurveDegree, MultiSpanCubicKeepsItsKnots)
{
    // A clamped cubic with spans 0 .. 1 .. 2.5 .. 3 .. 4, raised to degree 20: the reduced
    // curve is the cubic again, and knot removal brings the single interior knots back.
    std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 1, 3, 3, 1, 1, 4, 0, -1, 1,
                                 6, 1, 0, 1, 7, 3, 2, 1, 9, 2, 1, 1};
    // Seven poles at degree 3 need 7 + 3 - 1 = 9 stored knots. The spans have unequal lengths, so
    // a result rebuilt on even spacing would fail the knot check.
    std::vector<double> stored = {0, 0, 0, 1, 2.5, 3, 4, 4, 4};
    pcurve* source = make_pcurve(3, poles, stored, false);
    pcurve* c = elevated(3, poles, stored, false, 17);
    ASSERT_EQ(c->degree, 20);
    ASSERT_EQ(reduce_pcurve_degree(c, JT_TOL), 0);
    EXPECT_EQ(c->degree, 3);
    // Four cubic pieces merely joined end to end would have 4 x 3 + 1 = 13 poles. Seven shows that
    // each interior knot came down to a single entry.
    EXPECT_EQ(c->npoints, 7);
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(c->knots[k], stored[k], 1e-9);
    EXPECT_LE(max_deviation(c, 0.0, 4.0, [&](double t, double* out) { point_at(source, t, out); }), 1e-8);
    free_pcurve(&source);
    free_pcurve(&c);
}

TEST(ReducePcurveDegree, RationalCircleBecomesPolynomialCubicsOnTheCircle)
{
    std::vector<double> poles, stored;
    circle(20.0, poles, stored);
    // The quadratic is raised to degrees 4 and 16, so the rational case is tried just above the
    // cubic limit and far from it.
    for (int amount : {2, 14}) {
        pcurve* c = elevated(2, poles, stored, true, amount);
        ASSERT_EQ(c->degree, 2 + amount);
        ASSERT_EQ(reduce_pcurve_degree(c, JT_TOL), 0);
        EXPECT_EQ(c->degree, 3);
        EXPECT_EQ(c->rational, 0);
        double worst = 0, p[3];
        for (int i = 0; i <= 4000; i++) {
            point_at(c, 4.0 * i / 4000, p);
            // Measures distance from the circle, plus any drift out of its plane, and not position
            // at a given t. A polynomial cubic cannot copy the rational curve's speed exactly, but
            // it can stay within the tolerance of its path.
            worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 20.0) + std::fabs(p[2]));
        }
        EXPECT_LE(worst, JT_TOL) << amount;
        point_at(c, 0.0, p);
        const double start[3] = {20, 0, 0};
        EXPECT_TRUE(near_point(p, start, 20.0));
        // Each quarter takes one unit of parameter, so t = 2 is half way round.
        point_at(c, 2.0, p);   // the exact rational point at the break
        const double half[3] = {-20, 0, 0};
        EXPECT_TRUE(near_point(p, half, 20.0));
        free_pcurve(&c);
    }
}

TEST(ReducePcurveDegree, UniformFormIsGivenItsKnots)
{
    // A uniform B-spline of degree 16 (form 's') over 0 .. 3.
    std::vector<double> poles;
    // With 19 poles at degree 16 there are 19 - 16 = 3 spans, hence the range 0 to 3.
    for (int i = 0; i < 19; i++)
        poles.insert(poles.end(), {double(i), std::sin(0.3 * i), 0.1 * i * i, 1.0});
    pcurve* c = create_pcurve(PCURVE_UNIFORM, 16, 19, poles.data());
    pcurve* source = create_pcurve(PCURVE_UNIFORM, 16, 19, poles.data());
    ASSERT_EQ(reduce_pcurve_degree(c, JT_TOL), 0);
    EXPECT_EQ(c->form, 'n');
    EXPECT_EQ(c->degree, 3);
    // At degree 3 there are npoints + 2 stored knots, so npoints + 1 is the last index.
    EXPECT_EQ(c->knots[c->npoints + 1], 3.0);
    EXPECT_LE(max_deviation(c, 0.0, 3.0, [&](double t, double* out) { point_at(source, t, out); }), JT_TOL);
    free_pcurve(&c);
    free_pcurve(&source);
}

// A field-by-field snapshot of a pcurve's geometry.
struct snapshot {
    char form;
    int degree, npoints, rational;
    std::vector<double> points, knots;
    // n poles and nk knots are read (the sizes of the arrays, whatever the counts say).
    snapshot(const pcurve* c, int n, int nk)
        : form(c->form), degree(c->degree), npoints(c->npoints), rational(c->rational)
    {
        // A null array leaves its vector empty instead of being read.
        if (c->points)
            points.assign(&c->points[0][0], &c->points[0][0] + 4 * n);
        if (c->knots)
            knots.assign(c->knots, c->knots + nk);
    }
    explicit snapshot(const pcurve* c) : snapshot(c, c->npoints, c->form == 'n' ? c->npoints + c->degree - 1 : 0) {}
    bool operator==(const snapshot& o) const
    {
        // Values are compared as bytes, so a NaN planted by a test counts as equal to itself.
        // Comparing the doubles with == would report a change where there was none.
        return form == o.form && degree == o.degree && npoints == o.npoints && rational == o.rational
               && std::memcmp(points.data(), o.points.data(), points.size() * sizeof(double)) == 0
               && points.size() == o.points.size() && knots.size() == o.knots.size()
               && std::memcmp(knots.data(), o.knots.data(), knots.size() * sizeof(double)) == 0;
    }
};

TEST(ReducePcurveDegree, LowDegreeUntouched)
{
    pcurve* c = make_pcurve(3, power_to_bezier({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}),
                            clamped_bezier_knots(3), false);
    snapshot before(c);
    // The array address is kept as well, since equal values alone would not show that the poles
    // were left in place.
    double (*points)[4] = c->points;
    EXPECT_EQ(reduce_pcurve_degree(c, JT_TOL), 0);
    EXPECT_TRUE(snapshot(c) == before);
    EXPECT_EQ(c->points, points);
    free_pcurve(&c);
}

TEST(ReducePcurveDegree, BadRecordsRefusedUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row spoils a record that is otherwise valid: a cubic raised to degree 17, with 18 poles
    // and 34 knots, seventeen 0s and then seventeen 1s. Indexes 20, 21 and 25 therefore fall among
    // the end knots, and 1 to 16 among the start knots.
    struct bad_case {
        const char* name;
        std::function<void(pcurve*)> spoil;
    };
    const bad_case cases[] = {
        {"decreasing knots", [](pcurve* c) { c->knots[20] = 0.2, c->knots[21] = 0.1; }},
        {"degree not below the pole count", [](pcurve* c) { c->degree = c->npoints; }},
        {"zero weight", [](pcurve* c) { c->rational = 1, c->points[3][3] = 0.0; }},
        {"negative weight", [](pcurve* c) { c->rational = 1, c->points[3][3] = -1.0; }},
        {"non-finite coordinate", [nan](pcurve* c) { c->points[5][1] = nan; }},
        {"non-finite knot", [nan](pcurve* c) { c->knots[25] = nan; }},
        {"no poles", [](pcurve* c) { c->npoints = 0; }},
        {"unclamped start", [](pcurve* c) {
             for (int k = 1; k < 17; k++)
                 c->knots[k] = 0.01 * k;
         }},
    };
    for (const bad_case& bc : cases) {
        pcurve* c = elevated(3, power_to_bezier({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}),
                             clamped_bezier_knots(3), false, 14);
        ASSERT_NE(c, nullptr);
        // Some rows overwrite the counts themselves, so the true ones are saved before spoiling
        // and the snapshots use them to cover the full arrays.
        const int saved_n = c->npoints, saved_p = c->degree;
        // Interior knots so that the spoilers have something to spoil.
        const int nk = saved_n + saved_p - 1;
        bc.spoil(c);
        // Taken after the damage, because the rule tested is that a refused record stays as it was
        // handed in.
        snapshot before(c, saved_n, nk);
        EXPECT_EQ(reduce_pcurve_degree(c, JT_TOL), -1) << bc.name;
        EXPECT_TRUE(snapshot(c, saved_n, nk) == before) << bc.name;
        EXPECT_EQ(c->npoints, before.npoints) << bc.name;
        // The true counts go back first, so the record is released with the sizes it was built
        // with.
        c->npoints = (int16_t)saved_n;
        c->degree = (int16_t)saved_p;
        free_pcurve(&c);
    }
    EXPECT_EQ(reduce_pcurve_degree(nullptr, JT_TOL), -1);
}

TEST(ReducePcurveDegree, SegmentCountDisagreeingWithKnotsIsReported)
{
    // Two interior knots 5e-8 apart: one Bezier breakpoint (1e-7) but two distinct knots (1e-8).
    std::vector<double> poles;
    for (int i = 0; i < 8; i++)
        poles.insert(poles.end(), {double(i), double(i % 2), 0.0, 1.0});
    // The gap lies between the two limits, so the counts must differ: one breakpoint gives two
    // segments, while two distinct knots give three spans.
    std::vector<double> stored = {0, 0, 0, 0, 0, 0.5, 0.5 + 5e-8, 1, 1, 1, 1, 1};
    pcurve* c = make_pcurve(5, poles, stored, false);
    ASSERT_EQ(c->npoints + c->degree - 1, 12);
    snapshot before(c);
    // Capturing starts just before the call, so the text compared comes from this reduction alone.
    ProgressCapture capture;
    EXPECT_EQ(reduce_pcurve_degree(c, JT_TOL), -1);
    EXPECT_EQ(capture.text(), "Error: Number of Bezier segments does not agree with pcurve knot vector\n");
    EXPECT_TRUE(snapshot(c) == before);
    free_pcurve(&c);
}

TEST(FitHermiteCubicPieces, EndPointsAndTangentsFromTheSidesOfABreak)
{
    // Parameters 0, 1, 3 with a break at index 1 (two entries there, left then right).
    const double params[3] = {0, 1, 3};
    const int breaks[1] = {1};
    // Each row holds a point, its first derivative and a third triple left at zero, as points and
    // tangents alone fix a cubic. The break takes two rows with the same point and different
    // tangents, which is how a corner is kept.
    const double derivs[4 * 9] = {
        0, 0, 0, 3, 0, 0, 0, 0, 0,     // at 0
        1, 1, 0, 0, 3, 0, 0, 0, 0,     // at 1 from the left
        1, 1, 0, 6, 0, 0, 0, 0, 0,     // at 1 from the right
        4, 1, 0, 0, 0, 6, 0, 0, 0,     // at 3
    };
    // Two cubic pieces share their middle pole, so 2 x 3 + 1 = 7 poles come out.
    double poles[7 * 3];
    fit_hermite_cubic_pieces(derivs, params, 3, breaks, 2, poles);
    // An inner pole lies a third of the span times the tangent from its end. The second piece has
    // length 2, so its poles are (1, 1, 0) + (6, 0, 0) x 2/3 = (5, 1, 0) and (4, 1, 0) - (0, 0, 6)
    // x 2/3 = (4, 1, -4).
    const double expect[7][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 1, 0}, {4, 1, -4}, {4, 1, 0}};
    for (int i = 0; i < 7; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(poles[3 * i + k], expect[i][k]) << i << " " << k;
}

} // namespace
