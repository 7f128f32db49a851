// Plane re-fixes: the plane through three points, a closed circle laid into a plane, edges
// brought onto a contact line and onto a ruling line (with an end moved to the crossing of the
// curve that holds it), and a circle rebuilt as the parallel circle of a surface of revolution.
#include "brep/constraints/plane_refixes.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double kRefixTwoPi = 6.283185307179586;

// One edge over the curve given (taken over) between two vertices (one when closed).
struct PlaneEdge {
    TestBlock b;
    int curve = 0, edge_id = 0, v0 = 0, v1 = 0;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    PlaneEdge(int type, void* rec, const double* p0, const double* p1)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        curve = b.add(type, rec);
        const int32_t none[1] = {0};
        v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        v1 = p1 ? b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none)) : v0;
        const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
        edge_id = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
        vertex_data d0{}, d1{};
        d0.vertex_id = v0;
        d1.vertex_id = v1;
        vertices = {d0, d1};
        edges.push_back(edge_data{edge_id, {0, p1 ? 1 : 0}, {-1, -1}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
    }
    gco_data* g() { return b.entries(); }
    const double* pos(int id) { return ((vertex*)b.entries()[id].data)->org; }
};

double dist_to(const double* p, double x, double y, double z)
{
    const double q[3] = {x, y, z};
    return dist3(p, q);
}

void conic_centre_normal(const conic* c, double* centre, double* n)
{
    double x[3], y[3];
    conic_model_frame(c, centre, x, y, n);
}

TEST(PlaneThroughThreePoints, ClosedFormsAndDegenerateInput)
{
    const double r3 = 1 / std::sqrt(3.0);
    struct Case {
        double p[9];
        int result;
        double a, b, c, d;
    } cases[] = {
        {{0, 0, 1, 1, 0, 1, 0, 1, 1}, 0, 0, 0, 1, -1},
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, r3, r3, r3, -r3},
        {{0, 0, 1, 0, 1, 1, 1, 0, 1}, 0, 0, 0, -1, 1},   // the other order turns the normal
        {{0, 0, 0, 1, 1, 1, 2, 2, 2}, -1, 0, 0, 0, 0},   // collinear
        {{1, 2, 3, 1, 2, 3, 0, 0, 0}, -1, 0, 0, 0, 0},   // coincident
    };
    for (const Case& c : cases) {
        plane* pl = nullptr;
        ASSERT_EQ(make_plane_through_three_points(c.p, c.p + 3, c.p + 6, &pl), c.result);
        if (c.result != 0) {
            EXPECT_EQ(pl, nullptr);
            continue;
        }
        EXPECT_NEAR(pl->a, c.a, 1e-12);
        EXPECT_NEAR(pl->b, c.b, 1e-12);
        EXPECT_NEAR(pl->c, c.c, 1e-12);
        EXPECT_NEAR(pl->d, c.d, 1e-12);
        for (int k = 0; k < 3; k++) {
            const double* q = c.p + 3 * k;
            EXPECT_NEAR(pl->a * q[0] + pl->b * q[1] + pl->c * q[2] + pl->d, 0, 1e-12);
        }
        free_flat_record(&pl);
    }
}

TEST(PlaneRefix, ClosedCircleLaidIntoPlaneKeepsFullTurn)
{
    // A unit circle centred at (1, 2, 0.01), its normal tilted a little, closed at one vertex.
    const double centre[3] = {1, 2, 0.01}, xa[3] = {1, 0, 0.003}, na[3] = {-0.003, 0.002, 1};
    const double p0[3] = {2, 2, 0.013};
    PlaneEdge f(2, make_arc(centre, 1.0, 0.0, kRefixTwoPi, xa, na), p0, nullptr);
    const int pl = f.b.add(22, fixture_plane(O, X, Y));
    f.vertices[0].ctype = 4;   // moved all the same, and then held by this curve
    ASSERT_EQ(fix_plane_type1_2_curve(f.g(), pl, 0, f.edges.data(), f.vertices.data()), 0);
    EXPECT_NEAR(f.pos(f.v0)[2], 0, 1e-15);
    EXPECT_EQ(f.vertices[0].ctype, 1);
    EXPECT_EQ(f.vertices[0].fix_ref1, f.curve);
    const conic* c = (const conic*)f.g()[f.curve].data;
    double cc[3], n[3];
    conic_centre_normal(c, cc, n);
    EXPECT_NEAR(cc[2], 0, 1e-12);
    EXPECT_NEAR(n[2], 1, 1e-12);   // the normal keeps its side
    EXPECT_NEAR(c->hmajor, 1.0, 1e-15);
    EXPECT_NEAR(c->end_angle - c->start_angle, kRefixTwoPi, 1e-12);
}

TEST(PlaneRefix, StringOntoContactLine)
{
    const double p0[3] = {0.01, -0.02, 0}, p1[3] = {3, 0.03, 0.01};
    PlaneEdge f(3, make_string({0.01, -0.02, 0, 3, 0.03, 0.01}), p0, p1);
    const double b[3] = {0, 0, 0};
    ASSERT_EQ(fix_plane_type5_curve(f.g(), 0, b, X, f.edges.data(), f.vertices.data()), 0);
    EXPECT_NEAR(dist_to(f.pos(f.v0), 0.01, 0, 0), 0, 1e-15);
    EXPECT_NEAR(dist_to(f.pos(f.v1), 3, 0, 0), 0, 1e-15);
    const string* s = (const string*)f.g()[f.curve].data;
    EXPECT_NEAR(dist_to(s->sections[0].points[1], 3, 0, 0), 0, 1e-15);
    EXPECT_EQ(f.vertices[1].ctype, 1);
    EXPECT_EQ(f.vertices[1].fix_end1, 1.0);
}

