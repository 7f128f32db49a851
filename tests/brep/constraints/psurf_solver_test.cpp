// The psurface solver on fixtures moved by known amounts: a boundary row .01 off its psurface
// neighbour's row and one beside a plane neighbour come back onto the neighbour; the identical
// pair's passive half does nothing; a constraint on no boundary side fails with its trace; a set
// without neighbours only snaps its free corners.
#include "brep/constraints/psurf_solver.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "trace_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// S: a flat biquadratic 3 x 3 net over [0, 2] x [0, 2] in z = 0 whose first row (v minimum)
// is governed by neighbour surface nb along one edge; the edge's vertices already sit where
// the neighbour says.
struct PsurfSet {
    TestBlock b;
    int s = -1, nb = -1, curve = -1;
    std::vector<vertex_data> vertices;
    std::vector<edge_data> edges;
    PsurfConstraintSet cs;
    PsurfSet()
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) poles.insert(poles.end(), {1.0 * c, 1.0 * r, 0.0, 1.0});
        s = b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
    }
    void govern(int neighbour, int type, int other_form, double value2, double y)
    {
        nb = neighbour;
        const double a[3] = {0, y, 0}, e[3] = {2, y, 0};
        const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 0, 2, 0, 0}), a, e, vertices, &curve);
        edges = {edge_data{eid, {0, 1}, {s, nb}, 2, {3, other_form}, {0, 0}, {0.01, 0}, 0.01}};
        cs.govern(s, nb, type, 3, value2);
    }
    const psurface* ps() { return (const psurface*)b.entries()[s].data; }
};

TEST(SolvePsurf, RowOffItsNeighbourComesBackByTheKnownAmount)
{
    struct Case {
        int type;          // 1: the psurface neighbour's iso row; 7: a plane neighbour
    } cases[] = {{1}, {7}};
    for (const Case& k : cases) {
        PsurfSet m;
        int nb = -1;
        if (k.type == 1) {
            // The neighbour's last row (v = 1) lies at y = -.01: S's first row is .01 off it.
            std::vector<double> poles;
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++) poles.insert(poles.end(), {1.0 * c, -2.01 + r, 0.0, 1.0});
            nb = m.b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
            m.govern(nb, 1, 4, 1.0, -0.01);
        } else {
            const double org[3] = {0, -0.01, 0};
            nb = m.b.add(GCO_PLANE, fixture_plane(org, X, Z));
            m.govern(nb, 7, 0, 0.0, -0.01);
        }
        ASSERT_EQ(solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6), 0)
            << k.type;
        for (int c = 0; c < 3; c++) {
            EXPECT_VEC3_NEAR(m.ps()->rows[0][c], 1.0 * c, -0.01, 0);
            EXPECT_VEC3_NEAR(m.ps()->rows[1][c], 1.0 * c, 0.995, 0);   // half the corner shift
            EXPECT_VEC3_NEAR(m.ps()->rows[2][c], 1.0 * c, 2, 0);
        }
        double start = 0, end = 0;
        ASSERT_EQ(get_gco_curve_extents(m.b.entries(), m.curve, &start, &end), 0);
        double params[11], pts[33];
        for (int i = 0; i <= 10; i++) params[i] = start + (end - start) * i / 10;
        ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 11, params, 0, pts), 0);
        for (int i = 0; i <= 10; i++) {
            EXPECT_NEAR(pts[3 * i + 1], -0.01, 1e-12) << k.type;
            EXPECT_NEAR(pts[3 * i + 2], 0.0, 1e-12);
        }
        EXPECT_NEAR(pts[0], 0.0, 1e-12);   // from the first vertex to the second
        EXPECT_NEAR(pts[30], 2.0, 1e-12);
    }
}

