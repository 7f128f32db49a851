// Edge fix order and the edge and vertex checks of the solid fix passes.
#include "brep/repair/solid_edge_fixes.h"

#include "brep/fitting/fix_tables.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ChooseEdgeFixSurfaces, TriplesByClassAndPsurfaceSides)
{
    RepairModel m;
    const cube_ids planes = build_cube(m, 1.0, CUBE_PLANES);
    const cube_ids patches = build_cube(m, 1.0, CUBE_BILINEAR);
    const int pl1 = planes.surfaces[0], pl2 = planes.surfaces[2];
    const int ps1 = patches.surfaces[0], ps2 = patches.surfaces[2];
    struct Case {
        int cls;
        int a, form_a, b, form_b;
        int expected[3];
    };
    const Case cases[] = {
        {2, pl1, 0, pl2, 0, {-1, pl1, pl2}},        // crossing, no psurface side
        {2, ps1, 1, pl2, 0, {ps1, pl2, -1}},        // crossing, the first runs along a side
        {2, pl1, 0, ps2, 3, {ps2, pl1, -1}},        // crossing, only the second
        {2, ps1, 5, pl2, 0, {-1, ps1, pl2}},        // an interior iso line is no side
        {0, ps1, 2, ps2, 4, {ps1, ps2, -1}},        // smooth: the first qualifies, whatever the second
        {1, pl1, 0, ps2, 4, {ps2, pl1, -1}},        // nearly tangent: else as crossing
        {3, pl1, 0, pl2, 0, {-1, pl1, pl2}},        // mixed
        {5, ps1, 1, -1, 0, {-1, ps1, -1}},          // one face
        {4, ps1, 1, ps2, 1, {-1, -1, -1}},          // another class
    };
    for (const Case& c : cases) {
        edge_data e{};
        e.edge_class = c.cls;
        e.surf_id[0] = c.a;
        e.surf_id[1] = c.b;
        e.form[0] = c.form_a;
        e.form[1] = c.form_b;
        int32_t t[3] = {7, 7, 7};
        EXPECT_EQ(choose_edge_fix_surfaces(&m.block, 1, &e, t), 0);
        for (int k = 0; k < 3; k++) EXPECT_EQ(t[k], c.expected[k]) << c.cls << " " << c.a << " " << k;
    }
}

TEST(CheckVertexData, NoVerticesAndCleanVerticesGiveZero)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    FixTables t(m, ids.solid);
    EXPECT_EQ(check_vertex_data(&m.block, 1e-7, 0, t.vertices.data(), t.edges.data()), 0);
    EXPECT_EQ(check_vertex_data(&m.block, 1e-7, t.nverts, t.vertices.data(), t.edges.data()), 0);
    EXPECT_EQ(check_edge_data(&m.block, t.nedges, 1e-7, t.edge_list, t.edges.data()), 0);
    // The links of the table stay after the edge check.
    FixTables fresh(m, ids.solid);
    for (int i = 0; i < t.nedges; i++) {
        EXPECT_EQ(t.edges[i].vert_index[0], fresh.edges[i].vert_index[0]);
        EXPECT_EQ(t.edges[i].vert_index[1], fresh.edges[i].vert_index[1]);
    }
}

TEST(CheckVertexData, AVertexOffItsSurfacesIsMarkedAndTraced)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    m.vertex_of(ids.vertices[6])->org[0] += 1e-5;
    FixTables t(m, ids.solid);
    ProgressCapture capture;
    FixTraceScope trace(1);
    EXPECT_EQ(check_vertex_data(&m.block, 1e-7, t.nverts, t.vertices.data(), t.edges.data()), 1);
    const int vi = t.vertex_index(ids.vertices[6]);
    EXPECT_EQ(t.vertices[vi].check_mark, 100);
    EXPECT_NE(capture.text().find("Vertex gco id " + std::to_string(ids.vertices[6]) + " id " + std::to_string(vi) +
                                  " (ns 3) vs surface id "),
              std::string::npos);
    // The edge check sees the edges' curves still on their planes.
    EXPECT_EQ(check_edge_data(&m.block, t.nedges, 1e-7, t.edge_list, t.edges.data()), 0);
}

