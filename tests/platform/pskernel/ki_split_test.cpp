// SPLTEN: the side of a cylinder (closed round its axis) is split into two open faces and the
// solid keeps its volume pi r^2 h and area; a sphere's one face splits too; a cube has nothing
// closed and stays as it is.
#include <gtest/gtest.h>

#include "platform/pskernel/psk_fixtures.h"

namespace {

constexpr double SPLIT_TEST_PI = 3.14159265358979323846;

int split_test_face_count(int body) { return static_cast<int>(entities_of(body, PSK_CLASS_FACE).size()); }

}  // namespace

TEST(SplitClosedFaces, ClosedFacesSplitAndTheSolidStaysWhole)
{
    enum SplitShape { CYLINDER, SPHERE, CUBE };
    struct SplitCase {
        const char* name;
        SplitShape shape;
        int added_faces;
    };
    const SplitCase cases[] = {{"cylinder", CYLINDER, 1}, {"sphere", SPHERE, 1}, {"cube", CUBE, 0}};
    const double r = 0.01, h = 0.03, origin[3] = {0.1, 0.2, 0.3}, axis[3] = {0, 0, 1};
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        int body = 0, ifail = 0;
        double want_area = 0, want_volume = 0;
        if (c.shape == CYLINDER) {
            CRCYSO(origin, axis, &r, &h, &body, &ifail);
            want_area = 2 * SPLIT_TEST_PI * r * (r + h);
            want_volume = SPLIT_TEST_PI * r * r * h;
        } else if (c.shape == SPHERE) {
            CRSPSO(origin, &r, &body, &ifail);
            want_area = 4 * SPLIT_TEST_PI * r * r;
            want_volume = 4.0 / 3.0 * SPLIT_TEST_PI * r * r * r;
        } else {
            body = make_cube(r).body;
            want_area = 6 * r * r;
            want_volume = r * r * r;
        }
        ASSERT_EQ(ifail, 0);
        const int faces_before = split_test_face_count(body);
        int count = -1;
        SPLTEN(&body, &count, &ifail);
        EXPECT_EQ(ifail, 0);
        EXPECT_EQ(count, c.added_faces);
        EXPECT_EQ(split_test_face_count(body), faces_before + c.added_faces);
        double area = 0, volume = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(volume, want_volume, 1e-6 * want_volume);
        EXPECT_NEAR(area, want_area, 1e-6 * want_area);
        EXPECT_TRUE(check_faults(body).empty());
    }
}
