// Splitting a face at the pinch of its outer loop: a figure-of-eight of two counter-clockwise
// lobes becomes two faces, an inner loop goes with the face whose outer loop holds it, and an
// inner loop that no test point decides stays with the face that was split.
#include "brep/repair/face_pinch_split.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A straight edge between two vertices with its uv line in the plane z = 0 (u = x, v = y).
struct UvEdge {
    int id;
    pcurve* uv;
};

UvEdge uv_edge(RepairModel& m, int a, int b)
{
    const double* p = m.vertex_of(a)->org;
    const double* q = m.vertex_of(b)->org;
    pcurve* c = nullptr;
    return {m.add_line_edge(a, b), create_uv_line_pcurve(p[0], p[1], q[0], q[1], &c)};
}

} // namespace

TEST(PointInUvPolygon, InsideOutsideAndClockwise)
{
    const double ccw[] = {0, 0, 2, 0, 2, 2, 0, 2, 0, 0};
    const double cw[] = {0, 0, 0, 2, 2, 2, 2, 0, 0, 0};
    const double in[2] = {1, 1}, out[2] = {3, 1};
    EXPECT_EQ(point_in_uv_polygon(5, ccw, in), 0);
    EXPECT_EQ(point_in_uv_polygon(5, ccw, out), -1);
    EXPECT_EQ(point_in_uv_polygon(5, cw, in), -1);
}

TEST(SplitFaceAtOuterLoopPinch, TwoLobesBecomeTwoFacesAndUndecidedLoopsStay)
{
    RepairModel m;
    const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, x, y));
    // O at the pinch; lobe A (right) O -> (2, -1) -> (2, 1) -> O, lobe B (left) O -> (-2, 1) -> (-2, -1) -> O.
    const int o = m.add_vertex(0, 0, 0), p1 = m.add_vertex(2, -1, 0), p2 = m.add_vertex(2, 1, 0);
    const int p3 = m.add_vertex(-2, 1, 0), p4 = m.add_vertex(-2, -1, 0);
    // A hole in lobe A and a vertex loop (no uv curve, so no test point).
    const int h1 = m.add_vertex(1.1, -.1, 0), h2 = m.add_vertex(1.3, 0, 0), h3 = m.add_vertex(1.1, .1, 0);
    const int lone = m.add_vertex(1.5, 0, 0);
    std::vector<UvEdge> outer = {uv_edge(m, o, p1), uv_edge(m, p1, p2), uv_edge(m, p2, o),
                                 uv_edge(m, o, p3), uv_edge(m, p3, p4), uv_edge(m, p4, o)};
    std::vector<UvEdge> hole = {uv_edge(m, h1, h3), uv_edge(m, h3, h2), uv_edge(m, h2, h1)};
    std::vector<loop_use> l0, l2;
    for (const UvEdge& e : outer) l0.push_back({e.id, 1});
    for (const UvEdge& e : hole) l2.push_back({e.id, 1});
    const int f = m.add_face(plane, {l0, {{-lone, 1}}, l2});
    face* fr = m.face_of(f);
    for (int k = 0; k < 6; ++k) fr->curvelist[k] = outer[(size_t)k].uv;
    for (int k = 0; k < 3; ++k) fr->curvelist[7 + k] = hole[(size_t)k].uv;
    const int s = m.add_solid({f});
    const int before = m.block.count;
    ASSERT_EQ(split_face_at_outer_loop_pinch(&m.block, s, f, outer[2].id, outer[5].id, 2, 3, 5, 0, .01), 0);
    ASSERT_EQ(m.block.count, before + 2);
    const int nf = before + 1;
    ASSERT_EQ(m.type_of(nf), GCO_FACE);
    ASSERT_EQ(m.solid_of(s)->nfaces[0], 2);
    EXPECT_EQ(m.solid_of(s)->faceid[1], nf);
    // The split face keeps lobe B and the vertex loop; the new face has lobe A and the hole.
    fr = m.face_of(f);
    ASSERT_EQ(fr->ndom, 2);
    EXPECT_EQ(fr->nedges[0], 3);
    EXPECT_EQ(fr->edgeptr[0], outer[3].id);
    EXPECT_EQ(fr->edgeptr[3], -lone);
    const face* n = m.face_of(nf);
    ASSERT_EQ(n->ndom, 2);
    EXPECT_EQ(n->edgeptr[0], outer[0].id);
    EXPECT_EQ(n->edgeptr[3], hole[0].id);
    EXPECT_EQ(m.edge_of(outer[0].id)->faceid[0], nf);
    EXPECT_EQ(m.edge_of(hole[1].id)->faceid[0], nf);
    EXPECT_EQ(m.edge_of(outer[4].id)->faceid[0], f);
    EXPECT_EQ(face_use_count(fr) + face_use_count(n), 10);
}

TEST(SplitFaceAtInnerLoopPinch, IslandLobeBecomesANewFace)
{
    RepairModel m;
    const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, x, y));
    const int c0 = m.add_vertex(0, 0, 0), c1 = m.add_vertex(10, 0, 0), c2 = m.add_vertex(10, 10, 0),
              c3 = m.add_vertex(0, 10, 0);
    // The inner loop through O (5, 5): island lobe O -> (6, 4) -> (6, 6) -> O (counter-clockwise),
    // hole lobe O -> (4, 4) -> (4, 6) -> O (clockwise).
    const int o = m.add_vertex(5, 5, 0), i1 = m.add_vertex(6, 4, 0), i2 = m.add_vertex(6, 6, 0);
    const int h1 = m.add_vertex(4, 4, 0), h2 = m.add_vertex(4, 6, 0);
    std::vector<UvEdge> outer = {uv_edge(m, c0, c1), uv_edge(m, c1, c2), uv_edge(m, c2, c3), uv_edge(m, c3, c0)};
    std::vector<UvEdge> inner = {uv_edge(m, o, i1), uv_edge(m, i1, i2), uv_edge(m, i2, o),
                                 uv_edge(m, o, h1), uv_edge(m, h1, h2), uv_edge(m, h2, o)};
    std::vector<loop_use> l0, l1;
    for (const UvEdge& e : outer) l0.push_back({e.id, 1});
    for (const UvEdge& e : inner) l1.push_back({e.id, 1});
    const int f = m.add_face(plane, {l0, l1});
    face* fr = m.face_of(f);
    for (int k = 0; k < 4; ++k) fr->curvelist[k] = outer[(size_t)k].uv;
    for (int k = 0; k < 6; ++k) fr->curvelist[4 + k] = inner[(size_t)k].uv;
    const int s = m.add_solid({f});
    const int before = m.block.count;
    ASSERT_EQ(split_face_at_inner_loop_pinch(&m.block, s, f, 1, inner[2].id, inner[5].id, 2, 3, 5, 0, .01), 0);
    const int nf = before + 1;
    ASSERT_EQ(m.type_of(nf), GCO_FACE);
    fr = m.face_of(f);
    ASSERT_EQ(fr->ndom, 2);
    ASSERT_EQ(fr->nedges[1], 3);
    EXPECT_EQ(fr->edgeptr[4], inner[3].id);
    const face* n = m.face_of(nf);
    ASSERT_EQ(n->ndom, 1);
    ASSERT_EQ(n->nedges[0], 3);
    EXPECT_EQ(n->edgeptr[0], inner[0].id);
    EXPECT_EQ(m.edge_of(inner[1].id)->faceid[0], nf);
    EXPECT_EQ(m.solid_of(s)->nfaces[0], 2);
}
