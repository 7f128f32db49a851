// Edge end adjustments against closed forms (conic angles, string ends, a closed pcurve trimmed
// across its seam), the vertex check, and the leading psurface of an edge between two sides.
#include "brep/fitting/edge_type_fixes.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An edge on curve entity curve between two new vertices at a and b.
struct EdgeFixture {
    TestBlock b;
    int curve = -1, edge_id = -1, v0 = -1, v1 = -1;
    std::vector<vertex_data> vertices;
    edge_data ed{};
    EdgeFixture() { b.add(3, make_string({0, 0, 0, 1, 0, 0})); }   // id 0 unused
    void make(int type, void* record, const double* a, const double* e)
    {
        edge_id = fixture_edge(b, type, record, a, e, vertices, &curve);
        v0 = vertices[0].vertex_id;
        v1 = vertices[1].vertex_id;
        ed = edge_data{edge_id, {0, 1}, {-1, -1}, 2, {0, 0}, {0, 0}, {-1, -1}, -1};
    }
    template <class T> T* rec() { return (T*)b.entries()[curve].data; }
};

TEST(AdjustConicEnds, PullsBackByLessThanATenthAndPushesOutByLessThanOne)
{
    struct Case {
        double end_vertex_angle, expect_end;
    } cases[] = {{0.95, 0.95}, {0.8, 1.0}, {1.0, 1.0}};
    for (const Case& c : cases) {
        EdgeFixture f;
        const double a[3] = {1, 0, 0}, e[3] = {std::cos(c.end_vertex_angle), std::sin(c.end_vertex_angle), 0};
        f.make(GCO_CONIC, make_arc(O, 1.0, 0.0, 1.0), a, e);
        EXPECT_EQ(adjust_conic_ends_to_vertices(f.b.entries(), f.curve, f.ed, f.vertices.data()), 0);
        EXPECT_NEAR(f.rec<conic>()->end_angle, c.expect_end, 1e-12) << c.end_vertex_angle;
        EXPECT_NEAR(f.rec<conic>()->start_angle, 0.0, 1e-12);
    }
}

TEST(SnapStringEnds, PutsTheEndsOnTheVerticesInTheStringsDirection)
{
    EdgeFixture f;
    const double a[3] = {0, 0, 0.01}, e[3] = {2, 0, 0.01};
    f.make(GCO_STRING, make_string({2, 0, 0, 1, 0.5, 0, 0, 0, 0}), a, e);   // runs from e towards a
    EXPECT_EQ(snap_string_ends_to_vertices(f.b.entries(), f.curve, f.ed, f.vertices.data()), 0);
    const string_section& s = f.rec<string>()->sections[0];
    EXPECT_VEC3_NEAR(s.points[0], 2, 0, 0.01);
    EXPECT_VEC3_NEAR(s.points[2], 0, 0, 0.01);
    EXPECT_VEC3_NEAR(s.points[1], 1, 0.5, 0);
}

TEST(TrimPcurveToVertices, ClosedCurveIsTrimmedAcrossItsSeam)
{
    EdgeFixture f;
    conic* circle = make_arc(O, 1.0, 0.0, 2 * M_PI);
    pcurve* pc = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(circle, &pc), 0);
    free_conic(&circle);
    const double t1 = 5 * M_PI / 3, t2 = M_PI / 3;   // 300 and 60 degrees
    const double a[3] = {std::cos(t1), std::sin(t1), 0}, e[3] = {std::cos(t2), std::sin(t2), 0};
    f.make(GCO_PCURVE, pc, a, e);
    ASSERT_EQ(trim_pcurve_to_edge_vertices(f.b.entries(), f.curve, f.ed, f.vertices.data()), 0);
    pcurve* out = f.rec<pcurve>();
    const int n = out->npoints;
    double first[3], last[3];
    for (int k = 0; k < 3; k++) {
        first[k] = out->points[0][k] + out->origin[k];
        last[k] = out->points[n - 1][k] + out->origin[k];
    }
    EXPECT_VEC3_NEAR(first, a[0], a[1], a[2]);
    EXPECT_VEC3_NEAR(last, e[0], e[1], e[2]);
    // The trimmed arc runs through angle 0 at its middle and stays on the circle.
    const double params[3] = {0.25, 0.5, 0.75};
    double pts[9];
    ASSERT_EQ(eval_gco_curve(f.b.entries(), f.curve, 3, params, 1, pts), 0);
    EXPECT_NEAR(pts[3], 1.0, 1e-6);
    EXPECT_NEAR(pts[4], 0.0, 1e-6);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(std::hypot(pts[3 * i], pts[3 * i + 1]), 1.0, 1e-9);
}

TEST(TrimPcurveToVertices, OneVertexEdgeKeepsItsCurve)
{
    EdgeFixture f;
    const double a[3] = {0.3, 0, 0}, e[3] = {0.6, 0, 0};
    f.make(GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 1}, 0), a, e);
    f.ed.vert_index[1] = 0;
    ASSERT_EQ(trim_pcurve_to_edge_vertices(f.b.entries(), f.curve, f.ed, f.vertices.data()), 0);
    EXPECT_EQ(f.rec<pcurve>()->points[0][0], 0.0);
    EXPECT_EQ(f.rec<pcurve>()->points[1][0], 1.0);
}

TEST(CheckEdgeVertices, FarVertexFails)
{
    struct Case {
        double off;
        int expect;
    } cases[] = {{0.005, 0}, {0.1, -1}};
    for (const Case& c : cases) {
        EdgeFixture f;
        const double a[3] = {0, 0, 0}, e[3] = {1, c.off, 0};
        f.make(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}), a, e);
        EXPECT_EQ(check_edge_curve_vertex_distance(f.b.entries(), f.ed, f.vertices.data(), 0.01), c.expect);
    }
}

TEST(ChooseMasterPsurface, TheSideTheEdgeSpansMoreOfLeads)
{
    EdgeFixture f;
    const double a[3] = {0, 0, 0}, e[3] = {1, 0, 0};
    f.make(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}), a, e);
    // Unit square: its v-minimum side y = 0 from 0 to 1 (edge covers all of it).
    const int small = f.b.add(7, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1},
                                               {0, 1}, {0, 1}, 0));
    // 4 x 1 strip below: its v-maximum side y = 0 from 0 to 4 (edge covers a quarter).
    const int wide = f.b.add(7, make_psurface('n', 1, 1, 2, 2, {0, -1, 0, 1, 4, -1, 0, 1, 0, 0, 0, 1, 4, 0, 0, 1},
                                              {0, 1}, {0, 1}, 0));
    const int plane = f.b.add(22, fixture_plane(O, X, Z));
    struct Case {
        int s1, s2, form1, form2, expect1;
    } cases[] = {
        {wide, small, 4, 3, small},   // the better-covered side first
        {small, wide, 3, 4, small},   // already in order
        {plane, small, 3, 3, small},  // a psurface before a plane
        {small, plane, 3, 3, small},
        {wide, small, 4, 0, wide},    // one side is no boundary: nothing
    };
    for (const Case& c : cases) {
        edge_data ed = f.ed;
        ed.form[0] = c.form1;
        ed.form[1] = c.form2;
        int s1 = c.s1, s2 = c.s2;
        choose_edge_master_psurface(f.b.entries(), ed, &s1, &s2);
        EXPECT_EQ(s1, c.expect1);
        EXPECT_EQ(s2, c.expect1 == c.s1 ? c.s2 : c.s1);
    }
}

} // namespace
