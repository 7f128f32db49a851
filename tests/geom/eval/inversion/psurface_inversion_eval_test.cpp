#include "geom/eval/inversion/psurface_inversion_eval.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/psurface_fixtures.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"

#include <gtest/gtest.h>

#include <memory>

using namespace psurface_fixtures;

namespace {

const double TOL = 1e-7;

// A bicubic net of 5 x 4 poles (weights 1 + 0.1 (i + j) when rational) for forms 's' and 'z'.
psurface* make_uniform(char form, int ncols, int rational)
{
    std::vector<double> poles;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < ncols; i++)
            poles.insert(poles.end(), {double(i), double(j), 0.3 * std::sin(double(i + 2 * j)),
                                       rational ? 1.0 + 0.1 * (i + j) : 1.0});
    return make_psurface(form, 3, 3, ncols, 4, poles, {}, {}, rational);
}

// A Bezier patch of degree 16 both ways (17 x 17 poles): more basis values than the knot
// arrays keep in their own room, so that they take them from the heap.
psurface* make_degree_16_bezier()
{
    std::vector<double> poles;
    for (int j = 0; j <= 16; j++)
        for (int i = 0; i <= 16; i++)
            poles.insert(poles.end(), {0.25 * i, 0.2 * j, 0.3 * std::sin(0.4 * i) * std::cos(0.3 * j), 1.0});
    return make_psurface('z', 16, 16, 17, 17, poles, {}, {}, 0);
}

TEST(InversionKnotArrays, UniformFormsGetTheirClampedVectors)
{
    PsurfacePtr s(make_uniform('s', 4, 0));
    inversion_knot_arrays k;
    ASSERT_EQ(prepare_inversion_knot_arrays(s.get(), &k), 0);
    ASSERT_EQ(k.nku, 6);
    const double expected[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; i++)
        EXPECT_DOUBLE_EQ(k.ku[i], expected[i]);
    s->form = 'x';
    inversion_knot_arrays none;
    EXPECT_EQ(prepare_inversion_knot_arrays(s.get(), &none), -1);
    s->form = 's';
}

// The evaluation with span hints agrees with the general evaluator, whichever span the hint
// names, for every form, rational or not.
TEST(EvalPsurfacePointDerivsInv, AgreesWithTheSurfaceEvaluator)
{
    struct Case {
        const char* what;
        psurface* s;
    };
    PsurfacePtr n(make_freeform()), cyl(make_cylinder_patch(4, 2.0, 3.0)), sph(make_sphere(1.5));
    PsurfacePtr uni(make_uniform('s', 7, 0)), bez(make_uniform('z', 4, 1)), high(make_degree_16_bezier());
    const Case cases[] = {{"nurbs", n.get()},         {"rational cylinder", cyl.get()},
                          {"sphere", sph.get()},      {"uniform", uni.get()},
                          {"rational bezier", bez.get()}, {"degree 16 bezier", high.get()}};
    for (const Case& c : cases) {
        double box[4];
        get_psurface_param_range(c.s, box);
        inversion_knot_arrays k;
        ASSERT_EQ(prepare_inversion_knot_arrays(c.s, &k), 0) << c.what;
        int hu = -1, hv = -1;
        for (int i = 0; i <= 12; i++) {
            for (int j = 0; j <= 9; j++) {
                const double uv[2] = {box[0] + (box[2] - box[0]) * i / 12.0,
                                      box[1] + (box[3] - box[1]) * j / 9.0};
                double mine[9], ref[9];
                ASSERT_EQ(eval_psurface_point_derivs_inv(uv, c.s, &k, mine, &hu, &hv), 0);
                ASSERT_EQ(eval_nsurface_point_derivs(c.s, 1, uv, ref), 0) << c.what;
                for (int x = 0; x < 9; x++)
                    EXPECT_NEAR(mine[x], ref[x], 1e-9 * (1 + std::fabs(ref[x]))) << c.what << " " << x;
            }
        }
    }
}

