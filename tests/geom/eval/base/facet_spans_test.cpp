#include "geom/eval/base/facet_spans.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/ogl_fsurf.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// Sets the chord tolerance for one test and restores it afterwards.
class FacetTol {
public:
    explicit FacetTol(double t) : saved_(facet_tol) { facet_tol = t; }
    ~FacetTol() { facet_tol = saved_; }

private:
    double saved_;
};

struct Distribution {
    int n = 0;
    std::vector<double> counts, params;
    std::vector<int> flags;
};

Distribution distribute(const pcurve* c)
{
    Distribution d;
    size_t room = (size_t)4 * (c->npoints + c->degree - 1) + 1;
    d.counts.assign(room, -1);
    d.params.assign(room, -1);
    d.flags.assign(room, -1);
    EXPECT_EQ(count_pcurve_span_points(c, d.counts.data(), d.params.data(), d.flags.data(), &d.n), 0);
    return d;
}

pcurve* unit_poles_curve(int degree, const std::vector<double>& xyz, const std::vector<double>& knots)
{
    std::vector<double> poles4;
    for (size_t i = 0; i < xyz.size(); i += 3) {
        poles4.insert(poles4.end(), xyz.begin() + i, xyz.begin() + i + 3);
        poles4.push_back(1.0);
    }
    return make_nurbs(degree, poles4, knots, 0);
}

} // namespace

TEST(FacetSpans, StraightCurvesGetOneSegmentPerSpan)
{
    FacetTol tol(0.01);
    // A line, and a cubic with collinear, unevenly spaced poles: no normal acceleration, so
    // every quarter needs a quarter of a step and the end is a breakpoint at 1.
    pcurve* line = unit_poles_curve(1, {0, 0, 0, 5, 0, 0}, {0, 1});
    pcurve* cubic = unit_poles_curve(3, {0, 0, 0, 1, 1, 1, 1.5, 1.5, 1.5, 4, 4, 4}, {0, 0, 0, 1, 1, 1});
    for (pcurve* c : {line, cubic}) {
        Distribution d = distribute(c);
        ASSERT_EQ(d.n, 4);
        const int flags[5] = {0, 1, 1, 1, 0};
        for (int i = 0; i <= 4; i++) {
            EXPECT_NEAR(d.params[i], 0.25 * i, 1e-15);
            EXPECT_NEAR(d.counts[i], 0.25 * i, 1e-12);
            EXPECT_EQ(d.flags[i], flags[i]);
        }
    }
    free_pcurve(&line);
    free_pcurve(&cubic);
}

TEST(FacetSpans, QuarterCircleFacetsWithinTheChordTolerance)
{
    // Chord deviation R (1 - cos(a / 2)) ~ R a^2 / 8 for an arc of angle a: a quarter circle
    // of radius 10 at tolerance .001 needs (pi/2 R) / sqrt(8 tol R) = 55.5 segments.
    FacetTol tol(0.001);
    const double centre[3] = {0, 0, 0};
    conic* arc = make_arc(centre, 10.0, 0.0, PI / 2);
    pcurve* c = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(arc, &c), 0);
    free_conic(&arc);
    // Two quadratic arcs of 45 degrees: the joint and the end are breakpoints, each half
    // rounded up to a whole count.
    Distribution d = distribute(c);
    ASSERT_EQ(d.n, 8);
    EXPECT_EQ(d.flags[4], 0);
    const double exact = (PI / 2 * 10.0) / std::sqrt(8 * 0.001 * 10.0);
    EXPECT_NEAR(d.counts[8], exact, 1.0);
    EXPECT_EQ(d.counts[4], std::floor(d.counts[4]));

    // The facet generator's use: segment count, rescaling, one parameter per segment end.
    const int segments = (int)std::ceil(d.counts[8] - .01);
    rescale_spans_to_integer_steps(2, segments, d.counts.data(), d.params.data(), 2, d.flags.data(), 2);
    EXPECT_EQ(d.counts[8], segments);
    std::vector<double> t((size_t)segments + 1), pts((size_t)3 * (segments + 1));
    resample_linear_at_integers(d.n, d.counts.data(), d.params.data(), segments, t.data());
    EXPECT_EQ(t[0], d.params[0]);
    EXPECT_EQ(t[segments], d.params[8]);
    ASSERT_EQ(eval_pcurve_nurbs_points(c, segments + 1, t.data(), 0, pts.data()), 0);
    double worst = 0.0, best = 1e9;
    for (int i = 0; i < segments; i++) {
        double a = std::atan2(pts[3 * i + 4], pts[3 * i + 3]) - std::atan2(pts[3 * i + 1], pts[3 * i]);
        double deviation = 10.0 * (1 - std::cos(a / 2));
        worst = std::max(worst, deviation);
        best = std::min(best, deviation);
    }
    EXPECT_LT(worst, 1.1 * 0.001);
    EXPECT_GT(best, 0.8 * 0.001);
    free_pcurve(&c);
}

