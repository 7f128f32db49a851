#include "geom/eval/inversion/rsurface_inversion.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/surface_inversion.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const double INV_TOL = 1e-9;

// A ruled surface between the two curves (taken over).
rsurface* make_rsurf(int jdir, int type1, void* c1, int type2, void* c2)
{
    generator* g1 = make_generator(type1, c1);
    generator* g2 = make_generator(type2, c2);
    free_record(type1, c1);
    free_record(type2, c2);
    string* corners = make_string({0, 0, 0, 1, 1, 1});
    rsurface* s = create_rsurface(RSURFACE_CURVES, jdir, 0, 0.0, 0.0, &corners, &g1, &g2);
    free_string(&corners);
    free_generator(&g1);
    free_generator(&g2);
    return s;
}

// The plane through the parallel segments (0,0,0)-(2,0,0) and (0,3,1)-(2,3,1): the point at
// (u, v) is (2u, 3v, v). With jdir 1 the first segment is given the other way round.
rsurface* plane_rsurf(int jdir)
{
    string* c1 = jdir == 1 ? make_string({2, 0, 0, 0, 0, 0}) : make_string({0, 0, 0, 2, 0, 0});
    return make_rsurf(jdir, GCO_STRING, c1, GCO_STRING, make_string({0, 3, 1, 2, 3, 1}));
}

// The cone from the unit circle at z = 0 to the apex (0, 0, 1) (a segment of zero length).
rsurface* cone_rsurf()
{
    const double zero[3] = {0, 0, 0};
    return make_rsurf(0, GCO_CONIC, make_arc(zero, 1.0, 0.0, 2 * PI), GCO_STRING,
                      make_string({0, 0, 1, 0, 0, 1}));
}

// Every kind of curve pair, both directions of curve 1: each (u, v) of a grid is evaluated,
// inverted without a start guess and found again.
TEST(InvertPointOnRsurface, RoundTripsOnCurvePairs)
{
    const double zero[3] = {0, 0, 0}, up[3] = {0.2, 0.1, 2};
    struct Kind {
        const char* name;
        std::function<rsurface*()> make;
    };
    const std::vector<Kind> kinds = {
        {"two arcs", [&] { return make_rsurf(0, GCO_CONIC, make_arc(zero, 1.0, 0.0, PI), GCO_CONIC, make_arc(up, 1.5, 0.0, PI)); }},
        {"arcs jdir 1", [&] { return make_rsurf(1, GCO_CONIC, make_arc(zero, 1.0, 0.0, PI), GCO_CONIC, make_arc(up, 1.5, 0.0, PI)); }},
        {"polyline and pcurve", [] { return make_rsurf(0, GCO_STRING, make_string({0, 0, 0, 1, 0.2, 0, 2, 0, 0.3}), GCO_PCURVE, make_nurbs(2, {0, 2, 1, 1, 1, 3, 1.5, 1, 2, 2, 1, 1}, {0, 0, 1, 1}, 0)); }},
        {"pcurve and arc jdir 1", [&] { return make_rsurf(1, GCO_PCURVE, make_nurbs(3, {2, 0, 0, 1, 1, 0.5, 0, 1, 0, 0.5, 0.2, 1, -1, 0, 0, 1}, {0, 0, 0, 1, 1, 1}, 0), GCO_CONIC, make_arc(up, 1.5, 0.0, PI)); }},
    };
    for (const Kind& kind : kinds) {
        TestBlock block;
        const int id = block.add(GCO_RSURFACE, kind.make());
        rsurface* s = (rsurface*)block.entries()[id].data;
        for (double u : {0.0, 0.15, 0.5, 0.77, 1.0})
            for (double v : {0.0, 0.3, 0.85, 1.0}) {
                const double uv0[2] = {u, v};
                double p[9];
                ASSERT_EQ(eval_rsurface_point_derivs_at(uv0, s, p), 0);
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, INV_TOL, 0, 1, res, uv), 0)
                    << kind.name << " " << u << " " << v;
                EXPECT_NEAR(uv[0], u, 1e-6) << kind.name << " " << u << " " << v;
                EXPECT_NEAR(uv[1], v, 1e-6) << kind.name << " " << u << " " << v;
                EXPECT_LT(dist3(res, p), 1e-7) << kind.name;
            }
    }
}

