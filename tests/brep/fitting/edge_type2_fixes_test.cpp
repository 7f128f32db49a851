// Type-2 edge fixes against closed forms: a psurface's boundary row moved into a plane with
// the edge curve made its iso curve; a tcylinder's generator projected onto a plane lying on
// both surfaces; the boundary side coverage flags.
#include "brep/fitting/edge_type2_fixes.h"

#include "brep/fitting/edge_type_fixes.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A flat or bumped biquadratic patch over [0, 2] x [0, 2] and an edge (old curve a string)
// between two vertices, with their corner codes on the patch.
struct SideEdge {
    TestBlock b;
    int surf = -1, curve = -1, edge_id = -1;
    std::vector<vertex_data> vertices;
    // The pointers that make_edge stores in vertices lead into these arrays, so a SideEdge has to
    // stay where it was built: a copy's vertex_data would still point at the original object.
    int32_t surfs[2][1], codes[2][1];
    double gaps[2][1] = {{0}, {0}};
    edge_data ed{};
    explicit SideEdge(double bump)
    {
        // Takes id 0, so that the ids used by the tests start at 1.
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                // Corner poles stay at z = 0, the middle pole of each side is at bump and the
                // centre pole at 3 * bump. With bump = 0.2 the middle column climbs from 0.2 in
                // row 0 to 0.6 in row 1, so a pole that slides along its column changes z as well
                // as y.
                const double z = (r == 1 && c == 1) ? 3 * bump : (r == 1 || c == 1 ? bump : 0.0);
                poles.insert(poles.end(), {1.0 * c, 1.0 * r, z, 1.0});
            }
        // A knot list here holds poles + degree - 1 values: 3 + 2 - 1 = 4, so an end knot appears
        // twice for degree 2, not three times.
        surf = b.add(7, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
    }
    // Points a and e are the vertex positions, which may differ from the ends of old_curve. The
    // surface behind the id in other has to be in the block already, because the id goes straight
    // into ed.
    void make_edge(const double* a, const double* e, int code_a, int code_e, std::vector<double> old_curve, int other)
    {
        // This call fills vertices and curve, so it has to come before the loop that indexes
        // vertices.
        edge_id = fixture_edge(b, GCO_STRING, make_string(old_curve), a, e, vertices, &curve);
        const int cc[2] = {code_a, code_e};
        for (int k = 0; k < 2; k++) {
            surfs[k][0] = surf;
            codes[k][0] = cc[k];
            vertices[k].nsurf = 1;
            vertices[k].surf_ids = surfs[k];
            vertices[k].surf_codes = codes[k];
            vertices[k].surf_gaps = gaps[k];
        }
        // Form 3 names the side held by row 0 of the net, the line y = 0. The gaps are left at -1,
        // and a test that needs a real one sets it after this call.
        ed = edge_data{edge_id, {0, 1}, {surf, other}, 2, {3, 0}, {0, 0}, {-1, -1}, -1};
    }
    // Looks the record up in the table on each call, so a test that calls it after a fix sees what
    // the table holds then.
    psurface* ps() { return (psurface*)b.entries()[surf].data; }
};

TEST(Type2PlanePsurf, BoundaryRowMovesIntoThePlaneAndTheCurveBecomesItsIsoCurve)
{
    SideEdge m(0.2);
    const double org[3] = {0, 0.1, 0};
    const int pl = m.b.add(22, fixture_plane(org, X, Z));   // y = 0.1
    const double a[3] = {0, 0.1, 0.02}, e[3] = {2, 0.1, 0.02};
    // The old curve runs from the second vertex to the first.
    m.make_edge(a, e, 1, 2, {2, 0, 0, 1, 0, 0.1, 0, 0, 0}, pl);
    ASSERT_EQ(fix_edge_type2_plane_psurf(m.b.entries(), m.ed, m.vertices.data(), pl, m.surf, 3), 0);
    psurface* s = m.ps();
    // Ends at the corner vertices; the middle point moved along its column (0, 1, 0.4).
    EXPECT_VEC3_NEAR(s->rows[0][0], 0, 0.1, 0.02);
    EXPECT_VEC3_NEAR(s->rows[0][2], 2, 0.1, 0.02);
    // The column runs from (1, 0, 0.2) to (1, 1, 0.6) and meets y = 0.1 a tenth of the way along,
    // so z = 0.2 + 0.1 * 0.4 = 0.24. A straight drop onto the plane would have kept z = 0.2.
    EXPECT_VEC3_NEAR(s->rows[0][1], 1, 0.1, 0.24);
    EXPECT_VEC3_NEAR(s->rows[1][1], 1, 1, 0.6);   // the rest of the net stays
    ASSERT_EQ(m.b.entries()[m.curve].header->type, GCO_PCURVE);
    double pts[3 * 11], params[11];
    for (int i = 0; i <= 10; i++) params[i] = i / 10.0;
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 11, params, 1, pts), 0);
    // All three poles of the row have y = 0.1, and a spline point is a weighted mean of its poles,
    // so the whole curve lies in the plane up to rounding.
    for (int i = 0; i <= 10; i++) EXPECT_NEAR(pts[3 * i + 1], 0.1, 1e-12);
    EXPECT_NEAR(pts[0], 2.0, 1e-12);   // runs as the old curve did
    EXPECT_NEAR(pts[30], 0.0, 1e-12);
}

