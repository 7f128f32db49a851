// Smooth and partly smooth edge fixes on fixtures moved by known amounts: a psurface side lifted
// off a cylinder goes back onto it (by the boundary rebuild when the vertices sit at the side's
// corners, else by the side fit), coinciding psurface boundaries are made identical, a
// tabulated cylinder carrying the edge becomes a cubic psurface with the same points, and an
// iso line next to the face's boundary becomes the trimmed surface's side.
#include "brep/fitting/smooth_edge_fixes.h"

#include "brep/fitting/edge_type_fixes.h"
#include "brep/fitting/surface_fixtures.h"
#include "../constraints/trace_capture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Dense points of curve entity curve over its extents.
std::vector<double> sef_curve_points(gco_data* gco, int curve, int n = 20)
{
    double start = 0, end = 0;
    EXPECT_EQ(get_gco_curve_extents(gco, curve, &start, &end), 0);
    std::vector<double> params(n + 1), pts(3 * (size_t)(n + 1));
    for (int i = 0; i <= n; i++) params[i] = start + (end - start) * i / n;
    EXPECT_EQ(eval_gco_curve(gco, curve, n + 1, params.data(), 0, pts.data()), 0);
    return pts;
}

// The table records of the edge's two vertices on the given surfaces.
struct VertexSurfaces {
    int32_t surfs[2][2], codes[2][2];
    double gaps[2][2] = {};
    void attach(std::vector<vertex_data>& v, int s1, int s2, int code0, int code1)
    {
        const int cc[2] = {code0, code1};
        for (int k = 0; k < 2; k++) {
            surfs[k][0] = s1;
            surfs[k][1] = s2;
            codes[k][0] = cc[k];
            codes[k][1] = 0;
            v[k].nsurf = 2;
            v[k].surf_ids = surfs[k];
            v[k].surf_codes = codes[k];
            v[k].surf_gaps = gaps[k];
        }
    }
};

TEST(FixEdgeType3Psurf, SideOffACylinderGoesBackByTheRoadItsCornersAllow)
{
    struct Case {
        double lift;           // how far the side's corners sit above the vertices
        bool rebuild_road;     // the boundary rebuild (corners matched) rather than the side fit
    } cases[] = {{0.0005, true}, {0.005, true}, {0.02, false}};
    for (const Case& k : cases) {
        TestBlock b;
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        const int cyl = b.add(GCO_CYLINDER, fixture_cylinder(O, X, 1.0));   // y^2 + z^2 = 1
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                poles.insert(poles.end(),
                             {1.0 * c, 0.5 * r, r == 0 ? 1.0 + k.lift + (c == 1 ? 0.01 : 0.0) : 1.0 - 0.1 * r, 1.0});
        const int ps = b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const double a[3] = {0, 0, 1}, e[3] = {2, 0, 1};
        int curve = -1;
        std::vector<vertex_data> vertices;
        const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 1.01, 2, 0, 1.01}), a, e, vertices, &curve);
        VertexSurfaces vs;
        vs.attach(vertices, ps, cyl, 1, 2);
        const edge_data ed{eid, {0, 1}, {ps, cyl}, 3, {3, 0}, {0, 0}, {0.02, 0.0}, 0.02};
        const double tol = 1e-6;
        int result = -1;
        const std::string text = capture_fix_trace([&] { result = fix_edge_type3(b.entries(), tol, ed, vertices.data()); });
        ASSERT_EQ(result, 0) << k.lift;
        EXPECT_EQ(text.find("edge 3ps surface " + std::to_string(ps) + " form 3 edge " + std::to_string(eid) +
                            " to surface " + std::to_string(cyl) + " ok") != std::string::npos,
                  k.rebuild_road)
            << text;
        const psurface* s = (psurface*)b.entries()[ps].data;
        for (int c = 0; c < s->ncols; c++) {
            const double* q = s->rows[0][c];
            EXPECT_NEAR(std::hypot(q[1] + s->origin[1], q[2] + s->origin[2]), 1.0, 1e-5) << k.lift << " " << c;
        }
        ASSERT_EQ(b.entries()[curve].header->type, GCO_PCURVE);
        const std::vector<double> p = sef_curve_points(b.entries(), curve);
        for (size_t i = 0; i < p.size(); i += 3) EXPECT_NEAR(std::hypot(p[i + 1], p[i + 2]), 1.0, 1e-5) << k.lift;
        // The curve ends at its vertices, which stay near the side's ends.
        for (int v = 0; v < 2; v++) {
            const double* org = ((const vertex*)b.entries()[vertices[v].vertex_id].data)->org;
            const double* end = v == 0 ? &p[0] : &p[p.size() - 3];
            EXPECT_NEAR(dist3(org, end), 0.0, 1e-6) << k.lift << " " << v;
            EXPECT_NEAR(org[0], 2.0 * v, 1e-3);
        }
    }
}

