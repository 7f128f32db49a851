// Identical psurface pairs and the solver's target builders against closed forms: a closed
// square tube split at its seam and an interior iso line into two open halves with exact iso
// edges, vertices put on an iso line, a neighbour's iso curve between two vertices, and a
// pcurve laid into a plane.
#include "brep/fitting/psurface_type10_pairs.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The control points start at different heights above and below z = .5, so each one has to move by
// its own amount along z while its x and y stay put.
TEST(ProjectPcurveOntoPlane, ControlPointsGoAlongTheNormalIntoThePlane)
{
    const double org[3] = {0, 0, 0.5};
    plane* pl = fixture_plane(org, X, Y);   // z = .5
    // With lift 0 the origin already lies in the plane and only the points' own offsets are wrong;
    // with lift .3 the origin is off too. In the second case the middle point starts at .5 + .3 +
    // .2 = 1.0 and must still end at .5.
    for (double lift : {0.0, 0.3}) {
        const double o[3] = {1, 1, 0.5 + lift};
        pcurve* pc = make_nurbs(2, {0, 0, 0, 1, 1, 0, 0.2, 1, 2, 1, -0.1, 1}, {0, 0, 1, 1}, 0, o);
        ASSERT_EQ(project_pcurve_onto_plane(pc, pl), 0);
        const double xy[3][2] = {{0, 0}, {1, 0}, {2, 1}};
        for (int i = 0; i < 3; i++) {
            double abs_p[3];
            // Points are stored relative to the pcurve's origin, so the check adds the two and
            // holds however the projection splits the shift between them.
            for (int k = 0; k < 3; k++) abs_p[k] = pc->points[i][k] + pc->origin[k];
            EXPECT_VEC3_NEAR(abs_p, xy[i][0] + 1, xy[i][1] + 1, 0.5);
        }
        free_pcurve(&pc);
    }
    // The plane was never added to a TestBlock, so the test frees it itself, after the last pcurve
    // that used it.
    free_record(GCO_PLANE, pl);
}

// A flat patch over [0, 2] x [0, 2] (u = x / 2, v = y / 2) and an edge between two vertices.
struct FlatPatchEdge {
    TestBlock b;
    int surf = -1, curve = -1, eid = -1;
    std::vector<vertex_data> vertices;
    std::vector<edge_data> edges;
    FlatPatchEdge(const double* a, const double* e)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        // Poles go row by row with u running along x, so knots [0, 1] over a width of 2 give u = x
        // / 2.
        surf = b.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 2, 0, 1, 2, 2, 0, 1}, {0, 1},
                                                 {0, 1}, 0));
        eid = fixture_edge(b, GCO_STRING, make_string({a[0], a[1], a[2], e[0], e[1], e[2]}), a, e, vertices, &curve);
        // Both sides name the same surface with iso parameter .25, which is the line x = .5. The
        // {0, 1} pair indexes the vertices list, not the entity table.
        edges = {edge_data{eid, {0, 1}, {surf, surf}, 0, {5, 5}, {0.25, 0.25}, {0, 0}, 0}};
    }
    // Looks the vertex up in the entity table at each call, so a check made after a fix sees the
    // moved position.
    const double* org(int k) { return ((const vertex*)b.entries()[vertices[k].vertex_id].data)->org; }
};

// The iso line is taken midway between the two vertices: for x = .5 and .51 the curve lies at x =
// .505, which is u = .2525. Vertices .1 apart in x are too far from a common iso line and give -1.
TEST(PsurfIsoEdgeCurve, IsoCurveTrimmedToTheVerticesOrRefused)
{
    struct Case {
        double x1;   // the second vertex's x; the first sits at x = .5
        int expect;
    } cases[] = {{0.5, 0}, {0.51, 0}, {0.6, -1}};
    for (const Case& k : cases) {
        const double a[3] = {0.5, 0.4, 0}, e[3] = {k.x1, 1.6, 0};
        FlatPatchEdge m(a, e);
        int type = 0;
        void* curve = nullptr;
        ASSERT_EQ(get_psurf_iso_edge_curve(m.b.entries(), m.surf, 1, 0, 1, m.vertices.data(), &type, &curve), k.expect);
        // A refused case has no curve to evaluate or free, so the loop moves on before touching
        // the outputs.
        if (k.expect != 0) continue;
        EXPECT_EQ(type, GCO_PCURVE);
        double params[2] = {0, 1}, pts[6];
        ASSERT_EQ(eval_pcurve((pcurve*)curve, 2, params, 1, pts), 0);
        const double x = (0.5 + k.x1) / 2;
        // The ends stop at the vertices' y values, .4 and 1.6, rather than at the patch's 0 and 2.
        EXPECT_VEC3_NEAR(pts, x, 0.4, 0);
        EXPECT_VEC3_NEAR(pts + 3, x, 1.6, 0);
        // The caller owns the returned curve and frees it by the type that came back with it.
        free_record(type, curve);
    }
}