// Off-surface points against closed forms: the ruled surface between two parallel segments
// is a plane (foot by orthogonal projection, also beyond the segments' ends); the one from a
// circle to a point is a cone (foot in the point's half-plane).
TEST(InvertPointOnRsurface, OffSurfacePointsInvertToClosedFormFeet)
{
    TestBlock block;
    const int plane0 = block.add(GCO_RSURFACE, plane_rsurf(0));
    const int plane1 = block.add(GCO_RSURFACE, plane_rsurf(1));
    const int cone = block.add(GCO_RSURFACE, cone_rsurf());
    const double n[3] = {0, -1 / std::sqrt(10.0), 3 / std::sqrt(10.0)};
    for (int id : {plane0, plane1})
        for (double u : {-0.3, 0.2, 0.5, 1.4})
            for (double v : {-0.5, 0.1, 0.9, 1.6})
                for (double off : {-1.0, 0.4}) {
                    const double foot[3] = {2 * u, 3 * v, v};
                    const double p[3] = {foot[0] + off * n[0], foot[1] + off * n[1], foot[2] + off * n[2]};
                    double res[9], uv[2] = {0, 0};
                    ASSERT_EQ(invert_point_on_rsurface(p, (rsurface*)block.entries()[id].data, INV_TOL, 0, 0, res, uv), 0)
                        << id << " " << u << " " << v << " " << off;
                    EXPECT_NEAR(uv[0], u, 1e-7);
                    EXPECT_NEAR(uv[1], v, 1e-7);
                    EXPECT_LT(dist3(res, foot), 1e-7);
                }
    // Cone: generator from (rho, z) = (1, 0) to (0, 1), unit normal (1, 1) / sqrt 2.
    for (double u : {0.1, 0.4, 0.8})
        for (double v : {0.2, 0.5, 0.8})
            for (double off : {-0.1, 0.3}) {
                const double a = 2 * PI * u, rho = 1 - v + off / std::sqrt(2.0), z = v + off / std::sqrt(2.0);
                const double p[3] = {rho * std::cos(a), rho * std::sin(a), z};
                const double foot[3] = {(1 - v) * std::cos(a), (1 - v) * std::sin(a), v};
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), cone, INV_TOL, 0, 1, res, uv), 0)
                    << u << " " << v << " " << off;
                EXPECT_NEAR(uv[0], u, 1e-7);
                EXPECT_NEAR(uv[1], v, 1e-7);
                EXPECT_LT(dist3(res, foot), 1e-7);
            }
}

// Hard cases on the cone: the apex (a degenerate side), either side of the seam.
TEST(InvertPointOnRsurface, HardCasesOnACone)
{
    TestBlock block;
    const int id = block.add(GCO_RSURFACE, cone_rsurf());
    struct Case {
        const char* name;
        double p[3];
        int use_start;
        double guess[2];
        double u, v;       // expected; u < 0 when any u will do
        double foot[3];
    };
    const double a = 2 * PI * 1e-5;
    const Case cases[] = {
        {"on the apex", {0, 0, 1}, 0, {0, 0}, -1, 1.0, {0, 0, 1}},
        {"on the apex from a start", {0, 0, 1}, 1, {0.3, 0.6}, -1, 1.0, {0, 0, 1}},
        {"below seam", {0.5 * std::cos(-a), 0.5 * std::sin(-a), 0.5}, 0, {0, 0}, 1 - 1e-5, 0.5,
         {0.5 * std::cos(-a), 0.5 * std::sin(-a), 0.5}},
        {"above seam", {0.5 * std::cos(a), 0.5 * std::sin(a), 0.5}, 0, {0, 0}, 1e-5, 0.5,
         {0.5 * std::cos(a), 0.5 * std::sin(a), 0.5}},
        {"across the seam from a start", {0.5 * std::cos(a), 0.5 * std::sin(a), 0.5}, 1, {0.98, 0.5}, 1e-5, 0.5,
         {0.5 * std::cos(a), 0.5 * std::sin(a), 0.5}},
    };
    for (const Case& c : cases) {
        double res[9], uv[2] = {c.guess[0], c.guess[1]};
        ASSERT_EQ(invert_point_on_gco_surface(c.p, block.entries(), id, INV_TOL, c.use_start, 1, res, uv), 0) << c.name;
        if (c.u >= 0) {
            EXPECT_NEAR(std::remainder(uv[0] - c.u, 1.0), 0.0, 1e-7) << c.name;   // u modulo the seam
        }
        EXPECT_NEAR(uv[1], c.v, 1e-7) << c.name;
        EXPECT_LT(dist3(res, c.foot), 1e-7) << c.name;
    }
}

