// Edge joining at vertices of two edges after the sewing: collinear strings become one, a
// vertex off the line or a bend is left, and pcurves are moved together and joined.
#include "brep/repair/sew_edge_join.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_common.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A cubic pcurve of n control points from a to b, the interior ones on the chord lifted by
// `lift` (times the unit normal `up`).
pcurve* chord_pcurve(const double* a, const double* b, int n, double lift = 0)
{
    // Each control point takes four doubles, x, y, z and a weight of 1, so the curve is
    // non-rational.
    std::vector<double> poles;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        // The end points are never lifted, so the curve starts exactly at a and ends exactly at b;
        // with lift 0 all points lie evenly spaced on the chord.
        const double l = (i == 0 || i == n - 1) ? 0 : lift;
        poles.insert(poles.end(), {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]) + l, a[2] + t * (b[2] - a[2]), 1});
    }
    // Three equal knots at each end and single ones between give n + 2 knots: n = 4 yields 0 0 0 1
    // 1 1, n = 8 yields 0 0 0 1 2 3 4 5 5 5. The parameter range is therefore 0 to n - 3, and n
    // must be at least 4.
    std::vector<double> knots(3, 0);
    for (int i = 1; i < n - 3; ++i) knots.push_back(i);
    knots.insert(knots.end(), 3, n - 3);
    return make_nurbs(3, poles, knots, 0);
}

// One plane face: A(0,0) -> V -> B(10,0) -> C(10,10) -> D(0,10); the two bottom edges meet at V.
struct join_face {
    // Block ids, not pointers: e0 runs from A to V and e1 from V to B, so V is the vertex a join
    // would remove.
    int a, v, b, e0, e1, face, body;
};

// The caller picks V's position and both bottom curves, so each test sets how far the two edges
// are from joining.
join_face build_join_face(RepairModel& m, const double* v, int type0, void* c0, int type1, void* c1)
{
    join_face j;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, w[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, w));
    j.a = m.add_vertex(0, 0, 0), j.v = m.add_vertex(v[0], v[1], v[2]), j.b = m.add_vertex(10, 0, 0);
    const int c = m.add_vertex(10, 10, 0), d = m.add_vertex(0, 10, 0);
    j.e0 = m.add_edge(type0, c0, j.a, j.v);
    j.e1 = m.add_edge(type1, c1, j.v, j.b);
    const int bc = m.add_line_edge(j.b, c), cd = m.add_line_edge(c, d), da = m.add_line_edge(d, j.a);
    // All five uses run forwards round the square, with e0 and e1 consecutive at V.
    j.face = m.add_face(plane, {{{j.e0, 1}, {j.e1, 1}, {bc, 1}, {cd, 1}, {da, 1}}});
    j.body = m.add_solid({j.face});
    return j;
}

}  // namespace

TEST(JoinEdgesAtTwoEdgeVertices, CollinearStringsBecomeOneStraightString)
{
    RepairModel m;
    // V lies .005 off the chord from A to B, half the tolerance.
    const double tol = .01, v[3] = {5, .5 * tol, 0};
    const join_face j = build_join_face(m, v, GCO_STRING, make_string({0, 0, 0, 5, .5 * tol, 0}), GCO_STRING,
                                        make_string({5, .5 * tol, 0, 10, 0, 0}));
    // The curve id has to be read now, because the join frees e1's entry.
    const int c1 = m.edge_of(j.e1)->curvid;
    ASSERT_EQ(join_edges_at_two_edge_vertices(&m.block, 1, &j.v, tol), 0);
    for (int id : {j.e1, c1, j.v}) {
        EXPECT_EQ(m.block.items[id].he_id, -999) << id;
        EXPECT_EQ(m.block.items[id].header, nullptr) << id;
    }
    const edge* e0 = m.edge_of(j.e0);
    EXPECT_EQ(e0->vertid[0], j.a);
    EXPECT_EQ(e0->vertid[1], j.b);
    const string* s = m.record<string>(e0->curvid);
    // Two points mean that V's own point was dropped, leaving the straight chord from A to B.
    ASSERT_EQ(s->sections[0].npoints, 2);
    EXPECT_EQ(s->sections[0].points[0][0], 0);
    EXPECT_EQ(s->sections[0].points[1][0], 10);
    EXPECT_EQ(s->sections[0].points[1][1], 0);
    // The face had five uses; e1's is gone and e0's covers the whole bottom side.
    EXPECT_EQ(m.face_of(j.face)->nedges[0], 4);
}

