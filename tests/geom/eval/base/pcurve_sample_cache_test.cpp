#include "geom/eval/base/pcurve_sample_cache.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/pcurve_fixtures.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<double> cache_params(const pcurve* c)
{
    return std::vector<double>(c->aux->params, c->aux->params + c->aux->nsamples);
}

// Clamped degree-2 curve with n distinct knots 0 .. n - 1 of multiplicity 1 inside, poles on
// a zigzag with alternating weights 1 and 2.
PcurvePtr many_knot_rational(int n)
{
    const int npoints = n + 1;
    std::vector<double> poles;
    for (int i = 0; i < npoints; i++) {
        const double p[4] = {(double)i, (double)(i % 2), 0.0, i % 2 ? 2.0 : 1.0};
        poles.insert(poles.end(), p, p + 4);
    }
    std::vector<double> knots = {0, 0};
    for (int i = 1; i < n - 1; i++)
        knots.push_back(i);
    knots.push_back(n - 1);
    knots.push_back(n - 1);
    return PcurvePtr(make_nurbs(2, poles, knots, 1));
}

TEST(BuildPcurveSampleCache, SampleCountsFollowTheRefinementRules)
{
    struct Case {
        std::string name;
        PcurvePtr curve;
        int samples;
    };
    Case cases[] = {
        // One span of a polynomial curve is always subdivided: degree + 1 parts for a quintic.
        {"quintic Bezier", polynomial_pcurve(PCURVE_BEZIER, 5, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1,
                                                                4, 0, 0, 1, 5, 1, 0, 1}),
         7},
        // A straight line at even speed turns nowhere: the knots only.
        {"straight uniform cubic", polynomial_pcurve(PCURVE_UNIFORM, 3, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1,
                                                                         3, 0, 0, 1, 4, 0, 0, 1, 5, 0, 0, 1}),
         4},
        // Rational: every interval in 4 parts (degree below 4, tangents not opposed).
        {"rational quarter circle", quarter_circle_nurbs(), 5},
        // The break at the double knot gets a sample on each side and no samples between.
        {"rational half circle", half_circle_nurbs(), 10},
        // Opposed tangents across the first subdivided interval of a rational curve: 8 parts.
        {"rational hook", PcurvePtr(make_nurbs(2, {0, 0, 0, 1, 1, 2, 0, 2, 0.5, 0, 0, 1}, {0, 0, 1, 1}, 1)), 9},
        // More than 500 samples are kept as they are; 500 are still refined (8 parts, as the
        // zigzag's first interval turns back).
        {"501 distinct knots", many_knot_rational(501), 501},
        {"500 distinct knots", many_knot_rational(500), 499 * 8 + 1},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.curve);
        ASSERT_EQ(build_pcurve_sample_cache(k.curve.get()), 0);
        ASSERT_TRUE(k.curve->aux);
        EXPECT_EQ(k.curve->aux->nsamples, k.samples);
        std::vector<double> t = cache_params(k.curve.get());
        for (size_t i = 1; i < t.size(); i++)
            EXPECT_LT(t[i - 1], t[i]);
    }
}

TEST(BuildPcurveSampleCache, BreaksGetSamplesOnBothSides)
{
    // Cubic with the triple interior knot 1 (spans 0..1 and 1..2): the curve may kink there.
    PcurvePtr c(make_nurbs(3, {0, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1, 4, 2, 0, 1, 5, 2, 0, 1, 6, 0, 0, 1},
                           {0, 0, 0, 1, 1, 1, 2, 2, 2}, 0));
    ASSERT_EQ(build_pcurve_sample_cache(c.get()), 0);
    const pcurve_aux* aux = c->aux;
    ASSERT_EQ(aux->nvalues, 3);
    EXPECT_EQ(aux->mults[1], 3);
    std::vector<double> t = cache_params(c.get());
    int before = -1;
    for (size_t i = 0; i < t.size(); i++)
        if (std::fabs(t[i] - 0.999) < 1e-12)
            before = (int)i;
    ASSERT_GE(before, 0);
    ASSERT_LT(before + 1, (int)t.size());
    EXPECT_NEAR(t[before + 1], 1.001, 1e-12);
    // The samples are the curve's points and tangents, each piece evaluated on its own side.
    for (size_t i = 0; i < t.size(); i++) {
        double cd[6];
        ASSERT_EQ(eval_pcurve_nurbs_points_derivs(c.get(), 1, &t[i], 0, cd), 0);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(aux->samples[6 * i + k], cd[k], 1e-9) << i << " " << k;
    }
}

