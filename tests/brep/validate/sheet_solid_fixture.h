// The triangular sheet solid of brep_fixture.h (a plane face at z = 0 whose surface normal is
// +z, with a vertex loop at its first vertex as second domain) as a test fixture of the block
// options, which puts the settings they read back after each case.
#pragma once

#include "model/brep_fixture.h"
#include "model/settings.h"

#include <gtest/gtest.h>

class SheetSolidTest : public testing::Test {
protected:
    void SetUp() override
    {
        ids = build_brep_fixture(&block, 0);
        // The fixture's middle edge runs against the loop; run it along so the loop is sound.
        static_cast<face*>(block.items[ids.face].data)->direction[1] = 1;
    }
    void TearDown() override
    {
        free_gco_block(&block);
        tag_holes = 0;
        strip_voids = 0;
        strip_val = -1;
        remove_features = 0;
    }
    const face* the_face() const { return static_cast<const face*>(block.items[ids.face].data); }
    // A second copy of the sheet joins the solid's shell (its detail keeps one member);
    // returns the copy's ids.
    brep_fixture_ids add_second_sheet_face()
    {
        brep_fixture_ids second = build_brep_fixture(&block, 16);
        static_cast<face*>(block.items[second.face].data)->direction[1] = 1;
        brep* solid = static_cast<brep*>(block.items[ids.solid].data);
        const int32_t shell_faces[1] = {2};
        const int32_t face_ids[2] = {ids.face, second.face};
        block.items[ids.solid].data = create_bsolid(BREP_SHELLS, 1, 1, shell_faces, face_ids);
        free_brep(&solid);
        static_cast<detail*>(block.items[second.detail].data)->num_ents = 1;
        return second;
    }

    gco_block block{nullptr, 0, 0, 0};
    brep_fixture_ids ids = {};
};
