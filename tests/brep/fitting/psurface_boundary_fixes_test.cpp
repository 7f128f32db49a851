// Psurface boundary fixes against closed forms: the corner blend on bilinear nets, the exact
// arc row, knot insertion keeping a rational arc, rows put on string and pcurve targets, edge
// vertices moved onto a target or to a crossing, edge curves replaced by the target, and the
// whole boundary fix of a row moved into a shifted plane.
#include "brep/fitting/psurface_boundary_fixes.h"

#include "brep/fitting/psurface_edge_strategies.h"
#include "brep/fitting/psurface_edge_vertices.h"
#include "brep/fitting/surface_fixtures.h"
#include "../constraints/trace_capture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A flat 3 x 3 net in z = 0 with columns at xs and rows at ys, biquadratic.
psurface* flat_net(const double* xs, const double* ys)
{
    std::vector<double> poles;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) poles.insert(poles.end(), {xs[c], ys[r], 0.0, 1.0});
    return make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0);
}

TEST(BlendCornerShifts, BilinearInChordLengthFractions)
{
    struct Case {
        double xs[3], ys[3];
    } cases[] = {{{0, 1, 2}, {0, 1, 2}}, {{0, 0.25, 1}, {0, 0.5, 2}}};
    const double d[4][3] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 4}, {0, 0, 8}};
    for (const Case& k : cases) {
        psurface* s = flat_net(k.xs, k.ys);
        double corners[12];
        const double cx[4] = {k.xs[0], k.xs[2], k.xs[0], k.xs[2]}, cy[4] = {k.ys[0], k.ys[0], k.ys[2], k.ys[2]};
        for (int i = 0; i < 4; i++) {
            corners[3 * i] = cx[i];
            corners[3 * i + 1] = cy[i];
            corners[3 * i + 2] = d[i][2];
        }
        const int move[4] = {1, 1, 1, 1};
        blend_psurface_corner_shifts(s, corners, move);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                const double u = (k.xs[c] - k.xs[0]) / (k.xs[2] - k.xs[0]), v = (k.ys[r] - k.ys[0]) / (k.ys[2] - k.ys[0]);
                const double z = (1 - u) * (1 - v) * 1 + u * (1 - v) * 2 + (1 - u) * v * 4 + u * v * 8;
                EXPECT_VEC3_NEAR(s->rows[r][c], k.xs[c], k.ys[r], z);
            }
        free_psurface(&s);
    }
}

