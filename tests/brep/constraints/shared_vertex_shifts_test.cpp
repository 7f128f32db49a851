// Vertex shifts along iso edges of a plane (free, fixed and curve-held vertices) and the conic
// identity test; the plane section of a cylinder rewritten into an edge conic.
#include "brep/constraints/shared_vertex_shifts.h"

#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds tiny models whose answers are known in closed form, runs the constraint code on them and
// compares coordinates, conic sizes and vertex records. The shift tests share one fixture: it puts
// a plane, a line edge and two vertices into an entity block, plus the edge and vertex tables that
// refer to them. A test may then mark the first vertex as held before making the call. Results are
// read back from the same block and tables, since the code under test edits them in place. The
// section test builds its own block with a cylinder and a tilted plane.
TEST(SameConic, TellsEqualFromReversedAndResized)
{
    const double c[3] = {1, 2, 3}, down[3] = {0, 0, -1};
    conic* a = make_arc(c, 2.0, 0.1, 1.5);
    conic* same = make_arc(c, 2.0, 0.1, 1.5);
    // Same centre, radius and angles as the first arc; only the normal is flipped, so a mismatch
    // here comes from direction alone.
    conic* reversed = make_arc(c, 2.0, 0.1, 1.5, X, down);
    conic* bigger = make_arc(c, 2.1, 0.1, 1.5);
    EXPECT_EQ(same_conic(a, same, 1e-6), 1);
    EXPECT_EQ(same_conic(a, reversed, 1e-6), 0);
    EXPECT_EQ(same_conic(a, bigger, 1e-6), 0);
    same->hminor = 0.7;   // not read for arcs
    EXPECT_EQ(same_conic(a, same, 1e-6), 1);
    conic* e1 = make_conic('e', O, 0.0, 3.0, 1.0, 0, 1);
    conic* e2 = make_conic('e', O, 0.0, 3.0, 1.1, 0, 1);
    EXPECT_EQ(same_conic(e1, e2, 1e-6), 0);
    // The minor half axes differ by 0.1, so the same pair fails at 1e-6 and passes at 0.2: the
    // last argument is the tolerance on size.
    EXPECT_EQ(same_conic(e1, e2, 0.2), 1);
    for (conic* k : {a, same, reversed, bigger, e1, e2}) free_conic(&k);
}

// A plane z = 0 (u = x, v = y), an edge along a constant-u line between two vertices, and an
// optional holding curve.
struct IsoEdge {
    TestBlock b;
    int plane_id, curve, edge_id, v0, v1;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    // Entities go in by dependency: the edge record needs the ids of its curve and vertices, so
    // those are added first.
    IsoEdge(const double* p0, const double* p1)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        plane_id = b.add(22, fixture_plane(O, X, Y));
        curve = b.add(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}));
        const int32_t none[1] = {0};
        v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
        const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
        edge_id = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
        // The pair {0, 1} holds positions in the vertices table, whereas the edge entity made
        // above stores block ids. Both must name the same vertices in the same order.
        edges.push_back(edge_data{edge_id, {0, 1}, {plane_id, -1}, 5, {5, 0}, {0, 0}, {0, 0}, 0});
        // Value initialisation leaves ctype at 0, the free state; tests that want a held vertex
        // set ctype and its references afterwards.
        vertex_data d0{}, d1{};
        d0.vertex_id = v0;
        d1.vertex_id = v1;
        vertices = {d0, d1};
    }
    // Takes a block id, not a table index, and reads the stored point, so it shows the position
    // after a shift.
    const double* pos(int v) { return ((vertex*)b.entries()[v].data)->org; }
};

TEST(ShiftConstrainedVertices, FreeVerticesMeetAtTheMeanIsoLine)
{
    const double p0[3] = {1.0, 0, 0.1}, p1[3] = {1.2, 2, -0.05};
    IsoEdge m(p0, p1);
    // Deliberately not the mean: the ends lie at x = 1.0 and 1.2, so the result 1.1 shows that the
    // incoming value is replaced.
    double iso = 1.05;
    ASSERT_EQ(shift_constrained_vertices(m.b.entries(), m.plane_id, 0, 1, &iso, "test", m.edges.data(), m.vertices.data()), 0);
    EXPECT_NEAR(iso, 1.1, 1e-12);
    // The heights 0.1 and -0.05 drop to the plane while y, the position along the edge, is kept.
    EXPECT_VEC3_NEAR(m.pos(m.v0), 1.1, 0.0, 0.0);
    EXPECT_VEC3_NEAR(m.pos(m.v1), 1.1, 2.0, 0.0);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(m.vertices[k].ctype, 1);
        // A vertex that was free is now tied to the edge's curve, with end value 0 at the start
        // and 1 at the end.
        EXPECT_EQ(m.vertices[k].fix_ref1, m.curve);
        EXPECT_EQ(m.vertices[k].fix_end1, (double)k);
    }
}

TEST(ShiftConstrainedVertices, FixedStartSetsTheIsoValue)
{
    const double p0[3] = {1.0, 0, 0}, p1[3] = {1.2, 2, 0.3};
    IsoEdge m(p0, p1);
    // With the start held at x = 1.0, averaging no longer applies: the iso value goes from 1.1 to
    // 1.0 and only the other vertex moves.
    m.vertices[0].ctype = 2;
    double iso = 1.1;
    ASSERT_EQ(shift_constrained_vertices(m.b.entries(), m.plane_id, 0, 1, &iso, "test", m.edges.data(), m.vertices.data()), 0);
    EXPECT_NEAR(iso, 1.0, 1e-12);
    EXPECT_VEC3_NEAR(m.pos(m.v0), 1.0, 0.0, 0.0);
    EXPECT_VEC3_NEAR(m.pos(m.v1), 1.0, 2.0, 0.0);
    EXPECT_EQ(m.vertices[0].ctype, 2);
    EXPECT_EQ(m.vertices[1].ctype, 1);
}

