// Surface rotation at vertices where many surfaces meet: surface choice, the vertex fixed to
// the three kept surfaces, moved psurface corners pulled onto it, and the bounded face lists.
#include "brep/repair/surface_rotation.h"

#include "brep/fitting/fix_tables.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A bilinear psurface with corners p00 (u min, v min), p10, p01, p11.
int add_bilinear(RepairModel& m, std::vector<double> p00, std::vector<double> p10, std::vector<double> p01,
                 std::vector<double> p11)
{
    // Poles run with u fastest (p00, p10, p01, p11), so in the stored rows the first index follows
    // v and the second u. The corner checks further down rely on this.
    std::vector<double> poles;
    for (const auto* p : {&p00, &p10, &p01, &p11}) {
        poles.insert(poles.end(), p->begin(), p->end());
        // Each pole takes four numbers: its three coordinates, then 1.
        poles.push_back(1);
    }
    return m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
}

// Coordinate plane through the origin. The frame steps cyclically from the normal, so u x v = n
// for every axis: axis 1 gives n = y, u = z, v = x.
int add_axis_plane(RepairModel& m, int axis)
{
    double n[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0}, o[3] = {0, 0, 0};
    n[axis] = 1;
    u[(axis + 1) % 3] = 1;
    v[(axis + 2) % 3] = 1;
    return m.add(GCO_PLANE, create_plane(2500, n[0], n[1], n[2], 0.0, o, u, v));
}

TEST(RotateSurfacesThroughVertices, FiveSurfacesTwoCornerPsurfacesMoveAndTheRestIsKept)
{
    RepairModel m;
    // Two psurfaces with the vertex at a corner, a third psurface on z = 0 through it, and the
    // planes x = 0 and y = 0: the kept three meet exactly at the origin.
    const int ps1 = add_bilinear(m, {2e-4, 1e-4, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1});
    const int ps2 = add_bilinear(m, {-1, 0, -1}, {-1e-4, 3e-4, 0}, {-1, 1, -1}, {0, 1, -1});
    // A square from -1 to 1 in x and y, so the origin falls in its middle and not on a border,
    // which matches its VERTEX_INSIDE code below.
    const int ps3 = add_bilinear(m, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0});
    const int px = add_axis_plane(m, 0), py = add_axis_plane(m, 1);
    const int vid = m.add_vertex(3e-5, -2e-5, 1e-5);
    int surfs[5] = {ps1, ps2, ps3, px, py};
    // Parallel to surfs. The last three are the vertex's true distances to z = 0, x = 0 and y = 0;
    // the first two are set by hand. All five exceed the 1e-6 tolerance passed to the call.
    double gaps[5] = {1e-4, 1e-4, 1e-5, 3e-5, 2e-5};
    // The two corner codes name the poles near the vertex: p00 of the first psurface and p10 of
    // the second.
    int codes[5] = {VERTEX_CORNER_UMIN_VMIN, VERTEX_CORNER_UMAX_VMIN, VERTEX_INSIDE, VERTEX_INSIDE, VERTEX_INSIDE};
    int edge_ids[5] = {0, 1, 2, 3, 4};
    vertex_data v{};
    // The record only points at the local arrays, so they have to outlive the call.
    v.vertex_id = vid;
    v.nsurf = 5;
    v.surf_ids = surfs;
    v.surf_gaps = gaps;
    v.surf_codes = codes;
    v.edges = edge_ids;
    std::vector<edge_data> edges(5);
    // Class 2 is what the next test counts as a crossing, so all five edges cross here.
    for (auto& e : edges) e.edge_class = 2;
    ProgressCapture capture;
    FixTraceScope trace(1);
    EXPECT_EQ(rotate_surfaces_through_vertices(&m.block, 1e-6, 1, 0, &v, edges.data(), nullptr), 0);
    const vertex* vr = m.vertex_of(vid);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(vr->org[k], 0.0, 1e-12);
    const psurface* s1 = m.record<psurface>(ps1);
    const psurface* s2 = m.record<psurface>(ps2);
    for (int k = 0; k < 3; k++) {
        // Poles are stored relative to the surface origin, so it is added back before comparing.
        // Row 0, column 0 is p00; for the second psurface, row 0, column 1 is p10.
        EXPECT_NEAR(s1->rows[0][0][k] + s1->origin[k], 0.0, 1e-12);
        EXPECT_NEAR(s2->rows[0][1][k] + s2->origin[k], 0.0, 1e-12);
    }
    const std::string text = capture.text();
    const std::string id = std::to_string(vid);
    EXPECT_NE(text.find("Vertex " + id + " fix for ninter 5 in 5 surfs case processed\n"), std::string::npos);
    // The kept surfaces are expected in surfs order, so reordering that array changes this text.
    EXPECT_NE(text.find("Vertex " + id + " fixed thro surfaces " + std::to_string(ps3) + ", " + std::to_string(px) +
                        ", " + std::to_string(py) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("Surface " + std::to_string(ps1) + " corner fixed to vertex " + id + "\n"), std::string::npos);
    EXPECT_NE(text.find("Surface " + std::to_string(ps2) + " corner fixed to vertex " + id + "\n"), std::string::npos);
}

