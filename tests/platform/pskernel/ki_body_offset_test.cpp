// Offsetting bodies through OFFABY: volumes and areas against the closed forms of an offset cube
// (faces moved out, edges rounded by quarter cylinders, corners by eighth spheres) and an offset
// sphere, the body tag kept, and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pskernel/psk_fixtures.h"

namespace {

constexpr double OFFSET_TEST_PI = 3.14159265358979323846;

struct OffsetCase {
    const char* name;
    bool cube;       // else a sphere
    double size;     // cube side or sphere radius
    double distance;
};

// Volume and area of a body grown by d: a cube of side a or a sphere of radius a.
void offset_closed_form(const OffsetCase& c, double* area, double* volume)
{
    const double a = c.size, d = c.distance;
    if (c.cube) {
        *volume = a * a * a + 6 * a * a * d + 3 * OFFSET_TEST_PI * d * d * a + 4.0 / 3.0 * OFFSET_TEST_PI * d * d * d;
        *area = 6 * a * a + 6 * OFFSET_TEST_PI * d * a + 4 * OFFSET_TEST_PI * d * d;
    } else {
        const double r = a + d;
        *volume = 4.0 / 3.0 * OFFSET_TEST_PI * r * r * r;
        *area = 4 * OFFSET_TEST_PI * r * r;
    }
}

}  // namespace

TEST(BodyOffset, OffsetSolidsMatchTheirClosedForms)
{
    const OffsetCase cases[] = {
        {"cube grown", true, 0.01, 0.002},
        {"sphere grown", false, 0.02, 0.005},
        {"sphere shrunk", false, 0.02, -0.005},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        int body = 0, ifail = 0, state = -1;
        if (c.cube) {
            body = make_cube(c.size).body;
        } else {
            const double centre[3] = {0.1, 0.0, -0.3};
            CRSPSO(centre, &c.size, &body, &ifail);
            ASSERT_EQ(ifail, 0);
        }
        OFFABY(&body, &c.distance, &state, &ifail);
        ASSERT_EQ(ifail, 0);
        EXPECT_EQ(state, 0);
        int type = 0;
        ENBYTY(&body, &type, &ifail);
        EXPECT_EQ(ifail, 0);
        EXPECT_EQ(type, PSK_BODY_SOLID);
        double area = 0, volume = 0, want_area = 0, want_volume = 0;
        mass_of(body, &area, &volume);
        offset_closed_form(c, &want_area, &want_volume);
        EXPECT_NEAR(volume, want_volume, 1e-6 * want_volume);
        EXPECT_NEAR(area, want_area, 1e-6 * want_area);
        EXPECT_TRUE(check_faults(body).empty());
    }
}

TEST(BodyOffset, RefusalsLeaveTheBodyAlone)
{
    struct RefusalCase {
        const char* name;
        bool dead_body;
        double distance;
        int ifail;
    };
    const RefusalCase cases[] = {
        {"zero distance", false, 0.0, 120},
        {"dead body", true, 0.001, 22},
        {"shrunk past nothing", false, -0.02, 157},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        CubeBody cube = make_cube(0.01);
        int body = cube.body, ifail = 0, state = 0;
        if (c.dead_body) delete_entity(body);
        OFFABY(&body, &c.distance, &state, &ifail);
        EXPECT_EQ(ifail, c.ifail);
        if (c.dead_body) continue;
        double area = 0, volume = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(volume, 1e-6, 1e-12);
        EXPECT_EQ(entities_of(body, PSK_CLASS_FACE).size(), 6u);
    }
}
