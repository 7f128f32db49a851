// The surface-of-revolution solver: a cylinder of revolution moved onto its neighbour's axis
// line and generator with its shared arc rebuilt as the exact parallel circle, a surface made
// equal to its neighbour, the joining of angle ranges, the dispatcher's choices and messages,
// and the point moved to a curve-surface crossing.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "srev_pair_fixture.h"
#include "trace_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double kSrevPi = 3.14159265358979323846;

// Two cylinders of revolution of radius 1 stacked along z: N (z 0 to 1) on the z axis, and S
// (z 1 to 2) whose axis and generator are off by `off`; their shared edge is a quarter arc at
// z = 1 drawn on S's wrong axis and radius. Set 0 is S (face 0), set 1 is N (face 1).
struct StackedCylinders {
    TestBlock b;
    int n_id = 0, s_id = 0, curve = 0, edge_id = 0, v0 = 0, v1 = 0;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<surface_constraint> constraints;
    int32_t edge_index[1] = {0};
    int32_t before[2] = {1, 1};
    face_data faces[2] = {};
    face_constraint_set sets[2] = {};

    StackedCylinders(double off, int type)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
        n_id = b.add(9, fixture_srev(a0, a1, 3, make_string({1, 0, 0, 1, 0, 1})));
        const double s0[3] = {off, 0, 1}, s1[3] = {off, off / 2, 2};
        s_id = b.add(9, fixture_srev(s0, s1, 3, make_string({1 + off, 0, 1, 1 + 1.5 * off, 0, 2})));
        const double centre[3] = {off, 0, 1};
        const double r = 1 + off / 2;
        curve = b.add(2, make_arc(centre, r, 0, kSrevPi / 2));
        const double p0[3] = {off + r, 0, 1}, p1[3] = {off, r, 1};
        const int32_t none[1] = {0};
        v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
        const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
        edge_id = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
        edges.push_back(edge_data{edge_id, {0, 1}, {s_id, n_id}, 0, {1, 2}, {0, 1}, {0, 0}, 0});
        vertex_data d0{}, d1{};
        d0.vertex_id = v0;
        d1.vertex_id = v1;
        vertices = {d0, d1};
        surface_constraint c{};
        c.type = (uint32_t)type;
        c.surf_gco_id = n_id;
        c.face_id = 1;
        c.iso_type = 1;
        constraints.push_back(c);
        faces[0].nedges = 1;
        faces[0].edge_index = edge_index;
        sets[0].surf_gco_id = s_id;
        sets[0].nconstraint = 1;
        sets[0].fconstraint = 1;
        sets[0].constraints = constraints.data();
        sets[0].nbefore = 1;
        sets[0].beforelist = before;
        sets[1].surf_gco_id = n_id;
    }
    srevolution* s() { return (srevolution*)b.entries()[s_id].data; }
    const double* vpos(int id) { return ((vertex*)b.entries()[id].data)->org; }
    int solve() { return solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3); }
};

// Radius about the z axis.
double rz(const double* p) { return std::hypot(p[0], p[1]); }

