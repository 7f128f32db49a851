#include "geom/eval/inversion/tcylinder_inversion.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/message_printers.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const double SQRT_HALF = std::sqrt(0.5);
const double INV_TOL = 1e-9;

// A tabulated cylinder of the curve (taken over) along the directrix (taken over), v from 0
// to 2 over the directrix.
tcylinder* make_tcyl(int type, void* curve, string* directrix)
{
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 2.0, GCO_STRING, &directrix, type, &curve);
    free_string(&directrix);
    free_record(type, curve);
    return t;
}

string* z_directrix()
{
    return make_string({1, 2, 3, 1, 2, 7});
}

conic* unit_circle(double start = 0.0, double end = 2 * PI)
{
    const double zero[3] = {0, 0, 0};
    return make_arc(zero, 1.0, start, end);
}

// Quarter of the unit circle as a rational quadratic pcurve, parameter 0..1.
pcurve* rational_quarter_circle()
{
    return make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, SQRT_HALF, 0, 1, 0, 1}, {0, 0, 1, 1}, 1);
}

// Each generator kind: conic (circle, ellipse), string (polyline) and pcurve (cubic), swept
// along a slanted directrix. Every (u, v) of a grid is evaluated, inverted without a start
// guess and found again (u modulo the period of the closed circle).
TEST(InvertPointOnTcylinder, RoundTripsOnEveryGeneratorKind)
{
    const double zero[3] = {0, 0, 0};
    struct Kind {
        const char* name;
        std::function<tcylinder*()> make;
        std::vector<double> us;
        double period;
    };
    const std::vector<Kind> kinds = {
        {"circle", [] { return make_tcyl(GCO_CONIC, unit_circle(), make_string({0, 0, 0, 0.5, 0.2, 3})); },
         {0.0, 0.4, 2.0, 3.5, 6.0}, 2 * PI},
        {"ellipse", [&] { return make_tcyl(GCO_CONIC, make_conic('e', zero, 0.3, 2.0, 1.0, 0.0, PI), z_directrix()); },
         {0.2, 1.0, 2.9}, 0.0},
        {"polyline", [] { return make_tcyl(GCO_STRING, make_string({0, 0, 0, 1, 0, 0, 2, 1, 0, 2, 2, 0.5}), z_directrix()); },
         {0.3, 0.7, 1.5, 2.6}, 0.0},
        {"cubic pcurve", [] { return make_tcyl(GCO_PCURVE, make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 1, 1, 3, 1, 0, 1, 4, 0, 1, 1}, {0, 0, 0, 1, 2, 2, 2}, 0), z_directrix()); },
         {0.1, 0.7, 1.0, 1.4, 1.9}, 0.0},
        {"rational pcurve", [] { return make_tcyl(GCO_PCURVE, rational_quarter_circle(), z_directrix()); },
         {0.05, 0.5, 0.95}, 0.0},
    };
    for (const Kind& kind : kinds) {
        TestBlock block;
        const int id = block.add(GCO_TCYLINDER, kind.make());
        for (double u : kind.us)
            for (double v : {0.0, 0.6, 1.7}) {
                const double uv0[2] = {u, v};
                double p[9];
                ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv0, p), 0);
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, INV_TOL, 0, 1, res, uv), 0)
                    << kind.name << " " << u << " " << v;
                double du = uv[0] - u;
                if (kind.period > 0)
                    du = std::remainder(du, kind.period);
                EXPECT_NEAR(du, 0.0, 1e-6) << kind.name << " " << u << " " << v;
                EXPECT_NEAR(uv[1], v, 1e-6) << kind.name << " " << u << " " << v;
                EXPECT_LT(dist3(res, p), 1e-7) << kind.name;
            }
    }
}

// A tabulated cylinder of a circle (radius 1 about (1, 2), along z from 3 to 7, v 0..2) is a
// circular cylinder: a point at angle a, radial offset off and height h has its foot at the
// same angle and height, u = a and v = (h - 3) / 2. The quarter circle as a rational pcurve
// gives the same feet with u its own parameter. A point more than twice the radius from the
// axis makes the plain steps overshoot for ever; the iso-curve walk of the dispatcher then
// finds the foot.
TEST(InvertPointOnTcylinder, OffSurfacePointsInvertToTheRadialFoot)
{
    TestBlock block;
    const int circle = block.add(GCO_TCYLINDER, make_tcyl(GCO_CONIC, unit_circle(), z_directrix()));
    const int quarter = block.add(GCO_TCYLINDER, make_tcyl(GCO_PCURVE, rational_quarter_circle(), z_directrix()));
    for (double a : {0.2, 0.9, 1.4, 3.0, 5.0})
        for (double off : {-0.4, 0.3, 2.0})
            for (double h : {3.0, 4.2, 6.9}) {
                const double p[3] = {1 + (1 + off) * std::cos(a), 2 + (1 + off) * std::sin(a), h};
                const double foot[3] = {1 + std::cos(a), 2 + std::sin(a), h};
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), circle, INV_TOL, 0, 1, res, uv), 0)
                    << a << " " << off << " " << h;
                EXPECT_NEAR(std::remainder(uv[0] - a, 2 * PI), 0.0, 1e-7);
                EXPECT_NEAR(uv[1], (h - 3) / 2, 1e-7);
                EXPECT_LT(dist3(res, foot), 1e-7);
                if (a > PI / 2)
                    continue;
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), quarter, INV_TOL, 0, 0, res, uv), 0)
                    << "quarter " << a << " " << off << " " << h;
                EXPECT_LT(dist3(res, foot), 1e-7) << "quarter " << a << " " << off;
                EXPECT_NEAR(uv[1], (h - 3) / 2, 1e-7);
            }
}

