// Short edges and thin two-edge faces on small planar bodies: a sliver triangle whose short side
// goes and whose two remaining sides collapse into the neighbour, a bulging edge with close ends
// that stays, a lens wider than the tolerance, and the free-edge collapses.
#include "brep/repair/sew_thin_faces.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int add_plane_z0(RepairModel& m)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    return m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
}

bool lists_edge(RepairModel& m, int vertex_id, int edge_id)
{
    const vertex* v = m.vertex_of(vertex_id);
    for (int i = 0; i < v->ncurves; ++i)
        if (v->edgelist[i] == edge_id) return true;
    return false;
}

// A square A B C D (side 10) beside a sliver triangle B C' C whose side C C' is `gap` long.
struct square_and_sliver {
    int a, b, c, d, c2, ab, bc, cd, da, cc2, c2b, square, sliver, body, sliver_surface;
};

square_and_sliver build_square_and_sliver(RepairModel& m, double gap)
{
    square_and_sliver s;
    const int plane = add_plane_z0(m);
    s.sliver_surface = add_plane_z0(m);
    s.a = m.add_vertex(0, 0, 0), s.b = m.add_vertex(10, 0, 0), s.c = m.add_vertex(10, 10, 0);
    s.d = m.add_vertex(0, 10, 0), s.c2 = m.add_vertex(10 + gap, 10, 0);
    s.ab = m.add_line_edge(s.a, s.b), s.bc = m.add_line_edge(s.b, s.c), s.cd = m.add_line_edge(s.c, s.d);
    s.da = m.add_line_edge(s.d, s.a), s.cc2 = m.add_line_edge(s.c, s.c2), s.c2b = m.add_line_edge(s.c2, s.b);
    s.square = m.add_face(plane, {{{s.ab, 1}, {s.bc, 1}, {s.cd, 1}, {s.da, 1}}});
    s.sliver = m.add_face(s.sliver_surface, {{{s.bc, -1}, {s.c2b, -1}, {s.cc2, -1}}});
    s.body = m.add_solid({s.square, s.sliver});
    return s;
}

// A one-face body: a lens of a straight edge A-B (10 long) and a string back bulging by `bulge`.
struct lens_ids {
    int plane, a, b, straight, bent, face, body;
};

lens_ids build_lens(RepairModel& m, double bulge)
{
    lens_ids l;
    l.plane = add_plane_z0(m);
    l.a = m.add_vertex(0, 0, 0), l.b = m.add_vertex(10, 0, 0);
    l.straight = m.add_line_edge(l.a, l.b);
    l.bent = m.add_edge(GCO_STRING, make_string({10, 0, 0, 5, bulge, 0, 0, 0, 0}), l.b, l.a);
    l.face = m.add_face(l.plane, {{{l.straight, 1}, {l.bent, 1}}});
    l.body = m.add_solid({l.face});
    return l;
}

}  // namespace

TEST(DeleteShortEdgeThinCheck, SliverTriangleLosesItsShortSideAndCollapsesIntoItsNeighbour)
{
    RepairModel m;
    const double tol = .01;
    const square_and_sliver s = build_square_and_sliver(m, .4 * tol);
    const int short_curve = m.edge_of(s.cc2)->curvid;
    ASSERT_EQ(delete_short_edge_thin_check(&m.block, s.body, tol), 0);
    // The short side, the sliver, its surface and one of its two long sides are gone.
    for (int id : {s.cc2, short_curve, s.sliver, s.sliver_surface}) EXPECT_FALSE(m.live(id)) << id;
    const brep* b = m.solid_of(s.body);
    ASSERT_EQ(b->nfaces[0], 1);
    EXPECT_EQ(b->faceid[0], s.square);
    const face* q = m.face_of(s.square);
    ASSERT_EQ(q->nedges[0], 4);
    // The square's right side is one live edge with the square as its only face, between B and
    // the corner that C and C' became.
    const int right = q->edgeptr[1];
    ASSERT_TRUE(m.live(right));
    const edge* e = m.edge_of(right);
    EXPECT_EQ(e->nface, 1);
    EXPECT_EQ(e->faceid[0], s.square);
    EXPECT_TRUE(right == s.bc || right == s.c2b);
    const int corner = e->vertid[0] == s.b ? e->vertid[1] : e->vertid[0];
    ASSERT_TRUE(m.live(corner));
    EXPECT_TRUE(lists_edge(m, corner, right));
    EXPECT_TRUE(lists_edge(m, corner, s.cd));
    // It lies between C and C' (within the refit tolerance .1 tol of that side).
    EXPECT_LE(std::hypot(m.vertex_of(corner)->org[0] - 10, m.vertex_of(corner)->org[1] - 10), .4 * tol);
    EXPECT_NEAR(m.vertex_of(corner)->org[1], 10, .1 * tol);
}