TEST(PsurfType10Vertices, FreeVerticesGoOntoTheIsoLineAndTheCurveBecomesIt)
{
    const double a[3] = {0.51, 0.4, 0}, e[3] = {0.49, 1.6, 0};
    FlatPatchEdge m(a, e);
    ASSERT_EQ(fix_psurf_type10_vertices(m.b.entries(), m.surf, 0, 1, 0.25, m.edges.data(), m.vertices.data()), 0);
    EXPECT_VEC3_NEAR(m.org(0), 0.5, 0.4, 0);
    EXPECT_VEC3_NEAR(m.org(1), 0.5, 1.6, 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(m.vertices[k].ctype, 1);
        EXPECT_EQ(m.vertices[k].fix_ref1, m.curve);
    }
    // The string is replaced under its own entity id, so fix_ref1 and the edge's reference to the
    // curve stay valid.
    ASSERT_EQ(m.b.entries()[m.curve].header->type, GCO_PCURVE);
    double params[2] = {0, 1}, pts[6];
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 2, params, 1, pts), 0);
    EXPECT_VEC3_NEAR(pts, 0.5, 0, 0);   // the whole iso line, running with the vertices
    EXPECT_VEC3_NEAR(pts + 3, 0.5, 2, 0);
}

// A closed square tube of degree 1 in u (corners (1,0), (0,1), (-1,0), (0,-1) and back, u in
// [0, 4]) and z in [0, 1], twice (identical), with faces on u in [0, 2] and [2, 4].
struct SplitTube {
    TestBlock b;
    int s = -1, n = -1, fa = -1, fb = -1;
    std::vector<vertex_data> vertices;
    std::vector<edge_data> edges;
    int seam_curve = -1, mid_curve = -1;
    static psurface* tube()
    {
        // The fifth corner repeats the first, which closes the tube; each corner falls on an
        // integer u, so u = 0 and 4 are the seam at (1, 0) and u = 2 is (-1, 0).
        const double cx[5] = {1, 0, -1, 0, 1}, cy[5] = {0, 1, 0, -1, 0};
        std::vector<double> poles;
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 5; c++) poles.insert(poles.end(), {cx[c], cy[c], 1.0 * r, 1.0});
        return make_psurface('n', 1, 1, 5, 2, poles, {0, 1, 2, 3, 4}, {0, 1}, 0);
    }
    // Bounds a face by a uv rectangle over the full v range, as four straight pcurves; the fifth
    // box corner repeats the first so that the loop closes.
    int face_on(int surf, double u0, double u1)
    {
        face* f = create_face(FACE_ARRAYS, -1, surf, 1, 4, 1);
        f->nedges[0] = 4;
        const double box[5][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}, {u0, 0}};
        for (int i = 0; i < 4; i++)
            f->curvelist[i] = make_nurbs(1, {box[i][0], box[i][1], 0, 1, box[i + 1][0], box[i + 1][1], 0, 1}, {0, 1}, 0);
        return b.add(GCO_FACE, f);
    }
    SplitTube()
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        s = b.add(GCO_PSURFACE, tube());
        n = b.add(GCO_PSURFACE, tube());
        fa = face_on(s, 0, 2);
        fb = face_on(n, 2, 4);
        // The seam edge at (1, 0) and the middle edge at (-1, 0), vertices a little off.
        std::vector<vertex_data> v1, v2;
        const double a0[3] = {1.001, 0, 0}, a1[3] = {1, 0.001, 1}, b0[3] = {-1, 0, 0}, b1[3] = {-0.999, 0, 1};
        const int e1 = fixture_edge(b, GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), a0, a1, v1, &seam_curve);
        const int e2 = fixture_edge(b, GCO_STRING, make_string({-1, 0, 0, -1, 0, 1}), b0, b1, v2, &mid_curve);
        // The two fixtures' vertices are joined into one list, so the middle edge refers to
        // entries 2 and 3.
        vertices = {v1[0], v1[1], v2[0], v2[1]};
        // The seam is u = 0 on s but u = 4 on n, hence the differing forms and parameters; the
        // middle edge is the interior line u = 2 on both.
        edges = {edge_data{e1, {0, 1}, {s, n}, 0, {1, 2}, {0, 4}, {0, 0}, 0},
                 edge_data{e2, {2, 3}, {s, n}, 0, {5, 5}, {2, 2}, {0, 0}, 0}};
    }
};

