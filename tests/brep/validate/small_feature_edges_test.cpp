// Short-edge tests against closed-form lengths, the collapse of degenerate control rows, and
// the removal of a two-edge sliver face between two triangles.
#include "brep/validate/small_feature_edges.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(IsShortEdge, PolylineLengthAgainstTheTolerance)
{
    const double t = 1.0;
    struct Case {
        const char* name;
        int kind;   // 0 straight of length `size`, 1 major arc of radius .3 whose ends are `size` apart, 2 full circle of radius `size`
        double size;
        int want;
    };
    const double chord4 = 4 * std::sqrt(2.0);   // polyline through the quarter points of a unit circle
    const Case cases[] = {
        {"straight .9 t", 0, .9, 1},
        {"straight exactly t", 0, 1.0, 0},
        // Ends .5 t apart; the polyline 8 r sin((2 pi - 2 a0) / 8) with sin a0 = 5 / 6 is about 1.23 t.
        {"arc with ends .5 t apart, polyline longer than t", 1, .5, 0},
        {"full circle just short", 2, .99 / chord4, 1},
        {"full circle just long", 2, 1.01 / chord4, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        int e = -1;
        const double o[3] = {0, 0, 0};
        if (k.kind == 0) {
            e = m.add_line_edge(m.add_vertex(0, 0, 0), m.add_vertex(k.size, 0, 0));
        } else if (k.kind == 1) {
            const double r = .3, a0 = std::asin(k.size / 2 / r);
            ASSERT_GT(8 * r * std::sin((TWO_PI - 2 * a0) / 8), 1.2);
            const int a = m.add_vertex(r * std::cos(a0), r * std::sin(a0), 0);
            const int b = m.add_vertex(r * std::cos(a0), -r * std::sin(a0), 0);
            e = m.add_edge(GCO_CONIC, make_arc(o, r, a0, TWO_PI - a0), a, b);
        } else {
            const int a = m.add_vertex(k.size, 0, 0);
            e = m.add_edge(GCO_CONIC, make_arc(o, k.size, 0, TWO_PI), a, a);
        }
        EXPECT_EQ(is_short_edge(m.entries(), e, t), k.want);
    }
}

namespace {

// A sliver face (two short edges between A and B) between two triangles, plus a separate face
// that shares the sliver's surface when `shared`.
struct Sliver {
    int sliver, left, right, other = -1, surface, a, b, e1, e2, solid;
};

Sliver build_sliver(RepairModel& m, bool shared)
{
    Sliver s;
    s.a = m.add_vertex(0, 0, 0);
    s.b = m.add_vertex(.001, 0, 0);
    const int c = m.add_vertex(0, 1, 0), d = m.add_vertex(0, -1, 0);
    s.e1 = m.add_line_edge(s.a, s.b);
    s.e2 = m.add_line_edge(s.b, s.a);
    const int ac = m.add_line_edge(s.a, c), cb = m.add_line_edge(c, s.b);
    const int bd = m.add_line_edge(s.b, d), da = m.add_line_edge(d, s.a);
    s.surface = m.add(GCO_PLANE, create_plane(-1));
    s.sliver = m.add_face(s.surface, {{{s.e1, 1}, {s.e2, 1}}});
    s.left = m.add_face(m.add(GCO_PLANE, create_plane(-1)), {{{s.e1, -1}, {ac, 1}, {cb, 1}}});
    s.right = m.add_face(m.add(GCO_PLANE, create_plane(-1)), {{{s.e2, -1}, {bd, 1}, {da, 1}}});
    std::vector<int> faces = {s.sliver, s.left, s.right};
    if (shared) {
        const int p = m.add_vertex(5, 5, 0), q = m.add_vertex(6, 5, 0);
        const int pq = m.add_line_edge(p, q), qp = m.add_line_edge(q, p);
        s.other = m.add_face(s.surface, {{{pq, 1}, {qp, 1}}});
        faces.push_back(s.other);
    }
    s.solid = m.add_solid(faces);
    m.block.items[s.solid].header->type = GCO_BREP_OPEN;
    m.record<brep>(s.solid)->complet = 1;
    return s;
}

bool live(RepairModel& m, int id) { return m.block.items[id].data != nullptr && m.block.items[id].he_id >= 0; }

} // namespace

TEST(RemoveSmallFace, SliverGoesAndItsSurfaceOnlyWhenNoOtherFaceUsesIt)
{
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        RepairModel m;
        const Sliver s = build_sliver(m, shared);
        ASSERT_EQ(remove_small_face(&m.block, s.sliver, .01), 0);
        EXPECT_FALSE(live(m, s.sliver));
        EXPECT_FALSE(live(m, s.e1));
        EXPECT_FALSE(live(m, s.e2));
        EXPECT_FALSE(live(m, s.b));
        EXPECT_TRUE(live(m, s.a));
        EXPECT_EQ(live(m, s.surface), shared);
        EXPECT_EQ(m.record<face>(s.left)->nedges[0], 2);
        EXPECT_EQ(m.record<face>(s.right)->nedges[0], 2);
        EXPECT_EQ(m.record<brep>(s.solid)->nfaces[0], shared ? 3 : 2);
        EXPECT_EQ(check_brep_topology(m.entries(), s.solid), 0);
    }
}

TEST(RemoveSmallFace, LongEdgesOrBadIdsAreRefused)
{
    RepairModel m;
    const Sliver s = build_sliver(m, false);
    EXPECT_EQ(remove_small_face(&m.block, s.sliver, .0005), -1);   // the edges are .001 long
    EXPECT_EQ(remove_small_face(&m.block, s.left, 10), -1);         // three uses
    EXPECT_EQ(remove_small_face(&m.block, s.e1, .01), -1);
    EXPECT_EQ(remove_small_face(&m.block, -2, .01), -1);
    EXPECT_TRUE(live(m, s.sliver));
}

TEST(DeleteShortEdgeChecked, TwoEdgeFaceOfShortEdgesGoesAsAWhole)
{
    RepairModel m;
    const Sliver s = build_sliver(m, false);
    EXPECT_EQ(delete_short_edge_checked(&m.block, s.e1, .01), 0);
    EXPECT_FALSE(live(m, s.sliver));
    EXPECT_EQ(check_brep_topology(m.entries(), s.solid), 0);
}
