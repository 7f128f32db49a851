// Fillet blocks: a sphere capping a cylinder of its radius, a torus around a cylinder (outside
// and inside), a ball between two crossing cylinders, two coaxial supports, a cone support;
// the shared edges rebuilt as the supports' circles at the fillet's centre.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "srev_pair_fixture.h"
#include "neighbour_block.h"
#include "trace_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double kFilletPi = 3.14159265358979323846;

// The fillet (set 0, face 0) with one edge (an arc) and one type-10 constraint per support.
struct FilletBlock : NeighbourBlock {
    int& fillet = own;
    std::vector<int>& supports = nbs;
    // A support and the edge the fillet shares with it (an arc about centre, radius r, normal n,
    // from angle 0 to pi / 2).
    void add_support(int id, const double* centre, double r, const double* x, const double* n)
    {
        double p0[3], p1[3], y[3];
        cross_product(n, x, y);
        for (int k = 0; k < 3; k++) {
            p0[k] = centre[k] + r * x[k];
            p1[k] = centre[k] + r * y[k];
        }
        add_neighbour(id, CONSTRAINT_FILLET, 2, make_arc(centre, r, 0, kFilletPi / 2, x, n), p0, p1);
    }
    int solve()
    {
        prepare();
        return solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3);
    }
    srevolution* f() { return (srevolution*)b.entries()[fillet].data; }
    const double* vpos(int k) { return pos(k); }
};

void centre_of(const conic* c, double* centre, double* n)
{
    double x[3], y[3];
    conic_model_frame(c, centre, x, y, n);
}

// Distance of p from the line through a along unit d.
double from_line(const double* a, const double* d, const double* p)
{
    const double t = diff_dot3(p, a, d);
    double foot[3];
    for (int k = 0; k < 3; k++) foot[k] = a[k] + t * d[k];
    return dist3(p, foot);
}

// A cylinder of revolution of radius r about the line through a along d, from a to a + 2 d.
int add_cylinder(TestBlock& b, const double* a, const double* d, const double* radial, double r)
{
    double a1[3], g0[3], g1[3];
    for (int k = 0; k < 3; k++) {
        a1[k] = a[k] + 2 * d[k];
        g0[k] = a[k] + r * radial[k];
        g1[k] = a1[k] + r * radial[k];
    }
    return b.add(9, fixture_srev(a, a1, 3, make_string({g0[0], g0[1], g0[2], g1[0], g1[1], g1[2]})));
}

TEST(SrevFillet, SphereCappingCylinderOfItsRadius)
{
    // Support: radius 1 about the z axis from z = 0 to 2. Fillet: a sphere of radius 1 whose
    // centre (on its own axis) is off the cylinder's axis by (.002, .001). The centre moves onto
    // the cylinder's axis, the sphere's axis through it; the shared edge becomes the cylinder's
    // circle at the centre's height.
    FilletBlock fb;
    const double a0[3] = {0.002, 0.001, 1.5}, a1[3] = {0.002, 0.001, 2.5}, k[3] = {0.002, 0.001, 2};
    const double ny[3] = {0, -1, 0};
    fb.fillet = fb.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 1.0, 0, kFilletPi / 2, X, ny)));
    const int cyl = add_cylinder(fb.b, O, Z, X, 1.0);
    const double ec[3] = {0.002, 0.001, 2.001};
    fb.add_support(cyl, ec, 1.002, X, Z);
    ASSERT_EQ(fb.solve(), 0);
    double c[3], n[3];
    centre_of((const conic*)fb.f()->generator->curve, c, n);
    EXPECT_NEAR(c[0], 0, 1e-12);
    EXPECT_NEAR(c[1], 0, 1e-12);
    EXPECT_NEAR(c[2], 2, 1e-12);
    for (int j = 0; j < 2; j++) {
        EXPECT_NEAR(fb.f()->axis->sections[0].points[j][0], 0, 1e-12);
        EXPECT_NEAR(fb.f()->axis->sections[0].points[j][1], 0, 1e-12);
    }
    ASSERT_EQ(fb.b.entries()[fb.curves[0]].header->type, 2);
    const conic* e = (const conic*)fb.b.entries()[fb.curves[0]].data;
    double ecn[3], en[3];
    centre_of(e, ecn, en);
    EXPECT_NEAR(dist3(ecn, c), 0, 1e-12);
    EXPECT_NEAR(e->hmajor, 1, 1e-12);
    EXPECT_GT(en[2], 0);   // runs as the old arc ran
    for (int j = 0; j < 2; j++) {
        EXPECT_NEAR(dist3(fb.vpos(j), c), 1, 1e-12);
        EXPECT_NEAR(fb.vpos(j)[2], 2, 1e-12);
    }
}

