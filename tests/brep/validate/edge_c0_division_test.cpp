// Edge curve end fitting and the end checks of the B-rep preparation against closed forms:
// the tangent test of an end extension, sliver end spans trimmed away, an arc extended back to
// a vertex before its start, and open surfaces extended only on sides that are not poles.
#include "brep/validate/edge_c0_division.h"
#include "brep/validate/face_surface_ranges.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(EdgeEndFitting, ExtensionIsRefusedWhereTheEndTangentWouldTurnBack)
{
    // Cubic Bezier over 0..1: P0 (0,0), P1 (1,0), P2 (3,1), P3 (4,4). At the start the second
    // difference (1,1,0) points against the first leg (-1,0,0): extending by h turns the
    // tangent back once sqrt(2) 6 h > .95 x 3 x 1, h > .336.
    pcurve* c = make_nurbs(3, {0, 0, 0, 1, 1, 0, 0, 1, 3, 1, 0, 1, 4, 4, 0, 1}, {0, 0, 0, 1, 1, 1}, 0);
    EXPECT_EQ(check_pcurve_end_extension(c, -.1), 0);
    EXPECT_EQ(check_pcurve_end_extension(c, -.3), 0);
    EXPECT_EQ(check_pcurve_end_extension(c, -.4), -1);
    EXPECT_EQ(check_pcurve_end_extension(c, .5), 0);
    free_pcurve(&c);
    // Degree 2 may always be extended.
    pcurve* q = make_nurbs(2, {0, 0, 0, 1, 1, 0, 0, 1, 3, 1, 0, 1}, {0, 0, 1, 1}, 0);
    EXPECT_EQ(check_pcurve_end_extension(q, -10), 0);
    free_pcurve(&q);
}

TEST(EdgeEndFitting, SliverEndSpansAreTrimmedAway)
{
    // Polyline (0,0) (1e-4,0) (1,0) (2,0) (2,1e-4) on knots 0..4: the first and last spans are
    // shorter than .0005 at their inner knot and middle.
    pcurve* c = make_nurbs(1, {0, 0, 0, 1, 1e-4, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 2, 1e-4, 0, 1}, {0, 1, 2, 3, 4}, 0);
    ASSERT_EQ(trim_degenerate_end_spans(&c, .0005), 0);
    double ends[6];
    ASSERT_EQ(get_pcurve_end_points(c, ends), 0);
    EXPECT_NEAR(ends[0], 1e-4, 1e-12);
    EXPECT_NEAR(ends[3], 2, 1e-12);
    EXPECT_NEAR(ends[4], 0, 1e-12);
    EXPECT_EQ(c->npoints, 3);
    // A curve of spans all longer than the length stays.
    pcurve* d = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1}, {0, 1, 2}, 0);
    ASSERT_EQ(trim_degenerate_end_spans(&d, .0005), 0);
    EXPECT_EQ(d->npoints, 3);
    free_pcurve(&c);
    free_pcurve(&d);
}

TEST(EdgeEndFitting, ArcStoppingShortOfItsVertexIsExtendedByTwiceTheOvershoot)
{
    // Unit arc from .5 to 2 rad; its start vertex sits at angle .4: the start becomes .3.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int v0 = m.add_vertex(std::cos(.4), std::sin(.4), 0);
    const int v1 = m.add_vertex(std::cos(2.0), std::sin(2.0), 0);
    const int e = m.add_edge(GCO_CONIC, make_arc(o, 1, .5, 2), v0, v1);
    m.vertex_of(v0)->edgelist = (int32_t*)realloc(m.vertex_of(v0)->edgelist, sizeof(int32_t));
    m.vertex_of(v0)->edgelist[0] = e;
    m.vertex_of(v0)->ncurves = 1;
    fit_vertex_edge_ends(m.entries(), v0);
    const conic* c = (const conic*)m.entries()[m.edge_of(e)->curvid].data;
    EXPECT_NEAR(c->start_angle, .3, 1e-6);
    EXPECT_NEAR(c->end_angle, 2, 1e-12);
    // The end vertex lies on the arc's end: nothing moves.
    fit_vertex_edge_ends(m.entries(), v1);
    EXPECT_NEAR(c->end_angle, 2, 1e-12);
}

TEST(FaceSurfaceRange, OpenSurfaceExtendedOnlyAwayFromItsPole)
{
    // Sheet collapsed at its v end (both v = 1 poles at (1, 2, 0)); a face reaching past u = 1
    // and right up to v = 1: u grows by the margin, the pole side stays.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int s = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1},
                                                    {0, 1}, {0, 1}, 0));
    face* f = create_face(FACE_ARRAYS, -1, s, 1, 3, 1);
    f->nedges[0] = 3;
    const double uv[6] = {.2, .1, 1.0, .1, .5, 1.0};
    for (int i = 0; i < 3; i++) {
        f->edgeptr[i] = 1 + i;
        create_uv_line_pcurve(uv[2 * i], uv[2 * i + 1], uv[(2 * i + 2) % 6], uv[(2 * i + 3) % 6], &f->curvelist[i]);
    }
    const int fid = m.add(GCO_FACE, f);
    ASSERT_EQ(extend_face_surface_range(m.entries(), fid), 1);
    int cu = 0, cv = 0;
    double box[4];
    ASSERT_EQ(get_surface_closed_condition(m.entries(), s, &cu, &cv, box), 0);
    EXPECT_NEAR(box[2], 1 + .8 * 5e-5, 1e-9);
    EXPECT_NEAR(box[3], 1, 1e-12);
    EXPECT_NEAR(box[0], 0, 1e-12);
    // Now the face fits with room to spare on its open sides: nothing more changes.
    EXPECT_EQ(extend_face_surface_range(m.entries(), fid), 0);
}

TEST(FaceSurfaceRange, FullCylinderFaceLosesItsSeamAndKeepsItsRange)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, 2 * 3.14159265358979323846));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, 2 * 3.14159265358979323846));
    const int vb = m.edge_of(bottom)->vertid[0], vt = m.edge_of(top)->vertid[0];
    const int seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), vb, vt);
    const int f = m.add_face(surface, {{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
    m.add_solid({f});
    int cu = 0, cv = 0;
    double before[4], after[4];
    ASSERT_EQ(get_surface_closed_condition(m.entries(), surface, &cu, &cv, before), 0);
    ASSERT_EQ(fit_closed_face_surface(m.entries(), f), 0);
    ASSERT_EQ(get_surface_closed_condition(m.entries(), surface, &cu, &cv, after), 0);
    for (int k = 0; k < 4; k++) EXPECT_EQ(after[k], before[k]);
    const face* g = m.face_of(f);
    int uses = 0;
    for (int d = 0; d < g->ndom; d++) uses += g->nedges[d];
    for (int k = 0; k < uses; k++) {
        EXPECT_NE(g->edgeptr[k], seam);
        EXPECT_EQ(g->curvelist[k], nullptr);
    }
    EXPECT_EQ(g->ndom, 2);
}
