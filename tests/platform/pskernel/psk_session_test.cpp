// The session's own services: reals in the call log, a session left to the process's end, and the
// compact parts of its records (tag lists, the one room for shape, geometry or position).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <BRep_Builder.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Vertex.hxx>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

namespace {

// The text "%.15g", "%.16g" or "%.17g" of the C library gives, the first that reads back.
std::string session_printf_round_trip(double x) {
  char buf[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  return buf;
}

// A real in the log reads back to the same double and is the C library's round-trip text: the
// same log line whatever does the formatting.
TEST(SessionLogText, RealsAreTheFirstOfPrintfsTextsThatReadBack) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-7, 3.75e-6, 1e6, 1e15, 1e16,
                                123456789012345678.0, 0.30000000000000004, 5e-324, DBL_MIN, DBL_MIN / 3, DBL_MAX,
                                -DBL_MAX, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::nextafter(1.0, 2.0),
                                std::nextafter(0.1, 0.0), 9.999999999999999e22, 4.35, 2.5e-5, 1.0e100};
  // Any bit pattern but NaN, and values of model size.
  std::mt19937_64 bits(20261217);
  for (int i = 0; i < 4000; ++i) {
    std::uint64_t pattern = bits();
    double x = 0.0;
    std::memcpy(&x, &pattern, sizeof x);
    if (!std::isnan(x)) values.push_back(x);
  }
  std::uniform_real_distribution<double> model(-1000.0, 1000.0);
  for (int i = 0; i < 4000; ++i) values.push_back(model(bits));
  std::string expected = "(";
  for (size_t i = 0; i < values.size(); ++i) expected += (i ? "," : "") + session_printf_round_trip(values[i]);
  expected += ")";
  EXPECT_EQ(psk_fmt_reals(values.data(), static_cast<int>(values.size())), expected);
  EXPECT_EQ(psk_fmt_reals(nullptr, 2), "(0,0)");
  EXPECT_EQ(psk_fmt_reals(values.data(), 0), "()");
  const int ints[] = {0, -1, 7, INT_MAX, INT_MIN, 15201};
  EXPECT_EQ(psk_fmt_ints(ints, 6), "(0,-1,7,2147483647,-2147483648,15201)");
  EXPECT_EQ(psk_fmt_ints(nullptr, 1), "(0)");
}