TEST(EvalPsurfacePointDerivsInv, ContinuesTheEndPiecesBeyondTheRange)
{
    // The rational quarter arc continues on its circle: radius 2 outside the range too.
    PsurfacePtr s(make_cylinder_patch(1, 2.0, 3.0));
    inversion_knot_arrays k;
    ASSERT_EQ(prepare_inversion_knot_arrays(s.get(), &k), 0);
    for (double u : {-0.4, 1.3, 2.5}) {
        const double uv[2] = {u, 1.4};
        double e[9];
        int hu = -1, hv = -1;
        ASSERT_EQ(eval_psurface_point_derivs_inv(uv, s.get(), &k, e, &hu, &hv), 0);
        EXPECT_NEAR(std::hypot(e[0], e[1]), 2.0, 1e-12) << u;
        EXPECT_NEAR(e[2], 4.2, 1e-12) << u;
        // The derivative along the circle is tangent to it.
        EXPECT_NEAR(e[0] * e[3] + e[1] * e[4], 0.0, 1e-9) << u;
    }
}

TEST(NsurfaceInversionStep, MovesTheCoordinateOfTheLargerProjection)
{
    PsurfacePtr s(make_planar_patch());
    inversion_knot_arrays k;
    ASSERT_EQ(prepare_inversion_knot_arrays(s.get(), &k), 0);
    const double box[4] = {0, 0, 4, 2};
    double uv[2] = {2.0, 1.0}, e[9], d2;
    int hu = -1, hv = -1;
    eval_psurface_point_derivs_inv(uv, s.get(), &k, e, &hu, &hv);
    // The point itself: both projections vanish, nothing moves.
    double p[3] = {e[0], e[1], e[2]};
    ASSERT_EQ(nsurface_inversion_step(p, s.get(), 0, 0, 0, 0, box, e, uv, 1, 1, &d2, &k), 0);
    EXPECT_DOUBLE_EQ(uv[0], 2.0);
    EXPECT_DOUBLE_EQ(uv[1], 1.0);
    EXPECT_NEAR(d2, 0.0, 1e-24);
    // A point far along +Su moves u only, by at most the largest step; on an open side the
    // step may leave the box.
    const double far[3] = {e[0] + 100 * e[3], e[1] + 100 * e[4], e[2] + 100 * e[5]};
    ASSERT_EQ(nsurface_inversion_step(far, s.get(), 0, 0, 0, 0, box, e, uv, 3.0, 3.0, &d2, &k), 0);
    EXPECT_DOUBLE_EQ(uv[0], 5.0);
    EXPECT_DOUBLE_EQ(uv[1], 1.0);
    // The same from the start with the u end side degenerate: held at umax.
    uv[0] = 2.0;
    eval_psurface_point_derivs_inv(uv, s.get(), &k, e, &hu, &hv);
    ASSERT_EQ(nsurface_inversion_step(far, s.get(), 2, 0, 0, 0, box, e, uv, 3.0, 3.0, &d2, &k), 0);
    EXPECT_DOUBLE_EQ(uv[0], 4.0);
    double length;
    vector_length_xyz(far, &length);
    EXPECT_NEAR(length, std::sqrt(far[0] * far[0] + far[1] * far[1] + far[2] * far[2]), 1e-12);
}

