// Shell repair through PK_BODY_repair_shells: an inside-out cube is turned outward (volume of the
// cube, faces keeping their tags), a sound cube needs nothing, a block with voids has each void
// turned to face into it, a dead body is refused.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <cmath>
#include <vector>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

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

namespace {

enum VoidSense { VOID_NONE, VOID_RIGHT, VOID_WRONG };  // wrong: the void's faces point into the material

}  // namespace

TEST(ShellRepair, VoidsFaceIntoThemselves)
{
    // A block of side 0.1 with a spherical void and a cubic void, each way round, in the
    // order the reader writes them: the outer shell first. The cube's corner is 0.06 or 0.045
    // from the block's: its box apart from the sphere's, or meeting it (the cube still clear of
    // the sphere: the corner is 0.026 from its centre).
    const double side = 0.1, radius = 0.02, cavity = 0.03, apart = 0.06, near = 0.045;
    struct VoidCase {
        const char* name;
        bool outer_inside_out;
        VoidSense sphere;
        VoidSense cube;
        double cube_corner;
        int status;
    };
    const VoidCase cases[] = {
        {"sphere void", false, VOID_RIGHT, VOID_NONE, apart, PSK_REPAIR_NOTHING_TO_DO},
        {"sphere void turned", false, VOID_WRONG, VOID_NONE, apart, PSK_REPAIR_DONE},
        {"two voids", false, VOID_RIGHT, VOID_RIGHT, apart, PSK_REPAIR_NOTHING_TO_DO},
        {"two voids, cube turned", false, VOID_RIGHT, VOID_WRONG, apart, PSK_REPAIR_DONE},
        {"two voids turned", false, VOID_WRONG, VOID_WRONG, apart, PSK_REPAIR_DONE},
        {"outer shell inside out", true, VOID_RIGHT, VOID_RIGHT, apart, PSK_REPAIR_DONE},
        {"two voids, boxes meeting", false, VOID_RIGHT, VOID_RIGHT, near, PSK_REPAIR_NOTHING_TO_DO},
        {"two voids, boxes meeting, cube turned", false, VOID_RIGHT, VOID_WRONG, near, PSK_REPAIR_DONE},
    };
    for (const VoidCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        BRep_Builder builder;
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        const TopoDS_Shell outer = BRepPrimAPI_MakeBox(side, side, side).Shell();
        builder.Add(solid, outer.Oriented(c.outer_inside_out ? TopAbs_REVERSED : TopAbs_FORWARD));
        double volume_expected = side * side * side;
        if (c.sphere != VOID_NONE) {
            const TopoDS_Shell ball = BRepPrimAPI_MakeSphere(gp_Pnt(0.03, 0.03, 0.03), radius).Shell();
            builder.Add(solid, ball.Oriented(c.sphere == VOID_RIGHT ? TopAbs_REVERSED : TopAbs_FORWARD));
            volume_expected -= 4.0 / 3.0 * M_PI * radius * radius * radius;
        }
        if (c.cube != VOID_NONE) {
            const TopoDS_Shell block = BRepPrimAPI_MakeBox(gp_Pnt(c.cube_corner, c.cube_corner, c.cube_corner), cavity, cavity, cavity).Shell();
            builder.Add(solid, block.Oriented(c.cube == VOID_RIGHT ? TopAbs_REVERSED : TopAbs_FORWARD));
            volume_expected -= cavity * cavity * cavity;
        }
        const int body = psk_import_shape(solid, PSK_BODY_SOLID);
        ASSERT_GT(body, 0);
        PK_BODY_repair_shells_o_t options{0, 5607, 24590};
        PK_TOPOL_track_r_t tracking{0, nullptr};
        int status = 0;
        ASSERT_EQ(PK_BODY_repair_shells(body, &options, &tracking, &status), 0);
        EXPECT_EQ(status, c.status);
        double area = 0, volume = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(volume, volume_expected, 1e-6 * volume_expected);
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