TEST(SrevSolver, CommonAxisMovesOntoNeighbourAxisAndRebuildsParallelCircle)
{
    StackedCylinders f(0.002, CONSTRAINT_COMMON_AXIS);
    ASSERT_EQ(f.solve(), 0);
    const string* axis = f.s()->axis;
    const double(*a)[3] = axis->sections[0].points;
    // The axis points fall to their feet on the z axis.
    EXPECT_NEAR(a[0][0], 0, 1e-12);
    EXPECT_NEAR(a[0][1], 0, 1e-12);
    EXPECT_NEAR(a[0][2], 1, 1e-12);
    EXPECT_NEAR(a[1][0], 0, 1e-12);
    EXPECT_NEAR(a[1][1], 0, 1e-12);
    EXPECT_NEAR(a[1][2], 2, 1e-12);
    // The straight generator falls onto N's generator line x = 1, y = 0.
    const string* g = (const string*)f.s()->generator->curve;
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(g->sections[0].points[k][0], 1, 1e-12);
        EXPECT_NEAR(g->sections[0].points[k][1], 0, 1e-12);
    }
    // Both vertices on the unit circle at z = 1, the edge the exact parallel circle running
    // from the first vertex towards +y as before.
    for (int id : {f.v0, f.v1}) {
        EXPECT_NEAR(rz(f.vpos(id)), 1, 1e-9);
        EXPECT_NEAR(f.vpos(id)[2], 1, 1e-9);
    }
    ASSERT_EQ(f.b.entries()[f.curve].header->type, 2);
    const conic* c = (const conic*)f.b.entries()[f.curve].data;
    EXPECT_NEAR(c->hmajor, 1, 1e-12);
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(c, centre, x, y, n);
    EXPECT_NEAR(centre[0], 0, 1e-12);
    EXPECT_NEAR(centre[1], 0, 1e-12);
    EXPECT_NEAR(centre[2], 1, 1e-12);
    EXPECT_NEAR(std::fabs(n[2]), 1, 1e-12);
    double ends[2] = {c->start_angle, c->end_angle}, pts[6], d[6];
    ASSERT_EQ(eval_conic_points(c, 2, ends, 0, pts), 0);
    EXPECT_NEAR(dist3(pts, f.vpos(f.v0)), 0, 1e-9);
    EXPECT_NEAR(dist3(pts + 3, f.vpos(f.v1)), 0, 1e-9);
    ASSERT_EQ(eval_conic_points_derivs(c, 1, ends, 0, d), 0);
    EXPECT_GT(d[4], 0);   // still runs towards +y at its start
    // The second vertex kept its angle about the new axis: atan2(r, off) of the old arc's end.
    EXPECT_NEAR(c->end_angle - c->start_angle, std::atan2(1.001, 0.002), 1e-9);
}