TEST(SrevFillet, TorusAroundCylinderOutsideAndInside)
{
    // Support: radius 1 about the z axis. Fillet: a torus of tube radius .2 whose axis is off
    // and tilted and whose tube centre is at 1.21 (outside) or .79 (inside) from the cylinder's
    // axis. The tube centre goes to 1 + .2 or 1 - .2, the torus's axis onto the z axis.
    struct Case {
        double centre_x, want;
    } cases[] = {{1.21, 1.2}, {0.79, 0.8}};
    for (const Case& cs : cases) {
        FilletBlock fb;
        const double a0[3] = {0.003, 0, 0}, a1[3] = {0.003, 0.002, 1}, k[3] = {cs.centre_x, 0, 0.5};
        const double ny[3] = {0, -1, 0};
        fb.fillet = fb.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 0.2, 0, 2 * kFilletPi, X, ny)));
        const int cyl = add_cylinder(fb.b, O, Z, X, 1.0);
        const double ec[3] = {0, 0, 0.5};
        fb.add_support(cyl, ec, 1.001, X, Z);
        ASSERT_EQ(fb.solve(), 0) << cs.centre_x;
        double c[3], n[3];
        centre_of((const conic*)fb.f()->generator->curve, c, n);
        EXPECT_NEAR(from_line(O, Z, c), cs.want, 1e-12) << cs.centre_x;
        for (int j = 0; j < 2; j++) EXPECT_NEAR(from_line(O, Z, fb.f()->axis->sections[0].points[j]), 0, 1e-12);
        const conic* e = (const conic*)fb.b.entries()[fb.curves[0]].data;
        double ecn[3], en[3];
        centre_of(e, ecn, en);
        EXPECT_NEAR(e->hmajor, 1, 1e-12);
        EXPECT_NEAR(ecn[2], c[2], 1e-12);   // the support's circle at the tube centre's height
    }
}

TEST(SrevFillet, BallBetweenCrossingCylinders)
{
    // Supports: radius 1 about the z axis and about the x axis. The ball (radius 1) has its
    // centre off the crossing; it moves to the crossing, the edges become each cylinder's
    // circle through it.
    FilletBlock fb;
    const double k[3] = {0.003, -0.002, 0.001}, a1[3] = {0.003, -0.002, 1.001}, ny[3] = {0, -1, 0};
    fb.fillet = fb.b.add(9, fixture_srev(k, a1, 2, make_arc(k, 1.0, 0, kFilletPi / 2, X, ny)));
    const double zs[3] = {0, 0, -1}, xs[3] = {-1, 0, 0};
    const int c1 = add_cylinder(fb.b, zs, Z, X, 1.0);
    const int c2 = add_cylinder(fb.b, xs, X, Y, 1.0);
    const double e1[3] = {0, 0, 0.001}, e2[3] = {0.002, 0, 0};
    fb.add_support(c1, e1, 1.001, X, Z);
    fb.add_support(c2, e2, 1.001, Y, X);
    ASSERT_EQ(fb.solve(), 0);
    double c[3], n[3];
    centre_of((const conic*)fb.f()->generator->curve, c, n);
    EXPECT_NEAR(dist3(c, O), 0, 1e-12);
    const double dirs[2][3] = {{0, 0, 1}, {1, 0, 0}};
    for (int i = 0; i < 2; i++) {
        const conic* e = (const conic*)fb.b.entries()[fb.curves[i]].data;
        double ecn[3], en[3];
        centre_of(e, ecn, en);
        EXPECT_NEAR(dist3(ecn, O), 0, 1e-12) << i;
        EXPECT_NEAR(std::fabs(dot3(en, dirs[i])), 1, 1e-12) << i;
        EXPECT_NEAR(e->hmajor, 1, 1e-12);
    }
    for (int j = 0; j < 4; j++) EXPECT_NEAR(dist3(fb.vpos(j), O), 1, 1e-12);
}