TEST(Type2PlanePsurf, BadPlaneLeavesNetAndCurve)
{
    SideEdge m(0.2);
    plane* flat = fixture_plane(O, X, Z);
    flat->vvec[0] = 1;   // u and v parallel: no normal
    flat->vvec[2] = 0;
    const int pl = m.b.add(22, flat);
    const double a[3] = {0, 0, 0}, e[3] = {2, 0, 0};
    m.make_edge(a, e, 1, 2, {0, 0, 0, 2, 0, 0}, pl);
    EXPECT_EQ(fix_edge_type2_plane_psurf(m.b.entries(), m.ed, m.vertices.data(), pl, m.surf, 3), -1);
    EXPECT_EQ(m.b.entries()[m.curve].header->type, GCO_STRING);
    // The vertices coincide with the original corner poles, so a corner set to its vertex would
    // not show. The middle pole would: it must still have its starting height of 0.2.
    EXPECT_VEC3_NEAR(m.ps()->rows[0][1], 1, 0, 0.2);
}

// Unlike the plane and psurface fix above, which puts the corner poles on the vertices, this move
// takes the whole row into the plane. The vertices stay at y = 0 while the row and the new curve
// end at y = 0.05.
TEST(MovePsurfBoundaryToPlane, FullSideRowGoesIntoThePlane)
{
    SideEdge m(0.0);
    const double org[3] = {0, 0.05, 0};
    const int pl = m.b.add(22, fixture_plane(org, Z, X));   // y = 0.05
    const double a[3] = {0, 0, 0}, e[3] = {2, 0, 0};
    m.make_edge(a, e, 1, 2, {0, 0, 0, 2, 0, 0}, pl);
    // The distance from the row at y = 0 to the plane at y = 0.05, in place of the -1 left by
    // make_edge.
    m.ed.surf_gap = 0.05;
    ASSERT_EQ(move_psurf_boundary_to_plane(m.b.entries(), m.surf, 3, pl, m.ed), 0);
    for (int c = 0; c < 3; c++) {
        EXPECT_VEC3_NEAR(m.ps()->rows[0][c], c, 0.05, 0);
        EXPECT_VEC3_NEAR(m.ps()->rows[1][c], c, 1, 0);
    }
    ASSERT_EQ(m.b.entries()[m.curve].header->type, GCO_PCURVE);
    double pts[9];
    const double params[3] = {0, 0.5, 1};
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 3, params, 1, pts), 0);
    EXPECT_VEC3_NEAR(pts, 0, 0.05, 0);
    EXPECT_VEC3_NEAR(pts + 6, 2, 0.05, 0);
}

