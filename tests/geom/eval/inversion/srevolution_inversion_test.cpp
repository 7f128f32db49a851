#include "geom/eval/inversion/srevolution_inversion.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "model/message_printers.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const double INV_TOL = 1e-9;
const double XAXIS[3] = {1, 0, 0};
const double NORMAL_Y[3] = {0, -1, 0};   // arcs in the xz plane, angle from x towards z

double angle_diff(double a, double b)
{
    return std::remainder(a - b, 2 * PI);
}

// A surface of revolution of the curve (taken over) about the z axis over [start, end].
srevolution* make_srev(int type, void* curve, double start = 0.0, double end = 2 * PI)
{
    string* axis = make_string({0, 0, 0, 0, 0, 5});
    generator* g = make_generator(type, curve);
    free_record(type, curve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, start, end, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return s;
}

// Tube of a torus: circle of radius 1 about (3, 0, 0) in the xz plane.
srevolution* torus_srev(double start = 0.0, double end = 2 * PI)
{
    const double centre[3] = {3, 0, 0};
    return make_srev(GCO_CONIC, make_arc(centre, 1.0, 0.0, 2 * PI, XAXIS, NORMAL_Y), start, end);
}

// Meridian of a sphere of radius 2 about the origin: from the south pole to the north pole.
srevolution* sphere_srev()
{
    const double centre[3] = {0, 0, 0};
    return make_srev(GCO_CONIC, make_arc(centre, 2.0, -PI / 2, PI / 2, XAXIS, NORMAL_Y));
}

// Point at radius rho, angle v about z and height z.
void polar(double rho, double v, double z, double* p)
{
    p[0] = rho * std::cos(v);
    p[1] = rho * std::sin(v);
    p[2] = z;
}

// Each generator kind (circle, polyline, cubic pcurve) turned about z: every (u, v) of a
// grid is evaluated, inverted without a start guess and found again (angles modulo a turn).
TEST(InvertPointOnSrevolution, RoundTripsOnEveryGeneratorKind)
{
    struct Kind {
        const char* name;
        std::function<srevolution*()> make;
        std::vector<double> us;
        bool u_periodic;
    };
    const std::vector<Kind> kinds = {
        {"torus", [] { return torus_srev(); }, {0.0, 0.5, 2.0, 3.5, 5.9}, true},
        {"polyline", [] { return make_srev(GCO_STRING, make_string({1, 0, 0, 2, 0, 1, 2.5, 0, 3, 1.5, 0, 4})); },
         {0.2, 0.8, 1.5, 2.5}, false},
        {"cubic pcurve", [] { return make_srev(GCO_PCURVE, make_nurbs(3, {1, 0, 0, 1, 2, 0, 1, 1, 1.5, 0, 2, 1, 3, 0, 3, 1, 2, 0, 4, 1}, {0, 0, 0, 1, 2, 2, 2}, 0)); },
         {0.1, 0.6, 1.0, 1.5, 1.9}, false},
    };
    for (const Kind& kind : kinds) {
        TestBlock block;
        const int id = block.add(GCO_SREVOLUTION, kind.make());
        for (double u : kind.us)
            for (double v : {0.0, 1.0, 3.0, 4.5, 6.0}) {
                const double uv0[2] = {u, v};
                double p[9];
                ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv0, p), 0);
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, INV_TOL, 0, 1, res, uv), 0)
                    << kind.name << " " << u << " " << v;
                const double du = kind.u_periodic ? angle_diff(uv[0], u) : uv[0] - u;
                EXPECT_NEAR(du, 0.0, 1e-6) << kind.name << " " << u << " " << v;
                EXPECT_NEAR(angle_diff(uv[1], v), 0.0, 1e-6) << kind.name << " " << u << " " << v;
                EXPECT_GE(uv[1], 0.0);
                EXPECT_LE(uv[1], 2 * PI);
                EXPECT_LT(dist3(res, p), 1e-7) << kind.name;
            }
    }
}