TEST(PlaneRefix, ContactLineLeavesFixedEnd)
{
    // The same contact line with the end vertex fixed (ctype 2): it keeps its place and state;
    // the free start goes onto the line.
    const double p0[3] = {0.01, -0.02, 0}, p1[3] = {3, 0.03, 0.01};
    PlaneEdge f(3, make_string({0.01, -0.02, 0, 3, 0.03, 0.01}), p0, p1);
    f.vertices[1].ctype = 2;
    const double b[3] = {0, 0, 0};
    ASSERT_EQ(fix_plane_type5_curve(f.g(), 0, b, X, f.edges.data(), f.vertices.data()), 0);
    EXPECT_NEAR(dist_to(f.pos(f.v0), 0.01, 0, 0), 0, 1e-15);
    EXPECT_EQ(f.pos(f.v1)[1], 0.03);
    EXPECT_EQ(f.vertices[1].ctype, 2);
    EXPECT_EQ(f.vertices[0].ctype, 1);
}

TEST(PlaneRefix, RulingLineMovesHeldEndToCrossingAndLeavesFixedEnd)
{
    // Ruling line: the z axis. End 0 is held by a line along x at z = 0 (its crossing with the
    // ruling is the origin); end 1 is already fixed at a crossing and stays.
    const double p0[3] = {0.001, 0, 0}, p1[3] = {0.002, 0.001, 1};
    PlaneEdge f(3, make_string({0.001, 0, 0, 0.002, 0.001, 1}), p0, p1);
    const int holder = f.b.add(3, make_string({-1, 0, 0, 1, 0, 0}));
    f.vertices[0].ctype = 1;
    f.vertices[0].fix_ref1 = holder;
    f.vertices[1].ctype = 3;
    ASSERT_EQ(fix_plane_type6_curve(f.g(), 0, O, Z, f.edges.data(), f.vertices.data()), 0);
    EXPECT_NEAR(dist3(f.pos(f.v0), O), 0, 1e-12);
    EXPECT_EQ(f.vertices[0].ctype, 3);
    EXPECT_EQ(f.vertices[0].fix_ref2, f.curve);
    EXPECT_EQ(f.vertices[0].fix_end2, 0.0);
    EXPECT_EQ(f.pos(f.v1)[0], 0.002);
    EXPECT_EQ(f.vertices[1].ctype, 3);
    const string* s = (const string*)f.g()[f.curve].data;
    EXPECT_NEAR(dist3(s->sections[0].points[1], Z), 0, 1e-15);

    // A holding curve along the ruling itself gives no crossing: the end stays, -1.
    PlaneEdge h(3, make_string({0.001, 0, 0, 0.002, 0.001, 1}), p0, p1);
    const int along = h.b.add(3, make_string({0.001, 0, -1, 0.001, 0, 1}));
    h.vertices[0].ctype = 1;
    h.vertices[0].fix_ref1 = along;
    EXPECT_EQ(fix_plane_type6_curve(h.g(), 0, O, Z, h.edges.data(), h.vertices.data()), -1);
    EXPECT_EQ(h.pos(h.v0)[0], 0.001);
    EXPECT_EQ(h.vertices[0].ctype, 1);
}

TEST(PlaneRefix, ParallelCircleOfRevolution)
{
    // A cylinder of revolution of radius 2 about z (generator x = 2, z 0 to 4); the edge an arc
    // near the parallel at u = 0.5 (z = 2) from angle 0.1 to 1.2.
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    const double centre[3] = {0.01, 0, 2.02};
    const double p0[3] = {0.01 + 2.01 * std::cos(0.1), 2.01 * std::sin(0.1), 2.02};
    const double p1[3] = {0.01 + 2.01 * std::cos(1.2), 2.01 * std::sin(1.2), 2.02};
    PlaneEdge f(2, make_arc(centre, 2.01, 0.1, 1.2), p0, p1);
    const int srev = f.b.add(9, fixture_srev(a0, a1, 3, make_string({2, 0, 0, 2, 0, 4})));
    ASSERT_EQ(fix_plane_type6s_curve(f.g(), srev, 0, 0.5, f.edges.data(), f.vertices.data()), 0);
    ASSERT_EQ(f.g()[f.curve].header->type, 2);
    const conic* c = (const conic*)f.g()[f.curve].data;
    double cc[3], n[3];
    conic_centre_normal(c, cc, n);
    EXPECT_NEAR(dist_to(cc, 0, 0, 2), 0, 1e-12);
    EXPECT_NEAR(n[2], 1, 1e-12);
    EXPECT_NEAR(c->hmajor, 2, 1e-12);
    for (int id : {f.v0, f.v1}) {
        EXPECT_NEAR(std::hypot(f.pos(id)[0], f.pos(id)[1]), 2, 1e-9);
        EXPECT_NEAR(f.pos(id)[2], 2, 1e-12);
    }
    double ends[2] = {c->start_angle, c->end_angle}, pts[6];
    ASSERT_EQ(eval_conic_points(c, 2, ends, 0, pts), 0);
    EXPECT_NEAR(dist3(pts, f.pos(f.v0)), 0, 1e-9);
    EXPECT_NEAR(dist3(pts + 3, f.pos(f.v1)), 0, 1e-9);
    EXPECT_LT(c->start_angle, c->end_angle);
}

} // namespace
