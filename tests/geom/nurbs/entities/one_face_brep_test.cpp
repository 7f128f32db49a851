/*
 * Checks building a boundary model with one face from a single surface: flat patches, a plane, and
 * a cylinder, torus and sphere first turned into surfaces of revolution. The builder fills
 * consecutive entries from next onwards with side curves, edges, vertices, solid and face, and the
 * tests rely on that order to find records by number. The four sides are taken in loop order round
 * the parameter box. Opposite sides that coincide share one edge, and a side shrunk to a point
 * gets edge number 0.
 */
#include "geom/nurbs/entities/one_face_brep.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/nurbs/conversions/analytic_to_srev.h"
#include "geom/nurbs/entry_block.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace surface_fixtures;

namespace {

const double* vertex_at(EntryBlock& b, int id)
{
    return ((const vertex*)b[id].data)->org;
}

// Keeps the order in which the vertex lists its edges. An edge that both starts and ends at the
// vertex appears twice.
std::vector<int> vertex_edges(EntryBlock& b, int id)
{
    const vertex* v = (const vertex*)b[id].data;
    return std::vector<int>(v->edgelist, v->edgelist + v->ncurves);
}

const face* face_of(EntryBlock& b, int id)
{
    return (const face*)b[id].data;
}

// Every edge's curve runs from its start vertex to its end vertex.
void expect_edges_join_vertices(EntryBlock& b, const std::vector<int>& edges)
{
    for (int e : edges) {
        const edge* ed = (const edge*)b[e].data;
        double ends[6];
        const double params[2] = {0.0, 1.0};
        // Both ends come from one call: the start goes to ends[0..2] and the end to ends[3..5]. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(eval_gco_curve(b.entries(), ed->curvid, 2, params, 1, ends), 0);
        EXPECT_TRUE(near_point(ends, vertex_at(b, ed->vertid[0]), 10.0, 1e-9)) << "edge " << e;
        EXPECT_TRUE(near_point(ends + 3, vertex_at(b, ed->vertid[1]), 10.0, 1e-9)) << "edge " << e;
    }
}

// A flat bilinear patch over u 0 .. 2, v 0 .. 3 (or a triangle when collapsed).
psurface* flat_patch(bool collapse_u_start)
{
    net n;
    n.du = n.dv = 1;
    n.ncols = n.nrows = 2;
    n.uknots = {0, 2};
    n.vknots = {0, 3};
    const double x0 = collapse_u_start ? 0.0 : 0.0;
    // Two rows of two poles (x, y, z, w), with u running along a row. When collapsed, both rows
    // begin at (0, 1.5, 0), so the side u = 0 is a single point; otherwise it runs from (0, 0, 0)
    // to (0, 1.5, 0).
    n.poles = {x0, collapse_u_start ? 1.5 : 0.0, 0, 1, 4, 0, 0, 1, x0, 1.5, 0, 1, 4, 6, 0, 1};
    return make_psurface(n);
}

TEST(OneFaceBrep, OpenPatchGetsFourSides)
{
    EntryBlock b(50);
    const int sid = b.add(GCO_PSURFACE, flat_patch(false));
    // A value that add() does not give, so the loop below shows that the new entries take their
    // he_id from the surface.
    b[sid].he_id = 77;
    int next = 1, brep_slot = -1;
    ASSERT_EQ(analytic_surface_to_nurbs_brep(b.entries(), sid, &brep_slot, &next), 0);
    // Counting from 1: curves 1 to 4, edges 5 to 8, vertices 9 to 12, solid 13 and face 14, which
    // leaves next at 15.
    EXPECT_EQ(brep_slot, 13);
    EXPECT_EQ(next, 15);
    EXPECT_EQ(b[13].header->type, 27);
    EXPECT_EQ(b[13].header->state, 'n');
    EXPECT_EQ(b[sid].header->state, 'g');
    for (int s = 1; s < 15; s++)
        EXPECT_EQ(b[s].he_id, 77) << s;
    const brep* solid = (const brep*)b[13].data;
    EXPECT_EQ(solid->complet, 1);
    EXPECT_EQ(solid->faceid[0], 14);
    const face* f = face_of(b, 14);
    EXPECT_EQ(f->surfid, sid);
    EXPECT_EQ(f->solid, 13);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{1, 1, 1, 1}));
    // Vertices at the corners in loop order; the uv loop runs around the box.
    const double corners[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 6, 0}, {0, 1.5, 0}};
    const double uv[4][2] = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    for (int k = 0; k < 4; k++) {
        EXPECT_TRUE(near_point(vertex_at(b, 9 + k), corners[k], 6.0)) << k;
        // A vertex lists the side that leaves it, then the one that arrives. For k = 0 these are
        // edge 5 and edge 5 + 3 = 8.
        EXPECT_EQ(vertex_edges(b, 9 + k), (std::vector<int>{5 + k, 5 + (k + 3) % 4}));
        const pcurve* c = f->curvelist[k];
        EXPECT_EQ(c->origin[0], uv[k][0]);
        EXPECT_EQ(c->origin[1], uv[k][1]);
        // The points of the uv line are relative to its origin, so the second one is the step to
        // the next corner: for k = 1 it is (2, 3) - (2, 0) = (0, 3).
        EXPECT_EQ(c->points[1][0], uv[(k + 1) % 4][0] - uv[k][0]);
        EXPECT_EQ(c->points[1][1], uv[(k + 1) % 4][1] - uv[k][1]);
        EXPECT_EQ(c->iges_type, 1);
    }
    expect_edges_join_vertices(b, {5, 6, 7, 8});
}

