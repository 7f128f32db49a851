// The plane solver: each neighbour form checked by the exact relation it leaves (equal,
// coplanar keeping its sense, parallel or perpendicular through the centroid, tangent to a
// cylinder of revolution along its generator, through a ruling, perpendicular to an axis of
// revolution), the point forms through known vertices, and the dispatcher's refusals.
#include "brep/constraints/plane_solver.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Plane P (set 0, face 0) sharing one straight edge p0-p1 with neighbour surface Q (set 1).
struct PlaneFace {
    TestBlock b;
    int p_id = 0, q_id = 0, curve = 0, edge_id = 0, v0 = 0, v1 = 0;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<surface_constraint> constraints;
    int32_t edge_index[1] = {0};
    int32_t before[3] = {1, 2, 3};
    face_data faces[2] = {};
    face_constraint_set sets[2] = {};

    PlaneFace(plane* p, int qtype, void* q, const double* p0, const double* p1, int type)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        p_id = b.add(22, p);
        q_id = b.add(qtype, q);
        curve = b.add(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}));
        const int32_t none[1] = {0};
        v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
        const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
        edge_id = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
        edges.push_back(edge_data{edge_id, {0, 1}, {p_id, q_id}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
        vertex_data d0{}, d1{};
        d0.vertex_id = v0;
        d1.vertex_id = v1;
        vertices = {d0, d1};
        add_constraint(type, q_id, 1);
        faces[0].nedges = 1;
        faces[0].edge_index = edge_index;
        sets[0].surf_gco_id = p_id;
        sets[0].nbefore = 1;
        sets[0].beforelist = before;
    }
    void add_constraint(int type, int surf, int face)
    {
        surface_constraint c{};
        c.type = (uint32_t)type;
        c.surf_gco_id = surf;
        c.face_id = face;
        constraints.push_back(c);
        sets[0].constraints = constraints.data();
        sets[0].nconstraint = (int)constraints.size();
    }
    plane* p() { return (plane*)b.entries()[p_id].data; }
    const double* pos(int id) { return ((vertex*)b.entries()[id].data)->org; }
    int solve() { return solve_plane_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data()); }
};

// Value of the plane's equation at x.
double plane_side(const plane* p, const double* x) { return p->a * x[0] + p->b * x[1] + p->c * x[2] + p->d; }

// The record is consistent: unit orthogonal u, v with u x v = (a, b, c), d = -(n . org).
void expect_consistent(const plane* p)
{
    double n[3];
    cross_product(p->uvec, p->vvec, n);
    EXPECT_NEAR(n[0], p->a, 1e-12);
    EXPECT_NEAR(n[1], p->b, 1e-12);
    EXPECT_NEAR(n[2], p->c, 1e-12);
    EXPECT_NEAR(dot3(p->uvec, p->vvec), 0, 1e-12);
    EXPECT_NEAR(plane_side(p, p->org), 0, 1e-12);
}

double tilt_deg(double a) { return a * 3.14159265358979323846 / 180; }

// A plane near z = 0, tilted by 0.5 degrees about x and lifted by 0.01.
plane* tilted_plane(double lift = 0.01)
{
    const double org[3] = {0, 0, lift}, u[3] = {1, 0, 0}, v[3] = {0, std::cos(tilt_deg(0.5)), std::sin(tilt_deg(0.5))};
    return fixture_plane(org, u, v);
}

TEST(PlaneSolver, EqualToNeighbourRecordAndEdgesInIt)
{
    const double qo[3] = {1, 2, 0}, mx[3] = {-1, 0, 0};
    const double p0[3] = {0, 0, 0.01}, p1[3] = {1, 0, 0.012};
    PlaneFace f(tilted_plane(), 22, fixture_plane(qo, mx, Y), p0, p1, CONSTRAINT_SAME_SURFACE);
    ASSERT_EQ(f.solve(), 0);
    const plane* q = (const plane*)f.b.entries()[f.q_id].data;
    EXPECT_EQ(f.p()->a, q->a);
    EXPECT_EQ(f.p()->c, q->c);   // the opposite orientation is copied too
    EXPECT_EQ(f.p()->d, q->d);
    for (int k = 0; k < 3; k++) EXPECT_EQ(f.p()->uvec[k], q->uvec[k]);
    EXPECT_NEAR(f.pos(f.v0)[2], 0, 1e-15);
    EXPECT_NEAR(f.pos(f.v1)[2], 0, 1e-15);
    const string* s = (const string*)f.b.entries()[f.curve].data;
    EXPECT_NEAR(s->sections[0].points[1][2], 0, 1e-15);
}

