// Surfaces of revolution lying on flat neighbours: a cylinder on a table, a cylinder in the
// corner of two planes, a torus standing on a table (its contact circle rebuilt as a full
// turn), a plane echo, and the refusals by neighbour and generator kind.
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
#include "trace_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double kType5Pi = 3.14159265358979323846;

double line_distance(const double* a, const double* b, const double* p)
{
    double d[3], r[3], c[3];
    subtract_points(b, a, d);
    subtract_points(p, a, r);
    cross_product(d, r, c);
    return std::sqrt(dot3(c, c) / dot3(d, d));
}

TEST(SrevOnFlat, CylinderLiesOnTable)
{
    // S: a cylinder of radius 1 along x whose axis is 1.003 and .998 above the table z = 0; the
    // shared straight edge is a little off the table. After the solve the axis is at height 1,
    // the generator on the table, the edge on the contact line.
    SrevPair f;
    f.n = f.b.add(22, fixture_plane(O, X, Y));
    const double a0[3] = {0, 0.001, 1.003}, a1[3] = {2, 0, 0.998};
    f.s = f.b.add(9, fixture_srev(a0, a1, 3, make_string({0, 0.001, 0.003, 2, 0, -0.002})));
    const double p0[3] = {0.2, 0.002, 0.001}, p1[3] = {1.8, -0.001, -0.001};
    f.add_edge(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1);
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    const double(*g)[3] = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points;
    const double r = line_distance(g[0], g[1], a[0]);   // the cylinder's own radius
    ASSERT_EQ(f.solve(CONSTRAINT_V_ISO), 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(a[k][2], r, 1e-12);
        EXPECT_NEAR(g[k][2], 0, 1e-12);
        EXPECT_NEAR(line_distance(g[0], g[1], a[k]), r, 1e-12);
        // The edge lies on the table under the axis.
        EXPECT_NEAR(f.vpos(k)[2], 0, 1e-12);
        const double under0[3] = {a[0][0], a[0][1], 0}, under1[3] = {a[1][0], a[1][1], 0};
        EXPECT_NEAR(line_distance(under0, under1, f.vpos(k)), 0, 1e-12);
        EXPECT_EQ(f.vertices[k].ctype, 1);
    }
    const string* e = (const string*)f.b.entries()[f.curve].data;
    EXPECT_NEAR(dist3(e->sections[0].points[1], f.vpos(1)), 0, 1e-15);
}

TEST(SrevOnFlat, TorusStandsOnTableAlongFullCircle)
{
    // S: a torus about the z axis (tube centre circle radius 2, tube radius .2) whose tube
    // centre is .21 above the table and whose axis leans a little. The axis becomes the table's
    // normal, the tube centre .2 above it; the shared closed circle becomes the circle of
    // radius 2 in the table, a full turn from its vertex.
    SrevPair f;
    f.n = f.b.add(22, fixture_plane(O, X, Y));
    const double a0[3] = {0, 0, 0.21}, a1[3] = {0.001, 0, 1.21}, k[3] = {2, 0, 0.21}, ny[3] = {0, -1, 0};
    f.s = f.b.add(9, fixture_srev(a0, a1, 2, make_arc(k, 0.2, -kType5Pi, 0.5, X, ny)));
    const double c[3] = {0, 0, 0.005}, p[3] = {2.001, 0, 0.005};
    f.add_edge(2, make_arc(c, 2.001, 0, 2 * kType5Pi), p, p, true);
    ASSERT_EQ(f.solve(CONSTRAINT_V_ISO), 0);
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    EXPECT_NEAR(a[1][0] - a[0][0], 0, 1e-12);
    EXPECT_NEAR(a[1][1] - a[0][1], 0, 1e-12);
    const conic* arc = (const conic*)f.srev(f.s)->generator->curve;
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(arc, centre, x, y, n);
    EXPECT_NEAR(centre[2], 0.2, 1e-12);
    EXPECT_NEAR(n[2], 0, 1e-12);   // the arc's plane holds the axis
    const conic* e = f.edge_conic();
    ASSERT_NE(e, nullptr);
    conic_model_frame(e, centre, x, y, n);
    EXPECT_NEAR(centre[2], 0, 1e-9);
    EXPECT_NEAR(e->hmajor, 2, 1e-9);
    EXPECT_NEAR(e->end_angle - e->start_angle, 2 * kType5Pi, 1e-12);
    EXPECT_NEAR(f.vpos(0)[2], 0, 1e-9);
    EXPECT_NEAR(std::hypot(f.vpos(0)[0] - centre[0], f.vpos(0)[1] - centre[1]), 2, 1e-9);
}