TEST(ShiftConstrainedVertices, CurveCrossingAtSixtyDegreesMovesTheVertexToTheCrossing)
{
    const double p0[3] = {1.0, 0, 0}, p1[3] = {1.2, 2, 0};
    IsoEdge m(p0, p1);
    const double s = std::sin(M_PI / 3), c = std::cos(M_PI / 3);
    // The holder passes through the first vertex along (sin 60, cos 60), which is 60 degrees from
    // the edge's y direction, so the two lines have one clear crossing.
    const int holder = m.b.add(3, make_string({1.0 - s, -c, 0, 1.0 + s, c, 0}));
    m.vertices[0].ctype = 1;
    m.vertices[0].fix_ref1 = holder;
    double iso = 1.1;
    ASSERT_EQ(shift_constrained_vertices(m.b.entries(), m.plane_id, 0, 1, &iso, "test", m.edges.data(), m.vertices.data()), 0);
    EXPECT_NEAR(iso, 1.1, 1e-12);
    // The holding line y = (x - 1) cot 60 at x = 1.1.
    EXPECT_NEAR(m.pos(m.v0)[0], 1.1, 1e-9);
    // About 0.0577: moving 0.1 in x along the holder also raises y, so the vertex slides on its
    // curve instead of shifting straight across.
    EXPECT_NEAR(m.pos(m.v0)[1], 0.1 * c / s, 1e-9);
    // The vertex was held by one curve; the edge's curve becomes its second reference and ctype
    // goes from 1 to 3.
    EXPECT_EQ(m.vertices[0].ctype, 3);
    EXPECT_EQ(m.vertices[0].fix_ref2, m.curve);
    EXPECT_EQ(m.vertices[0].fix_end2, 0.0);
    // A holding curve along the edge keeps its vertex.
    const double q0[3] = {1.0, 0, 0}, q1[3] = {1.0, 2, 0};
    IsoEdge n(q0, q1);
    // Parallel to the edge and lying on it, so there is no single crossing point to move to; the
    // vertex stays put but still ends with ctype 3.
    const int along = n.b.add(3, make_string({1.0, -1, 0, 1.0, 1, 0}));
    n.vertices[0].ctype = 1;
    n.vertices[0].fix_ref1 = along;
    double iso2 = 1.0;
    ASSERT_EQ(shift_constrained_vertices(n.b.entries(), n.plane_id, 0, 1, &iso2, "test", n.edges.data(), n.vertices.data()), 0);
    EXPECT_VEC3_NEAR(n.pos(n.v0), 1.0, 0.0, 0.0);
    EXPECT_EQ(n.vertices[0].ctype, 3);
}

TEST(PlaneSectionEdges, TiltedPlaneRewritesTheEdgeCircleAsTheEllipse)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double r = 2.0, t = 0.5;
    const double a1[3] = {0, 0, 10}, g0[3] = {r, 0, -5}, g1[3] = {r, 0, 5};
    const int srev = b.add(9, fixture_srev(O, a1, 3, fixture_line(g0, g1)));
    // Together with X this spans the plane z = y tan t, which cuts the cylinder at a slant.
    const double v[3] = {0, std::cos(t), std::sin(t)};
    const int pl = b.add(22, fixture_plane(O, X, v));
    // The old edge curve: a quarter circle z = 0 from angle 0 to pi / 2.
    const int curve = b.add(2, make_arc(O, r, 0, M_PI / 2));
    // The second point is r / cos t along v, the end of the major axis. The old circle ends at (0,
    // 2, 0), about 1.09 below it.
    const double e0[3] = {r, 0, 0}, e1[3] = {0, r, r * std::tan(t)};   // both on the ellipse
    const int32_t none[1] = {0};
    const int va = b.add(23, create_vertex(VERTEX_EDGES, e0, 0, 0, none));
    const int vb = b.add(23, create_vertex(VERTEX_EDGES, e1, 0, 0, none));
    const int32_t fids[2] = {-1, -1}, vids[2] = {va, vb};
    const int eid = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
    edge_data ed{eid, {0, 1}, {pl, srev}, 2, {0, 0}, {0, 0}, {0, 0}, 0};
    ASSERT_EQ(recalc_plane_srev_edge_conic(b.entries(), 1e-7, ed, nullptr), 0);
    // Looked up under the old curve id: the conic is replaced behind the same id, so the edge's
    // reference stays valid.
    const conic* k = (const conic*)b.entries()[curve].data;
    EXPECT_EQ(k->form, 'e');
    // The slant stretches the radius along v only: 2 / cos 0.5 is about 2.279, while the half axis
    // along X stays 2.
    EXPECT_NEAR(k->hmajor, r / std::cos(t), 1e-9);
    EXPECT_NEAR(k->hminor, r, 1e-9);
    // The new angles run from the first vertex to the second.
    double pts[6];
    const double ends[2] = {k->start_angle, k->end_angle};
    ASSERT_EQ(eval_conic_points(k, 2, ends, 0, pts), 0);
    // (The conic inversion that anchors them converges to 1e-6 of the half axis.)
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(pts[i], e0[i], 1e-7);
        EXPECT_NEAR(pts[3 + i], e1[i], 1e-7);
    }
    // The end points are a quarter turn apart, so this rules out an arc that joins them the long
    // way round.
    EXPECT_LT(k->end_angle - k->start_angle, M_PI);
}

} // namespace
