#include "geom/eval/inversion/curve_inversion.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const double CENTRE[3] = {1, -2, 3};

struct ConicDeleter {
    void operator()(conic* c) const { free_conic(&c); }
};
using ConicPtr = std::unique_ptr<conic, ConicDeleter>;

// Arc of radius 2 about CENTRE in a tilted plane, from 0.5 to 2.5 radians.
ConicPtr tilted_arc(double start = 0.5, double end = 2.5)
{
    const double x[3] = {0, 1, 0}, n[3] = {1, 0, 0};
    return ConicPtr(make_arc(CENTRE, 2.0, start, end, x, n));
}

TEST(InvertPointOnArc, RoundTripsAndPointsOffTheCircleGoToTheRadialFoot)
{
    ConicPtr arc = tilted_arc();
    for (double t : {0.5, 1.0, 1.7, 2.5}) {
        double p[3];
        eval_conic_points(arc.get(), 1, &t, 0, p);
        double foot[3], param, dist;
        ASSERT_EQ(invert_point_on_arc(arc.get(), p, foot, &param, &dist), 0);
        EXPECT_NEAR(param, t, 1e-12);
        EXPECT_LT(dist, 1e-12);
        // A point 0.7 outside and 0.5 inside the circle, and 0.3 off the arc's plane: the foot
        // is the circle point at the same angle, at distance sqrt(dr^2 + h^2).
        for (double scale : {1.35, 0.75}) {
            const double q[3] = {CENTRE[0] + 0.3, CENTRE[1] + scale * (p[1] - CENTRE[1]),
                                 CENTRE[2] + scale * (p[2] - CENTRE[2])};
            ASSERT_EQ(invert_point_on_arc(arc.get(), q, foot, &param, &dist), 0);
            EXPECT_NEAR(param, t, 1e-12);
            EXPECT_NEAR(dist3(foot, p), 0, 1e-12);
            const double dr = 2.0 * (scale - 1.0);
            EXPECT_NEAR(dist, std::sqrt(dr * dr + 0.09), 1e-12);
        }
    }
}

TEST(InvertPointOnArc, HardCases)
{
    double foot[3], param, dist;
    // On the axis: the start angle and the start point.
    {
        ConicPtr arc = tilted_arc();
        const double q[3] = {CENTRE[0] + 5, CENTRE[1], CENTRE[2]};
        ASSERT_EQ(invert_point_on_arc(arc.get(), q, foot, &param, &dist), 0);
        EXPECT_DOUBLE_EQ(param, 0.5);
        double s[3], t = 0.5;
        eval_conic_points(arc.get(), 1, &t, 0, s);
        EXPECT_LT(dist3(foot, s), 1e-12);
    }
    // A quarter arc: 0.3 beyond its end on the circle is still accepted (slack 0.2 w), far
    // from the circle in the same direction fails.
    {
        ConicPtr arc(make_arc(CENTRE, 2.0, 0.0, PI / 2));
        const double a = PI / 2 + 0.3;
        const double on[3] = {CENTRE[0] + 2 * std::cos(a), CENTRE[1] + 2 * std::sin(a), CENTRE[2]};
        ASSERT_EQ(invert_point_on_arc(arc.get(), on, foot, &param, &dist), 0);
        EXPECT_NEAR(param, a, 1e-12);
        const double far[3] = {CENTRE[0] + 3 * std::cos(a), CENTRE[1] + 3 * std::sin(a), CENTRE[2]};
        EXPECT_EQ(invert_point_on_arc(arc.get(), far, foot, &param, &dist), -1);
    }
    // Opposite direction on the arc: the foot lies on the far side of the centre.
    {
        ConicPtr arc(make_arc(CENTRE, 2.0, 0.0, 1.0));
        const double a = 0.5 + PI;
        const double q[3] = {CENTRE[0] + 0.5 * std::cos(a), CENTRE[1] + 0.5 * std::sin(a), CENTRE[2]};
        ASSERT_EQ(invert_point_on_arc(arc.get(), q, foot, &param, &dist), 0);
        EXPECT_NEAR(param, 0.5, 1e-12);
        EXPECT_NEAR(dist, 2.5, 1e-12);
    }
    // Closed circle across the wrap: an arc from 5 to 5 + 2 pi; the angle 0.2 maps to 0.2 + 2 pi.
    {
        ConicPtr arc(make_arc(CENTRE, 2.0, 5.0, 5.0 + 2 * PI));
        const double q[3] = {CENTRE[0] + 2 * std::cos(0.2), CENTRE[1] + 2 * std::sin(0.2), CENTRE[2]};
        ASSERT_EQ(invert_point_on_arc(arc.get(), q, foot, &param, &dist), 0);
        EXPECT_NEAR(param, 0.2 + 2 * PI, 1e-12);
        EXPECT_LT(dist, 1e-12);
    }
}

