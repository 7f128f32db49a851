// Tabulated-cylinder fixers for neighbours of another kind: an arc cylinder made the same
// cylinder as a cylinder of revolution or laid on a parallel circle of a cone, an arc blending
// two flat strips (at right angles, facing each other), a flat strip touching a cylinder of
// revolution along a line, and the dispatcher's type-6 / type-11 choice.
#include "brep/constraints/tcyl_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "arc_checks.h"
#include "neighbour_block.h"
#include "trace_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double kFixPi = 3.14159265358979323846;

// T (set 0, face 0) and its neighbours, one straight edge between z = 0 and z = 1 towards each,
// one constraint per neighbour (iso_type 2, its values and the edge's start as org).
struct TcylBlock : NeighbourBlock {
    int& t = own;
    void add(int id, int type, const double* e, double v1 = 0, double v2 = 0)
    {
        const double top[3] = {e[0], e[1], e[2] + 1};
        const int ci = add_neighbour(id, type, 3, make_string({e[0], e[1], e[2], top[0], top[1], top[2]}), e, top);
        surface_constraint& c = constraints[ci];
        c.value1 = v1;
        c.value2 = v2;
        c.iso_type = 2;
        copy3(e, c.org);
    }
    int solve()
    {
        prepare();
        return solve_tcyl_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3);
    }
    tcylinder* tc() { return (tcylinder*)b.entries()[t].data; }
    const conic* arc() { return (const conic*)tc()->generator->curve; }
};

void centre_normal(const conic* c, double* centre, double* n)
{
    double x[3], y[3];
    conic_model_frame(c, centre, x, y, n);
}

// A flat strip: the line from p along dir swept along z over 0 .. 1.
int add_strip(TestBlock& b, const double* p, const double* dir)
{
    const double q[3] = {p[0] + dir[0], p[1] + dir[1], p[2] + dir[2]};
    return b.add(8, fixture_tcyl(3, fixture_line(p, q), Z));
}

TEST(TcylFixers, SameCylinderAsCylinderOfRevolution)
{
    // N: radius 1 about the z axis (a line generator). T: an arc of radius 1.003 about
    // (.002, .001) swept along a slightly tilted direction. T's arc goes onto the axis, radius 1,
    // its direction along z; the straight edge becomes N's meridian.
    TcylBlock f;
    const double c[3] = {0.002, 0.001, 0}, tilt[3] = {0.001, 0, 1};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 1.003, -1, 1), tilt));
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    const int n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 1, 0, 1})));
    const double e[3] = {1.004, 0.001, 0};
    // Type 7 governs only in the dependency form (a lone one is refused): two faces of N.
    f.add(n, CONSTRAINT_CYLINDER_PAIR, e);
    f.add(n, CONSTRAINT_CYLINDER_PAIR, e);
    ASSERT_EQ(f.solve(), 0);
    expect_arc_at(f.arc(), 0, 0, 1, 1e-12);
    double centre[3], nn[3];
    centre_normal(f.arc(), centre, nn);
    EXPECT_NEAR(std::fabs(nn[2]), 1, 1e-12);
    double d[3], s0 = 0, s1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.tc(), d, &s0, &s1), 0);
    EXPECT_NEAR(d[2], 1, 1e-12);
    for (int k = 0; k < 2; k++) EXPECT_NEAR(std::hypot(f.pos(k)[0], f.pos(k)[1]), 1, 1e-9);
}

TEST(TcylFixers, ArcOnParallelCircleOfCone)
{
    // N: the cone of radius 1 - z / 2 about the z axis. T: an arc cylinder whose arc (radius
    // .76, centre off the axis) sits near N's circle at generator parameter .5 (z = .5, radius
    // .75). The arc's centre goes onto the axis, its radius .75, its direction along the axis.
    TcylBlock f;
    const double c[3] = {0.003, -0.002, 0.5}, up[3] = {0, 0.002, -1};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 0.76, 0, 2 * kFixPi), up));
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    const int n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 0.5, 0, 1})));
    const double e[3] = {0.76, 0, 0.5};
    f.add(n, CONSTRAINT_V_ISO, e, 0, 0.5);
    f.edges[0].vert_index[1] = f.edges[0].vert_index[0];   // a closed circle
    ASSERT_EQ(f.solve(), 0);
    expect_arc_at(f.arc(), 0, 0, 0.75, 1e-12);
    double d[3], s0 = 0, s1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.tc(), d, &s0, &s1), 0);
    EXPECT_NEAR(d[2], -1, 1e-12);   // keeps its sense
    ASSERT_EQ(f.b.entries()[f.curves[0]].header->type, 2);
    const conic* ec = (const conic*)f.b.entries()[f.curves[0]].data;
    EXPECT_NEAR(ec->hmajor, 0.75, 1e-12);
    EXPECT_NEAR(ec->end_angle - ec->start_angle, 2 * kFixPi, 1e-12);
    EXPECT_NEAR(f.pos(0)[2], 0.5, 1e-12);
}

