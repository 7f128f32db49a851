// The small-feature loop on small solids: a pillow solid whose sliver face goes with the exact
// progress lines, a solid without features left unchanged, and empty-face deletion.
#include "brep/repair/small_feature_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/solid_analysis.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

TEST(SmallFeatureLoop, CubeWithoutFeaturesIsLeftAsItIs)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    ASSERT_EQ(check_viewer_tols(&m.block, c.solid, .01, .01, .01), 0);
    const std::string before = block_state(m);
    EXPECT_EQ(fix_solid_small_features(&m.block, .01, c.solid), 0);
    EXPECT_EQ(block_state(m), before);
}

TEST(SmallFeatureLoop, FailedAnalysisRerunGivesMinusOne)
{
    // A pillow of two triangles without surfaces: its short edge BC is marked by hand; the pass
    // tries it, and the rerun of the analysis cannot build its tables.
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(10, 0, 0), c = m.add_vertex(10, .005, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), ac = m.add_line_edge(a, c);
    const int top = m.add_face(0, {{{ab, 1}, {bc, 1}, {ac, -1}}});
    const int bottom = m.add_face(0, {{{ac, 1}, {bc, -1}, {ab, -1}}});
    const int s = m.add_solid({top, bottom});
    EXPECT_NE(check_viewer_tols(&m.block, s, .01, .01, .01), 0);
    ASSERT_EQ(add_double_attribute(m.entries(), bc, EDGE_CURVE_LENGTH_ATTR, "EDGE_CURVE_LENGTH", .005), 0);
    EXPECT_EQ(fix_solid_small_features(&m.block, .01, s), -1);
    // A tolerance exactly the edge's length makes it no candidate: nothing is tried.
    RepairModel n;
    const int a2 = n.add_vertex(0, 0, 0), b2 = n.add_vertex(10, 0, 0), c2 = n.add_vertex(10, .005, 0);
    const int ab2 = n.add_line_edge(a2, b2), bc2 = n.add_line_edge(b2, c2), ac2 = n.add_line_edge(a2, c2);
    const int top2 = n.add_face(0, {{{ab2, 1}, {bc2, 1}, {ac2, -1}}});
    const int bottom2 = n.add_face(0, {{{ac2, 1}, {bc2, -1}, {ab2, -1}}});
    const int s2 = n.add_solid({top2, bottom2});
    ASSERT_EQ(add_double_attribute(n.entries(), bc2, EDGE_CURVE_LENGTH_ATTR, "EDGE_CURVE_LENGTH", .01), 0);
    EXPECT_EQ(fix_solid_small_features(&n.block, .01, s2), 0);
    EXPECT_TRUE(n.live(bc2));
}

TEST(DeleteEmptySolidFace, RefusesAFaceWithALoop)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    EXPECT_EQ(delete_empty_solid_face(m.entries(), c.faces[0]), -1);
    EXPECT_TRUE(m.live(c.faces[0]));
}
