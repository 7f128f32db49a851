// Edge curves put back onto their surfaces: an edge running along an iso line of its first
// surface (a flat psurface: planes have no iso curves) becomes that iso curve with its
// vertices slid onto it along their other edges, and a plane cut of a tabulated circular
// cylinder becomes the exact circle or ellipse.
#include "brep/fitting/edge_intersection_curves.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "surface_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const double* vertex_at(TestBlock& b, int id) { return ((const vertex*)b.entries()[id].data)->org; }

// An edge from a to e on the flat psurface z = 0 over [-3, 3] x [-3, 3] (u = (x + 3) / 6,
// v = (y + 3) / 6, so iso lines are lines of constant x or y) whose two vertices each have one more
// edge, square to the edge's main direction through the vertex (the lines y = a[1] and y = e[1]
// for an edge running mostly along y, else x = a[0] and x = e[0]), which hold the vertices when
// they move.
struct IsoEdge {
    TestBlock b;
    int surface = -1, curve = -1, edge = -1, v0 = -1, v1 = -1;
    IsoEdge(const double* a, const double* e, int extra_edges_at_v0 = 1)
    {
        b.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));   // id 0 stands for no entity
        surface = b.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {-3, -3, 0, 1, 3, -3, 0, 1, -3, 3, 0, 1, 3, 3, 0, 1},
                                                  {0, 1}, {0, 1}, 0));
        curve = b.add(GCO_STRING, make_string({a[0], a[1], a[2], e[0], e[1], e[2]}));
        const bool along_v = std::fabs(e[1] - a[1]) > std::fabs(e[0] - a[0]);
        const int low = b.add(GCO_STRING, along_v ? make_string({-2, a[1], 0, 2, a[1], 0})
                                                  : make_string({a[0], -2, 0, a[0], 2, 0}));
        const int high = b.add(GCO_STRING, along_v ? make_string({-2, e[1], 0, 2, e[1], 0})
                                                   : make_string({e[0], -2, 0, e[0], 2, 0}));
        const int far = b.add(GCO_STRING, make_string({-2, 5, 0, 2, 5, 0}));
        // Ids follow the order of adding: three edges, then the vertices.
        const int first_edge = far + 1, first_vertex = first_edge + 4;
        const int32_t fids[2] = {-1, -1};
        const int32_t e_ids[2] = {first_vertex, first_vertex + 1};
        const int32_t low_ids[2] = {first_vertex + 2, first_vertex};
        const int32_t high_ids[2] = {first_vertex + 1, first_vertex + 3};
        const int32_t far_ids[2] = {first_vertex + 2, first_vertex};
        edge = b.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, fids, e_ids));
        const int low_edge = b.add(GCO_EDGE, create_edge(EDGE_IDS, low, 0, fids, low_ids));
        const int high_edge = b.add(GCO_EDGE, create_edge(EDGE_IDS, high, 0, fids, high_ids));
        const int far_edge = b.add(GCO_EDGE, create_edge(EDGE_IDS, far, 0, fids, far_ids));
        EXPECT_EQ(far_edge, first_edge + 3);
        const int32_t at_v0[3] = {edge, low_edge, far_edge}, at_v1[2] = {edge, high_edge};
        const int32_t none[1] = {0};
        const double p2[3] = {-2, a[1], 0}, p3[3] = {2, e[1], 0};
        v0 = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, a, 0, 1 + extra_edges_at_v0, at_v0));
        v1 = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, e, 0, 2, at_v1));
        b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, p2, 0, 0, none));
        EXPECT_EQ(b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, p3, 0, 0, none)), first_vertex + 3);
    }
    edge_data table() const { return edge_data{edge, {0, 1}, {surface, -1}, 0, {0, 0}, {0, 0}, {0, 0}, 0}; }
};