TEST(SrevSolver, CommonAxisAlreadyOnAxisTracesNoChange)
{
    StackedCylinders f(0.0, CONSTRAINT_COMMON_AXIS);
    int result = -2;
    const std::string trace = capture_fix_trace([&] { result = f.solve(); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(trace.find("srev type3 axis no change\n"), std::string::npos);
    EXPECT_NE(trace.find("New srev solver type 3 \n"), std::string::npos);
    EXPECT_EQ(trace.find("srev type3 original axis"), std::string::npos);
}

TEST(SrevSolver, SameSurfaceTakesNeighbourGeometry)
{
    StackedCylinders f(0.002, CONSTRAINT_SAME_SURFACE);
    f.s()->start_angle = 0.1;
    f.s()->end_angle = 3.0;
    EXPECT_EQ(f.solve(), 0);
    const srevolution* n = (const srevolution*)f.b.entries()[f.n_id].data;
    const string* sg = (const string*)f.s()->generator->curve;
    const string* ng = (const string*)n->generator->curve;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(f.s()->axis->sections[0].points[k][j], n->axis->sections[0].points[k][j]);
            EXPECT_EQ(sg->sections[0].points[k][j], ng->sections[0].points[k][j]);
        }
    EXPECT_EQ(f.s()->start_angle, n->start_angle);
    EXPECT_EQ(f.s()->end_angle, n->end_angle);
}

TEST(SrevSolver, SameSurfaceWithAnotherNeighbourKindFailsUnchanged)
{
    StackedCylinders f(0.002, CONSTRAINT_SAME_SURFACE);
    f.constraints[0].surf_gco_id = f.curve;   // not a surface of revolution
    const double before = f.s()->axis->sections[0].points[0][0];
    EXPECT_EQ(f.solve(), -1);
    EXPECT_EQ(f.s()->axis->sections[0].points[0][0], before);
}

TEST(SrevSolver, NoConstraintEdgeReportsLocation)
{
    StackedCylinders f(0.002, CONSTRAINT_SAME_SURFACE);
    f.faces[0].nedges = 0;
    int result = 0;
    const std::string trace = capture_fix_trace([&] { result = f.solve(); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("Error in location of srev type1 constraint edge\n"), std::string::npos);
}

TEST(SrevSolver, JoinsAngleRanges)
{
    const double tp = 2 * kSrevPi;
    struct Case {
        double a0, a1, b0, b1, e0, e1;
    } cases[] = {
        {0, 2, 2, tp, 0, 2},                // full turn, S not after N: unchanged
        {2, tp, 0, 2, 2, tp},               // full turn, S after N
        {0, 1, 1, 3, 0, 1},                 // S ends where N starts
        {0.00005, 1.00005, 1, 3, 0, 1},     // nearly so: snapped
        {3.00002, 4, 1, 3, 3, 3.99998},     // S starts where N ends
        {0, 1, 2, 3, 0, 1},                 // apart: unchanged
    };
    for (const Case& c : cases) {
        double a0 = c.a0, a1 = c.a1;
        join_srev_angle_ranges(&a0, &a1, c.b0, c.b1);
        EXPECT_NEAR(a0, c.e0, 1e-12) << c.a0 << " " << c.a1;
        EXPECT_NEAR(a1, c.e1, 1e-12) << c.a0 << " " << c.a1;
    }
}

TEST(SrevSolver, DispatchWithoutBeforeOrWithoutFixer)
{
    StackedCylinders f(0.002, CONSTRAINT_BEND);
    f.sets[0].nbefore = 0;
    EXPECT_EQ(f.solve(), 0);
    f.sets[0].nbefore = 1;
    const double before = f.s()->axis->sections[0].points[0][0];
    int result = 0;
    const std::string trace = capture_fix_trace([&] { result = f.solve(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(trace, "Srev solver type 11 required\nSrev solver type 11 Error\n");
    EXPECT_EQ(f.s()->axis->sections[0].points[0][0], before);
}

TEST(SrevSolver, DependencyFormLetsTheAxisConstraintGovern)
{
    // A type 4 towards face 2 listed first and a type 3 towards face 1: the type 3 governs and
    // moves S onto N's axis; the count of dependencies must match nbefore.
    StackedCylinders f(0.002, CONSTRAINT_COMMON_AXIS);
    surface_constraint four = f.constraints[0];
    four.type = CONSTRAINT_PARALLEL_AXIS;
    four.face_id = 2;
    f.constraints.insert(f.constraints.begin(), four);
    f.sets[0].constraints = f.constraints.data();
    f.sets[0].nconstraint = 2;
    f.sets[0].nbefore = 2;
    int32_t before[2] = {2, 1};
    f.sets[0].beforelist = before;
    f.solve();
    EXPECT_NEAR(f.s()->axis->sections[0].points[0][0], 0, 1e-12);
    EXPECT_NEAR(f.s()->axis->sections[0].points[1][1], 0, 1e-12);

    StackedCylinders g(0.002, CONSTRAINT_COMMON_AXIS);
    g.sets[0].nbefore = 2;   // one dependency found for two before faces
    g.before[1] = 5;
    int result = 0;
    const std::string trace = capture_fix_trace([&] { result = g.solve(); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("srev constraints - error in identifying dependencies\n"), std::string::npos);
}

// A line crossing the plane z = 0.5 and the point moved to the crossing.
TEST(PointToCurveSurface, MovesToCrossingAndFailsWhenTangent)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double org[3] = {0, 0, 0.5};
    const int pl = b.add(22, fixture_plane(org, X, Y));
    const int slanted = b.add(3, make_string({0, 0, 0, 1, 2, 1}));
    const int away = b.add(3, make_string({0, 0, 0.2, 1, 0, 0.2}));
    double p[3] = {0.1, 0.3, 0.0};
    ASSERT_EQ(move_point_to_curve_surface_intersection(b.entries(), slanted, pl, p, 1e-9), 0);
    EXPECT_NEAR(p[0], 0.5, 1e-9);
    EXPECT_NEAR(p[1], 1.0, 1e-9);
    EXPECT_NEAR(p[2], 0.5, 1e-9);
    double q[3] = {0.3, 0.0, 0.5};
    EXPECT_EQ(move_point_to_curve_surface_intersection(b.entries(), away, pl, q, 1e-9), -1);

    // The point constraint: the vertex moves to the crossing and is held by curve and surface.
    const double p0[3] = {0.2, 0.35, 0.2};
    const int32_t none[1] = {0};
    const int v = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
    vertex_data vd{};
    vd.vertex_id = v;
    vd.ctype = 1;
    surface_constraint c{};
    c.type = CONSTRAINT_POINT;
    c.face_id = 0;
    c.value1 = slanted;
    c.value2 = pl;
    ASSERT_EQ(fix_vertex_constraint_type1(b.entries(), c, &vd), 0);
    const double* now = ((vertex*)b.entries()[v].data)->org;
    EXPECT_NEAR(now[0], 0.5, 1e-9);
    EXPECT_NEAR(now[1], 1.0, 1e-9);
    EXPECT_NEAR(now[2], 0.5, 1e-9);
    EXPECT_EQ(vd.ctype, 2);
    EXPECT_EQ(vd.fix_ref1, slanted);
    EXPECT_EQ(vd.fix_ref2, pl);
    // A curve parallel to the surface: nothing changes.
    c.value1 = away;
    const int v2 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
    vertex_data vd2{};
    vd2.vertex_id = v2;
    vd2.ctype = 1;
    EXPECT_EQ(fix_vertex_constraint_type1(b.entries(), c, &vd2), -1);
    EXPECT_EQ(vd2.ctype, 1);
    EXPECT_EQ(((vertex*)b.entries()[v2].data)->org[2], 0.2);
}

} // namespace

namespace {

TEST(SrevSolver, ParallelAxisMovesGeneratorOntoNeighbourCircle)
{
    // Type 4 along a parallel circle: S's generator at its start (u 0) must meet N's generator
    // end (u 1, the point (1, 0, 1)); S becomes coaxial with N and the shared edge is the
    // circle of radius 1 at z = 1 about the z axis.
    StackedCylinders f(0.002, CONSTRAINT_PARALLEL_AXIS);
    f.constraints[0].value1 = 0;
    f.constraints[0].value2 = 1;
    ASSERT_EQ(f.solve(), 0);
    const double(*a)[3] = f.s()->axis->sections[0].points;
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(a[k][0], 0, 1e-12);
        EXPECT_NEAR(a[k][1], 0, 1e-12);
    }
    ASSERT_EQ(f.b.entries()[f.curve].header->type, 2);
    const conic* c = (const conic*)f.b.entries()[f.curve].data;
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(c, centre, x, y, n);
    EXPECT_NEAR(c->hmajor, 1, 1e-12);
    EXPECT_NEAR(centre[0], 0, 1e-12);
    EXPECT_NEAR(centre[1], 0, 1e-12);
    EXPECT_NEAR(centre[2], 1, 1e-12);
    for (int id : {f.v0, f.v1}) {
        EXPECT_NEAR(rz(f.vpos(id)), 1, 1e-9);
        EXPECT_NEAR(f.vpos(id)[2], 1, 1e-9);
        EXPECT_EQ(f.vertices[id == f.v0 ? 0 : 1].ctype, 1);
    }
}

TEST(SrevSolver, ParallelAxisKeepsFixedVertexAndItsState)
{
    // As above with the second vertex fixed (ctype 2): it does not move and stays fixed; the
    // free one is held by the rebuilt circle.
    StackedCylinders f(0.002, CONSTRAINT_PARALLEL_AXIS);
    f.constraints[0].value1 = 0;
    f.constraints[0].value2 = 1;
    f.vertices[1].ctype = 2;
    const double before[3] = {f.vpos(f.v1)[0], f.vpos(f.v1)[1], f.vpos(f.v1)[2]};
    ASSERT_EQ(f.solve(), 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(f.vpos(f.v1)[k], before[k]);
    EXPECT_EQ(f.vertices[1].ctype, 2);
    EXPECT_EQ(f.vertices[0].ctype, 1);
    EXPECT_EQ(f.vertices[0].fix_ref1, f.curve);
}

TEST(SrevSolver, ParallelAxisAlongMeridianSideBySide)
{
    // N: radius 1 about the z axis. S: a cylinder beside it whose axis leans (x 3.002 to 3.001)
    // and whose radius is 2.002; they share a straight meridian edge near x = 1, y = 0. S's axis
    // turns parallel to z through its midpoint (x 3.0015), its radius becomes the separation
    // minus N's radius, and the edge becomes S's meridian there, on N.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 1, 0, 1})));
    const double s0[3] = {3.002, 0, 0}, s1[3] = {3.001, 0, 1};
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({1, 0, 0, 0.999, 0, 1})));
    const double p0[3] = {1.0005, 0, 0.1}, p1[3] = {1.0004, 0, 0.9};
    f.add_edge(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1);
    f.edges[0].form[0] = 6;
    f.c.iso_type = 2;
    ASSERT_EQ(f.solve(CONSTRAINT_PARALLEL_AXIS), 0);
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(a[k][0], 3.0015, 1e-12);
        EXPECT_NEAR(a[k][1], 0, 1e-12);
        const double* g = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points[k];
        EXPECT_NEAR(3.0015 - g[0], 3.0015 - 1, 1e-12);   // radius: separation minus N's radius
        EXPECT_NEAR(g[1], 0, 1e-12);
        EXPECT_NEAR(f.vpos(k)[0], 1, 1e-12);   // on S's meridian, which touches N
        EXPECT_NEAR(f.vpos(k)[1], 0, 1e-12);
    }
    EXPECT_NEAR(f.vpos(0)[2], 0.1, 1e-12);
}

} // namespace

namespace {

TEST(SrevSolver, CapOfArcCylinderTakesItsAxisAndRadius)
{
    // N: the unit arc about the z axis swept from z = 0 to 1 (a cylinder); S: a cylinder of
    // revolution above it, axis off by 0.002 and radius 1.003. The shared straight edge at
    // z = 1 becomes an arc of the unit circle at z = 1 about the z axis, running as before.
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double c0[3] = {0, 0, 0};
    const int n = b.add(8, fixture_tcyl(2, make_arc(c0, 1.0, 0, 2), Z));
    const double s0[3] = {0.002, 0, 1}, s1[3] = {0.002, 0, 2};
    const int s = b.add(9, fixture_srev(s0, s1, 3, make_string({1.005, 0, 1, 1.005, 0, 2})));
    const double p0[3] = {1.005, 0, 1}, p1[3] = {0.002, 1.003, 1};
    const int curve = b.add(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}));
    const int32_t none[1] = {0};
    const int v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
    const int v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
    const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
    const int e = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
    std::vector<edge_data> edges = {edge_data{e, {0, 1}, {s, n}, 0, {1, 0}, {0, 0}, {0, 0}, 0}};
    std::vector<vertex_data> vertices(2);
    vertices[0].vertex_id = v0;
    vertices[1].vertex_id = v1;
    surface_constraint c{};
    c.type = CONSTRAINT_U_ISO;
    c.surf_gco_id = n;
    c.face_id = 1;
    c.value1 = 0;
    int32_t idx[1] = {0}, before[1] = {1};
    face_data faces[2] = {};
    faces[0].nedges = 1;
    faces[0].edge_index = idx;
    face_constraint_set sets[2] = {};
    sets[0].surf_gco_id = s;
    sets[0].nconstraint = 1;
    sets[0].constraints = &c;
    sets[0].nbefore = 1;
    sets[0].beforelist = before;
    ASSERT_EQ(solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3), 0);
    const srevolution* sr = (const srevolution*)b.entries()[s].data;
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(sr->axis->sections[0].points[k][0], 0, 1e-12);
        EXPECT_NEAR(sr->axis->sections[0].points[k][1], 0, 1e-12);
    }
    const string* g = (const string*)sr->generator->curve;
    EXPECT_NEAR(g->sections[0].points[0][0], 1, 1e-12);
    ASSERT_EQ(b.entries()[curve].header->type, 2);
    const conic* arc = (const conic*)b.entries()[curve].data;
    EXPECT_NEAR(arc->hmajor, 1, 1e-12);
    for (int id : {v0, v1}) {
        const double* p = ((vertex*)b.entries()[id].data)->org;
        EXPECT_NEAR(rz(p), 1, 1e-9);
        EXPECT_NEAR(p[2], 1, 1e-9);
    }
    double a = arc->start_angle, d[6];
    ASSERT_EQ(eval_conic_points_derivs(arc, 1, &a, 0, d), 0);
    EXPECT_NEAR(dist3(d, ((vertex*)b.entries()[v0].data)->org), 0, 1e-9);
    EXPECT_GT(d[4], 0);   // runs towards +y as the string did
    EXPECT_EQ(vertices[1].ctype, 1);
}

} // namespace

