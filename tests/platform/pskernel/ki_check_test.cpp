// Checks and measures on real geometry: the explicit-topology cube, tolerance faults and their
// cure by SETLEN, inside-out bodies.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/pskernel/psk_fixtures.h"

namespace {

// Builds cubes from explicit topology and compares what the body check and the mass measurement
// report with figures known in advance. Each test resets the session, makes its cube and reads the
// faults as pairs of code and entity tag. The fault tests then spoil one thing, such as a face
// position, a vertex position, the body's orientation or a face's surface, and expect that fault
// to be named. Where a cure exists it is applied to the same body, which is then checked or
// measured again.
struct CubeCase {
  const char* name;
  double side;
  std::vector<int> reversed_faces;
};

void PrintTo(const CubeCase& c, std::ostream* os) { *os << c.name; }

class CubeChecks : public ::testing::TestWithParam<CubeCase> {};

TEST_P(CubeChecks, CleanWithExactVolumeAndArea) {
  psk_session_reset();
  const CubeCase& c = GetParam();
  const double origin[3] = {0.1, -0.2, 0.05};
  CubeBody cube = make_cube(c.side, origin, c.reversed_faces);
  EXPECT_TRUE(check_faults(cube.body).empty());
  double area = 0, volume = 0;
  mass_of(cube.body, &area, &volume);
  // The bounds scale with the side, so the 0.01 and 2.0 cubes are held to the same relative
  // accuracy.
  EXPECT_NEAR(area, 6 * c.side * c.side, 1e-12 * c.side * c.side);
  EXPECT_NEAR(volume, c.side * c.side * c.side, 1e-12 * c.side * c.side * c.side);
}

INSTANTIATE_TEST_SUITE_P(Table, CubeChecks,
                         ::testing::Values(CubeCase{"all_same_sense", 0.01, {}},
                                           CubeCase{"three_opposite", 0.01, {0, 2, 4}},
                                           CubeCase{"all_opposite_large", 2.0, {0, 1, 2, 3, 4, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

bool has_code(const std::vector<std::pair<int, int>>& faults, int code) {
  return std::any_of(faults.begin(), faults.end(), [&](const auto& f) { return f.first == code; });
}

TEST(Tolerances, FaceGapGivesEdgeFaultsCuredBySetlen) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01, nullptr, {}, 0.0, 1e-6);
  auto faults = check_faults(cube.body);
  ASSERT_FALSE(faults.empty());
  for (const auto& f : faults)
    EXPECT_TRUE(f.first == PSK_FAULT_EDGE_NOT_ON_SURFACE || f.first == PSK_FAULT_VERTEX_NOT_ON_SURFACE)
        << f.first << " on " << f.second;
  EXPECT_TRUE(has_code(faults, PSK_FAULT_EDGE_NOT_ON_SURFACE));
  // Only face 0 was moved: every fault names it.
  for (const auto& f : faults) EXPECT_EQ(f.second, cube.face(0));
  // Widen the tolerances of face 0's edges and vertices to three times the gap.
  double tol = 3e-6;
  int ifail = 0, list = 0, count = 0, face = cube.face(0), cls = PSK_CLASS_EDGE;
  IDCOEN(&face, &cls, &list, &count, &ifail);
  std::vector<int> touched = read_tags(list);
  cls = PSK_CLASS_VERTEX;
  IDCOEN(&face, &cls, &list, &count, &ifail);
  // Both tag lists are copied into `touched` first, because SETLEN below overwrites `list` with
  // its own result on each pass, and that result is deleted each time.
  for (int v : read_tags(list)) touched.push_back(v);
  for (int t : touched) {
    SETLEN(&t, &tol, &list, &ifail);
    ASSERT_EQ(ifail, 0);
    delete_entity(list);
  }
  EXPECT_TRUE(check_faults(cube.body).empty());
}

TEST(Tolerances, VertexOffItsEdgesGivesVertexFaultCuredBySetlen) {
  psk_session_reset();
  // The vertex offset passed is about 7.07e-7, so the 3e-6 tolerance set below is over four times
  // as large. Widening vertex 0 alone has to clear every fault.
  CubeBody cube = make_cube(0.01, nullptr, {}, 1e-6 / 1.41421356, 0.0);
  auto faults = check_faults(cube.body);
  ASSERT_TRUE(has_code(faults, PSK_FAULT_VERTEX_NOT_ON_CURVE));
  int vertex = cube.vertex(0), list = 0, ifail = 0;
  double tol = 3e-6;
  SETLEN(&vertex, &tol, &list, &ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_TRUE(check_faults(cube.body).empty());
}

TEST(Measures, ReversedBodyHasNegativeVolumeAndChecksInsideOut) {
  psk_session_reset();
  CubeBody cube = make_cube(0.02, nullptr, {1, 3});
  int ifail = 0;
  NEGENT(&cube.body, &ifail);
  ASSERT_EQ(ifail, 0);
  double area = 0, volume = 0;
  mass_of(cube.body, &area, &volume);
  // Side 0.02 gives volume 8e-6 and area 6 * 4e-4 = 24e-4. Reversal flips the sign of the volume
  // only.
  EXPECT_NEAR(volume, -8e-6, 1e-15);
  EXPECT_NEAR(area, 24e-4, 1e-15);
  auto faults = check_faults(cube.body);
  // Exactly one fault is expected, on the body itself and not on its faces.
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].first, PSK_FAULT_INSIDE_OUT);
  EXPECT_EQ(faults[0].second, cube.body);
  NEGENT(&cube.body, &ifail);
  mass_of(cube.body, &area, &volume);
  EXPECT_NEAR(volume, 8e-6, 1e-15);
}

TEST(Checks, FaceWithoutGeometryGivesNoGeomFault) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01);
  int face = cube.face(3), ifail = 0;
  DETGEO(&face, &ifail);
  auto faults = check_faults(cube.body);
  // The missing surface must be reported once, with no further faults from the edges and vertices
  // around that face.
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], std::make_pair(PSK_FAULT_NO_GEOM, face));
}

}  // namespace