TEST(OneFaceBrep, CollapsedSideIsLeftOut)
{
    EntryBlock b(50);
    const int sid = b.add(GCO_PSURFACE, flat_patch(true));
    // Collapse the u start: both poles of column 0 at (0, 1.5).
    int next = 1, brep_slot = -1;
    ASSERT_EQ(analytic_surface_to_nurbs_brep(b.entries(), sid, &brep_slot, &next), 0);
    // With three sides left, the solid comes after three curves, three edges and three vertices,
    // at entry 10.
    EXPECT_EQ(brep_slot, 1 + 3 + 3 + 3);
    const face* f = face_of(b, brep_slot + 1);
    // The side u = 0 is the last of the loop. It keeps its place with edge number 0, so the other
    // sides stay where they are.
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{4, 5, 6, 0}));
    expect_edges_join_vertices(b, {4, 5, 6});
}

TEST(OneFaceBrep, FullCylinderHasASeamUsedTwice)
{
    EntryBlock b(50);
    cylinder c{};
    c.type = 31;
    c.radius = 2.0;
    double y[3];
    tilted_frame(c.ref_axis, y, c.axis);
    srevolution* s = nullptr;
    ASSERT_EQ(convert_cylinder_to_srev(&c, &s), 0);
    const int sid = b.add(GCO_SREVOLUTION, s);
    int next = 1, brep_slot = -1;
    ASSERT_EQ(analytic_surface_to_nurbs_brep(b.entries(), sid, &brep_slot, &next), 0);
    // Curves S0 (seam), S1, S3; edges 4, 5, 6; vertices 7, 8; solid 9; face 10.
    EXPECT_EQ(brep_slot, 9);
    const face* f = face_of(b, 10);
    // The sides at the start and end of v are the same line on the cylinder. Edge 4 serves both,
    // forward in the first place and backward in the third, while the two rim circles 5 and 6
    // remain separate edges.
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{4, 5, 4, 6}));
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{1, 1, -1, 1}));
    const edge* seam = (const edge*)b[4].data;
    // The surface meets itself along the seam, so the edge counts two faces although both are face
    // 10.
    EXPECT_EQ(seam->nface, 2);
    EXPECT_EQ(seam->faceid[0], 10);
    EXPECT_EQ(seam->faceid[1], 10);
    EXPECT_EQ(seam->vertid[0], 7);
    EXPECT_EQ(seam->vertid[1], 8);
    // The seam touches this vertex with one end only, but circle 6 starts and ends here and is
    // listed twice.
    EXPECT_EQ(vertex_edges(b, 7), (std::vector<int>{4, 6, 6}));
    EXPECT_EQ(vertex_edges(b, 8), (std::vector<int>{4, 5, 5}));
    // The seam starts at height 0 in the reference direction, one radius of 2 away from the axis.
    const double start[3] = {2 * c.ref_axis[0], 2 * c.ref_axis[1], 2 * c.ref_axis[2]};
    EXPECT_TRUE(near_point(vertex_at(b, 7), start, 10.0, 1e-9));
    EXPECT_EQ(((const brep*)b[9].data)->complet, 1);
    expect_edges_join_vertices(b, {4, 5, 6});
}

