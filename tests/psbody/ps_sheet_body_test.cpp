// Sheet bodies from free surfaces with their monikers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/settings.h"
#include "model/surface_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_sheet_body.h"
#include "psbody_fixture.h"

namespace {

// Turns single surface entities into kernel bodies and checks both outcomes: a sphere yields a
// sheet body with its attributes, a plane reports success but yields no body. Each case puts one
// surface into an EntryBlock and passes its id. The last test calls the identifier generator on
// its own.
TEST(SheetBodies, SphereSurfaceBecomesSheetWithMonikers)
{
    reset_body_builder_state();
    EntryBlock b;
    const double p[3] = {0, 0, 0}, ref[3] = {1, 0, 0}, ax[3] = {0, 0, 1};
    int id = b.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 20.0, p, ref, ax), 77);
    int body = 0;
    EXPECT_EQ(create_sheet_body_from_surface(b.items(), id, &body), 0);
    ASSERT_GT(body, 0);
    int type = 0;
    ASSERT_EQ(PK_BODY_ask_type(body, &type), 0);
    EXPECT_EQ(type, 5602);
    // The GUID table: "{" + 36-character UUID + "}" then the application name.
    int n = 0, *attribs = nullptr;
    ASSERT_EQ(PK_ENTITY_ask_attribs(body, ps_guid_table_attdef, &n, &attribs), 0);
    EXPECT_EQ(n, 1);
    PK_MEMORY_free(attribs);
    int nfaces = 0, *faces = nullptr;
    ASSERT_EQ(PK_BODY_ask_faces(body, &nfaces, &faces), 0);
    ASSERT_EQ(nfaces, 1);
    // The count of the body query is cleared, so a stale 1 cannot satisfy the check on the face.
    n = 0;
    ASSERT_EQ(PK_ENTITY_ask_attribs(faces[0], ps_moniker_data_attdef, &n, &attribs), 0);
    EXPECT_GE(n, 1);
    PK_MEMORY_free(attribs);
    PK_MEMORY_free(faces);
}

TEST(SheetBodies, PlaneGivesNoBody)
{
    reset_body_builder_state();
    EntryBlock b;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    int id = b.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    int body = 0;
    // A plane is no error: the result is 0 and only the body value, still 0, tells that nothing
    // was made.
    EXPECT_EQ(create_sheet_body_from_surface(b.items(), id, &body), 0);
    EXPECT_EQ(body, 0);
}

TEST(Monikers, UuidsAreRandomVersion4LowerCase)
{
    char* a = create_moniker_uuid();
    char* c = create_moniker_uuid();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    std::string s(a);
    EXPECT_EQ(s.size(), 36u);
    for (size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(s[i], '-');
        else
            EXPECT_TRUE((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f')) << s;
    }
    // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version digit; index 19 opens
    // the fourth, whose top two bits are 10, hence 8, 9, a or b.
    EXPECT_EQ(s[14], '4');
    EXPECT_TRUE(s[19] == '8' || s[19] == '9' || s[19] == 'a' || s[19] == 'b');
    EXPECT_STRNE(a, c);
    // The strings belong to the caller and are released with free.
    std::free(a);
    std::free(c);
}

}  // namespace
