// Spike removal at a tip without further edges: refused before any change when the two edges'
// other faces differ, and removing both edges from both faces when they share the other face.
#include "brep/repair/edge_spike_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/loop_walk.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

namespace {

// Face F runs Q (0, 0) -> C (10, 0) along N, back to W (0, .002) along the spike S, then
// W -> P (0, 5) -> Q. The tip C has only N and S.
struct SpikeModel {
    RepairModel m;
    int q, c, w, p, n, s, wp, pq, f;
    SpikeModel()
    {
        q = m.add_vertex(0, 0, 0);
        c = m.add_vertex(10, 0, 0);
        w = m.add_vertex(0, .002, 0);
        p = m.add_vertex(0, 5, 0);
        n = m.add_line_edge(q, c);
        s = m.add_line_edge(c, w);
        wp = m.add_line_edge(w, p);
        pq = m.add_line_edge(p, q);
        f = m.add_face(0, {{{n, 1}, {s, 1}, {wp, 1}, {pq, 1}}});
    }
};

} // namespace

TEST(EdgeSpike, TipWithDifferentOtherFacesIsRefusedUnchanged)
{
    SpikeModel k;
    // N borders G1 (Q, C, R) and S borders G2 (C, T, W): two different faces.
    const int r = k.m.add_vertex(5, -3, 0), t = k.m.add_vertex(5, 3, 0);
    const int qr = k.m.add_line_edge(k.q, r), rc = k.m.add_line_edge(r, k.c);
    const int ct = k.m.add_line_edge(k.c, t), tw = k.m.add_line_edge(t, k.w);
    const int g1 = k.m.add_face(0, {{{qr, 1}, {rc, 1}, {k.n, -1}}});
    const int g2 = k.m.add_face(0, {{{k.s, -1}, {ct, 1}, {tw, 1}}});
    k.m.add_solid({k.f, g1, g2});
    // The tip keeps only N and S.
    vertex* c = k.m.vertex_of(k.c);
    c->ncurves = 2;
    c->edgelist[0] = k.n;
    c->edgelist[1] = k.s;
    const std::string before = block_state(k.m);
    EXPECT_EQ(remove_edge_spike(&k.m.block, k.f, 1, .01), -1);
    EXPECT_EQ(block_state(k.m), before);
}

TEST(EdgeSpike, TipWithOneOtherFaceGoesFromBothFaces)
{
    SpikeModel k;
    // G runs W -> C along S reversed, C -> Q along N reversed, and Q -> W.
    const int qw = k.m.add_line_edge(k.q, k.w);
    const int g = k.m.add_face(0, {{{k.s, -1}, {k.n, -1}, {qw, 1}}});
    k.m.add_solid({k.f, g});
    ASSERT_EQ(remove_edge_spike(&k.m.block, k.f, 1, .01), 0);
    EXPECT_FALSE(k.m.live(k.n));
    EXPECT_FALSE(k.m.live(k.s));
    EXPECT_FALSE(k.m.live(k.c));
    const face* f = k.m.face_of(k.f);
    ASSERT_EQ(face_use_count(f), 2);
    EXPECT_EQ(f->edgeptr[0], k.wp);
    EXPECT_EQ(f->edgeptr[1], k.pq);
    const face* gf = k.m.face_of(g);
    ASSERT_EQ(face_use_count(gf), 1);
    EXPECT_EQ(gf->edgeptr[0], qw);
    // W went into Q: the edge W -> P now starts at Q.
    EXPECT_EQ(k.m.edge_of(k.wp)->vertid[0], k.q);
}

TEST(EdgeSpike, AttributesByKeyAllGo)
{
    RepairModel m;
    const int v = m.add_vertex(0, 0, 0);
    add_double_attribute(m.entries(), v, 5026, "FACE_EDGE_EDGE_WIDTH", 1);
    add_double_attribute(m.entries(), v, 5001, "EDGE_TOL", 2);
    add_double_attribute(m.entries(), v, 5026, "FACE_EDGE_EDGE_WIDTH", 3);
    EXPECT_EQ(delete_attributes_by_key(m.entries(), v, 5026), 0);
    int position = -1;
    EXPECT_EQ(find_attribute(m.entries(), v, 5026, &position), -1);
    EXPECT_EQ(find_attribute(m.entries(), v, 5001, &position), 0);
}
