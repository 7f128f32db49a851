// The start grid of B-spline surface inversion and the fast start it serves: the grid is kept
// with the sample cache and dropped with it, its nearest node is the nearest of all nodes,
// its knot spans' sampled curvature is a cylinder's, and inversions from it reach the
// closed-form feet on a rational cylinder and sphere (across the seam, at knots, near the
// collapsed poles) as the iteration from the true parameters does.
#include "geom/eval/inversion/psurface_inversion_grid.h"

#include "geom/eval/base/psurface_sample_cache.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/psurface_fixtures.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace psurface_fixtures;

namespace {

const double TOL = 1e-7;

TEST(PsurfaceInversionGrid, KeptWithTheCacheAndDroppedWithIt)
{
    PsurfacePtr s(make_freeform());
    ASSERT_EQ(build_psurface_inversion_grid(s.get()), 0);
    ASSERT_NE(s->aux, nullptr);
    ASSERT_NE(s->aux->grid, nullptr);
    const double* grid = s->aux->grid;
    const int nu = s->aux->grid_nu, nv = s->aux->grid_nv;
    // Three spans in u and two in v of degree 3: four samples per span and the last knot.
    EXPECT_EQ(nu, 13);
    EXPECT_EQ(nv, 9);
    EXPECT_DOUBLE_EQ(grid[0], 0.0);
    EXPECT_DOUBLE_EQ(grid[nu - 1], 3.0);
    EXPECT_DOUBLE_EQ(grid[4], 0.7);   // the first inner knot
    EXPECT_DOUBLE_EQ(grid[nu + nv - 1], 2.0);
    // The stored points are the surface's.
    const double* x = grid + nu + nv;
    const size_t n = (size_t)nu * nv;
    for (int j = 0; j < nv; j += 3)
        for (int i = 0; i < nu; i += 4) {
            const double uv[2] = {grid[i], grid[nu + j]};
            double p[3];
            ASSERT_EQ(eval_psurface_points(s.get(), 1, uv, p), 0);
            const size_t k = (size_t)j * nu + i;
            EXPECT_DOUBLE_EQ(x[k], p[0]);
            EXPECT_DOUBLE_EQ(x[n + k], p[1]);
            EXPECT_DOUBLE_EQ(x[2 * n + k], p[2]);
        }
    // A second build keeps the grid; a rebuilt cache has none until asked again.
    EXPECT_EQ(build_psurface_inversion_grid(s.get()), 0);
    EXPECT_EQ(s->aux->grid, grid);
    ASSERT_EQ(build_psurface_sample_cache(s.get()), 0);
    EXPECT_EQ(s->aux->grid, nullptr);
    EXPECT_EQ(s->aux->grid_nu, 0);
}

TEST(PsurfaceInversionGrid, NearestNodeIsTheNearestOfAll)
{
    PsurfacePtr s(make_sphere(2.0));
    ASSERT_EQ(build_psurface_inversion_grid(s.get()), 0);
    const int nu = s->aux->grid_nu, nv = s->aux->grid_nv;
    const size_t n = (size_t)nu * nv;
    const double* x = s->aux->grid + nu + nv;
    const double probes[][3] = {{0, 0, 0}, {3, 1, -1}, {-0.5, 2.2, 0.3}, {0.01, 0, 2.5}, {1.9, -0.1, 0.0}, {-40, 7, 3}};
    for (const auto& p : probes) {
        double u, v, d;
        ASSERT_EQ(guess_psurface_params_from_grid(p, s.get(), &u, &v, &d), 0);
        double best = HUGE_VAL;
        for (size_t k = 0; k < n; k++) {
            const double q[3] = {x[k] - p[0], x[n + k] - p[1], x[2 * n + k] - p[2]};
            best = std::min(best, std::sqrt(dot3(q, q)));
        }
        EXPECT_DOUBLE_EQ(d, best) << p[0] << " " << p[1] << " " << p[2];
        double at[3];
        const double uv[2] = {u, v};
        ASSERT_EQ(eval_psurface_points(s.get(), 1, uv, at), 0);
        EXPECT_NEAR(dist3(at, p), d, 1e-12);
    }
}

// The block bounds that the nearest-node and rival searches share are lower bounds of their
// blocks' node distances (blocks of 4 x 4 nodes, u fastest), and the searches give the same
// nodes whether they are handed the bounds or measure their own.
TEST(PsurfaceInversionGrid, BlockBoundsAreLowerBoundsOfTheirNodes)
{
    PsurfacePtr s(make_freeform());
    double bounds[PSURFACE_GRID_MAX_BLOCKS];
    const double probes[][3] = {{1.2, 0.9, 0.4}, {-2, 0.5, 0.1}, {0.3, 1.7, -3}, {40, -7, 3}};
    for (const auto& p : probes) {
        const int nb = measure_psurface_grid_block_bounds(p, s.get(), bounds);
        const int nu = s->aux->grid_nu, nv = s->aux->grid_nv, bu = (nu + 3) / 4;
        ASSERT_EQ(nb, bu * ((nv + 3) / 4));
        const size_t n = (size_t)nu * nv;
        const double* x = s->aux->grid + nu + nv;
        for (int b = 0; b < nb; b++) {
            double nearest2 = HUGE_VAL;
            for (int j = 4 * (b / bu); j < std::min(nv, 4 * (b / bu) + 4); j++)
                for (int i = 4 * (b % bu); i < std::min(nu, 4 * (b % bu) + 4); i++) {
                    const size_t k = (size_t)j * nu + i;
                    const double q[3] = {x[k] - p[0], x[n + k] - p[1], x[2 * n + k] - p[2]};
                    nearest2 = std::min(nearest2, dot3(q, q));
                }
            EXPECT_LE(bounds[b], nearest2) << b;
        }
        double u0, v0, d0, u1, v1, d1;
        ASSERT_EQ(guess_psurface_params_from_grid(p, s.get(), &u0, &v0, &d0), 0);
        ASSERT_EQ(guess_psurface_params_from_grid(p, s.get(), &u1, &v1, &d1, bounds), 0);
        EXPECT_EQ(u0, u1);
        EXPECT_EQ(v0, v1);
        EXPECT_EQ(d0, d1);
        double own[16], shared[16];
        const int count = find_psurface_grid_rival_starts(p, s.get(), u0, v0, d0, 8, own);
        ASSERT_EQ(find_psurface_grid_rival_starts(p, s.get(), u0, v0, d0, 8, shared, bounds), count);
        for (int k = 0; k < 2 * count; k++)
            EXPECT_EQ(own[k], shared[k]);
    }
}

TEST(PsurfaceInversionGrid, FailedAllocationLeavesNoGridAndInversionStillWorks)
{
    PsurfacePtr s(make_cylinder_patch(4, 2.0, 3.0));
    ASSERT_EQ(build_psurface_sample_cache(s.get()), 0);
    gco_fail_alloc_after(0);
    EXPECT_EQ(build_psurface_inversion_grid(s.get()), -1);
    gco_fail_alloc_after(-1);
    ASSERT_NE(s->aux, nullptr);
    EXPECT_EQ(s->aux->grid, nullptr);
    const double p[3] = {3.0 * std::cos(1.0), 3.0 * std::sin(1.0), 1.0};
    double res[9], uv[2];
    ASSERT_EQ(invert_point_on_psurface(p, s.get(), TOL, 0, 1, res, uv), 0);
    EXPECT_NEAR(dist3(res, p), 1.0, 1e-10);
}

// Closed-form feet: radial on the cylinder (at the point's height) and on the sphere. Each
// inversion from the grid reaches the foot, and the iteration started at the foot's own
// parameters gives the same point.
TEST(PsurfaceInversionGrid, FastStartReachesClosedFormFeet)
{
    PsurfacePtr cyl(make_cylinder_patch(4, 2.0, 3.0));
    PsurfacePtr sph(make_sphere(2.0));
    struct Case {
        const char* what;
        psurface* s;
        double p[3];
        double foot[3];
    };
    auto radial = [](double r, double a, double z, double* q) {
        q[0] = r * std::cos(a);
        q[1] = r * std::sin(a);
        q[2] = z;
    };
    auto spherical = [](double r, double lon, double lat, double* q) {
        q[0] = r * std::cos(lat) * std::cos(lon);
        q[1] = r * std::cos(lat) * std::sin(lon);
        q[2] = r * std::sin(lat);
    };
    std::vector<Case> cases;
    // The cylinder: across the seam at angle 0, on the knot angles, inside and outside.
    for (double a : {-1e-9, 0.0, 1e-9, PI / 2, PI, 1.3, 5.9})
        for (double r : {1.3, 2.6})
            for (double z : {0.0, 1.7, 3.0}) {
                Case c{"cylinder", cyl.get(), {0, 0, 0}, {0, 0, 0}};
                radial(r, a, z, c.p);
                radial(2.0, a, z, c.foot);
                cases.push_back(c);
            }
    // The sphere: near both poles, across the seam, on the knot latitude 0 and longitudes.
    for (double lon : {-1e-9, 0.0, PI / 2, 2.2, 4.0})
        for (double lat : {-1.5, -0.6, 0.0, 0.9, 1.55})
            for (double r : {1.4, 2.9}) {
                Case c{"sphere", sph.get(), {0, 0, 0}, {0, 0, 0}};
                spherical(r, lon, lat, c.p);
                spherical(2.0, lon, lat, c.foot);
                cases.push_back(c);
            }
    for (const Case& c : cases) {
        double res[9], uv[2] = {0, 0};
        ASSERT_EQ(invert_point_on_psurface(c.p, c.s, TOL, 0, 1, res, uv), 0) << c.what << " " << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_LT(dist3(res, c.foot), 1e-6) << c.what << " " << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_NEAR(dist3(res, c.p), dist3(c.foot, c.p), 1e-10) << c.what;
        // The same foot from the iteration started at the result's parameters.
        double res2[9], uv2[2] = {uv[0], uv[1]};
        ASSERT_EQ(invert_point_on_psurface(c.p, c.s, TOL, 1, 1, res2, uv2), 0) << c.what;
        EXPECT_LT(dist3(res, res2), 1e-6) << c.what;
    }
}

// The sampled curvature of each knot span: the curvature of the circle through three grid
// nodes of a cylinder's circular rows is the cylinder's, and its straight rows and its
// diagonal rows (over a tall patch) bend less.
TEST(PsurfaceInversionGrid, SpanCurvatureIsTheSurfaceCurvature)
{
    struct Case {
        const char* what;
        psurface* s;
        double u_end, v_end, curvature;
    };
    PsurfacePtr narrow(make_cylinder_patch(4, 2.0, 30.0));
    PsurfacePtr wide(make_cylinder_patch(2, 5.0, 60.0));
    const Case cases[] = {
        {"cylinder of radius 2", narrow.get(), 4.0, 1.0, 0.5},
        {"half cylinder of radius 5", wide.get(), 2.0, 1.0, 0.2},
    };
    for (const Case& c : cases)
        for (double fu : {0.05, 0.3, 0.6, 0.95})
            for (double fv : {0.1, 0.9})
                EXPECT_NEAR(find_psurface_grid_span_curvature(c.s, fu * c.u_end, fv * c.v_end), c.curvature, 1e-9)
                    << c.what << " at " << fu << " " << fv;
}

}   // namespace