TEST(JoinEdgesAtTwoEdgeVertices, VerticesThatMustStayAreLeft)
{
    const double tol = .01;
    const double off_line[3] = {5, 2 * tol, 0}, at_middle[3] = {5, 0, 0};
    // .1745 radians is 10 degrees, so the second cubic leaves V at that angle to the first.
    const double a[3] = {0, 0, 0}, bent[3] = {5 + 5 * std::cos(.1745), 5 * std::sin(.1745), 0};
    struct stay_case {
        const char* name;
        const double* v;
        int type0, type1;
        void* c0;
        void* c1;
        const char* trace;
    };
    const stay_case cases[] = {
        {"strings with the vertex 2 tol off the line", off_line, GCO_STRING, GCO_STRING,
         make_string({0, 0, 0, 5, 2 * tol, 0}), make_string({5, 2 * tol, 0, 10, 0, 0}), " string join failure \n"},
        {"cubics meeting at 10 degrees", at_middle, GCO_PCURVE, GCO_PCURVE, chord_pcurve(a, at_middle, 4),
         chord_pcurve(at_middle, bent, 4), nullptr},
        {"cubic and quadratic", at_middle, GCO_PCURVE, GCO_PCURVE, chord_pcurve(a, at_middle, 4),
         make_nurbs(2, {5, 0, 0, 1, 7.5, 0, 0, 1, 10, 0, 0, 1}, {0, 0, 1, 1}, 0), nullptr},
    };
    // A fresh model for each case keeps its block state independent of the others.
    for (const stay_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const join_face j = build_join_face(m, c.v, c.type0, c.c0, c.type1, c.c1);
        const std::string before = block_state(m);
        ProgressCapture capture;
        sew_trace_flag = 1;
        // Leaving the vertex alone is a normal outcome, so the call still returns 0. A failed
        // EXPECT does not leave the test, so the global trace flag is reset in either case.
        EXPECT_EQ(join_edges_at_two_edge_vertices(&m.block, 1, &j.v, tol), 0);
        sew_trace_flag = 0;
        EXPECT_EQ(block_state(m), before);
        // Only the string case expects a message; for the pcurves an unchanged block is the whole
        // check.
        if (c.trace) {
            EXPECT_NE(capture.text().find(c.trace), std::string::npos) << capture.text();
        }
    }
}

TEST(JoinPcurveEdgesAtVertex, SecondCurveMovesOntoTheFirstAndTheyJoin)
{
    // C0 ends at V = (5, 0, 0); C1 (8 points) starts .004 above it. Joined at C1's start, its
    // points 0 and 1 move by the gap, 2 and 3 by a half and a quarter of it.
    RepairModel m;
    const double tol = .01, a[3] = {0, 0, 0}, v[3] = {5, 0, 0}, start1[3] = {5, .004, 0}, b[3] = {10, 0, 0};
    const join_face j = build_join_face(m, v, GCO_PCURVE, chord_pcurve(a, v, 4), GCO_PCURVE, chord_pcurve(start1, b, 8));
    // The comparison below needs C1's points as they were before the join moved them, hence a copy
    // that the test frees itself.
    pcurve* before = copy_pcurve((pcurve**)&m.block.items[m.edge_of(j.e1)->curvid].data);
    // End 1 of C0 meets end 0 of C1, and params gives the matching parameter on each curve.
    const int curves[2] = {m.edge_of(j.e0)->curvid, m.edge_of(j.e1)->curvid}, ends[2] = {1, 0};
    const double params[2] = {1, 0};
    ASSERT_EQ(join_pcurve_edges_at_vertex(&m.block, j.v, curves, ends, params, tol), 0);
    const pcurve* joined = m.record<pcurve>(curves[0]);
    // The point at V is shared, so it counts once: 11 points, with C1's point i at index 3 + i.
    ASSERT_EQ(joined->npoints, 4 + 8 - 1);
    // Moving points 0 and 1 equally keeps C1's start tangent direction. C1's point 2 was at y =
    // .004 * 5/7 = .002857 and drops by .002 to .000857.
    const double moved[8] = {1, 1, .5, .25, 0, 0, 0, 0};
    for (int i = 1; i < 8; ++i)
        EXPECT_NEAR(joined->points[3 + i][1], before->points[i][1] - .004 * moved[i], 1e-12) << i;
    EXPECT_EQ(m.edge_of(j.e0)->vertid[1], j.b);
    EXPECT_EQ(m.block.items[j.v].he_id, -999);
    free_pcurve(&before);
}