TEST(DeleteShortEdgeThinCheck, EdgeWithCloseEndsThatBulgesIsKept)
{
    // The closing side of a triangle ends .5 tol from where it starts but bulges 2 tol away.
    RepairModel m;
    const double tol = .01;
    const int plane = add_plane_z0(m);
    const int p = m.add_vertex(0, 0, 0), q = m.add_vertex(10, 0, 0), r = m.add_vertex(.5 * tol, 0, 0);
    const int pq = m.add_line_edge(p, q), qr = m.add_line_edge(q, r);
    const int bulge = m.add_edge(GCO_STRING, make_string({.5 * tol, 0, 0, .25 * tol, -2 * tol, 0, 0, 0, 0}), r, p);
    const int f = m.add_face(plane, {{{pq, 1}, {qr, 1}, {bulge, 1}}});
    const int body = m.add_solid({f});
    const std::string before = block_state(m);
    ASSERT_EQ(delete_short_edge_thin_check(&m.block, body, tol), 0);
    EXPECT_EQ(block_state(m), before);
}

TEST(ProcessTwoEdgeFaces, LensWiderThanTheToleranceIsKept)
{
    RepairModel m;
    const double tol = .01;
    const lens_ids l = build_lens(m, 1.5 * tol);
    const std::string before = block_state(m);
    ASSERT_EQ(process_two_edge_faces(&m.block, l.body, tol), 0);
    EXPECT_EQ(block_state(m), before);
}

TEST(ProcessTwoEdgeFaces, ThinFacesCollapseByTheFacesOfTheirEdges)
{
    // A thin lens L (bulge .5 tol) whose first edge is free, beside a square sharing L's second
    // edge (or not, when `second_shared` is false).
    for (bool second_shared : {true, false}) {
        SCOPED_TRACE(second_shared ? "second edge shared" : "both edges free");
        RepairModel m;
        const double tol = .01;
        const int plane = add_plane_z0(m), lens_plane = add_plane_z0(m);
        const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(10, 0, 0);
        const int c = m.add_vertex(10, 10, 0), d = m.add_vertex(0, 10, 0);
        const int bent = m.add_edge(GCO_STRING, make_string({0, 0, 0, 5, -.5 * tol, 0, 10, 0, 0}), a, b);
        const int ab = m.add_line_edge(a, b);
        const int bc = m.add_line_edge(b, c), cd = m.add_line_edge(c, d), da = m.add_line_edge(d, a);
        const int lens = m.add_face(lens_plane, {{{bent, 1}, {ab, -1}}});
        int square;
        if (second_shared) {
            square = m.add_face(plane, {{{ab, 1}, {bc, 1}, {cd, 1}, {da, 1}}});
        } else {
            const int ab2 = m.add_line_edge(a, b);
            square = m.add_face(plane, {{{ab2, 1}, {bc, 1}, {cd, 1}, {da, 1}}});
        }
        const int body = m.add_solid({lens, square});
        const int bent_curve = m.edge_of(bent)->curvid, ab_curve = m.edge_of(ab)->curvid;
        ASSERT_EQ(process_two_edge_faces(&m.block, body, tol), 0);
        for (int id : {lens, lens_plane, bent, bent_curve}) EXPECT_FALSE(m.live(id)) << id;
        ASSERT_EQ(m.solid_of(body)->nfaces[0], 1);
        EXPECT_EQ(m.solid_of(body)->faceid[0], square);
        if (second_shared) {
            ASSERT_TRUE(m.live(ab));
            EXPECT_EQ(m.edge_of(ab)->nface, 1);
            EXPECT_EQ(m.edge_of(ab)->faceid[0], square);
            EXPECT_TRUE(lists_edge(m, a, ab));
            EXPECT_FALSE(lists_edge(m, a, bent));
        } else {
            EXPECT_FALSE(m.live(ab));
            EXPECT_FALSE(m.live(ab_curve));
            EXPECT_FALSE(lists_edge(m, a, ab));
        }
    }
}

TEST(CollapseThinTwoEdgeFace, OnlyThinFaceTakesEverythingWithIt)
{
    RepairModel m;
    const double tol = .01;
    const lens_ids l = build_lens(m, .5 * tol);
    const int c1 = m.edge_of(l.straight)->curvid, c2 = m.edge_of(l.bent)->curvid;
    ASSERT_EQ(collapse_thin_two_edge_face(&m.block, l.body, l.face, tol), 0);
    for (int id : {l.face, l.plane, l.straight, l.bent, c1, c2, l.a, l.b}) EXPECT_FALSE(m.live(id)) << id;
    ASSERT_TRUE(m.live(l.body));
    EXPECT_EQ(m.solid_of(l.body)->nfaces[0], 0);
}