TEST(SolvePsurf, ConstraintOnNoBoundarySideFailsWithItsTrace)
{
    PsurfSet m;
    const double org[3] = {0, -0.01, 0};
    const int pl = m.b.add(GCO_PLANE, fixture_plane(org, X, Z));
    m.govern(pl, 7, 0, 0.0, -0.01);
    m.cs.con.iso_type = 5;
    int result = 0;
    const std::string text = capture_fix_trace([&] {
        result = solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6);
    });
    EXPECT_EQ(result, -1);
    EXPECT_NE(text.find("psurf constraint isurface " + std::to_string(m.s) + " type 5 not supported\n"), std::string::npos)
        << text;
    EXPECT_VEC3_NEAR(m.ps()->rows[0][0], 0, 0, 0);   // nothing moved
}

TEST(SolvePsurf, PassiveHalfOfAnIdenticalPairDoesNothing)
{
    PsurfSet m;
    m.govern(m.s, CONSTRAINT_FILLET, 0, 0.0, 0.5);
    m.cs.sets[0].nbefore = 0;
    EXPECT_EQ(solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6), 0);
    EXPECT_VEC3_NEAR(m.ps()->rows[0][0], 0, 0, 0);
}

TEST(SolvePsurf, WithoutNeighboursOnlyTheFreeCornersSnap)
{
    PsurfSet m;
    const double org[3] = {0, -0.01, 0};
    const int pl = m.b.add(GCO_PLANE, fixture_plane(org, X, Z));
    m.govern(pl, 7, 0, 0.0, 0.01);   // the edge's vertices .01 off the corners
    m.cs.sets[0].nbefore = 0;
    ASSERT_EQ(solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6), 0);
    EXPECT_VEC3_NEAR(m.ps()->rows[0][0], 0, 0.01, 0);
    EXPECT_VEC3_NEAR(m.ps()->rows[0][2], 2, 0.01, 0);
    EXPECT_VEC3_NEAR(m.ps()->rows[0][1], 1, 0, 0);   // the net is not blended
}

} // namespace

namespace {

TEST(SolvePsurf, EdgeRemappedOntoANeighbourIsFittedAndTheEdgeGetsTheOwnBoundary)
{
    PsurfSet m;
    const double org[3] = {0, -0.01, 0};
    const int pl = m.b.add(GCO_PLANE, fixture_plane(org, X, Z));
    m.govern(pl, CONSTRAINT_NONE, 0, 0.0, -0.01);
    int result = -1;
    const std::string text = capture_fix_trace([&] {
        result = solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6);
    });
    ASSERT_EQ(result, 0) << text;
    EXPECT_NE(text.find("fix psurf pcurv edge new pcurve extracted\n"), std::string::npos) << text;
    for (int c = 0; c < 3; c++) EXPECT_NEAR(m.ps()->rows[0][c][1] + m.ps()->origin[1], -0.01, 1e-6) << c;
    double start = 0, end = 0;
    ASSERT_EQ(get_gco_curve_extents(m.b.entries(), m.curve, &start, &end), 0);
    double params[11], pts[33];
    for (int i = 0; i <= 10; i++) params[i] = start + (end - start) * i / 10;
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 11, params, 0, pts), 0);
    for (int i = 0; i <= 10; i++) EXPECT_NEAR(pts[3 * i + 1], -0.01, 1e-6) << i;
    EXPECT_NEAR(pts[0], 0.0, 1e-9);
    EXPECT_NEAR(pts[30], 2.0, 1e-9);
}

