#include "geom/eval/inversion/psurface_inversion.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/psurface_inversion_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/inversion/surface_inversion_step.h"
#include "geom/eval/psurface_fixtures.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace psurface_fixtures;

namespace {

const double TOL = 1e-7;

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The result point is the surface point at uv (with its derivatives).
void expect_consistent(psurface* s, const double* result, const double* uv, const char* what)
{
    double at[9];
    ASSERT_EQ(eval_nsurface_point_derivs(s, 1, uv, at), 0) << what;
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(result[k], at[k], 1e-8) << what << " component " << k;
}

// Sphere of radius 2 as a point at longitude lon and latitude lat, scaled by radius.
void sphere_point(double radius, double lon, double lat, double* p)
{
    p[0] = radius * std::cos(lat) * std::cos(lon);
    p[1] = radius * std::cos(lat) * std::sin(lon);
    p[2] = radius * std::sin(lat);
}

TEST(InvertPointOnPsurface, RoundTripsReturnTheParameters)
{
    struct Case {
        const char* what;
        psurface* (*make)();
        double u, v;
    };
    const Case cases[] = {
        {"freeform interior", make_freeform, 1.1, 0.8},
        {"freeform near a knot", make_freeform, 0.7000001, 1.3},
        {"freeform near a side", make_freeform, 2.95, 0.02},
        {"planar patch", make_planar_patch, 2.5, 1.2},
        {"cylinder quarter", [] { return make_cylinder_patch(1, 2.0, 3.0); }, 0.37, 0.6},
        {"cylinder half", [] { return make_cylinder_patch(2, 2.0, 3.0); }, 1.62, 0.25},
        {"sphere", [] { return make_sphere(2.0); }, 2.3, 0.7},
        {"sphere northern", [] { return make_sphere(2.0); }, 0.4, 1.6},
    };
    for (const Case& c : cases) {
        PsurfacePtr s(c.make());
        double p[3], uv[2] = {c.u, c.v}, res[9];
        ASSERT_EQ(eval_psurface_points(s.get(), 1, uv, p), 0) << c.what;
        uv[0] = uv[1] = -99;
        EXPECT_EQ(invert_point_on_psurface(p, s.get(), TOL, 0, 1, res, uv), 0) << c.what;
        EXPECT_NEAR(uv[0], c.u, 1e-6) << c.what;
        EXPECT_NEAR(uv[1], c.v, 1e-6) << c.what;
        EXPECT_LT(dist3(res, p), 1e-6) << c.what;
        expect_consistent(s.get(), res, uv, c.what);
    }
}

TEST(InvertPointOnPsurface, OffSurfacePointsGoToTheFootOfThePerpendicular)
{
    PsurfacePtr cyl(make_cylinder_patch(2, 2.0, 3.0));
    PsurfacePtr sph(make_sphere(2.0));
    PsurfacePtr plane(make_planar_patch());
    double n[3] = {PLANE_NORMAL_RAW[0], PLANE_NORMAL_RAW[1], PLANE_NORMAL_RAW[2]};
    const double ln = std::sqrt(dot3(n, n));
    for (double& x : n)
        x /= ln;
    for (double h : {-0.7, -0.05, 0.3, 1.5}) {
        for (double a : {0.3, 1.2, 2.9}) {
            for (double z : {0.4, 2.1}) {
                // Cylinder: the radial foot at the same height.
                const double p[3] = {(2 + h) * std::cos(a), (2 + h) * std::sin(a), z};
                const double q[3] = {2 * std::cos(a), 2 * std::sin(a), z};
                double res[9], uv[2];
                EXPECT_EQ(invert_point_on_psurface(p, cyl.get(), TOL, 0, 1, res, uv), 0) << h << " " << a;
                EXPECT_LT(dist3(res, q), 1e-6) << "cylinder " << h << " " << a << " " << z;
                expect_consistent(cyl.get(), res, uv, "cylinder");
                // Sphere: the radial foot.
                double ps[3], qs[3];
                sphere_point(2 + h, 2 * a, z - 1.2, ps);
                sphere_point(2, 2 * a, z - 1.2, qs);
                EXPECT_EQ(invert_point_on_psurface(ps, sph.get(), TOL, 0, 1, res, uv), 0) << h << " " << a;
                EXPECT_LT(dist3(res, qs), 1e-6) << "sphere " << h << " " << a << " " << z;
                expect_consistent(sph.get(), res, uv, "sphere");
            }
        }
        // Planar patch: the orthogonal projection onto the plane.
        for (double u : {0.4, 2.0, 3.7}) {
            for (double v : {0.3, 1.5}) {
                double q[3], res[9], uv[2] = {u, v};
                ASSERT_EQ(eval_psurface_points(plane.get(), 1, uv, q), 0);
                const double p[3] = {q[0] + h * n[0], q[1] + h * n[1], q[2] + h * n[2]};
                EXPECT_EQ(invert_point_on_psurface(p, plane.get(), TOL, 0, 0, res, uv), 0);
                EXPECT_LT(dist3(res, q), 1e-6) << "plane " << h << " " << u << " " << v;
                EXPECT_NEAR(dist3(res, p), std::fabs(h), 1e-6);
            }
        }
    }
}

TEST(InvertPointOnPsurface, HardCases)
{
    PsurfacePtr quarter(make_cylinder_patch(1, 2.0, 3.0));
    PsurfacePtr full(make_cylinder_patch(4, 2.0, 3.0));
    PsurfacePtr sph(make_sphere(2.0));
    struct Case {
        const char* what;
        psurface* s;
        double p[3];
        double foot[3];
        int use_start;
        double start[2];
    };

    const Case cases[] = {
        // Corners of the box, exactly and from outside along the normal.
        {"corner (umin, vmin)", quarter.get(), {2, 0, 0}, {2, 0, 0}, 0, {0, 0}},
        {"corner (umax, vmax)", quarter.get(), {0, 2, 3}, {0, 2, 3}, 0, {0, 0}},
        {"corner from outside", quarter.get(), {0, 2.5, 3}, {0, 2, 3}, 0, {0, 0}},
        // The collapsed sides of the sphere: its poles, on and off the surface.
        {"south pole", sph.get(), {0, 0, -2}, {0, 0, -2}, 0, {0, 0}},
        {"above the north pole", sph.get(), {0, 0, 3.5}, {0, 0, 2}, 0, {0, 0}},
        {"inside under the north pole", sph.get(), {0, 0, 0.5}, {0, 0, 2}, 0, {0, 0}},
        {"near the north pole", sph.get(), {0.01, 0.02, 2.4}, {2 * 0.01 / std::sqrt(5.7605), 2 * 0.02 / std::sqrt(5.7605), 2 * 2.4 / std::sqrt(5.7605)}, 0, {0, 0}},
        // The closed cylinder across its seam at angle 0 (u = 0 = 4), with starts on either side.
        {"seam, start after it", full.get(), {2.4 * std::cos(-0.03), 2.4 * std::sin(-0.03), 1}, {2 * std::cos(-0.03), 2 * std::sin(-0.03), 1}, 1, {0.05, 0.5}},
        {"seam, start before it", full.get(), {2.4 * std::cos(0.03), 2.4 * std::sin(0.03), 1}, {2 * std::cos(0.03), 2 * std::sin(0.03), 1}, 1, {3.95, 0.5}},
        {"seam, no start", full.get(), {1.1 * std::cos(0.001), 1.1 * std::sin(0.001), 2}, {2 * std::cos(0.001), 2 * std::sin(0.001), 2}, 0, {0, 0}},
        // Beyond the patch's range: the rational arc continues on its circle.
        {"beyond the arc", quarter.get(), {2.5 * std::cos(1.8), 2.5 * std::sin(1.8), 1}, {2 * std::cos(1.8), 2 * std::sin(1.8), 1}, 0, {0, 0}},
        {"below the start", quarter.get(), {2.5 * std::cos(-0.2), 2.5 * std::sin(-0.2), 1.5}, {2 * std::cos(-0.2), 2 * std::sin(-0.2), 1.5}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        double res[9], uv[2] = {c.start[0], c.start[1]};
        EXPECT_EQ(invert_point_on_psurface(c.p, c.s, TOL, c.use_start, 1, res, uv), 0) << c.what;
        EXPECT_LT(dist3(res, c.foot), 1e-6) << c.what << " at " << uv[0] << ", " << uv[1];
        expect_consistent(c.s, res, uv, c.what);
    }
}

// Far from the surface the Gauss-Newton steps overshoot by about the ratio of the distance to
// the radius of curvature; the dispatcher's iso-curve walk then finds the foot.
TEST(InvertPointOnPsurface, FarPointsThroughTheDispatcher)
{
    TestBlock block;
    const int quarter = block.add(GCO_PSURFACE, make_cylinder_patch(1, 2.0, 3.0));
    const int sph = block.add(GCO_PSURFACE, make_sphere(2.0));
    const double c30 = std::cos(PI / 6), s30 = std::sin(PI / 6);
    struct Case {
        const char* what;
        int id;
        double p[3];
        double foot[3];
    };
    const Case cases[] = {
        {"far radial", quarter, {1e4 * c30, 1e4 * s30, 2}, {2 * c30, 2 * s30, 2}},
        {"far above the sphere", sph, {3e3, 4e3, 5e3}, {2 * 0.3 * std::sqrt(2.0), 2 * 0.4 * std::sqrt(2.0), 2 * 0.5 * std::sqrt(2.0)}},
    };
    for (const Case& c : cases) {
        double res[9], uv[2] = {0, 0};
        EXPECT_EQ(invert_point_on_gco_surface(c.p, block.entries(), c.id, TOL, 0, 1, res, uv), 0) << c.what;
        EXPECT_LT(dist3(res, c.foot), 1e-6) << c.what << " at " << uv[0] << ", " << uv[1];
    }
}

// A roof: two planes meeting at a ridge along the knot u = 1 of a degree 1 surface. A point
// above the ridge has its foot on it; the steps alternate across the knot until the
// parameter is put on it. A point above one face has its foot on that face.
TEST(InvertPointOnPsurface, FootOnACreaseAtAKnot)
{
    const std::vector<double> poles = {-1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1,
                                       -1, 2, 0, 1, 0, 2, 1, 1, 1, 2, 0, 1};
    PsurfacePtr roof(make_psurface('n', 1, 1, 3, 2, poles, {0, 1, 2}, {0, 1}, 0));
    struct Case {
        const char* what;
        double p[3];
        double foot[3];
    };
    const Case cases[] = {
        {"above the ridge", {0, 0.7, 3}, {0, 0.7, 1}},
        {"above the ridge, off centre", {0.3, 1.2, 2.5}, {0, 1.2, 1}},
        {"above the left face", {-0.7, 0.4, 1.0}, {-0.35, 0.4, 0.65}},
    };
    for (const Case& c : cases) {
        double res[9], uv[2] = {0, 0};
        EXPECT_EQ(invert_point_on_psurface(c.p, roof.get(), TOL, 0, 0, res, uv), 0) << c.what;
        EXPECT_LT(dist3(res, c.foot), 1e-6) << c.what << " at " << uv[0] << ", " << uv[1];
    }
}

TEST(InvertPointOnPsurface, ClosedSeamStartIsBroughtBackByOnePeriod)
{
    PsurfacePtr full(make_cylinder_patch(4, 2.0, 3.0));
    const double a = 0.3;
    const double p[3] = {2 * std::cos(a), 2 * std::sin(a), 1.0};
    double res[9], uv[2] = {4.0 + 6.0, 0.3};   // 1.5 periods beyond the end
    EXPECT_EQ(invert_point_on_psurface(p, full.get(), TOL, 1, 1, res, uv), 0);
    EXPECT_GE(uv[0], 0.0);
    EXPECT_LE(uv[0], 4.0);
    EXPECT_LT(dist3(res, p), 1e-6);
}

TEST(InvertPointOnPsurface, UnsupportedFormIsReported)
{
    PsurfacePtr s(make_freeform());
    s->form = 'x';
    ProgressCapture capture;
    double p[3] = {1, 1, 0}, res[9], uv[2];
    EXPECT_EQ(invert_point_on_psurface(p, s.get(), TOL, 0, 0, res, uv), -1);
    EXPECT_EQ(capture.text(), "  Unsupported surface\n");
    s->form = 'n';
}

TEST(InvertPointOnPsurface, DispatchSendsPsurfacesHere)
{
    TestBlock block;
    const int id = block.add(GCO_PSURFACE, make_sphere(2.0));
    const double p[3] = {0, 3, 0};
    double res[9], uv[2];
    ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, TOL, 0, 1, res, uv), 0);
    EXPECT_NEAR(res[0], 0, 1e-7);
    EXPECT_NEAR(res[1], 2, 1e-7);
    EXPECT_NEAR(res[2], 0, 1e-7);
}