TEST(BlendCornerShifts, CollapsedNetSpreadsByIndexAndUnflaggedCornersStay)
{
    const double xs[3] = {0, 0, 0}, ys[3] = {0, 0, 0};
    psurface* s = flat_net(xs, ys);
    const double corners[12] = {0, 0, 4, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const int move[4] = {1, 0, 0, 0};
    blend_psurface_corner_shifts(s, corners, move);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(s->rows[r][c][2], 4 * (1 - c / 2.0) * (1 - r / 2.0), 1e-15);
    free_psurface(&s);
}

// Points of the row of side code side as absolute quadruples.
std::vector<double> row_points(const psurface* s, int row)
{
    std::vector<double> p;
    for (int c = 0; c < s->ncols; c++)
        for (int k = 0; k < 4; k++) p.push_back(s->rows[row][c][k] + (k < 3 ? s->origin[k] : 0.0));
    return p;
}

TEST(PsurfEdgeConic, QuadraticRowOfAnArcIsWrittenExactly)
{
    // Arc of radius 2 about the origin in z = 0 from 0 to 90 degrees; the row bows off it.
    const double xs[3] = {2, 2, 0}, ys[3] = {0, 1, 2};
    psurface* s = flat_net(xs, ys);
    for (int c = 0; c < 3; c++) s->rows[0][c][2] = 0.0;
    void* target = make_arc(O, 2.0, 0.0, M_PI / 2);
    int type = GCO_CONIC;
    const double a[3] = {2, 0, 0}, b[3] = {0, 2, 0};
    std::vector<double> pts = row_points(s, 0);
    const double knots[4] = {0, 0, 1, 1};
    ASSERT_EQ(fix_psurf_edge_conic(nullptr, s, 3, &target, &type, 1, 1e-6, a, b, 3, 2, knots, pts.data()), 0);
    EXPECT_EQ(type, GCO_CONIC);
    const double h = std::cos(M_PI / 4);
    EXPECT_VEC3_NEAR(s->rows[0][0], 2, 0, 0);
    EXPECT_VEC3_NEAR(s->rows[0][1], 2, 2, 0);   // at radius 2 / cos(45 degrees) on the bisector
    EXPECT_NEAR(s->rows[0][1][3], h, 1e-15);
    EXPECT_VEC3_NEAR(s->rows[0][2], 0, 2, 0);
    free_record(type, target);
    free_psurface(&s);
}

TEST(InsertTargetKnots, RefinedArcKeepsItsShape)
{
    // Quarter circle of radius 1 as a homogeneous quadratic Bezier, refined to knots .3 and .6.
    const double w = std::cos(M_PI / 4);
    double pts[4 * 5] = {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
    double knots[6] = {0, 0, 1, 1};
    const double target[6] = {0, 0, 0.3, 0.6, 1, 1};
    ASSERT_EQ(insert_target_knots(2, 5, pts, knots, target), 0);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(knots[i], target[i], 1e-15);
    std::vector<double> poles;
    for (int i = 0; i < 5; i++)
        poles.insert(poles.end(), {pts[4 * i] / pts[4 * i + 3], pts[4 * i + 1] / pts[4 * i + 3], 0.0, pts[4 * i + 3]});
    pcurve* pc = make_nurbs(2, poles, {0, 0, 0.3, 0.6, 1, 1}, 1);
    double params[21], out[63];
    for (int i = 0; i <= 20; i++) params[i] = i / 20.0;
    ASSERT_EQ(eval_pcurve(pc, 21, params, 0, out), 0);
    for (int i = 0; i <= 20; i++) EXPECT_NEAR(std::hypot(out[3 * i], out[3 * i + 1]), 1.0, 1e-14) << i;
    free_pcurve(&pc);
}

TEST(PsurfEdgeString, RowGoesOnTheCornerLineUnlessTheStringMissesOrRunsAgainst)
{
    struct Case {
        double string_y;   // the string's offset from the corners' line y = 0
        int sense;
        int expect;
    } cases[] = {{0.0, 1, 0}, {0.0005, 1, 0}, {0.002, 1, -1}, {0.0, -1, -1}};
    for (const Case& k : cases) {
        const double xs[3] = {0, 1, 2}, ys[3] = {0, 1, 2};
        psurface* s = flat_net(xs, ys);
        s->rows[0][1][1] = 0.3;   // the middle point bows off the line
        void* target = make_string({0, k.string_y, 0, 2, k.string_y, 0});
        int type = GCO_STRING;
        const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
        std::vector<double> pts = row_points(s, 0);
        const double knots[4] = {0, 0, 1, 1};
        EXPECT_EQ(fix_psurf_edge_string(nullptr, s, 3, &target, &type, k.sense, 1e-6, a, b, 3, 2, knots, pts.data()),
                  k.expect)
            << k.string_y;
        EXPECT_NEAR(s->rows[0][1][1], k.expect == 0 ? 0.0 : 0.3, 1e-15);
        // A string within .001 but off by more than tol is straightened onto the corner line.
        if (k.expect == 0) {
            EXPECT_NEAR(((string*)target)->sections[0].points[1][1], 0.0, 1e-15);
        }
        free_record(type, target);
        free_psurface(&s);
    }
}

TEST(PsurfEdgePcurve, MatchingPcurveIsCopiedPoleForPoleElseFitted)
{
    struct Case {
        double interior_knot;   // of the target; the row has .5
        bool copied;
    } cases[] = {{0.5, true}, {0.25, false}};
    for (const Case& k : cases) {
        // A cubic row of 5 points over [0, 4] in z = 0; the target a curve lifted to z = .01.
        std::vector<double> poles;
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 5; c++) poles.insert(poles.end(), {1.0 * c, 1.0 * r, 0.0, 1.0});
        psurface* s = make_psurface('n', 3, 1, 5, 2, poles, {0, 0, 0, 0.5, 1, 1, 1}, {0, 1}, 0);
        std::vector<double> tp;
        for (int c = 0; c < 5; c++) tp.insert(tp.end(), {4.0 - c, 0.0, c == 0 || c == 4 ? 0.0 : 0.01, 1.0});
        pcurve* pc = make_nurbs(3, tp, {0, 0, 0, k.interior_knot, 1, 1, 1}, 0);   // runs against the row
        void* target = pc;
        int type = GCO_PCURVE;
        const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
        std::vector<double> pts = row_points(s, 0);
        const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
        ASSERT_EQ(fix_psurf_edge_pcurve(nullptr, s, 3, &target, &type, -1, 1e-6, a, b, 5, 3, knots, pts.data()), 0);
        if (k.copied) {
            for (int c = 1; c < 4; c++) EXPECT_VEC3_NEAR(s->rows[0][c], 1.0 * c, 0.0, 0.01);
        } else {
            // Fitted onto the target: the row's curve lies on it at dense samples.
            pcurve* iso = nullptr;
            ASSERT_EQ(get_psurface_iso_curve(s, 2, 0.0, 1, &iso), 0);
            double params[11], out[33];
            for (int i = 0; i <= 10; i++) params[i] = i / 10.0;
            ASSERT_EQ(eval_pcurve(iso, 11, params, 1, out), 0);
            for (int i = 0; i <= 10; i++) {
                double foot[3], t = 0, d = 0;
                ASSERT_EQ(invert_point_on_pcurve(pc, &out[3 * i], foot, &t, &d), 0);
                EXPECT_LT(d, 1e-5) << i;
            }
            free_pcurve(&iso);
        }
        free_record(type, target);
        free_psurface(&s);
    }
}

} // namespace

