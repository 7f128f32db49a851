// Short edges: the length test, the collapse of a tiny edge of a plane face and the merge of
// coincident vertices (also of a cone's apex held by a vertex loop).
#include "brep/validate/apex_cone_fixture.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

namespace {

struct Pentagon {
    int solid, face, ab, ea, a, e;
};

// The unit square with a corner cut by the tiny edge from E (0, 1e-5) to A (0, 0).
Pentagon pentagon(SolidBlock& m)
{
    Pentagon p{};
    m.add(GCO_POINT, nullptr);
    const int plane = m.add(GCO_PLANE, create_plane(-1));
    p.a = m.add_vertex(0, 0, 0);
    const int b = m.add_vertex(1, 0, 0), c = m.add_vertex(1, 1, 0), d = m.add_vertex(0, 1, 0);
    p.e = m.add_vertex(0, 1e-5, 0);
    p.ab = m.add_edge(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}), p.a, b);
    const int bc = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 1, 0}), b, c);
    const int cd = m.add_edge(GCO_STRING, make_string({1, 1, 0, 0, 1, 0}), c, d);
    const int de = m.add_edge(GCO_STRING, make_string({0, 1, 0, 0, 1e-5, 0}), d, p.e);
    p.ea = m.add_edge(GCO_STRING, make_string({0, 1e-5, 0, 0, 0, 0}), p.e, p.a);
    p.face = m.add_face(plane, {{{p.ab, 1}, {bc, 1}, {cd, 1}, {de, 1}, {p.ea, 1}}});
    p.solid = m.add_solid({p.face});
    m.entries()[p.solid].header->type = GCO_BREP_OPEN;
    m.solid_of(p.solid)->complet = 1;
    return p;
}

}  // namespace

TEST(ShortEdges, LengthTest)
{
    SolidBlock m;
    const Pentagon p = pentagon(m);
    EXPECT_EQ(is_short_edge(m.entries(), p.ea, .001), 1);
    EXPECT_EQ(is_short_edge(m.entries(), p.ea, 1e-6), 0);
    EXPECT_EQ(is_short_edge(m.entries(), p.ab, .001), 0);
    EXPECT_EQ(is_short_edge(m.entries(), p.face, .001), -1);
}

TEST(ShortEdges, TinyEdgeCollapsesIntoItsOtherVertex)
{
    SolidBlock m;
    const Pentagon p = pentagon(m);
    ASSERT_EQ(delete_short_edge(&m.block, p.ea, p.e), 0);
    const face* f = m.face_of(p.face);
    ASSERT_EQ(f->nedges[0], 4);
    EXPECT_FALSE(m.live(p.ea));
    EXPECT_FALSE(m.live(p.e));
    const vertex* a = m.vertex_of(p.a);
    EXPECT_EQ(a->ncurves, 2);
    EXPECT_EQ(check_brep_topology(m.entries(), p.solid), 0);
    // Refused: the vertex is no end of the edge.
    EXPECT_EQ(delete_short_edge(&m.block, p.ab, p.e), -1);
    // Refused: ids outside the block are never read.
    for (const int bad : {-1, 0, m.block.count, m.block.count + 1000}) {
        EXPECT_EQ(delete_short_edge(&m.block, bad, p.a), -1) << bad;
        EXPECT_EQ(delete_short_edge(&m.block, p.ab, bad), -1) << bad;
    }
}

TEST(ShortEdges, CoincidentVerticesMerge)
{
    SolidBlock m;
    const Pentagon p = pentagon(m);
    EXPECT_EQ(merge_coincident_vertices(m.entries(), p.a, p.e, 1e-6), -1);   // farther than the tolerance
    EXPECT_EQ(merge_coincident_vertices(m.entries(), p.a, p.a, 0), 0);
    ASSERT_EQ(merge_coincident_vertices(m.entries(), p.a, p.e, 1e-5), 0);      // distance equal to it passes
    EXPECT_FALSE(m.live(p.e));
    const vertex* a = m.vertex_of(p.a);
    EXPECT_EQ(a->ncurves, 4);   // AB and EA, then DE and EA again
    EXPECT_EQ(m.edge_of(p.ea)->vertid[0], p.a);
}

// A cone closing at its apex: the face's loops are the apex alone and the seam up, the seam down
// and the base circle, as a reader gives them; the seam ends at a vertex of its own at the apex.
// Merging the loop's apex into the seam's (every corner once) leaves the loop naming the vertex
// that stays: a loop naming the merged one made the kernel body fail at that vertex.
TEST(ShortEdges, MergedApexVertexLoopNamesTheKeptVertex)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const ApexCone c = add_apex_cone(m);
    const int loop_apex = m.add_vertex(0, 0, 1);
    const int cone = m.add_face(c.surface, {{{-loop_apex, 1}}, {{c.seam, 1}, {c.seam, -1}, {c.base, 1}}});
    const int disk = m.add_face(m.add(GCO_PLANE, create_plane(-1)), {{{c.base, -1}}});
    const int solid = m.add_solid({cone, disk});
    ASSERT_EQ(check_brep_topology(m.entries(), solid), 0);
    ASSERT_EQ(merge_coincident_vertices(m.entries(), c.apex, loop_apex, 1e-6), 0);
    EXPECT_FALSE(m.live(loop_apex));
    EXPECT_EQ(m.face_of(cone)->edgeptr[0], -c.apex);
    EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
}
