// The sampled curvelist fallback on the faces of a cube on bilinear psurfaces and planes.
#include "brep/validate/face_curvelist_simple.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

TEST(FillFaceCurvelistSimple, MissingUvCurvesAreSampledAndTheFailureMarkMoves)
{
    for (cube_surface_kind kind : {CUBE_BILINEAR, CUBE_PLANES}) {
        SCOPED_TRACE(kind);
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0, kind);
        for (int f : c.faces) {
            // Setting the mark by hand starts each face from the failed state, so the new mark can
            // only come from the call, and the validity check then shows that the fallback left
            // usable curves.
            m.block.items[f].he_id = CURVELIST_FAILED;
            ASSERT_EQ(fill_face_curvelist_simple(&m.block, f), 0);
            EXPECT_EQ(m.block.items[f].he_id, CURVELIST_SIMPLE_TRIED);
            EXPECT_TRUE(curvelist_is_valid(m.entries(), f, 1e-6));
        }
    }
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
    // An id of another entity type and a negative id both give -1.
    EXPECT_EQ(fill_face_curvelist_simple(&m.block, c.edges[0]), -1);
    EXPECT_EQ(fill_face_curvelist_simple(&m.block, -5), -1);
}
