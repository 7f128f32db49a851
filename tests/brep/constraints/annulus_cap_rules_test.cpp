// Ordering rules of ring faces and their caps on hand-built constraint groups: the annulus rules
// (a ring after its single open cap, after the next ring, its equivalents after it), the
// parallel and perpendicular cap pairs of a fillet block with their inserted constraints, and
// the level-m vertex rule of a vertex with two smooth edges.
#include "brep/constraints/constraint_order.h"
#include "brep/constraints/fillet_blocks.h"
#include "brep/constraints/vertex_constraints.h"

#include "constraint_group_fixture.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "trace_capture.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

bool precedes(Group& g, int earlier, int later)
{
    int flag = 0;
    is_constraint_predecessor(g.data(), earlier, later, &flag);
    return flag == 1;
}

bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// The cylinder of revolution of radius r about z from z = 0 to 5.
srevolution* cylinder_srev(double r)
{
    const double a1[3] = {0, 0, 10}, g0[3] = {r, 0, 0}, g1[3] = {r, 0, 5};
    return fixture_srev(O, a1, GCO_STRING, fixture_line(g0, g1));
}

// A ring F (arc srev) linked as a fillet (type 10, iso 1) to the cylinder G, with one cap P
// (type 5) and an equivalent H (the same surface, type 2, which names F back).
struct Annulus {
    Group g;
    int f, gcyl, p, h;
    explicit Annulus(bool cap_has_open_neighbour)
    {
        f = g.add_face(GCO_SREVOLUTION, arc_srev(1.0, 0));
        gcyl = g.add_face(GCO_SREVOLUTION, cylinder_srev(4.0));
        p = plane_face(g);
        h = g.add_face(GCO_SREVOLUTION, arc_srev(1.0, 0));
        g.link(f, gcyl, CONSTRAINT_FILLET, 1);
        g.link(f, p, CONSTRAINT_V_ISO, 1);
        g.link(f, h, CONSTRAINT_SAME_AXIS, 2);
        g.link(h, f, CONSTRAINT_SAME_AXIS, 2);
        if (cap_has_open_neighbour) g.link(p, plane_face(g, 9), CONSTRAINT_PARALLEL_CAP);
    }
};

