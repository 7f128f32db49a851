// Fillet blocks: a sphere capping a cylinder of its radius, a torus around a cylinder (outside
// and inside), a ball between two crossing cylinders, two coaxial supports, a cone support;
// the shared edges rebuilt as the supports' circles at the fillet's centre.
#include "brep/constraints/srev_solver.h"

#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "trace_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double kFilletPi = 3.14159265358979323846;

// The fillet (set 0, face 0) with one edge and one type-10 constraint per support (set and
// face i + 1).
struct FilletBlock {
    TestBlock b;
    int fillet = 0;
    std::vector<int> supports, curves;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<surface_constraint> constraints;
    std::vector<int32_t> edge_index, before;
    face_data faces[4] = {};
    face_constraint_set sets[4] = {};

    FilletBlock() { b.add(3, make_string({0, 0, 0, 1, 0, 0})); }
    // A support and the edge the fillet shares with it (an arc about centre, radius r, normal n,
    // from angle 0 to pi / 2).
    void add_support(int id, const double* centre, double r, const double* x, const double* n)
    {
        supports.push_back(id);
        std::vector<vertex_data> two;
        int curve = 0;
        double p0[3], p1[3], y[3];
        cross_product(n, x, y);
        for (int k = 0; k < 3; k++) {
            p0[k] = centre[k] + r * x[k];
            p1[k] = centre[k] + r * y[k];
        }
        const int e = fixture_edge(b, 2, make_arc(centre, r, 0, kFilletPi / 2, x, n), p0, p1, two, &curve);
        curves.push_back(curve);
        const int vi = (int)vertices.size();
        vertices.insert(vertices.end(), two.begin(), two.end());
        edges.push_back(edge_data{e, {vi, vi + 1}, {fillet, id}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
    }
    int solve()
    {
        const int n = (int)supports.size();
        constraints.clear();
        edge_index.clear();
        before.clear();
        for (int i = 0; i < n; i++) {
            surface_constraint c{};
            c.type = CONSTRAINT_FILLET;
            c.surf_gco_id = supports[i];
            c.face_id = i + 1;
            constraints.push_back(c);
            edge_index.push_back(i);
            before.push_back(i + 1);
            sets[i + 1].surf_gco_id = supports[i];
        }
        faces[0].nedges = n;
        faces[0].edge_index = edge_index.data();
        sets[0].surf_gco_id = fillet;
        sets[0].nconstraint = n;
        sets[0].constraints = constraints.data();
        sets[0].nbefore = n;
        sets[0].beforelist = before.data();
        return solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3);
    }
    srevolution* f() { return (srevolution*)b.entries()[fillet].data; }
    const double* vpos(int k) { return ((vertex*)b.entries()[vertices[k].vertex_id].data)->org; }
};

void centre_of(const conic* c, double* centre, double* n)
{
    double x[3], y[3];
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(v, &c->orient[0][0], centre, x, y, n);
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