namespace {

// An edge on a string between two vertices, with a target line T and target surface A.
struct TargetEdge {
    TestBlock b;
    int curve = -1, eid = -1, plane_a = -1;
    std::vector<vertex_data> vertices;
    edge_data ed{};
    TargetEdge(const double* p0, const double* p1)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        eid = fixture_edge(b, GCO_STRING, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}), p0, p1, vertices, &curve);
        const double org[3] = {0, 0.01, 0};
        plane_a = b.add(GCO_PLANE, fixture_plane(org, X, Z));   // y = .01
        ed = edge_data{eid, {0, 1}, {-1, -1}, 2, {3, 0}, {0, 0}, {0, 0}, 0};
    }
    const double* org(int k) { return ((const vertex*)b.entries()[vertices[k].vertex_id].data)->org; }
};

TEST(PsurfEdgeVertices, FreeVerticesGoOntoTheTargetUnlessTooFar)
{
    struct Case {
        double off;          // the vertices' distance from the target line y = .01, z = 0
        int result;
        int ctype;
    } cases[] = {{0.0005, 0, 1}, {0.05, 0, 1}, {0.2, 0, 0}};
    for (const Case& k : cases) {
        const double p0[3] = {0, 0.01 + k.off, 0}, p1[3] = {2, 0.01 + k.off, 0};
        TargetEdge m(p0, p1);
        void* target = make_string({-1, 0.01, 0, 3, 0.01, 0});
        int type = GCO_STRING;
        // A vertex off the target surface stops the fix with -1 at the first vertex.
        const int r = fix_psurf_edge_vertices(m.b.entries(), m.ed, m.vertices.data(), &target, &type, m.plane_a, 1e-6);
        EXPECT_EQ(r, k.ctype == 0 ? -1 : k.result) << k.off;
        EXPECT_EQ(m.vertices[0].ctype, k.ctype);
        EXPECT_NEAR(m.org(0)[1], k.ctype == 1 ? 0.01 : 0.01 + k.off, 1e-15);
        if (k.ctype == 1) {
            EXPECT_EQ(m.vertices[0].fix_ref1, m.curve);
            EXPECT_NEAR(m.org(1)[1], 0.01, 1e-15);
        }
        free_record(type, target);
    }
}

TEST(PsurfEdgeVertices, VertexHeldByAnotherCurveGoesToTheCrossing)
{
    // The vertex sits on curve F (the line x = 0, z = 0) at y = .3; the target T is the line
    // y = .01, z = 0 crossing it at (0, .01, 0). Already on both: bookkeeping only.
    struct Case {
        double y;
        double expect_y;
    } cases[] = {{0.3, 0.01}, {0.01, 0.01}};
    for (const Case& k : cases) {
        const double p0[3] = {0, k.y, 0}, p1[3] = {2, 0.01, 0};
        TargetEdge m(p0, p1);
        const int f = m.b.add(GCO_STRING, make_string({0, -1, 0, 0, 1, 0}));
        m.vertices[0].ctype = 1;
        m.vertices[0].fix_ref1 = f;
        m.vertices[1].ctype = 2;   // left alone
        void* target = make_string({-1, 0.01, 0, 3, 0.01, 0});
        int type = GCO_STRING;
        EXPECT_EQ(fix_psurf_edge_vertices(m.b.entries(), m.ed, m.vertices.data(), &target, &type, m.plane_a, 1e-9), 0);
        EXPECT_EQ(m.vertices[0].ctype, 3);
        EXPECT_EQ(m.vertices[0].fix_ref2, m.curve);
        EXPECT_VEC3_NEAR(m.org(0), 0, k.expect_y, 0);
        EXPECT_EQ(m.vertices[1].ctype, 2);
        free_record(type, target);
    }
}

