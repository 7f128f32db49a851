// Edges through a degenerate point of their surface split there: a meridian over the north
// pole of a sphere, edges that only end at the pole or pass it at a distance, and a triangular
// sheet collapsed at its v end.
#include "brep/validate/degenerate_point_split.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    const char* name;
    double lat0, lat1;   // the meridian at longitude 0 from latitude lat0 to lat1
    bool split;
};

}  // namespace

TEST(DegeneratePointSplit, SphereMeridiansAndThePole)
{
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {"over the pole", 0, pi, true},
        {"ending at the pole", 0, pi / 2, false},
        {"starting at the pole", pi / 2, pi, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0};
        const int surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
        const int meridian = m.add_edge(GCO_CONIC, sphere_meridian(1, 0, c.lat0, c.lat1));
        const int back = m.add_edge(GCO_STRING, make_string({std::cos(c.lat1), 0, std::sin(c.lat1), std::cos(c.lat0), 0,
                                                             std::sin(c.lat0)}),
                                    m.edge_of(meridian)->vertid[1], m.edge_of(meridian)->vertid[0]);
        const int f = m.add_face(surface, {{{meridian, 1}, {back, 1}}});
        m.add_solid({f});
        increase_gco_block_size(&m.block, 8);
        int count = m.block.count;
        const int n = count;
        ASSERT_EQ(split_face_edges_at_degenerate_points(f, m.entries(), &count), 0);
        m.block.count = count;
        if (!c.split) {
            EXPECT_EQ(count, n);
            EXPECT_EQ(m.face_of(f)->nedges[0], 2);
            continue;
        }
        ASSERT_EQ(count, n + 3);
        EXPECT_EQ(m.type_of(n), GCO_EDGE);
        EXPECT_EQ(m.type_of(n + 1), GCO_CONIC);
        EXPECT_EQ(m.type_of(n + 2), GCO_VERTEX);
        const face* r = m.face_of(f);
        ASSERT_EQ(r->nedges[0], 3);
        EXPECT_EQ(r->edgeptr[0], meridian);
        EXPECT_EQ(r->edgeptr[1], n);
        const double* pole = m.vertex_of(n + 2)->org;
        EXPECT_NEAR(pole[0], 0, 1e-7);
        EXPECT_NEAR(pole[1], 0, 1e-7);
        EXPECT_NEAR(pole[2], 1, 1e-7);
        EXPECT_NEAR(((conic*)m.entries()[m.edge_of(meridian)->curvid].data)->end_angle, pi / 2, 1e-6);
        EXPECT_EQ(m.edge_of(meridian)->vertid[1], n + 2);
        EXPECT_EQ(m.edge_of(n)->vertid[0], n + 2);
    }
}

TEST(DegeneratePointSplit, EdgePassingAwayFromThePoleStaysWhole)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
    // A small circle about the z axis at colatitude .1: it passes .0998 from the pole.
    const double lat = 3.14159265358979323846 / 2 - .1;
    const int circle = m.add_edge(GCO_CONIC, sphere_parallel(1, lat, 0, 2 * 3.14159265358979323846));
    const int f = m.add_face(surface, {{{circle, 1}}});
    m.add_solid({f});
    int count = m.block.count;
    ASSERT_EQ(split_face_edges_at_degenerate_points(f, m.entries(), &count), 0);
    EXPECT_EQ(count, m.block.count);
}

TEST(DegeneratePointSplit, SheetCollapsedAtItsVEndSplitsAtItsApex)
{
    // Bilinear sheet with corners (0,0,0), (2,0,0) on v = 0 and both v = 1 poles at (1,2,0):
    // only the side v = vmax collapses. The edge runs from (.8,1,0) through the apex to (1.2,1,0).
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int surface =
        m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1}, {0, 1},
                                          {0, 1}, 0));
    const int through = m.add_edge(GCO_STRING, make_string({.8, 1, 0, 1, 2, 0, 1.2, 1, 0}));
    const int back = m.add_edge(GCO_STRING, make_string({1.2, 1, 0, .8, 1, 0}), m.edge_of(through)->vertid[1],
                                m.edge_of(through)->vertid[0]);
    const int f = m.add_face(surface, {{{through, 1}, {back, 1}}});
    m.add_solid({f});
    int du = -1, dv = -1;
    double box[4];
    get_gco_surface_degeneracy(m.entries(), surface, &du, &dv, box);
    EXPECT_EQ(du, 0);
    EXPECT_EQ(dv, 2);
    increase_gco_block_size(&m.block, 8);
    int count = m.block.count;
    const int n = count;
    ASSERT_EQ(split_face_edges_at_degenerate_points(f, m.entries(), &count), 0);
    m.block.count = count;
    ASSERT_EQ(count, n + 3);
    const double* apex = m.vertex_of(n + 2)->org;
    EXPECT_NEAR(apex[0], 1, 1e-7);
    EXPECT_NEAR(apex[1], 2, 1e-7);
    EXPECT_NEAR(apex[2], 0, 1e-7);
    // The first half of the polyline ends at the apex, the second starts there.
    const string* a = (const string*)m.entries()[m.edge_of(through)->curvid].data;
    const string* b = (const string*)m.entries()[n + 1].data;
    EXPECT_NEAR(a->sections[0].points[a->sections[0].npoints - 1][1], 2, 1e-9);
    EXPECT_NEAR(b->sections[0].points[0][1], 2, 1e-9);
    EXPECT_NEAR(b->sections[0].points[b->sections[0].npoints - 1][0], 1.2, 1e-9);
}