TEST(TcylFixers, ArcBlendsTwoStripsAtRightAngles)
{
    // Strips in the planes x = 0 and y = 0; the arc of radius .5 about (.5004, .4997): its
    // centre goes to (.5, .5), the edges onto the contact lines.
    TcylBlock f;
    const double c[3] = {0.5004, 0.4997, 0};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 0.5, 0, 3), Z));
    const int s1 = add_strip(f.b, O, Y), s2 = add_strip(f.b, O, X);
    const double e1[3] = {0.0002, 0.4997, 0}, e2[3] = {0.5004, -0.0003, 0};
    f.add(s1, CONSTRAINT_PARALLEL_AXIS, e1);
    f.add(s2, CONSTRAINT_PARALLEL_AXIS, e2);
    ASSERT_EQ(f.solve(), 0);
    expect_right_angle_fillet(f);
}

TEST(TcylFixers, ArcBetweenFacingStripsTakesHalfTheirDistance)
{
    // Strips in x = 0 and x = 1; the arc of radius .5004 about (.5003, 0): its centre goes to
    // x = .5 and its radius to .5.
    TcylBlock f;
    const double c[3] = {0.5003, 0, 0}, p2[3] = {1, 0, 0};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 0.5004, -1, 1), Z));
    const int s1 = add_strip(f.b, O, Y), s2 = add_strip(f.b, p2, Y);
    const double e1[3] = {0.0001, 0, 0}, e2[3] = {1.0002, 0, 0};
    f.add(s1, CONSTRAINT_PARALLEL_AXIS, e1);
    f.add(s2, CONSTRAINT_PARALLEL_AXIS, e2);
    ASSERT_EQ(f.solve(), 0);
    double centre[3], nn[3];
    centre_normal(f.arc(), centre, nn);
    EXPECT_NEAR(centre[0], 0.5, 1e-12);
    EXPECT_NEAR(f.arc()->hmajor, 0.5, 1e-12);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(f.pos(k)[0], 0, 1e-12);
        EXPECT_NEAR(f.pos(2 + k)[0], 1, 1e-12);
    }
}

TEST(TcylFixers, ArcAlreadyTouchingStripsDoesNotMove)
{
    TcylBlock f;
    const double c[3] = {0.5, 0.5, 0};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 0.5, 0, 3), Z));
    const int s1 = add_strip(f.b, O, Y), s2 = add_strip(f.b, O, X);
    const double e1[3] = {0, 0.5, 0}, e2[3] = {0.5, 0, 0};
    f.add(s1, CONSTRAINT_PARALLEL_AXIS, e1);
    f.add(s2, CONSTRAINT_PARALLEL_AXIS, e2);
    const conic before = *f.arc();
    ASSERT_EQ(f.solve(), 0);
    EXPECT_EQ(f.arc()->vertex.x, before.vertex.x);
    EXPECT_EQ(f.arc()->vertex.y, before.vertex.y);
    EXPECT_EQ(f.arc()->hmajor, before.hmajor);
}

