// Fault injection and the call log: every rule kind reaches the routine's failure road, and the
// log records calls with their arguments.
#include <gtest/gtest.h>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"

namespace {

// The rule's call number counts from the session reset, not from the parse: the cube uses up calls
// 1 to 26, the loop's first pass is call 27 and succeeds, and its second is call 28 and gets 999.
TEST(Faults, NthCallOfAttgeoFailsWithNoEffect) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);  // 26 ATTGEO calls
  ASSERT_EQ(psk_fault_parse("ATTGEO@28=999"), 0);
  int face = cube.face(1), surface = 0, sense = 1, ifail = 0;
  double origin[3] = {0, 0, 0.5}, normal[3] = {0, 0, 1};
  CRPLSU(origin, normal, &surface, &ifail);
  for (int expected : {0, 999}) {
    ATTGEO(&face, &surface, &sense, &ifail);
    EXPECT_EQ(ifail, expected);
  }
  // The 27th call moved the top face to z = 0.5: the cube no longer checks clean.
  EXPECT_FALSE(check_faults(cube.body).empty());
  int n = 0;
  // Finding the name at position 0 is a prefix test; each matching line adds one, so exactly one
  // logged failure is expected.
  for (const std::string& line : psk_call_log()) n += line.rfind("ATTGEO ", 0) == 0 && line.find("-> 999") != std::string::npos;
  EXPECT_EQ(n, 1);
}

TEST(Faults, CrtobyStateRuleGivesStateAndFailingIdWithoutBody) {
  psk_session_reset();
  // The text after the equals sign reads as ifail 0, state 15113 and failing id 27. Since ifail
  // stays 0, a caller has to look at the state to notice the failure.
  ASSERT_EQ(psk_fault_parse("CRTOBY@1=0/15113:27"), 0);
  int kind = PSK_TOPOL_SOLID, lt = int_list({5006}), li = int_list({1}), lc = tag_list({0});
  int result = 0, state = 0, failing = 0, ifail = -1;
  CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(state, PSK_CRTOBY_BAD_LOOP);
  EXPECT_EQ(failing, 27);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(psk_live_body_count(), 0);
}

// The star makes the rule hit each call, so all three falling tolerances are refused.
TEST(Faults, EverySetlenRefusedGivesTheLadderInTheLog) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  ASSERT_EQ(psk_fault_parse("SETLEN@*=1043"), 0);
  // Drops the cube's own calls, so that the size and index checks below see just the three SETLEN
  // lines.
  psk_call_log_clear();
  int edge = cube.edge(0), list = 0, ifail = 0;
  for (double t : {5e-6, 3.75e-6, 3e-6}) {
    SETLEN(&edge, &t, &list, &ifail);
    EXPECT_EQ(ifail, PSK_BAD_TOLERANCE);
    EXPECT_EQ(list, 0);
  }
  ASSERT_EQ(psk_call_log().size(), 3u);
  EXPECT_EQ(psk_call_log()[1], "SETLEN " + std::to_string(edge) + " (3.75e-06) -> 1043");
  double out = 0;
  OUTLEN(&edge, &out, &ifail);
  // No refused call left a tolerance behind: the edge still reports the session precision.
  EXPECT_EQ(out, PSK_SESSION_PRECISION);
}

TEST(Faults, OverrideRunsTheRoutineAndReplacesItsCode) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  // With "ok:" the routine really runs and only its code is replaced. The second call, past the
  // rule, shows the routine's own answer for a cube with nothing to merge.
  ASSERT_EQ(psk_fault_parse("MERGEN@1=ok:0"), 0);
  int ifail = -1;
  MERGEN(&cube.body, &ifail);
  EXPECT_EQ(ifail, 0);
  MERGEN(&cube.body, &ifail);
  EXPECT_EQ(ifail, PSK_MERGE_NOTHING);
}

TEST(Faults, CheckRuleAddsFaultsOnNamedEntitiesWithPositions) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  // Entity numbers in a rule start at 1 while the fixture's start at 0, so edge3 is cube.edge(2)
  // and face1 is cube.face(0). The faults come back in the rule's order.
  ASSERT_EQ(psk_fault_parse("CHCKEN@1=faults:13818@edge3,13822@face1"), 0);
  auto faults = check_faults(cube.body);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0], std::make_pair(13818, cube.edge(2)));
  EXPECT_EQ(faults[1], std::make_pair(13822, cube.face(0)));
  EXPECT_TRUE(check_faults(cube.body).empty());  // only the first call
}

TEST(Faults, SewingFailureLeavesTheBodiesAsTheyWere) {
  psk_session_reset();
  std::vector<int> sheets = make_cube_sheets(0.01);
  ASSERT_EQ(psk_fault_parse("PK_BODY_sew_bodies@1=1041"), 0);
  int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
  PK_BODY_problem_group_t* problems = nullptr;
  EXPECT_EQ(PK_BODY_sew_bodies(6, sheets.data(), 1e-4, nullptr, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems,
                               &problems),
            PSK_BODIES_DONT_KNIT);
  EXPECT_EQ(n_sewn, 0);
  EXPECT_EQ(sewn, nullptr);
  // All six sheets must outlive the failure, because the next call sews the same tags.
  EXPECT_EQ(psk_live_body_count(), 6);
  // The second call sews.
  EXPECT_EQ(PK_BODY_sew_bodies(6, sheets.data(), 1e-4, nullptr, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems,
                               &problems),
            0);
  EXPECT_EQ(n_sewn, 1);
  PK_MEMORY_free(sewn);
  PK_MEMORY_free(unsewn);
  PK_MEMORY_free(problems);
}

