// Vertices put onto the apex of a cone-like psurface, with the edges there ending exactly at it;
// solids without degenerate surfaces left alone; moves and curve ends by closed forms.
#include "brep/repair/degenerate_vertices.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/short_edge_removal.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

namespace {

// A one-face open solid on the bilinear psurface whose u = 0 side collapses to the apex
// (0, 0, 1): the triangle apex, (1, 0, 0), (0, 1, 0), the apex vertex placed `off` above it.
struct Apex {
    // The edges are named in loop order: apex to a, a to b, b back to apex. The tests rely on this
    // to know which end of an edge touches the apex.
    int solid, apex, a, b, e_apex_a, e_a_b, e_b_apex, surface;
};

// The surface apex is fixed at (0, 0, size), and `off` displaces the vertex alone. With size 10
// and off 1e-4 the vertex starts at z = 10.0001, while off = 0 puts it exactly on the surface.
Apex build_apex(RepairModel& m, double size, double off)
{
    Apex t;
    t.apex = m.add_vertex(0, 0, size + off);
    t.a = m.add_vertex(size, 0, 0);
    t.b = m.add_vertex(0, size, 0);
    t.e_apex_a = m.add_line_edge(t.apex, t.a);
    t.e_a_b = m.add_line_edge(t.a, t.b);
    t.e_b_apex = m.add_line_edge(t.b, t.apex);
    // Poles (i, j): column i = 0 is the apex; column 1 runs from (size, 0, 0) to (0, size, 0).
    t.surface = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2,
                                                  {0, 0, size, 1, size, 0, 0, 1, 0, 0, size, 1, 0, size, 0, 1},
                                                  {0, 1}, {0, 1}, 0));
    // Each edge starts at the vertex where the previous one ends, so all three uses take direction
    // 1.
    const int f = m.add_face(t.surface, {{{t.e_apex_a, 1}, {t.e_a_b, 1}, {t.e_b_apex, 1}}});
    t.solid = m.add_solid({f});
    // With a single face every edge is used only once, so the shell cannot be closed and the entry
    // is marked open.
    m.block.items[t.solid].header->type = GCO_BREP_OPEN;
    m.record<brep>(t.solid)->complet = 1;
    return t;
}

} // namespace

TEST(DegenerateSurfaceVertices, ApexVertexMovesOntoTheApexAndItsEdgesEndThere)
{
    // Size, offset and the length passed to the fix all shrink by the same factor, so the offset
    // stays 1/500 of that length (1e-4 against .05) and each pass must give the same result at its
    // own scale.
    for (double units : {1.0, 25.4, 1000.0}) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        RepairModel m;
        const double size = 10.0 / units;
        const Apex t = build_apex(m, size, 1e-4 / units);
        ASSERT_EQ(fix_degenerate_surface_vertices(&m.block, t.solid, .05 / units), 0);
        EXPECT_VEC3_NEAR(m.record<vertex>(t.apex)->org, 0, 0, size);
        // The start point fills ends[0..2] and the end point ends[3..5]. The first edge leaves the
        // apex, so its start is checked there, and the last one arrives, so its end is.
        double ends[6];
        ASSERT_EQ(get_gco_curve_end_points(m.entries(), m.record<edge>(t.e_apex_a)->curvid, ends), 0);
        EXPECT_VEC3_NEAR(ends, 0, 0, size);
        // Only the end at the apex may move; the far end stays on vertex a.
        EXPECT_VEC3_NEAR(ends + 3, size, 0, 0);
        ASSERT_EQ(get_gco_curve_end_points(m.entries(), m.record<edge>(t.e_b_apex)->curvid, ends), 0);
        EXPECT_VEC3_NEAR(ends + 3, 0, 0, size);
        EXPECT_EQ(check_brep_topology(m.entries(), t.solid), 0);
    }
}

TEST(DegenerateSurfaceVertices, SolidsWithoutDegeneratePointsStayIdentical)
{
    for (cube_surface_kind kind : {CUBE_PLANES, CUBE_BILINEAR}) {
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0, kind);
        const std::string before = block_state(m);
        EXPECT_EQ(fix_degenerate_surface_vertices(&m.block, c.solid, .05), 0);
        EXPECT_EQ(block_state(m), before);
    }
    RepairModel m;
    // Ids that name no entry give -1, unlike a solid with nothing to move, which gives 0.
    EXPECT_EQ(fix_degenerate_surface_vertices(&m.block, -1, .05), -1);
    EXPECT_EQ(fix_degenerate_surface_vertices(&m.block, 999, .05), -1);
}