TEST(PlaneSolver, CoplanarKeepsOwnSense)
{
    const double qo[3] = {1, 2, 0}, mx[3] = {-1, 0, 0};
    const double p0[3] = {0, 0, 0.01}, p1[3] = {1, 0, 0.012};
    PlaneFace f(tilted_plane(), 22, fixture_plane(qo, mx, Y), p0, p1, CONSTRAINT_SAME_AXIS);
    ASSERT_EQ(f.solve(), 0);
    EXPECT_NEAR(f.p()->a, 0, 1e-15);
    EXPECT_NEAR(f.p()->b, 0, 1e-15);
    EXPECT_NEAR(f.p()->c, 1, 1e-15);   // its own normal (+z), not the neighbour's (-z)
    EXPECT_NEAR(f.p()->d, 0, 1e-15);
    expect_consistent(f.p());
}

TEST(PlaneSolver, ParallelAndPerpendicularThroughCentroid)
{
    // Neighbour: the plane x = 5 (normal -x). Edge ends (0, 0, 1) and (2, 4, 3): centroid (1, 2, 2).
    const double qo[3] = {5, 0, 0};
    const double p0[3] = {0, 0, 1}, p1[3] = {2, 4, 3};
    {
        const double po[3] = {0.9, 0, 0}, pu[3] = {0, 1, 0.01}, pv[3] = {0.02, 0, 1};   // normal ~ +x
        PlaneFace f(fixture_plane(po, pu, pv), 22, fixture_plane(qo, Z, Y), p0, p1, CONSTRAINT_PARALLEL_CAP);
        ASSERT_EQ(f.solve(), 0);
        EXPECT_NEAR(f.p()->a, 1, 1e-15);   // parallel, its own sense
        EXPECT_NEAR(f.p()->d, -1, 1e-12);  // through x = 1
        expect_consistent(f.p());
    }
    {
        // Perpendicular: the normal is the part of (0.1, 0, 1) across x, i.e. +z; through z = 2.
        const double po[3] = {0, 0, 0}, pu[3] = {1, 0, -0.1}, pv[3] = {0, 1, 0};
        PlaneFace f(fixture_plane(po, pu, pv), 22, fixture_plane(qo, Z, Y), p0, p1, CONSTRAINT_PERPENDICULAR_CAP);
        ASSERT_EQ(f.solve(), 0);
        EXPECT_NEAR(f.p()->a, 0, 1e-15);
        EXPECT_NEAR(f.p()->c, 1, 1e-15);
        EXPECT_NEAR(f.p()->d, -2, 1e-12);
        expect_consistent(f.p());
        // A face without edges has no centroid: -1 and the plane stays.
        const plane before = *f.p();
        f.faces[0].nedges = 0;
        EXPECT_EQ(f.solve(), -1);
        EXPECT_EQ(f.p()->c, before.c);
        EXPECT_EQ(f.p()->d, before.d);
    }
}

TEST(PlaneSolver, PerpendicularToTwoPlanes)
{
    const double qo[3] = {5, 0, 0}, ro[3] = {0, 7, 0};
    const double p0[3] = {0, 0, 1}, p1[3] = {2, 4, 3};
    PlaneFace f(tilted_plane(), 22, fixture_plane(qo, Z, Y), p0, p1, CONSTRAINT_PERPENDICULAR_CAP);
    const int r = f.b.add(22, fixture_plane(ro, X, Z));
    f.add_constraint(CONSTRAINT_PERPENDICULAR_CAP, r, 2);
    f.sets[0].nbefore = 2;
    ASSERT_EQ(f.solve(), 0);
    EXPECT_NEAR(f.p()->c, 1, 1e-15);   // x cross y, in the plane's own sense
    EXPECT_NEAR(f.p()->d, -2, 1e-12);
}