TEST(RotateSurfacesThroughVertices, VerticesWithinToleranceOrWithFewCrossingsAreNotTouched)
{
    RepairModel m;
    const int ps1 = add_bilinear(m, {2e-4, 1e-4, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1});
    const int ps3 = add_bilinear(m, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0});
    const int px = add_axis_plane(m, 0), py = add_axis_plane(m, 1);
    const int vid = m.add_vertex(3e-5, -2e-5, 1e-5);
    int surfs[4] = {ps1, ps3, px, py};
    int codes[4] = {VERTEX_CORNER_UMIN_VMIN, VERTEX_INSIDE, VERTEX_INSIDE, VERTEX_INSIDE};
    int edge_ids[4] = {0, 1, 2, 3};
    struct Case {
        double gap;
        int crossing;
    };
    // The first two cases have gaps below the 1e-6 tolerance, the second even with all four edges
    // crossing. The third has gaps of 1e-4, well above it, but only three crossings.
    for (const Case& c : {Case{1e-7, 2}, Case{1e-7, 4}, Case{1e-4, 3}}) {
        double gaps[4] = {c.gap, c.gap, c.gap, c.gap};
        vertex_data v{};
        v.vertex_id = vid;
        v.nsurf = 4;
        v.surf_ids = surfs;
        v.surf_gaps = gaps;
        v.surf_codes = codes;
        v.edges = edge_ids;
        std::vector<edge_data> edges(4);
        // The first c.crossing edges get class 2 and the rest 0; a count of 3 gives 2, 2, 2, 0.
        for (int k = 0; k < 4; k++) edges[k].edge_class = k < c.crossing ? 2 : 0;
        // Taken anew for each case because they share one model. The comparison is exact, so even
        // a tiny move would fail.
        const std::string before = block_state(m);
        EXPECT_EQ(rotate_surfaces_through_vertices(&m.block, 1e-6, 1, 0, &v, edges.data(), nullptr), 0);
        EXPECT_EQ(block_state(m), before);
    }
}

TEST(RotatePsurfacesAndFixCorners, AFixedVertexIsRecordedOnceWithinTheNeighbourFaceList)
{
    RepairModel m;
    const int px = add_axis_plane(m, 0), py = add_axis_plane(m, 1), pz = add_axis_plane(m, 2);
    const int ps_a = add_bilinear(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1});
    const int ps_b = add_bilinear(m, {0, 0, 0}, {-1, 0, 0}, {0, 1, -1}, {-1, 1, -1});
    // Faces: two rotated psurface faces and the three kept planes' faces, each with one use.
    const int fa = m.add_face(ps_a, {}), fb = m.add_face(ps_b, {});
    const int fx = m.add_face(px, {}), fy = m.add_face(py, {}), fz = m.add_face(pz, {});
    std::vector<face_data> faces(5);
    const int fids[5] = {fa, fb, fx, fy, fz};
    for (int f = 0; f < 5; f++) faces[f] = {fids[f], 1, nullptr};
    const int vid = m.add_vertex(1e-5, 1e-5, 1e-5);
    int surfs[5] = {ps_a, ps_b, px, py, pz};
    double gaps[5] = {0, 0, 1e-5, 1e-5, 1e-5};
    int codes[5] = {0, 0, 0, 0, 0};
    vertex_data v{};
    v.vertex_id = vid;
    v.nsurf = 5;
    v.surf_ids = surfs;
    v.surf_gaps = gaps;
    v.surf_codes = codes;
    // Both psurface faces rotate through the vertex, whose kept surfaces are the three planes.
    int32_t kept[5] = {px, py, pz, 0, 0}, moved[5] = {ps_a, ps_b, 0, 0, 0};
    // The outer arrays have one entry per vertex, here just one. The counts in nkept and nmoved
    // say how much of each five-slot list is used; the trailing zeros are filler.
    int32_t* kept_lists[1] = {kept};
    int32_t* moved_lists[1] = {moved};
    int32_t nkept[1] = {3}, nmoved[1] = {2}, kept_count[1] = {3};
    // Entries are indices into the vertex table, not record ids, so 0 means v.
    int32_t list_a[1] = {0}, list_b[1] = {0};
    // The rotated faces' lists are stack arrays that are already full and must not be reallocated.
    // The plane faces start with null lists and no room, so the call has to allocate theirs.
    int32_t* face_lists[5] = {list_a, list_b, nullptr, nullptr, nullptr};
    int32_t room[5] = {1, 1, 0, 0, 0}, n[5] = {1, 1, 0, 0, 0}, e[5] = {0, 0, 0, 0, 0};
    rotation_work w;
    w.nverts = 1;
    w.nfaces = 5;
    w.kept = kept_lists;
    w.moved = moved_lists;
    w.nkept_list = nkept;
    w.nmoved = nmoved;
    w.kept_count = kept_count;
    w.face_vertices = face_lists;
    w.face_room = room;
    w.face_n = n;
    w.face_e = e;
    EXPECT_EQ(rotate_psurfaces_and_fix_corners(&m.block, 1, &v, 5, faces.data(), &w), 0);
    // Each plane face holds the vertex once, though both rotated faces fixed it.
    for (int f = 2; f < 5; f++) {
        // Two rotated faces reach the same vertex, so appending without a duplicate check would
        // give 2.
        EXPECT_EQ(e[f], 1);
        // Stops the test before a null list is read on the next line.
        ASSERT_NE(face_lists[f], nullptr);
        EXPECT_EQ(face_lists[f][0], 0);
        // The call allocated these three lists and the test owns them afterwards. The first two
        // faces are skipped because their lists are on the stack.
        std::free(face_lists[f]);
    }
    // The three kept planes meet at the origin, so the vertex moves there from 1e-5 off along each
    // axis.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(m.vertex_of(vid)->org[k], 0.0, 1e-12);
}

}  // namespace
