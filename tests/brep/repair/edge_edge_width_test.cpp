// Edge-edge widths of a spike of known width, of a square whose edges leave each other, and
// the loop neighbours they are measured against.
#include "brep/repair/edge_edge_width.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(EdgeEdgeWidth, SpikeAlongItsNeighbour)
{
    // A (0, 0) -> B (10, 0) -> C (0, .002) -> A: BC runs back along AB. Its samples end .1 % short
    // of C, at (.01, .001998), the farthest from AB.
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(10, 0, 0), c = m.add_vertex(0, .002, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), ca = m.add_line_edge(c, a);
    const int f = m.add_face(0, {{{ab, 1}, {bc, 1}, {ca, 1}}});
    const double tol = .01;
    double w = -1;
    ASSERT_EQ(measure_edge_edge_width(&m.block, f, 1, tol, &w), 0);
    EXPECT_NEAR(w, .002 * .999, 1e-12);
    // AB against BC at B: its sample nearest A, (.01, 0), lies farthest from the line BC.
    ASSERT_EQ(measure_edge_edge_width(&m.block, f, 0, tol, &w), 0);
    const double dx = -10, dy = .002;
    EXPECT_NEAR(w, std::fabs(dx * (0 - 0) - dy * (.01 - 10)) / std::sqrt(dx * dx + dy * dy), 1e-12);
    // Wider than the tolerance: 2 tol.
    ASSERT_EQ(measure_edge_edge_width(&m.block, f, 1, .001, &w), 0);
    EXPECT_EQ(w, .002);
    // No entry; an entry without an edge.
    ASSERT_EQ(measure_edge_edge_width(&m.block, f, -1, tol, &w), 0);
    EXPECT_EQ(w, 0);
    const int g = m.add_face(0, {{{ab, 1}, {0, 1}, {bc, 1}, {ca, 1}}});
    EXPECT_EQ(measure_edge_edge_width(&m.block, g, 1, tol, &w), -1);
}

TEST(EdgeEdgeWidth, SquareEdgesLeaveTheirNeighbours)
{
    RepairModel m;
    const cube_ids cube = build_cube(m, 1.0, CUBE_PLANES);
    const face* f = m.face_of(cube.faces[0]);
    for (int l = 0; l < f->nedges[0]; ++l) {
        SCOPED_TRACE(l);
        double w = -1;
        ASSERT_EQ(measure_edge_edge_width(&m.block, cube.faces[0], l, .01, &w), 0);
        EXPECT_EQ(w, .02);
    }
}

TEST(LoopNeighbourEdge, NeighboursByLoopOrder)
{
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(1, 0, 0), c = m.add_vertex(0, 1, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), ca = m.add_line_edge(c, a);
    // The triangle A -> B -> C -> A with a degenerate entry between AB and BC.
    const int f = m.add_face(0, {{{ab, 1}, {0, 1}, {bc, 1}, {ca, 1}}});
    int n = -1;
    ASSERT_EQ(find_loop_neighbour_edge(&m.block, f, bc, b, &n), 0);
    EXPECT_EQ(n, ab);   // past the degenerate entry
    ASSERT_EQ(find_loop_neighbour_edge(&m.block, f, ab, b, &n), 0);
    EXPECT_EQ(n, bc);
    ASSERT_EQ(find_loop_neighbour_edge(&m.block, f, ab, a, &n), 0);
    EXPECT_EQ(n, ca);   // wrapping to the last entry
    EXPECT_EQ(find_loop_neighbour_edge(&m.block, f, ab, c, &n), -1);
    // A single-edge loop is its own neighbour.
    const double o[3] = {0, 0, 0};
    const int s = m.add_vertex(2, 0, 0);
    const int circle = m.add_edge(GCO_CONIC, make_arc(o, 2, 0, TWO_PI), s, s);
    const int g = m.add_face(0, {{{circle, 1}}});
    ASSERT_EQ(find_loop_neighbour_edge(&m.block, g, circle, s, &n), 0);
    EXPECT_EQ(n, circle);
}

TEST(FaceSplitDomains, FigureOfEightTouchingAtOneVertex)
{
    // Two counter-clockwise lobes on the plane z = 0 touching at O: O -> (2, -1) -> (2, 1) -> O,
    // then O -> (-2, 1) -> (-2, -1) -> O. The face has no curvelist: one is made and freed.
    RepairModel m;
    const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, x, y));
    const int o = m.add_vertex(0, 0, 0), p1 = m.add_vertex(2, -1, 0), p2 = m.add_vertex(2, 1, 0);
    const int p3 = m.add_vertex(-2, 1, 0), p4 = m.add_vertex(-2, -1, 0);
    const int e[6] = {m.add_line_edge(o, p1), m.add_line_edge(p1, p2), m.add_line_edge(p2, o),
                      m.add_line_edge(o, p3), m.add_line_edge(p3, p4), m.add_line_edge(p4, o)};
    const int f = m.add_face(plane, {{{e[0], 1}, {e[1], 1}, {e[2], 1}, {e[3], 1}, {e[4], 1}, {e[5], 1}}});
    int e1 = 0, e2 = 0, v = 0;
    ASSERT_EQ(find_face_split_domains(&m.block, f, &e1, &e2, &v), 1);
    EXPECT_EQ(e1, e[3]);
    EXPECT_EQ(e2, e[0]);
    EXPECT_EQ(v, o);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m.face_of(f)->curvelist[k], nullptr);
    // A square passes no vertex twice.
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    EXPECT_EQ(find_face_split_domains(&m.block, c.faces[0], &e1, &e2, &v), 0);
}