// Points off the surface invert to the foot of the perpendicular of the closed form: a line
// parallel to the axis sweeps a cylinder, a slanted line a cone, a circle a torus, a meridian
// a sphere.
TEST(InvertPointOnSrevolution, OffSurfacePointsInvertToClosedFormFeet)
{
    TestBlock block;
    const int cylinder = block.add(GCO_SREVOLUTION, make_srev(GCO_STRING, make_string({2, 0, 0, 2, 0, 4})));
    const int cone = block.add(GCO_SREVOLUTION, make_srev(GCO_STRING, make_string({1, 0, 0, 2, 0, 2})));
    const int torus = block.add(GCO_SREVOLUTION, torus_srev());
    const int sphere = block.add(GCO_SREVOLUTION, sphere_srev());
    for (double v : {0.3, 2.0, 3.3, 5.5})
        for (double off : {-0.4, 0.5}) {
            for (double w : {0.2, 0.6, 0.9}) {
                double p[3], foot[3], res[9], uv[2] = {0, 0};
                // Cylinder of radius 2, u = z / 4.
                polar(2 + off, v, 4 * w, p);
                polar(2, v, 4 * w, foot);
                ASSERT_EQ(invert_point_on_srevolution(p, (srevolution*)block.entries()[cylinder].data, INV_TOL, 0, 1, res, uv), 0);
                EXPECT_NEAR(uv[0], w, 1e-7);
                EXPECT_NEAR(angle_diff(uv[1], v), 0.0, 1e-7);
                EXPECT_LT(dist3(res, foot), 1e-7) << "cylinder " << v << " " << off << " " << w;
                // Cone through (1, 0) and (2, 2) in (rho, z): unit line direction (1, 2) / sqrt 5,
                // normal (2, -1) / sqrt 5.
                const double s5 = std::sqrt(5.0);
                polar(1 + w + 2 * off / s5, v, 2 * w - off / s5, p);
                polar(1 + w, v, 2 * w, foot);
                ASSERT_EQ(invert_point_on_srevolution(p, (srevolution*)block.entries()[cone].data, INV_TOL, 0, 1, res, uv), 0);
                EXPECT_NEAR(uv[0], w, 1e-7);
                EXPECT_NEAR(angle_diff(uv[1], v), 0.0, 1e-7);
                EXPECT_LT(dist3(res, foot), 1e-7) << "cone " << v << " " << off << " " << w;
            }
            for (double t : {-2.5, -0.7, 0.4, 1.5, 3.0}) {
                double p[3], foot[3], res[9], uv[2] = {0, 0};
                // Torus R 3, r 1: tube angle t.
                polar(3 + (1 + off) * std::cos(t), v, (1 + off) * std::sin(t), p);
                polar(3 + std::cos(t), v, std::sin(t), foot);
                ASSERT_EQ(invert_point_on_srevolution(p, (srevolution*)block.entries()[torus].data, INV_TOL, 0, 1, res, uv), 0);
                EXPECT_NEAR(angle_diff(uv[0], t), 0.0, 1e-7);
                EXPECT_NEAR(angle_diff(uv[1], v), 0.0, 1e-7);
                EXPECT_LT(dist3(res, foot), 1e-7) << "torus " << v << " " << off << " " << t;
                // Sphere of radius 2: latitude t / 2.2.
                const double lat = t / 2.2;
                polar((2 + off) * std::cos(lat), v, (2 + off) * std::sin(lat), p);
                polar(2 * std::cos(lat), v, 2 * std::sin(lat), foot);
                ASSERT_EQ(invert_point_on_srevolution(p, (srevolution*)block.entries()[sphere].data, INV_TOL, 0, 1, res, uv), 0);
                EXPECT_NEAR(uv[0], lat, 1e-7);
                EXPECT_NEAR(angle_diff(uv[1], v), 0.0, 1e-7);
                EXPECT_LT(dist3(res, foot), 1e-7) << "sphere " << v << " " << off << " " << t;
            }
        }
}