TEST(PlaneSolver, TangentToCylinderAlongGenerator)
{
    // Cylinder of revolution radius 2 about z; the plane near x = 2.01 with normal (1, -0.01, 0)
    // away from the axis. After the solve it touches the cylinder along the generator line
    // where the surface normal is the plane's: n = unit(1, -0.01, 0), d = -2; the edge lies on
    // that line (x, y) = 2 n.
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    const double po[3] = {2.01, 0.3, 0}, pu[3] = {0.01, 1, 0}, pv[3] = {0, 0, 1};
    const double p0[3] = {2.01, 0.001, 0.5}, p1[3] = {2.02, -0.001, 3.5};
    PlaneFace f(fixture_plane(po, pu, pv), 9, fixture_srev(a0, a1, 3, make_string({2, 0, 0, 2, 0, 4})), p0, p1,
                CONSTRAINT_V_ISO);
    ASSERT_EQ(f.solve(), 0);
    const double len = std::hypot(1.0, 0.01), n[3] = {1 / len, -0.01 / len, 0};
    EXPECT_NEAR(f.p()->a, n[0], 1e-12);
    EXPECT_NEAR(f.p()->b, n[1], 1e-12);
    EXPECT_NEAR(f.p()->c, 0, 1e-12);
    EXPECT_NEAR(f.p()->d, -2, 1e-12);
    expect_consistent(f.p());
    for (int id : {f.v0, f.v1}) {
        EXPECT_NEAR(f.pos(id)[0], 2 * n[0], 1e-12);
        EXPECT_NEAR(f.pos(id)[1], 2 * n[1], 1e-12);
    }
    EXPECT_NEAR(f.pos(f.v1)[2], 3.5, 1e-12);
}

TEST(PlaneSolver, ThroughRulingOfTabulatedCylinder)
{
    // Tabulated cylinder: the arc of radius 1 about the origin in z = 0 swept along z. Its
    // generator at angle pi/2 gives the ruling x = 0, y = 1; the plane nearly y = 1 turns to
    // contain z and passes through it.
    const double c0[3] = {0, 0, 0};
    const double po[3] = {0, 1.02, 0}, pu[3] = {1, 0, 0.01}, pv[3] = {0, 0.01, 1};
    const double p0[3] = {0.001, 1.01, 0}, p1[3] = {0.002, 1.02, 1};
    PlaneFace f(fixture_plane(po, pu, pv), 8, fixture_tcyl(2, make_arc(c0, 1.0, 0, 3.14), Z), p0, p1, CONSTRAINT_U_ISO);
    f.constraints[0].value2 = 3.14159265358979323846 / 2;
    ASSERT_EQ(f.solve(), 0);
    const double ruling[3] = {0, 1, 0.5};
    EXPECT_NEAR(plane_side(f.p(), ruling), 0, 1e-12);
    EXPECT_NEAR(f.p()->c, 0, 1e-12);
    for (int id : {f.v0, f.v1}) {
        EXPECT_NEAR(f.pos(id)[0], 0, 1e-12);
        EXPECT_NEAR(f.pos(id)[1], 1, 1e-12);
    }
}

TEST(PlaneSolver, PerpendicularToAxisOfRevolution)
{
    // Cylinder of revolution radius 2 about z, z 0 to 4; the constraint point (2, 0, 1.5). The
    // plane nearly z = 1.5 becomes exactly z = 1.5 with its own sense (-z).
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    const double po[3] = {0, 0, 1.51}, pu[3] = {0, 1, 0.01}, pv[3] = {1, 0, 0};
    const double p0[3] = {2.01, 0, 1.5}, p1[3] = {0, 2.01, 1.5};
    PlaneFace f(fixture_plane(po, pu, pv), 9, fixture_srev(a0, a1, 3, make_string({2, 0, 0, 2, 0, 4})), p0, p1,
                CONSTRAINT_U_ISO);
    string* straight = (string*)f.b.entries()[f.curve].data;   // the edge becomes an arc
    free_string(&straight);
    const double centre[3] = {0, 0, 1.5};
    f.b.entries()[f.curve].data = make_arc(centre, 2.01, 0, 3.14159265358979323846 / 2);
    f.b.entries()[f.curve].header->type = 2;
    const double org[3] = {2, 0, 1.5};
    copy3(org, f.constraints[0].org);
    ASSERT_EQ(f.solve(), 0);
    EXPECT_NEAR(f.p()->c, -1, 1e-12);
    EXPECT_NEAR(f.p()->d, 1.5, 1e-12);
    expect_consistent(f.p());
    for (int id : {f.v0, f.v1}) EXPECT_NEAR(std::hypot(f.pos(id)[0], f.pos(id)[1]), 2, 1e-9);
}

