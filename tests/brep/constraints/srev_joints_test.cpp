// Pipe bends and straight pipes joined by the surface-of-revolution solver: a straight pipe laid
// tangent to a bend's centre circle at the bend's tube radius, a bend whose axis and tube centre
// are brought onto a straight pipe, a cylinder capped by a sphere of its radius; the shared
// circle rebuilt on the pipe at the joint.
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

const double kJointPi = 3.14159265358979323846;


// Unit direction of a surface's axis and its first point.
void axis_of(const srevolution* s, double* p, double* d)
{
    const double(*a)[3] = s->axis->sections[0].points;
    copy3(a[0], p);
    for (int k = 0; k < 3; k++) d[k] = a[1][k] - a[0][k];
    const double l = std::sqrt(dot3(d, d));
    for (int k = 0; k < 3; k++) d[k] /= l;
}

// Distance of x from the line p + t d (d a unit vector), and the foot.
double line_distance(const double* p, const double* d, const double* x, double* foot)
{
    const double t = diff_dot3(x, p, d);
    for (int k = 0; k < 3; k++) foot[k] = p[k] + t * d[k];
    return dist3(x, foot);
}

void conic_frame(const conic* c, double* centre, double* n)
{
    double x[3], y[3];
    conic_model_frame(c, centre, x, y, n);
}

// The bend: a torus about the z axis, tube centre circle of radius 2 in z = 0, tube radius .5,
// swept a quarter turn from the xz plane.
int add_bend(TestBlock& b, double tube_radius = 0.5, double centre_x = 2.0)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, c[3] = {centre_x, 0, 0}, ny[3] = {0, -1, 0};
    return b.add(9, fixture_srev(a0, a1, 2, make_arc(c, tube_radius, 0, 2 * kJointPi, X, ny), 0, kJointPi / 2));
}

TEST(SrevJoints, StraightPipeLaidTangentToBendCentreCircle)
{
    // S: a straight pipe leaving the bend's start face along -y, its axis off by a few
    // thousandths and its radius .503; the shared circle is a closed circle on the old pipe.
    SrevPair f;
    f.n = add_bend(f.b);
    const double s0[3] = {2.003, 0, 0.002}, s1[3] = {2.001, -1, -0.001};
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({2.506, 0, 0.002, 2.504, -1, -0.001})));
    const double c[3] = {2.003, 0, 0.002}, ydir[3] = {0, 1, 0};
    const double p[3] = {2.506, 0, 0.002};
    f.add_edge(2, make_arc(c, 0.503, 0, 2 * kJointPi, X, ydir), p, p, true);
    ASSERT_EQ(f.solve(CONSTRAINT_CYLINDER_PAIR), 0);
    double a[3], d[3], foot[3];
    axis_of(f.srev(f.s), a, d);
    // The pipe's axis lies in the bend's centre plane, perpendicular to the bend's axis, and
    // touches the centre circle: its closest approach to the z axis is at distance 2.
    EXPECT_NEAR(a[2], 0, 1e-12);
    EXPECT_NEAR(d[2], 0, 1e-12);
    EXPECT_NEAR(line_distance(a, d, O, foot), 2, 1e-12);
    // Its radius is the bend's tube radius.
    const string* g = (const string*)f.srev(f.s)->generator->curve;
    for (int k = 0; k < 2; k++) EXPECT_NEAR(line_distance(a, d, g->sections[0].points[k], foot), 0.5, 1e-12);
    // The shared circle is the pipe's circle of radius .5 about the touching point, normal to
    // the pipe's axis, a full turn from its vertex, which lies on it.
    const conic* e = f.edge_conic();
    ASSERT_NE(e, nullptr);
    double centre[3], n[3];
    conic_frame(e, centre, n);
    double touch[3];
    line_distance(a, d, O, touch);
    EXPECT_NEAR(dist3(centre, touch), 0, 1e-9);
    EXPECT_NEAR(e->hmajor, 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(dot3(n, d)), 1, 1e-12);
    EXPECT_GT(n[1], 0);   // the circle keeps its sense
    EXPECT_NEAR(e->end_angle - e->start_angle, 2 * kJointPi, 1e-12);
    EXPECT_NEAR(dist3(f.vpos(0), centre), 0.5, 1e-9);
    EXPECT_NEAR(diff_dot3(f.vpos(0), centre, n), 0, 1e-9);
    EXPECT_EQ(f.vertices[0].ctype, 1);
}