// Hard cases: the axis and the poles of the sphere, the seam of the torus, a start on the far
// side of the axis, angles outside a partial revolution, and the wrap of the result angle
// into the range.
TEST(InvertPointOnSrevolution, HardCases)
{
    TestBlock block;
    const int sphere = block.add(GCO_SREVOLUTION, sphere_srev());
    const int torus = block.add(GCO_SREVOLUTION, torus_srev());
    const int quarter = block.add(GCO_SREVOLUTION, torus_srev(0.0, PI / 2));
    const int cylinder = block.add(GCO_SREVOLUTION, make_srev(GCO_STRING, make_string({2, 0, 0, 2, 0, 4})));
    struct Case {
        const char* name;
        int id;
        double p[3];
        int use_start;
        double guess[2];
        int use_closure;
        double u, v;          // expected parameters
        double foot[3];       // expected surface point
    };
    const double la = std::atan2(5.0, std::hypot(0.001, 0.0005));
    const double near_axis[3] = {0.001, 0.0005, 5};
    const double scale = 2 / std::sqrt(0.001 * 0.001 + 0.0005 * 0.0005 + 25);
    const Case cases[] = {
        // On the axis beyond the poles, and inside the sphere on the axis: the nearer pole.
        {"above north pole", sphere, {0, 0, 3}, 0, {0, 0}, 1, PI / 2, 0.0, {0, 0, 2}},
        {"below south pole", sphere, {0, 0, -3}, 0, {0, 0}, 1, -PI / 2, 0.0, {0, 0, -2}},
        {"inside on axis", sphere, {0, 0, 0.5}, 0, {0, 0}, 1, PI / 2, 0.0, {0, 0, 2}},
        {"on the pole", sphere, {0, 0, 2}, 0, {0, 0}, 1, PI / 2, 0.0, {0, 0, 2}},
        // Just off the axis far above the pole: the foot lies 2e-4 of latitude from it.
        {"near the pole", sphere, {near_axis[0], near_axis[1], near_axis[2]}, 0, {0, 0}, 1, la,
         std::atan2(0.0005, 0.001), {scale * near_axis[0], scale * near_axis[1], scale * near_axis[2]}},
        // Either side of the seam of the closed angle.
        {"below seam", torus, {4 * std::cos(-1e-4), 4 * std::sin(-1e-4), 0}, 0, {0, 0}, 1, 0.0, 2 * PI - 1e-4,
         {4 * std::cos(-1e-4), 4 * std::sin(-1e-4), 0}},
        {"above seam", torus, {4 * std::cos(1e-4), 4 * std::sin(1e-4), 0}, 0, {0, 0}, 1, 0.0, 1e-4,
         {4 * std::cos(1e-4), 4 * std::sin(1e-4), 0}},
        // A start on the far side of the axis: the first pass settles on the near side, the
        // opposite angle is nearer and the second pass ends there.
        {"far side start", cylinder, {-2.5, 0, 1}, 1, {0.5, 0.0}, 1, 0.25, PI, {-2, 0, 1}},
        // A result angle of -0.5 on the closed range becomes 2 pi - 0.5.
        {"negative angle closed", torus, {4 * std::cos(-0.5), 4 * std::sin(-0.5), 0}, 1, {0.0, -0.5}, 1, 0.0,
         2 * PI - 0.5, {4 * std::cos(-0.5), 4 * std::sin(-0.5), 0}},
        // On the open range 0 .. pi/2 an angle of 7 is brought back by one turn.
        {"angle 7 open", quarter, {4 * std::cos(7.0), 4 * std::sin(7.0), 0}, 1, {0.0, 7.0}, 1, 0.0, 7.0 - 2 * PI,
         {4 * std::cos(7.0), 4 * std::sin(7.0), 0}},
        // Beyond the partial revolution the foot lies on its continuation.
        {"beyond the range", quarter, {-4.5, 0, 0}, 0, {0, 0}, 1, 0.0, PI, {-4, 0, 0}},
    };
    for (const Case& c : cases) {
        double res[9], uv[2] = {c.guess[0], c.guess[1]};
        srevolution* s = (srevolution*)block.entries()[c.id].data;
        ASSERT_EQ(invert_point_on_srevolution(c.p, s, INV_TOL, c.use_start, c.use_closure, res, uv), 0) << c.name;
        EXPECT_NEAR(angle_diff(uv[0], c.u), 0.0, 1e-7) << c.name;
        if (std::hypot(c.foot[0], c.foot[1]) > 1e-6) {
            EXPECT_NEAR(uv[1], c.v, 1e-7) << c.name;
        }
        EXPECT_LT(dist3(res, c.foot), 1e-7) << c.name;
    }
}