TEST(MovePsurfBoundaryToPlane, EdgeInTheMiddleMovesOnlyItsPoints)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    std::vector<double> poles;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 5; c++) poles.insert(poles.end(), {0.75 * c, 1.0 * r, 0.0, 1.0});
    // Five poles of degree 2 take 5 + 2 - 1 = 6 knots, which gives interior knots at 1 and 2.
    const int surf = b.add(7, make_psurface('n', 2, 2, 5, 3, poles, {0, 0, 1, 2, 3, 3}, {0, 0, 1, 1}, 0));
    const double org[3] = {0, 0.05, 0};
    const int pl = b.add(22, fixture_plane(org, Z, X));
    // Vertices at u = 1.2 and 1.8 on the v = 0 row.
    const double uv[4] = {1.2, 0, 1.8, 0};
    double ends[6];
    // The poles are evenly spaced in x but the clamped knots make x uneven in u, so the vertex
    // positions are evaluated from the surface instead of being scaled from u.
    ASSERT_EQ(eval_psurface_points((psurface*)b.entries()[surf].data, 2, uv, ends), 0);
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({ends[0], ends[1], ends[2], ends[3], ends[4], ends[5]}), ends,
                                 ends + 3, vertices, &curve);
    const edge_data ed{eid, {0, 1}, {surf, pl}, 2, {3, 0}, {0, 0}, {0.05, 0.0}, 0.0};
    ASSERT_EQ(move_psurf_boundary_to_plane(b.entries(), surf, 3, pl, ed), 0);
    const psurface* s = (psurface*)b.entries()[surf].data;
    // First interior knot above 1.8 is index 3 (2), above 1.2 also index 3: points 1 and 2 move.
    for (int c = 0; c < 5; c++) EXPECT_NEAR(s->rows[0][c][1], (c == 1 || c == 2) ? 0.05 : 0.0, 1e-15) << c;
}

TEST(EdgeSpansBoundarySide, OnlyAnEdgeReachingBothEndsSetsBothFlags)
{
    struct Case {
        double x0, x1;
        int f0, f1;
    } cases[] = {{0, 2, 1, 1}, {0.5, 1.5, 0, 0}, {1.5, 0.01, 1, 0}};
    for (const Case& c : cases) {
        SideEdge m(0.0);
        const double a[3] = {c.x0, 0, 0}, e[3] = {c.x1, 0, 0};
        m.make_edge(a, e, 0, 0, {c.x0, 0, 0, c.x1, 0, 0}, -1);
        int flags[2] = {-1, -1};
        ASSERT_EQ(edge_spans_boundary_side(m.b.entries(), m.surf, 3, m.ed, flags), 0);
        // The flags belong to the ends of the side, not to those of the edge. The third edge runs
        // backwards from x = 1.5 to 0.01 and still sets flag 0, the one for x = 0; it also shows
        // that stopping 0.01 short on a side of length 2 counts as reaching the end.
        EXPECT_EQ(flags[0], c.f0) << c.x0;
        EXPECT_EQ(flags[1], c.f1) << c.x1;
    }
}

TEST(ProjectTcylGenerator, SectionLiesOnThePlaneAndTheCylinder)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    conic* arc = make_arc(O, 1.0, 0.0, M_PI / 2);
    pcurve* gen = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(arc, &gen), 0);
    free_conic(&arc);
    const int tcyl = b.add(GCO_TCYLINDER, fixture_tcyl(GCO_PCURVE, gen, Z, 0.0, 3.0));
    const double org[3] = {0, 0, 1}, u[3] = {1, 0, 0.3};
    const int pl = b.add(22, fixture_plane(org, u, Y));   // z = 1 + 0.3 x
    // The old curve: a chord from the second end to the first (running against the generator).
    const double a[3] = {1, 0, 1.3}, e[3] = {0, 1, 1};
    int curve = -1;
    std::vector<vertex_data> vertices;
    // The vertices are passed as e, then a, to match the chord, which starts at (0, 1, 1).
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 1, 1, 1, 0, 1.3}), e, a, vertices, &curve);
    const edge_data ed{eid, {0, 1}, {tcyl, pl}, 2, {0, 0}, {0, 0}, {-1, -1}, -1};
    ASSERT_EQ(project_tcyl_generator_onto_plane(b.entries(), 1e-6, ed, vertices.data()), 0);
    ASSERT_EQ(b.entries()[curve].header->type, GCO_PCURVE);
    double pts[3 * 21], params[21];
    for (int i = 0; i <= 20; i++) params[i] = i / 20.0;
    ASSERT_EQ(eval_gco_curve(b.entries(), curve, 21, params, 1, pts), 0);
    for (int i = 0; i <= 20; i++) {
        // The old chord would fail this check: its midpoint (0.5, 0.5) is only about 0.707 from
        // the axis. The bound can be far tighter than the 1e-6 passed in, because sliding the arc
        // along z onto a plane is an affine map and gives the section exactly.
        EXPECT_NEAR(std::hypot(pts[3 * i], pts[3 * i + 1]), 1.0, 1e-12);
        EXPECT_NEAR(pts[3 * i + 2], 1.0 + 0.3 * pts[3 * i], 1e-12);
    }
    // Reversed to run as the old curve: from (0, 1) to (1, 0).
    EXPECT_NEAR(pts[0], 0.0, 1e-12);
    EXPECT_NEAR(pts[60], 1.0, 1e-12);
}

} // namespace

