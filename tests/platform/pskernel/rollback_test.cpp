// Roll-back marks: the journal restores the records at the mark any number of times, also the
// attachments of geometry that enquiries about a curve's edge rely on.
#include <gtest/gtest.h>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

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

// A roll-back realises again only the bodies whose records it restores or removes: a body
// left alone since the mark keeps its realisation; a changed one is realised from the
// restored records; one made since the mark goes with its realisation.
TEST(Rollback, KeepsTheRealisationsOfBodiesItLeavesAlone) {
  psk_session_reset();
  CubeBody kept = make_cube(0.01);
  const double origin[3] = {0.1, 0, 0};
  CubeBody changed = make_cube(0.01, origin);
  const PskBodyCache* kept_before = psk_realise(kept.body);
  ASSERT_NE(kept_before, nullptr);
  ASSERT_NE(psk_realise(changed.body), nullptr);
  const TopoDS_Shape kept_shape = kept_before->shape;
  int ifail = 0;
  ROLSMK(&ifail);
  ASSERT_EQ(ifail, 0);
  NEGENT(&changed.body, &ifail);
  CubeBody made = make_cube(0.005);
  const PskBodyCache* changed_negated = psk_realise(changed.body);
  ASSERT_NE(changed_negated, nullptr);
  const TopoDS_Shape negated_shape = changed_negated->shape;
  ASSERT_NE(psk_realise(made.body), nullptr);
  double area = 0, volume = 0;
  mass_of(changed.body, &area, &volume);
  EXPECT_NEAR(volume, -1e-6, 1e-15);
  ROLBLM(&ifail);
  ASSERT_EQ(ifail, 0);
  const PskBodyCache* kept_after = psk_realise(kept.body);
  ASSERT_NE(kept_after, nullptr);
  EXPECT_TRUE(kept_after->shape.IsSame(kept_shape));
  const PskBodyCache* changed_after = psk_realise(changed.body);
  ASSERT_NE(changed_after, nullptr);
  EXPECT_FALSE(changed_after->shape.IsSame(negated_shape));
  mass_of(changed.body, &area, &volume);
  EXPECT_NEAR(volume, 1e-6, 1e-15);
  EXPECT_EQ(psk_realise(made.body), nullptr);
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

// A curve's range is its one edge's range: the edge is found again after a detach is rolled
// back, and not while the curve has no edge or two.
TEST(Rollback, CurveRangeFollowsItsEdgeThroughDetachAndRollBack) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  // The line of edge 0 (from (0, 0, 0) to (0.01, 0, 0)), parameter 0 at x = -0.002.
  const double start[3] = {-0.002, 0, 0}, along[3] = {1, 0, 0};
  int line = 0, ifail = 0, edge = cube.edge(0), other = cube.edge(1);
  CRLICU(start, along, &line, &ifail);
  ATTGEO(&edge, &line, nullptr, &ifail);
  ASSERT_EQ(ifail, 0);
  double t0 = 0, t1 = 0;
  ENCUPA(&line, &t0, &t1, &ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_NEAR(t0, 0.002, 1e-12);
  EXPECT_NEAR(t1, 0.012, 1e-12);
  ROLSMK(&ifail);
  DETGEO(&edge, &ifail);
  ENCUPA(&line, &t0, &t1, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_PARAMETER);  // a free unbounded line
  ROLBLM(&ifail);
  ENCUPA(&line, &t0, &t1, &ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_NEAR(t1 - t0, 0.01, 1e-12);
  ATTGEO(&other, &line, nullptr, &ifail);
  ENCUPA(&line, &t0, &t1, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_PARAMETER);  // two edges: no one range
}

}  // namespace
