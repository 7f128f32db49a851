// The same surface of revolution defined twice: two cones made one cone on one axis, a flat
// ring left alone, a generator pcurve turned about the common axis; the echo of a type-7 edge
// between two straight pipes, and the report of an edge without a usable constraint.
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
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double kS14Pi = 3.14159265358979323846;


double radius_z(const double* p) { return std::hypot(p[0], p[1]); }

TEST(SrevSameSurface, TwoConesBecomeOneConeOnOneAxis)
{
    // N: the cone of radius 1 - z / 2 about the z axis (z 0 to 1). S: its continuation above
    // z = 1 drawn on an axis off by a few thousandths, its generator off the cone.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 0.5, 0, 1})));
    const double s0[3] = {0.002, 0.001, 1}, s1[3] = {0.003, 0, 3};
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({0.503, 0, 1, 0.2, 0.001, 1.6})));
    const double c[3] = {0.002, 0.001, 1};
    const double p0[3] = {0.499, 0, 1}, p1[3] = {0, 0.499, 1};
    f.add_edge(2, make_arc(c, 0.4995, 0, kS14Pi / 2), p0, p1);
    ASSERT_EQ(f.solve(CONSTRAINT_SWEPT_SAME), 0);
    const double(*a)[3] = f.srev(f.s)->axis->sections[0].points;
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(a[k][0], 0, 1e-12);
        EXPECT_NEAR(a[k][1], 0, 1e-12);
    }
    EXPECT_NEAR(a[0][2], 1, 1e-12);
    const double(*g)[3] = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points;
    for (int k = 0; k < 2; k++) EXPECT_NEAR(radius_z(g[k]), 1 - g[k][2] / 2, 1e-12) << k;
    // The ends keep their stations and lie in one meridian half-plane (the far end was off
    // it by a thousandth: a skew line would sweep a hyperboloid).
    EXPECT_NEAR(g[1][2], 1.6, 1e-12);
    EXPECT_NEAR(g[0][1], 0, 1e-15);
    EXPECT_NEAR(g[1][1], 0, 1e-15);
    // The shared edge is a parallel circle of the one cone near z = 1 (the vertices, inside the
    // cone by half a thousandth, fall onto it along its normal): its radius is 1 - z / 2 at its
    // height, and both vertices lie on it.
    ASSERT_EQ(f.b.entries()[f.curve].header->type, 2);
    const conic* e = (const conic*)f.b.entries()[f.curve].data;
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(e, centre, x, y, n);
    EXPECT_NEAR(radius_z(centre), 0, 1e-12);
    EXPECT_NEAR(centre[2], 1, 2e-3);
    EXPECT_NEAR(e->hmajor, 1 - centre[2] / 2, 1e-12);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(radius_z(f.vpos(k)), e->hmajor, 1e-9);
        EXPECT_NEAR(f.vpos(k)[2], centre[2], 1e-9);
    }
}

TEST(SrevSameSurface, FlatRingKeepsItsGeneratorAndNoEdgeFails)
{
    // N: a flat ring (generator perpendicular to the axis); S the same ring drawn again. The
    // generator stays; with no shared edge the fixer reports the location and fails.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 2, 0, 0})));
    f.s = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1.001, 0, 0.0005, 2.002, 0, 0.0005})));
    int result = 0;
    const std::string trace = capture_fix_trace([&] { result = f.solve(CONSTRAINT_SWEPT_SAME); });
    EXPECT_EQ(result, -1);
    EXPECT_NE(trace.find("srev type14 axis no change\n"), std::string::npos);
    EXPECT_NE(trace.find("srev type14 gen string no change\n"), std::string::npos);
    EXPECT_NE(trace.find("Error in location of srev type14 constraint edge\n"), std::string::npos);
    const double(*g)[3] = ((const string*)f.srev(f.s)->generator->curve)->sections[0].points;
    EXPECT_EQ(g[0][0], 1.001);
    EXPECT_EQ(g[1][2], 0.0005);
}

TEST(SrevSameSurface, PcurveGeneratorTurnedAboutCommonAxis)
{
    // N's generator: a straight pcurve in the xz plane; S's: the same profile a little off and
    // turned to the yz plane. S takes N's profile turned a quarter turn, in its own plane.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    const std::vector<double> knots = {0, 1};
    f.n = f.b.add(9, fixture_srev(n0, n1, 6, make_nurbs(1, {1, 0, 0, 1, 2, 0, 1, 1}, knots, 0)));
    f.s = f.b.add(9, fixture_srev(n0, n1, 6, make_nurbs(1, {0, 1.01, 0, 1, 0, 2.02, 1, 1}, knots, 0)));
    const double p0[3] = {0, 1.01, 0}, p1[3] = {0, 2.02, 1};
    f.add_edge(3, make_string({0, 1.01, 0, 0, 2.02, 1}), p0, p1);
    f.solve(CONSTRAINT_SWEPT_SAME);
    const pcurve* g = (const pcurve*)f.srev(f.s)->generator->curve;
    const double want[2][3] = {{0, 1, 0}, {0, 2, 1}};
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 3; k++) EXPECT_NEAR(g->points[i][k] + g->origin[k], want[i][k], 1e-12);
}

