// MERGEN over bodies with redundant topology: two cubes united face to face leave coplanar face
// pairs and collinear edge pairs that merge into the faces and edges of one box (closed form:
// 6 faces, 12 edges, the volume and area of the box); the two halves of a split cylinder side
// merge back into one face; the halves of a split sphere stay apart; a body with nothing to
// merge answers 48.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pskernel/psk_fixtures.h"

TEST(Merge, UnitedCubesMergeIntoOneBox)
{
    psk_session_reset();
    const double side = 0.01, next_origin[3] = {side, 0, 0};
    CubeBody left = make_cube(side), right = make_cube(side, next_origin);
    int tools = tag_list({right.body}), result = 0, count = 0, ifail = 0;
    UNIBYS(&left.body, &tools, &result, &count, &ifail);
    ASSERT_EQ(ifail, 0);
    ASSERT_EQ(count, 1);
    const int body = read_tags(result)[0];
    delete_entity(result);
    const std::vector<int> pieces = entities_of(body, PSK_CLASS_FACE);
    ASSERT_GT(pieces.size(), 6u);

    MERGEN(&body, &ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(entities_of(body, PSK_CLASS_FACE).size(), 6u);
    EXPECT_EQ(entities_of(body, PSK_CLASS_EDGE).size(), 12u);
    EXPECT_EQ(entities_of(body, PSK_CLASS_VERTEX).size(), 8u);
    double area = 0, volume = 0;
    mass_of(body, &area, &volume);
    EXPECT_NEAR(volume, 2 * side * side * side, 1e-12);
    EXPECT_NEAR(area, 10 * side * side, 1e-12);
    EXPECT_TRUE(check_faults(body).empty());
    // Each merged face carries the tag of one of its pieces: no tag of the result is new.
    for (int f : entities_of(body, PSK_CLASS_FACE))
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), f), pieces.end()) << f;

    MERGEN(&body, &ifail);
    EXPECT_EQ(ifail, 48);
}

TEST(Merge, NothingToMergeLeavesTheBodyAndAnswers48)
{
    psk_session_reset();
    CubeBody cube = make_cube(0.01);
    int ifail = 0;
    MERGEN(&cube.body, &ifail);
    EXPECT_EQ(ifail, 48);
    const std::vector<int> faces = entities_of(cube.body, PSK_CLASS_FACE);
    ASSERT_EQ(faces.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(faces[k], cube.face(k));
    int dead = cube.body + 100000;
    MERGEN(&dead, &ifail);
    EXPECT_EQ(ifail, 22);
}

TEST(Merge, SplitCylinderSideMergesBackAndSphereHalvesStayApart)
{
    constexpr double pi = 3.14159265358979323846;
    struct MergeSplitCase {
        const char* name;
        bool sphere;
        int merged_ifail;
        int faces_after;
    };
    const MergeSplitCase cases[] = {{"cylinder", false, 0, 3}, {"sphere", true, 48, 2}};
    const double r = 0.01, h = 0.03, origin[3] = {0.1, 0.2, 0.3}, axis[3] = {0, 0, 1};
    for (const MergeSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        int body = 0, ifail = 0, added = 0;
        if (c.sphere)
            CRSPSO(origin, &r, &body, &ifail);
        else
            CRCYSO(origin, axis, &r, &h, &body, &ifail);
        ASSERT_EQ(ifail, 0);
        SPLTEN(&body, &added, &ifail);
        ASSERT_EQ(ifail, 0);
        ASSERT_EQ(added, 1);
        const std::vector<int> pieces = entities_of(body, PSK_CLASS_FACE);

        MERGEN(&body, &ifail);
        EXPECT_EQ(ifail, c.merged_ifail);
        const std::vector<int> faces = entities_of(body, PSK_CLASS_FACE);
        EXPECT_EQ(faces.size(), static_cast<size_t>(c.faces_after));
        for (int f : faces) EXPECT_NE(std::find(pieces.begin(), pieces.end(), f), pieces.end()) << f;
        const double want_area = c.sphere ? 4 * pi * r * r : 2 * pi * r * (r + h);
        const double want_volume = c.sphere ? 4.0 / 3.0 * pi * r * r * r : pi * r * r * h;
        double area = 0, volume = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(volume, want_volume, 1e-6 * want_volume);
        EXPECT_NEAR(area, want_area, 1e-6 * want_area);
        EXPECT_TRUE(check_faults(body).empty());
    }
}
