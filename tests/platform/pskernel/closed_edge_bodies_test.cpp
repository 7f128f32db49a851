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
  ClosedEdgeBody out;
  out.tags = make_solid_topology(types, children);
  out.body = out.tags.empty() ? 0 : out.tags[0];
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

// A solid turned about z between the planes z0 and z1: its side face on `side` (used along the
// surface's normal, which must point out of the solid) meets the discs below and above in the
// circles of radii r0 at z0 and r1 at z1, each a closed edge of one vertex. ids: body 1, shell 2,
// faces 3 bottom, 4 side, 5 top, loops 6 (bottom), 7 and 8 (side), 9 (top), edges 10 (bottom
// circle), 11 (top circle), vertices 12, 13.
ClosedEdgeBody make_turned_band(double z0, double r0, double z1, double r1, int side) {
  const int B = PSK_CLASS_BODY, S = PSK_CLASS_SHELL, F = PSK_CLASS_FACE, L = PSK_CLASS_LOOP, E = PSK_CLASS_EDGE,
            V = PSK_CLASS_VERTEX;
  ClosedEdgeBody c = build_topology({B, S, F, F, F, L, L, L, L, E, E, V, V},
                                    {{2}, {3, 4, 5}, {6}, {7, 8}, {9}, {-10}, {10}, {-11}, {11}, {12}, {13}, {}, {}});
  if (c.tags.size() != 13) return c;
  attach(c.tags[11], point(r0, 0, z0));
  attach(c.tags[12], point(r1, 0, z1));
  attach(c.tags[9], circle(z0, r0));
  attach(c.tags[10], circle(z1, r1));
  attach(c.tags[2], plane(z0, -1), 1);
  attach(c.tags[3], side, 1);
  attach(c.tags[4], plane(z1, 1), 1);
  return c;
}

