// CRTSFA: trimmed sheets from projected curves, across a periodic seam, and the states that
// drive the caller's tolerance table.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pskernel/psk_fixtures.h"

namespace {

const double kR = 0.01, kH = 0.05;

// A quarter-turn band of a cylinder about z, from angle a0 to a1 (through the seam when a0 < 0),
// as four projected curves in loop order, the top and left ones given the wrong way round.
int quarter_band(double a0, double a1, int cylinder, double tol, int* ifail) {
  double c0[3] = {0, 0, 0}, c1[3] = {0, 0, kH}, z[3] = {0, 0, 1}, r = kR;
  int bottom = 0, top = 0, bottom_arc = 0, top_arc = 0;
  CRCICU(c0, z, &r, &bottom, ifail);
  CRCICU(c1, z, &r, &top, ifail);
  CRTRCU(&bottom, &a0, &a1, &bottom_arc, ifail);
  CRTRCU(&top, &a0, &a1, &top_arc, ifail);
  double p0[3], p1[3];
  ENPOPC(&bottom_arc, &a0, p0, ifail);
  ENPOPC(&bottom_arc, &a1, p1, ifail);
  int left = 0, right = 0, left_seg = 0, right_seg = 0;
  double zero = 0.0, h = kH;
  CRLICU(p0, z, &left, ifail);
  CRLICU(p1, z, &right, ifail);
  CRTRCU(&left, &zero, &h, &left_seg, ifail);
  CRTRCU(&right, &zero, &h, &right_seg, ifail);
  std::vector<int> sp;
  int option = 0, flag = 0;
  for (int c : {bottom_arc, right_seg, top_arc, left_seg}) {
    int list = 0;
    CRSPTC(&c, &cylinder, &tol, &option, &flag, &list, ifail);
    if (*ifail) return 0;
    sp.push_back(read_tags(list)[0]);
  }
  return tag_list({tag_list(sp)});
}

struct BandCase {
  const char* name;
  double a0, a1;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class TrimmedBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(TrimmedBand, HasItsExactArea) {
  psk_session_reset();
  double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1}, r = kR, tol = 1e-5, etol = 1e-5, ftol = 1e-5;
  int cylinder = 0, ifail = 0;
  CRCYSU(origin, z, &r, &cylinder, &ifail);
  int loops = quarter_band(GetParam().a0, GetParam().a1, cylinder, tol, &ifail);
  ASSERT_EQ(ifail, 0);
  int flag = 1, one = 1, token = 16303, body = 0, face = 0, state = 0;
  CRTSFA(&cylinder, &flag, &loops, &etol, &ftol, &one, &token, &body, &face, &state, &ifail);
  ASSERT_EQ(ifail, 0);
  ASSERT_EQ(state, PSK_CRTSFA_OK);
  EXPECT_GT(face, 0);
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  EXPECT_NEAR(area, kR * (GetParam().a1 - GetParam().a0) * kH, 1e-9);
  EXPECT_TRUE(check_faults(body).empty());
  int cls = PSK_CLASS_EDGE, list = 0, count = 0;
  IDCOEN(&face, &cls, &list, &count, &ifail);
  EXPECT_EQ(count, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimmedBand,
                         ::testing::Values(BandCase{"inside_the_period", 0.5, 0.5 + M_PI / 2},
                                           BandCase{"across_the_seam", -M_PI / 4, M_PI / 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crtsfa, StatesForGapsTinyLoopsAndBadSurfaces) {
  psk_session_reset();
  double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1}, r = kR, tol = 1e-5, ftol = 1e-5;
  int cylinder = 0, ifail = 0;
  CRCYSU(origin, z, &r, &cylinder, &ifail);
  int loops = quarter_band(0.5, 2.0, cylinder, tol, &ifail);
  int flag = 1, one = 1, token = 16303, body = 0, face = 0, state = 0;
  // An edge tolerance far below the loop's size but with curves that meet: fine; a huge one
  // makes the loop shorter than the tolerance: redundant.
  double huge = 1.0;
  CRTSFA(&cylinder, &flag, &loops, &huge, &ftol, &one, &token, &body, &face, &state, &ifail);
  EXPECT_EQ(state, PSK_CRTSFA_REDUNDANT);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(body, 0);
  // A loop with one side missing leaves a gap of the band's height.
  std::vector<int> curves = read_tags(read_tags(loops)[0]);
  int open = tag_list({tag_list({curves[0], curves[1], curves[2]})});
  double etol = 1e-5;
  CRTSFA(&cylinder, &flag, &open, &etol, &ftol, &one, &token, &body, &face, &state, &ifail);
  EXPECT_EQ(state, PSK_CRTSFA_GAP);
  EXPECT_EQ(ifail, PSK_UNSUITABLE_LOOP);
  int not_surface = curves[0];
  CRTSFA(&not_surface, &flag, &loops, &etol, &ftol, &one, &token, &body, &face, &state, &ifail);
  EXPECT_EQ(ifail, PSK_BAD_SURFACE);
  EXPECT_EQ(psk_live_body_count(), 0);
}

}  // namespace