TEST(FixEdgeType0Psurf, CoincidingBoundariesAreMadeIdenticalWithKnotsOnTheNeighboursRange)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    // A over y in [0, 1]; B over y in [1, 2] whose first row bows .005 off A's last row; B's u
    // knots run over [0, 4].
    std::vector<double> pa, pb;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) {
            pa.insert(pa.end(), {1.0 * c, 1.0 * r, 0.0, 1.0});
            pb.insert(pb.end(), {1.0 * c, 1.0 + r, (r == 0 && c == 1) ? 0.005 : 0.0, 1.0});
        }
    const int sa = b.add(GCO_PSURFACE, make_psurface('n', 2, 1, 3, 2, pa, {0, 0, 1, 1}, {0, 1}, 0));
    const int sb = b.add(GCO_PSURFACE, make_psurface('n', 2, 1, 3, 2, pb, {0, 0, 4, 4}, {0, 1}, 0));
    const double a[3] = {0, 1, 0}, e[3] = {2, 1, 0};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 1, 0.002, 2, 1, 0.002}), a, e, vertices, &curve);
    VertexSurfaces vs;
    vs.attach(vertices, sa, sb, 3, 4);
    const edge_data ed{eid, {0, 1}, {sa, sb}, 0, {4, 3}, {0, 0}, {0.002, 0.004}, 0.005};
    int result = -1;
    const std::string text = capture_fix_trace([&] { result = fix_edge_type0(b.entries(), 1e-6, ed, vertices.data()); });
    ASSERT_EQ(result, 0) << text;
    EXPECT_NE(text.find("edge matched psurfs " + std::to_string(sa) + ", " + std::to_string(sb) + " fixed, curve " +
                        std::to_string(curve)),
              std::string::npos)
        << text;
    const psurface* B = (psurface*)b.entries()[sb].data;
    for (int c = 0; c < 3; c++) EXPECT_VEC3_NEAR(B->rows[0][c], 1.0 * c, 1.0, 0.0);
    EXPECT_EQ(B->uknots[0], 0.0);
    EXPECT_EQ(B->uknots[3], 4.0);
    const std::vector<double> p = sef_curve_points(b.entries(), curve);
    for (size_t i = 0; i < p.size(); i += 3) {
        EXPECT_NEAR(p[i + 1], 1.0, 1e-12);
        EXPECT_NEAR(p[i + 2], 0.0, 1e-12);
    }
}

TEST(FixEdgeType0Sur, TabulatedCylinderBecomesACubicPsurfaceWithTheSamePoints)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    // The quarter circle (0, cos t, sin t) swept along x over [0, 2].
    const double dir[3] = {2, 0, 0};
    const int tc = b.add(GCO_TCYLINDER, fixture_tcyl(GCO_CONIC, make_arc(O, 1.0, 0.0, M_PI / 2, Y, X), dir));
    const int pl = b.add(GCO_PLANE, fixture_plane(O, X, Y));   // z = 0, through the ruling t = 0
    const double a[3] = {0, 1, 0}, e[3] = {2, 1, 0};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 1, 0, 2, 1, 0}), a, e, vertices, &curve);
    VertexSurfaces vs;
    vs.attach(vertices, tc, pl, 1, 2);
    const edge_data ed{eid, {0, 1}, {tc, pl}, 0, {1, 0}, {0, 0}, {0.0, 0.0}, 0.001};
    ASSERT_EQ(fix_edge_type0(b.entries(), 1e-6, ed, vertices.data()), 0);
    ASSERT_EQ(b.entries()[tc].header->type, GCO_PSURFACE);
    const psurface* s = (psurface*)b.entries()[tc].data;
    EXPECT_EQ(s->degree_v, 3);
    double uv[2 * 25], pts[3 * 25];
    double box[4] = {s->uknots[0], s->vknots[0], s->uknots[s->ncols + s->degree_u - 2],
                     s->vknots[s->nrows + s->degree_v - 2]};
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) {
            uv[2 * (5 * i + j)] = box[0] + (box[2] - box[0]) * i / 4;
            uv[2 * (5 * i + j) + 1] = box[1] + (box[3] - box[1]) * j / 4;
        }
    ASSERT_EQ(eval_psurface_points(s, 25, uv, pts), 0);
    for (int i = 0; i < 25; i++) {
        EXPECT_NEAR(std::hypot(pts[3 * i + 1], pts[3 * i + 2]), 1.0, 1e-9) << i;
        EXPECT_GE(pts[3 * i], -1e-12);
        EXPECT_LE(pts[3 * i], 2.0 + 1e-12);
    }
    const std::vector<double> p = sef_curve_points(b.entries(), curve);
    for (size_t i = 0; i < p.size(); i += 3) {
        EXPECT_NEAR(p[i + 1], 1.0, 1e-9);
        EXPECT_NEAR(p[i + 2], 0.0, 1e-9);
    }
}