TEST(TcylFixers, FlatStripTouchesCylinderOfRevolution)
{
    // N: radius 1 about the z axis. T: a flat strip near the plane x = 1, its generator along
    // the axis ((1.002, 0, 0) to (1.003, 0, 1)) swept along y over 0 .. 1. The shared edge is
    // T's copy of the generator at v = .5 (y = .5); it goes onto N's axis projected into T's
    // plane, the line along which such a plane touches the cylinder.
    TcylBlock f;
    const double g0[3] = {1.002, 0, 0}, g1[3] = {1.003, 0, 1};
    f.t = f.b.add(8, fixture_tcyl(3, fixture_line(g0, g1), Y));
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    const int n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 1, 0, 1})));
    const double e[3] = {1.0025, 0.5, 0};
    f.add(n, CONSTRAINT_U_ISO, e, 0.5);
    ASSERT_EQ(f.solve(), 0);
    // T's plane (it keeps it): through g0 with normal unit(y x g).
    double g[3], nrm[3];
    subtract_points(g1, g0, g);
    cross_product(Y, g, nrm);
    const double l = std::sqrt(dot3(nrm, nrm));
    for (int k = 0; k < 3; k++) nrm[k] /= l;
    double a[2][3];
    for (int k = 0; k < 2; k++) {
        const double* p = k == 0 ? n0 : n1;
        const double h = diff_dot3(p, g0, nrm);
        for (int j = 0; j < 3; j++) a[k][j] = p[j] - h * nrm[j];
    }
    for (int k = 0; k < 2; k++) {
        double foot[3], t = 0, dist = 0;
        project_point_to_line(a[0], a[1], f.pos(k), 3, foot, &t, &dist);
        EXPECT_NEAR(dist, 0, 1e-12) << k;
    }
    // The generator was carried with it: its copy at v = .5 runs on that line.
    const string* gs = (const string*)f.tc()->generator->curve;
    EXPECT_NEAR(gs->sections[0].points[0][1], -0.5, 1e-12);
}

TEST(TcylFixers, OneRulingConstraintAmongBendsGoverns)
{
    // A type 6 towards a plane and a type 11 towards another face: the type 6 governs.
    TcylBlock f;
    const double c[3] = {0.51, 0.5, 0};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 0.5, 2, 4), Z));
    const double at[3] = {0.003, 0, 0};
    const int pl = f.b.add(22, fixture_plane(at, Y, Z));
    const int other = add_strip(f.b, O, X);
    const double e1[3] = {0.01, 0.5, 0}, e2[3] = {0.5, 0, 0};
    f.add(other, CONSTRAINT_BEND, e2);
    f.add(pl, CONSTRAINT_U_ISO, e1, kFixPi);
    ASSERT_EQ(f.solve(), 0);
    // The arc's point at pi (its leftmost) lies in the plane x = .003.
    double centre[3], nn[3];
    centre_normal(f.arc(), centre, nn);
    EXPECT_NEAR(centre[0] - 0.5, 0.003, 1e-12);
    for (int k = 2; k < 4; k++) EXPECT_NEAR(f.pos(k)[0], 0.003, 1e-12);
}

} // namespace

namespace {

TEST(TcylFixers, FacingPlanesTakeDirectionFromTheirCommonPerpendicularPlane)
{
    // Planes x = 0 and x = 1 (sets 1 and 2) each carry a type-13 constraint towards face 3,
    // the plane z = 0. T's direction is a hair off z; its arc (radius .5004 about (.5003, 0))
    // is made the circle between the planes and its direction the floor's exact normal. The
    // search reads the two neighbours' own sets (1 and 2), not the constraint indices (0, 1),
    // which here name T's own set and the first neighbour's.
    TcylBlock f;
    const double c[3] = {0.5003, 0, 0}, tilt[3] = {0, 0.00001, 1}, p2[3] = {1, 0, 0};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 0.5004, -1, 1), tilt));
    const int q1 = f.b.add(22, fixture_plane(O, Y, Z)), q2 = f.b.add(22, fixture_plane(p2, Y, Z));
    const int floor = f.b.add(22, fixture_plane(O, X, Y));
    const double e1[3] = {0.0001, 0, 0}, e2[3] = {1.0002, 0, 0};
    f.add(q1, CONSTRAINT_U_ISO, e1);
    f.add(q2, CONSTRAINT_U_ISO, e2);
    surface_constraint perp[2] = {};
    for (int k = 0; k < 2; k++) {
        perp[k].type = CONSTRAINT_PERPENDICULAR_CAP;
        perp[k].surf_gco_id = floor;
        perp[k].face_id = 3;
    }
    f.sets[1].constraints = &perp[0];
    f.sets[1].nconstraint = 1;
    f.sets[2].constraints = &perp[1];
    f.sets[2].nconstraint = 1;
    f.sets[3].surf_gco_id = floor;
    ASSERT_EQ(f.solve(), 0);
    double d[3], s0 = 0, s1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.tc(), d, &s0, &s1), 0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
    EXPECT_NEAR(d[2], 1, 1e-15);
    double centre[3], nn[3];
    centre_normal(f.arc(), centre, nn);
    EXPECT_NEAR(centre[0], 0.5, 1e-12);
    EXPECT_NEAR(f.arc()->hmajor, 0.5, 1e-12);
    double dir[3] = {0, 0.00001, -1};
    EXPECT_EQ(find_type13_plane_normal(f.b.entries(), f.sets, 1, 2, dir), 0);
    EXPECT_EQ(dir[2], -1);   // oriented along the given direction
    EXPECT_EQ(find_type13_plane_normal(f.b.entries(), f.sets, 0, 1, dir), -1);
}

} // namespace