// Start search: a point on curve 2 at 0.35 gets (0.35, 1) although rulings pass nearby; a
// point on a sampled ruling is found there; a point far from everything still gets a start.
TEST(GuessRsurfaceParams, CurvesAndRulings)
{
    rsurface* s = plane_rsurf(0);
    double u, v, d;
    const double on_curve2[3] = {0.7, 3, 1};
    ASSERT_EQ(guess_rsurface_params_of_point(on_curve2, s, &u, &v, &d), 0);
    EXPECT_NEAR(u, 0.35, 1e-12);
    EXPECT_NEAR(v, 1.0, 1e-12);
    EXPECT_NEAR(d, 0.0, 1e-12);
    const double on_ruling[3] = {0.6, 1.2, 0.4};
    ASSERT_EQ(guess_rsurface_params_of_point(on_ruling, s, &u, &v, &d), 0);
    EXPECT_NEAR(u, 0.3, 1e-12);
    EXPECT_NEAR(v, 0.4, 1e-12);
    double res[9], uv[2];
    ASSERT_EQ(invert_point_on_rsurface(on_ruling, s, INV_TOL, 0, 0, res, uv), 0);
    EXPECT_LT(dist3(res, on_ruling), 1e-12);
    const double far[3] = {1e6, 2e6, 0};
    ASSERT_EQ(guess_rsurface_params_of_point(far, s, &u, &v, &d), 0);
    EXPECT_EQ(u, 0.5);
    EXPECT_EQ(v, 0.5);
    free_rsurface(&s);
}

// A curve the sampler cannot read makes the start search fail; the start then comes from the
// surface's B-spline form, and the iteration, which cannot evaluate the curve either, fails
// cleanly (no crash, nothing leaked).
TEST(InvertPointOnRsurface, UnreadableCurveFailsCleanly)
{
    rsurface* s = make_rsurf(0, GCO_PCURVE, make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0),
                             GCO_STRING, make_string({0, 0, 1, 2, 0, 1}));
    pcurve* c = (pcurve*)s->curves[0]->curve;
    c->form = 'x';
    const double p[3] = {1, 0.2, 0.5};
    double res[9], uv[2] = {0, 0}, u, v, d;
    EXPECT_EQ(guess_rsurface_params_of_point(p, s, &u, &v, &d), -1);
    EXPECT_EQ(invert_point_on_rsurface(p, s, INV_TOL, 0, 1, res, uv), -1);
    c->form = 'n';
    free_rsurface(&s);
}

// With jdir 1, (0, 0) lies at the end Q of curve 1 (a quarter arc from P = (1, 0, 0) to
// Q = (0, 1, 0)) and the u derivative points back towards P, scaled by the arc's range pi/2.
TEST(EvalRsurfacePointDerivsAt, ReversedFirstCurve)
{
    const double zero[3] = {0, 0, 0};
    rsurface* s = make_rsurf(1, GCO_CONIC, make_arc(zero, 1.0, 0.0, PI / 2), GCO_STRING,
                             make_string({0, 0, 1, 1, 0, 1}));
    const double uv[2] = {0, 0};
    double out[9];
    ASSERT_EQ(eval_rsurface_point_derivs_at(uv, s, out), 0);
    EXPECT_VEC3_NEAR(out, 0, 1, 0);
    EXPECT_VEC3_NEAR(out + 3, PI / 2, 0, 0);
    EXPECT_VEC3_NEAR(out + 6, 0, -1, 1);
    free_rsurface(&s);
}

// The step rule: a step reversing the previous one with f = -2 c is cut to a quarter; in a
// closed u direction a step beyond umax from umax wraps to umin; degenerate sides clamp.
TEST(LimitSurfaceParamStep, DampingWrapAndClamps)
{
    const double box[4] = {0, 0, 1, 1};
    double uv[2] = {0.5, 0.5};
    limit_surface_param_step(uv, -0.2, 0.0, 0.1, 0.0, 0, 0, 0, box);
    EXPECT_NEAR(uv[0], 0.45, 1e-15);
    double at_end[2] = {1.0, 0.5};
    limit_surface_param_step(at_end, 0.1, 0.0, 0.0, 0.0, 0, 0, 1, box);
    EXPECT_NEAR(at_end[0], 0.1, 1e-15);
    double before_end[2] = {0.95, 0.5};
    limit_surface_param_step(before_end, 0.1, 0.0, 0.0, 0.0, 0, 0, 1, box);
    EXPECT_NEAR(before_end[0], 1.0, 1e-15);
    double clamped[2] = {0.1, 0.9};
    limit_surface_param_step(clamped, -0.3, 0.4, 0.0, 0.0, 1, 2, 0, box);
    EXPECT_EQ(clamped[0], 0.0);
    EXPECT_EQ(clamped[1], 1.0);
    double free_v[2] = {0.1, 0.9};
    limit_surface_param_step(free_v, -0.3, 0.4, 0.0, 0.0, 2, 1, 0, box);
    EXPECT_NEAR(free_v[0], -0.2, 1e-15);
    EXPECT_NEAR(free_v[1], 1.3, 1e-15);
}

} // namespace