TEST(SrevJoints, CylinderCappedBySphereOfItsRadius)
{
    // N: a sphere of radius 1 about (0, 0, 3) (arc centre on its own axis); S: a cylinder of
    // radius 1.002 whose axis misses the centre by .003. S's axis runs through the centre, its
    // radius becomes 1 and the shared circle is its great circle there.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1}, sc[3] = {0, 0, 3}, ny[3] = {0, -1, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 2, make_arc(sc, 1.0, -kJointPi / 2, kJointPi / 2, X, ny)));
    const double s0[3] = {0.003, 0, 3}, s1[3] = {0.001, 0.002, 3 - 2};   // pointing down, slightly off
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({1.005, 0, 3, 1.003, 0.002, 1})));
    const double c[3] = {0.003, 0, 3}, down[3] = {0, 0, -1};
    const double p0[3] = {1.005, 0, 3}, p1[3] = {0.003, -1.002, 3};
    f.add_edge(2, make_arc(c, 1.002, 0, kJointPi / 2, X, down), p0, p1);
    ASSERT_EQ(f.solve(CONSTRAINT_CYLINDER_PAIR), 0);
    double a[3], d[3], foot[3];
    axis_of(f.srev(f.s), a, d);
    EXPECT_NEAR(line_distance(a, d, sc, foot), 0, 1e-12);   // the centre is on the cylinder's axis
    EXPECT_NEAR(d[2], 0, 1e-12);                             // perpendicular to the sphere's axis
    const string* g = (const string*)f.srev(f.s)->generator->curve;
    for (int k = 0; k < 2; k++) EXPECT_NEAR(line_distance(a, d, g->sections[0].points[k], foot), 1, 1e-12);
    const conic* e = f.edge_conic();
    ASSERT_NE(e, nullptr);
    double centre[3], n[3];
    conic_frame(e, centre, n);
    EXPECT_NEAR(dist3(centre, sc), 0, 1e-9);
    EXPECT_NEAR(e->hmajor, 1, 1e-12);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(dist3(f.vpos(k), sc), 1, 1e-9);   // on the sphere and on the cylinder
        EXPECT_NEAR(line_distance(a, d, f.vpos(k), foot), 1, 1e-9);
    }
}

TEST(SrevJoints, BendBroughtOntoStraightPipe)
{
    // N: the straight pipe along -y from (2, 0, 0), radius .5; S: the bend with its axis tilted
    // and its tube off (centre circle radius 2.004, tube radius .502). S's axis becomes
    // perpendicular to the pipe's, the pipe's axis touches S's centre circle at a right angle,
    // and the tube radius becomes .5.
    SrevPair f;
    const double n0[3] = {2, 0, 0}, n1[3] = {2, -1, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({2.5, 0, 0, 2.5, -1, 0})));
    const double a0[3] = {0.001, 0, 0}, a1[3] = {0.001, 0.004, 1}, c[3] = {2.004, 0, 0.003}, ny[3] = {0, -1, 0};
    f.s = f.b.add(9, fixture_srev(a0, a1, 2, make_arc(c, 0.502, 0, 2 * kJointPi, X, ny), 0, kJointPi / 2));
    const double ec[3] = {2, 0, 0}, ydir[3] = {0, 1, 0};
    const double p0[3] = {2.503, 0.001, 0}, p1[3] = {2, 0.001, 0.502};
    f.add_edge(2, make_arc(ec, 0.503, 0, kJointPi / 2, X, ydir), p0, p1);
    ASSERT_EQ(f.solve(CONSTRAINT_CYLINDER_PAIR), 0);
    double a[3], d[3];
    axis_of(f.srev(f.s), a, d);
    const double pipe_dir[3] = {0, -1, 0};
    EXPECT_NEAR(dot3(d, pipe_dir), 0, 1e-12);
    // The tube centre circle: centre on S's axis, radius M, at the tube centre's station.
    const conic* arc = (const conic*)f.srev(f.s)->generator->curve;
    double k[3], kn[3];
    conic_frame(arc, k, kn);
    EXPECT_NEAR(arc->hmajor, 0.5, 1e-12);
    double kfoot[3];
    const double m = line_distance(a, d, k, kfoot);
    // The pipe's axis meets that circle: being perpendicular to d it lies in the circle's
    // plane, and its closest approach to S's axis is the circle's radius m.
    double q[3];
    EXPECT_NEAR(diff_dot3(n0, kfoot, d), 0, 1e-9);
    EXPECT_NEAR(line_distance(a, d, n0, q), m, 1e-9);
    // The arc's plane holds S's axis direction (a meridian plane).
    EXPECT_NEAR(dot3(kn, d), 0, 1e-12);
    // The shared edge is the pipe's circle of radius .5 through the meeting point.
    const conic* e = f.edge_conic();
    ASSERT_NE(e, nullptr);
    double centre[3], n[3];
    conic_frame(e, centre, n);
    EXPECT_NEAR(centre[0], 2, 1e-12);
    EXPECT_NEAR(centre[2], 0, 1e-12);
    EXPECT_NEAR(e->hmajor, 0.5, 1e-12);
    EXPECT_NEAR(line_distance(a, d, centre, q), m, 1e-9);
    for (int j = 0; j < 2; j++) EXPECT_NEAR(dist3(f.vpos(j), centre), 0.5, 1e-9);
}

