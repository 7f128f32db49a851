#include "geom/eval/base/psurface_sample_cache.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/psurface_fixtures.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace psurface_fixtures;

namespace {

// A non-rational uniform ('s') or Bezier ('z') net of ncols x nrows poles of degree 3.
psurface* make_net(char form, int ncols, int nrows)
{
    std::vector<double> poles;
    for (int j = 0; j < nrows; j++)
        for (int i = 0; i < ncols; i++)
            poles.insert(poles.end(), {double(i), double(j), 0.2 * std::cos(double(i * j)), 1.0});
    return make_psurface(form, 3, 3, ncols, nrows, poles, {}, {}, 0);
}

// Every cached iso curve lies on the surface at its sample parameter.
void expect_curves_on_surface(psurface* s, int n, const double* samples, pcurve** curves, int dir)
{
    for (int i = 0; i < n; i++) {
        if (!curves[i])
            continue;
        double a, b;
        get_pcurve_extents(curves[i], &a, &b);
        for (int k = 0; k <= 4; k++) {
            const double t = a + (b - a) * k / 4.0;
            double on_curve[3], on_surface[3];
            ASSERT_EQ(eval_pcurve(curves[i], 1, &t, 0, on_curve), 0);
            const double uv[2] = {dir == 1 ? samples[i] : t, dir == 1 ? t : samples[i]};
            ASSERT_EQ(eval_psurface_points(s, 1, uv, on_surface), 0);
            for (int x = 0; x < 3; x++)
                EXPECT_NEAR(on_curve[x], on_surface[x], 1e-9) << "direction " << dir << " sample " << i;
        }
    }
}

TEST(BuildPsurfaceSampleCache, SamplesAndCurvesPerDirection)
{
    struct Case {
        const char* what;
        psurface* (*make)();
        std::vector<double> usamples, vsamples;
        std::vector<int> ucurves, vcurves;   // sample indices holding a curve
    };
    const Case cases[] = {
        // Bicubic Bezier: two distinct knots each way, degree 3 is not above 3: factor 1.
        {"bicubic bezier", [] { return make_net('z', 4, 4); }, {0.001, 0.999}, {0.001, 0.999},
         {0, 1}, {0, 1}},
        // Rational with 3 distinct u values (and 2 in v): the span midpoints are interleaved.
        {"rational half cylinder", [] { return make_cylinder_patch(2, 1.0, 1.0); },
         {0.001, 0.5005, 1, 1.4995, 1.999}, {0.001, 0.5, 0.999}, {0, 1, 2, 3, 4}, {0, 1, 2}},
        // 12 distinct u values: every third curve and the last.
        {"twelve u knots", [] { return make_net('s', 14, 4); },
         {0.001, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10.999}, {0.001, 0.999}, {0, 3, 6, 9, 11}, {0, 1}},
    };
    for (const Case& c : cases) {
        PsurfacePtr s(c.make());
        ASSERT_EQ(build_psurface_sample_cache(s.get()), 0) << c.what;
        const psurface_aux* aux = s->aux;
        ASSERT_NE(aux, nullptr);
        const std::vector<double>* expected[2] = {&c.usamples, &c.vsamples};
        const std::vector<int>* with_curve[2] = {&c.ucurves, &c.vcurves};
        const double* samples[2] = {aux->usamples, aux->vsamples};
        pcurve** curves[2] = {aux->ucurves, aux->vcurves};
        for (int d = 0; d < 2; d++) {
            const int n = int(expected[d]->size());
            for (int i = 0; i < n; i++) {
                EXPECT_NEAR(samples[d][i], (*expected[d])[i], 1e-12) << c.what << " dir " << d << " " << i;
                const bool want = std::find(with_curve[d]->begin(), with_curve[d]->end(), i) !=
                                  with_curve[d]->end();
                EXPECT_EQ(curves[d][i] != nullptr, want) << c.what << " dir " << d << " " << i;
            }
            expect_curves_on_surface(s.get(), n, samples[d], curves[d], d + 1);
        }
    }
}

TEST(BuildPsurfaceSampleCache, RebuildReplacesAndFailureLeavesNoCache)
{
    PsurfacePtr s(make_sphere(1.0));
    ASSERT_EQ(build_psurface_sample_cache(s.get()), 0);
    ASSERT_EQ(build_psurface_sample_cache(s.get()), 0);   // the first cache is released
    EXPECT_EQ(s->aux->nu, 5);
    EXPECT_EQ(s->aux->nv, 3);
    // Every failing allocation leaves the surface without a cache (and leaks nothing).
    const int failures = sweep_allocation_failures([&] {
        const int rc = build_psurface_sample_cache(s.get());
        if (rc != 0) {
            EXPECT_EQ(s->aux, nullptr);
        }
        return rc == 0;
    });
    EXPECT_GT(failures, 0);
}

// An interior knot next to the last one: the interleaved sample list (2n - 1 entries) has its
// middle entry next to the last knot too, so its length can only be known from the count the
// cache stores. Every cached curve is released with the surface (LeakSanitizer checks).
TEST(BuildPsurfaceSampleCache, InteriorKnotNextToTheLastKeepsItsSampleCount)
{
    PsurfacePtr s(make_cylinder_patch(2, 1.0, 1.0));
    s->uknots[2] = s->uknots[3] = 1.999999;
    ASSERT_EQ(build_psurface_sample_cache(s.get()), 0);
    const psurface_aux* aux = s->aux;
    ASSERT_EQ(aux->nu, 3);
    ASSERT_EQ(aux->nusamples, 5);
    EXPECT_EQ(aux->nvsamples, 3);
    EXPECT_NEAR(aux->usamples[2], 1.999999, 1e-12);
    EXPECT_NEAR(aux->usamples[4], 2 - 0.001 * 0.000001, 1e-12);
    for (int i = 0; i < aux->nusamples; i++) EXPECT_NE(aux->ucurves[i], nullptr) << i;
}

}   // namespace