TEST(AnnulusRules, RingAfterItsOnlyOpenCapThenAfterTheNextRingAndEquivalentsAfterIt)
{
    struct Case {
        const char* name;
        bool cap_has_open_neighbour;
        const char* cap_rule;
    };
    const Case cases[] = {
        {"cap without open neighbours", false, "constraint 20b - 0 is after 2\n"},
        {"cap with an open neighbour", true, "constraint 20a - 0 is after 2\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Annulus a(k.cap_has_open_neighbour);
        std::string text = capture_fix_trace([&] {
            EXPECT_EQ(order_annulus_constraints(a.g.block.entries(), a.g.data(), a.f, (int)a.g.sets.size()), 0);
        });
        EXPECT_TRUE(has(text, k.cap_rule)) << text;
        EXPECT_TRUE(has(text, "constraint 20c - 0 is after 1\n")) << text;
        EXPECT_TRUE(has(text, "constraint 20e - 3 is after 0\n")) << text;
        EXPECT_TRUE(precedes(a.g, a.p, a.f));
        EXPECT_TRUE(precedes(a.g, a.gcyl, a.f));
        EXPECT_TRUE(precedes(a.g, a.f, a.h));
        EXPECT_EQ(a.g.sets[a.f].constraints[0].iso_type, 1u);
    }
}

TEST(AnnulusRules, RingThatAlreadyPrecedesTheNextRingPutsItAfter)
{
    Annulus a(false);
    // F already precedes G through an unrelated face X: rule 20d records G after F.
    const int x = plane_face(a.g, 20);
    ASSERT_EQ(add_constraint_after(a.g.data(), a.f, x), 0);
    ASSERT_EQ(add_constraint_after(a.g.data(), x, a.gcyl), 0);
    std::string text = capture_fix_trace([&] {
        EXPECT_EQ(order_annulus_constraints(a.g.block.entries(), a.g.data(), a.f, (int)a.g.sets.size()), 0);
    });
    EXPECT_TRUE(has(text, "constraint 20d - 1 is after 0\n")) << text;
    EXPECT_FALSE(has(text, "constraint 20c")) << text;
    EXPECT_FALSE(precedes(a.g, a.gcyl, a.f));
}

TEST(AnnulusRules, StartOffASurfaceOfRevolutionOrAloneIsNoGroup)
{
    Group g;
    const int p = plane_face(g);
    const int f = g.add_face(GCO_SREVOLUTION, arc_srev(1.0, 0));
    g.link(f, p, CONSTRAINT_V_ISO, 1);
    EXPECT_EQ(order_annulus_constraints(g.block.entries(), g.data(), p, 2), -1);
    // A ring with no annulus link is a group of one: nothing is recorded.
    EXPECT_EQ(order_annulus_constraints(g.block.entries(), g.data(), f, 2), 0);
    EXPECT_EQ(g.sets[f].nbefore + g.sets[f].nafter + g.sets[p].nbefore + g.sets[p].nafter, 0);
}

int count_type(const face_constraint_set& s, unsigned type)
{
    int n = 0;
    for (int i = 0; i < s.fconstraint; i++) n += s.constraints[i].type == type;
    return n;
}

// A fillet block: the corner F (arc srev of radius 1) with a fillet to the blend L (cylinder of
// revolution of radius 1) and two caps met through type 5; L names both caps too.
struct CappedBlock {
    Group g;
    int f, l, p, q;
    CappedBlock(double q_height, bool q_square)
    {
        f = g.add_face(GCO_SREVOLUTION, arc_srev(1.0, 0));
        l = g.add_face(GCO_SREVOLUTION, cylinder_srev(1.0));
        p = plane_face(g);
        const double o[3] = {0, 0, q_height};
        q = q_square ? g.add_face(GCO_PLANE, fixture_plane(O, Y, Z)) : g.add_face(GCO_PLANE, fixture_plane(o, X, Y));
        g.link(f, l, CONSTRAINT_FILLET, 1);
        g.link(f, p, CONSTRAINT_V_ISO, 1);
        g.link(f, q, CONSTRAINT_V_ISO, 1);
        g.link(l, p, CONSTRAINT_V_ISO, 2);
        g.link(l, q, CONSTRAINT_V_ISO, 2);
        g.link(p, f, CONSTRAINT_U_ISO);   // p has more face constraints: it comes first
    }
};

TEST(CapRules, ParallelCapsGetOneTypeTwelvePairAndAnOrder)
{
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "caps already paired" : "caps not paired yet");
        CappedBlock b(5, false);
        if (existing) {
            ASSERT_EQ(insert_constraint_pair(b.g.data(), b.p, b.q, CONSTRAINT_PARALLEL_CAP), 0);
        }
        const int before_p = b.g.sets[b.p].fconstraint, before_q = b.g.sets[b.q].fconstraint;
        std::string text = capture_fix_trace([&] {
            EXPECT_EQ(order_fillet_block(b.g.block.entries(), b.g.data(), b.f, (int)b.g.sets.size(), 1e-4), 0);
        });
        EXPECT_EQ(count_type(b.g.sets[b.p], CONSTRAINT_PARALLEL_CAP), 1);
        EXPECT_EQ(count_type(b.g.sets[b.q], CONSTRAINT_PARALLEL_CAP), 1);
        EXPECT_EQ(b.g.sets[b.p].fconstraint, before_p + (existing ? 0 : 1));
        EXPECT_EQ(b.g.sets[b.q].fconstraint, before_q + (existing ? 0 : 1));
        EXPECT_TRUE(has(text, "constraint10m - 3 is after 2\n")) << text;
        EXPECT_TRUE(precedes(b.g, b.p, b.q));
        EXPECT_EQ(count_type(b.g.sets[b.p], CONSTRAINT_PERPENDICULAR_CAP), 0);
    }
}

