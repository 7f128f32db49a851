// Edge intervals against the angles of the vertices on arcs, on full circles and on pcurves.
#include "brep/validate/edge_interval.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// An edge on an arc of radius 2 about the origin (range start..end) whose vertices lie at the
// angles a0 and a1 (the same vertex when `one_vertex`).
int arc_edge(RepairModel& m, double start, double end, double a0, double a1, bool one_vertex = false)
{
    const double c[3] = {0, 0, 0};
    const int curve = m.add(GCO_CONIC, make_arc(c, 2.0, start, end));
    const int v0 = m.add_vertex(2 * std::cos(a0), 2 * std::sin(a0), 0);
    // With one_vertex the angle a1 is ignored and both ends carry the same vertex id, which is not
    // the same input as two separate vertices at one position.
    const int v1 = one_vertex ? v0 : m.add_vertex(2 * std::cos(a1), 2 * std::sin(a1), 0);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    return m.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
}

} // namespace

TEST(EdgeCurveInterval, ArcsAndCirclesByTheirVertexAngles)
{
    struct Case {
        const char* name;
        double start, end, a0, a1;
        bool one_vertex;
        double want0, want1;
    };
    // In each case the end comes out above the start, and a whole turn is added or taken off where
    // the raw angles do not give that. In the fourth case the vertices lie at 1.0 and .5, so the
    // end becomes .5 + 6.283 = 6.783, past the arc's own end at 4.712. In the fifth the start at
    // 4.398 drops to -1.885 and the end stays at .5. An interval may therefore reach outside the
    // range stored in the conic.
    const Case cases[] = {
        {"arc in order", 0, 1.5 * PI, .25, 1.25, false, .25, 1.25},
        {"full circle on one vertex", 0, TWO_PI, 1.0, 1.0, true, 1.0, 1.0 + TWO_PI},
        {"closed circle, end below start", 0, TWO_PI, 2.0, 1.0, false, 2.0, 1.0 + TWO_PI},
        {"arc, end below start: end moved on", 0, 1.5 * PI, 1.0, .5, false, 1.0, .5 + TWO_PI},
        {"arc, start near the range end: start moved back", 0, 1.5 * PI, 1.4 * PI, .5, false, 1.4 * PI - TWO_PI, .5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        const int e = arc_edge(m, k.start, k.end, k.a0, k.a1, k.one_vertex);
        double interval[2] = {0, 0};
        ASSERT_EQ(get_edge_curve_interval(&m.block, e, interval), 0);
        EXPECT_NEAR(interval[0], k.want0, 1e-9);
        EXPECT_NEAR(interval[1], k.want1, 1e-9);
    }
}

TEST(EdgeCurveInterval, StraightEdgeOnALongerString)
{
    RepairModel m;
    // The string is 4 long and its parameter is a fraction of that length, so the vertices at x =
    // 1 and x = 3 give 1/4 and 3/4, not distances.
    const int curve = m.add(GCO_STRING, make_string({0, 0, 0, 4, 0, 0}));
    const int v0 = m.add_vertex(1, 0, 0), v1 = m.add_vertex(3, 0, 0);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    const int e = m.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
    double interval[2];
    ASSERT_EQ(get_edge_curve_interval(&m.block, e, interval), 0);
    EXPECT_NEAR(interval[0], .25, 1e-12);
    EXPECT_NEAR(interval[1], .75, 1e-12);
}

TEST(EdgeCurveInterval, PcurveTrimIsSwitchedOffAndPutBack)
{
    RepairModel m;
    // A straight degree-1 pcurve from (0,0,0) to (4,0,0) over knots 0..1, trimmed to .5 .. 1.
    pcurve* c = make_nurbs(1, {0, 0, 0, 1, 4, 0, 0, 1}, {0, 1}, 0);
    // On this line x = 4t, so the vertex at x = 1 has t = .25, below the trim start of .5. Only an
    // interval taken over the full knot range can reach it.
    c->trim = 1;
    c->extents[0] = .5;
    c->extents[1] = 1;
    const int curve = m.add(GCO_PCURVE, c);
    const int v0 = m.add_vertex(1, 0, 0), v1 = m.add_vertex(3, 0, 0);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    const int e = m.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
    double interval[2];
    ASSERT_EQ(get_edge_curve_interval(&m.block, e, interval), 0);
    EXPECT_NEAR(interval[0], .25, 1e-6);   // below the trim: the trim was off
    EXPECT_NEAR(interval[1], .75, 1e-6);
    // The call changes the trim state while it works, so the flag and both extents must read as
    // they were set above; a caller that goes on using the curve would otherwise see it untrimmed.
    EXPECT_EQ(c->trim, 1);
    EXPECT_EQ(c->extents[0], .5);
    EXPECT_EQ(c->extents[1], 1);
}

TEST(EdgeCurveInterval, BadIdsFailWithTheWholeCurveInterval)
{
    RepairModel m;
    const int e = arc_edge(m, 0, PI, .5, 1.0);
    const int surface = m.add(GCO_PLANE, create_plane(-1));
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {1, 2};
    const int on_surface = m.add(GCO_EDGE, create_edge(EDGE_IDS, surface, 0, faces, verts));
    const int out_of_block = m.add(GCO_EDGE, create_edge(EDGE_IDS, 9999, 0, faces, verts));
    // In order: an id below zero, one past the block, an entity that is not an edge, an edge whose
    // curve is a plane, and an edge whose curve id is past the block.
    for (int id : {-1, 9999, surface, on_surface, out_of_block}) {
        // The 7s make sure that 0 and -1 are written by the failing call and are not left over
        // from the caller.
        double interval[2] = {7, 7};
        EXPECT_EQ(get_edge_curve_interval(&m.block, id, interval), -1) << id;
        EXPECT_EQ(interval[0], 0);
        EXPECT_EQ(interval[1], -1);
    }
    double interval[2];
    // The sound edge in the same block still succeeds, so the failures above come from the ids and
    // not from the model.
    EXPECT_EQ(get_edge_curve_interval(&m.block, e, interval), 0);
}
