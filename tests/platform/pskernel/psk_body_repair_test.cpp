// Shell repair through PK_BODY_repair_shells: an inside-out cube is turned outward (volume of the
// cube, faces keeping their tags), a sound cube needs nothing, a dead body is refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"

TEST(ShellRepair, InsideOutCubeIsTurnedOutward)
{
    struct RepairCase {
        const char* name;
        bool inside_out;
        int status;
    };
    const RepairCase cases[] = {
        {"inside out", true, PSK_REPAIR_DONE},
        {"sound", false, PSK_REPAIR_NOTHING_TO_DO},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const double side = 0.01;
        CubeBody cube = make_cube(side);
        int ifail = 0;
        if (c.inside_out) NEGENT(&cube.body, &ifail);
        ASSERT_EQ(ifail, 0);
        PK_BODY_repair_shells_o_t options{0, 5607, 24590};
        PK_TOPOL_track_r_t tracking{0, nullptr};
        int status = 0;
        ASSERT_EQ(PK_BODY_repair_shells(cube.body, &options, &tracking, &status), 0);
        EXPECT_EQ(status, c.status);
        double area = 0, volume = 0;
        mass_of(cube.body, &area, &volume);
        EXPECT_NEAR(volume, side * side * side, 1e-12);
        EXPECT_NEAR(area, 6 * side * side, 1e-12);
        const std::vector<int> face_tags = entities_of(cube.body, PSK_CLASS_FACE);
        ASSERT_EQ(face_tags.size(), 6u);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(face_tags[k], cube.face(k));
    }
}

TEST(ShellRepair, DeadBodyIsRefused)
{
    psk_session_reset();
    PK_TOPOL_track_r_t tracking{0, nullptr};
    int status = -1;
    EXPECT_EQ(PK_BODY_repair_shells(4242, nullptr, &tracking, &status), PSK_DEAD_TAG);
    EXPECT_EQ(status, 0);
}