TEST(ComputeSurfaceInversionStep, ObliqueDecompositionInTheTangentPlane)
{
    // S = 0, Su = (2, 0, 0), Sv = (1, 1, 0): r = (3, 1, 5) = 1 Su + 1 Sv + 5 n.
    const double eval[9] = {0, 0, 0, 2, 0, 0, 1, 1, 0};
    const double p[3] = {3, 1, 5};
    double du, dv, dist;
    int parallel;
    ASSERT_EQ(compute_surface_inversion_step(p, eval, &du, &dv, &dist, &parallel), 0);
    EXPECT_NEAR(du, 1.0, 1e-12);
    EXPECT_NEAR(dv, 1.0, 1e-12);
    EXPECT_EQ(parallel, 0);
    // Both derivatives vanish: no step.
    const double flat[9] = {0, 0, 0, 1e-8, 0, 0, 0, 1e-8, 0};
    EXPECT_EQ(compute_surface_inversion_step(p, flat, &du, &dv, &dist, &parallel), -1);
    // One vanishing derivative: the plain projection on the other; dist is the full distance.
    const double one[9] = {0, 0, 0, 0, 0, 0, 0, 2, 0};
    ASSERT_EQ(compute_surface_inversion_step(p, one, &du, &dv, &dist, &parallel), 0);
    EXPECT_DOUBLE_EQ(du, 0.0);
    EXPECT_DOUBLE_EQ(dv, 0.5);
    EXPECT_NEAR(dist, std::sqrt(35.0), 1e-12);
}