// With the log off, calls run as before and write nothing; turned on again, it writes again.
TEST(SessionLogText, LogTurnedOffWritesNothing) {
  psk_session_reset();
  psk_call_log_enable(false);
  CubeBody cube = make_cube(0.01);
  const double poles[] = {0, 0, 0, 1, 0, 0, 2, 1, 0}, knots[] = {0, 0, 0, 1, 1, 1};
  int dim = 3, order = 3, n_poles = 3, no_options = 0, curve = 0, ifail = -1;
  CRBSPC(&dim, &order, &n_poles, poles, knots, &no_options, nullptr, &curve, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_GT(curve, 0);
  EXPECT_GT(cube.body, 0);
  EXPECT_TRUE(psk_call_log().empty());
  EXPECT_EQ(psk_fmt_reals(poles, 3), "");
  psk_call_log_enable(true);
  CRBSPC(&dim, &order, &n_poles, poles, knots, &no_options, nullptr, &curve, &ifail);
  ASSERT_EQ(psk_call_log().size(), 1u);
  EXPECT_EQ(psk_call_log()[0], "CRBSPC 3 3 3 (0,0,0,1,0,0,2,1,0) -> 0 " + std::to_string(curve));
}

// A program that keeps its session at exit still passes the leak checker of a sanitized build
// (where the session is freed at exit all the same), and ends with its own exit code.
TEST(SessionAtExit, KeptSessionEndsCleanUnderTheLeakChecker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Spline faces realised and meshed: shapes that hold OCCT arrays.
        psk_session_reset();
        std::vector<int> sheets = make_cube_sheets(0.01, 0.0, 0.0, true);
        std::vector<PskFaceMesh> faces;
        std::vector<int> failed;
        int meshed = psk_tessellate_body(sheets[0], PskMeshParameters{}, &faces, &failed);
        psk_session_keep_at_exit();
        std::exit(meshed == 0 && !faces.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A record's tag list behaves as the vector it replaces, also across the step from the two tags
// held in place to a heap block and back: random edits of both, compared after every step, with
// copies and moves of either form (a journal copy of a record copies its lists).
TEST(RecordTagList, ActsAsAVectorAcrossInPlaceAndHeapForms) {
  std::mt19937 pick(20261218);
  PskTagList list;
  std::vector<int> want;
  const auto same = [&](const PskTagList& l, const std::vector<int>& v) {
    return l.size() == v.size() && std::equal(l.begin(), l.end(), v.begin()) && std::vector<int>(l) == v;
  };
  for (int step = 0; step < 4000; ++step) {
    const int value = static_cast<int>(pick() % 1000) - 500;
    switch (pick() % 9) {
      case 0:
      case 1:
      case 2:
        list.push_back(value);
        want.push_back(value);
        break;
      case 3:
        if (!want.empty()) {
          // A run in the middle goes, the rest closes up.
          const size_t first = pick() % want.size(), last = first + pick() % (want.size() - first + 1);
          list.erase(list.begin() + first, list.begin() + last);
          want.erase(want.begin() + static_cast<std::ptrdiff_t>(first), want.begin() + static_cast<std::ptrdiff_t>(last));
        }
        break;
      case 4: {
        PskTagList copy(list);
        list = PskTagList();
        ASSERT_TRUE(list.empty());
        list = copy;
        ASSERT_TRUE(same(copy, want));
        break;
      }
      case 5: {
        PskTagList moved(std::move(list));
        ASSERT_TRUE(same(moved, want));
        list = std::move(moved);
        break;
      }
      case 6:
        if (pick() % 4 == 0) {
          want.assign(pick() % 6, value);
          list = want;
        } else if (pick() % 3 == 0) {
          want.clear();
          list.clear();
        }
        break;
      case 7:
        list.reserve(pick() % 12);
        break;
      default:
        if (!want.empty()) {
          const size_t at = pick() % want.size();
          list[at] = value;
          want[at] = value;
        }
    }
    ASSERT_TRUE(same(list, want)) << "step " << step;
    if (!want.empty()) {
      ASSERT_EQ(list.front(), want.front());
      ASSERT_EQ(list.back(), want.back());
    }
  }
  const PskTagList pair = {7, 9}, three = {1, 2, 3};
  EXPECT_TRUE(same(pair, {7, 9}));
  EXPECT_TRUE(same(three, {1, 2, 3}));
}

// A record holds one of shape, curve, surface and position at a time: each setter replaces what
// was there, the other kinds read empty (null, the origin), and copies hold their own.
TEST(RecordPayload, HoldsOneKindAndAnswersEmptyForTheOthers) {
  PskRecord r;
  EXPECT_TRUE(r.shape().IsNull());
  EXPECT_TRUE(r.curve().IsNull());
  EXPECT_TRUE(r.surface().IsNull());
  EXPECT_EQ(std::vector<double>(r.xyz(), r.xyz() + 3), std::vector<double>({0, 0, 0}));

  const double at[3] = {1.5, -2.0, 3.25};
  std::copy(at, at + 3, r.edit_xyz());
  PskRecord point = r;
  EXPECT_EQ(std::vector<double>(point.xyz(), point.xyz() + 3), std::vector<double>(at, at + 3));
  EXPECT_TRUE(point.curve().IsNull());

  Handle(Geom_Curve) line = new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
  r.set_curve(line);
  EXPECT_EQ(r.curve().get(), line.get());
  EXPECT_EQ(r.xyz()[0], 0.0);
  EXPECT_EQ(point.xyz()[0], 1.5);  // the copy kept its own position

  Handle(Geom_Surface) plane = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  PskRecord curve = r;
  r.set_surface(plane);
  EXPECT_TRUE(r.curve().IsNull());
  EXPECT_EQ(r.surface().get(), plane.get());
  EXPECT_EQ(curve.curve().get(), line.get());

  TopoDS_Vertex vertex;
  BRep_Builder().MakeVertex(vertex, gp_Pnt(1, 2, 3), 1e-7);
  r.set_shape(vertex);
  EXPECT_TRUE(r.surface().IsNull());
  EXPECT_TRUE(r.shape().IsSame(vertex));
  curve = r;  // a copy over another kind
  EXPECT_TRUE(curve.curve().IsNull());
  EXPECT_TRUE(curve.shape().IsSame(vertex));
  r.set_shape(r.shape());  // set from itself
  EXPECT_TRUE(r.shape().IsSame(vertex));
  r = PskRecord();
  EXPECT_TRUE(r.shape().IsNull());
}

}  // namespace
