// Tolerant-modelling fixes before the kernel on small hand-built faces: a fold-back at a vertex
// of two edges mended (and left alone at three edges or at a real corner), corner gaps covered by
// the vertex tolerance or its multiplier, a spur removed as a short edge only along its
// neighbour, an edge whose ends a removal merged removed with the sliver it bounded, and a
// two-edge sliver face collapsed into its neighbour.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/base/curve_eval.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "psbody/ps_vertex_fixes.h"
#include "psbody_fixture.h"

namespace {

// Hand-built faces in the plane z = 0, on polylines as degree-1 pcurves.
class FlatModel : public SolidBlock {
public:
    FlatModel()
    {
        add(0, nullptr);
        const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        plane_ = add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    }
    int point(double x, double y) { return add_vertex(x, y, 0); }
    // An edge from vertex a to vertex b on the polyline through the points (x, y pairs).
    int polyline(int a, int b, const std::vector<double>& xy)
    {
        const int n = static_cast<int>(xy.size() / 2);
        std::vector<double> pts;
        for (int i = 0; i < n; ++i) pts.insert(pts.end(), {xy[2 * i], xy[2 * i + 1], 0.0, 1.0});
        pcurve* c = create_pcurve(700, 1, n, pts.data());
        return add_edge(GCO_PCURVE, c, a, b);
    }
    int straight(int a, int b)
    {
        const double* p = vertex_of(a)->org;
        const double* q = vertex_of(b)->org;
        return polyline(a, b, {p[0], p[1], q[0], q[1]});
    }
    int face_of_uses(const std::vector<loop_use>& uses) { return add_face(plane_, {uses}); }
    double vertex_tol(int v)
    {
        double t = -1;
        find_double_attribute_ps(entries(), v, 5002, nullptr, false, &t);
        return t;
    }
    int plane_;
};

double curve_end_x(gco_data* items, int curve_id, double at)
{
    double p[3];
    return eval_gco_curve(items, curve_id, 1, &at, 1, p) == 0 ? p[0] : 1e9;
}

class EdgeFixes : public ::testing::Test {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

// Edge A runs from (0,0) to V (10,0); edge B comes back from V along A (at most .0002 off it)
// to P (9,0) and turns up the line x = 9. The vertex moves to where the uses part, near P, and
// both curves are cut there.
TEST_F(EdgeFixes, FoldBackMovesTheVertexToWhereTheUsesPart)
{
    struct fold_case {
        const char* name;
        bool third_edge;  // a third edge at V
        double turn[2];   // the direction in which B leaves V
        bool mended;
    };
    const fold_case cases[] = {
        {"folded", false, {-1, 0}, true},
        {"three_edges_at_the_vertex", true, {-1, 0}, false},
        // B leaves at 60 degrees to A's reverse: |cos + 1| = .5, a real corner.
        {"real_corner", false, {-0.5, 0.8660254037844386}, false},
    };
    for (const fold_case& c : cases) {
        reset_body_builder_state();
        FlatModel m;
        const int O = m.point(0, 0), V = m.point(10, 0);
        std::vector<double> along = {10, 0};
        if (c.turn[1] == 0) {
            along.insert(along.end(), {9.5, 0.0002, 9, 0});
            for (int i = 1; i <= 10; ++i) along.insert(along.end(), {9, double(i)});
        } else {
            for (int i = 1; i <= 12; ++i) along.insert(along.end(), {10 + c.turn[0] * i, c.turn[1] * i});
        }
        const int R = m.point(along[along.size() - 2], along.back());
        const int A = m.straight(O, V), B = m.polyline(V, R, along), C = m.straight(R, O);
        std::vector<int> faces = {m.face_of_uses({{A, 1}, {B, 1}, {C, 1}})};
        if (c.third_edge) {
            const int S = m.point(10, -5);
            const int D = m.straight(V, S), E = m.straight(S, O);
            faces.push_back(m.face_of_uses({{A, -1}, {D, 1}, {E, 1}}));
        }
        m.add_solid(faces);
        const int a_curve = m.edge_of(A)->curvid;
        const int rc = fix_vertex_fold_back_ps(m.entries(), faces[0], V, 0);
        const double* v = m.vertex_of(V)->org;
        if (c.mended) {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_NEAR(v[0], 9, .03) << c.name;
            EXPECT_NEAR(v[1], 0, .02) << c.name;
            EXPECT_NEAR(curve_end_x(m.entries(), a_curve, 1), 9, .03) << c.name << ": A cut near the parting";
            EXPECT_NEAR(curve_end_x(m.entries(), m.edge_of(B)->curvid, 0), 9, .03) << c.name << ": B cut there too";
        } else {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(v[0], 10) << c.name;
            EXPECT_EQ(v[1], 0) << c.name;
            EXPECT_NEAR(curve_end_x(m.entries(), a_curve, 1), 10, 1e-12) << c.name;
        }
    }
}

// A triangle whose first edge overshoots the corner (10, 0) by o and whose second starts o
// before it; the vertex sits at (10 + o, -o), d = o sqrt 2 from the corner. A gap between 1e-6
// and .1 mm not covered gets VERTEX_TOL 1.01 d (directly, or as VERTEX_TOL x VERTEX_TOL_MULT).
TEST_F(EdgeFixes, CornerGapsWidenTheVertexTolerance)
{
    struct gap_case {
        const char* name;
        double d;
        double preset;    // VERTEX_TOL before, -1 none
        double expected;  // VERTEX_TOL after, -1 none
        bool multiplier;  // a VERTEX_TOL_MULT is left on the vertex
    };
    const double d = 1.5e-3;
    const gap_case cases[] = {
        {"gap_without_tolerance", d, -1, 1.01 * d, false},
        {"gap_above_the_tolerance", d, .001, 1.01 * d, true},
        {"gap_covered", d, .01, .01, false},
        {"gap_below_1e-6", 2e-7, -1, -1, false},
        {"gap_above_a_tenth", .2, -1, -1, false},
    };
    for (const gap_case& c : cases) {
        reset_body_builder_state();
        FlatModel m;
        const double o = c.d / std::sqrt(2.0);
        const int S = m.point(0, 0), V = m.point(10 + o, -o), T = m.point(10, 10);
        const int E1 = m.polyline(S, V, {0, 0, 10 + o, 0});
        const int E2 = m.polyline(V, T, {10, -o, 10, 10});
        const int E3 = m.straight(T, S);
        const int F = m.face_of_uses({{E1, 1}, {E2, 1}, {E3, 1}});
        const int solid = m.add_solid({F});
        if (c.preset > 0) add_double_attribute(m.entries(), V, 5002, "VERTEX_TOL", c.preset);
        EXPECT_EQ(check_vertex_edge_curve_tols_ps(m.entries(), solid), 0) << c.name;
        if (c.expected < 0) {
            EXPECT_LT(m.vertex_tol(V), 0) << c.name;
        } else {
            EXPECT_NEAR(m.vertex_tol(V), c.expected, 1e-12) << c.name;
        }
        double mult = 0;
        EXPECT_EQ(find_double_attribute_ps(m.entries(), V, 155002, "VERTEX_TOL_MULT", false, &mult) >= 0, c.multiplier)
            << c.name;
        // The exact corners keep no tolerance.
        EXPECT_LT(m.vertex_tol(S), 0) << c.name;
        EXPECT_LT(m.vertex_tol(T), 0) << c.name;
    }
}

TEST_F(EdgeFixes, VertexToleranceMultipliedByItsMultiplier)
{
    FlatModel m;
    const int S = m.point(0, 0), V = m.point(10, 0), T = m.point(10, 10);
    const int F = m.face_of_uses({{m.straight(S, V), 1}, {m.straight(V, T), 1}, {m.straight(T, S), 1}});
    const int solid = m.add_solid({F});
    add_double_attribute(m.entries(), T, 5002, "VERTEX_TOL", .01);
    add_double_attribute(m.entries(), T, 155002, "VERTEX_TOL_MULT", 1.5);
    // A multiplier under another name does not count.
    add_double_attribute(m.entries(), S, 5002, "VERTEX_TOL", .01);
    add_double_attribute(m.entries(), S, 155002, "OTHER", 1.5);
    EXPECT_EQ(check_vertex_edge_curve_tols_ps(m.entries(), solid), 0);
    EXPECT_NEAR(m.vertex_tol(T), .015, 1e-15);
    EXPECT_NEAR(m.vertex_tol(S), .01, 1e-15);
}

// A spur: the short edge S (chord .05, no vertex tolerances, G = 0) leaves V, where the long
// edge N ends, and runs back along N. Removed only when N is at least 20 chords long and passes
// within chord / 100 of S's far vertex.
TEST_F(EdgeFixes, SpurRemovedOnlyAlongItsNeighbour)
{
    struct spur_case {
        const char* name;
        double n_start;  // x of N's start (N ends at V = (1, 0))
        double far_y;    // y of S's far vertex W = (0.95, far_y)
        bool removed;
    };
    const spur_case cases[] = {
        {"spur_along_a_long_neighbour", -1, 1e-4, true},
        {"far_vertex_off_the_neighbour", -1, .01, false},
        {"neighbour_shorter_than_20_chords", .5, 1e-4, false},
    };
    for (const spur_case& c : cases) {
        reset_body_builder_state();
        FlatModel m;
        const int X = m.point(c.n_start, 0), V = m.point(1, 0), W = m.point(.95, c.far_y);
        const int Y = m.point(.95, 1), Z = m.point(c.n_start, 1);
        const int N = m.straight(X, V), S = m.straight(V, W);
        const int F = m.face_of_uses(
            {{N, 1}, {S, 1}, {m.straight(W, Y), 1}, {m.straight(Y, Z), 1}, {m.straight(Z, X), 1}});
        const int solid = m.add_solid({F});
        EXPECT_EQ(remove_short_edges_ps(&m.block, solid, 3), 0) << c.name;
        const face* f = m.face_of(F);
        EXPECT_EQ(f->nedges[0], c.removed ? 4 : 5) << c.name;
        bool s_used = false;
        for (int u = 0; u < f->nedges[0]; ++u) s_used = s_used || f->edgeptr[u] == S;
        EXPECT_EQ(s_used, !c.removed) << c.name;
        if (c.removed) {
            EXPECT_EQ(m.edge_of(N)->vertid[1], W) << c.name << ": V merged into W";
            EXPECT_FALSE(m.live(V)) << c.name;
        }
    }
}

// A short edge of chord .001 that bows .002 off its chord (K > L) between two vertices whose
// tolerances join (VERTEX_TOL .001, so each counts as pstolmin x scale_factor = .005): removed
// by the bulge rule. Without vertex tolerances nothing joins it and it stays.
TEST_F(EdgeFixes, BulgingShortEdgeRemovedWithinTheVertexTolerances)
{
    for (bool tolerances : {true, false}) {
        reset_body_builder_state();
        FlatModel m;
        const int P0 = m.point(0, 0), Va = m.point(5, 0), Vb = m.point(5.001, 0), P1 = m.point(10, 0);
        const int P2 = m.point(10, 10), P3 = m.point(0, 10);
        const int bulge = m.polyline(Va, Vb, {5, 0, 5.0005, .002, 5.001, 0});
        const int F = m.face_of_uses({{m.straight(P0, Va), 1},
                                      {bulge, 1},
                                      {m.straight(Vb, P1), 1},
                                      {m.straight(P1, P2), 1},
                                      {m.straight(P2, P3), 1},
                                      {m.straight(P3, P0), 1}});
        const int solid = m.add_solid({F});
        if (tolerances)
            for (int v : {Va, Vb}) add_double_attribute(m.entries(), v, 5002, "VERTEX_TOL", .001);
        EXPECT_EQ(remove_short_edges_ps(&m.block, solid, 0), 0);
        EXPECT_EQ(m.face_of(F)->nedges[0], tolerances ? 5 : 6) << tolerances;
        EXPECT_EQ(m.live(Va), !tolerances) << tolerances;
    }
}

// The square K has on its bottom side the short edge B from Va (5, 0) to Vb (5.003, 0), bowing
// .001 off its chord, and a hole R: a ring edge of one vertex round a unit square. The sliver F
// lies between B and the straight edge S, also from Va to Vb. With VERTEX_TOL .001 at Va and Vb
// (each reaching pstolmin x scale_factor = .005) B goes as a short edge and Va and Vb become one
// vertex, which leaves S starting and ending there: a curve .003 long, not a ring round a
// closed curve, so S goes too and F, made of S alone, with it. R, a ring round a curve longer
// than the tolerances, stays. Kept, S would reach the kernel as a ring edge, which the kernel
// runs once round its curve's whole period.
TEST_F(EdgeFixes, EdgeWhoseEndsMergedGoesWithItsSliver)
{
    FlatModel m;
    const int P0 = m.point(0, 0), Va = m.point(5, 0), Vb = m.point(5.003, 0), P1 = m.point(10, 0);
    const int P2 = m.point(10, 10), P3 = m.point(0, 10), H = m.point(2, 2);
    const int B = m.polyline(Va, Vb, {5, 0, 5.0015, .001, 5.003, 0});
    const int S = m.straight(Va, Vb);
    const int R = m.polyline(H, H, {2, 2, 3, 2, 3, 3, 2, 3, 2, 2});
    const int K = m.add_face(m.plane_, {{{m.straight(P0, Va), 1},
                                         {B, 1},
                                         {m.straight(Vb, P1), 1},
                                         {m.straight(P1, P2), 1},
                                         {m.straight(P2, P3), 1},
                                         {m.straight(P3, P0), 1}},
                                        {{R, -1}}});
    const int F = m.face_of_uses({{B, -1}, {S, 1}});
    const int solid = m.add_solid({K, F});
    for (int v : {Va, Vb}) add_double_attribute(m.entries(), v, 5002, "VERTEX_TOL", .001);
    EXPECT_EQ(remove_short_edges_ps(&m.block, solid, 0), 0);
    EXPECT_FALSE(m.live(B));
    EXPECT_FALSE(m.live(S));
    EXPECT_FALSE(m.live(F));
    const brep* b = m.solid_of(solid);
    ASSERT_EQ(b->nfaces[0], 1);
    EXPECT_EQ(b->faceid[0], K);
    const face* k = m.face_of(K);
    ASSERT_EQ(k->ndom, 2);
    EXPECT_EQ(k->nedges[0], 5);
    ASSERT_EQ(k->nedges[1], 1);
    EXPECT_EQ(k->edgeptr[5], R);
    ASSERT_TRUE(m.live(R));
    EXPECT_EQ(m.edge_of(R)->vertid[0], H);
    EXPECT_EQ(m.edge_of(R)->vertid[1], H);
}

// Face F is a sliver of two edges: A (shared with the square K) and B, which bows .0001 away
// from A. With EDGE_TOL .001 on both (G = 1.5 x .002) the sliver collapses: K uses B in A's place
// the same way round, B names K, and F leaves the solid. A bow of .01 leaves everything.
TEST_F(EdgeFixes, TwoEdgeSliverCollapsedIntoItsNeighbour)
{
    for (double bow : {1e-4, 1e-2}) {
        reset_body_builder_state();
        FlatModel m;
        const int P0 = m.point(0, 0), P1 = m.point(10, 0), P2 = m.point(10, 10), P3 = m.point(0, 10);
        const int A = m.straight(P0, P1);
        const int B = m.polyline(P0, P1, {0, 0, 5, -bow, 10, 0});
        const int K = m.face_of_uses({{A, 1}, {m.straight(P1, P2), 1}, {m.straight(P2, P3), 1}, {m.straight(P3, P0), 1}});
        const int F = m.face_of_uses({{A, -1}, {B, 1}});
        const int solid = m.add_solid({K, F});
        add_double_attribute(m.entries(), A, 5001, "EDGE_TOL", .001);
        add_double_attribute(m.entries(), B, 5001, "EDGE_TOL", .001);
        collapse_two_edge_face_ps(&m.block, solid, F, 3);
        const bool collapsed = bow < 1e-3;
        const face* k = m.face_of(K);
        EXPECT_EQ(k->edgeptr[0], collapsed ? B : A) << bow;
        EXPECT_EQ(k->direction[0], 1) << bow;
        const brep* b = m.solid_of(solid);
        EXPECT_EQ(b->nfaces[0], collapsed ? 1 : 2) << bow;
        EXPECT_EQ(b->faceid[0], K) << bow;
        const edge* eb = m.edge_of(B);
        EXPECT_TRUE(eb->faceid[0] == K || eb->faceid[1] == K || !collapsed) << bow;
        for (int v : {P0, P1}) {
            const vertex* vx = m.vertex_of(v);
            bool has_a = false;
            for (int i = 0; i < vx->ncurves; ++i) has_a = has_a || vx->edgelist[i] == A;
            EXPECT_EQ(has_a, !collapsed) << bow;
        }
    }
}

}  // namespace