// Checks that the foot is the nearest point of the conic over its range (with dense samples)
// and that P - foot is perpendicular to the curve.
void expect_nearest_on_conic(const conic* c, const double* p, const double* foot, double param,
                             double dist, double lo, double hi)
{
    double cd[6];
    eval_conic_points_derivs(c, 1, &param, 0, cd);
    EXPECT_LT(dist3(cd, foot), 1e-9);
    EXPECT_NEAR(dist, dist3(p, foot), 1e-12);
    const double d[3] = {p[0] - foot[0], p[1] - foot[1], p[2] - foot[2]};
    const double tl = std::sqrt(cd[3] * cd[3] + cd[4] * cd[4] + cd[5] * cd[5]);
    EXPECT_NEAR((d[0] * cd[3] + d[1] * cd[4] + d[2] * cd[5]) / tl, 0.0, 1e-6);
    for (int k = 0; k <= 2000; k++) {
        double t = lo + k * (hi - lo) / 2000, q[3];
        eval_conic_points(c, 1, &t, 0, q);
        EXPECT_GE(dist3(p, q), dist - 1e-9) << "sample " << t;
    }
}

TEST(InvertPointOnConicIter, RoundTripsAndOffCurvePointsOnEveryForm)
{
    const double vtx[3] = {0.5, -1.0, 0.25};
    struct Case { char form; double a, b, s, e; };
    const Case cases[] = {
        {'e', 3.0, 1.5, 0.0, 2 * PI},
        {'e', 3.0, 1.5, 0.3, 2.0},
        {'h', 2.0, 1.0, -1.0, 1.2},
        {'p', 0.8, 0.0, -2.0, 3.0},
    };
    for (const Case& cs : cases) {
        ConicPtr c(make_conic(cs.form, vtx, 0.4, cs.a, cs.b, cs.s, cs.e));
        for (int k = 0; k <= 6; k++) {
            double t = cs.s + k * (cs.e - cs.s) / 6, cd[6];
            eval_conic_points_derivs(c.get(), 1, &t, 0, cd);
            double foot[3], param, dist;
            ASSERT_EQ(invert_point_on_conic(c.get(), cd, foot, &param, &dist), 0) << cs.form << t;
            EXPECT_LT(dist, 1e-6) << cs.form << " " << t;
            // Offset along the in-plane normal (the conic lies in a plane z = const, identity
            // frame) by a little: the foot stays at t.
            const double tl = std::hypot(cd[3], cd[4]);
            const double off = 0.05;
            const double q[3] = {cd[0] - off * cd[4] / tl, cd[1] + off * cd[3] / tl, cd[2] + 0.1};
            ASSERT_EQ(invert_point_on_conic_iter_tol(c.get(), q, 1e-9, foot, &param, &dist), 0)
                << cs.form << " " << t;
            expect_nearest_on_conic(c.get(), q, foot, param, dist, cs.s, cs.e);
        }
    }
}

TEST(InvertPointOnConicIter, EllipticArcWhoseIterateLeavesTheRangeIsSolvedOnTheFullTurn)
{
    const double vtx[3] = {0, 0, 0};
    ConicPtr c(make_conic('e', vtx, 0.0, 3.0, 1.0, 0.0, 0.5));
    // A point near the opposite side of the ellipse: the iteration leaves the short arc's
    // range and the foot is found on the full ellipse, perpendicular to it.
    const double q[3] = {-3.2, -0.1, 0};
    double foot[3], param, dist;
    ASSERT_EQ(invert_point_on_conic(c.get(), q, foot, &param, &dist), 0);
    expect_nearest_on_conic(c.get(), q, foot, param, dist, 0.25 - PI, 0.25 + PI);
}