// A flat patch over [0, 2] x [0, 1] (u, v in [0, 1]) with a face whose uv box is [0, 1]^2 and
// an edge on the iso line u = h.
struct IsoLineFace {
    TestBlock b;
    int surf = -1, pl = -1, face_id = -1, curve = -1, eid = -1;
    std::vector<vertex_data> vertices;
    VertexSurfaces vs;
    explicit IsoLineFace(double h)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        surf = b.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 1, 0, 1, 2, 1, 0, 1},
                                                 {0, 1}, {0, 1}, 0));
        const double org[3] = {2 * h, 0, 0};
        pl = b.add(GCO_PLANE, fixture_plane(org, Y, Z));   // x = 2h, square to the patch
        const double a[3] = {2 * h, 0, 0}, e[3] = {2 * h, 1, 0};
        eid = fixture_edge(b, GCO_STRING, make_string({2 * h, 0, 0, 2 * h, 1, 0}), a, e, vertices, &curve);
        vs.attach(vertices, surf, pl, 0, 0);
        face* f = create_face(FACE_ARRAYS, -1, surf, 1, 4, 1);
        f->nedges[0] = 4;
        const double box[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
        for (int i = 0; i < 4; i++) {
            f->edgeptr[i] = eid;
            f->curvelist[i] = make_nurbs(1, {box[i][0], box[i][1], 0, 1, box[i + 1][0], box[i + 1][1], 0, 1}, {0, 1}, 0);
        }
        face_id = b.add(GCO_FACE, f);
        edge* er = (edge*)b.entries()[eid].data;
        er->nface = 1;
        er->faceid[0] = face_id;
    }
    edge_data record(double h) { return edge_data{eid, {0, 1}, {surf, pl}, 0, {5, 0}, {h, 0}, {0.0, 0.0}, 0.001}; }
};

TEST(FixEdgeType0Tsur, IsoLineNextToTheFaceBoundaryBecomesTheTrimmedSurfacesSide)
{
    {
        IsoLineFace m(0.005);
        ASSERT_EQ(fix_edge_type0_tsur(m.b.entries(), 1e-6, m.record(0.005), m.vertices.data()), 0);
        const psurface* s = (psurface*)m.b.entries()[m.surf].data;
        EXPECT_NEAR(s->rows[0][0][0] + s->origin[0], 0.01, 1e-12);   // the first column now at u = .005
        EXPECT_NEAR(s->rows[0][s->ncols - 1][0] + s->origin[0], 2.0, 1e-12);
        const std::vector<double> p = sef_curve_points(m.b.entries(), m.curve);
        for (size_t i = 0; i < p.size(); i += 3) EXPECT_NEAR(p[i], 0.01, 1e-12);
    }
    {
        IsoLineFace m(0.02);
        EXPECT_EQ(fix_edge_type0_tsur(m.b.entries(), 1e-6, m.record(0.02), m.vertices.data()), -1);
        const psurface* s = (psurface*)m.b.entries()[m.surf].data;
        EXPECT_EQ(s->rows[0][0][0] + s->origin[0], 0.0);   // nothing cut
    }
}

} // namespace