TEST(Faults, RolsmkFailureAndPkMarksRoad) {
  psk_session_reset();
  ASSERT_EQ(psk_fault_parse("ROLSMK@1=1"), 0);
  int ifail = 0;
  ROLSMK(&ifail);
  EXPECT_EQ(ifail, 1);
  int mark = 0;
  ASSERT_EQ(PK_MARK_create(&mark), 0);
  CubeBody cube = make_cube(0.01);
  // Going to the mark doesn't use it up: each round returns to the empty state, then makes a new
  // cube for the next round to remove.
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(psk_live_body_count(), 1);
    ASSERT_EQ(PK_MARK_goto(mark), 0);
    EXPECT_EQ(psk_live_body_count(), 0);
    make_cube(0.01);
  }
  EXPECT_EQ(PK_MARK_goto(mark + 100000), PSK_BAD_MARK);
}

struct SyntaxCase {
  const char* text;
  int result;
};

// The good text joins three rules with semicolons. The bad ones lack a call number, give a letter
// for it, name an unknown entity kind, or have a stray character after the code.
TEST(Faults, RuleGrammarRejectsMalformedTextAndAddsNothing) {
  psk_session_reset();
  for (SyntaxCase c : {SyntaxCase{"ATTGEO@3=999; CRTOBY@1=0/15113:27; SETLEN@*=1043", 0}, SyntaxCase{"ATTGEO=999", -1},
                       SyntaxCase{"ATTGEO@x=1", -1}, SyntaxCase{"CHCKEN@1=faults:13818@lump2", -1},
                       SyntaxCase{"ATTGEO@1=9x", -1}})
    EXPECT_EQ(psk_fault_parse(c.text), c.result) << c.text;
  // The good text's rules are still in force; without this, ATTGEO@3 would fail the third of the
  // cube's ATTGEO calls.
  psk_fault_clear();
  CubeBody cube = make_cube(0.01);
  EXPECT_TRUE(check_faults(cube.body).empty());
}

// Every routine answers an injected ifail and makes nothing.
struct InjectCase {
  const char* routine;
  // A plain function pointer, which the table's lambdas convert to because they capture nothing.
  // Those with an output tag check that it is still 0.
  void (*call)(int* ifail);
};

TEST(Faults, InjectedIfailReachesEveryCreatorWithNoEffect) {
  static const InjectCase cases[] = {
      {"CRLIST", [](int* f) { int t = PSK_LIST_INT, l = 0; CRLIST(&t, &l, f); EXPECT_EQ(l, 0); }},
      {"CRCAPO", [](int* f) { double p[3] = {0, 0, 0}; int t = 0; CRCAPO(p, &t, f); EXPECT_EQ(t, 0); }},
      {"CRPLSU", [](int* f) { double p[3] = {0, 0, 0}, n[3] = {0, 0, 1}; int t = 0; CRPLSU(p, n, &t, f); EXPECT_EQ(t, 0); }},
      {"CRCYSO", [](int* f) { double p[3] = {0, 0, 0}, a[3] = {0, 0, 1}, r = 1, h = 1; int b = 0; CRCYSO(p, a, &r, &h, &b, f); EXPECT_EQ(b, 0); }},
      {"CRSPSO", [](int* f) { double p[3] = {0, 0, 0}, r = 1; int b = 0; CRSPSO(p, &r, &b, f); EXPECT_EQ(b, 0); }},
      {"CREASS", [](int* f) { int t = PSK_ASSEMBLY_TYPE, a = 0; CREASS(&t, &a, f); EXPECT_EQ(a, 0); }},
      {"ROLSMK", [](int* f) { ROLSMK(f); }},
      {"GETMOD", [](int* f) { int len = 4, p = 0; GETMOD(&len, "none", &p, f); EXPECT_EQ(p, 0); }},
      {"OUCOCU", [](int* f) { int c = 0, pts = 0, n = 0; double z[3] = {0, 0, 0}, t = 0; OUCOCU(&c, z, z, &t, &t, &t, &pts, &n, f); }},
  };
  for (const InjectCase& c : cases) {
    // Restarts the call count for each case, so that call 1 is the creator under test.
    psk_session_reset();
    PskFaultRule rule;
    rule.routine = c.routine;
    rule.call = 1;
    rule.ifail = 4242;
    psk_fault(rule);
    int ifail = 0;
    c.call(&ifail);
    EXPECT_EQ(ifail, 4242) << c.routine;
    EXPECT_EQ(psk_live_body_count(), 0) << c.routine;
  }
}

}  // namespace

// The call log stays bounded in a long run and keeps the latest calls, in order.
TEST(CallLog, LongRunKeepsItsLatestCallsWithinTheCapacity) {
  psk_session_reset();
  // Each pass logs two calls, so this makes 4 * capacity + 14 entries and overruns the log several
  // times.
  const int calls = static_cast<int>(PSK_CALL_LOG_CAPACITY) * 2 + 7;
  for (int i = 0; i < calls; ++i) {
    int list = 0, ifail = 0, type = PSK_LIST_INT;
    CRLIST(&type, &list, &ifail);
    DELENT(&list, &ifail);
  }
  const std::vector<std::string>& log = psk_call_log();
  EXPECT_LE(log.size(), PSK_CALL_LOG_CAPACITY);
  // The lower bound lets the log shed older entries in bulk, as long as half its capacity remains.
  EXPECT_GE(log.size(), PSK_CALL_LOG_CAPACITY / 2);
  ASSERT_GE(log.size(), 2u);
  // The last pass logged CRLIST and then DELENT, so these two must close the log in that order.
  EXPECT_EQ(0u, log[log.size() - 2].rfind("CRLIST", 0)) << log[log.size() - 2];
  EXPECT_EQ(0u, log.back().rfind("DELENT", 0)) << log.back();
  psk_call_log_clear();
  EXPECT_TRUE(psk_call_log().empty());
}