TEST(ComputeSurfaceInversionStep, NearlyParallelDerivativesOfVeryDifferentLength)
{
    // Su 60 times longer than Sv, at a sine of 0.01 between them.
    const double e = 0.01;
    const double eval[9] = {0, 0, 0, 60, 0, 0, std::sqrt(1 - e * e), e, 0};
    double du, dv, dist;
    int parallel;
    // The half projections do not cancel: they are the step.
    const double p[3] = {1, 0, 0};
    ASSERT_EQ(compute_surface_inversion_step(p, eval, &du, &dv, &dist, &parallel), 0);
    EXPECT_EQ(parallel, 0);
    EXPECT_NEAR(du, 0.5 / 60, 1e-12);
    EXPECT_NEAR(dv, 0.5 * std::sqrt(1 - e * e), 1e-12);
    // They cancel (a + (eu . ev) b = 0): the parallel flag is set.
    const double c = std::sqrt(1 - e * e);
    const double q[3] = {-c * e / (1 + c * c), 1, 0};
    ASSERT_EQ(compute_surface_inversion_step(q, eval, &du, &dv, &dist, &parallel), 0);
    EXPECT_EQ(parallel, 1);
}

// The snaps accept a point only when it is the foot of the point: a point beside a pole or a
// knot line is not answered by snapping onto it.
TEST(PsurfaceSnaps, SnappedPointMustBeTheFoot)
{
    PsurfacePtr sph(make_sphere(2.0));
    int degen_u, degen_v;
    double box[4];
    get_psurface_degeneracy(sph.get(), &degen_u, &degen_v, box);
    ASSERT_EQ(degen_v, 3);
    inversion_knot_arrays k;
    ASSERT_EQ(prepare_inversion_knot_arrays(sph.get(), &k), 0);
    struct PoleCase {
        const char* what;
        double p[3];
        double reached;
        int expected;
    };
    const PoleCase poles[] = {
        {"on the pole", {0, 0, 2}, 1.0, 0},
        {"above the pole", {0, 0, 3}, 1.0, 0},
        {"beside the pole, iteration got nearer", {1.5, 0, 2.5}, 0.5, -1},
        {"beside the pole, iteration no nearer", {1.5, 0, 2.5}, 5.0, -1},
    };
    for (const PoleCase& c : poles) {
        double eval[9], uv[2] = {1.3, 2.0 - 0.0004};
        EXPECT_EQ(snap_psurface_params_to_pole_edge(c.p, sph.get(), TOL, c.reached, degen_u,
                                                    degen_v, box, &k, eval, uv),
                  c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_DOUBLE_EQ(uv[1], 2.0) << c.what;
            EXPECT_NEAR(eval[2], 2.0, 1e-12) << c.what;
        }
    }

    // The full cylinder has a double knot at u = 1 (angle pi / 2).
    PsurfacePtr cyl(make_cylinder_patch(4, 2.0, 3.0));
    inversion_knot_arrays kc;
    ASSERT_EQ(prepare_inversion_knot_arrays(cyl.get(), &kc), 0);
    struct KnotCase {
        const char* what;
        double p[3];
        int expected;
    };
    const KnotCase knots[] = {
        {"on the knot line", {0, 2, 0.9}, 0},
        {"outside, abeam of the knot line", {0, 2.7, 0.9}, 0},
        {"beside the knot line", {-1.5, 1.6, 0.9}, -1},
    };
    for (const KnotCase& c : knots) {
        double eval[9], uv[2] = {1.01, 0.3};
        int hu = -1, hv = -1;
        eval_psurface_point_derivs_inv(uv, cyl.get(), &kc, eval, &hu, &hv);
        EXPECT_EQ(snap_psurface_params_to_crossed_knot(c.p, TOL, 10.0, uv, 0.99, 0.3, hu, hv,
                                                       cyl.get(), &kc, eval, 25, 0, 0, 0),
                  c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_DOUBLE_EQ(uv[0], 1.0) << c.what;
        }
    }
}

}   // namespace