TEST(SrevJoints, RefusedPairingsChangeNothing)
{
    // Two straight pipes: no type-7 joint of surfaces of revolution; an error, nothing moves.
    SrevPair f;
    const double n0[3] = {2, 0, 0}, n1[3] = {2, -1, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({2.5, 0, 0, 2.5, -1, 0})));
    const double s0[3] = {0.001, 0, 0}, s1[3] = {0, 0, 1};
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({1, 0, 0, 1, 0, 1})));
    const double p0[3] = {1, 0, 0}, p1[3] = {1, 0, 1};
    f.add_edge(3, make_string({1, 0, 0, 1, 0, 1}), p0, p1);
    EXPECT_EQ(f.solve(CONSTRAINT_CYLINDER_PAIR), -1);
    EXPECT_EQ(f.srev(f.s)->axis->sections[0].points[0][0], 0.001);
    // A straight pipe whose generator is not parallel to its axis is refused by 7s.
    SrevPair g;
    g.n = add_bend(g.b);
    const double c0[3] = {2, 0, 0}, c1[3] = {2, -1, 0};
    g.s = g.b.add(9, fixture_srev(c0, c1, 3, make_string({2.5, 0, 0, 2.55, -1, 0})));
    g.add_edge(3, make_string({1, 0, 0, 1, 0, 1}), p0, p1);
    int result = 0;
    const std::string trace = capture_fix_trace([&] { result = g.solve(CONSTRAINT_CYLINDER_PAIR); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("Error in srev type7ss srev definition\n"), std::string::npos);
    EXPECT_EQ(g.srev(g.s)->axis->sections[0].points[1][1], -1);
}

TEST(SrevJoints, PointToLineAndOffsetOnPerpendicularLines)
{
    // The first line along x through (0, 0, 1), the second along y through (3, 0, 0): F is the
    // foot of P on the second line, Q the point of the first line closest to it.
    const double p[3] = {5, 0, 1}, a[3] = {1, 0, 0}, l[3] = {3, 7, 0}, bdir[3] = {0, 1, 0};
    double q[3], f[3];
    EXPECT_EQ(project_point_to_line_and_offset(p, a, l, bdir, q, f), 0);
    const double fq[3] = {3, 0, 0}, qq[3] = {3, 0, 1};
    EXPECT_NEAR(dist3(f, fq), 0, 1e-15);
    EXPECT_NEAR(dist3(q, qq), 0, 1e-15);
}

} // namespace