TEST(PlaneSolver, PointFormsThroughKnownVertices)
{
    struct Case {
        int npoints;
        double pts[9];
        int result;
        double n[3];   // expected normal (0 0 0: plane unchanged)
    } cases[] = {
        {2, {0, 0, 0.5, 1, 0, 0.5}, 0, {0, 0, 1}},                      // same height: shifted
        {2, {0, 0, 0, 1, 0, 1}, 0, {-0.7071067811865476, 0, 0.7071067811865476}},   // tilted
        {3, {0, 0, 1, 1, 0, 1, 0, 1, 1}, 0, {0, 0, 1}},
        {3, {0, 0, 0, 1, 0, 1, 0, 1, 0}, 0, {-0.7071067811865476, 0, 0.7071067811865476}},
        {3, {0, 1, 0, 1, 0, 0, 0, 0, 1}, 0, {0.5773502691896258, 0.5773502691896258, 0.5773502691896258}},
        {3, {0, 0, 0, 1, 1, 1, 2, 2, 2}, -1, {0, 0, 0}},                // on one line
    };
    for (const Case& c : cases) {
        const double p0[3] = {5, 5, 5}, p1[3] = {6, 5, 5};
        PlaneFace f(fixture_plane(O, X, Y), 22, fixture_plane(O, X, Y), p0, p1, CONSTRAINT_POINT);
        f.constraints.clear();
        const int32_t none[1] = {0};
        for (int k = 0; k < c.npoints; k++) {
            const int v = f.b.add(23, create_vertex(VERTEX_EDGES, c.pts + 3 * k, 0, 0, none));
            f.vertices.push_back(vertex_data{});
            f.vertices.back().vertex_id = v;
            f.vertices.back().ctype = 3;
            f.add_constraint(CONSTRAINT_POINT, v, (int)f.vertices.size() - 1);
        }
        f.sets[0].nbefore = 2;
        const plane before = *f.p();
        ASSERT_EQ(f.solve(), c.result);
        if (c.result != 0) {
            EXPECT_EQ(f.p()->c, before.c);
            EXPECT_EQ(f.p()->d, before.d);
            continue;
        }
        EXPECT_NEAR(f.p()->a, c.n[0], 1e-12);
        EXPECT_NEAR(f.p()->b, c.n[1], 1e-12);
        EXPECT_NEAR(f.p()->c, c.n[2], 1e-12);
        for (int k = 0; k < c.npoints; k++) EXPECT_NEAR(plane_side(f.p(), c.pts + 3 * k), 0, 1e-12);
        expect_consistent(f.p());
    }
}

TEST(PlaneSolver, DispatchRefusals)
{
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    PlaneFace f(tilted_plane(), 22, fixture_plane(O, X, Y), p0, p1, CONSTRAINT_CYLINDER_PAIR);
    const plane before = *f.p();
    f.sets[0].nbefore = 0;
    EXPECT_EQ(f.solve(), 0);
    f.sets[0].nbefore = 1;
    EXPECT_EQ(f.solve(), -1);   // no fixer for type 7
    f.constraints[0].type = CONSTRAINT_V_ISO;   // type 5 needs a surface of revolution
    EXPECT_EQ(f.solve(), -1);
    EXPECT_EQ(f.p()->c, before.c);
    EXPECT_EQ(f.p()->d, before.d);
}

} // namespace

