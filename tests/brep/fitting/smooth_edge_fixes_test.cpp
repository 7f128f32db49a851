// Smooth and partly smooth edge fixes on fixtures moved by known amounts: a psurface side lifted
// off a cylinder goes back onto it (by the boundary rebuild when the vertices sit at the side's
// corners, else by the side fit), coinciding psurface boundaries are made identical, a
// tabulated cylinder carrying the edge becomes a cubic psurface with the same points, and an
// iso line next to the face's boundary becomes the trimmed surface's side.
#include "brep/fitting/smooth_edge_fixes.h"

#include "brep/fitting/edge_type2_fixes.h"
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

// Every point of a 5 x 5 grid over the psurface's knot box lies on the unit cylinder about x.
void expect_on_unit_x_cylinder(const psurface* s)
{
    double uv[2 * 25], pts[3 * 25];
    const double box[4] = {s->uknots[0], s->vknots[0], s->uknots[s->ncols + s->degree_u - 2],
                           s->vknots[s->nrows + s->degree_v - 2]};
    for (int i = 0; i < 25; i++) {
        uv[2 * i] = box[0] + (box[2] - box[0]) * (i / 5) / 4;
        uv[2 * i + 1] = box[1] + (box[3] - box[1]) * (i % 5) / 4;
    }
    ASSERT_EQ(eval_psurface_points(s, 25, uv, pts), 0);
    for (int i = 0; i < 25; i++) EXPECT_NEAR(std::hypot(pts[3 * i + 1], pts[3 * i + 2]), 1.0, 1e-9) << i;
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

// A psurface over x in [0, 2] whose first row (side form 3) sits lift above z = 1 and bows by
// bow in the middle, beside neighbour nb (added by the caller), with an edge from (0, 0, 1) to
// (2, 0, 1) on a string at old_z.
struct LiftedSide {
    TestBlock b;
    int ps = -1, nb = -1, curve = -1, eid = -1;
    std::vector<vertex_data> vertices;
    VertexSurfaces vs;
    LiftedSide() { b.add(3, make_string({0, 0, 0, 1, 0, 0})); }
    edge_data make(int neighbour, double lift, double bow, double old_z, int edge_class, double gap)
    {
        nb = neighbour;
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                poles.insert(poles.end(), {1.0 * c, 0.5 * r, r == 0 ? 1.0 + lift + (c == 1 ? bow : 0.0) : 1.0 - 0.1 * r, 1.0});
        ps = b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const double a[3] = {0, 0, 1}, e[3] = {2, 0, 1};
        eid = fixture_edge(b, GCO_STRING, make_string({0, 0, old_z, 2, 0, old_z}), a, e, vertices, &curve);
        vs.attach(vertices, ps, nb, 1, 2);
        return edge_data{eid, {0, 1}, {ps, nb}, edge_class, {3, 0}, {0, 0}, {gap, gap}, gap};
    }
};

TEST(FixEdgeType3Psurf, SideOffACylinderGoesBackByTheRoadItsCornersAllow)
{
    struct Case {
        double lift;           // how far the side's corners sit above the vertices
        bool rebuild_road;     // the boundary rebuild (corners matched) rather than the side fit
    } cases[] = {{0.0005, true}, {0.005, true}, {0.02, false}};
    for (const Case& k : cases) {
        LiftedSide m;
        TestBlock& b = m.b;
        const int cyl = b.add(GCO_CYLINDER, fixture_cylinder(O, X, 1.0));   // y^2 + z^2 = 1
        const edge_data ed = m.make(cyl, k.lift, 0.01, 1.01, 3, 0.02);
        const int ps = m.ps, eid = m.eid, curve = m.curve;
        std::vector<vertex_data>& vertices = m.vertices;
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

// A smooth edge from a to e (old curve a string through old) between s1 (form f1, curve gap g1)
// and s2 (form f2), with the vertices' table records attached through vs.
edge_data sef_pair_edge(TestBlock& b, int s1, int s2, int f1, int f2, const double* a, const double* e,
                        const std::vector<double>& old, double g1, double gap, std::vector<vertex_data>& vertices,
                        VertexSurfaces& vs, int* curve)
{
    const int eid = fixture_edge(b, GCO_STRING, make_string(old), a, e, vertices, curve);
    vs.attach(vertices, s1, s2, 3, 4);
    return edge_data{eid, {0, 1}, {s1, s2}, 0, {f1, f2}, {0, 0}, {g1, gap}, gap};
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
    VertexSurfaces vs;
    const edge_data ed = sef_pair_edge(b, sa, sb, 4, 3, a, e, {0, 1, 0.002, 2, 1, 0.002}, 0.002, 0.005, vertices, vs, &curve);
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
    expect_on_unit_x_cylinder(s);
    for (int i = 0; i < s->ncols; i++) {
        EXPECT_GE(s->rows[0][i][0] + s->origin[0], -1e-12);   // the x range stays [0, 2]
        EXPECT_LE(s->rows[s->nrows - 1][i][0] + s->origin[0], 2.0 + 1e-12);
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
        // The face on the surface may sit in the edge's second face slot.
        IsoLineFace m(0.005);
        edge* er = (edge*)m.b.entries()[m.eid].data;
        er->nface = 2;
        er->faceid[1] = er->faceid[0];
        er->faceid[0] = -1;
        ASSERT_EQ(fix_edge_type0_tsur(m.b.entries(), 1e-6, m.record(0.005), m.vertices.data()), 0);
        const psurface* s = (psurface*)m.b.entries()[m.surf].data;
        EXPECT_NEAR(s->rows[0][0][0] + s->origin[0], 0.01, 1e-12);
    }
    {
        IsoLineFace m(0.02);
        EXPECT_EQ(fix_edge_type0_tsur(m.b.entries(), 1e-6, m.record(0.02), m.vertices.data()), -1);
        const psurface* s = (psurface*)m.b.entries()[m.surf].data;
        EXPECT_EQ(s->rows[0][0][0] + s->origin[0], 0.0);   // nothing cut
    }
}

} // namespace

namespace {

TEST(FixEdgeType2PlanePsurf, EdgeKeepsItsOldCurveWhenTheIsoCurveCannotBeMade)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    std::vector<double> poles;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) poles.insert(poles.end(), {2.0 * c, 2.0 * r, 0.0, 1.0});
    const int ps = b.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
    const double org[3] = {0, -0.01, 0};
    const int pl = b.add(GCO_PLANE, fixture_plane(org, X, Z));
    const double a[3] = {0, -0.01, 0}, e[3] = {2, -0.01, 0};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 0, 2, 0, 0}), a, e, vertices, &curve);
    VertexSurfaces vs;
    vs.attach(vertices, ps, pl, 1, 2);
    const edge_data ed{eid, {0, 1}, {ps, pl}, 2, {3, 0}, {0, 0}, {0.01, 0}, 0.01};
    psurface* s = (psurface*)b.entries()[ps].data;
    s->form = 'q';   // a form without iso curves
    EXPECT_NE(fix_edge_type2_plane_psurf(b.entries(), ed, vertices.data(), pl, ps, 3), 0);
    s->form = 'n';
    ASSERT_EQ(b.entries()[curve].header->type, GCO_STRING);
    const string* old = (const string*)b.entries()[curve].data;
    ASSERT_NE(old, nullptr);
    EXPECT_VEC3_NEAR(old->sections[0].points[1], 2, 0, 0);
}

} // namespace