namespace {

// Distance of p from the line through a along unit d.
double bend_line_distance(const double* a, const double* d, const double* p)
{
    const double t = diff_dot3(p, a, d);
    double foot[3];
    for (int k = 0; k < 3; k++) foot[k] = a[k] + t * d[k];
    return dist3(p, foot);
}

TEST(SrevBends, BendContinuesOneStraightSupport)
{
    // Support: the straight pipe along -y from (2, 0, 0), radius .5. Bend: axis tilted off z,
    // tube centre near (2, 0, 0). The bend's axis becomes perpendicular to the pipe's, its tube
    // centre sits at the pipe axis's distance from it, and the shared circle becomes the pipe's
    // circle of radius .5 at the joint.
    SrevPair f;
    const double n0[3] = {2, 0, 0}, n1[3] = {2, -1, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({2.5, 0, 0, 2.5, -1, 0})));
    const double a0[3] = {0.002, 0.001, 0}, a1[3] = {0.001, 0.003, 1}, c[3] = {2.003, 0.001, 0.002};
    const double ny[3] = {0, -1, 0};
    f.s = f.b.add(9, fixture_srev(a0, a1, 2, make_arc(c, 0.5, 0, 2 * kJointPi, X, ny), 0, kJointPi / 2));
    const double ec[3] = {2, 0.001, 0}, ydir[3] = {0, 1, 0};
    const double p0[3] = {2.5, 0.001, 0}, p1[3] = {2, 0.001, 0.5};
    f.add_edge(2, make_arc(ec, 0.5, 0, kJointPi / 2, X, ydir), p0, p1);
    f.c.type = CONSTRAINT_BEND;
    f.c.surf_gco_id = f.n;
    f.c.face_id = 1;
    f.sets[0].surf_gco_id = f.s;
    f.sets[0].nconstraint = 1;
    f.sets[0].constraints = &f.c;
    f.sets[1].surf_gco_id = f.n;
    const int list[1] = {0};
    ASSERT_EQ(fix_srev_type11(f.b.entries(), 0, f.sets, f.s, 1, list, f.faces, f.edges.data(), f.vertices.data(), 1e-10), 0);
    double a[3], d[3];
    axis_of(f.srev(f.s), a, d);
    const double pipe[3] = {0, -1, 0};
    EXPECT_NEAR(dot3(d, pipe), 0, 1e-12);
    const conic* arc = (const conic*)f.srev(f.s)->generator->curve;
    double k[3], kn[3];
    conic_frame(arc, k, kn);
    EXPECT_NEAR(dot3(kn, d), 0, 1e-12);   // the arc's plane holds the axis
    // The joint: the pipe's circle, centred on the pipe's axis at the tube centre's distance
    // from the bend's axis, in the tube centre's station.
    const conic* e = f.edge_conic();
    ASSERT_NE(e, nullptr);
    double centre[3], en[3];
    conic_frame(e, centre, en);
    EXPECT_NEAR(centre[0], 2, 1e-12);
    EXPECT_NEAR(centre[2], 0, 1e-12);
    EXPECT_NEAR(e->hmajor, 0.5, 1e-12);
    EXPECT_NEAR(bend_line_distance(a, d, k), bend_line_distance(a, d, centre), 1e-9);
    for (int j = 0; j < 2; j++) EXPECT_NEAR(dist3(f.vpos(j), centre), 0.5, 1e-9);
}

TEST(SrevBends, BendBetweenTwoCrossingSupports)
{
    // Supports: the pipe along +y at x = 2 and the pipe along -x at y = 2 (their axes cross at
    // (2, 2, 0)). The bend's axis becomes the normal of their plane (z) on the bisecting line
    // x = y.
    SrevPair f;
    const double n0[3] = {2, -1, 0}, n1[3] = {2, 0, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({2.5, -1, 0, 2.5, 0, 0})));
    const double m0[3] = {0, 2, 0}, m1[3] = {-1, 2, 0};
    const int second = f.b.add(9, fixture_srev(m0, m1, 3, make_string({0, 2.5, 0, -1, 2.5, 0})));
    const double a0[3] = {0.002, -0.001, 0}, a1[3] = {0.003, 0.001, 1}, c[3] = {2.002, 0, 0.001};
    const double ny[3] = {0, -1, 0};
    f.s = f.b.add(9, fixture_srev(a0, a1, 2, make_arc(c, 0.5, 0, 2 * kJointPi, X, ny), 0, kJointPi / 2));
    const double ec[3] = {2, 0, 0}, ydir[3] = {0, 1, 0};
    const double p0[3] = {2.5, 0, 0}, p1[3] = {2, 0, 0.5};
    f.add_edge(2, make_arc(ec, 0.5, 0, kJointPi / 2, X, ydir), p0, p1);
    TwoNeighbourSets two_sets(CONSTRAINT_BEND, f.s, f.n, second, false);
    face_constraint_set* sets = two_sets.sets;
    const int* list = two_sets.list;
    // The second support shares no edge with this face: the location error makes the result -1,
    // the geometry is placed all the same.
    EXPECT_EQ(fix_srev_type11(f.b.entries(), 0, sets, f.s, 2, list, f.faces, f.edges.data(), f.vertices.data(), 1e-10), -1);
    double a[3], d[3];
    axis_of(f.srev(f.s), a, d);
    EXPECT_NEAR(std::fabs(d[2]), 1, 1e-12);
    EXPECT_NEAR(a[0], a[1], 1e-12);
}

