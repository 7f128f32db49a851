// The vertex fix phase and its fixers on cubes whose vertices were moved off their surfaces:
// the vertices go back to the exact corners and edges, boundary chains are walked once.
#include "brep/repair/vertex_surface_count_fixes.h"

#include "brep/fitting/repair_trace.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/two_surface_vertices.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

const double FIX_T = 1e-6;


TEST(FixVerticesBySurfaceCount, CornerVerticesOffTheirThreePlanesGoBackExactly)
{
    struct Case {
        int corner;
        double dx, dy, dz;
    };
    const Case cases[] = {{0, 1e-4, -2e-4, 3e-5}, {7, -1e-3, 1e-3, 1e-3}, {5, 0, 0, 2e-5}};
    for (const Case& c : cases) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
        vertex* v = m.vertex_of(ids.vertices[c.corner]);
        const double exact[3] = {v->org[0], v->org[1], v->org[2]};
        v->org[0] += c.dx;
        v->org[1] += c.dy;
        v->org[2] += c.dz;
        FixTables t(m, ids.solid);
        ASSERT_EQ(t.build, 0);
        EXPECT_EQ(fix_vertices_by_surface_count(&m.block, FIX_T, t.nverts, t.vertices.data(), t.edges.data()), 0);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(v->org[k], exact[k], 1e-12) << c.corner;
    }
}

TEST(FixVerticesBySurfaceCount, VerticesWithinATenthOfTheToleranceAreNotTouched)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    vertex* v = m.vertex_of(ids.vertices[3]);
    v->org[2] += FIX_T * .05;
    const double moved[3] = {v->org[0], v->org[1], v->org[2]};
    FixTables t(m, ids.solid);
    fix_vertices_by_surface_count(&m.block, FIX_T, t.nverts, t.vertices.data(), t.edges.data());
    for (int k = 0; k < 3; k++) EXPECT_EQ(v->org[k], moved[k]);

    // Between a tenth of the tolerance and the tolerance: refined onto the corner.
    v->org[2] += FIX_T * .5;
    FixTables u(m, ids.solid);
    fix_vertices_by_surface_count(&m.block, FIX_T, u.nverts, u.vertices.data(), u.edges.data());
    EXPECT_NEAR(v->org[2], 0.0, 1e-12);
}

TEST(FixVertexOnTwoSurfaces, ClosedFormsOfTheTwoSurfaceStep)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    // Two parallel planes 1e-3 apart: nearly tangent, the midpoint of the feet.
    const double o[3] = {0, 0, 1e-3}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int lifted = m.add(GCO_PLANE, create_plane(2500, 0.0, 0.0, 1.0, -1e-3, o, x, y));
    const int point = m.add_vertex(0.3, 0.4, 0.2);
    struct Case {
        int a, b;
        double expected[3];
        int state;
    };
    const Case cases[] = {
        {ids.surfaces[0], ids.surfaces[2], {0, 0, 0.2}, 0},          // x = 0 and y = 0: onto their line
        {ids.surfaces[4], lifted, {0.3, 0.4, 5e-4}, 0},             // parallel: the feet's midpoint
    };
    for (const Case& c : cases) {
        m.vertex_of(point)->org[0] = 0.3;
        m.vertex_of(point)->org[1] = 0.4;
        m.vertex_of(point)->org[2] = 0.2;
        int surfs[2] = {c.a, c.b};
        vertex_data vd{};
        vd.vertex_id = point;
        vd.nsurf = 2;
        vd.surf_ids = surfs;
        int state = -1;
        EXPECT_EQ(fix_vertex_on_two_surfaces(&m.block, vd, 1e-6, &state), 0);
        EXPECT_EQ(state, c.state);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(m.vertex_of(point)->org[k], c.expected[k], 1e-12);
    }
    // Already within t / 2 of both: state 1 and nothing moves.
    m.vertex_of(point)->org[0] = 2e-7;
    m.vertex_of(point)->org[1] = -1e-7;
    int surfs[2] = {ids.surfaces[0], ids.surfaces[2]};
    vertex_data vd{};
    vd.vertex_id = point;
    vd.nsurf = 2;
    vd.surf_ids = surfs;
    int state = 0;
    EXPECT_EQ(fix_vertex_on_two_surfaces(&m.block, vd, 1e-6, &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(m.vertex_of(point)->org[0], 2e-7);
}

TEST(VertexOrgS2, OneCallWalksTheWholeOpenRimAndMovesTheBoundaryEdgeEnds)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES, true);
    // The rim: vertices 4 to 7 (z = 1), each on two side planes with three edges.
    const double shift[4][2] = {{1e-4, -2e-4}, {-3e-4, 1e-4}, {2e-4, 2e-4}, {-1e-4, -1e-4}};
    for (int k = 0; k < 4; k++) {
        vertex* v = m.vertex_of(ids.vertices[4 + k]);
        v->org[0] += shift[k][0];
        v->org[1] += shift[k][1];
    }
    FixTables t(m, ids.solid);
    ASSERT_EQ(t.build, 0);
    const int first = t.vertex_index(ids.vertices[4]);
    ProgressCapture capture;
    FixTraceScope trace(1);
    EXPECT_EQ(vertex_org_s2(&m.block, t.vertices.data(), t.edges.data(), first, 1e-6), 0);
    for (int k = 0; k < 4; k++) {
        const int id = ids.vertices[4 + k];
        EXPECT_EQ(t.vertices[t.vertex_index(id)].check_mark, 4);
        const vertex* v = m.vertex_of(id);
        EXPECT_NEAR(v->org[0], (double)((4 + k) & 1), 1e-12);
        EXPECT_NEAR(v->org[1], (double)(((4 + k) >> 1) & 1), 1e-12);
        EXPECT_NEAR(v->org[2], 1.0, 1e-12);
    }
    // Every rim edge (a single-face string) ends at its moved vertices.
    for (int e = 0; e < 12; e++) {
        const edge* er = m.edge_of(ids.edges[e]);
        const string* s = m.record<string>(er->curvid);
        const vertex* a = m.vertex_of(er->vertid[0]);
        const vertex* b = m.vertex_of(er->vertid[1]);
        const auto& sec = s->sections[0];
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(sec.points[0][k], a->org[k], 1e-12) << e;
            EXPECT_NEAR(sec.points[sec.npoints - 1][k], b->org[k], 1e-12) << e;
        }
    }
    EXPECT_NE(capture.text().find("vertex_org_s2 vertex " + std::to_string(ids.vertices[4]) + " surfs "),
              std::string::npos);
    // A second call on any vertex of the chain returns at once.
    const std::string before = block_state(m);
    EXPECT_EQ(vertex_org_s2(&m.block, t.vertices.data(), t.edges.data(), t.vertex_index(ids.vertices[6]), 1e-6), 0);
    EXPECT_EQ(block_state(m), before);
    // A corner of the bottom (three surfaces) is refused.
    EXPECT_EQ(vertex_org_s2(&m.block, t.vertices.data(), t.edges.data(), t.vertex_index(ids.vertices[0]), 1e-6), -1);
}

}  // namespace
