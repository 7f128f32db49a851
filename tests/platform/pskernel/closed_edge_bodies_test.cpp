// Bodies whose circles are closed edges of one vertex, built through one CRTOBY call the way the
// body builder builds every cylinder and sphere cap a reader delivers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pskernel/psk_fixtures.h"

namespace {

struct ClosedEdgeBody {
  int body = 0;
  std::vector<int> tags;
};

// Builds body / shell / faces / loops / edges / vertices from explicit children (1-based ids in
// the usual order) through CRTOBY.
ClosedEdgeBody build_topology(const std::vector<int>& types, const std::vector<std::vector<int>>& children) {
  std::vector<int> ids, childs;
  for (size_t i = 0; i < types.size(); ++i) {
    ids.push_back(static_cast<int>(i) + 1);
    childs.push_back(children[i].empty() ? 0 : int_list(children[i]));
  }
  int kind = PSK_TOPOL_SOLID, lt = int_list(types), li = int_list(ids), lc = tag_list(childs);
  int result = 0, state = 0, failing = 0, ifail = 0;
  CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(state, PSK_CRTOBY_OK);
  ClosedEdgeBody out;
  out.tags = read_tags(result);
  out.body = out.tags.empty() ? 0 : out.tags[0];
  for (int l : {lt, li, lc, result}) delete_entity(l);
  for (int c : childs)
    if (c) delete_entity(c);
  return out;
}

void attach(int topology, int geometry, int sense = 1) {
  int ifail = 0;
  ATTGEO(&topology, &geometry, &sense, &ifail);
  EXPECT_EQ(ifail, 0);
}

int circle(double z, double r) {
  double c[3] = {0, 0, z}, axis[3] = {0, 0, 1};
  int curve = 0, ifail = 0;
  CRCICU(c, axis, &r, &curve, &ifail);
  EXPECT_EQ(ifail, 0);
  return curve;
}

int point(double x, double y, double z) {
  double p[3] = {x, y, z};
  int tag = 0, ifail = 0;
  CRCAPO(p, &tag, &ifail);
  return tag;
}

int plane(double z, double nz) {
  double o[3] = {0, 0, z}, n[3] = {0, 0, nz};
  int tag = 0, ifail = 0;
  CRPLSU(o, n, &tag, &ifail);
  return tag;
}

// Cylinder about z of radius r from z = 0 to h: each cap circle one closed edge with one vertex.
// ids: body 1, shell 2, faces 3 bottom, 4 side, 5 top, loops 6 (bottom), 7 and 8 (side), 9 (top),
// edges 10 (bottom circle), 11 (top circle), vertices 12, 13.
ClosedEdgeBody make_closed_edge_cylinder(double r, double h, bool bottom_reversed_plane) {
  const int B = PSK_CLASS_BODY, S = PSK_CLASS_SHELL, F = PSK_CLASS_FACE, L = PSK_CLASS_LOOP, E = PSK_CLASS_EDGE,
            V = PSK_CLASS_VERTEX;
  ClosedEdgeBody c = build_topology({B, S, F, F, F, L, L, L, L, E, E, V, V},
                                    {{2}, {3, 4, 5}, {6}, {7, 8}, {9}, {-10}, {10}, {-11}, {11}, {12}, {13}, {}, {}});
  if (c.tags.size() != 13) return c;
  attach(c.tags[11], point(r, 0, 0));
  attach(c.tags[12], point(r, 0, h));
  attach(c.tags[9], circle(0, r));
  attach(c.tags[10], circle(h, r));
  // Bottom: outward normal -z, either as such (sense 1) or as +z used the other way (sense 0).
  if (bottom_reversed_plane)
    attach(c.tags[2], plane(0, 1), 0);
  else
    attach(c.tags[2], plane(0, -1), 1);
  double o[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
  int cyl = 0, ifail = 0;
  CRCYSU(o, axis, &r, &cyl, &ifail);
  attach(c.tags[3], cyl, 1);
  attach(c.tags[4], plane(h, 1), 1);
  return c;
}

// Upper half of a ball of radius r about the origin: the sphere face bounded by the rim circle
// (one closed edge, one vertex) and the flat disc below it.
// ids: body 1, shell 2, faces 3 (sphere), 4 (disc), loops 5, 6, edge 7, vertex 8.
ClosedEdgeBody make_half_ball(double r) {
  const int B = PSK_CLASS_BODY, S = PSK_CLASS_SHELL, F = PSK_CLASS_FACE, L = PSK_CLASS_LOOP, E = PSK_CLASS_EDGE,
            V = PSK_CLASS_VERTEX;
  ClosedEdgeBody c = build_topology({B, S, F, F, L, L, E, V}, {{2}, {3, 4}, {5}, {6}, {7}, {-7}, {8}, {}});
  if (c.tags.size() != 8) return c;
  attach(c.tags[7], point(r, 0, 0));
  attach(c.tags[6], circle(0, r));
  double o[3] = {0, 0, 0};
  int sph = 0, ifail = 0;
  CRSPSU(o, &r, &sph, &ifail);
  attach(c.tags[2], sph, 1);
  attach(c.tags[3], plane(0, -1), 1);
  return c;
}

void expect_centre(int body, const double expected[3]) {
  int option = 14003, area = 0, volume = 0, centre = 0, ifail = 0;
  double accuracy = 0.95;
  MASSPR(&body, &option, &accuracy, &area, &volume, &centre, &ifail);
  ASSERT_EQ(ifail, 0);
  double xyz[3] = {0, 0, 0};
  int one = 1, three = 3;
  GTRLLI(&centre, &one, &three, xyz, &ifail);
  EXPECT_EQ(ifail, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], expected[i], 1e-6) << i;
  for (int l : {area, volume, centre}) delete_entity(l);
}

class ClosedEdgeCylinder : public ::testing::TestWithParam<bool> {};

TEST_P(ClosedEdgeCylinder, RealisesCleanWithExactMass) {
  psk_session_reset(1);
  const double r = 4, h = 10;
  ClosedEdgeBody c = make_closed_edge_cylinder(r, h, GetParam());
  ASSERT_EQ(c.tags.size(), 13u);
  // One vertex per closed edge.
  int list = 0, count = 0, ifail = 0, vclass = PSK_CLASS_VERTEX;
  IDCOEN(&c.tags[9], &vclass, &list, &count, &ifail);
  EXPECT_EQ(count, 1);
  delete_entity(list);
  int state = 0;
  MENDEN(&c.body, &state, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_TRUE(check_faults(c.body).empty());
  double area = 0, volume = 0;
  mass_of(c.body, &area, &volume);
  EXPECT_NEAR(volume, M_PI * r * r * h, 1e-6 * M_PI * r * r * h);
  EXPECT_NEAR(area, 2 * M_PI * r * r + 2 * M_PI * r * h, 1e-6 * (2 * M_PI * r * r + 2 * M_PI * r * h));
  const double centre[3] = {0, 0, h / 2};
  expect_centre(c.body, centre);
  delete_entity(c.body);
}

INSTANTIATE_TEST_SUITE_P(BottomPlanes, ClosedEdgeCylinder, ::testing::Values(false, true));

TEST(ClosedEdgeHalfBall, RealisesCleanWithExactMass) {
  psk_session_reset(1);
  const double r = 3;
  ClosedEdgeBody c = make_half_ball(r);
  ASSERT_EQ(c.tags.size(), 8u);
  EXPECT_TRUE(check_faults(c.body).empty());
  double area = 0, volume = 0;
  mass_of(c.body, &area, &volume);
  EXPECT_NEAR(volume, 2.0 / 3.0 * M_PI * r * r * r, 1e-6 * 2.0 / 3.0 * M_PI * r * r * r);
  EXPECT_NEAR(area, 3 * M_PI * r * r, 1e-6 * 3 * M_PI * r * r);
  const double centre[3] = {0, 0, 3.0 * r / 8.0};
  expect_centre(c.body, centre);
  delete_entity(c.body);
}

}  // namespace

namespace {

// Frustum about z from radius a at z = 0 to radius b at z = h, its cap circles closed edges.
TEST(ClosedEdgeFrustum, RealisesCleanWithExactMass) {
  psk_session_reset(1);
  const double a = 1, b = 3, h = 2;
  const int B = PSK_CLASS_BODY, S = PSK_CLASS_SHELL, F = PSK_CLASS_FACE, L = PSK_CLASS_LOOP, E = PSK_CLASS_EDGE,
            V = PSK_CLASS_VERTEX;
  ClosedEdgeBody c = build_topology({B, S, F, F, F, L, L, L, L, E, E, V, V},
                                    {{2}, {3, 4, 5}, {6}, {7, 8}, {9}, {-10}, {10}, {-11}, {11}, {12}, {13}, {}, {}});
  ASSERT_EQ(c.tags.size(), 13u);
  attach(c.tags[11], point(a, 0, 0));
  attach(c.tags[12], point(b, 0, h));
  attach(c.tags[9], circle(0, a));
  attach(c.tags[10], circle(h, b));
  attach(c.tags[2], plane(0, -1), 1);
  // Radius a at the origin, widening along +z: r - t tan(angle) with angle = -atan((b - a) / h).
  double o[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, angle = -std::atan((b - a) / h), r = a;
  int cone = 0, ifail = 0;
  CRCOSU(o, axis, &r, &angle, &cone, &ifail);
  ASSERT_EQ(ifail, 0);
  attach(c.tags[3], cone, 1);
  attach(c.tags[4], plane(h, 1), 1);
  EXPECT_TRUE(check_faults(c.body).empty());
  double area = 0, volume = 0;
  mass_of(c.body, &area, &volume);
  const double v = M_PI * h * (a * a + a * b + b * b) / 3.0;
  const double s = M_PI * (a * a + b * b) + M_PI * (a + b) * std::sqrt(h * h + (b - a) * (b - a));
  EXPECT_NEAR(volume, v, 1e-6 * v);
  EXPECT_NEAR(area, s, 1e-6 * s);
  delete_entity(c.body);
}

}  // namespace