TEST(SrevFillet, TwoCoaxialSupportsPutTubeAtItsRadiusFromBoth)
{
    // A cylinder of radius 1 (z 0 to 2) and a flat ring in z = 2 from radius 1 to 3 about the
    // z axis (a line generator at right angles to the axis): the torus of tube radius .25 in the
    // corner goes to radius 1.25, height 1.75.
    FilletBlock fb;
    const double a0[3] = {0.0005, 0, 0}, a1[3] = {0.0005, 0, 1}, k[3] = {1.26, 0, 1.74}, ny[3] = {0, -1, 0};
    fb.fillet = fb.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 0.25, 0, 2 * kFilletPi, X, ny)));
    const int cyl = add_cylinder(fb.b, O, Z, X, 1.0);
    const double r0[3] = {0, 0, 2}, r1[3] = {0, 0, 3};
    const int ring = fb.b.add(9, fixture_srev(r0, r1, 3, make_string({1, 0, 2, 3, 0, 2})));
    const double e1[3] = {0, 0, 1.74}, e2[3] = {0, 0, 2};
    fb.add_support(cyl, e1, 1.0, X, Z);
    fb.add_support(ring, e2, 1.26, X, Z);
    ASSERT_EQ(fb.solve(), 0);
    double c[3], n[3];
    centre_of((const conic*)fb.f()->generator->curve, c, n);
    EXPECT_NEAR(from_line(O, Z, c), 1.25, 1e-12);
    EXPECT_NEAR(c[2], 1.75, 1e-12);
    const conic* ring_edge = (const conic*)fb.b.entries()[fb.curves[1]].data;
    EXPECT_NEAR(ring_edge->hmajor, 1.25, 1e-12);
    const conic* cyl_edge = (const conic*)fb.b.entries()[fb.curves[0]].data;
    double ecn[3], en[3];
    centre_of(cyl_edge, ecn, en);
    EXPECT_NEAR(ecn[2], 1.75, 1e-12);
}

TEST(SrevFillet, NoSupportFailsWithTheCount)
{
    FilletBlock fb;
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, k[3] = {1, 0, 0}, ny[3] = {0, -1, 0};
    fb.fillet = fb.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 0.2, 0, 2 * kFilletPi, X, ny)));
    const int plane_id = fb.b.add(22, fixture_plane(O, X, Y));
    const double e[3] = {0, 0, 0};
    fb.add_support(plane_id, e, 1.0, X, Z);
    int result = 0;
    const std::string trace = capture_fix_trace([&] { result = fb.solve(); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("Error 0 in fillet block set for type 10 constraint\n"), std::string::npos);
}

} // namespace

namespace {

TEST(SrevFillet, TorusAroundConeKeepsItsTubeRadiusFromTheCone)
{
    // Support: the cone of radius 1 - z / 2 about the z axis. Fillet: a torus of tube radius .1
    // about a slightly tilted axis, its tube centre near the cone at height .5. The tube centre
    // goes to distance .1 from the cone's generator line in its meridian plane, and the torus
    // becomes coaxial with the cone.
    FilletBlock fb;
    const double a0[3] = {0.002, 0, 0}, a1[3] = {0.002, 0.001, 1}, k[3] = {0.86, 0, 0.51}, ny[3] = {0, -1, 0};
    fb.fillet = fb.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 0.1, 0, 2 * kFilletPi, X, ny)));
    const double c0[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const int cone = fb.b.add(9, fixture_srev(c0, c1, 3, make_string({1, 0, 0, 0.5, 0, 1})));
    const double ec[3] = {0, 0, 0.47};
    fb.add_support(cone, ec, 0.765, X, Z);
    ASSERT_EQ(fb.solve(), 0);
    double c[3], n[3];
    centre_of((const conic*)fb.f()->generator->curve, c, n);
    const double r = std::hypot(c[0], c[1]), z = c[2];
    // Distance of (r, z) from the line r = 1 - z / 2, i.e. 2 r + z - 2 = 0.
    EXPECT_NEAR(std::fabs(2 * r + z - 2) / std::sqrt(5.0), 0.1, 1e-12);
    for (int j = 0; j < 2; j++) EXPECT_NEAR(from_line(O, Z, fb.f()->axis->sections[0].points[j]), 0, 1e-12);
    // The shared edge is a circle of the cone.
    const conic* e = (const conic*)fb.b.entries()[fb.curves[0]].data;
    double ecn[3], en[3];
    centre_of(e, ecn, en);
    EXPECT_NEAR(e->hmajor, 1 - ecn[2] / 2, 1e-12);
}