TEST(ReplacePsurfEdgeCurve, TargetCopiedBetweenTheVerticesRunningFromFirstToSecond)
{
    struct Case {
        int sense;
    } cases[] = {{1}, {-1}};
    for (const Case& k : cases) {
        const double p0[3] = {0.5, 0, 0}, p1[3] = {1.5, 0, 0};
        TargetEdge m(p0, p1);
        // The target runs with the edge for sense 1, against it for -1.
        void* target = k.sense > 0 ? make_nurbs(1, {0, 0, 0, 1, 2, 0, 0, 1}, {0, 1}, 0)
                                   : make_nurbs(1, {2, 0, 0, 1, 0, 0, 0, 1}, {0, 1}, 0);
        ASSERT_EQ(replace_psurf_edge_curve(m.b.entries(), m.ed, m.vertices.data(), target, GCO_PCURVE, k.sense), 0);
        ASSERT_EQ(m.b.entries()[m.curve].header->type, GCO_PCURVE);
        double start = 0, end = 0, pts[6];
        ASSERT_EQ(get_gco_curve_extents(m.b.entries(), m.curve, &start, &end), 0);
        const double params[2] = {start, end};
        ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 2, params, 0, pts), 0);
        EXPECT_NEAR(pts[0], 0.5, 1e-12) << k.sense;
        EXPECT_NEAR(pts[3], 1.5, 1e-12) << k.sense;
        free_record(GCO_PCURVE, target);
    }
}

TEST(ReplacePsurfEdgeCurve, ClosedConicEdgeGetsTheFullCircleAndFarVerticesFail)
{
    const double p[3] = {1, 0, 0};
    TargetEdge m(p, p);
    m.ed.vert_index[1] = 0;
    edge* er = (edge*)m.b.entries()[m.eid].data;
    er->vertid[1] = er->vertid[0];
    conic* circle = make_arc(O, 1.0, 0.0, 1.0);
    ASSERT_EQ(replace_psurf_edge_curve(m.b.entries(), m.ed, m.vertices.data(), circle, GCO_CONIC, 1), 0);
    const conic* c = (const conic*)m.b.entries()[m.curve].data;
    EXPECT_NEAR(c->end_angle - c->start_angle, 2 * M_PI, 1e-12);
    conic* far = make_arc(O, 1.5, 0.0, 1.0);   // .5 from the vertex
    EXPECT_EQ(replace_psurf_edge_curve(m.b.entries(), m.ed, m.vertices.data(), far, GCO_CONIC, 1), -1);
    EXPECT_EQ(((const conic*)m.b.entries()[m.curve].data)->hmajor, 1.0);   // unchanged
    free_conic(&circle);
    free_conic(&far);
}