TEST(SolvePsurf, SecondConstraintOnTheSameSideReplacesOrKeepsTheFirstByItsType)
{
    struct Case {
        int second_type;
        const char* trace;
    } cases[] = {{CONSTRAINT_SAME_SURFACE, "Error in psurf repeat edge constraint type 1\n"},
                 {CONSTRAINT_NONE, "Error in psurf repeat edge constraint type 0\n"},
                 {CONSTRAINT_CYLINDER_PAIR, "psurf constraint - non match edge\n"}};
    for (const Case& k : cases) {
        PsurfSet m;
        // First neighbour: a psurface whose last row lies at y = -.01; second: a plane at y = -.02.
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) poles.insert(poles.end(), {1.0 * c, -2.01 + r, 0.0, 1.0});
        const int n1 = m.b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const double org[3] = {0, -0.02, 0};
        const int n2 = m.b.add(GCO_PLANE, fixture_plane(org, X, Z));
        m.govern(n1, CONSTRAINT_SAME_SURFACE, 4, 1.0, -0.01);
        // The second neighbour's psurface variant (type 1) is a copy of the first one's at y = -.01.
        std::vector<double> poles2;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) poles2.insert(poles2.end(), {1.0 * c, -2.01 + r, 0.0, 1.0});
        const int n3 = m.b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles2, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const int second = k.second_type == CONSTRAINT_SAME_SURFACE ? n3 : n2;
        // A second edge of the face on the same side towards the second neighbour.
        std::vector<vertex_data> v2;
        int curve2 = -1;
        const double a[3] = {0, -0.01, 0}, e[3] = {2, -0.01, 0};
        const int eid2 = fixture_edge(m.b, GCO_STRING, make_string({0, -0.01, 0, 2, -0.01, 0}), a, e, v2, &curve2);
        m.vertices.insert(m.vertices.end(), v2.begin(), v2.end());
        m.edges.push_back(edge_data{eid2, {2, 3}, {m.s, second}, 2, {3, k.second_type == CONSTRAINT_SAME_SURFACE ? 4 : 0},
                                    {0, 0}, {0.01, 0}, 0.01});
        surface_constraint cons[2] = {m.cs.con, m.cs.con};
        cons[1].type = (uint32_t)k.second_type;
        cons[1].surf_gco_id = second;
        cons[1].face_id = 2;
        int32_t before[2] = {1, 2}, index[2] = {0, 1};
        m.cs.sets[0].constraints = cons;
        m.cs.sets[0].nconstraint = 2;
        m.cs.sets[0].beforelist = before;
        m.cs.sets[0].nbefore = 2;
        m.cs.faces[0] = face_data{-1, 2, index};
        const std::string text = capture_fix_trace([&] {
            solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6);
        });
        EXPECT_NE(text.find(k.trace), std::string::npos) << k.second_type << "\n" << text;
        // Whichever constraint supplied the kept target, it lies at y = -.01.
        for (int c = 0; c < 3; c++) EXPECT_NEAR(m.ps()->rows[0][c][1] + m.ps()->origin[1], -0.01, 1e-6) << k.second_type;
    }
}

} // namespace

namespace {

TEST(SolvePsurf, RowOntoARulingOfATabulatedCylinderNeighbour)
{
    PsurfSet m;
    // Rulings along x; the one at generator parameter 0 is the line y = -.01, z = 0.
    const double dir[3] = {2, 0, 0};
    const int tc = m.b.add(GCO_TCYLINDER, fixture_tcyl(GCO_STRING, make_string({0, -0.01, 0, 0, -0.01, -2}), dir));
    m.govern(tc, CONSTRAINT_U_ISO, 0, 0.0, -0.01);
    int result = -1;
    const std::string text = capture_fix_trace([&] {
        result = solve_psurf_constraints(m.b.entries(), 0, m.cs.sets, m.cs.faces, m.edges.data(), m.vertices.data(), 1e-6);
    });
    ASSERT_EQ(result, 0) << text;
    EXPECT_NE(text.find("Using fix_psurf_edge_string\n"), std::string::npos) << text;
    for (int c = 0; c < 3; c++) EXPECT_VEC3_NEAR(m.ps()->rows[0][c], 1.0 * c, -0.01, 0);
    double start = 0, end = 0, pts[6];
    ASSERT_EQ(get_gco_curve_extents(m.b.entries(), m.curve, &start, &end), 0);
    const double params[2] = {start, end};
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 2, params, 0, pts), 0);
    EXPECT_VEC3_NEAR(pts, 0, -0.01, 0);
    EXPECT_VEC3_NEAR(pts + 3, 2, -0.01, 0);
}

} // namespace