TEST(SrevFillet, EchoRebuildsSupportEdgeAsItsCircle)
{
    // A torus of tube radius .2 around the cylinder of radius 1 about z, its tube centre at
    // height .5; their shared edge is a straight chord. The echo replaces it by the cylinder's
    // circle at height .5, running as the chord ran, with its vertices on it.
    FilletBlock fb;
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, k[3] = {1.2, 0, 0.5}, ny[3] = {0, -1, 0};
    fb.fillet = fb.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 0.2, 0, 2 * kFilletPi, X, ny)));
    const int cyl = add_cylinder(fb.b, O, Z, X, 1.0);
    fb.supports.push_back(cyl);
    std::vector<vertex_data> two;
    int curve = 0;
    const double p0[3] = {1, 0, 0.5}, p1[3] = {0, 1, 0.5005};
    const int e = fixture_edge(fb.b, 3, make_string({1, 0, 0.5, 0, 1, 0.5005}), p0, p1, two, &curve);
    fb.curves.push_back(curve);
    fb.vertices = two;
    fb.edges.push_back(edge_data{e, {0, 1}, {fb.fillet, cyl}, 0, {0, 1}, {0, 0}, {0, 0}, 0});
    surface_constraint c{};
    c.type = CONSTRAINT_FILLET;
    c.surf_gco_id = cyl;
    c.face_id = 1;
    int32_t idx[1] = {0};
    fb.faces[0].nedges = 1;
    fb.faces[0].edge_index = idx;
    fb.sets[0].surf_gco_id = fb.fillet;
    fb.sets[0].nconstraint = 1;
    fb.sets[0].constraints = &c;
    ASSERT_EQ(fix_srev_echo_type10(fb.b.entries(), 0, fb.sets, fb.fillet, 0, fb.faces, fb.edges.data(),
                                   fb.vertices.data()),
              0);
    ASSERT_EQ(fb.b.entries()[curve].header->type, 2);
    const conic* circle = (const conic*)fb.b.entries()[curve].data;
    double ecn[3], en[3];
    centre_of(circle, ecn, en);
    EXPECT_NEAR(ecn[2], 0.5, 1e-9);
    EXPECT_NEAR(circle->hmajor, 1, 1e-12);
    EXPECT_GT(en[2], 0);   // from +x towards +y, as the chord ran
    for (int j = 0; j < 2; j++) {
        EXPECT_NEAR(from_line(O, Z, fb.vpos(j)), 1, 1e-9);
        EXPECT_NEAR(fb.vpos(j)[2], ecn[2], 1e-9);
    }
}

} // namespace

namespace {

TEST(SrevFillet, BallCornerEdgesBecomeCirclesAboutTheCentre)
{
    // Two arcs of a ball corner meeting at the corner vertex (0, 0, 1); the ball's centre is
    // the origin. Each becomes the circle about the origin through its two vertices, running
    // as before; the corner vertex records both curves and is held (ctype 2).
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    std::vector<vertex_data> va, vb;
    int ca = 0, cb = 0;
    const double top[3] = {0, 0, 1}, px[3] = {1, 0, 0}, py[3] = {0, 1, 0}, ny[3] = {0, -1, 0}, nx[3] = {1, 0, 0};
    const double off[3] = {0.001, 0, 0.002};
    const int ea = fixture_edge(b, 2, make_arc(off, 1.002, 0, kFilletPi / 2, X, ny), px, top, va, &ca);
    const int eb = fixture_edge(b, 2, make_arc(off, 0.999, 0, kFilletPi / 2, Y, nx), py, top, vb, &cb);
    // One vertex table: px, top, py; the corner (top) shared.
    std::vector<vertex_data> vertices = {va[0], va[1], vb[0]};
    vertices[1].ctype = 4;
    std::vector<edge_data> edges = {edge_data{ea, {0, 1}, {0, 0}, 0, {0, 0}, {0, 0}, {0, 0}, 0},
                                    edge_data{eb, {2, 1}, {0, 0}, 0, {0, 0}, {0, 0}, {0, 0}, 0}};
    // The second edge's entity names its own copy of the corner: point it at the shared one.
    ((edge*)b.entries()[eb].data)->vertid[1] = vertices[1].vertex_id;
    const int two[2] = {0, 1};
    ASSERT_EQ(fix_srev_type10s_curves(b.entries(), two, 1, O, edges.data(), vertices.data()), 0);
    for (int id : {ca, cb}) {
        const conic* c = (const conic*)b.entries()[id].data;
        double centre[3], n[3];
        centre_of(c, centre, n);
        EXPECT_NEAR(dist3(centre, O), 0, 1e-12);
        EXPECT_NEAR(c->hmajor, 1, 1e-12);
        EXPECT_NEAR(c->end_angle - c->start_angle, kFilletPi / 2, 1e-12);
    }
    EXPECT_EQ(vertices[1].ctype, 2);
    EXPECT_EQ(vertices[1].fix_ref1, ca);
    EXPECT_EQ(vertices[1].fix_ref2, cb);
}

} // namespace

