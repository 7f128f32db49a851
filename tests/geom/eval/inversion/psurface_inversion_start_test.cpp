#include "geom/eval/inversion/psurface_inversion_start.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/psurface_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Degree 1 x 1 net of 3 x 3 poles on z = 0 over [0, 2] x [0, 4] (the rows 2 apart in y),
// knots 0, 1, 3 in u (pole spacing 1) and 0, 2, 4 in v.
psurface* make_bilinear_net()
{
    std::vector<double> poles;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            poles.insert(poles.end(), {double(i), 2.0 * j, 0.0, 1.0});
    return make_psurface('n', 1, 1, 3, 3, poles, {0, 1, 3}, {0, 2, 4}, 0);
}

TEST(GuessPsurfaceParamsFromNet, CellsSegmentsAndFarPoints)
{
    PsurfacePtr patch(make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 2, 0, 1, 2, 2, 0, 1},
                                    {0, 1}, {0, 1}, 0));
    PsurfacePtr net(make_bilinear_net());
    struct Case {
        const char* what;
        psurface* s;
        double p[3];
        int expected;
        double u, v;
    };
    const Case cases[] = {
        // Above the middle of a 2 x 2 patch: the middle of both knot ranges.
        {"above the middle", patch.get(), {1, 1, 5}, 0, 0.5, 0.5},
        // Inside a cell of the 3 x 3 net: the fractions of the cell mapped on its knots.
        {"in the second cell", net.get(), {1.5, 3.0, -1}, 0, 2.0, 3.0},
        // Beyond the bottom row (y < 0) over its second segment: on that row.
        {"below the bottom row", net.get(), {1.25, -3.0, 0}, 0, 1.5, 0.0},
        // Farther than 1000 units from every cell, segment and pole.
        {"far away", patch.get(), {1, 1, 5000}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        double u = -9, v = -9;
        EXPECT_EQ(guess_psurface_params_from_net(c.p, c.s, &u, &v), c.expected) << c.what;
        if (c.expected != 0)
            continue;
        EXPECT_NEAR(u, c.u, 1e-12) << c.what;
        EXPECT_NEAR(v, c.v, 1e-12) << c.what;
    }
}

}   // namespace

namespace {

using namespace psurface_fixtures;

TEST(GuessPsurfaceParamsFromIsoSamples, BuildsTheCacheOnceAndKeepsIt)
{
    PsurfacePtr s(make_freeform());
    ASSERT_EQ(s->aux, nullptr);
    double uv[2] = {1.1, 0.8}, p[3], u, v, dist;
    ASSERT_EQ(eval_psurface_points(s.get(), 1, uv, p), 0);
    ASSERT_EQ(guess_psurface_params_from_iso_samples(p, s.get(), &u, &v, &dist), 0);
    const psurface_aux* cache = s->aux;
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(guess_psurface_params_from_iso_samples(p, s.get(), &u, &v, &dist), 0);
    EXPECT_EQ(s->aux, cache);
    // The distance reached is that of the guessed surface point.
    const double at_uv[2] = {u, v};
    double q[3];
    ASSERT_EQ(eval_psurface_points(s.get(), 1, at_uv, q), 0);
    EXPECT_NEAR(std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                          (q[2] - p[2]) * (q[2] - p[2])), dist, 1e-9);
    EXPECT_LT(dist, 0.05);
}

// On a cylinder the iso curves of constant v are circles: the projections on them bring the
// guess near the foot of the perpendicular, between cached iso curves and across the seam,
// and the distance it reports is that of its surface point.
TEST(GuessPsurfaceParamsFromIsoSamples, FeetOnACylinder)
{
    PsurfacePtr half(make_cylinder_patch(2, 2.0, 3.0));
    PsurfacePtr full(make_cylinder_patch(4, 2.0, 3.0));
    struct Case {
        const char* what;
        psurface* s;
        double angle, radius, z;
    };
    const Case cases[] = {
        {"between cached iso curves", half.get(), 0.4, 2.3, 1.1},
        {"inside the radius", half.get(), 2.2, 1.6, 2.5},
        {"just before the seam", full.get(), -0.02, 2.5, 0.7},
        {"just after the seam", full.get(), 0.015, 1.8, 2.9},
    };
    for (const Case& c : cases) {
        const double p[3] = {c.radius * std::cos(c.angle), c.radius * std::sin(c.angle), c.z};
        const double foot[3] = {2 * std::cos(c.angle), 2 * std::sin(c.angle), c.z};
        double u, v, dist;
        ASSERT_EQ(guess_psurface_params_from_iso_samples(p, c.s, &u, &v, &dist), 0) << c.what;
        const double uv[2] = {u, v};
        double q[3];
        ASSERT_EQ(eval_psurface_points(c.s, 1, uv, q), 0);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(q[k], foot[k], 0.05) << c.what << " " << k;
        const double d = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                   (q[2] - p[2]) * (q[2] - p[2]));
        EXPECT_NEAR(dist, d, 1e-6) << c.what;
    }
}

}   // namespace
