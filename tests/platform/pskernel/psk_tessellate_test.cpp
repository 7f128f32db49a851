// Tessellation: meshed area converges to the exact area, triangles wind outward, normals come
// from the surface, faces carry their colour.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pskernel/psk_fixtures.h"

namespace {

struct Vec {
  double x, y, z;
};
Vec at(const std::vector<double>& v, int i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

struct MeshCase {
  const char* name;
  int kind;  // 0 cylinder, 1 sphere, 2 torus
  double exact_area;
};
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class MeshConvergence : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshConvergence, AreaApproachesExactAsChordShrinks) {
  psk_session_reset();
  double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r = 0.01, h = 0.1, big = 0.05;
  int body = 0, ifail = 0;
  switch (GetParam().kind) {
    case 0: CRCYSO(origin, axis, &r, &h, &body, &ifail); break;
    case 1: CRSPSO(origin, &r, &body, &ifail); break;
    default: CRTOSO(origin, axis, &big, &r, &body, &ifail); break;
  }
  ASSERT_EQ(ifail, 0);
  double previous_error = 1e300;
  for (double chord : {1e-3, 1e-4, 1e-5}) {
    std::vector<PskFaceMesh> faces;
    std::vector<int> failed;
    PskMeshParameters p;
    p.chord = chord;
    p.angle = 0.5;
    ASSERT_EQ(psk_tessellate_body(body, p, &faces, &failed), 0);
    EXPECT_TRUE(failed.empty());
    int wrong = 0;
    double error = std::fabs(mesh_area(faces, &wrong) - GetParam().exact_area) / GetParam().exact_area;
    EXPECT_EQ(wrong, 0) << "chord " << chord;
    EXPECT_LT(error, previous_error) << "chord " << chord;
    previous_error = error;
    for (const PskFaceMesh& f : faces)
      for (size_t i = 0; i < f.normals.size() / 3; ++i) EXPECT_NEAR(norm(at(f.normals, static_cast<int>(i))), 1.0, 1e-9);
  }
  EXPECT_LT(previous_error, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, MeshConvergence,
                         ::testing::Values(MeshCase{"cylinder", 0, 2 * M_PI * 0.01 * 0.1 + 2 * M_PI * 1e-4},
                                           MeshCase{"sphere", 1, 4 * M_PI * 1e-4},
                                           MeshCase{"torus", 2, 4 * M_PI * M_PI * 0.05 * 0.01}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tessellation, CubeWithOppositeFacesMeshesOutwardWithItsColour) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01, nullptr, {0, 3, 5});
  int colour = 0, len = 15, none = 0, three = 3, ifail = 0, face = cube.face(3);
  ENDFNM(&len, "SDL/TYSA_COLOUR", &colour, &ifail);
  double rgb[3] = {0.25, 0.5, 1.0};
  CREATT(&face, &colour, &none, nullptr, &three, rgb, &none, nullptr, nullptr, &ifail);
  ASSERT_EQ(ifail, 0);
  std::vector<PskFaceMesh> faces;
  PskMeshParameters p;
  ASSERT_EQ(psk_tessellate_body(cube.body, p, &faces, nullptr), 0);
  ASSERT_EQ(faces.size(), 6u);
  int triangles = 0, wrong = 0;
  for (const PskFaceMesh& f : faces) {
    triangles += static_cast<int>(f.triangles.size() / 3);
    EXPECT_EQ(f.has_colour, f.face == face);
    if (f.face == face) {
      EXPECT_EQ(f.colour[2], 1.0);
    }
  }
  EXPECT_EQ(triangles, 12);
  EXPECT_NEAR(mesh_area(faces, &wrong), 6e-4, 1e-15);
  EXPECT_EQ(wrong, 0);
  // Outward: each face's normals point away from the cube's centre.
  for (const PskFaceMesh& f : faces)
    for (size_t i = 0; i < f.positions.size() / 3; ++i) {
      Vec c = sub(at(f.positions, static_cast<int>(i)), {0.005, 0.005, 0.005});
      EXPECT_GT(dot(c, at(f.normals, static_cast<int>(i))), 0.0);
    }
}

TEST(Tessellation, DeadBodyFails) {
  psk_session_reset();
  std::vector<PskFaceMesh> faces;
  EXPECT_EQ(psk_tessellate_body(999, PskMeshParameters(), &faces, nullptr), -1);
}

}  // namespace