namespace {

TEST(SrevFillet, BallCornerSlidesUntilItTouchesTheFourthSurface)
{
    // A ball of radius 1 on the cylinder of radius 1 about z, its centre at height 1.9995; its
    // three-sided face has the support edge (a circle near z = 2) and two arcs meeting at the
    // corner vertex, which also touches the plane z = 3. The centre slides up the cylinder's
    // axis until the ball touches that plane (height 2); the corner vertex takes the touching
    // point (0, 0, 3), the support edge becomes the circle at height 2 and the two arcs circles
    // about the centre through their vertices.
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double k[3] = {0.0004, 0, 1.9995}, a1[3] = {0.0004, 0, 2.9995}, ny[3] = {0, -1, 0};
    const int ball = b.add(9, fixture_srev(k, a1, 2, make_arc(k, 1.0, -kFilletPi / 2, kFilletPi / 2, X, ny)));
    const int cyl = add_cylinder(b, O, Z, X, 1.0);
    const int wall_a = b.add(22, fixture_plane(O, Y, Z)), wall_b = b.add(22, fixture_plane(O, Z, X));
    const double top[3] = {0, 0, 3};
    const int cap = b.add(22, fixture_plane(top, X, Y));
    const double v0p[3] = {1, 0, 1.9995}, v1p[3] = {0, 1, 1.9995}, vc[3] = {0, 0, 2.9995};
    const int32_t none[1] = {0};
    int vid[3];
    const double* pts[3] = {v0p, v1p, vc};
    for (int i = 0; i < 3; i++) vid[i] = b.add(23, create_vertex(VERTEX_EDGES, pts[i], 0, 0, none));
    const double ce[3] = {0, 0, 1.9995};
    const int c0 = b.add(2, make_arc(ce, 1, 0, kFilletPi / 2, X, Z));
    const int c1 = b.add(2, make_arc(ce, 1, 0, kFilletPi / 2, Y, X));
    const int c2 = b.add(2, make_arc(ce, 1, 0, kFilletPi / 2, Z, Y));
    const int32_t fids[2] = {-1, -1};
    const int32_t p01[2] = {vid[0], vid[1]}, p12[2] = {vid[1], vid[2]}, p20[2] = {vid[2], vid[0]};
    const int e0 = b.add(24, create_edge(EDGE_IDS, c0, 0, fids, p01));
    const int e1 = b.add(24, create_edge(EDGE_IDS, c1, 0, fids, p12));
    const int e2 = b.add(24, create_edge(EDGE_IDS, c2, 0, fids, p20));
    std::vector<edge_data> edges = {edge_data{e0, {0, 1}, {ball, cyl}, 0, {0, 0}, {0, 0}, {0, 0}, 0},
                                    edge_data{e1, {1, 2}, {ball, wall_a}, 0, {0, 0}, {0, 0}, {0, 0}, 0},
                                    edge_data{e2, {2, 0}, {ball, wall_b}, 0, {0, 0}, {0, 0}, {0, 0}, 0}};
    std::vector<vertex_data> vertices(3);
    for (int i = 0; i < 3; i++) vertices[i].vertex_id = vid[i];
    int32_t ids[4] = {ball, wall_a, wall_b, cap};
    double gaps[4] = {0.0005, 0, 0, 0.0005};
    vertices[2].nsurf = 4;
    vertices[2].surf_ids = ids;
    vertices[2].surf_gaps = gaps;
    surface_constraint c{};
    c.type = CONSTRAINT_FILLET;
    c.surf_gco_id = cyl;
    c.face_id = 1;
    int32_t idx[3] = {0, 1, 2}, before[1] = {1};
    face_data faces[2] = {};
    faces[0].nedges = 3;
    faces[0].edge_index = idx;
    face_constraint_set sets[2] = {};
    sets[0].surf_gco_id = ball;
    sets[0].nconstraint = 1;
    sets[0].constraints = &c;
    sets[0].nbefore = 1;
    sets[0].beforelist = before;
    sets[1].surf_gco_id = cyl;
    ASSERT_EQ(solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3), 0);
    double centre[3], n[3];
    centre_of((const conic*)((srevolution*)b.entries()[ball].data)->generator->curve, centre, n);
    EXPECT_NEAR(centre[0], 0, 1e-12);
    EXPECT_NEAR(centre[1], 0, 1e-12);
    EXPECT_NEAR(centre[2], 2, 1e-9);
    const double* corner = ((vertex*)b.entries()[vid[2]].data)->org;
    EXPECT_NEAR(dist3(corner, top), 0, 1e-9);
    EXPECT_EQ(vertices[2].ctype, 2);
    EXPECT_EQ(vertices[2].fix_ref1, c1);
    EXPECT_EQ(vertices[2].fix_ref2, c2);
    for (int id : {c0, c1, c2}) {
        const conic* e = (const conic*)b.entries()[id].data;
        double ec[3], en[3];
        centre_of(e, ec, en);
        EXPECT_NEAR(dist3(ec, centre), 0, 1e-9) << id;
        EXPECT_NEAR(e->hmajor, 1, 1e-9) << id;
    }
}

} // namespace