// Each tube is cut to its own face's u range: s keeps [0, 2] and n keeps [2, 4], so together they
// still cover the whole square.
TEST(PsurfType10Constraint, ClosedTubeSplitsIntoTwoOpenHalvesWithExactIsoEdges)
{
    SplitTube m;
    surface_constraint ca{}, cb{};
    ca.type = cb.type = CONSTRAINT_FILLET;
    ca.surf_gco_id = m.n;
    // The constraint's face_id is an index into the faces array below, not an entity id: 1 selects
    // the face on n, and 0 in cb the face on s.
    ca.face_id = 1;
    cb.surf_gco_id = m.s;
    cb.face_id = 0;
    // Set 0 lists the other set's index here, while set 1 keeps an empty list from its zero
    // initialisation.
    int32_t before[1] = {1};
    face_constraint_set sets[2] = {};
    sets[0].surf_gco_id = m.s;
    sets[0].nconstraint = 1;
    sets[0].constraints = &ca;
    sets[0].nbefore = 1;
    sets[0].beforelist = before;
    sets[1].surf_gco_id = m.n;
    sets[1].nconstraint = 1;
    sets[1].constraints = &cb;
    // Both faces carry both edges, since the seam and the middle line each border both halves.
    int32_t ia[2] = {0, 1}, ib[2] = {0, 1};
    face_data faces[2] = {{m.fa, 2, ia}, {m.fb, 2, ib}};
    ASSERT_EQ(fix_psurf_type10_constraint(m.b.entries(), 0, sets, faces, m.edges.data(), m.vertices.data(), 1e-6), 0);
    const psurface* s = (const psurface*)m.b.entries()[m.s].data;
    const psurface* n = (const psurface*)m.b.entries()[m.n].data;
    EXPECT_EQ(s->uclosed, 0);
    EXPECT_EQ(n->uclosed, 0);
    // In degree 1 there is one pole column per knot, so a half spanning u = 0, 1, 2 keeps three of
    // the five columns. The end columns checked next show which half each surface kept.
    ASSERT_EQ(s->ncols, 3);
    ASSERT_EQ(n->ncols, 3);
    EXPECT_VEC3_NEAR(s->rows[0][0], 1, 0, 0);
    EXPECT_VEC3_NEAR(s->rows[0][2], -1, 0, 0);
    EXPECT_VEC3_NEAR(n->rows[0][0], -1, 0, 0);
    EXPECT_VEC3_NEAR(n->rows[0][2], 1, 0, 0);
    // Both shared edges are exact iso lines with their vertices on them.
    const int curves[2] = {m.seam_curve, m.mid_curve};
    const double xs[2] = {1, -1};
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(m.b.entries()[curves[k]].header->type, GCO_PCURVE);
        double params[2] = {0, 1}, pts[6];
        ASSERT_EQ(eval_gco_curve(m.b.entries(), curves[k], 2, params, 1, pts), 0);
        EXPECT_VEC3_NEAR(pts, xs[k], 0, 0);
        EXPECT_VEC3_NEAR(pts + 3, xs[k], 0, 1);
        for (int j = 0; j < 2; j++) {
            // Vertex pair k sits at 2k and 2k + 1 in the joined list; the seam's start, placed at
            // x = 1.001, must now be at exactly the corner x = 1.
            const double* org = ((const vertex*)m.b.entries()[m.vertices[2 * k + j].vertex_id].data)->org;
            EXPECT_VEC3_NEAR(org, xs[k], 0, 1.0 * j);
        }
    }
}

// The single set has a same-surface constraint and lists itself, so there is no partner to split
// with. The face list is null, so the call has to return -1 before it reads a face.
TEST(PsurfType10Constraint, NotOneHalfOfAPairIsRefused)
{
    SplitTube m;
    surface_constraint ca{};
    ca.type = CONSTRAINT_SAME_SURFACE;
    face_constraint_set sets[1] = {};
    sets[0].nconstraint = 1;
    sets[0].constraints = &ca;
    int32_t before[1] = {0};
    sets[0].nbefore = 1;
    sets[0].beforelist = before;
    EXPECT_EQ(fix_psurf_type10_constraint(m.b.entries(), 0, sets, nullptr, m.edges.data(), m.vertices.data(), 1e-6), -1);
}

} // namespace
