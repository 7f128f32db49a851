// Pieces prepared with `brep_prep` on the open-solid and the separated-face roads: closed solids
// come back as one solid of their closed-form volume, open ones as one sheet of their faces' area;
// the sheet of a badly prepared piece whose split fails is dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/run_state.h"
#include "model/settings.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_open_body.h"
#include "psbody/ps_piece_preparation.h"
#include "psbody/ps_separated_faces.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

struct PreparedCase {
    std::string name;
    std::string solid;
    bool separated;  // the separated-face road, else the open-solid road
    bool open;       // the first face dropped
    double area_dropped;
};

PrimitiveCase prepared_primitive(const std::string& name)
{
    for (const PrimitiveCase& c : primitive_cases())
        if (c.name == name) return c;
    return primitive_cases()[0];
}

class PreparedPieces : public ::testing::TestWithParam<PreparedCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
    void TearDown() override { no_brep_prep = NO_BREP_PREP_ON; }
};

TEST_P(PreparedPieces, BodiesOfTheClosedForms)
{
    const PreparedCase& c = GetParam();
    const PrimitiveCase p = prepared_primitive(c.solid);
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(p, &solid), 0);
    if (c.open) open_solid_by_dropping_face(&solid, 0);
    no_brep_prep = 0;
    const int lists_before = psk_live_list_count();
    std::vector<int> tags(64, 0);
    int count = -1, made = 0, failed = 0;
    const int rc = c.separated ? create_body_from_separated_faces(solid.items, 0, tags.data(), &count, &made, &failed)
                               : create_open_solid_bodies_ps(solid.items, 0, tags.data(), &count, &made, &failed);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(count, 1);
    double area = 0, volume = 0;
    kernel_mass(tags[0], &area, &volume);
    const double expected_area = p.area - c.area_dropped;
    EXPECT_NEAR(area * 1e6, expected_area, 1e-6 * expected_area);
    if (!c.open) {
        EXPECT_EQ(kernel_body_type(tags[0]), 5601);
        EXPECT_NEAR(std::fabs(volume) * 1e9, p.volume, 1e-6 * p.volume);
    } else {
        EXPECT_EQ(kernel_body_type(tags[0]), 5602);
    }
    EXPECT_EQ(psk_live_list_count(), lists_before);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PreparedPieces,
    ::testing::Values(PreparedCase{"open_road_box_without_base", "box", false, true, 200},
                      PreparedCase{"open_road_closed_cylinder", "cylinder", false, false, 0},
                      PreparedCase{"open_road_closed_torus", "torus", false, false, 0},
                      PreparedCase{"separated_road_box", "box", true, false, 0},
                      PreparedCase{"separated_road_cylinder", "cylinder", true, false, 0},
                      PreparedCase{"separated_road_frustum", "frustum", true, false, 0},
                      PreparedCase{"separated_road_sphere", "sphere", true, false, 0}),
    [](const ::testing::TestParamInfo<PreparedCase>& info) { return info.param.name; });

// The sheet of a badly prepared piece is split; a split the kernel refuses is reported, flagged,
// and the sheet is not kept (deleted).
TEST(BadlyPreparedSheet, RefusedSplitDropsTheSheet)
{
    for (bool refused : {false, true}) {
        reset_body_builder_state();
        const int sheet = kernel_square_sheet(0, 0, 10);
        ASSERT_GT(sheet, 0);
        if (refused) {
            ASSERT_EQ(psk_fault_parse("SPLTEN@1=141"), 0);
        }
        error_count = 0;
        struct split_run {
            int sheet, result;
        } r{sheet, 0};
        const std::string text = capture_progress(
            [](void* p) {
                split_run* q = static_cast<split_run*>(p);
                q->result = split_badly_prepared_sheet_ps(q->sheet);
            },
            &r);
        psk_fault_clear();
        EXPECT_EQ(r.result, refused ? -1 : 0);
        EXPECT_EQ(error_count, refused ? 1 : 0);
        EXPECT_EQ(text.find("Error in preparation of open solid for Parasolid\n") != std::string::npos, refused) << text;
        EXPECT_EQ(kernel_body_type(sheet), refused ? 0 : 5602);
    }
}

}  // namespace
