/*
 * Checks, mostly from tables of cases, the helpers that cross two 2D lines, recognise uv curves of
 * constant u or v, fit a cubic through points with tangents, and measure the angle between two
 * edges at a vertex. Expected values come from the case row or are worked out again in the test
 * from the line equations, the Hermite basis or the circle. Curves that a test receives are freed
 * by that test. The joint angle test also depends on the shared units_factor, which it sets to 1
 * while its cases run.
 */
#include "geom/eval/uvspace/curve_on_surface_utils.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

namespace {

TEST(Intersect2dLines, CrossingsAndRefusals)
{
    struct Case {
        const char* what;
        double a[2], b[2], c[2], d[2];
        // Expected return value: 1 when a crossing is computed, 0 when a line is too short or the
        // two directions are too close to parallel.
        int found;
        // r runs along a to b and s along c to d, with 0 and 1 at the given points. The lines are
        // unbounded, so values outside 0..1 count as found: in the third row s = -0.4 gives y = 0
        // - 0.4 * 5 = -2.
        double r, s, x, y;
    } cases[] = {
        {"perpendicular inside both", {0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, 0.5, 0.5, 1, 0},
        {"beyond both ends", {0, 0}, {1, 0}, {3, 2}, {3, 1}, 1, 3, 2, 3, 0},
        {"before both starts", {0, 0}, {1, 1}, {-2, 0}, {-2, 5}, 1, -2, -0.4, -2, -2},
        {"sine below .001", {0, 0}, {1, 0}, {0, 1}, {1, 1.0009}, 0, 0, 0, 0, 0},
        {"sine just above .001", {0, 0}, {1, 0}, {0, 1}, {1, 1.0011}, 1, 0, 0, 0, 0},
        {"first line too short", {0, 0}, {9e-6, 0}, {1, -1}, {1, 1}, 0, 0, 0, 0, 0},
        {"second line too short", {0, 0}, {1, 0}, {1, 1}, {1, 1 + 9e-6}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The start value -7 occurs in no row, so a refused case can show that r was left
        // untouched.
        double r = -7, s = -7, x = -7, y = -7;
        ASSERT_EQ(intersect_2d_lines(c.a, c.b, c.c, c.d, &r, &s, &x, &y), c.found) << c.what;
        if (!c.found) {
            EXPECT_EQ(r, -7) << c.what;
            continue;
        }
        // Whatever the case, the crossing lies on both lines at the given parameters.
        EXPECT_NEAR(x, c.a[0] + r * (c.b[0] - c.a[0]), 1e-9) << c.what;
        EXPECT_NEAR(y, c.a[1] + r * (c.b[1] - c.a[1]), 1e-9) << c.what;
        EXPECT_NEAR(x, c.c[0] + s * (c.d[0] - c.c[0]), 1e-9) << c.what;
        EXPECT_NEAR(y, c.c[1] + s * (c.d[1] - c.c[1]), 1e-9) << c.what;
        // A row with r and s both 0 lists no expected crossing. For the sine just above .001, y =
        // 1 + 0.0011 s meets y = 0 at s of about -909.09, which only the on-both-lines checks
        // above cover.
        if (c.r != 0 || c.s != 0) {
            EXPECT_NEAR(r, c.r, 1e-12) << c.what;
            EXPECT_NEAR(s, c.s, 1e-12) << c.what;
            EXPECT_NEAR(x, c.x, 1e-12) << c.what;
            EXPECT_NEAR(y, c.y, 1e-12) << c.what;
        }
    }
}

TEST(PcurveIsoDirection, KindsValuesAndRuns)
{
    struct Case {
        const char* what;
        std::vector<double> uv;   // poles (u, v)
        double origin[3];
        int kind;
        // For kind 1 value is the constant u and start and end are v; for kind 2 the roles swap.
        // The curve's origin is included: poles at v = 3 with origin (10, 1) give value 4 and a
        // run from 10 to 12.
        double value, start, end;
    } cases[] = {
        {"constant u running down", {0.5, 2, 0.500005, 1.5, 0.5, 1}, {0, 0, 0}, 1, 0.5, 2, 1},
        {"constant v with origin", {0, 3, 1, 3, 2, 3}, {10, 1, 0}, 2, 4, 10, 12},
        {"neither", {0, 0, 1, 1}, {0, 0, 0}, 0, 0, 0, 0},
        {"drifting 2e-5 in u", {0.5, 0, 0.50002, 1}, {0, 0, 0}, 0, 0, 0, 0},
        // All poles within 1e-5 of one point: the end displacement decides.
        {"collapsed, moving 1e-6 in u only", {0, 0, 1e-6, 0}, {0, 0, 0}, 2, 0, 0, 1e-6},
        {"collapsed, moving 1e-6 in v only", {0, 0, 0, 1e-6}, {0, 0, 0}, 1, 0, 0, 1e-6},
        {"collapsed, moving both ways", {0, 0, 1e-6, 1e-6}, {0, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> poles;
        std::vector<double> knots;
        const int n = (int)c.uv.size() / 2;
        for (int i = 0; i < n; i++) {
            poles.insert(poles.end(), {c.uv[2 * i], c.uv[2 * i + 1], 0, 1});
            // A curve here has npoints + degree - 1 knots, so degree 1 needs exactly one knot per
            // pole.
            knots.push_back(i);
        }
        pcurve* pc = make_nurbs(1, poles, knots, 0, c.origin);
        int kind = -1;
        double value = -9, start = -9, end = -9;
        pcurve_iso_direction(pc, &kind, &value, &start, &end);
        EXPECT_EQ(kind, c.kind) << c.what;
        // With kind 0 there is no iso line, so the other three outputs are not checked.
        if (c.kind) {
            EXPECT_NEAR(value, c.value, 1e-12) << c.what;
            EXPECT_NEAR(start, c.start, 1e-12) << c.what;
            EXPECT_NEAR(end, c.end, 1e-12) << c.what;
        }
        free_pcurve(&pc);
    }
}

// With two points the fit is the cubic Hermite segment: its points match the Hermite basis.
TEST(FitCubicPcurveHermite, TwoPointsGiveTheHermiteSegment)
{
    // The parameters start at 0.5 on purpose, to show that the fit moves its range to start at 0:
    // 0.5..2.5 becomes 0..2.
    const double p[6] = {1, 2, 3, 4, 0, -1}, t[6] = {3, 3, 0, 0, -6, 2}, params[2] = {0.5, 2.5};
    pcurve* c = nullptr;
    ASSERT_EQ(fit_cubic_pcurve_hermite(p, t, params, 2, &c), 0);
    ASSERT_EQ(c->degree, 3);
    ASSERT_EQ(c->npoints, 4);
    EXPECT_EQ(c->extents[1], 2.0);
    const double h = 2.0;
    for (double s : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        double q = s * h, out[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(c, 1, &q, 0, out), 0);
        // The basis is defined on 0..1 while the tangents are derivatives per unit of parameter,
        // so the sum below scales h10 and h11 by the interval length h.
        const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
        const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(out[k], h00 * p[k] + h10 * h * t[k] + h01 * p[3 + k] + h11 * h * t[3 + k], 1e-12) << s;
    }
    free_pcurve(&c);
    // A single point spans no interval and is refused.
    EXPECT_EQ(fit_cubic_pcurve_hermite(p, t, params, 1, &c), -1);
}

// Points of a circle with their tangents: the fit runs through the end points and stays
// close to the circle between them.
TEST(FitCubicPcurveHermite, SamplesOfAnArcStayOnTheArc)
{
    const int n = 9;
    const double r = 3.0, sweep = PI;
    std::vector<double> pts, tans, params;
    for (int i = 0; i < n; i++) {
        const double a = sweep * i / (n - 1);
        pts.insert(pts.end(), {r * std::cos(a), r * std::sin(a), 1.0});
        // These are the exact derivatives of the points by the angle, and the angle is also the
        // parameter. Tangents of another length would not match the parameter spacing and would
        // bend the fit away from the arc.
        tans.insert(tans.end(), {-r * std::sin(a), r * std::cos(a), 0.0});
        params.push_back(a);
    }
    pcurve* c = nullptr;
    ASSERT_EQ(fit_cubic_pcurve_hermite(pts.data(), tans.data(), params.data(), n, &c), 0);
    // One pole per sample plus two: 9 samples give 11 poles, just as 2 points gave 4 above.
    EXPECT_EQ(c->npoints, n + 2);
    double ends[6], range[2] = {0.0, sweep};
    // Both ends are evaluated in one call, so ends[0..2] holds the start and ends[3..5] the end.
    ASSERT_EQ(eval_pcurve_nurbs_points(c, 2, range, 0, ends), 0);
    EXPECT_VEC3_NEAR(ends, r, 0, 1);
    EXPECT_NEAR(ends[3], -r, 1e-12);
    EXPECT_NEAR(ends[4], 0, 1e-12);
    // 40 steps over 8 sample intervals test four parameters inside each interval as well as the
    // samples themselves.
    for (int k = 0; k <= 40; k++) {
        double q = sweep * k / 40, out[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(c, 1, &q, 0, out), 0);
        EXPECT_NEAR(std::hypot(out[0], out[1]), r, 0.02 * r) << q;
        EXPECT_NEAR(out[2], 1.0, 1e-12);
    }
    free_pcurve(&c);
}

// Two straight edges meeting at a vertex: the angle of their tangents there.
TEST(EdgeJointAngle, AngleBetweenEdgesAtTheirVertex)
{
    struct Case {
        // Far end of edge b, whose direction is end_b - v. For (2, 2, 0) that is (1, 1, 0), at pi
        // / 4 to the +x direction of edge a.
        double end_b[3];
        double angle;
    } cases[] = {
        // Straight on gives 0, turning back towards the start of edge a gives 3 pi / 4.
        {{1, 2, 0}, PI / 2}, {{2, 1, 0}, 0.0}, {{0, 0, 0}, 3 * PI / 4}, {{2, 2, 0}, PI / 4}, {{1, 1, 1}, PI / 2},
    };
    const double saved_units = units_factor;
    units_factor = 1.0;
    for (const Case& c : cases) {
        TestBlock block;
        const double v[3] = {1, 1, 0};
        // Edge a runs (0,1,0) -> v, edge b v -> end_b.
        const int sa = block.add(GCO_STRING, make_string({0, 1, 0, 1, 1, 0}));
        const int sb = block.add(GCO_STRING, make_string({1, 1, 0, c.end_b[0], c.end_b[1], c.end_b[2]}));
        const int32_t faces[2] = {-1, -1}, va[2] = {0, 3}, vb[2] = {3, 0};
        const int ea = block.add(GCO_EDGE, create_edge(EDGE_IDS, sa, 0, faces, va));
        const int eb = block.add(GCO_EDGE, create_edge(EDGE_IDS, sb, 0, faces, vb));
        const int32_t edges[2] = {ea, eb};
        // Added after the edges because the vertex record takes their ids.
        const int vid = block.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, v, -1, 2, edges));
        double angle = -1;
        ASSERT_EQ(edge_joint_angle(block.entries(), vid, ea, eb, &angle), 0);
        // Edge a arrives along +x; the angle is the one between the two curves' directions.
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.end_b[0] << " " << c.end_b[1];
        EXPECT_EQ(edge_joint_angle(block.entries(), sa, ea, eb, &angle), -1);   // not a vertex
        EXPECT_EQ(edge_joint_angle(block.entries(), vid, sa, eb, &angle), -1);  // not an edge
    }
    units_factor = saved_units;
}

}  // namespace
