// The remove-features pass over the block on the triangular sheet solid of brep_fixture.h: a
// solid of one face keeps its features, open solids lose their inner domains face by face (or
// keep them while tagging), and honoured curvelist failures leave the solid untouched.
#include "brep/repair/feature_removal.h"

#include "brep/validate/solid_block_passes.h"
#include "brep/validate/sheet_solid_fixture.h"
#include "model/brep_fixture.h"
#include "model/progress_file.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FeatureRemoval : public SheetSolidTest {};

}  // namespace

TEST_F(FeatureRemoval, SingleFaceSolidsKeepTheirFeatures)
{
    remove_features = 1;
    EXPECT_EQ(remove_features_in_block(&block), 0);
    EXPECT_EQ(the_face()->ndom, 2);
}

TEST_F(FeatureRemoval, InnerDomainsAreRemovedOrTaggedAsHoles)
{
    // A second copy of the sheet gives the solid a shell of two faces, each with the vertex
    // loop at its first vertex (the origin) as second domain.
    brep_fixture_ids second = add_second_sheet_face();

    remove_features = 1;
    tag_holes = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(remove_features_in_block(&block), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(the_face()->ndom, 2);
    tag_holes = 0;
    EXPECT_EQ(remove_features_in_block(&block), 0);
    EXPECT_EQ(the_face()->ndom, 1);
    EXPECT_EQ(static_cast<const face*>(block.items[second.face].data)->ndom, 1);
    EXPECT_EQ(current_feature_detail, ids.detail);
    const detail* d = static_cast<const detail*>(block.items[ids.detail].data);
    EXPECT_EQ(d->num_ents, 2);
}

TEST_F(FeatureRemoval, HonouredCurvelistFailuresLeaveTheSolidUntouched)
{
    // The vertex loop on the plane gets no uv curve: the face's curvelist fails.
    add_second_sheet_face();
    remove_features = 1;
    setenv("QN_HONOUR_MFCL_ERRORS", "1", 1);
    FILE* stream = std::tmpfile();
    progress_stream = stream;
    testing::internal::CaptureStdout();
    remove_features_in_block(&block);
    testing::internal::GetCapturedStdout();
    unsetenv("QN_HONOUR_MFCL_ERRORS");
    progress_stream = nullptr;
    std::rewind(stream);
    std::string text(4096, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), stream));
    std::fclose(stream);
    EXPECT_EQ(the_face()->ndom, 2);
    EXPECT_NE(text.find("Error: failed make_face_curvelist 11\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: failed to remove_features from sol gco_id 12\n"), std::string::npos) << text;
}


#include "brep/validate/plate_fixture.h"
#include "model/assembly_records.h"

namespace {

TEST(FeatureRemovalOfClosedSolids, AHoledPlateInADetailIsReplacedByItsShrinkWrap)
{
    struct Case { int mode; int members; };
    const Case cases[] = {{0, 1}, {1, 2}};   // removed; or tagged: the plate stays, a point joins
    for (const Case& c : cases) {
        PlateModel m;
        const plate_ids ids = m.build_plate(PLATE_BLIND_HOLE, 4);
        const int32_t members[1] = {ids.solid};
        const int holder = m.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 1, members));
        m.block.items[ids.solid].header->state = 'g';
        remove_features = 1;
        tag_holes = c.mode;
        testing::internal::CaptureStdout();
        EXPECT_EQ(remove_features_in_block(&m.block), 0);
        testing::internal::GetCapturedStdout();
        const detail* d = static_cast<const detail*>(m.block.items[holder].data);
        ASSERT_EQ(d->num_ents, c.members) << c.mode;
        const int solid = d->items[0];
        if (c.mode == 0) {
            EXPECT_NE(solid, ids.solid);
            EXPECT_EQ(m.type_of(solid), GCO_BREP_CLOSED);
            EXPECT_NEAR(polygon_solid_volume(m.entries(), solid), PLATE_WIDTH * PLATE_DEPTH * PLATE_HEIGHT, 1e-9);
            EXPECT_LT(m.block.items[ids.solid].he_id, 0);
        } else {
            EXPECT_EQ(solid, ids.solid);
            EXPECT_EQ(m.type_of(d->items[1]), GCO_POINT);
        }
        remove_features = 0;
        tag_holes = 0;
        current_feature_detail = -1;
    }
}

}  // namespace