namespace {

// A psurface side lifted by .005 off its neighbour (a tabulated cylinder y^2 + z^2 = 1 along x,
// or the plane z = 1) is fixed by the smooth and partly smooth dispatchers: the side's row and
// the edge curve lie on the neighbour and the curve ends at its vertices.
TEST(FixSmoothEdges, PsurfaceSideComesBackOntoEachNeighbourKind)
{
    struct Case {
        int edge_class;
        bool tcyl;   // else the plane
    } cases[] = {{0, true}, {0, false}, {3, false}, {1, true}};
    for (const Case& k : cases) {
        LiftedSide m;
        TestBlock& b = m.b;
        const double dir[3] = {2, 0, 0}, top[3] = {0, 0, 1};
        const int nb = k.tcyl ? b.add(GCO_TCYLINDER, fixture_tcyl(GCO_CONIC, make_arc(O, 1.0, 0.0, M_PI, Y, X), dir))
                              : b.add(GCO_PLANE, fixture_plane(top, X, Y));
        const edge_data ed = m.make(nb, 0.005, 0.005, 1.005, k.edge_class, 0.005);
        const int ps = m.ps, curve = m.curve;
        std::vector<vertex_data>& vertices = m.vertices;
        const double tol = 1e-6;
        int result = -1;
        const std::string text = capture_fix_trace([&] {
            result = k.edge_class == 3 ? fix_edge_type3(b.entries(), tol, ed, vertices.data())
                                       : fix_edge_type0(b.entries(), tol, ed, vertices.data());
        });
        ASSERT_EQ(result, 0) << k.edge_class << " " << k.tcyl << "\n" << text;
        if (k.tcyl) {
            EXPECT_NE(text.find("psurf " + std::to_string(ps) + " -> tcyl " + std::to_string(nb) + " successful"),
                      std::string::npos)
                << text;
        }
        auto off = [&](const double* p) { return k.tcyl ? std::hypot(p[1], p[2]) - 1.0 : p[2] - 1.0; };
        const psurface* s = (const psurface*)b.entries()[ps].data;
        for (int c = 0; c < s->ncols; c++) {
            double q[3];
            for (int j = 0; j < 3; j++) q[j] = s->rows[0][c][j] + s->origin[j];
            EXPECT_NEAR(off(q), 0.0, 1e-5) << k.edge_class << " " << k.tcyl << " " << c;
        }
        ASSERT_EQ(b.entries()[curve].header->type, GCO_PCURVE);
        const std::vector<double> p = sef_curve_points(b.entries(), curve);
        for (size_t i = 0; i < p.size(); i += 3) EXPECT_NEAR(off(&p[i]), 0.0, 1e-5) << k.edge_class << " " << k.tcyl;
        for (int v = 0; v < 2; v++) {
            const double* org = ((const vertex*)b.entries()[vertices[v].vertex_id].data)->org;
            const double* end = v == 0 ? &p[0] : &p[p.size() - 3];
            EXPECT_NEAR(dist3(org, end), 0.0, 1e-6) << k.edge_class << " " << k.tcyl << " " << v;
        }
    }
}

} // namespace