TEST(ReplaceEdgeCurveByIso, EdgeAlongAnIsoLineBecomesItWithItsVerticesSlidOntoIt)
{
    struct Case {
        const char* name;
        double a[3], e[3];
        double want_a[3], want_e[3];
    };
    const Case cases[] = {
        // Nearly along v: u* = .001 is the mean of the ends' u; the vertices slide along y = 0, 1.
        {"iso u, upwards", {0, 0, 0}, {.002, 1, 0}, {.001, 0, 0}, {.001, 1, 0}},
        // The same line run downwards: the curve is reversed to run from the first vertex.
        {"iso u, downwards", {.002, 1, 0}, {0, 0, 0}, {.001, 1, 0}, {.001, 0, 0}},
        // Nearly along u: v* = .001, the vertices slide along x = 0 and x = 2.
        {"iso v", {0, -.001, 0}, {2, .003, 0}, {0, .001, 0}, {2, .001, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        IsoEdge m(k.a, k.e);
        ASSERT_EQ(replace_edge_curve_by_iso(m.b.entries(), 1e-7, m.table(), nullptr), 0);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(vertex_at(m.b, m.v0)[i], k.want_a[i], 1e-9);
            EXPECT_NEAR(vertex_at(m.b, m.v1)[i], k.want_e[i], 1e-9);
        }
        double ends[6];
        ASSERT_EQ(get_gco_curve_end_points(m.b.entries(), m.curve, ends), 0);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(ends[i], k.want_a[i], 1e-9);
            EXPECT_NEAR(ends[3 + i], k.want_e[i], 1e-9);
        }
    }
}

TEST(ReplaceEdgeCurveByIso, RefusesDiagonalsAndVerticesWithoutOneHoldingEdge)
{
    {
        SCOPED_TRACE("diagonal");
        const double a[3] = {0, 0, 0}, e[3] = {1, 1, 0};
        IsoEdge m(a, e);
        EXPECT_EQ(replace_edge_curve_by_iso(m.b.entries(), 1e-7, m.table(), nullptr), -1);
        EXPECT_EQ(m.b.entries()[m.curve].header->type, GCO_STRING);
        EXPECT_EQ(vertex_at(m.b, m.v0)[0], 0.0);
    }
    {
        SCOPED_TRACE("off-line vertex of three edges");
        const double a[3] = {0, 0, 0}, e[3] = {.002, 1, 0};
        IsoEdge m(a, e, 2);
        EXPECT_EQ(replace_edge_curve_by_iso(m.b.entries(), 1e-7, m.table(), nullptr), -1);
        EXPECT_EQ(vertex_at(m.b, m.v0)[0], 0.0);
    }
    {
        SCOPED_TRACE("a vertex already on the line needs no holding edge");
        const double a[3] = {.001, 0, 0}, e[3] = {.001, 1, 0};
        IsoEdge m(a, e, 2);
        EXPECT_EQ(replace_edge_curve_by_iso(m.b.entries(), 1e-7, m.table(), nullptr), 0);
    }
}

// An arc edge cut from a tabulated cylinder (circle of radius r about z swept along z) by a
// plane through (0, 0, h) whose normal leans by t from z towards -y.
struct TcylSection {
    TestBlock b;
    int tcyl = -1, plane = -1, curve = -1, edge = -1;
    double e0[3], e1[3];
    TcylSection(double r, double h, double t, int curve_type, double start = 0, double end = M_PI / 2)
    {
        b.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
        tcyl = b.add(GCO_TCYLINDER, fixture_tcyl(GCO_CONIC, make_arc(O, r, -M_PI, M_PI), Z, -10, 10));
        const double origin[3] = {0, 0, h}, v[3] = {0, std::cos(t), std::sin(t)};
        plane = b.add(GCO_PLANE, fixture_plane(origin, X, v));
        // The old curve: an arc of radius r + .01 at z = h - .01 over the same angles.
        const double c[3] = {0, 0, h - .01};
        conic* old = make_arc(c, r + .01, start, end);
        if (curve_type == GCO_CONIC) {
            curve = b.add(GCO_CONIC, old);
        } else {
            pcurve* pc = nullptr;
            EXPECT_EQ(convert_conic_to_pcurve(old, &pc), 0);
            free_conic(&old);
            curve = b.add(GCO_PCURVE, pc);
        }
        // Vertices on the section at the two angles: z = h + y tan t.
        const double p0[3] = {r * std::cos(start), r * std::sin(start), h + r * std::sin(start) * std::tan(t)};
        const double p1[3] = {r * std::cos(end), r * std::sin(end), h + r * std::sin(end) * std::tan(t)};
        for (int i = 0; i < 3; i++) e0[i] = p0[i], e1[i] = p1[i];
        const int32_t none[1] = {0};
        const int va = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, e0, 0, 0, none));
        const int vb = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, e1, 0, 0, none));
        const int32_t fids[2] = {-1, -1}, vids[2] = {va, vb};
        edge = b.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, fids, vids));
    }
    edge_data table(bool plane_first) const
    {
        edge_data d{edge, {0, 1}, {plane, tcyl}, 2, {0, 0}, {0, 0}, {0, 0}, 0};
        if (!plane_first) std::swap(d.surf_id[0], d.surf_id[1]);
        return d;
    }
};