namespace {

TEST(SrevFillet, LoneFilletConstraintOfCylinderToTorusIsSolvedAsParallelAxis)
{
    // S: a cylinder of radius 1.002 about an axis .002 off z, below the torus N (centre circle
    // radius 2, tube radius 1) whose inner equator is the unit circle at z = 0. The type-10
    // pair names no support: both constraints become type 4 and S is made coaxial with N, its
    // top meeting N's arc at angle pi (the point (1, 0, 0)); the shared edge is S's circle there.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1}, k[3] = {2, 0, 0}, ny[3] = {0, -1, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 2, make_arc(k, 1.0, 0, 2 * kFilletPi, X, ny)));
    const double s0[3] = {0.002, 0, -1}, s1[3] = {0.002, 0, 0};
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({1.004, 0, -1, 1.004, 0, 0})));
    const double c[3] = {0.002, 0, 0};
    const double p0[3] = {1.004, 0, 0}, p1[3] = {0.002, 1.002, 0};
    f.add_edge(2, make_arc(c, 1.002, 0, kFilletPi / 2, X, Z), p0, p1);
    f.c.iso_type = 1;
    f.c.value1 = 1;
    f.c.value2 = kFilletPi;
    surface_constraint back{};
    back.type = CONSTRAINT_FILLET;
    back.surf_gco_id = f.s;
    back.face_id = 0;
    f.sets[1].constraints = &back;
    f.sets[1].nconstraint = 1;
    ASSERT_EQ(f.solve(CONSTRAINT_FILLET), 0);
    EXPECT_EQ(f.c.type, (uint32_t)CONSTRAINT_PARALLEL_AXIS);
    EXPECT_EQ(back.type, (uint32_t)CONSTRAINT_PARALLEL_AXIS);
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    for (int j = 0; j < 2; j++) EXPECT_NEAR(std::hypot(a[j][0], a[j][1]), 0, 1e-12);
    const double* g = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points[1];
    EXPECT_NEAR(std::hypot(g[0], g[1]), 1, 1e-12);
    EXPECT_NEAR(g[2], 0, 1e-12);
    const conic* e = f.edge_conic();
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->hmajor, 1, 1e-9);
}

} // namespace