TEST(SrevBends, SupportCountOutsideOneOrTwoIsRefused)
{
    SrevPair f;
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, c[3] = {2, 0, 0}, ny[3] = {0, -1, 0};
    f.s = f.b.add(9, fixture_srev(a0, a1, 2, make_arc(c, 0.5, 0, 2 * kJointPi, X, ny)));
    f.n = f.b.add(22, fixture_plane(O, X, Y));
    const double p0[3] = {2.5, 0, 0}, p1[3] = {1.5, 0, 0};
    f.add_edge(3, make_string({2.5, 0, 0, 1.5, 0, 0}), p0, p1);
    f.c.type = CONSTRAINT_BEND;
    f.c.surf_gco_id = f.n;
    f.c.face_id = 1;
    f.sets[0].constraints = &f.c;
    f.sets[0].nconstraint = 1;
    f.sets[1].surf_gco_id = f.n;
    const int list[1] = {0};
    int result = 0;
    const std::string trace = capture_fix_trace(
        [&] { result = fix_srev_type11(f.b.entries(), 0, f.sets, f.s, 1, list, f.faces, f.edges.data(), f.vertices.data(), 1e-10); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("Error 0 in fillet block set for type 11 constraint\n"), std::string::npos);
}

} // namespace

namespace {

TEST(SrevBends, UBendBetweenParallelSupports)
{
    // Supports: the pipes along y at x = 2 and at x = -2 (a U-bend about the z axis). The bend
    // is placed from the first; the second pipe's shared circle is built at the station of the
    // bend's axis, centred on that pipe's axis.
    SrevPair f;
    const double n0[3] = {2, -1, 0}, n1[3] = {2, 0, 0};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({2.5, -1, 0, 2.5, 0, 0})));
    const double m0[3] = {-2, 0, 0}, m1[3] = {-2, -1, 0};
    const int second = f.b.add(9, fixture_srev(m0, m1, 3, make_string({-2.5, 0, 0, -2.5, -1, 0})));
    const double a0[3] = {0.001, 0.002, 0}, a1[3] = {0.001, 0.001, 1}, c[3] = {2.002, 0, 0.001};
    const double ny[3] = {0, -1, 0};
    f.s = f.b.add(9, fixture_srev(a0, a1, 2, make_arc(c, 0.5, 0, 2 * kJointPi, X, ny), 0, kJointPi));
    const double ec[3] = {2, 0, 0}, ydir[3] = {0, 1, 0};
    const double p0[3] = {2.5, 0, 0}, p1[3] = {2, 0, 0.5};
    f.add_edge(2, make_arc(ec, 0.5, 0, kJointPi / 2, X, ydir), p0, p1);
    const double ec2[3] = {-2, 0.003, 0}, q0[3] = {-1.5, 0.003, 0}, q1[3] = {-2, 0.003, 0.5};
    const int curve2 = f.add_second_edge(2, make_arc(ec2, 0.5, 0, kJointPi / 2, X, ydir), q0, q1, second);
    TwoNeighbourSets two_sets(CONSTRAINT_BEND, f.s, f.n, second, false);
    face_constraint_set* sets = two_sets.sets;
    const int* list = two_sets.list;
    ASSERT_EQ(fix_srev_type11(f.b.entries(), 0, sets, f.s, 2, list, f.faces, f.edges.data(), f.vertices.data(), 1e-10), 0);
    double a[3], d[3];
    axis_of(f.srev(f.s), a, d);
    const conic* e = (const conic*)f.b.entries()[curve2].data;
    double centre[3], en[3];
    conic_frame(e, centre, en);
    EXPECT_NEAR(centre[0], -2, 1e-12);
    EXPECT_NEAR(centre[2], 0, 1e-12);
    EXPECT_NEAR(centre[1], a[1], 1e-9);   // at the bend axis's station along the pipes
    EXPECT_NEAR(e->hmajor, 0.5, 1e-12);
}

} // namespace
