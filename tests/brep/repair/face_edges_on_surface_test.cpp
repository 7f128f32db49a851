/*
 * Checks two operations on cube faces: rebuilding a face's edges as curves lying on its surface,
 * and looking for surface breaks that need vertices. The first test samples the rebuilt curves and
 * compares their ends with the vertices, then checks the curve list as a whole. The second
 * compares the block's state before and after.
 */
#include "brep/repair/face_edges_on_surface.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RebuildFaceEdgesOnSurface, PlaneFaceEdgesBecomePcurvesInThePlane)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    const int f = ids.faces[5];   // z = 2
    ASSERT_EQ(rebuild_face_edges_on_surface(m.entries(), f, 1e-3), 0);
    const face* fr = m.face_of(f);
    for (int u = 0; u < fr->nedges[0]; ++u) {
        const edge* e = m.edge_of(fr->edgeptr[u]);
        ASSERT_EQ(m.type_of(e->curvid), GCO_PCURVE);
        double t0, t1;
        ASSERT_EQ(get_gco_curve_extents(m.entries(), e->curvid, &t0, &t1), 0);
        // Five samples from t0 to t1 with both ends included, since i = 4 gives t1 itself.
        for (int i = 0; i <= 4; ++i) {
            const double t = t0 + (t1 - t0) * i / 4;
            double p[3];
            ASSERT_EQ(eval_gco_curve(m.entries(), e->curvid, 1, &t, 0, p), 0);
            EXPECT_NEAR(p[2], 2.0, 1e-12);
        }
        // The curve ends at its vertices.
        double ends[6];
        ASSERT_EQ(get_gco_curve_end_points(m.entries(), e->curvid, ends), 0);
        // Comparing by index also fixes the direction: the curve must start at vertid[0] and end
        // at vertid[1].
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(ends[3 * k + j], m.vertex_of(e->vertid[k])->org[j], 1e-9);
    }
    EXPECT_TRUE(curvelist_is_valid(m.entries(), f, 1e-9));
}

TEST(CheckFaceVerticesAtSurfaceKnots, SurfacesWithoutBreaksAreLeftAlone)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
    // Done before the snapshot, so the comparison sees only changes made by the check.
    for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
    const std::string before = block_state(m);
    EXPECT_EQ(check_face_vertices_at_surface_knots(m.entries(), ids.faces[0], 0.0025), 0);
    EXPECT_EQ(block_state(m), before);
    EXPECT_EQ(check_face_vertices_at_surface_knots(m.entries(), ids.edges[0], 0.0025), -1);
}