TEST(FixSolidEdges, EdgesWhoseEndsLeftTheirMovedVerticesAreSnappedBack)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    FixTables t(m, ids.solid);
    EXPECT_EQ(fix_solid_edges(&m.block, 1e-7, t.nedges, t.vertices.data(), t.edges.data()), 0);
    EXPECT_TRUE(faces_form_closed_shell(m, {ids.faces[0], ids.faces[1], ids.faces[2], ids.faces[3], ids.faces[4],
                                            ids.faces[5]},
                                        1e-12));
    // A vertex moved off two of its edges' lines: after the fixes every edge meeting there
    // ends at it (its curve evaluated at its extents).
    m.vertex_of(ids.vertices[1])->org[0] += 1e-5;
    FixTables u(m, ids.solid);
    EXPECT_EQ(fix_solid_edges(&m.block, 1e-7, u.nedges, u.vertices.data(), u.edges.data()), 0);
    const double* moved = m.vertex_of(ids.vertices[1])->org;
    for (int e = 0; e < 12; e++) {
        const edge* er = m.edge_of(ids.edges[e]);
        if (er->vertid[0] != ids.vertices[1] && er->vertid[1] != ids.vertices[1]) continue;
        double range[2], ends[6];
        ASSERT_EQ(get_gco_curve_extents(m.entries(), er->curvid, &range[0], &range[1]), 0);
        ASSERT_EQ(eval_gco_curve(m.entries(), er->curvid, 2, range, 0, ends), 0);
        const double* end = er->vertid[0] == ids.vertices[1] ? ends : ends + 3;
        // The edge along x ends where it did: the moved vertex lies on its line.
        if (er->vertid[0] == ids.vertices[0] || er->vertid[1] == ids.vertices[0]) continue;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(end[k], moved[k], 1e-9) << e;
    }
}

TEST(CheckEdgeData, PsurfaceRangesAreWidenedToEdgesJustBeyondThem)
{
    // The top psurface of the bilinear cube (0..1 in u and v) given a narrower range in one
    // direction: its edges on the cut side lie beyond it. Less than a hundredth of the width
    // beyond, the bound moves out to the edge (at least 2e-6 of the width); farther, it stays.
    struct Case {
        const char* name;
        int k;          // 0 u, 1 v
        double lo, hi;  // the range given
        double new_lo, new_hi;
    };
    const double w_hi = 0.995, w_lo = 0.004;
    const Case cases[] = {
        {"u high a half hundredth short", 0, 0, w_hi, 0, 1},
        {"v low a little over", 1, w_lo, 1, 0, 1},
        {"u high a hair short", 0, 0, 1 - 1e-6, 0, 1 - 1e-6 + 2e-6 * (1 - 1e-6)},
        {"u high beyond a hundredth", 0, 0, 0.95, 0, 0.95},
    };
    for (const Case& c : cases) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
        const int s = ids.surfaces[5];
        if (c.k == 0) ASSERT_EQ(trim_gco_surface_u_range_keep_poles(m.entries(), s, c.lo, c.hi), 0) << c.name;
        else ASSERT_EQ(trim_gco_surface_v_range_keep_poles(m.entries(), s, c.lo, c.hi), 0) << c.name;
        double box[4];
        get_surface_param_range(m.entries(), s, box);
        ASSERT_NEAR(box[c.k], c.lo, 1e-12) << c.name;
        ASSERT_NEAR(box[c.k + 2], c.hi, 1e-12) << c.name;
        FixTables t(m, ids.solid);
        ASSERT_EQ(t.build, 0);
        ProgressCapture capture;
        FixTraceScope trace(1);
        check_edge_data(&m.block, t.nedges, 2.5e-7, t.edge_list, t.edges.data());
        get_surface_param_range(m.entries(), s, box);
        EXPECT_NEAR(box[c.k], c.new_lo, 1e-9) << c.name;
        EXPECT_NEAR(box[c.k + 2], c.new_hi, 1e-9) << c.name;
        if (c.new_hi - c.new_lo >= 0.99) {
            // The other direction untouched (beyond a hundredth the edge's ends are found on
            // the cut bound, a rounding beyond the other direction's bound).
            EXPECT_NEAR(box[1 - c.k], 0, 1e-12) << c.name;
            EXPECT_NEAR(box[3 - c.k], 1, 1e-12) << c.name;
        }
        const bool moved = c.new_lo != c.lo || c.new_hi != c.hi;
        const std::string head = "Surface " + std::to_string(s) + (c.k == 0 ? " u" : " v") + " extended from ";
        EXPECT_EQ(capture.text().find(head) != std::string::npos, moved) << c.name << capture.text();
    }
}

}  // namespace
