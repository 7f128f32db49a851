// Dispatch of type-3 and type-0 edges by surface kinds and forms: a type-3 edge between two
// crossing planes is fitted onto their intersection line, a failing one reports its surfaces,
// smooth edges without a usable psurface or swept side are left alone with their traces.
#include "brep/fitting/edge_type_fixes.h"

#include "brep/fitting/surface_fixtures.h"
#include "../constraints/trace_capture.h"
#include "brep/fitting/edge_tolerance.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Two surfaces given by the test and an edge between them on a string off their line.
struct TwoSurfaceEdge {
    TestBlock b;
    int s1 = -1, s2 = -1, curve = -1;
    std::vector<vertex_data> vertices;
    edge_data ed{};
    TwoSurfaceEdge() { b.add(3, make_string({0, 0, 0, 1, 0, 0})); }   // id 0 unused
    void make_edge(int type, const double* a, const double* e, std::vector<double> old_curve, int f1, int f2)
    {
        const int eid = fixture_edge(b, GCO_STRING, make_string(old_curve), a, e, vertices, &curve);
        ed = edge_data{eid, {0, 1}, {s1, s2}, type, {f1, f2}, {0, 0}, {0.01, 0.01}, 0.01};
    }
};

TEST(FixEdgeType3, EdgeBetweenCrossingPlanesLiesOnBothAfterTheFix)
{
    TwoSurfaceEdge m;
    // z = 0 and the plane through the x axis tilted by .1 (y = .1 z) moved by a known .01 in y.
    const double n_org[3] = {0, 0.01, 0}, tilted[3] = {0, 0.1 / std::sqrt(1.01), 1 / std::sqrt(1.01)};
    m.s1 = m.b.add(GCO_PLANE, fixture_plane(O, X, Y));
    m.s2 = m.b.add(GCO_PLANE, fixture_plane(n_org, X, tilted));
    // The vertices already lie on the new line y = .01, z = 0; the curve still on the old one.
    const double a[3] = {0, 0.01, 0}, e[3] = {2, 0.01, 0};
    m.make_edge(EDGE_CLASS_MIXED, a, e, {0, 0, 0, 2, 0, 0}, 0, 0);
    const double tol = 1e-6;
    ASSERT_EQ(fix_edge_type3(m.b.entries(), tol, m.ed, m.vertices.data()), 0);
    double params[21], pts[63], start = 0, end = 0;
    ASSERT_EQ(get_gco_curve_extents(m.b.entries(), m.curve, &start, &end), 0);
    for (int i = 0; i <= 20; i++) params[i] = start + (end - start) * i / 20.0;
    ASSERT_EQ(eval_gco_curve(m.b.entries(), m.curve, 21, params, 0, pts), 0);
    for (int i = 0; i <= 20; i++) {
        EXPECT_NEAR(pts[3 * i + 2], 0.0, tol);
        EXPECT_NEAR(pts[3 * i + 1], 0.01, tol);
    }
}

TEST(FixEdgeType3, UnfixableEdgeReportsItsSurfaces)
{
    TwoSurfaceEdge m;
    const double up[3] = {0, 0, 1};
    m.s1 = m.b.add(GCO_PLANE, fixture_plane(O, X, Y));
    m.s2 = m.b.add(GCO_PLANE, fixture_plane(up, X, Y));   // parallel: no intersection
    const double a[3] = {0, 0, 0.5}, e[3] = {1, 0, 0.5};
    m.make_edge(EDGE_CLASS_MIXED, a, e, {0, 0, 0.5, 1, 0, 0.5}, 0, 0);
    int result = 0;
    const std::string text =
        capture_fix_trace([&] { result = fix_edge_type3(m.b.entries(), 1e-6, m.ed, m.vertices.data()); });
    EXPECT_EQ(result, -1);
    const std::string expected = "type 3 required for curve " + std::to_string(m.curve) + " on plane " +
                                 std::to_string(m.s1) + " with plane " + std::to_string(m.s2) +
                                 "\ntype3 edge not fixed\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST(FixEdgeType0, EdgesNoRowCoversAreLeftAloneWithTheirTraces)
{
    struct Case {
        bool psurface;        // first surface a psurface (else a plane)
        double gap;           // largest distance of the curve from a surface
        const char* trace;    // expected line, or null for none of the two
    } cases[] = {
        {false, 0.01, "type 0 required for curve %c on plane %1 plane %2\n"},
        {false, 0.0, nullptr},
        {true, 0.01, "psurface type0 edge not fixed"},
        {true, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        TwoSurfaceEdge m;
        if (c.psurface)
            m.s1 = m.b.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1},
                                                       {0, 1}, {0, 1}, 0));
        else
            m.s1 = m.b.add(GCO_PLANE, fixture_plane(O, X, Y));
        m.s2 = m.b.add(GCO_PLANE, fixture_plane(O, X, Y));
        const double a[3] = {0, 0, 0}, e[3] = {1, 0, 0};
        m.make_edge(EDGE_CLASS_TANGENT, a, e, {0, 0, 0.01, 1, 0, 0.01}, 0, 0);
        m.ed.curve_gap[0] = m.ed.curve_gap[1] = c.gap;
        int result = -1;
        const std::string text =
            capture_fix_trace([&] { result = fix_edge_type0(m.b.entries(), 1e-6, m.ed, m.vertices.data()); });
        EXPECT_EQ(result, 0);
        const string* s = (const string*)m.b.entries()[m.curve].data;
        EXPECT_EQ(s->sections[0].points[0][2], 0.01);   // the curve is not touched
        if (c.trace) {
            std::string expected = c.trace;
            auto put = [&](const std::string& key, int v) {
                const size_t at = expected.find(key);
                if (at != std::string::npos) expected.replace(at, key.size(), std::to_string(v));
            };
            put("%c", m.curve);
            put("%1", m.s1);
            put("%2", m.s2);
            EXPECT_NE(text.find(expected), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("type 0 required"), std::string::npos) << text;
            EXPECT_EQ(text.find("psurface type0 edge not fixed"), std::string::npos) << text;
        }
    }
}

TEST(FixEdgeType3, InteriorIsoLineOfAPsurfaceGoesToTheSmoothEdgeFix)
{
    TwoSurfaceEdge m;
    m.s1 = m.b.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1},
                                               {0, 1}, {0, 1}, 0));
    m.s2 = m.b.add(GCO_PLANE, fixture_plane(O, X, Y));
    const double a[3] = {0, 0.5, 0}, e[3] = {1, 0.5, 0};
    m.make_edge(EDGE_CLASS_MIXED, a, e, {0, 0.5, 0, 1, 0.5, 0}, 6, 0);
    const std::string text = capture_fix_trace([&] { fix_edge_type3(m.b.entries(), 1e-6, m.ed, m.vertices.data()); });
    EXPECT_NE(text.find("fix_edge_type0 edge gco_id " + std::to_string(m.ed.edge_id)), std::string::npos) << text;
}

} // namespace
