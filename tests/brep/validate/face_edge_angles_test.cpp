// Corner angles of face loops against the known angles of wedges, the opening test of sharp
// corners, degenerate entries in the loop and the opposite-parameter rule of arcs.
#include "brep/validate/face_edge_angles.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A wedge face: the triangle A = (0, 0, 0), B = (len, 0, 0), C = len (cos w, sin w, 0), whose
// corner at A (entry 0) is w.
struct Wedge {
    RepairModel m;
    int face_id = -1;
    int edges[3];
    Wedge(double w, double len)
    {
        const int a = m.add_vertex(0, 0, 0);
        const int b = m.add_vertex(len, 0, 0);
        // Rounded to 1e-12 so that a right angle is exactly one.
        const double cx = std::round(std::cos(w) * 1e12) / 1e12, cy = std::round(std::sin(w) * 1e12) / 1e12;
        const int c = m.add_vertex(len * cx, len * cy, 0);
        edges[0] = m.add_line_edge(a, b);
        edges[1] = m.add_line_edge(b, c);
        edges[2] = m.add_line_edge(a, c);   // used against its direction, from c to a
        face_id = m.add_face(0, {{{edges[0], 1}, {edges[1], 1}, {edges[2], -1}}});
    }
};

} // namespace

TEST(FaceEdgeAngle, CornersOfKnownWedges)
{
    struct Case {
        const char* name;
        double w, len, tol;
        int want_opens;
    };
    const double a = .01;
    const Case cases[] = {
        {"right angle, no opening test", PI / 2, 1.0, a, 0},
        {"30 degrees, long edges open", PI / 6, 10 * a, a, 1},
        // Edges of 1.5 a: stepping 3 a along one is clamped at its far end, 1.5 a sin 30 = .75 a
        // from the other.
        {"30 degrees, edges of 1.5 a stay closed", PI / 6, 1.5 * a, a, 0},
        {"60 degrees without a tolerance", PI / 3, 1.0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Wedge f(k.w, k.len);
        double angle = -1;
        int opens = -7;
        ASSERT_EQ(compute_face_edge_angle(f.m.entries(), f.face_id, 0, k.tol, &angle, &opens), 0);
        EXPECT_NEAR(angle, k.w, 1e-9);
        EXPECT_EQ(opens, k.want_opens);
    }
}

TEST(FaceEdgeAngle, StraightOnAndTurningBack)
{
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(1, 0, 0), c = m.add_vertex(2, 0, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c);
    // a -> b -> c -> back to a: at b the loop runs straight on; at c it turns back.
    const int ac = m.add_line_edge(a, c);
    const int f = m.add_face(0, {{{ab, 1}, {bc, 1}, {ac, -1}}});
    double angle = -1;
    ASSERT_EQ(compute_face_edge_angle(m.entries(), f, 1, 0, &angle, nullptr), 0);
    EXPECT_NEAR(angle, PI, 1e-9);
    ASSERT_EQ(compute_face_edge_angle(m.entries(), f, 2, 0, &angle, nullptr), 0);
    EXPECT_NEAR(angle, 0, 1e-6);
}

TEST(FaceEdgeAngle, DegenerateEntriesAndThePlaceholderList)
{
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(1, 0, 0), c = m.add_vertex(0, 1, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), ca = m.add_line_edge(c, a);
    // A degenerate use between b-c and c-a: c-a measures against b-c (pi / 4 at c).
    const int f = m.add_face(0, {{{ab, 1}, {bc, 1}, {0, 1}, {ca, 1}}, {{-a, 1}}});
    double angle = -1;
    ASSERT_EQ(compute_face_edge_angle(m.entries(), f, 3, 0, &angle, nullptr), 0);
    EXPECT_NEAR(angle, PI / 4, 1e-9);
    EXPECT_EQ(compute_face_edge_angle(m.entries(), f, 2, 0, &angle, nullptr), -1);
    EXPECT_EQ(compute_face_edge_angle(m.entries(), f, 4, 0, &angle, nullptr), -1);
    double angles[5];
    ASSERT_EQ(get_face_edge_angles(m.entries(), f, 0, angles), 0);
    EXPECT_NEAR(angles[0], PI / 2, 1e-9);
    EXPECT_NEAR(angles[1], PI / 4, 1e-9);
    EXPECT_EQ(angles[2], TWO_PI);
    EXPECT_NEAR(angles[3], PI / 4, 1e-9);
    EXPECT_EQ(angles[4], TWO_PI);   // the vertex loop

    // Two non-edge entries in a row before an edge: no predecessor within reach.
    const int g = m.add_face(0, {{{ab, 1}, {bc, 1}, {0, 1}, {0, 1}, {ca, 1}}});
    EXPECT_EQ(compute_face_edge_angle(m.entries(), g, 4, 0, &angle, nullptr), -1);
}

TEST(InvertPointOnCurveInArc, OppositeParameterInsideTheArc)
{
    RepairModel m;
    const double o[3] = {0, 0, 0};
    // Upper half circle of radius 2; a point below the centre projects to the lower half.
    const int arc = m.add(GCO_CONIC, make_arc(o, 2, 0, PI));
    const double p[3] = {0, -1, 0};
    double foot[3], t = 0, d = 0;
    ASSERT_EQ(invert_point_on_curve_in_arc(m.entries(), arc, p, foot, &t, &d), 0);
    EXPECT_NEAR(t, PI / 2, 1e-9);
    EXPECT_NEAR(foot[1], 2, 1e-9);
    EXPECT_NEAR(d, 3, 1e-9);
}