// A stalled pass next to a pole used to take the pole as the answer whatever its distance:
// for a point far above the sphere just off its axis the pole is 3 away and 4.5e-4 from the
// true foot. The answer must be the foot itself.
TEST(InvertPointOnSrevolution, StallAtAPoleIsNotTakenForTheFoot)
{
    TestBlock block;
    const int sphere = block.add(GCO_SREVOLUTION, sphere_srev());
    const double p[3] = {0.001, 0.0005, 5};
    const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double foot[3] = {2 * p[0] / n, 2 * p[1] / n, 2 * p[2] / n};
    double res[9], uv[2] = {0, 0};
    ASSERT_EQ(invert_point_on_srevolution(p, (srevolution*)block.entries()[sphere].data, INV_TOL, 0, 1, res, uv), 0);
    EXPECT_LT(dist3(res, foot), 1e-7);
    EXPECT_NEAR(uv[1], std::atan2(p[1], p[0]), 1e-7);
}

// The step rule reflects a step beyond the pole of a generator that lies in a plane across
// the axis and touches it (a disc): u is mirrored and the angle turned by a half turn. A
// slanted generator touching the axis (a cone's apex) is not reflected.
TEST(InvertPointOnSrevolution, StepsThroughAPoleOfADiscAreReflected)
{
    TestBlock block;
    const int disc = block.add(GCO_SREVOLUTION, make_srev(GCO_STRING, make_string({0, 0, 1, 2, 0, 1})));
    const int cone = block.add(GCO_SREVOLUTION, make_srev(GCO_STRING, make_string({0, 0, 3, 2, 0, 1})));
    const double box[4] = {0, 0, 1, 2 * PI};
    double uv[2] = {0.1, 0.3};
    apply_srevolution_inversion_step(uv, -0.3, 0.0, 0, 0, 0, 0, 1, box, 0,
                                     (srevolution*)block.entries()[disc].data);
    EXPECT_NEAR(uv[0], 0.2, 1e-15);
    EXPECT_NEAR(uv[1], 0.3 + PI, 1e-15);
    double uv2[2] = {0.1, 0.3};
    apply_srevolution_inversion_step(uv2, -0.3, 0.0, 0, 0, 0, 0, 1, box, 0,
                                     (srevolution*)block.entries()[cone].data);
    EXPECT_NEAR(uv2[0], -0.2, 1e-15);
    EXPECT_NEAR(uv2[1], 0.3, 1e-15);
    // The whole inversion on the disc from the wrong side of the centre.
    const double p[3] = {-0.5, 0, 1.3};
    double res[9], uv3[2] = {0.5, 0.0};
    ASSERT_EQ(invert_point_on_srevolution(p, (srevolution*)block.entries()[disc].data, INV_TOL, 1, 1, res, uv3), 0);
    const double foot[3] = {-0.5, 0, 1};
    EXPECT_LT(dist3(res, foot), 1e-9);
}

// An axis of three points is refused before any evaluation, without a message.
TEST(InvertPointOnSrevolution, ThreePointAxisIsRefusedSilently)
{
    srevolution* s = torus_srev();
    free_string(&s->axis);
    s->axis = make_string({0, 0, 0, 0, 0, 1, 0, 0, 2});
    const double p[3] = {4, 0, 0};
    double res[9], uv[2] = {0, 0};
    ProgressCapture capture;
    EXPECT_EQ(invert_point_on_srevolution(p, s, INV_TOL, 0, 1, res, uv), -1);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(s->aux, nullptr);
    free_srevolution(&s);
}