TEST(InvertPointOnGcoCurve, DispatchesByTypeAndRefusesOthers)
{
    TestBlock block;
    const int arc = block.add(GCO_CONIC, make_arc(CENTRE, 1.0, 0, PI));
    const int str = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    double foot[3], param, dist;
    const double q[3] = {CENTRE[0], CENTRE[1] + 3, CENTRE[2]};
    ASSERT_EQ(invert_point_on_gco_curve(block.entries(), arc, q, foot, &param, &dist), 0);
    EXPECT_NEAR(param, PI / 2, 1e-12);
    EXPECT_NEAR(dist, 2.0, 1e-12);
    const double r[3] = {0.25, 1, 0};
    ASSERT_EQ(invert_point_on_gco_curve(block.entries(), str, r, foot, &param, &dist), 0);
    EXPECT_NEAR(param, 0.25, 1e-12);
    const int pl = block.add(GCO_PLANE, create_plane(-1));
    EXPECT_EQ(invert_point_on_gco_curve(block.entries(), pl, r, foot, &param, &dist), -1);
    ConicPtr bad(make_arc(CENTRE, 1.0, 0, PI));
    bad->form = 'x';
    EXPECT_EQ(invert_point_on_curve_tol(bad.get(), GCO_CONIC, q, 1e-6, foot, &param, &dist), -1);
    EXPECT_EQ(invert_point_on_conic(bad.get(), q, foot, &param, &dist), -1);
}

struct StringDeleter {
    void operator()(string* s) const { free_string(&s); }
};

TEST(InvertPointOnString, SegmentsJointsAndEnds)
{
    // An L: (0,0,0) -> (2,0,0) -> (2,2,0).
    std::unique_ptr<string, StringDeleter> s(make_string({0, 0, 0, 2, 0, 0, 2, 2, 0}));
    struct Case { double p[3]; double param; double dist; };
    const Case cases[] = {
        {{0.5, 0.3, 0}, 0.25, 0.3},        // abeam the first segment
        {{1.8, 1.0, 0}, 1.5, 0.2},         // abeam the second
        {{3, -1, 0}, 1.0, std::sqrt(2.0)}, // outside the convex joint: the joint itself
        {{-1, 0.5, 0}, -0.5, 0.5},         // before the start: extrapolated
        {{2.5, 3, 0}, 2.5, 0.5},           // beyond the end: extrapolated
    };
    for (const Case& c : cases) {
        double foot[3], param, dist;
        ASSERT_EQ(invert_point_on_string(s.get(), c.p, foot, &param, &dist), 0);
        EXPECT_NEAR(param, c.param, 1e-12) << c.p[0] << "," << c.p[1];
        EXPECT_NEAR(dist, c.dist, 1e-12) << c.p[0] << "," << c.p[1];
        EXPECT_NEAR(dist3(foot, c.p), dist, 1e-12);
        double q[3];
        eval_string_points(s.get(), 1, &param, 0, q);
        EXPECT_LT(dist3(q, foot), 1e-12);
    }
    // Two sections, (0,0,0)-(1,0,0) and (5,0,0)-(6,0,0): segment indices run on over the
    // sections, and the ends are not extrapolated.
    const double sec1[6] = {0, 0, 0, 1, 0, 0}, sec2[6] = {5, 0, 0, 6, 0, 0};
    std::unique_ptr<string, StringDeleter> two(create_string(
        STRING_OP_SEGMENT_ARRAY, sec1, STRING_OP_SEGMENT_ARRAY, sec2, STRING_OP_END));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->nsections, 2);
    {
        double foot[3], param, dist;
        const double on2[3] = {5.5, 1, 0};
        ASSERT_EQ(invert_point_on_string(two.get(), on2, foot, &param, &dist), 0);
        EXPECT_NEAR(param, 1.5, 1e-12);
        EXPECT_NEAR(dist, 1.0, 1e-12);
        const double beyond[3] = {8, 0.5, 0};
        // Beyond the last point of a multi-section string no segment qualifies.
        EXPECT_EQ(invert_point_on_string(two.get(), beyond, foot, &param, &dist), -1);
    }
    std::unique_ptr<string, StringDeleter> empty(make_string({}));
    double foot[3], param, dist;
    const double p[3] = {0, 0, 0};
    EXPECT_EQ(invert_point_on_string2(empty.get(), p, foot, &param, &dist), -1);
}

} // namespace