TEST(FacetSpans, BreakpointsAtKnotsOfFullMultiplicity)
{
    FacetTol tol(0.001);
    const std::vector<double> xyz = {0, 0, 0, 1, 2, 0, 2, 2, 0, 3, 0, 0, 4, -2, 0, 5, 0, 0, 6, 1, 0};
    struct Case {
        const char* name;
        std::vector<double> poles, knots;
        int middle_flag;
    };
    const Case cases[] = {
        {"double knot of a quadratic", std::vector<double>(xyz.begin(), xyz.begin() + 15), {0, 0, 1, 1, 2, 2}, 0},
        {"triple knot of a cubic", xyz, {0, 0, 0, 1, 1, 1, 2, 2, 2}, 0},
        {"simple knot of a cubic", std::vector<double>(xyz.begin(), xyz.begin() + 15), {0, 0, 0, 1, 2, 2, 2}, 1},
    };
    for (const Case& c : cases) {
        int degree = (int)c.knots.size() - (int)c.poles.size() / 3 + 1;
        pcurve* curve = unit_poles_curve(degree, c.poles, c.knots);
        Distribution d = distribute(curve);
        ASSERT_EQ(d.n, 8) << c.name;
        EXPECT_EQ(d.params[4], 1.0) << c.name;
        EXPECT_EQ(d.flags[4], c.middle_flag) << c.name;
        if (c.middle_flag == 0) {
            EXPECT_EQ(d.counts[4], std::floor(d.counts[4])) << c.name;
        }
        EXPECT_EQ(d.flags[8], 0) << c.name;
        for (int i = 1; i <= 8; i++)
            EXPECT_GT(d.counts[i], d.counts[i - 1]) << c.name << " " << i;
        free_pcurve(&curve);
    }
}

TEST(FacetSpans, TrimmedPolylineDistributesInsideItsExtents)
{
    FacetTol tol(0.001);
    std::vector<double> poles4 = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1};
    const double zero[3] = {0, 0, 0}, extents[2] = {0.5, 2.5};
    const double knots[4] = {0, 1, 2, 3};
    pcurve* c = create_pcurve(PCURVE_NURBS, 1, 4, poles4.data(), knots, zero, 1, extents, 0, 0, 0, 0, 0);
    Distribution d = distribute(c);
    // Three straight pieces (0.5..1, 1..2, 2..2.5), each a breakpoint with one more segment.
    ASSERT_EQ(d.n, 12);
    EXPECT_EQ(d.params[0], 0.5);
    EXPECT_EQ(d.params[4], 1.0);
    EXPECT_EQ(d.params[8], 2.0);
    EXPECT_EQ(d.params[12], 2.5);
    for (int k = 1; k <= 3; k++) {
        EXPECT_EQ(d.counts[4 * k], k);
        EXPECT_EQ(d.flags[4 * k], 0);
    }
    free_pcurve(&c);
}

TEST(FacetSpans, UniformFormsIgnoreWeights)
{
    FacetTol tol(0.001);
    // Form 's' with weights far from 1 is distributed as the non-rational curve on the
    // uniform knots 0 0 0 1 2 2 2.
    std::vector<double> poles4 = {0, 0, 0, 1, 1, 2, 0, 5, 2, 2, 0, 0.2, 3, 0, 0, 3, 4, 1, 0, 1};
    pcurve* s = create_pcurve(PCURVE_UNIFORM, 3, 5, poles4.data());
    for (size_t i = 3; i < poles4.size(); i += 4)
        poles4[i] = 1.0;
    pcurve* n = make_nurbs(3, poles4, {0, 0, 0, 1, 2, 2, 2}, 0);
    Distribution ds = distribute(s), dn = distribute(n);
    ASSERT_EQ(ds.n, dn.n);
    for (int i = 0; i <= ds.n; i++) {
        EXPECT_EQ(ds.params[i], dn.params[i]);
        EXPECT_NEAR(ds.counts[i], dn.counts[i], 1e-12);
    }
    free_pcurve(&s);
    free_pcurve(&n);
}

TEST(FacetSpans, RefusesWithoutChordTolerance)
{
    FacetTol tol(0.0);
    pcurve* line = unit_poles_curve(1, {0, 0, 0, 5, 0, 0}, {0, 1});
    double counts[8], params[8];
    int flags[8], n = -1;
    EXPECT_EQ(count_pcurve_span_points(line, counts, params, flags, &n), -1);
    free_pcurve(&line);
}

TEST(FacetSpans, RescaleToAWholeTotal)
{
    // Two spans ending at 3 (a breakpoint) and 7.3, stretched to 9: the breakpoint goes to
    // ceil(3 x 9 / 7.3 - (3 - 1.9) / 2) = 4, the first span's inner values scale by 4 / 3,
    // the second span (moved up by 1 to 4 .. 8.3) by (9 - 4) / (8.3 - 4), and the last value
    // is exactly 9.
    double counts[9] = {0, .5, 1.2, 1.9, 3, 3.6, 4.5, 5.5, 7.3};
    const int flags[9] = {0, 1, 1, 1, 0, 1, 1, 1, 0};
    rescale_spans_to_integer_steps(2, 9, counts, nullptr, 3, flags, 2);
    const double k = 5.0 / 4.3;
    const double expected[9] = {0, .5 * 4 / 3, 1.2 * 4 / 3, 1.9 * 4 / 3, 4,
                                4 + .6 * k, 4 + 1.5 * k, 4 + 2.5 * k, 9};
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(counts[i], expected[i], 1e-12) << i;
    EXPECT_EQ(counts[8], 9.0);

    // Smooth spans (mode 2, flags 1) simply scale.
    double smooth[9] = {0, .5, 1.2, 1.9, 3, 3.6, 4.5, 5.5, 7.3};
    const int ones[9] = {0, 1, 1, 1, 1, 1, 1, 1, 0};
    rescale_spans_to_integer_steps(2, 9, smooth, nullptr, 3, ones, 2);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(smooth[i], (i == 0 ? 0 : std::vector<double>{0, .5, 1.2, 1.9, 3, 3.6, 4.5, 5.5, 7.3}[i]) * 9 / 7.3,
                    1e-12) << i;
}

TEST(FacetSpans, ResampleAtWholeCounts)
{
    const double counts[4] = {0, 1, 2.5, 4};
    const double params[4] = {0, .2, .5, 1};
    double out[5];
    resample_linear_at_integers(3, counts, params, 4, out);
    const double expected[5] = {0, .2, .2 + .3 / 1.5, .5 + .5 / 3, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
}
