// The session's own services: reals in the call log, and a session left to the process's end.
#include <gtest/gtest.h>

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

}  // namespace