namespace {

TEST(FitEdgePcurveToSurface, EndsOnTheSurfacePointsAndTheCurveOnTheSurface)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double up[3] = {0, 0, 0.1};
    const int pl = b.add(22, fixture_plane(up, X, Y));   // z = 0.1
    // Each pole is x, y, z and weight. The curve lies between z = 0 and z = 0.05, wholly below the
    // plane.
    pcurve* pc = make_nurbs(2, {0, 0, 0, 1, 0.5, 0.2, 0.05, 1, 1, 0, 0, 1}, {0, 0, 1, 1}, 0);
    const int id = b.add(GCO_PCURVE, pc);
    double v1[3] = {0, 0, 0.02}, v2[3] = {1, 0, 0.15};
    double *pts = nullptr, *w = nullptr, *added = nullptr;
    int count = 0, nadded = -1;
    ASSERT_EQ(fit_edge_pcurve_to_surface((pcurve*)b.entries()[id].data, v1, v2, b.entries(), pl, 1e-7, &pts, &w, &count,
                                         &added, &nadded),
              0);
    // Both end points are changed in place. They start on opposite sides of the plane, at z = 0.02
    // and 0.15, and both must come back at 0.1.
    EXPECT_VEC3_NEAR(v1, 0, 0, 0.1);
    EXPECT_VEC3_NEAR(v2, 1, 0, 0.1);
    ASSERT_GE(count, 3);
    // The input curve has three poles, so any points beyond three must be reported as added.
    EXPECT_EQ(nadded, count - 3);
    for (int i = 0; i < count; i++) EXPECT_NEAR(pts[3 * i + 2], 0.1, 1e-7) << i;
    EXPECT_NEAR(pts[0], 0.0, 1e-12);
    EXPECT_NEAR(pts[3 * (count - 1)], 1.0, 1e-12);
    // The three arrays are allocated by the call and belong to the caller, who releases them with
    // free.
    std::free(pts);
    std::free(w);
    std::free(added);
}

} // namespace

namespace {

// The edge lies halfway between the planes z = 0 and z = 1, which never meet. For the same
// geometry fix_edge_type3 returns -1, so a caller of the type-2 fix cannot take 0 to mean that the
// curve was changed.
TEST(FixEdgeType2, ParallelPlanesReturnZeroWhenTheIntersectionFitFails)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double up[3] = {0, 0, 1};
    const int p1 = b.add(22, fixture_plane(O, X, Y)), p2 = b.add(22, fixture_plane(up, X, Y));
    const double a[3] = {0, 0, 0.5}, e[3] = {1, 0, 0.5};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 0.5, 1, 0, 0.5}), a, e, vertices, &curve);
    const edge_data ed{eid, {0, 1}, {p1, p2}, 2, {0, 0}, {0, 0}, {0.5, 0.5}, 1.0};
    EXPECT_EQ(fix_edge_type2(b.entries(), 1e-6, ed, vertices.data()), 0);
}

TEST(FixEdgeType2, PsurfaceSideAgainstAPlaneBecomesItsIsoCurveInThePlane)
{
    SideEdge m(0.2);
    const double org[3] = {0, 0.1, 0};
    const int pl = m.b.add(22, fixture_plane(org, X, Z));
    const double a[3] = {0, 0.1, 0}, e[3] = {2, 0.1, 0};
    m.make_edge(a, e, 1, 2, {0, 0, 0, 2, 0, 0}, pl);
    m.ed.form[0] = 3;
    // Neither the plane nor the side is passed here, unlike in the direct call to
    // fix_edge_type2_plane_psurf, so the dispatch has to find both from the surfaces and forms in
    // ed.
    EXPECT_EQ(fix_edge_type2(m.b.entries(), 1e-6, m.ed, m.vertices.data()), 0);
    ASSERT_EQ(m.b.entries()[m.curve].header->type, GCO_PCURVE);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(m.ps()->rows[0][c][1], 0.1, 1e-12);
    double pts[3 * 11], params[11];
    for (int i = 0; i <= 10; i++) params[i] = i / 10.0;
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 11, params, 1, pts), 0);
    for (int i = 0; i <= 10; i++) EXPECT_NEAR(pts[3 * i + 1], 0.1, 1e-12);
}

} // namespace