TEST(SrevOnFlat, CylinderInCornerOfTwoPlanes)
{
    // The floor z = 0 and the wall y = 0; S: a cylinder of radius 1 along x near the corner.
    // Its axis goes to y = 1, z = 1 at both ends; the edges lie on the two contact lines.
    SrevPair f;
    f.n = f.b.add(22, fixture_plane(O, X, Y));
    const int wall = f.b.add(22, fixture_plane(O, Z, X));
    const double a0[3] = {0, 1.002, 0.999}, a1[3] = {2, 0.998, 1.003};
    f.s = f.b.add(9, fixture_srev(a0, a1, 3, make_string({0, 1.002, -0.001, 2, 0.998, 0.003})));
    const double p0[3] = {0.1, 1, 0.001}, p1[3] = {1.9, 1, -0.001};
    f.add_edge(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1);
    const double q0[3] = {0.1, 0.001, 1}, q1[3] = {1.9, -0.002, 1};
    f.add_second_edge(3, make_string({q0[0], q0[1], q0[2], q1[0], q1[1], q1[2]}), q0, q1, wall);
    TwoNeighbourSets two_sets(CONSTRAINT_V_ISO, f.s, f.n, wall, true);
    face_constraint_set* sets = two_sets.sets;
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    const double(*g)[3] = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points;
    const double r[2] = {line_distance(g[0], g[1], a[0]), line_distance(g[0], g[1], a[1])};
    ASSERT_EQ(solve_srev_constraints(f.b.entries(), 0, sets, f.faces, f.edges.data(), f.vertices.data(), 1e-10, 1e-3), 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(a[k][1], r[k], 1e-12);
        EXPECT_NEAR(a[k][2], r[k], 1e-12);
    }
    // The edges lie on the floor under the axis and on the wall beside it.
    const double f0[3] = {a[0][0], a[0][1], 0}, f1[3] = {a[1][0], a[1][1], 0};
    const double w0[3] = {a[0][0], 0, a[0][2]}, w1[3] = {a[1][0], 0, a[1][2]};
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(line_distance(f0, f1, f.vpos(k)), 0, 1e-12);
        EXPECT_NEAR(line_distance(w0, w1, f.vpos(2 + k)), 0, 1e-12);
    }
}

TEST(SrevOnFlat, RefusesOtherNeighbourKinds)
{
    // A tabulated cylinder with a pcurve generator: the trace names curve type 6; an arc
    // cylinder as the only neighbour: not a flat neighbour, an error naming type 8.
    SrevPair f;
    const std::vector<double> knots = {0, 1};
    f.n = f.b.add(8, fixture_tcyl(6, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, knots, 0), Z));
    const double a0[3] = {0, 0, 1}, a1[3] = {2, 0, 1};
    f.s = f.b.add(9, fixture_srev(a0, a1, 3, make_string({0, 0, 0, 2, 0, 0})));
    const double p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0};
    f.add_edge(3, make_string({0, 0, 0, 2, 0, 0}), p0, p1);
    int result = 0;
    std::string trace = capture_fix_trace([&] { result = f.solve(CONSTRAINT_V_ISO); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("srev-tcyl type 5 fix required for curve type 6\n"), std::string::npos);
    const double c[3] = {0, 0, 0};
    SrevPair g;
    g.n = g.b.add(8, fixture_tcyl(2, make_arc(c, 1, 0, 1), Z));
    g.s = g.b.add(9, fixture_srev(a0, a1, 3, make_string({0, 0, 0, 2, 0, 0})));
    g.add_edge(3, make_string({0, 0, 0, 2, 0, 0}), p0, p1);
    trace = capture_fix_trace([&] { result = g.solve(CONSTRAINT_V_ISO); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("srev-tcyl type 5 fix required for curve type 2\n"), std::string::npos);
    EXPECT_EQ(g.srev(g.s)->axis->sections[0].points[0][2], 1);
}

} // namespace