namespace {

TEST(TcylFixers, CommonRulingWithParallelArcCylinder)
{
    // N: radius 1 about the z axis. T: radius 1 about (2.001, 0) swept along a direction a hair
    // off z. T takes N's direction and is translated until the two touch along the ruling
    // x = 1, y = 0, on which the shared edge is laid.
    TcylBlock f;
    const double c[3] = {2.001, 0, 0}, tilt[3] = {0.0002, 0, 1};
    f.t = f.b.add(8, fixture_tcyl(2, make_arc(c, 1.0, 2, 4.3), tilt));
    const double o[3] = {0, 0, 0};
    const int n = f.b.add(8, fixture_tcyl(2, make_arc(o, 1.0, -1, 1), Z));
    const double e[3] = {1.0005, 0, 0};
    f.add(n, CONSTRAINT_PARALLEL_AXIS, e);
    ASSERT_EQ(f.solve(), 0);
    double centre[3], nn[3];
    centre_normal(f.arc(), centre, nn);
    EXPECT_NEAR(centre[0], 2, 1e-9);
    EXPECT_NEAR(centre[1], 0, 1e-9);
    double d[3], s0 = 0, s1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.tc(), d, &s0, &s1), 0);
    EXPECT_NEAR(d[2], 1, 1e-15);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(f.pos(k)[0], 1, 1e-9);
        EXPECT_NEAR(f.pos(k)[1], 0, 1e-9);
    }
}

TEST(TcylFixers, FlatStripMeetsArcCylinderAlongItsRuling)
{
    // N: radius 1 about the z axis; T: a flat strip leaving N's ruling at angle 0 sideways
    // (generator from (1.002, 0, 0) to (1.003, 1, 0)), swept a hair off z. T takes N's direction,
    // its generator moves to start on the ruling, and the edge lies on that ruling.
    TcylBlock f;
    const double g0[3] = {1.002, 0, 0}, g1[3] = {1.003, 1, 0}, tilt[3] = {0, 0.0003, 1};
    f.t = f.b.add(8, fixture_tcyl(3, fixture_line(g0, g1), tilt));
    const double o[3] = {0, 0, 0};
    const int n = f.b.add(8, fixture_tcyl(2, make_arc(o, 1.0, -1, 1), Z));
    const double e[3] = {1.002, 0, 0};
    f.add(n, CONSTRAINT_PARALLEL_CAP, e, 0, 0);
    f.constraints[0].iso_type = 1;
    ASSERT_EQ(f.solve(), 0);
    double d[3], s0 = 0, s1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.tc(), d, &s0, &s1), 0);
    EXPECT_NEAR(d[2], 1, 1e-15);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(f.pos(k)[0], 1, 1e-9);
        EXPECT_NEAR(f.pos(k)[1], 0, 1e-9);
    }
    // The strip's plane holds the ruling: its generator line passes through (1, 0).
    const string* gs = (const string*)f.tc()->generator->curve;
    const double* a = gs->sections[0].points[0];
    const double* b = gs->sections[0].points[1];
    const double cross = (b[0] - a[0]) * (0 - a[1]) - (b[1] - a[1]) * (1 - a[0]);
    EXPECT_NEAR(cross, 0, 1e-9);
}

} // namespace