TEST(CapRules, SquareCapsOfARingOnATubeGetATypeThirteenPair)
{
    // A tube Y (tabulated arc of radius 1 along z) beside the corner F through type 5; F names
    // the floor P and the square wall Q through type 5; Y names Q.
    CappedBlock b(0, true);
    const int y = b.g.add_face(GCO_TCYLINDER, fixture_tcyl(GCO_CONIC, make_arc(O, 1.0, 0, M_PI), Z, 0, 5));
    b.g.link(b.f, y, CONSTRAINT_U_ISO, 1);
    b.g.link(y, b.f, CONSTRAINT_V_ISO, 2);
    b.g.link(y, b.q, CONSTRAINT_U_ISO, 1);
    std::string text = capture_fix_trace([&] {
        EXPECT_EQ(order_fillet_block(b.g.block.entries(), b.g.data(), b.f, (int)b.g.sets.size(), 1e-4), 0);
    });
    EXPECT_EQ(count_type(b.g.sets[b.p], CONSTRAINT_PARALLEL_CAP), 0);
    EXPECT_EQ(count_type(b.g.sets[b.q], CONSTRAINT_PERPENDICULAR_CAP), 1);
    EXPECT_EQ(count_type(b.g.sets[b.p], CONSTRAINT_PERPENDICULAR_CAP), 1);
    EXPECT_TRUE(has(text, "constraint10y - 2 is after 3\n")) << text;
    EXPECT_TRUE(precedes(b.g, b.q, b.p));
}

TEST(CapRules, CapWithoutANormalStopsTheCapRules)
{
    // The second cap is a ruled surface of revolution (no plane normal): nothing is inserted.
    Group g;
    const int f = g.add_face(GCO_SREVOLUTION, arc_srev(1.0, 0));
    const int l = g.add_face(GCO_SREVOLUTION, cylinder_srev(1.0));
    const int p = plane_face(g);
    const double g0[3] = {0, 2, 0}, g1[3] = {0, 3, 0};
    const int t = g.add_face(GCO_TCYLINDER, fixture_tcyl(GCO_STRING, fixture_line(g0, g1), g1, 0, 1));
    g.link(f, l, CONSTRAINT_FILLET, 1);
    g.link(f, p, CONSTRAINT_V_ISO, 1);
    g.link(f, t, CONSTRAINT_V_ISO, 1);   // a line tcyl whose direction runs along its generator
    g.link(l, p, CONSTRAINT_V_ISO, 2);
    g.link(l, t, CONSTRAINT_V_ISO, 2);
    EXPECT_EQ(order_fillet_block(g.block.entries(), g.data(), f, 4, 1e-4), 0);
    EXPECT_EQ(count_type(g.sets[p], CONSTRAINT_PARALLEL_CAP) + count_type(g.sets[p], CONSTRAINT_PERPENDICULAR_CAP), 0);
    EXPECT_EQ(g.sets[t].fconstraint, 0);
}

// A vertex at the origin with two smooth edges: the floors a, b (z = 0) meet along the x axis,
// the walls c, e (normal n = (nx, ny, 0)) meet along the z axis; b-c and e-a are sharp.
struct TwoSmoothEdges {
    Group g;
    int a, b, c, e, curve1, curve2, vid;
    std::vector<edge_data> edges;
    int32_t surf_ids[4];
    double gaps[4] = {0, 0, 0, 0};
    int32_t codes[4] = {0, 0, 0, 0}, edge_index[4] = {0, 1, 2, 3};
    vertex_data vd{};
    explicit TwoSmoothEdges(double nx)
    {
        const double ny = std::sqrt(1 - nx * nx);
        const double u[3] = {-ny, nx, 0};   // u x z = n
        a = g.add_face(GCO_PLANE, fixture_plane(O, X, Y));
        b = g.add_face(GCO_PLANE, fixture_plane(O, X, Y));
        c = g.add_face(GCO_PLANE, fixture_plane(O, u, Z));
        e = g.add_face(GCO_PLANE, fixture_plane(O, u, Z));
        curve1 = g.block.add(GCO_STRING, make_string({-1, 0, 0, 1, 0, 0}));
        curve2 = g.block.add(GCO_STRING, make_string({0, 0, -1, 0, 0, 1}));
        vertex* v = (vertex*)std::calloc(1, sizeof(vertex));
        v->type = GCO_VERTEX;
        v->ncurves = 4;
        v->edgelist = (int32_t*)std::calloc(4, sizeof(int32_t));
        vid = g.block.add(GCO_VERTEX, v);
        const int32_t fids[2] = {-1, -1}, vids[2] = {vid, vid};
        const int e1 = g.block.add(GCO_EDGE, create_edge(EDGE_IDS, curve1, 0, fids, vids));
        const int e2 = g.block.add(GCO_EDGE, create_edge(EDGE_IDS, curve2, 0, fids, vids));
        edges = {
            edge_data{e1, {0, 0}, {surf(a), surf(b)}, 0, {0, 0}, {0, 0}, {0, 0}, 0},
            edge_data{e2, {0, 0}, {surf(c), surf(e)}, 0, {0, 0}, {0, 0}, {0, 0}, 0},
            edge_data{-1, {0, 0}, {surf(b), surf(c)}, 2, {0, 0}, {0, 0}, {0, 0}, 0},
            edge_data{-1, {0, 0}, {surf(e), surf(a)}, 2, {0, 0}, {0, 0}, {0, 0}, 0},
        };
        const int32_t ids[4] = {surf(a), surf(b), surf(c), surf(e)};
        for (int i = 0; i < 4; i++) surf_ids[i] = ids[i];
        vd = vertex_data{vid, 4, surf_ids, gaps, codes, edge_index, 0, 0, 0, 0, 0, 0, 0};
        for (int f : {a, b, c, e}) g.vertex_constraint(f, 0, vid);
    }
    int surf(int f) { return g.sets[f].surf_gco_id; }
};

