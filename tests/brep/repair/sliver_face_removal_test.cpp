// Sliver removal on small hand-built solids: a two-edge face that is its solid's only face, a
// lens face between two faces, a sliver triangle of a pillow solid and the refusals.
#include "brep/repair/sliver_face_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

TEST(CollapseTwoEdgeFace, OnlyFaceGoesWithItsEdgesCurvesAndVertices)
{
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(10, 0, 0);
    const int straight = m.add_line_edge(a, b);
    const int bent = m.add_edge(GCO_STRING, make_string({10, 0, 0, 5, 1, 0, 0, 0, 0}), b, a);
    const int f = m.add_face(0, {{{straight, 1}, {bent, 1}}});
    const int s = m.add_solid({f});
    const int c1 = m.edge_of(straight)->curvid, c2 = m.edge_of(bent)->curvid;
    ASSERT_EQ(collapse_two_edge_face(m.entries(), s, f), 0);
    for (int id : {f, straight, bent, c1, c2, a, b}) EXPECT_FALSE(m.live(id)) << id;
    ASSERT_TRUE(m.live(s));
    EXPECT_EQ(m.solid_of(s)->nfaces[0], 0);
}

TEST(RemoveSliverFace, PillowTriangleLosesItsShortEdgeAndCollapses)
{
    // Two triangles A B C and A C B share all three edges; the corner at A is .0005 rad, and
    // B and C lie .005 apart, within 1.01 tol.
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(10, 0, 0), c = m.add_vertex(10, .005, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), ac = m.add_line_edge(a, c);
    const int top = m.add_face(0, {{{ab, 1}, {bc, 1}, {ac, -1}}});
    const int bottom = m.add_face(0, {{{ac, 1}, {bc, -1}, {ab, -1}}});
    const int s = m.add_solid({top, bottom});
    ASSERT_EQ(remove_sliver_face(&m.block, s, top, .01), 0);
    EXPECT_FALSE(m.live(top));
    EXPECT_FALSE(m.live(bc));
    ASSERT_EQ(m.solid_of(s)->nfaces[0], 1);
    EXPECT_EQ(m.solid_of(s)->faceid[0], bottom);
}

TEST(RemoveSliverFace, Refusals)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    // A face with two domains.
    const int inner = m.add_vertex(.5, .5, 0);
    add_one_use_domain(m, c.faces[4], -inner, 1);
    EXPECT_EQ(remove_sliver_face(&m.block, c.solid, c.faces[4], .01), -1);
    // A face that is not in the solid.
    RepairModel other;
    const cube_ids d = build_cube(other, 1.0, CUBE_PLANES);
    EXPECT_EQ(remove_sliver_face(&m.block, c.solid, d.faces[0] + 1000, .01), -1);
    // A square face whose corners are far apart: the split finds no foot within 2 tol.
    EXPECT_EQ(remove_sliver_face(&m.block, c.solid, c.faces[0], .01), -1);
    EXPECT_TRUE(m.live(c.faces[0]));
}