namespace {

TEST(SrevSolver, SameCylinderAsTabulatedCylinder)
{
    // N: the unit arc about z swept along z (0 to 1); S: a cylinder of revolution over the same
    // height, axis off by 0.002, radius 1.003. S takes the z axis and radius 1; the shared
    // straight edge becomes the meridian x = 1, y = 0.
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double c0[3] = {0, 0, 0};
    const int n = b.add(8, fixture_tcyl(2, make_arc(c0, 1.0, -1, 1), Z));
    const double s0[3] = {0.002, 0, 0}, s1[3] = {0.002, 0, 1};
    const int s = b.add(9, fixture_srev(s0, s1, 3, make_string({1.005, 0, 0, 1.005, 0, 1})));
    const double p0[3] = {1.005, 0.0001, 0.2}, p1[3] = {1.0049, -0.0001, 0.8};
    const int curve = b.add(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}));
    const int32_t none[1] = {0};
    const int v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
    const int v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
    const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
    const int e = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
    std::vector<edge_data> edges = {edge_data{e, {0, 1}, {s, n}, 0, {6, 0}, {0, 0}, {0, 0}, 0}};
    std::vector<vertex_data> vertices(2);
    vertices[0].vertex_id = v0;
    vertices[1].vertex_id = v1;
    surface_constraint c{};
    c.type = CONSTRAINT_CYLINDER_PAIR;
    c.surf_gco_id = n;
    c.face_id = 1;
    int32_t idx[1] = {0}, before[1] = {1};
    face_data faces[2] = {};
    faces[0].nedges = 1;
    faces[0].edge_index = idx;
    face_constraint_set sets[2] = {};
    sets[0].surf_gco_id = s;
    sets[0].nconstraint = 1;
    sets[0].constraints = &c;
    sets[0].nbefore = 1;
    sets[0].beforelist = before;
    ASSERT_EQ(solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3), 0);
    const srevolution* sr = (const srevolution*)b.entries()[s].data;
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(sr->axis->sections[0].points[k][0], 0, 1e-12);
        EXPECT_NEAR(rz(((const string*)sr->generator->curve)->sections[0].points[k]), 1, 1e-12);
    }
    for (int id : {v0, v1}) {
        const double* p = ((vertex*)b.entries()[id].data)->org;
        EXPECT_NEAR(rz(p), 1, 1e-9);
    }
    // Both ends on one meridian: the same angle about the axis.
    const double* q0 = ((vertex*)b.entries()[v0].data)->org;
    const double* q1 = ((vertex*)b.entries()[v1].data)->org;
    EXPECT_NEAR(std::atan2(q0[1], q0[0]), std::atan2(q1[1], q1[0]), 1e-9);
    const string* str = (const string*)b.entries()[curve].data;
    EXPECT_NEAR(dist3(str->sections[0].points[1], q1), 0, 1e-15);
}

} // namespace