TEST(SrevSameSurface, EchoOfStraightPipesTakesMeanOfFixedEnds)
{
    // S and N: cylinders of radius 1 about the z axis, one above the other. The shared circle
    // at z = 1 has both vertices fixed (ctype 2) .0002 apart in height: the circle is built at
    // the mean height, the vertices stay, and the trace reports the over-constrained ends.
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 1, 0, 1})));
    const double s0[3] = {0, 0, 1}, s1[3] = {0, 0, 2};
    f.s = f.b.add(9, fixture_srev(s0, s1, 3, make_string({1, 0, 1, 1, 0, 2})));
    const double c[3] = {0, 0, 1};
    const double p0[3] = {1, 0, 1}, p1[3] = {0, 1, 1.0002};
    f.add_edge(2, make_arc(c, 1, 0, kS14Pi / 2), p0, p1);
    f.vertices[0].ctype = 2;
    f.vertices[1].ctype = 2;
    int result = -2;
    const std::string trace =
        capture_fix_trace([&] { result = fix_srev_type7s_curve(f.b.entries(), f.s, f.n, 0, f.edges.data(), f.vertices.data()); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(trace.find("Edge ype 7s vertex Error - over constrained vertices\n"), std::string::npos);
    const conic* e = (const conic*)f.b.entries()[f.curve].data;
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(e, centre, x, y, n);
    EXPECT_NEAR(centre[2], 1.0001, 1e-12);
    EXPECT_EQ(f.vpos(1)[2], 1.0002);
}

TEST(SrevSameSurface, MissingConstraintNamesTheEdge)
{
    SrevPair f;
    const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
    f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 1, 0, 1})));
    f.s = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 1, 1, 0, 2})));
    const double p0[3] = {1, 0, 1}, p1[3] = {0, 1, 1};
    f.add_edge(3, make_string({1, 0, 1, 0, 1, 1}), p0, p1);
    f.c.surf_gco_id = f.n;
    f.sets[0].constraints = &f.c;
    const std::string trace = capture_fix_trace(
        [&] { EXPECT_EQ(report_missing_constraint(f.b.entries(), 0, f.sets, f.s, 0, f.faces, f.edges.data()), 0); });
    char want[160];
    std::snprintf(want, sizeof want, "Missing contraint for surfaces %d %d, face 0, edge %d, curve %d\n", f.s, f.n, f.edge,
                  f.curve);
    EXPECT_NE(trace.find(want), std::string::npos);
    std::snprintf(want, sizeof want, "                      vertices %d %d\n", f.vertices[0].vertex_id,
                  f.vertices[1].vertex_id);
    EXPECT_NE(trace.find(want), std::string::npos);
}

} // namespace

namespace {

TEST(SrevSameSurface, DependencyFormGoverningChoices)
{
    // Two before faces: a type 7 then a type 14 put the 14 first; a type 5 then a type 7 put the
    // 7 first; with two type-5 constraints and a point constraint the point form is traced.
    struct Case {
        int first, second;
        bool point;
        const char* want;
    } cases[] = {
        {CONSTRAINT_CYLINDER_PAIR, CONSTRAINT_SWEPT_SAME, false, "srev solver type 14 used  returns"},
        {CONSTRAINT_V_ISO, CONSTRAINT_CYLINDER_PAIR, false, "Error in srev type7"},
        {CONSTRAINT_V_ISO, CONSTRAINT_V_ISO, true, "srev constraints - 1 point constraint (3 others) required\n"},
    };
    for (const Case& cs : cases) {
        SrevPair f;
        const double n0[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
        f.n = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 0, 1, 0, 1})));
        f.s = f.b.add(9, fixture_srev(n0, n1, 3, make_string({1, 0, 1, 1, 0, 2})));
        const int other = f.b.add(9, fixture_srev(n0, n1, 3, make_string({2, 0, 0, 2, 0, 1})));
        surface_constraint c[3] = {};
        c[0].type = (uint32_t)cs.first;
        c[0].surf_gco_id = f.n;
        c[0].face_id = 1;
        c[1].type = (uint32_t)cs.second;
        c[1].surf_gco_id = other;
        c[1].face_id = 2;
        c[2].type = CONSTRAINT_POINT;
        c[2].face_id = 0;
        std::vector<vertex_data> vertices(1);
        int32_t before[2] = {1, 2};
        face_constraint_set sets[3] = {};
        sets[0].surf_gco_id = f.s;
        sets[0].nconstraint = cs.point ? 3 : 2;
        sets[0].constraints = c;
        sets[0].nbefore = 2;
        sets[0].beforelist = before;
        sets[1].surf_gco_id = f.n;
        sets[2].surf_gco_id = other;
        face_data faces[3] = {};
        const std::string trace = capture_fix_trace(
            [&] { solve_srev_constraints(f.b.entries(), 0, sets, faces, nullptr, vertices.data(), 1e-10, 1e-3); });
        EXPECT_NE(trace.find(cs.want), std::string::npos) << cs.first << " " << cs.second << "\n" << trace;
    }
}

} // namespace