TEST(OneFaceBrep, TorusClosesOnItself)
{
    EntryBlock b(50);
    torus t{};
    t.type = 34;
    t.major_radius = 3.0;
    t.minor_radius = 1.0;
    double y[3];
    tilted_frame(t.ref_axis, y, t.axis);
    srevolution* s = nullptr;
    ASSERT_EQ(convert_torus_to_srev(&t, &s), 0);
    const int sid = b.add(GCO_SREVOLUTION, s);
    int next = 1, brep_slot = -1;
    ASSERT_EQ(analytic_surface_to_nurbs_brep(b.entries(), sid, &brep_slot, &next), 0);
    // Curves S0, S1; edges 3, 4; one vertex 5; solid 6; face 7.
    EXPECT_EQ(brep_slot, 6);
    EXPECT_EQ(next, 8);
    // Both circles start and end at the only vertex, so each edge is listed twice.
    EXPECT_EQ(vertex_edges(b, 5), (std::vector<int>{3, 3, 4, 4}));
    const face* f = face_of(b, 7);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{3, 4, 3, 4}));
    // Opposite sides coincide in both directions. Two edges therefore serve four uses, and the
    // second use of each runs backward.
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{1, 1, -1, -1}));
    // The cylinder and the flat patch, which have free sides, give complet 1; the torus has none
    // and gives 0.
    EXPECT_EQ(((const brep*)b[6].data)->complet, 0);
    for (int e : {3, 4})
        EXPECT_EQ(((const edge*)b[e].data)->nface, 2);
    expect_edges_join_vertices(b, {3, 4});
}

TEST(OneFaceBrep, SphereSidesCollapseToThePoles)
{
    EntryBlock b(50);
    sphere sp{};
    sp.type = 33;
    sp.radius = 4.0;
    double y[3];
    tilted_frame(sp.ref_axis, y, sp.axis);
    srevolution* s = nullptr;
    ASSERT_EQ(convert_sphere_to_srev(&sp, &s), 0);
    const int sid = b.add(GCO_SREVOLUTION, s);
    int next = 1, brep_slot = -1;
    ASSERT_EQ(analytic_surface_to_nurbs_brep(b.entries(), sid, &brep_slot, &next), 0);
    // Only the seam S0 has a curve: edge 2, vertices 3 and 4 at the poles.
    EXPECT_EQ(brep_slot, 5);
    const face* f = face_of(b, 6);
    // The sides at the two ends of u shrink to the poles and get 0. The seam fills the other two
    // places.
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{2, 0, 2, 0}));
    // The seam runs from -4 to 4 along the axis, so its start vertex 3 is the south pole and
    // vertex 4 the north pole.
    const double south[3] = {-4 * sp.axis[0], -4 * sp.axis[1], -4 * sp.axis[2]};
    const double north[3] = {4 * sp.axis[0], 4 * sp.axis[1], 4 * sp.axis[2]};
    EXPECT_TRUE(near_point(vertex_at(b, 3), south, 10.0, 1e-9));
    EXPECT_TRUE(near_point(vertex_at(b, 4), north, 10.0, 1e-9));
    EXPECT_EQ(vertex_edges(b, 3), (std::vector<int>{2}));
    EXPECT_EQ(vertex_edges(b, 4), (std::vector<int>{2}));
    expect_edges_join_vertices(b, {2});
}

TEST(OneFaceBrep, OpenSurfaceRefusedByTheClosedBuilder)
{
    EntryBlock b(50);
    const int sid = b.add(GCO_PSURFACE, flat_patch(false));
    const double box[4] = {0, 0, 2, 3};
    int next = 1, brep_slot = -1;
    // Opposite sides of the flat patch do not meet, so there is no seam to build on. The refusal
    // must not use up any entries: next stays at 1 and entry 1 stays empty.
    EXPECT_EQ(make_closed_surface_face_brep(b.entries(), sid, 0, 0, box, &brep_slot, &next), -1);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(b[1].data, nullptr);
}

} // namespace

namespace {

TEST(OneFaceBrep, PlaneGetsFourStraightSides)
{
    EntryBlock b(50);
    const double org[3] = {1, 2, 3}, u[3] = {2, 0, 0}, v[3] = {0, 0, 3};
    plane* p = create_plane(PLANE_FRAME, 0.0, -1.0, 0.0, 2.0, org, u, v);
    ASSERT_NE(p, nullptr);
    const int sid = b.add(GCO_PLANE, p);
    int next = 1, brep_slot = -1;
    ASSERT_EQ(analytic_surface_to_nurbs_brep(b.entries(), sid, &brep_slot, &next), 0);
    EXPECT_EQ(brep_slot, 13);
    EXPECT_EQ(next, 15);
    // Vertices at the plane points of the corners of its parameter box, in loop order.
    const plane* pl = (const plane*)b[sid].data;
    // The expected corners come from the org, uvec and vvec stored in the record, not from the
    // arguments above, so they hold however create_plane stores its input. The record is read
    // after the call, which must leave it in its entry.
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
        double at[3];
        for (int c = 0; c < 3; c++)
            at[c] = pl->org[c] + uv[k][0] * pl->uvec[c] + uv[k][1] * pl->vvec[c];
        EXPECT_TRUE(near_point(vertex_at(b, 9 + k), at, 5.0)) << k;
    }
    expect_edges_join_vertices(b, {5, 6, 7, 8});
}

} // namespace
