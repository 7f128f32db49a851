// Edge curves trimmed to their vertices on conics, strings and pcurves, closed pcurves cycled
// to start at a point, and pcurves joined end to start.
#include "brep/repair/edge_curve_trim.h"

#include "brep/validate/pcurve_join.h"
#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// One vertex is made when a and b are the same array, since the test compares addresses and not
// coordinates. Two arrays holding equal points would give two coincident vertices and so an edge
// that is not closed on one vertex.
int edge_between(RepairModel& m, int curve_type, void* curve, const double* a, const double* b)
{
    const int v0 = m.add_vertex(a[0], a[1], a[2]);
    const int v1 = (a == b) ? v0 : m.add_vertex(b[0], b[1], b[2]);
    return m.add_edge(curve_type, curve, v0, v1);
}

// The closed unit square traced by a degree-1 pcurve over knots 0 .. 4 from the origin.
pcurve* square_loop()
{
    // Five homogeneous points (x, y, z, weight) carry one knot each, so every side spans one unit
    // of parameter: 2.5 is the middle of the third side, (.5, 1, 0). The last point repeats the
    // first, which closes the loop.
    return make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 3, 4}, 0);
}

// The evaluator works on model entries, so the curve is put into a throwaway model. That model
// gets a copy, which leaves c with the caller, who still has to free it.
void curve_point(const pcurve* c, double t, double* p)
{
    RepairModel m;
    pcurve* source = (pcurve*)c;
    const int id = m.add(GCO_PCURVE, copy_pcurve(&source));
    eval_gco_curve(m.entries(), id, 1, &t, 0, p);
}

} // namespace

TEST(TrimEdgeCurve, ConicAnglesFromTheVertices)
{
    // start and end are the arc's angles before trimming, a0 and a1 the angles of the vertices on
    // it. With one vertex at angle 1 the trimmed range must be a full turn, 1 to 1 + 2 pi, and not
    // collapse to nothing.
    struct Case {
        const char* name;
        double start, end, a0, a1;
        bool one_vertex;
        double want0, want1;
    };
    const Case cases[] = {
        {"full circle on one vertex", 0, TWO_PI, 1.0, 1.0, true, 1.0, 1.0 + TWO_PI},
        {"arc in order", 0, PI, .5, 2.0, false, .5, 2.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        const double c[3] = {0, 0, 0};
        const double a[3] = {3 * std::cos(k.a0), 3 * std::sin(k.a0), 0};
        const double b[3] = {3 * std::cos(k.a1), 3 * std::sin(k.a1), 0};
        // In the closed case b has the coordinates of a but another address, so a itself is passed
        // twice to get a single vertex.
        const int e = edge_between(m, GCO_CONIC, make_arc(c, 3.0, k.start, k.end), a, k.one_vertex ? a : b);
        ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e), 0);
        const conic* cc = m.record<conic>(m.record<edge>(e)->curvid);
        EXPECT_NEAR(cc->start_angle, k.want0, 1e-9);
        EXPECT_NEAR(cc->end_angle, k.want1, 1e-9);
    }
}

TEST(TrimEdgeCurve, StringPointsMoveOntoTheVertices)
{
    RepairModel m;
    const double a[3] = {1, 0, 0}, b[3] = {3, 0, 0};
    // The segment runs from x = 0 to x = 4 and the vertices sit inside it, so both ends have to
    // move inwards, to 1 and 3.
    const int e = edge_between(m, GCO_STRING, make_string({0, 0, 0, 4, 0, 0}), a, b);
    ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e), 0);
    const string* s = m.record<string>(m.record<edge>(e)->curvid);
    EXPECT_VEC3_NEAR(s->sections[0].points[0], 1, 0, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[1], 3, 0, 0);
}

TEST(TrimEdgeCurve, LongerStringKeepsItsInnerPoints)
{
    // A polyline of three points whose vertices lie beyond its ends along its end legs: only
    // its first and last points move onto them, the corner stays.
    RepairModel m;
    const double a[3] = {-0.5, 0, 0}, b[3] = {2, 2.5, 0};
    const int e = edge_between(m, GCO_STRING, make_string({0, 0, 0, 2, 0, 0, 2, 2, 0}), a, b);
    ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e), 0);
    const string* s = m.record<string>(m.record<edge>(e)->curvid);
    ASSERT_EQ(s->sections[0].npoints, 3);
    EXPECT_VEC3_NEAR(s->sections[0].points[0], -0.5, 0, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[1], 2, 0, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[2], 2, 2.5, 0);
}

TEST(TrimEdgeCurve, PcurveAtItsKnotRangeIsLeftUntouched)
{
    RepairModel m;
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    const int e = edge_between(m, GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1}, {0, 1, 2}, 0), a, b);
    ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e), 0);
    // The vertices are the curve's own end points, at parameters 0 and 2, so no trim may be
    // recorded.
    EXPECT_EQ(m.record<pcurve>(m.record<edge>(e)->curvid)->trim, 0);
}

TEST(TrimEdgeCurve, PcurveInsideItsRangeGetsTheVertexParameters)
{
    RepairModel m;
    const double a[3] = {.5, 0, 0}, b[3] = {1.5, 0, 0};
    // Points at x = 0, 1, 2 on knots 0, 1, 2 make x equal to the parameter, so the vertices at .5
    // and 1.5 are also the expected extents.
    const int e = edge_between(m, GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1}, {0, 1, 2}, 0), a, b);
    ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e), 0);
    const pcurve* c = m.record<pcurve>(m.record<edge>(e)->curvid);
    EXPECT_EQ(c->trim, 1);
    EXPECT_NEAR(c->extents[0], .5, 1e-6);
    EXPECT_NEAR(c->extents[1], 1.5, 1e-6);
}