TEST(DegenerateSurfaceVertices, SingleMatchAtTheSecondPointOfAOneSidedSurfaceIsRefused)
{
    RepairModel m;
    const Apex t = build_apex(m, 10.0, 1e-4);
    const int face_id = m.record<brep>(t.solid)->faceid[0];
    const int faceid[1] = {face_id};
    // Two candidate points, xyz each: index 0 is the apex (0, 0, 10), index 1 is (5, 5, 5). The
    // two calls below differ only in the index they pass.
    const double points[6] = {0, 0, 10, 5, 5, 5};
    const int codes[1] = {1 * 4 + 0};
    const int pos[1] = {0};
    const int second[1] = {1}, first[1] = {0};
    EXPECT_EQ(move_vertex_to_degenerate_points(m.entries(), t.apex, 1, pos, second, points, codes, faceid), -1);
    // The refused call must leave the vertex at its offset height. It runs first because the
    // accepted call then moves the same vertex to z = 10.
    EXPECT_VEC3_NEAR(m.record<vertex>(t.apex)->org, 0, 0, 10.0001);
    EXPECT_EQ(move_vertex_to_degenerate_points(m.entries(), t.apex, 1, pos, first, points, codes, faceid), 0);
    EXPECT_VEC3_NEAR(m.record<vertex>(t.apex)->org, 0, 0, 10);
}

TEST(DegenerateSurfaceVertices, CurveEndsMoveOntoPoints)
{
    RepairModel m;
    const double o[3] = {0, 0, 0};
    const int arc = m.add(GCO_CONIC, make_arc(o, 1.0, 0, PI / 2));
    const double top[3] = {-1, 0, 0};   // the end moves to angle pi: a half circle
    ASSERT_EQ(set_gco_curve_end_point(m.entries(), arc, top, 1), 0);
    double ends[6];
    ASSERT_EQ(get_gco_curve_end_points(m.entries(), arc, ends), 0);
    // Moving end 1 keeps the start of the arc at angle 0.
    EXPECT_VEC3_NEAR(ends, 1, 0, 0);
    EXPECT_VEC3_NEAR(ends + 3, -1, 0, 0);
    const int line = m.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    const double p[3] = {2, 0, 0};
    EXPECT_EQ(set_gco_curve_end_point(m.entries(), line, p, 1), 0);
    // Only 0 and 1 name an end of a curve.
    EXPECT_EQ(set_gco_curve_end_point(m.entries(), line, p, 2), -1);
    // End 0 would be valid on a curve, so the refusal here comes from the entity being a plane.
    EXPECT_EQ(set_gco_curve_end_point(m.entries(), m.add(GCO_PLANE, create_plane(-1)), p, 0), -1);
}

TEST(DeleteShortEdge, CollapseOntoTheApexLeavesADegenerateUse)
{
    RepairModel m;
    // The edge removed here is about 14.1 long (10 times the root of 2), so the call collapses the
    // edge it is given without judging its length.
    const Apex t = build_apex(m, 10.0, 0.0);
    const int face_id = m.record<brep>(t.solid)->faceid[0];
    // Vertex a goes; the kept apex sits on the collapsed u = 0 side of the psurface.
    ASSERT_EQ(delete_short_edge(&m.block, t.e_apex_a, t.a), 0);
    const face* f = m.record<face>(face_id);
    // The loop keeps its three uses: slot 0, which held the deleted edge, now holds 0 instead of
    // being closed up, so code walking edgeptr has to expect a use without an edge.
    ASSERT_EQ(f->nedges[0], 3);
    EXPECT_EQ(f->edgeptr[0], 0);
    EXPECT_EQ(f->edgeptr[1], t.e_a_b);
    // This edge started at the deleted vertex a and is now attached to the apex.
    EXPECT_EQ(m.record<edge>(t.e_a_b)->vertid[0], t.apex);
    EXPECT_EQ(m.block.items[t.a].data, nullptr);
    EXPECT_EQ(m.block.items[t.e_apex_a].data, nullptr);
    // The apex loses the deleted edge and gains the one taken over from a, so its count is still
    // two.
    EXPECT_EQ(m.record<vertex>(t.apex)->ncurves, 2);
}