namespace {

TEST(SrevOnFlat, EchoLaysEdgeOnAxisProjection)
{
    // S already lies on the table (axis at height 1 along x); a further type-5 constraint's
    // edge, a little off, goes onto the axis's projection y = 0, z = 0 without moving S. Towards
    // a tabulated cylinder the echo is refused with an info line naming its entity type.
    SrevPair f;
    f.n = f.b.add(22, fixture_plane(O, X, Y));
    const double a0[3] = {0, 0, 1}, a1[3] = {2, 0, 1};
    f.s = f.b.add(9, fixture_srev(a0, a1, 3, make_string({0, 0, 0, 2, 0, 0})));
    const double p0[3] = {0.3, 0.001, 0.002}, p1[3] = {1.7, -0.002, 0.001};
    f.add_edge(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1);
    f.c.type = CONSTRAINT_V_ISO;
    f.c.surf_gco_id = f.n;
    f.c.face_id = 1;
    f.sets[0].constraints = &f.c;
    f.sets[0].nconstraint = 1;
    ASSERT_EQ(fix_srev_echo_type5(f.b.entries(), 0, f.sets, f.s, 0, f.faces, f.edges.data(), f.vertices.data()), 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(f.vpos(k)[1], 0, 1e-15);
        EXPECT_NEAR(f.vpos(k)[2], 0, 1e-15);
    }
    EXPECT_EQ(f.srev(f.s)->axis->sections[0].points[0][2], 1);
    const double c[3] = {0, 0, 0};
    f.c.surf_gco_id = f.b.add(8, fixture_tcyl(2, make_arc(c, 1, 0, 1), Z));
    int result = 0;
    const std::string trace = capture_fix_trace(
        [&] { result = fix_srev_echo_type5(f.b.entries(), 0, f.sets, f.s, 0, f.faces, f.edges.data(), f.vertices.data()); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("Error - missing srev echo type 5 solution for surface type 8\n"), std::string::npos);
}

} // namespace

namespace {

TEST(SrevOnFlat, CylinderBetweenFloorAndLyingArcCylinder)
{
    // The floor z = 0 and an arc cylinder K of radius 1 along x with its axis at y = 0, z = 1
    // (lying on the floor). S: a cylinder along x near y = 2, z = 1 of radius about 1, touching
    // K along K's ruling towards +y (angle 0 of K's arc). S's axis goes to y = 2, z = 1 and its
    // radius to 1: it touches the floor and K.
    SrevPair f;
    f.n = f.b.add(22, fixture_plane(O, X, Y));
    const double kc[3] = {0, 0, 1};
    const int k = f.b.add(8, fixture_tcyl(2, make_arc(kc, 1, -1, 1, Y, X), X));
    const double a0[3] = {0, 2.003, 1.002}, a1[3] = {2, 1.999, 0.998};
    f.s = f.b.add(9, fixture_srev(a0, a1, 3, make_string({0, 2.003, 0.001, 2, 1.999, -0.003})));
    const double p0[3] = {0.1, 2, 0.001}, p1[3] = {1.9, 2, -0.001};
    f.add_edge(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1);
    const double q0[3] = {0.1, 1.001, 1}, q1[3] = {1.9, 0.999, 1.001};
    f.add_second_edge(3, make_string({q0[0], q0[1], q0[2], q1[0], q1[1], q1[2]}), q0, q1, k);
    TwoNeighbourSets two_sets(CONSTRAINT_V_ISO, f.s, f.n, k, true);
    face_constraint_set* sets = two_sets.sets;
    ASSERT_EQ(solve_srev_constraints(f.b.entries(), 0, sets, f.faces, f.edges.data(), f.vertices.data(), 1e-10, 1e-3), 0);
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    const double(*g)[3] = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points;
    for (int j = 0; j < 2; j++) {
        EXPECT_NEAR(a[j][1], 2, 1e-12);
        EXPECT_NEAR(a[j][2], 1, 1e-12);
        EXPECT_NEAR(line_distance(a[0], a[1], g[j]), 1, 1e-12);
        EXPECT_NEAR(f.vpos(j)[1], 2, 1e-12);   // on the floor under the axis
        EXPECT_NEAR(f.vpos(j)[2], 0, 1e-12);
        EXPECT_NEAR(f.vpos(2 + j)[1], 1, 1e-12);   // on K's ruling towards +y
        EXPECT_NEAR(f.vpos(2 + j)[2], 1, 1e-12);
    }
}

} // namespace

namespace {

TEST(SrevOnFlat, ConeKeepsItsHalfAngle)
{
    // S: a cone of half-angle 10 degrees about the x axis with its apex at the origin, its
    // generator the ruling from x = 1 to x = 3 in the plane z = x tan(a), its axis points at
    // x = .5 and 3.5. That plane touches it along the generator, the plane y = x tan(a) along
    // the ruling beside it. Each axis point's distance from a ruling is x sin(a), while the
    // radius at its level is x tan(a). Cases: on the first plane alone, on it lifted by .002
    // along its normal, and in the corner of both planes. The solve must give back the cone
    // touching its planes: axis and generator at the positions above, the edges on the rulings.
    const double a = 10 * kType5Pi / 180, ta = std::tan(a);
    const double r1[3] = {std::cos(a), 0, std::sin(a)}, r2[3] = {std::cos(a), std::sin(a), 0};
    const double n1[3] = {-std::sin(a), 0, std::cos(a)};
    struct cone_case {
        bool corner;
        double lift;
    };
    const cone_case cases[] = {{false, 0.0}, {false, 0.002}, {true, 0.0}};
    for (const cone_case& k : cases) {
        SrevPair f;
        f.n = f.b.add(22, fixture_plane(O, r1, Y));
        const int wall = f.b.add(22, fixture_plane(O, r2, Z));
        const double a0[3] = {0.5 + k.lift * n1[0], 0, k.lift * n1[2]};
        const double a1[3] = {3.5 + k.lift * n1[0], 0, k.lift * n1[2]};
        f.s = f.b.add(9, fixture_srev(a0, a1, 3,
                                      make_string({1 + k.lift * n1[0], 0, ta + k.lift * n1[2], 3 + k.lift * n1[0], 0,
                                                   3 * ta + k.lift * n1[2]})));
        const double p0[3] = {1, 0, ta}, p1[3] = {3, 0, 3 * ta};
        f.add_edge(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1);
        if (k.corner) {
            const double q0[3] = {1, ta, 0}, q1[3] = {3, 3 * ta, 0};
            f.add_second_edge(3, make_string({q0[0], q0[1], q0[2], q1[0], q1[1], q1[2]}), q0, q1, wall);
            TwoNeighbourSets two_sets(CONSTRAINT_V_ISO, f.s, f.n, wall, true);
            ASSERT_EQ(solve_srev_constraints(f.b.entries(), 0, two_sets.sets, f.faces, f.edges.data(),
                                             f.vertices.data(), 1e-10, 1e-3),
                      0);
            for (int j = 0; j < 2; j++) {
                const double* v = f.vpos(2 + j);
                EXPECT_NEAR(v[1], v[0] * ta, 1e-12);
                EXPECT_NEAR(v[2], 0, 1e-12);
            }
        } else {
            ASSERT_EQ(f.solve(CONSTRAINT_V_ISO), 0);
        }
        const double(*ax)[3] = f.srev(f.s)->axis->sections[0].points;
        const double(*g)[3] = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points;
        const double axis[2][3] = {{0.5, 0, 0}, {3.5, 0, 0}};
        for (int j = 0; j < 2; j++) {
            EXPECT_VEC3_NEAR(ax[j], axis[j][0], axis[j][1], axis[j][2]);
            // The generator keeps its radius x tan(a), not the axis points' ruling distance.
            EXPECT_VEC3_NEAR(g[j], 1 + 2 * j, 0, (1 + 2 * j) * ta);
            EXPECT_NEAR(line_distance(g[0], g[1], ax[j]), axis[j][0] * std::sin(a), 1e-12);
            const double* v = f.vpos(j);
            EXPECT_NEAR(v[1], 0, 1e-12);
            EXPECT_NEAR(v[2], v[0] * ta, 1e-12);
        }
    }
}

} // namespace
