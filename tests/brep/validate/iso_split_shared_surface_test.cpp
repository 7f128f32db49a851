// The iso split of a face whose surface another live face also uses: the pieces get trimmed
// copies, and the shared surface stays for the other face; a surface of the split face alone
// goes.
#include "brep/validate/iso_face_split.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SplitFaceAtIsoSharedSurface, SurfaceStaysWhileAnotherFaceUsesIt)
{
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "own");
        RepairModel m;
        // Two equal bilinear cubes at one place; with `shared` the second cube's bottom face sits
        // on the first cube's bottom surface (the same geometry), its own copy deleted.
        const cube_ids a = build_cube(m, 2.0, CUBE_BILINEAR);
        const cube_ids b = build_cube(m, 2.0, CUBE_BILINEAR);
        const int surface = a.surfaces[4];
        if (shared) {
            ASSERT_EQ(delete_entity(m.entries(), b.surfaces[4]), 0);
            m.face_of(b.faces[4])->surfid = surface;
        }
        for (int f : a.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        for (int f : b.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        int n_new = -1;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_iso(&m.block, a.faces[4], 1, 0.5, &n_new, &new_faces), 0);
        ASSERT_EQ(n_new, 1);
        const int other = new_faces[0];
        std::free(new_faces);
        // The pieces sit on new surfaces of their own.
        EXPECT_NE(m.face_of(a.faces[4])->surfid, surface);
        EXPECT_NE(m.face_of(other)->surfid, surface);
        EXPECT_TRUE(m.live(m.face_of(a.faces[4])->surfid));
        EXPECT_TRUE(m.live(m.face_of(other)->surfid));
        // The old surface stays exactly while the other cube's face still uses it.
        EXPECT_EQ(m.live(surface), shared);
        if (shared) {
            EXPECT_EQ(m.face_of(b.faces[4])->surfid, surface);
            EXPECT_EQ(m.type_of(surface), GCO_PSURFACE);
            EXPECT_TRUE(curvelist_is_valid(m.entries(), b.faces[4], 1e-9));
        }
    }
}