// Frustum about z from radius a at z = 0 to radius b at z = h, its cap circles closed edges.
TEST(ClosedEdgeFrustum, RealisesCleanWithExactMass) {
  psk_session_reset(1);
  const double a = 1, b = 3, h = 2;
  // Radius a at the origin, widening along +z: r - t tan(angle) with angle = -atan((b - a) / h).
  double o[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, angle = -std::atan((b - a) / h), r = a;
  int cone = 0, ifail = 0;
  CRCOSU(o, axis, &r, &angle, &cone, &ifail);
  ASSERT_EQ(ifail, 0);
  ClosedEdgeBody c = make_turned_band(0, a, h, b, cone);
  ASSERT_EQ(c.tags.size(), 13u);
  EXPECT_TRUE(check_faults(c.body).empty());
  double area = 0, volume = 0;
  mass_of(c.body, &area, &volume);
  const double v = M_PI * h * (a * a + a * b + b * b) / 3.0;
  const double s = M_PI * (a * a + b * b) + M_PI * (a + b) * std::sqrt(h * h + (b - a) * (b - a));
  EXPECT_NEAR(volume, v, 1e-6 * v);
  EXPECT_NEAR(area, s, 1e-6 * s);
  delete_entity(c.body);
}

// A band of the spindle of a self-intersecting torus (a lemon: major radius -R, minor r > R)
// about z between the planes z0 and z1 above its middle, closed by discs: its profile is the
// arc of the circle of radius r about (-R, 0) in each half-plane, (rho + R)^2 + z^2 = r^2.
// The lemon's normal points away from that centre: out of the solid on its upper half.
TEST(ClosedEdgeLemonBand, RealisesCleanWithExactMassAndAMesh) {
  psk_session_reset(1);
  const double R = 1, r = 5, z0 = 4.3, z1 = 4.8;
  const double rho0 = std::sqrt(r * r - z0 * z0) - R, rho1 = std::sqrt(r * r - z1 * z1) - R;
  double o[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, major = -R, minor = r;
  int lemon = 0, ifail = 0;
  CRTOSU(o, axis, &major, &minor, &lemon, &ifail);
  ASSERT_EQ(ifail, 0);
  ClosedEdgeBody c = make_turned_band(z0, rho0, z1, rho1, lemon);
  ASSERT_EQ(c.tags.size(), 13u);
  EXPECT_TRUE(check_faults(c.body).empty());
  // Volume: pi times the integral of rho(z)^2 = (sqrt(r^2 - z^2) - R)^2; side area: 2 pi times the
  // integral of rho ds along the arc, rho = r cos a - R and ds = r da at the arc's angle a.
  auto primitive = [&](double z) {
    return (r * r + R * R) * z - z * z * z / 3 - R * (z * std::sqrt(r * r - z * z) + r * r * std::asin(z / r));
  };
  auto side = [&](double z) { return 2 * M_PI * r * (z - R * std::asin(z / r)); };
  const double exact_volume = M_PI * (primitive(z1) - primitive(z0));
  const double exact_area = side(z1) - side(z0) + M_PI * (rho0 * rho0 + rho1 * rho1);
  double area = 0, volume = 0;
  mass_of(c.body, &area, &volume);
  EXPECT_NEAR(volume, exact_volume, 1e-6 * exact_volume);
  EXPECT_NEAR(area, exact_area, 1e-6 * exact_area);
  const double chord = 1e-3;
  std::vector<PskFaceMesh> faces;
  std::vector<int> failed;
  ASSERT_TRUE(mesh_faces(c.body, chord, &faces, &failed));
  EXPECT_TRUE(failed.empty());
  int wrong = 0;
  EXPECT_NEAR(mesh_area(faces, &wrong), exact_area, 0.01 * exact_area);
  EXPECT_EQ(wrong, 0);
  delete_entity(c.body);
  // A lemon is a spindle only while its major radius is smaller in size than its minor one.
  for (double refused : {0.0, -r, -2 * r}) {
    SCOPED_TRACE(refused);
    int tag = 0;
    CRTOSU(o, axis, &refused, &minor, &tag, &ifail);
    EXPECT_NE(ifail, 0);
  }
}

}  // namespace

namespace {

// Solids bounded by one face with no loop: the face is its closed surface whole, as a reader's
// sphere is once its pole-to-pole seam edge is taken away.
struct LooplessCase {
  const char* name;
  int (*surface)();
  double area, volume;
  // Attached without the geometry checks, as the body builder attaches by default: a B-spline
  // surface closing at a pole has no normal there.
  bool unchecked = false;
};
void PrintTo(const LooplessCase& c, std::ostream* os) { *os << c.name; }

constexpr double LOOPLESS_R = 0.012, LOOPLESS_MAJOR = 0.03, LOOPLESS_POLAR = 0.02;

int loopless_sphere() {
  double o[3] = {0, 0, 0}, r = LOOPLESS_R;
  int sph = 0, ifail = 0;
  CRSPSU(o, &r, &sph, &ifail);
  return sph;
}

int loopless_torus() {
  double o[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, major = LOOPLESS_MAJOR, minor = LOOPLESS_R;
  int tor = 0, ifail = 0;
  CRTOSU(o, axis, &major, &minor, &tor, &ifail);
  return tor;
}

// Half an ellipse from (0, 0, c) through (a, 0, 0) to (0, 0, -c) turned a whole turn about z: a
// prolate spheroid closing at a pole at both ends of its profile.
int loopless_turned_profile() {
  double o[3] = {0, 0, 0}, normal[3] = {0, 1, 0}, up[3] = {0, 0, 1}, major = LOOPLESS_POLAR, minor = LOOPLESS_R;
  int ellipse = 0, half = 0, spun = 0, ifail = 0;
  CRELCU(o, normal, &major, up, &minor, &ellipse, &ifail);
  double t0 = 0, t1 = M_PI, turn = 2 * M_PI;
  CRTRCU(&ellipse, &t0, &t1, &half, &ifail);
  CRSIPS(&half, o, up, &turn, &spun, &ifail);
  return ifail == 0 ? spun : 0;
}

// The sphere of radius r as a rational B-spline surface: a whole circle (nine poles, u) swept
// along a half circle from pole to pole (five poles, v). Closed in u without being periodic, and
// every pole of its first and last rows at a pole of the sphere.
int bspline_spheroid(double z_scale) {
  const double w = std::sqrt(0.5), r = LOOPLESS_R;
  const double circle[9][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1},
                               {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
  const double meridian[5][3] = {{0, -r, 1}, {r, -r, w}, {r, 0, 1}, {r, r, w}, {0, r, 1}};  // radius, z, weight
  std::vector<double> poles;
  for (const auto& m : meridian)
    for (const auto& c : circle) poles.insert(poles.end(), {c[0] * m[0], c[1] * m[0], z_scale * m[1], c[2] * m[2]});
  const double knots_u[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, knots_v[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  int dim = 4, order = 3, n_u = 9, n_v = 5, none = 0, surface = 0, ifail = 0;
  CRBSPS(&dim, &order, &order, &n_u, &n_v, poles.data(), knots_u, knots_v, &none, nullptr, &surface, &ifail);
  return ifail == 0 ? surface : 0;
}

int loopless_bspline_sphere() { return bspline_spheroid(1.0); }

// The same surface stretched along z to a prolate spheroid of polar semi-axis LOOPLESS_POLAR: no
// analytic surface describes it, so nothing may take it for a sphere.
int loopless_bspline_spheroid() { return bspline_spheroid(LOOPLESS_POLAR / LOOPLESS_R); }

// Area of a prolate spheroid of equatorial radius a and polar semi-axis c > a.
double prolate_spheroid_area(double a, double c) {
  const double e = std::sqrt(1 - a * a / (c * c));
  return 2 * M_PI * a * a * (1 + c / (a * e) * std::asin(e));
}

// Volume enclosed by face meshes (outward triangles), by the divergence theorem.
double loopless_mesh_volume(const std::vector<PskFaceMesh>& faces) {
  double volume = 0;
  for (const PskFaceMesh& f : faces)
    for (size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
      const double* a = &f.positions[3 * f.triangles[t]];
      const double* b = &f.positions[3 * f.triangles[t + 1]];
      const double* c = &f.positions[3 * f.triangles[t + 2]];
      volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    }
  return volume;
}

class LooplessFace : public ::testing::TestWithParam<LooplessCase> {};

TEST_P(LooplessFace, IsTheWholeSurfaceWithExactMassAndAClosedMesh) {
  psk_session_reset(1);
  const LooplessCase& c = GetParam();
  ClosedEdgeBody b = build_topology({PSK_CLASS_BODY, PSK_CLASS_SHELL, PSK_CLASS_FACE}, {{2}, {3}, {}});
  ASSERT_EQ(b.tags.size(), 3u);
  const int surface = c.surface();
  ASSERT_GT(surface, 0);
  int check_off = 12, check_on = 10, one = 1, zero = 0, ifail = 0;
  double unused = 0;
  if (c.unchecked) {
    SEINTP(&check_off, &one, &unused, &ifail);
    SEINTP(&check_on, &zero, &unused, &ifail);
  }
  attach(b.tags[2], surface, 1);
  if (c.unchecked) {
    SEINTP(&check_off, &zero, &unused, &ifail);
    SEINTP(&check_on, &one, &unused, &ifail);
  }
  EXPECT_TRUE(check_faults(b.body).empty());
  double area = 0, volume = 0;
  mass_of(b.body, &area, &volume);
  EXPECT_NEAR(area, c.area, 1e-6 * c.area);
  EXPECT_NEAR(volume, c.volume, 1e-6 * c.volume);
  const double chord = 5e-5;
  std::vector<PskFaceMesh> faces;
  std::vector<int> failed;
  ASSERT_TRUE(mesh_faces(b.body, chord, &faces, &failed));
  EXPECT_TRUE(failed.empty());
  ASSERT_EQ(faces.size(), 1u);
  int wrong = 0;
  // Inscribed triangles lie within the chord inside the surface.
  EXPECT_NEAR(loopless_mesh_volume(faces), c.volume, c.area * chord);
  EXPECT_NEAR(mesh_area(faces, &wrong), c.area, 0.01 * c.area);
  EXPECT_EQ(wrong, 0);
  delete_entity(b.body);
}

INSTANTIATE_TEST_SUITE_P(
    ClosedSurfaces, LooplessFace,
    ::testing::Values(
        LooplessCase{"sphere", loopless_sphere, 4 * M_PI * LOOPLESS_R * LOOPLESS_R,
                     4.0 / 3.0 * M_PI * LOOPLESS_R * LOOPLESS_R * LOOPLESS_R},
        LooplessCase{"bspline_sphere", loopless_bspline_sphere, 4 * M_PI * LOOPLESS_R * LOOPLESS_R,
                     4.0 / 3.0 * M_PI * LOOPLESS_R * LOOPLESS_R * LOOPLESS_R, true},
        LooplessCase{"bspline_spheroid", loopless_bspline_spheroid, prolate_spheroid_area(LOOPLESS_R, LOOPLESS_POLAR),
                     4.0 / 3.0 * M_PI * LOOPLESS_R * LOOPLESS_R * LOOPLESS_POLAR, true},
        LooplessCase{"torus", loopless_torus, 4 * M_PI * M_PI * LOOPLESS_MAJOR * LOOPLESS_R,
                     2 * M_PI * M_PI * LOOPLESS_MAJOR * LOOPLESS_R * LOOPLESS_R},
        LooplessCase{"turned_profile", loopless_turned_profile, prolate_spheroid_area(LOOPLESS_R, LOOPLESS_POLAR),
                     4.0 / 3.0 * M_PI * LOOPLESS_R * LOOPLESS_R * LOOPLESS_POLAR}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