// Hard cases on the circular cylinder above: the axis, the seam, the closure wrap, the bounds.
TEST(InvertPointOnTcylinder, HardCases)
{
    TestBlock block;
    const int id = block.add(GCO_TCYLINDER, make_tcyl(GCO_CONIC, unit_circle(), z_directrix()));
    tcylinder* t = (tcylinder*)block.entries()[id].data;
    struct Case {
        const char* name;
        double p[3];
        int use_start;
        double guess[2];
        int use_closure;
        double u, v;   // expected
    };
    const double eps = 1e-9;
    const Case cases[] = {
        // Just below and just above the seam: u stays on its side.
        {"below seam", {1 + std::cos(-1e-4), 2 + std::sin(-1e-4), 5}, 0, {0, 0}, 1, 2 * PI - 1e-4, 1},
        {"above seam", {1 + std::cos(1e-4), 2 + std::sin(1e-4), 5}, 0, {0, 0}, 1, 1e-4, 1},
        // A step that crosses the end of the closed circle continues from its start...
        {"wrap with closure", {1 + std::cos(0.1), 2 + std::sin(0.1), 4}, 1, {2 * PI - 0.05, 0.5}, 1, 0.1, 0.5},
        // ... and runs on past the end without closure.
        {"no wrap without closure", {1 + std::cos(0.1), 2 + std::sin(0.1), 4}, 1, {2 * PI - 0.05, 0.5}, 0, 2 * PI + 0.1, 0.5},
        // Beyond the directrix: v is not clamped to the bounds.
        {"beyond high bound", {1 + 2 * std::cos(1.0), 2 + 2 * std::sin(1.0), 9}, 0, {0, 0}, 1, 1.0, 3.0},
        {"below low bound", {1, 3.5, 1}, 0, {0, 0}, 1, PI / 2, -1.0},
    };
    for (const Case& c : cases) {
        double res[9], uv[2] = {c.guess[0], c.guess[1]};
        ASSERT_EQ(invert_point_on_tcylinder(c.p, t, eps, c.use_start, c.use_closure, res, uv), 0) << c.name;
        EXPECT_NEAR(uv[0], c.u, 1e-7) << c.name;
        EXPECT_NEAR(uv[1], c.v, 1e-7) << c.name;
    }
    // A point on the axis: every point of the circle at its height is a foot, at distance 1.
    const double on_axis[3] = {1, 2, 5};
    double res[9], uv[2] = {0, 0};
    ASSERT_EQ(invert_point_on_tcylinder(on_axis, t, eps, 0, 1, res, uv), 0);
    EXPECT_NEAR(dist3(res, on_axis), 1.0, 1e-12);
    EXPECT_NEAR(res[2], 5.0, 1e-12);
}

// A generator with a crease (a quadratic pcurve with a double knot at 1, a V with its corner
// at (2, 0)): a point below the corner has its foot on the crease, where the steps keep
// running into the span limit; the parameters are then put on the knot.
TEST(InvertPointOnTcylinder, FootOnACreaseIsSnappedOntoTheKnot)
{
    TestBlock block;
    pcurve* vee = make_nurbs(2, {0, 2, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1, 4, 2, 0, 1},
                             {0, 0, 1, 1, 2, 2}, 0);
    const int id = block.add(GCO_TCYLINDER, make_tcyl(GCO_PCURVE, vee, make_string({0, 0, 0, 0, 0, 4})));
    const double p[3] = {2, -1, 1};
    double res[9], uv[2] = {0, 0};
    ASSERT_EQ(invert_point_on_tcylinder(p, (tcylinder*)block.entries()[id].data, 1e-9, 0, 0, res, uv), 0);
    EXPECT_NEAR(uv[0], 1.0, 1e-9);
    EXPECT_NEAR(uv[1], 0.5, 1e-6);
    EXPECT_NEAR(res[0], 2.0, 1e-9);
    EXPECT_NEAR(res[1], 0.0, 1e-9);
}

// A directrix of three points is refused with its counts before any step.
TEST(InvertPointOnTcylinder, ThreePointDirectrixIsRefused)
{
    TestBlock block;
    const int id = block.add(GCO_TCYLINDER, make_tcyl(GCO_CONIC, unit_circle(), make_string({0, 0, 0, 0, 0, 1, 0, 0, 2})));
    const double p[3] = {1, 0, 0.5};
    double res[9], uv[2] = {0, 0};
    ProgressCapture capture;
    EXPECT_EQ(invert_point_on_tcylinder(p, (tcylinder*)block.entries()[id].data, 1e-9, 0, 0, res, uv), -1);
    EXPECT_EQ(capture.text(), "  Tcyl unsupported directrix definition nsegs 1 nlocs 3\n");
}

} // namespace
