#include "geom/eval/inversion/curve_intersection.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/pcurve_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const double TOL = 1e-7;

struct ConicDel {
    void operator()(conic* c) const { free_conic(&c); }
};
struct StringDel {
    void operator()(string* s) const { free_string(&s); }
};

// Crossings of the line y = 0.5 with the unit circle: (+-sqrt(3)/2, 0.5) at the angles pi/6
// and 5 pi/6; the line runs from (-2, 0.5) to (2, 0.5).
const double ROOT3_2 = 0.8660254037844386;

TEST(IntersectCurvesNearPoint, LineAndCircleMeetAtTheClosedFormCrossing)
{
    const double centre[3] = {0, 0, 0};
    std::unique_ptr<conic, ConicDel> arc(make_arc(centre, 1.0, 0.0, PI));
    std::unique_ptr<string, StringDel> line(make_string({-2, 0.5, 0, 2, 0.5, 0}));
    PcurvePtr circle = half_circle_nurbs();
    struct Case {
        std::string name;
        void* a;
        int type_a;
        void* b;
        int type_b;
        double start[3];
        double x;        // expected crossing's x (y is 0.5)
    };
    const Case cases[] = {
        {"arc with a string line", arc.get(), GCO_CONIC, line.get(), GCO_STRING, {0.8, 0.55, 0}, ROOT3_2},
        {"string line with an arc", line.get(), GCO_STRING, arc.get(), GCO_CONIC, {-0.8, 0.45, 0}, -ROOT3_2},
        {"circle pcurve with a string line", circle.get(), GCO_PCURVE, line.get(), GCO_STRING, {0.9, 0.4, 0}, ROOT3_2},
        {"string line with a circle pcurve", line.get(), GCO_STRING, circle.get(), GCO_PCURVE, {-0.7, 0.6, 0.1}, -ROOT3_2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double x[3] = {k.start[0], k.start[1], k.start[2]};
        double ta = -99;
        ASSERT_EQ(intersect_curves_near_point(k.a, k.type_a, k.b, k.type_b, x, TOL, &ta), 0);
        EXPECT_NEAR(x[0], k.x, 1e-6);
        EXPECT_NEAR(x[1], 0.5, 1e-6);
        EXPECT_NEAR(x[2], 0.0, 1e-6);
        // The parameter on curve A names the crossing.
        double at[3];
        if (k.type_a == GCO_CONIC) {
            EXPECT_NEAR(ta, k.x > 0 ? PI / 6 : 5 * PI / 6, 1e-6);
        } else if (k.type_a == GCO_STRING) {
            EXPECT_NEAR(ta, (k.x + 2) / 4, 1e-6);   // fraction along the only segment
        } else {
            ASSERT_EQ(eval_pcurve_nurbs_points((pcurve*)k.a, 1, &ta, 0, at), 0);
            EXPECT_NEAR(at[0], k.x, 1e-6);
            EXPECT_NEAR(at[1], 0.5, 1e-6);
        }
    }
}

// Two straight pcurves crossing at a small angle: y = 0 and a line rising 0.05 per unit
// through (1, 0).
TEST(IntersectCurvesNearPoint, PcurvesCrossingAtASmallAngle)
{
    PcurvePtr axis = straight_cubic();
    PcurvePtr slanted = polynomial_pcurve(PCURVE_BEZIER, 1, {-1, -0.1, 0, 1, 3, 0.1, 0, 1});
    double x[3] = {1.3, 0.02, 0};
    double ta = -1;
    ASSERT_EQ(intersect_curves_near_point(axis.get(), GCO_PCURVE, slanted.get(), GCO_PCURVE, x, TOL, &ta), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-6);
    EXPECT_NEAR(x[1], 0.0, 1e-7);
    EXPECT_NEAR(ta, 1.0 / 3, 1e-6);

    // Parallel lines never cross: the tangent of curve A runs along the line.
    PcurvePtr parallel = polynomial_pcurve(PCURVE_BEZIER, 1, {0, 1, 0, 1, 3, 1, 0, 1});
    double y[3] = {1.0, 0.5, 0};
    EXPECT_EQ(intersect_curves_near_point(axis.get(), GCO_PCURVE, parallel.get(), GCO_PCURVE, y, TOL, &ta), -1);
}

TEST(IntersectCurvesNearPoint, UnsupportedSecondCurves)
{
    PcurvePtr axis = straight_cubic();
    std::unique_ptr<string, StringDel> polyline(make_string({0, -1, 0, 1, 1, 0, 2, -1, 0}));
    point* pt = create_point(POINT_XYZ, 1.0, 0.0, 0.0);
    double x[3] = {1, 0, 0}, ta;
    EXPECT_EQ(intersect_curves_near_point(axis.get(), GCO_PCURVE, polyline.get(), GCO_STRING, x, TOL, &ta), -1);
    EXPECT_EQ(intersect_curves_near_point(axis.get(), GCO_PCURVE, pt, GCO_POINT, x, TOL, &ta), -1);
    free_point(&pt);
}

TEST(IntersectLineWithCurveStep, CrossesAnArcOrRefusesATangentLine)
{
    const double centre[3] = {0, 0, 0};
    std::unique_ptr<conic, ConicDel> arc(make_arc(centre, 2.0, 0.0, PI));
    struct Case {
        const char* name;
        double point[3], dir[3], start[3];
        int result;
        double angle;
    };
    const Case cases[] = {
        // x = 1 meets the circle of radius 2 at 60 degrees.
        {"vertical line", {1, -5, 0}, {0, 3, 0}, {1.1, 1.6, 0}, 0, PI / 3},
        {"slanted line through the centre", {0, 0, 0}, {1, 1, 0}, {1.3, 1.5, 0}, 0, PI / 4},
        // y = 2 touches the circle at its top, where the tangent runs along the line.
        {"tangent line", {-3, 2, 0}, {1, 0, 0}, {0.01, 2.3, 0}, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double x[3] = {k.start[0], k.start[1], k.start[2]}, t = 0;
        ASSERT_EQ(intersect_line_with_curve_step(arc.get(), GCO_CONIC, k.point, k.dir, x, TOL, &t), k.result);
        if (k.result != 0)
            continue;
        EXPECT_NEAR(t, k.angle, 1e-6);
        EXPECT_NEAR(x[0], 2 * std::cos(k.angle), 1e-6);
        EXPECT_NEAR(x[1], 2 * std::sin(k.angle), 1e-6);
    }
}

} // namespace