TEST(FixPsurfBoundaries, RowMovedIntoAShiftedPlaneWithTheRestBlended)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double xs[3] = {0, 1, 2}, ys[3] = {0, 1, 2};
    const int ps = b.add(GCO_PSURFACE, flat_net(xs, ys));
    const double org[3] = {0, -0.01, 0};
    const int pl = b.add(GCO_PLANE, fixture_plane(org, X, Z));   // y = -.01
    // The side's edge: vertices on the new line, curve still on the old boundary.
    const double a[3] = {0, -0.01, 0}, e[3] = {2, -0.01, 0};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 0, 2, 0, 0}), a, e, vertices, &curve);
    std::vector<edge_data> edges = {edge_data{eid, {0, 1}, {ps, pl}, 2, {3, 0}, {0, 0}, {0.01, 0}, 0.01}};
    face_constraint_set set{};
    set.surf_gco_id = ps;
    int has_target[4] = {0, 0, 1, 0}, side_edge[4] = {-1, -1, 0, -1}, curve_type[4] = {0, 0, GCO_STRING, 0};
    int target_surf[4] = {-1, -1, pl, -1};
    void* target_curve[4] = {nullptr, nullptr, make_string({-1, -0.01, 0, 3, -0.01, 0}), nullptr};
    ASSERT_EQ(fix_psurf_boundaries(b.entries(), 0, &set, nullptr, edges.data(), vertices.data(), has_target, side_edge,
                                   curve_type, target_curve, target_surf, 1e-6),
              0);
    const psurface* s = (const psurface*)b.entries()[ps].data;
    for (int c = 0; c < 3; c++) {
        EXPECT_VEC3_NEAR(s->rows[0][c], xs[c], -0.01, 0);   // the row in the plane
        EXPECT_VEC3_NEAR(s->rows[1][c], xs[c], 1 - 0.005, 0);   // half the corner shift
        EXPECT_VEC3_NEAR(s->rows[2][c], xs[c], 2, 0);   // the untargeted far row stays
    }
    // The edge's curve is the target between the vertices.
    double start = 0, end = 0, pts[6];
    ASSERT_EQ(get_gco_curve_extents(b.entries(), curve, &start, &end), 0);
    const double params[2] = {start, end};
    ASSERT_EQ(eval_gco_curve(b.entries(), curve, 2, params, 0, pts), 0);
    EXPECT_VEC3_NEAR(pts, 0, -0.01, 0);
    EXPECT_VEC3_NEAR(pts + 3, 2, -0.01, 0);
    free_record(curve_type[2], target_curve[2]);
}

TEST(FixPsurfVertexCorners, FreeCornerTakesTheFirstEdgesNearVertex)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double xs[3] = {0, 1, 2}, ys[3] = {0, 1, 2};
    const int ps = b.add(GCO_PSURFACE, flat_net(xs, ys));
    struct Case {
        double off;
        double expect;
    } cases[] = {{0.02, 0.02}, {0.03, 0.0}};
    for (const Case& k : cases) {
        psurface* s = (psurface*)b.entries()[ps].data;
        s->rows[0][0][2] = 0;
        const double a[3] = {0, 0, k.off}, e[3] = {0, 2, 0};
        int curve = -1;
        std::vector<vertex_data> vertices;
        const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 0, 0, 2, 0}), a, e, vertices, &curve);
        std::vector<edge_data> edges = {edge_data{eid, {0, 1}, {ps, -1}, 2, {1, 0}, {0, 0}, {0, 0}, 0}};
        const int has_target[4] = {0, 0, 0, 0}, side_edge[4] = {0, -1, -1, -1};
        EXPECT_EQ(fix_psurf_vertex_corners(b.entries(), ps, edges.data(), vertices.data(), has_target, side_edge), 0);
        EXPECT_NEAR(s->rows[0][0][2], k.expect, 1e-15) << k.off;
    }
}

} // namespace

namespace {

TEST(PsurfEdgeVertices, FixingCurveThatIsNoCurveStopsWithoutMoving)
{
    const double p0[3] = {0, 0.3, 0}, p1[3] = {2, 0.01, 0};
    TargetEdge m(p0, p1);
    m.vertices[0].ctype = 1;
    m.vertices[0].fix_ref1 = m.plane_a;   // a surface, not a curve
    void* target = make_string({-1, 0.01, 0, 3, 0.01, 0});
    int type = GCO_STRING;
    EXPECT_EQ(fix_psurf_edge_vertices(m.b.entries(), m.ed, m.vertices.data(), &target, &type, m.plane_a, 1e-9), -1);
    EXPECT_EQ(m.vertices[0].ctype, 1);
    EXPECT_VEC3_NEAR(m.org(0), 0, 0.3, 0);
    free_record(type, target);
}

} // namespace