TEST(TrimEdgeCurve, ClosedPcurveWithOneInteriorVertexIsCycledToStartThere)
{
    RepairModel m;
    // This point is halfway up the second side, at parameter 1.5, away from the seam at the
    // origin.
    const double a[3] = {1, .5, 0};
    const int e = edge_between(m, GCO_PCURVE, square_loop(), a, a);
    ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e), 0);
    // The curve id is read after the trim, so the checks follow whatever curve the edge refers to
    // by then.
    const int curve = m.record<edge>(e)->curvid;
    double ends[6];
    ASSERT_EQ(get_gco_curve_end_points(m.entries(), curve, ends), 0);
    EXPECT_NEAR(ends[0], 1, 1e-6);
    EXPECT_NEAR(ends[1], .5, 1e-6);
    EXPECT_NEAR(ends[3], 1, 1e-6);
    EXPECT_NEAR(ends[4], .5, 1e-6);
    double start = 0, end = 0;
    // Only the length of the range is checked, which leaves open the parameter at which the cycled
    // curve starts.
    ASSERT_EQ(get_gco_curve_extents(m.entries(), curve, &start, &end), 0);
    EXPECT_NEAR(end - start, 4, 1e-6);   // one full period
}

TEST(TrimEdgeCurve, OpenPcurveWithVerticesInReverseOrderIsRefused)
{
    RepairModel m;
    // On this curve x is the parameter, so the edge would run from 1.5 down to .5, and an open
    // curve has no seam to pass through.
    const double a[3] = {1.5, 0, 0}, b[3] = {.5, 0, 0};
    const int e = edge_between(m, GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1}, {0, 1, 2}, 0), a, b);
    EXPECT_EQ(trim_edge_curve_to_vertices(&m.block, e), -1);
    // Ids that name no edge are refused too: a negative one, one far beyond the few entries here,
    // and that of a vertex.
    EXPECT_EQ(trim_edge_curve_to_vertices(&m.block, -1), -1);
    EXPECT_EQ(trim_edge_curve_to_vertices(&m.block, 99999), -1);
    EXPECT_EQ(trim_edge_curve_to_vertices(&m.block, m.record<edge>(e)->vertid[0]), -1);
}

TEST(ReseatClosedPcurve, OnePeriodFromThePoint)
{
    pcurve* loop = square_loop();
    // The points are the seam itself (parameter 0 and also 4), one inside the last side (3.75) and
    // a corner on an inner knot (2).
    const double points[][3] = {{0, 0, 0}, {0, .25, 0}, {1, 1, 0}};
    for (const auto& p : points) {
        pcurve* out = nullptr;
        // The same loop serves each point, so the call must leave it intact; the result is a
        // separate curve that the test frees.
        ASSERT_EQ(reseat_closed_pcurve_at_point(loop, p, &out), 0);
        ASSERT_NE(out, nullptr);
        double ends[6];
        get_pcurve_end_points(out, ends);
        EXPECT_NEAR(ends[0], p[0], 1e-6);
        EXPECT_NEAR(ends[1], p[1], 1e-6);
        EXPECT_NEAR(ends[3], p[0], 1e-6);
        EXPECT_NEAR(ends[4], p[1], 1e-6);
        free_pcurve(&out);
    }
    pcurve* open = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 1}, 0);
    pcurve* out = nullptr;
    const double p[3] = {.5, 0, 0};
    // The point lies on the segment, at parameter .5, so the refusal comes from the curve being
    // open.
    EXPECT_EQ(reseat_closed_pcurve_at_point(open, p, &out), -1);
    EXPECT_EQ(out, nullptr);
    free_pcurve(&open);
    free_pcurve(&loop);
}

TEST(JoinPcurves, EndToStartOrRefused)
{
    pcurve* a = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 1}, 0);
    // b starts where a ends. The next two each break one condition: far starts .001 away, and quad
    // starts at the right point but has degree 2.
    pcurve* b = make_nurbs(1, {1, 0, 0, 1, 1, 1, 0, 1}, {0, 1}, 0);
    pcurve* far = make_nurbs(1, {1.001, 0, 0, 1, 1, 1, 0, 1}, {0, 1}, 0);
    pcurve* quad = make_nurbs(2, {1, 0, 0, 1, 1, .5, 0, 1, 1, 1, 0, 1}, {0, 0, 1, 1}, 0);
    pcurve* joined = nullptr;
    ASSERT_EQ(join_pcurves(a, b, &joined), 0);
    // The shared point is stored once, 2 + 2 - 1 = 3, and b's knots 0 .. 1 move on to 1 .. 2.
    // Parameter 1.5 is therefore the middle of b, (1, .5, 0).
    ASSERT_EQ(joined->npoints, 3);
    const double want_knots[3] = {0, 1, 2};
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(joined->knots[i], want_knots[i]);
    double p[3];
    curve_point(joined, 1.5, p);
    EXPECT_VEC3_NEAR(p, 1, .5, 0);
    free_pcurve(&joined);
    EXPECT_EQ(join_pcurves(a, far, &joined), -1);
    EXPECT_EQ(joined, nullptr);
    EXPECT_EQ(join_pcurves(a, quad, &joined), -1);
    // Joining leaves its inputs with the test, whether it succeeds or is refused.
    for (pcurve* c : {a, b, far, quad}) free_pcurve(&c);
}