// The line-generator inversion: on a cone swept by a slanted segment (circles sharing one
// frame) a surface point is found in closed form; a generator across the axis and a point on
// the axis are refused.
TEST(InvertSrevLineGenerator, ClosedFormOnACone)
{
    srevolution* cone = make_srev(GCO_STRING, make_string({1, 0, 0, 2, 0, 2}));
    ASSERT_EQ(build_srev_circle_samples(cone), 0);
    for (double w : {0.0, 0.3, 1.4})
        for (double v : {0.2, 2.0, -2.5}) {
            double p[3], u_out, v_out;
            polar(1 + w, v, 2 * w, p);
            ASSERT_EQ(invert_srev_line_generator(p, cone, &u_out, &v_out), 0);
            EXPECT_NEAR(u_out, w, 1e-12);
            EXPECT_NEAR(v_out, v, 1e-12);
        }
    const double on_axis[3] = {0, 0, 1};
    double u_out, v_out;
    EXPECT_EQ(invert_srev_line_generator(on_axis, cone, &u_out, &v_out), -1);
    free_srevolution(&cone);
    srevolution* disc = make_srev(GCO_STRING, make_string({0.5, 0, 1, 2, 0, 1}));
    const double p[3] = {1, 1, 1};
    EXPECT_EQ(invert_srev_line_generator(p, disc, &u_out, &v_out), -1);
    free_srevolution(&disc);
}

// The sample caches: an arc over 0 .. pi gets four intervals (whole radians plus one); a
// straight generator starting on the axis is sampled from 1e-4 on, off its touching end.
TEST(SweptSampleCaches, IntervalsAndGuards)
{
    string* dir = make_string({0, 0, 0, 0, 0, 1});
    const double zero[3] = {0, 0, 0};
    conic* arc = make_arc(zero, 1.0, 0.0, PI);
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &arc);
    ASSERT_EQ(build_tcyl_generator_samples(t), 0);
    ASSERT_EQ(t->aux->count, 5);
    EXPECT_NEAR(t->aux->parameters[4], PI, 1e-12);
    EXPECT_NEAR(t->aux->points[3 * 4], -1.0, 1e-12);
    free_tcylinder(&t);
    free_string(&dir);
    free_conic(&arc);

    srevolution* s = make_srev(GCO_STRING, make_string({0, 0, 1, 2, 0, 3}));
    ASSERT_EQ(build_srev_circle_samples(s), 0);
    ASSERT_EQ(s->aux->count, 4);
    EXPECT_NEAR(s->aux->parameters[0], 1e-4, 1e-12);
    EXPECT_NEAR(s->aux->parameters[3], 1.997, 1e-12);
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(s->aux->circles[k]->hmajor, 2 * s->aux->parameters[k], 1e-12);
    free_srevolution(&s);
}

// The pole step: far from the surface compared with the u step, the u step is a quarter.
TEST(SrevInversionStep, FarPointTakesAQuarterStep)
{
    srevolution* s = sphere_srev();
    // At the equator point (2, 0, 0), Su = (0, 0, 2): the target (12, 0, 2) gives the full
    // step 1 (squared step length 4) at a squared distance of 104.
    const double cur[6] = {2, 0, 0, 0, 0, 2}, x[3] = {12, 0, 2};
    double du, dv, len;
    ASSERT_EQ(srev_inversion_step(s, x, cur, &du, &dv, &len), 0);
    EXPECT_NEAR(du, 0.25, 1e-15);
    EXPECT_NEAR(dv, 0.0, 1e-15);
    EXPECT_NEAR(len, 0.5, 1e-15);
    // A target turned by 0.7 about the axis from the surface point gives that angle, negative
    // when the surface point is ahead.
    const double turned[3] = {2 * std::cos(0.7), 2 * std::sin(0.7), 0};
    ASSERT_EQ(srev_inversion_step(s, turned, cur, &du, &dv, &len), 0);
    EXPECT_NEAR(dv, 0.7, 1e-12);
    free_srevolution(&s);
}

} // namespace