TEST(FindPsurfacePointFromCorners, CornersAndTheirThresholds)
{
    PsurfacePtr free_form(make_freeform());
    PsurfacePtr sph(make_sphere(2.0));
    PsurfacePtr cyl(make_cylinder_patch(4, 2.0, 3.0));
    struct Case {
        const char* what;
        psurface* s;
        double p[3];
        int use_start;
        double start[2];
        int expected;
        double uv[2];
    };
    double corner[3], uvc[2] = {3, 0};
    ASSERT_EQ(eval_psurface_points(free_form.get(), 1, uvc, corner), 0);
    const Case cases[] = {
        // Within tol of the clamped corner (umax, vmin): taken from the corner pole.
        {"clamped corner", free_form.get(), {corner[0] + 3e-8, corner[1], corner[2]}, 0, {0, 0}, 0, {3, 0}},
        // 30 tol below the sphere's south pole: a corner on a collapsed side accepts 50 tol.
        {"collapsed corner", sph.get(), {0, 0, -2 - 30 * TOL}, 0, {0, 0}, 0, {0, 0}},
        // The seam corner of the closed cylinder: the start guess picks the side.
        {"seam corner, start high", cyl.get(), {2, 0, 0}, 1, {3.5, 0.2}, 0, {4, 0}},
        {"seam corner, start low", cyl.get(), {2, 0, 0}, 1, {0.5, 0.2}, 0, {0, 0}},
        // Nowhere near a corner.
        {"middle", free_form.get(), {2.5, 2.0, 5.0}, 0, {0, 0}, -1, {0, 0}},
    };
    for (const Case& c : cases) {
        int degen_u, degen_v, closed_u, closed_v;
        double box[4], cbox[4];
        get_psurface_closed_condition(c.s, &closed_u, &closed_v, cbox);
        get_psurface_degeneracy(c.s, &degen_u, &degen_v, box);
        inversion_knot_arrays k;
        ASSERT_EQ(prepare_inversion_knot_arrays(c.s, &k), 0);
        double e[9], uv[2] = {c.start[0], c.start[1]};
        ASSERT_EQ(find_psurface_point_from_corners(c.p, c.s, TOL, degen_u, degen_v, closed_u,
                                                   closed_v, c.use_start, box, e, uv, &k),
                  c.expected) << c.what;
        if (c.expected != 0)
            continue;
        EXPECT_DOUBLE_EQ(uv[0], c.uv[0]) << c.what;
        EXPECT_DOUBLE_EQ(uv[1], c.uv[1]) << c.what;
        double ref[9];
        ASSERT_EQ(eval_nsurface_point_derivs(c.s, 1, uv, ref), 0);
        for (int x = 0; x < 9; x++)
            EXPECT_NEAR(e[x], ref[x], 1e-9) << c.what << " " << x;
    }
}

TEST(FindPsurfacePointFromCorners, WalksToThePerpendicularBeyondAnEdge)
{
    // A point beyond the edge v = vmin of the planar patch, near the corner (umin, vmin):
    // the walk stops where its perpendicular meets the edge.
    PsurfacePtr s(make_planar_patch());
    inversion_knot_arrays k;
    ASSERT_EQ(prepare_inversion_knot_arrays(s.get(), &k), 0);
    double uv0[2] = {1e-6, 0}, q[9];
    int hu = -1, hv = -1;
    eval_psurface_point_derivs_inv(uv0, s.get(), &k, q, &hu, &hv);
    // Step outward from the edge within the plane, perpendicular to the edge's tangent Su.
    double n[3] = {PLANE_NORMAL_RAW[0], PLANE_NORMAL_RAW[1], PLANE_NORMAL_RAW[2]};
    double out[3] = {n[1] * q[5] - n[2] * q[4], n[2] * q[3] - n[0] * q[5], n[0] * q[4] - n[1] * q[3]};
    const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    const double sign = (out[0] * q[6] + out[1] * q[7] + out[2] * q[8]) > 0 ? -1.0 : 1.0;
    const double p[3] = {q[0] + sign * 5 * TOL * out[0] / l, q[1] + sign * 5 * TOL * out[1] / l,
                         q[2] + sign * 5 * TOL * out[2] / l};
    int degen_u, degen_v;
    double box[4];
    get_psurface_degeneracy(s.get(), &degen_u, &degen_v, box);
    double e[9], uv[2];
    ASSERT_EQ(find_psurface_point_from_corners(p, s.get(), TOL, degen_u, degen_v, 0, 0, 0, box, e,
                                               uv, &k), 0);
    // The walk ends when its step falls below 1e-7 of the range (4e-7 in u, 2e-7 in v).
    EXPECT_NEAR(uv[0], 1e-6, 4e-7);
    EXPECT_NEAR(uv[1], 0.0, 1e-6);
    const double d = std::sqrt((e[0] - p[0]) * (e[0] - p[0]) + (e[1] - p[1]) * (e[1] - p[1]) +
                               (e[2] - p[2]) * (e[2] - p[2]));
    EXPECT_LT(d, 5 * TOL + 1e-9);
}

}   // namespace
