// SIMPEN over one-face sheets on flat bilinear B-spline patches: every face takes a plane, the
// area (side squared) and the outward side stay (the sheets sew into the cube, not inside out), and
// a body of planes has nothing to simplify.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/pk_functions.h"

TEST(Simplify, FlatSplineFacesBecomePlanes)
{
    struct SimplifyCase {
        const char* name;
        bool spline_faces;
        int simplified;
    };
    const SimplifyCase cases[] = {{"flat spline patches", true, 1}, {"planes already", false, 0}};
    for (const SimplifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const double side = 0.01;
        std::vector<int> sheets = make_cube_sheets(side, 0.0, 0.0, c.spline_faces);
        ASSERT_EQ(sheets.size(), 6u);
        for (int sheet : sheets) {
            double area_before = 0, area_after = 0, volume = 0;
            mass_of(sheet, &area_before, &volume);
            int option = 13681, count = -1, ifail = 0;
            SIMPEN(&sheet, &option, &count, &ifail);
            EXPECT_EQ(ifail, 0);
            EXPECT_EQ(count, c.simplified);
            mass_of(sheet, &area_after, &volume);
            EXPECT_NEAR(area_after, side * side, 1e-12);
            EXPECT_NEAR(area_after, area_before, 1e-12);
            // Simplified once, nothing is left to simplify.
            SIMPEN(&sheet, &option, &count, &ifail);
            EXPECT_EQ(count, 0);
        }
        // The planes keep the side that was outward: the sheets sew into the cube, not inside out.
        int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
        PK_BODY_problem_group_t* problems = nullptr;
        ASSERT_EQ(PK_BODY_sew_bodies(6, sheets.data(), 1e-6, nullptr, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems,
                                     &problems),
                  0);
        ASSERT_EQ(n_sewn, 1);
        double area = 0, volume = 0;
        mass_of(sewn[0], &area, &volume);
        EXPECT_NEAR(volume, side * side * side, 1e-12);
        for (void* array : {static_cast<void*>(sewn), static_cast<void*>(unsewn), static_cast<void*>(problems)})
            PK_MEMORY_free(array);
    }
}
