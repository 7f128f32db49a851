// Faces copied out as single-face open solids, in the same block and into another, and the
// vertex fix from edge curves that follows the extraction.
#include "brep/validate/face_extraction.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Cyl {
    int solid, bottom_face, lateral, bottom, seam;
};

// A cylinder of radius 1 and height 1 closed by a bottom disk only (the top circle belongs to
// the lateral face alone): an open solid of two faces.
Cyl open_cylinder(SolidBlock& m)
{
    Cyl c{};
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int plane = m.add(GCO_PLANE, create_plane(-1));
    c.bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, TWO_PI));
    c.seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), m.edge_of(c.bottom)->vertid[0],
                        m.edge_of(top)->vertid[0]);
    c.bottom_face = m.add_face(plane, {{{c.bottom, -1}}});
    c.lateral = m.add_face(surface, {{{c.bottom, 1}, {c.seam, 1}, {top, -1}, {c.seam, -1}}});
    c.solid = m.add_solid({c.bottom_face, c.lateral});
    return c;
}

}  // namespace

TEST(FaceExtraction, SeamFaceBecomesOpenSolidWithDoublyLinkedSeam)
{
    SolidBlock m;
    const Cyl c = open_cylinder(m);
    const int before = m.block.count;
    int solid = -1;
    ASSERT_EQ(extract_solid_face(&m.block, c.lateral, &solid), 0);
    EXPECT_EQ(solid, before);
    EXPECT_EQ(m.type_of(solid), GCO_BREP_OPEN);
    const brep* b = m.solid_of(solid);
    ASSERT_EQ(b->nfaces[0], 1);
    const face* f = m.face_of(b->faceid[0]);
    ASSERT_EQ(f->nedges[0], 4);
    EXPECT_EQ(f->edgeptr[1], f->edgeptr[3]);
    const edge* seam = m.edge_of(f->edgeptr[1]);
    EXPECT_EQ(seam->nface, 2);
    EXPECT_EQ(seam->faceid[0], b->faceid[0]);
    EXPECT_EQ(seam->faceid[1], b->faceid[0]);
    // The bottom vertex is shared by the bottom circle and the seam and lists both.
    const vertex* v = m.vertex_of(seam->vertid[0]);
    EXPECT_EQ(v->ncurves, 2);
    EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
    // The source solid is untouched.
    EXPECT_EQ(m.solid_of(c.solid)->nfaces[0], 2);
}

TEST(FaceExtraction, DiskOfOneClosedEdgeListsItOnceAtItsVertex)
{
    SolidBlock m;
    const Cyl c = open_cylinder(m);
    gco_block other{nullptr, 0, 0, 32};
    int solid = -1;
    ASSERT_EQ(extract_face_to_block(m.entries(), c.bottom_face, 0, &other, &solid), 0);
    EXPECT_EQ(solid, 0);
    const face* f = (const face*)other.items[((brep*)other.items[solid].data)->faceid[0]].data;
    const edge* e = (const edge*)other.items[f->edgeptr[0]].data;
    EXPECT_EQ(e->vertid[0], e->vertid[1]);
    const vertex* v = (const vertex*)other.items[e->vertid[0]].data;
    ASSERT_EQ(v->ncurves, 1);
    EXPECT_EQ(v->edgelist[0], f->edgeptr[0]);
    free_gco_block(&other);
}

TEST(FaceExtraction, RefusalsLeaveTheBlockAsItWas)
{
    SolidBlock m;
    const Cyl c = open_cylinder(m);
    const int before = m.block.count;
    int solid = -1;
    EXPECT_EQ(extract_solid_face(&m.block, c.bottom, &solid), -1);   // an edge
    m.solid_of(c.solid)->faceid[0] = c.lateral;                     // the solid no longer lists the disk
    EXPECT_EQ(extract_solid_face(&m.block, c.bottom_face, &solid), -2);
    m.solid_of(c.solid)->faceid[0] = c.bottom_face;
    release_entry_contents(m.entries(), m.edge_of(c.seam)->curvid);  // the seam's curve is gone
    EXPECT_EQ(extract_solid_face(&m.block, c.lateral, &solid), -1);
    EXPECT_EQ(m.block.count, before);
}

TEST(FaceExtraction, EveryFaceOfASolid)
{
    SolidBlock m;
    const Cyl c = open_cylinder(m);
    const int before = m.block.count;
    ASSERT_EQ(extract_solid_faces(&m.block, c.solid), 0);
    // Disk: solid, face, surface, edge, curve, vertex; lateral: solid, face, surface, three
    // edges with curves and two vertices.
    EXPECT_EQ(m.block.count, before + 6 + 11);
    EXPECT_EQ(extract_solid_faces(&m.block, c.lateral), -1);
}

TEST(VertexFix, VertexNearItsCurvesStaysAndTheCurvesEndAtIt)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    // Two lines meeting at (1, 0, 0), which the vertex misses by .0005 in z; tolerance .001.
    const int v0 = m.add_vertex(0, 0, 0), v = m.add_vertex(1, 0, .0005), v2 = m.add_vertex(1, 1, 0);
    const int a = m.add_edge(GCO_STRING, make_string({0, 0, 0, 1.2, 0, 0}), v0, v);
    const int b = m.add_edge(GCO_STRING, make_string({1, -.2, 0, 1, 1, 0}), v, v2);
    const int32_t edges[2] = {a, b};
    vertex* vx = m.vertex_of(v);
    vx->ncurves = 2;
    vx->edgelist = (int32_t*)realloc(vx->edgelist, sizeof edges);
    vx->edgelist[0] = a;
    vx->edgelist[1] = b;
    ASSERT_EQ(fix_vertex_position_from_edges(m.entries(), v, .001), 0);
    EXPECT_DOUBLE_EQ(vx->org[2], .0005);
    const string* sa = (const string*)m.entries()[m.edge_of(a)->curvid].data;
    const string* sb = (const string*)m.entries()[m.edge_of(b)->curvid].data;
    const auto& ea = sa->sections[0].points[sa->sections[0].npoints - 1];
    EXPECT_NEAR(ea[0], 1.0, 1e-9);
    EXPECT_NEAR(sb->sections[0].points[0][1], 0.0, 1e-9);
    EXPECT_EQ(fix_vertex_position_from_edges(m.entries(), a, .001), -1);
}