namespace {

// Plane P (set 0) near z = 3 whose only dependency is a vertex near (1, 2, 3) on the planes
// x = 1 (set 1), y = 2 (set 2) and z = 3 (set 3).
struct CornerVertex {
    TestBlock b;
    int p_id = 0, vid = 0;
    int ids[4] = {0, 0, 0, 0};
    std::vector<vertex_data> vertices;
    surface_constraint c{};
    int32_t before[2] = {1, 2};
    face_data faces[4] = {};
    face_constraint_set sets[4] = {};
    std::vector<edge_data> edges;
    CornerVertex(int ctype)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        const double po[3] = {0, 0, 3.01}, pu[3] = {1, 0, 0.002}, pv[3] = {0, 1, 0};
        ids[0] = p_id = b.add(22, fixture_plane(po, pu, pv));
        const double ox[3] = {1, 0, 0}, oy[3] = {0, 2, 0}, oz[3] = {0, 0, 3};
        ids[1] = b.add(22, fixture_plane(ox, Y, Z));
        ids[2] = b.add(22, fixture_plane(oy, Z, X));
        ids[3] = b.add(22, fixture_plane(oz, X, Y));
        for (int k = 0; k < 4; k++) sets[k].surf_gco_id = ids[k];
        const double p[3] = {1.01, 1.98, 3.02};
        const int32_t none[1] = {0};
        vid = b.add(23, create_vertex(VERTEX_EDGES, p, 0, 0, none));
        vertex_data vd{};
        vd.vertex_id = vid;
        vd.ctype = ctype;
        if (ctype == -4) {
            vd.fix_ref1 = 1, vd.fix_ref2 = 2, vd.fix_ref3 = 3;
        } else {
            vd.fix_ref1 = 3, vd.fix_ref2 = 1, vd.fix_ref3 = 0;
        }
        vertices.push_back(vd);
        c.type = CONSTRAINT_POINT;
        c.surf_gco_id = vid;
        c.face_id = 0;
        c.iso_type = 3;
        sets[0].constraints = &c;
        sets[0].nconstraint = 1;
        sets[0].nbefore = 2;
        sets[0].beforelist = before;
        edges.push_back(edge_data{});
    }
    const double* pos() { return ((vertex*)b.entries()[vid].data)->org; }
    plane* p() { return (plane*)b.entries()[p_id].data; }
};

TEST(PlaneSolver, ThreeSurfaceVertexThenPlaneThroughIt)
{
    CornerVertex f(-4);
    ASSERT_EQ(solve_plane_constraints(f.b.entries(), 0, f.sets, f.faces, f.edges.data(), f.vertices.data()), 0);
    EXPECT_NEAR(f.pos()[0], 1, 1e-9);
    EXPECT_NEAR(f.pos()[1], 2, 1e-9);
    EXPECT_NEAR(f.pos()[2], 3, 1e-9);
    EXPECT_EQ(f.vertices[0].ctype, 4);
    EXPECT_NEAR(plane_side(f.p(), f.pos()), 0, 1e-12);
}

TEST(PlaneSolver, VertexOfKindFiveOnItsTwoSurfaces)
{
    // The vertex's surfaces: z = 3 (nearly parallel to P, chosen) and x = 1. It is settled at
    // x = 1, z = 3 keeping its y, and P shifted through it keeps its normal.
    CornerVertex f(-5);
    const double n0[3] = {f.p()->a, f.p()->b, f.p()->c};
    ASSERT_EQ(solve_plane_constraints(f.b.entries(), 0, f.sets, f.faces, f.edges.data(), f.vertices.data()), 0);
    EXPECT_NEAR(f.pos()[0], 1, 1e-9);
    EXPECT_NEAR(f.pos()[1], 1.98, 1e-9);
    EXPECT_NEAR(f.pos()[2], 3, 1e-9);
    EXPECT_EQ(f.vertices[0].ctype, 4);
    EXPECT_EQ(f.p()->a, n0[0]);
    EXPECT_EQ(f.p()->c, n0[2]);
    EXPECT_NEAR(plane_side(f.p(), f.pos()), 0, 1e-12);
}

} // namespace
