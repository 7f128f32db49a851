// CRTOBY's combinatorial checks and the records it makes, and the connectivity enquiries.
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "platform/pskernel/psk_fixtures.h"

namespace {

// One CRTOBY input and its expected answer. types, ids and childs run in parallel: childs[i] holds
// the ids of the children of entity ids[i]. A negative child id in a loop means the edge is run
// backwards. failing_id is 0 where CRTOBY_OK is expected.
struct TopolCase {
  const char* name;
  int kind;
  std::vector<int> types;
  std::vector<int> ids;
  std::vector<std::vector<int>> childs;
  int state;
  int failing_id;
};

// googletest finds this overload by argument-dependent lookup, so a failing case prints its name
// instead of raw bytes.
void PrintTo(const TopolCase& c, std::ostream* os) { *os << c.name; }

// A triangle sheet: body 1, shell 2, face 3, loop 4, edges 5-7, vertices 8-10.
TopolCase triangle(const char* name, int state, int failing) {
  // Each edge lists its start vertex, then its end, so the loop closes as 8-9, 9-10, 10-8. The
  // failing cases each disturb this valid base.
  return {name,
          PSK_TOPOL_SHEET,
          {5006, 5005, 5004, 5003, 5002, 5002, 5002, 5001, 5001, 5001},
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
          {{2}, {3}, {4}, {5, 6, 7}, {8, 9}, {9, 10}, {10, 8}, {}, {}, {}},
          state,
          failing};
}

// Two triangles of a sheet that share `shared` (vertex 8, or edge 5 run the other way in the
// second loop), each face in a shell of its own (`one_shell` puts both faces in shell 2):
// body 1, shells 2 and 11, faces 3 and 12, loops 4 and 13.
TopolCase two_triangles(const char* name, bool share_edge, bool one_shell, int state, int failing) {
  // The first face keeps the triangle's ten entries; the second face's entries are appended to all
  // three arrays in step.
  TopolCase c = triangle(name, state, failing);
  c.childs[0] = one_shell ? std::vector<int>{2} : std::vector<int>{2, 11};
  if (one_shell) c.childs[1] = {3, 12};
  std::vector<int> types = {5004, 5003, 5002, 5002, 5001};
  std::vector<int> ids = {12, 13, 15, 16, 17};
  std::vector<std::vector<int>> childs = {{13}, {}, {8, 17}, {17, 9}, {}};
  // With the shared edge, loop 13 runs -5 (9 to 8), 15 (8 to 17), 16 (17 to 9), so it closes while
  // using edge 5 in the opposite sense to loop 4.
  childs[1] = share_edge ? std::vector<int>{-5, 15, 16} : std::vector<int>{15, 16, 14};
  if (!share_edge) {
    // Edges 15 (8-17), 16 (17-18) and 14 (18-8) round vertex 8 alone.
    childs[3] = {17, 18};
    types.insert(types.end(), {5002, 5001});
    ids.insert(ids.end(), {14, 18});
    childs.push_back({18, 8});
    childs.push_back({});
  }
  // Shell 11 is described only when the body lists it as a child; otherwise shell 2 already owns
  // face 12.
  if (!one_shell) {
    types.push_back(5005);
    ids.push_back(11);
    childs.push_back({12});
  }
  c.types.insert(c.types.end(), types.begin(), types.end());
  c.ids.insert(c.ids.end(), ids.begin(), ids.end());
  c.childs.insert(c.childs.end(), childs.begin(), childs.end());
  return c;
}

// The same description with every id k but the body's numbered k * 100003: ids far apart.
TopolCase spread_ids(TopolCase c) {
  // The body must stay 1, or CRTOBY would answer BAD_BODY before the check under test. The largest
  // id, 18, becomes 1800054, which still fits an int.
  auto spread = [](int id) { return id == 1 ? 1 : id * 100003; };
  for (int& id : c.ids) id = spread(id);
  // The sign is a direction, not part of the id, so -5 becomes -500015 and still refers to edge 5.
  for (auto& ch : c.childs)
    for (int& id : ch) id = id < 0 ? -spread(-id) : spread(id);
  if (c.failing_id) c.failing_id = spread(c.failing_id);
  return c;
}

std::vector<TopolCase> topology_cases() {
  std::vector<TopolCase> cases;
  cases.push_back(triangle("valid triangle sheet", PSK_CRTOBY_OK, 0));
  // Types and children are swapped together, so body 2 owns shell 1 and shell 1 owns face 3: the
  // hierarchy holds and only the numbering is wrong.
  TopolCase c = triangle("body is not id 1", PSK_CRTOBY_BAD_BODY, 2);
  std::swap(c.types[0], c.types[1]);
  c.childs[0] = {3};
  c.childs[1] = {1};
  cases.push_back(c);
  // Id 10 is now undefined too, though edges 6 and 7 still name it; the expected state shows that
  // the duplicate is reported first.
  c = triangle("repeated id", PSK_CRTOBY_DUPLICATE_ID, 9);
  c.ids[9] = 9;
  cases.push_back(c);
  c = triangle("undefined child", PSK_CRTOBY_UNDEFINED_CHILD, 11);
  c.childs[4] = {8, 11};
  cases.push_back(c);
  // Face 3 exists, but a minus sign is accepted only under a loop. The failing id comes back with
  // its sign.
  c = triangle("negative child outside a loop", PSK_CRTOBY_UNDEFINED_CHILD, -3);
  c.childs[1] = {-3};
  cases.push_back(c);
  c = triangle("repeated child", PSK_CRTOBY_DUPLICATE_CHILD, 5);
  c.childs[3] = {5, 5, 6, 7};
  cases.push_back(c);
  // The id reported is the parent's, shell 2, not that of the misplaced edge 5.
  c = triangle("edge under a shell", PSK_CRTOBY_WRONG_CHILD, 2);
  c.childs[1] = {3, 5};
  cases.push_back(c);
  c = triangle("edge with three vertices", PSK_CRTOBY_MANY_CHILDREN, 5);
  c.childs[4] = {8, 9, 10};
  cases.push_back(c);
  c = triangle("loop without fins", PSK_CRTOBY_FEW_CHILDREN, 4);
  c.childs[3] = {};
  cases.push_back(c);
  // Edge 5 ends at vertex 9, but edge 6 reversed starts at 10, so the chain breaks there.
  c = triangle("fins that do not chain", PSK_CRTOBY_BAD_LOOP, 4);
  c.childs[3] = {5, -6, 7};
  cases.push_back(c);
  cases.push_back(two_triangles("faces sharing an edge in one shell", true, true, PSK_CRTOBY_OK, 0));
  cases.push_back(two_triangles("faces sharing an edge in two shells", true, false, PSK_CRTOBY_CONNECTED_SHELLS, 5));
  cases.push_back(two_triangles("faces of one shell that meet at a vertex only", false, true, PSK_CRTOBY_DISJOINT_SHELL, 2));
  cases.push_back(two_triangles("two shells that meet at a vertex", false, false, PSK_CRTOBY_NON_MANIFOLD, 8));
  // The same checks where the ids are too far apart to index a table.
  static std::deque<std::string> spread_names;
  // n is fixed before the loop because the body appends to cases; the 14 cases become 28.
  for (size_t k = 0, n = cases.size(); k < n; ++k) {
    c = spread_ids(cases[k]);
    // A case keeps only a char pointer, so the string must outlive this function and never move:
    // the deque is static, and push_back leaves its existing elements in place.
    spread_names.push_back(std::string(cases[k].name) + ", ids far apart");
    c.name = spread_names.back().c_str();
    cases.push_back(c);
  }
  return cases;
}

class CrtobyStates : public ::testing::TestWithParam<TopolCase> {};

TEST_P(CrtobyStates, GivesStateAndFailingId) {
  psk_session_reset();
  const TopolCase& c = GetParam();
  std::vector<int> child_lists;
  // An entity without children is passed as tag 0 in place of an empty list.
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
    // A refused description must leave no partly built body behind.
    EXPECT_EQ(psk_live_body_count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CrtobyStates, ::testing::ValuesIn(topology_cases()),
                         [](const ::testing::TestParamInfo<TopolCase>& info) {
                           // googletest accepts only letters, digits and underscores in these
                           // names and needs them unique, so case names must still differ after
                           // the replacement.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Crtoby, CubeTagsAreInIdOrderAndEdgesHaveTwoFins) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  // 34 is 1 body, 1 shell, 6 faces, 6 loops, 12 edges and 8 vertices.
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
  // The faces hold places 2 to 7 of the tags, after the body and the shell, and the enquiry
  // returns them in that same order.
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
  // Two entries from place 3 run past the end of a three-entry list, so the whole request is
  // refused.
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
  // The session precision, 1e-7, lies between the two values: 5e-8 is refused and 5e-6 is
  // accepted.
  double tiny = 5e-8, good = 5e-6, out = 0;
  SETLEN(&edge, &tiny, &list, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_TOLERANCE);
  SETLEN(&edge, &good, &list, &ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(read_tags(list), std::vector<int>{edge});
  OUTLEN(&edge, &out, &ifail);
  EXPECT_EQ(out, good);
  // A vertex that was given no tolerance of its own answers with the session precision.
  int vertex = cube.vertex(3);
  OUTLEN(&vertex, &out, &ifail);
  EXPECT_EQ(out, PSK_SESSION_PRECISION);
}

}  // namespace