TEST(RecalcPlaneTcylEdgeConic, SectionIsTheExactCircleOrEllipseFromVertexToVertex)
{
    const double r = 2.0, h = 1.0;
    struct Case {
        const char* name;
        double t;
        int curve_type;
        bool plane_first;
        char form;
    };
    const Case cases[] = {
        {"square cut of a conic edge", 0, GCO_CONIC, true, 'a'},
        {"square cut, surfaces the other way round", 0, GCO_CONIC, false, 'a'},
        {"tilted cut of a conic edge", .5, GCO_CONIC, true, 'e'},
        {"square cut of a pcurve edge becomes a conic", 0, GCO_PCURVE, true, 'a'},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TcylSection m(r, h, k.t, k.curve_type);
        ASSERT_EQ(recalc_plane_tcyl_edge_conic(m.b.entries(), 1e-7, m.table(k.plane_first), nullptr), 0);
        ASSERT_EQ(m.b.entries()[m.curve].header->type, GCO_CONIC);
        const conic* c = (const conic*)m.b.entries()[m.curve].data;
        EXPECT_EQ(c->form, k.form);
        // The section of a circular cylinder by a plane tilted by t: half axes r / cos t and r.
        EXPECT_NEAR(c->hmajor, r / std::cos(k.t), 1e-9);
        if (k.form == 'e') {
            EXPECT_NEAR(c->hminor, r, 1e-9);
        }
        double pts[6];
        const double ends[2] = {c->start_angle, c->end_angle};
        ASSERT_EQ(eval_conic_points(c, 2, ends, 0, pts), 0);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(pts[i], m.e0[i], 1e-6);
            EXPECT_NEAR(pts[3 + i], m.e1[i], 1e-6);
        }
        EXPECT_GT(c->end_angle, c->start_angle);
        EXPECT_LT(c->end_angle - c->start_angle, M_PI);   // the quarter, not the other way round
    }
}

TEST(RecalcPlaneTcylEdgeConic, RefusesWhatIsNoPlaneCutOfACircularCylinder)
{
    {
        SCOPED_TRACE("line generator");
        TcylSection m(2, 1, 0, GCO_CONIC);
        tcylinder* flat = fixture_tcyl(GCO_STRING, fixture_line(O, X), Z);
        const int id = m.b.add(GCO_TCYLINDER, flat);
        edge_data d = m.table(true);
        d.surf_id[1] = id;
        EXPECT_EQ(recalc_plane_tcyl_edge_conic(m.b.entries(), 1e-7, d, nullptr), -1);
    }
    {
        SCOPED_TRACE("arc swept across its own plane at a slant");
        TcylSection m(2, 1, 0, GCO_CONIC);
        const double slant[3] = {0, .6, .8};
        const int id = m.b.add(GCO_TCYLINDER, fixture_tcyl(GCO_CONIC, make_arc(O, 2.0, 0, M_PI), slant));
        edge_data d = m.table(true);
        d.surf_id[1] = id;
        EXPECT_EQ(recalc_plane_tcyl_edge_conic(m.b.entries(), 1e-7, d, nullptr), -1);
        EXPECT_NEAR(((const conic*)m.b.entries()[m.curve].data)->hmajor, 2.01, 1e-12);
    }
    {
        SCOPED_TRACE("two planes");
        TcylSection m(2, 1, 0, GCO_CONIC);
        edge_data d = m.table(true);
        d.surf_id[1] = d.surf_id[0];
        EXPECT_EQ(recalc_plane_tcyl_edge_conic(m.b.entries(), 1e-7, d, nullptr), -1);
    }
}

}  // namespace