TEST(BuildPcurveSampleCache, SamplesOfACircleLieOnIt)
{
    PcurvePtr c = full_circle_nurbs();
    ASSERT_EQ(build_pcurve_sample_cache(c.get()), 0);
    const pcurve_aux* aux = c->aux;
    EXPECT_EQ(aux->params[0], 0.0);
    EXPECT_EQ(aux->params[aux->nsamples - 1], 1.0);
    for (int i = 0; i < aux->nsamples; i++) {
        const double* s = aux->samples + 6 * i;
        EXPECT_NEAR(std::hypot(s[0], s[1]), 1.0, 1e-12);
        EXPECT_NEAR(s[0] * s[3] + s[1] * s[4], 0.0, 1e-9);   // tangent normal to the radius
        EXPECT_GT(s[0] * s[4] - s[1] * s[3], 0.0);           // counter-clockwise
    }
}

TEST(BuildPcurveSampleCache, UnclampedKnotsUseTheEndSpansThatHaveAllTheirPoles)
{
    // Unclamped uniform cubic: six poles, knots 0 .. 7; the curve lives on 2 .. 5.
    PcurvePtr c(make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1, 3, 2, 0, 1, 4, 0, 0, 1, 5, 2, 0, 1},
                           {0, 1, 2, 3, 4, 5, 6, 7}, 0));
    ASSERT_EQ(build_pcurve_sample_cache(c.get()), 0);
    const pcurve_aux* aux = c->aux;
    for (int i = 0; i < aux->nsamples; i++) {
        const double t = aux->params[i];
        if (t < 2 || t > 5)
            continue;
        double p[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(c.get(), 1, &t, 0, p), 0);
        EXPECT_NEAR(aux->samples[6 * i], p[0], 1e-12);
        EXPECT_NEAR(aux->samples[6 * i + 1], p[1], 1e-12);
    }
}

TEST(BuildPcurveSampleCache, FailuresLeaveNoCache)
{
    PcurvePtr c = quarter_circle_nurbs();
    ASSERT_EQ(build_pcurve_sample_cache(c.get()), 0);
    // A rebuild replaces the cache; a failed one leaves none.
    for (int n = 0; n < 4; n++) {
        gco_fail_alloc_after(n);
        const int rc = build_pcurve_sample_cache(c.get());
        gco_fail_alloc_after(-1);
        if (rc != 0) {
            EXPECT_EQ(c->aux, nullptr);
        }
    }
    PcurvePtr empty(create_pcurve(0));
    EXPECT_EQ(build_pcurve_sample_cache(empty.get()), -1);
    EXPECT_EQ(empty->aux, nullptr);
}

TEST(RefinePcurveParamInSpan, ImprovesOnlyOnACloserPoint)
{
    PcurvePtr c = quarter_circle_nurbs();
    ASSERT_EQ(build_pcurve_sample_cache(c.get()), 0);
    const double angle = 0.3;
    const double p[3] = {2 * std::cos(angle), 2 * std::sin(angle), 0};
    // The interval holding the foot.
    int a = 1;
    while (a < c->aux->nsamples - 1 && std::atan2(c->aux->samples[6 * a + 1], c->aux->samples[6 * a]) < angle)
        a++;
    double foot[3] = {0, 0, 0}, param = -1, dist = 5.0;
    ASSERT_EQ(refine_pcurve_param_in_span(c.get(), p, a, foot, &param, &dist), 0);
    EXPECT_NEAR(dist, 1.0, 1e-6);
    EXPECT_NEAR(foot[0], std::cos(angle), 1e-6);
    double at[3];
    eval_pcurve_nurbs_points(c.get(), 1, &param, 0, at);
    EXPECT_LT(dist3(at, foot), 1e-12);

    double foot2[3] = {7, 7, 7}, param2 = -1, dist2 = 0.5;   // already closer than the curve
    ASSERT_EQ(refine_pcurve_param_in_span(c.get(), p, a, foot2, &param2, &dist2), 0);
    EXPECT_EQ(dist2, 0.5);
    EXPECT_EQ(param2, -1);
    EXPECT_EQ(foot2[0], 7);
}

} // namespace
