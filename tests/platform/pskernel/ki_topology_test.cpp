// CRTOBY's combinatorial checks and the records it makes, and the connectivity enquiries.
#include <gtest/gtest.h>

#include "platform/pskernel/psk_fixtures.h"

namespace {

struct TopolCase {
  const char* name;
  int kind;
  std::vector<int> types;
  std::vector<int> ids;
  std::vector<std::vector<int>> childs;
  int state;
  int failing_id;
};

void PrintTo(const TopolCase& c, std::ostream* os) { *os << c.name; }

// A triangle sheet: body 1, shell 2, face 3, loop 4, edges 5-7, vertices 8-10.
TopolCase triangle(const char* name, int state, int failing) {
  return {name,
          PSK_TOPOL_SHEET,
          {5006, 5005, 5004, 5003, 5002, 5002, 5002, 5001, 5001, 5001},
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
          {{2}, {3}, {4}, {5, 6, 7}, {8, 9}, {9, 10}, {10, 8}, {}, {}, {}},
          state,
          failing};
}

std::vector<TopolCase> topology_cases() {
  std::vector<TopolCase> cases;
  cases.push_back(triangle("valid triangle sheet", PSK_CRTOBY_OK, 0));
  TopolCase c = triangle("body is not id 1", PSK_CRTOBY_BAD_BODY, 2);
  std::swap(c.types[0], c.types[1]);
  c.childs[0] = {3};
  c.childs[1] = {1};
  cases.push_back(c);
  c = triangle("repeated id", PSK_CRTOBY_DUPLICATE_ID, 9);
  c.ids[9] = 9;
  cases.push_back(c);
  c = triangle("undefined child", PSK_CRTOBY_UNDEFINED_CHILD, 11);
  c.childs[4] = {8, 11};
  cases.push_back(c);
  c = triangle("negative child outside a loop", PSK_CRTOBY_UNDEFINED_CHILD, -3);
  c.childs[1] = {-3};
  cases.push_back(c);
  c = triangle("repeated child", PSK_CRTOBY_DUPLICATE_CHILD, 5);
  c.childs[3] = {5, 5, 6, 7};
  cases.push_back(c);
  c = triangle("edge under a shell", PSK_CRTOBY_WRONG_CHILD, 2);
  c.childs[1] = {3, 5};
  cases.push_back(c);
  c = triangle("edge with three vertices", PSK_CRTOBY_MANY_CHILDREN, 5);
  c.childs[4] = {8, 9, 10};
  cases.push_back(c);
  c = triangle("loop without fins", PSK_CRTOBY_FEW_CHILDREN, 4);
  c.childs[3] = {};
  cases.push_back(c);
  c = triangle("fins that do not chain", PSK_CRTOBY_BAD_LOOP, 4);
  c.childs[3] = {5, -6, 7};
  cases.push_back(c);
  return cases;
}

class CrtobyStates : public ::testing::TestWithParam<TopolCase> {};

TEST_P(CrtobyStates, GivesStateAndFailingId) {
  psk_session_reset();
  const TopolCase& c = GetParam();
  std::vector<int> child_lists;
  for (const auto& ch : c.childs) child_lists.push_back(ch.empty() ? 0 : int_list(ch));
  int kind = c.kind, lt = int_list(c.types), li = int_list(c.ids), lc = tag_list(child_lists);
  int result = 0, state = 0, failing = 0, ifail = 0;
  CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(state, c.state);
  if (c.state == PSK_CRTOBY_OK) {
    EXPECT_EQ(read_tags(result).size(), c.types.size());
    EXPECT_EQ(psk_live_body_count(), 1);
  } else {
    EXPECT_EQ(failing, c.failing_id);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(psk_live_body_count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CrtobyStates, ::testing::ValuesIn(topology_cases()),
                         [](const ::testing::TestParamInfo<TopolCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Crtoby, CubeTagsAreInIdOrderAndEdgesHaveTwoFins) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  ASSERT_EQ(cube.tags.size(), 34u);
  for (size_t i = 1; i < cube.tags.size(); ++i) EXPECT_GT(cube.tags[i], cube.tags[i - 1]);
  int ifail = 0, list = 0, count = 0, types[20], n = 0, max = 20;
  ENENTY(&cube.body, &max, types, &n, &ifail);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(types[1], PSK_CLASS_BODY);
  EXPECT_EQ(types[2], PSK_BODY_SOLID);
  int cls = PSK_CLASS_FACE;
  IDCOEN(&cube.body, &cls, &list, &count, &ifail);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(read_tags(list), std::vector<int>(cube.tags.begin() + 2, cube.tags.begin() + 8));
  for (int e = 0; e < 12; ++e) {
    int edge = cube.edge(e), fins = 0, verts = 0, curves = 0;
    cls = PSK_CLASS_FIN;
    IDCOEN(&edge, &cls, &list, &fins, &ifail);
    EXPECT_EQ(fins, 2);
    cls = PSK_CLASS_VERTEX;
    IDCOEN(&edge, &cls, &list, &verts, &ifail);
    EXPECT_EQ(verts, 2);
    cls = PSK_CLASS_CURVE;
    IDCOEN(&edge, &cls, &list, &curves, &ifail);
    EXPECT_EQ(curves, 1);
  }
}

TEST(Entities, DeadTagsGive22AndListsLeakCountIsExact) {
  psk_session_reset();
  int dead = 12345, ifail = 0, type = 0;
  ENBYTY(&dead, &type, &ifail);
  EXPECT_EQ(ifail, PSK_DEAD_TAG);
  DELENT(&dead, &ifail);
  EXPECT_EQ(ifail, PSK_DEAD_TAG);
  int l = int_list({1, 2, 3});
  EXPECT_EQ(psk_live_list_count(), 1);
  int start = 3, n = 2, out[2];
  GTINLI(&l, &start, &n, out, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_PARAMETER);
  int other = int_list({4});
  CCLIST(&l, &other, &ifail);
  EXPECT_EQ(read_ints(l), (std::vector<int>{1, 2, 3, 4}));
  delete_entity(l);
  delete_entity(other);
  EXPECT_EQ(psk_live_list_count(), 0);
}

TEST(Entities, SetlenKeepsTheTagAndRefusesBelowPrecision) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  int edge = cube.edge(0), list = 0, ifail = 0;
  double tiny = 5e-8, good = 5e-6, out = 0;
  SETLEN(&edge, &tiny, &list, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_TOLERANCE);
  SETLEN(&edge, &good, &list, &ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(read_tags(list), std::vector<int>{edge});
  OUTLEN(&edge, &out, &ifail);
  EXPECT_EQ(out, good);
  int vertex = cube.vertex(3);
  OUTLEN(&vertex, &out, &ifail);
  EXPECT_EQ(out, PSK_SESSION_PRECISION);
}

}  // namespace
