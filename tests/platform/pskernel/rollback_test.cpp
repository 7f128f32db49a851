// Roll-back marks: the journal restores the records at the mark any number of times.
#include <gtest/gtest.h>

#include "platform/pskernel/psk_fixtures.h"

namespace {

TEST(Rollback, SameMarkThreeTimesRestoresTheSameBodies) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  int ifail = 0;
  ROLSMK(&ifail);
  ASSERT_EQ(ifail, 0);
  for (int round = 0; round < 3; ++round) {
    // Change the body, make another, and give an edge a new tolerance.
    NEGENT(&cube.body, &ifail);
    CubeBody other = make_cube(0.005);
    int edge = cube.edge(2), list = 0;
    double tol = 1e-5;
    SETLEN(&edge, &tol, &list, &ifail);
    EXPECT_EQ(psk_live_body_count(), 2);
    ROLBLM(&ifail);
    ASSERT_EQ(ifail, 0);
    EXPECT_EQ(psk_live_body_count(), 1);
    int type = 0;
    ENBYTY(&other.body, &type, &ifail);
    EXPECT_EQ(ifail, PSK_DEAD_TAG);
    double out = 0, area = 0, volume = 0;
    OUTLEN(&edge, &out, &ifail);
    EXPECT_EQ(out, PSK_SESSION_PRECISION);
    mass_of(cube.body, &area, &volume);
    EXPECT_NEAR(volume, 1e-6, 1e-15);
    EXPECT_TRUE(check_faults(cube.body).empty());
  }
}

TEST(Rollback, WithoutMarkGivesOneAndTagsAreNeverReused) {
  psk_session_reset();
  int ifail = 0;
  ROLBLM(&ifail);
  EXPECT_EQ(ifail, PSK_ROLLBACK_NO_MARK);
  ROLSMK(&ifail);
  int l = int_list({1});
  ROLBLM(&ifail);
  int l2 = int_list({2});
  EXPECT_GT(l2, l);
  int n = 0;
  COLIST(&l, &n, &ifail);
  EXPECT_EQ(ifail, PSK_DEAD_TAG);
}

TEST(Rollback, AttributeDefinitionsSurvive) {
  psk_session_reset();
  int ifail = 0;
  ROLSMK(&ifail);
  int cls = int_list({PSK_ATTCLASS_SINGLE}), owners = int_list({PSK_CLASS_FACE}), fields = int_list({PSK_FIELD_INT});
  int keys[3] = {PSK_ATTKEY_CLASS, PSK_ATTKEY_OWNERS, PSK_ATTKEY_FIELDS}, lists[3] = {cls, owners, fields}, nk = 3;
  int def = 0, len = 12;
  CRATDF(&len, "XT_ENTITY_ID", &nk, keys, lists, &def, &ifail);
  ASSERT_EQ(ifail, 0);
  ROLBLM(&ifail);
  int found = 0;
  ENDFNM(&len, "XT_ENTITY_ID", &found, &ifail);
  EXPECT_EQ(found, def);
}

}  // namespace