namespace {

TEST(FixPsurfCorners, CornerGoesToTheCrossingOfBothTargetsOrTheMidpointOfParallelOnes)
{
    struct Case {
        bool parallel;
        double x, y;   // expected corner 0
    } cases[] = {{false, -0.01, -0.01}, {true, -0.005, -0.005}};
    for (const Case& k : cases) {
        TestBlock b;
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        const double oy[3] = {0, -0.01, 0}, ox[3] = {-0.01, 0, 0};
        const int py = b.add(GCO_PLANE, fixture_plane(oy, X, Z));   // y = -.01
        const int px = b.add(GCO_PLANE, fixture_plane(ox, Y, Z));   // x = -.01
        const int has_target[4] = {1, 0, 1, 0}, curve_type[4] = {GCO_STRING, 0, GCO_STRING, 0};
        const int target_surf[4] = {k.parallel ? py : px, -1, py, -1};
        void* targets[4] = {make_string({-0.01, -1, 0, -0.01, 3, 0}), nullptr, make_string({-1, -0.01, 0, 3, -0.01, 0}),
                            nullptr};
        double corners[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0};
        std::string text = capture_fix_trace([&] {
            EXPECT_EQ(fix_psurf_corners(b.entries(), has_target, targets, curve_type, target_surf, corners, 1e-6), 0);
        });
        EXPECT_NEAR(corners[0], k.x, 1e-9) << k.parallel;
        EXPECT_NEAR(corners[1], k.y, 1e-9) << k.parallel;
        EXPECT_EQ(text.find("Parallel constraint surfs corner intersection calc\n") != std::string::npos, k.parallel);
        // Corner 1 lies on side 2 only: its foot on that target; corner 3 on no targeted side.
        EXPECT_VEC3_NEAR(corners + 3, 2, -0.01, 0);
        EXPECT_VEC3_NEAR(corners + 9, 2, 2, 0);
        for (int i : {0, 2}) free_record(GCO_STRING, targets[i]);
    }
}

} // namespace

namespace {

TEST(PsurfEdgeConic, CubicRowTakesTheArcThroughThePcurveRoadAndKeepsAPcurveTarget)
{
    // A cubic row of 4 points from (2, 0) to (0, 2) straight across; the target the arc of
    // radius 2 about the origin.
    std::vector<double> poles;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 4; c++) poles.insert(poles.end(), {2.0 - 2.0 * c / 3, 2.0 * c / 3, 1.0 * r, 1.0});
    psurface* s = make_psurface('n', 3, 1, 4, 2, poles, {0, 0, 0, 1, 1, 1}, {0, 1}, 0);
    void* target = make_arc(O, 2.0, 0.0, M_PI / 2);
    int type = GCO_CONIC;
    const double a[3] = {2, 0, 0}, b[3] = {0, 2, 0};
    std::vector<double> pts = row_points(s, 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(fix_psurf_edge_conic(nullptr, s, 3, &target, &type, 1, 1e-6, a, b, 4, 3, knots, pts.data()), 0);
    EXPECT_EQ(type, GCO_PCURVE);
    pcurve* iso = nullptr;
    ASSERT_EQ(get_psurface_iso_curve(s, 2, 0.0, 1, &iso), 0);
    double params[21], out[63];
    for (int i = 0; i <= 20; i++) params[i] = i / 20.0;
    ASSERT_EQ(eval_pcurve(iso, 21, params, 1, out), 0);
    for (int i = 0; i <= 20; i++) EXPECT_NEAR(std::hypot(out[3 * i], out[3 * i + 1]), 2.0, 1e-5) << i;
    free_pcurve(&iso);
    free_record(type, target);
    free_psurface(&s);
}

} // namespace

namespace {

TEST(PsurfEdgeVertices, CurveLyingAlongTheTargetSurfaceIsCrossedWithTheTarget)
{
    // F runs in the target surface y = .01 across the target line (y = .01, z = 0) at 45
    // degrees; the vertex sits on F at (.3, .01, -.3) and goes to the crossing (0, .01, 0).
    const double p0[3] = {0.3, 0.01, -0.3}, p1[3] = {2, 0.01, 0};
    TargetEdge m(p0, p1);
    const int f = m.b.add(GCO_STRING, make_string({1, 0.01, -1, -1, 0.01, 1}));
    m.vertices[0].ctype = 1;
    m.vertices[0].fix_ref1 = f;
    m.vertices[1].ctype = 2;
    void* target = make_string({-1, 0.01, 0, 3, 0.01, 0});
    int type = GCO_STRING;
    EXPECT_EQ(fix_psurf_edge_vertices(m.b.entries(), m.ed, m.vertices.data(), &target, &type, m.plane_a, 1e-9), 0);
    EXPECT_EQ(m.vertices[0].ctype, 3);
    EXPECT_NEAR(m.org(0)[0], 0.0, 1e-9);
    EXPECT_NEAR(m.org(0)[1], 0.01, 1e-12);
    EXPECT_NEAR(m.org(0)[2], 0.0, 1e-9);
    free_record(type, target);
}

} // namespace