namespace {

TEST(FixEdgeType0Sur, SurfaceOfRevolutionSecondBecomesAPsurfaceWithTheSamePoints)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    // A cylinder of radius 1 about the x axis (generator the line y = 1 from x = 0 to 2),
    // swept a half turn; the plane z = 0 meets it along its first meridian.
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0};
    const int sr = b.add(GCO_SREVOLUTION, fixture_srev(a0, a1, GCO_STRING, make_string({0, 1, 0, 2, 1, 0}), 0.0, M_PI));
    const int pl = b.add(GCO_PLANE, fixture_plane(O, X, Y));
    const double a[3] = {0, 1, 0}, e[3] = {2, 1, 0};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid = fixture_edge(b, GCO_STRING, make_string({0, 1, 0, 2, 1, 0}), a, e, vertices, &curve);
    VertexSurfaces vs;
    vs.attach(vertices, pl, sr, 0, 1);
    const edge_data ed{eid, {0, 1}, {pl, sr}, 0, {0, 3}, {0, 0}, {0.0, 0.0}, 0.001};
    ASSERT_EQ(fix_edge_type0(b.entries(), 1e-6, ed, vertices.data()), 0);
    ASSERT_EQ(b.entries()[sr].header->type, GCO_PSURFACE);
    const psurface* s = (const psurface*)b.entries()[sr].data;
    expect_on_unit_x_cylinder(s);
    const std::vector<double> p = sef_curve_points(b.entries(), curve);
    for (size_t i = 0; i < p.size(); i += 3) {
        EXPECT_NEAR(p[i + 1], 1.0, 1e-9);
        EXPECT_NEAR(p[i + 2], 0.0, 1e-9);
    }
}

} // namespace

namespace {

// Two psurfaces meeting along S's last row (form 4) and N's first row (form 3): N flat in z = 0
// over y in [0, 2]; S over y in [-2, 0] whose last row bows by bow in z.
TEST(FixEdgeType0Psurf, MeetingOrApartPsurfacesEndWithTheEdgeOnTheNeighbour)
{
    struct Case {
        double bow, gap;
        const char* trace;
    } cases[] = {{0.0, 0.0, "psurf edge curve %c fixed"}, {0.05, 0.05, nullptr}};
    for (const Case& k : cases) {
        TestBlock b;
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        std::vector<double> ps_poles, nb_poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                ps_poles.insert(ps_poles.end(), {1.0 * c, -2.0 + r, (r == 2 && c == 1) ? k.bow : 0.0, 1.0});
                nb_poles.insert(nb_poles.end(), {1.0 * c, 1.0 * r, 0.0, 1.0});
            }
        const int s = b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, ps_poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const int n = b.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, nb_poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const double a[3] = {0, 0, 0}, e[3] = {2, 0, 0};
        int curve = -1;
        std::vector<vertex_data> vertices;
        VertexSurfaces vs;
        const edge_data ed = sef_pair_edge(b, s, n, 4, 3, a, e, {0, 0, 0, 2, 0, 0}, k.gap, k.gap, vertices, vs, &curve);
        int result = -1;
        const std::string text = capture_fix_trace([&] { result = fix_edge_type0(b.entries(), 1e-6, ed, vertices.data()); });
        ASSERT_EQ(result, 0) << k.bow << "\n" << text;
        if (k.trace) {
            std::string expected = k.trace;
            expected.replace(expected.find("%c"), 2, std::to_string(curve));
            EXPECT_NE(text.find(expected), std::string::npos) << text;
        }
        const psurface* ps = (const psurface*)b.entries()[s].data;
        for (int c = 0; c < ps->ncols; c++)
            EXPECT_NEAR(ps->rows[ps->nrows - 1][c][2] + ps->origin[2], 0.0, 1e-5) << k.bow << " " << c;
        ASSERT_EQ(b.entries()[curve].header->type, GCO_PCURVE);
        const std::vector<double> p = sef_curve_points(b.entries(), curve);
        for (size_t i = 0; i < p.size(); i += 3) {
            EXPECT_NEAR(p[i + 1], 0.0, 1e-5) << k.bow;
            EXPECT_NEAR(p[i + 2], 0.0, 1e-5) << k.bow;
        }
    }
}

} // namespace