TEST(LevelMVertexRule, EachSmoothEdgeNeedsACrossingAboveOneTenth)
{
    struct Case {
        const char* name;
        double nx;       // |tangent of the first edge . wall normal|
        int point_face;  // 0: e gets the point constraint; 1: b does
    };
    const Case cases[] = {
        // First edge: crossing wall c (b = 1); the second edge is abandoned since its other face
        // b then precedes e, one of its defining faces.
        {"square walls", 1.0, 0},
        // First edge: the walls cross it at b = .08, no candidate at this level; the second edge
        // then defines the vertex with the floor a as its crossing face.
        {"walls crossing the first edge at .08", .08, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TwoSmoothEdges m(k.nx);
        const int group[4] = {m.a, m.b, m.c, m.e};
        std::string text = capture_fix_trace([&] {
            EXPECT_EQ(eval_vertex_constraints(m.g.block.entries(), nullptr, m.edges.data(), &m.vd, m.g.data(), group, 4), 0);
        });
        const int point = k.point_face == 0 ? m.e : m.b;
        const int curve = k.point_face == 0 ? m.curve1 : m.curve2;
        const int crossing = k.point_face == 0 ? m.c : m.a;
        const surface_constraint& pc = m.g.sets[point].constraints[0];
        EXPECT_EQ(pc.type, (uint32_t)CONSTRAINT_POINT);
        EXPECT_EQ(pc.iso_type, 1u);
        EXPECT_EQ(pc.value1, (double)curve);
        EXPECT_EQ(pc.value2, (double)m.surf(crossing));
        for (int f : group) {
            if (f == point) continue;
            EXPECT_EQ(m.g.sets[f].constraints[0].type, (uint32_t)CONSTRAINT_VERTEX) << f;
            EXPECT_EQ(m.g.sets[f].constraints[0].iso_type, 1u) << f;
            EXPECT_TRUE(precedes(m.g, f, point)) << f;
            EXPECT_TRUE(has(text, "constraint 9a - " + std::to_string(point) + " is after " + std::to_string(f) + "\n"))
                << text;
        }
        EXPECT_EQ(m.vd.ctype, 0);
    }
}

TEST(LevelMVertexRule, TwoSmoothEdgesWithoutASharpOneOnlyInform)
{
    TwoSmoothEdges m(1.0);
    m.edges[2].edge_class = 0;
    m.edges[3].edge_class = 0;
    const int group[4] = {m.a, m.b, m.c, m.e};
    std::string text = capture_fix_trace([&] {
        EXPECT_EQ(eval_vertex_constraints(m.g.block.entries(), nullptr, m.edges.data(), &m.vd, m.g.data(), group, 4), 0);
    });
    EXPECT_TRUE(has(text, "Info only - multiple parallel vertex constraints at " + std::to_string(m.vid) + "\n")) << text;
    for (int f : group) {
        EXPECT_EQ(m.g.sets[f].constraints[0].type, (uint32_t)CONSTRAINT_VERTEX);
        EXPECT_EQ(m.g.sets[f].constraints[0].iso_type, 0u);
        EXPECT_EQ(m.g.sets[f].nbefore + m.g.sets[f].nafter, 0);
    }
}

}  // namespace
