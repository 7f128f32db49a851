// Meshes of faces given as trimmed B-spline data: a plate with a hole given the wrong way round,
// a plate with holes that touch its sides, a cone whose apex is a degenerate edge, a face trimmed
// by 3-D curves alone, a patch running out at a tip that its loop passes over, faces given only
// by their seam or their rim, a strip narrower than the edge tolerance whose short edges come
// with their 3-D curves, a small part's face with curves less than a micrometre apart, a sliver
// whose curves meet across a crowded stretch of its surface, slivers of a part meshed in metres
// (a micrometre wide, or shorter round than the edge tolerance), a can whose caps' rims run at
// another pace than the side's; areas
// against their closed forms, outward winding either side of the surface, and faces that cannot
// be built.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "platform/pskernel/psk_fixtures.h"

namespace {

const double kS = std::sqrt(0.5);
const std::vector<double> kCircleKnots = {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1};
const double kCircle[9][3] = {{1, 0, 1},   {1, 1, kS},   {0, 1, 1},  {-1, 1, kS}, {-1, 0, 1},
                              {-1, -1, kS}, {0, -1, 1}, {1, -1, kS}, {1, 0, 1}};

PskNurbs curve(int degree, std::vector<double> knots, std::vector<double> poles, int dim) {
  PskNurbs n;
  n.degree[0] = degree;
  n.n_poles[0] = static_cast<int>(poles.size()) / dim;
  n.knots[0] = std::move(knots);
  n.poles = std::move(poles);
  n.dimension = dim;
  return n;
}

// A surface of the given degrees and clamped knot vectors (u, then v); its pole counts follow
// from them, the poles v row by row.
PskNurbs net(int degree_u, std::vector<double> knots_u, int degree_v, std::vector<double> knots_v,
             std::vector<double> poles, int dim) {
  PskNurbs s;
  s.degree[0] = degree_u;
  s.degree[1] = degree_v;
  s.n_poles[0] = static_cast<int>(knots_u.size()) - degree_u - 1;
  s.n_poles[1] = static_cast<int>(knots_v.size()) - degree_v - 1;
  s.knots[0] = std::move(knots_u);
  s.knots[1] = std::move(knots_v);
  s.poles = std::move(poles);
  s.dimension = dim;
  return s;
}

PskTrimCurve uv_line(double u0, double v0, double u1, double v1) {
  return {curve(1, {0, 0, 1, 1}, {u0, v0, u1, v1}, 2), {}};
}

// Anticlockwise circle in uv.
PskTrimCurve uv_circle(double cu, double cv, double r) {
  std::vector<double> p;
  for (const auto& q : kCircle) p.insert(p.end(), {cu + r * q[0], cv + r * q[1], q[2]});
  return {curve(2, kCircleKnots, p, 3), {}};
}

// Square plate [0, side]^2 at z = 0 as a bilinear patch (normal +z).
PskNurbs plate(double side) {
  PskNurbs s;
  s.degree[0] = s.degree[1] = 1;
  s.n_poles[0] = s.n_poles[1] = 2;
  s.knots[0] = s.knots[1] = {0, 0, 1, 1};
  s.poles = {0, 0, 0, side, 0, 0, 0, side, 0, side, side, 0};
  s.dimension = 3;
  return s;
}

std::vector<PskTrimCurve> unit_square() {
  return {uv_line(0, 0, 1, 0), uv_line(1, 0, 1, 1), uv_line(1, 1, 0, 1), uv_line(0, 1, 0, 0)};
}

const double kSide = 0.04, kHole = 0.01, kR = 0.01, kH = 0.02;

// Plate with a round hole; the hole runs anticlockwise like the boundary, which a hole must not.
PskTrimmedFace plate_with_hole() {
  PskTrimmedFace f;
  f.surface = plate(kSide);
  f.loops = {unit_square(), {uv_circle(0.5, 0.5, kHole / kSide)}};
  return f;
}

// Cone with its apex at the origin opening to radius r at height h: v = 0 is the apex row, so
// the loop's first use is a degenerate edge.
PskTrimmedFace cone() {
  PskTrimmedFace f;
  std::vector<double> poles;
  for (int row = 0; row < 2; ++row)
    for (const auto& q : kCircle)
      poles.insert(poles.end(), {row * kR * q[0] * q[2], row * kR * q[1] * q[2], row * kH * q[2], q[2]});
  f.surface = net(2, kCircleKnots, 1, {0, 0, 1, 1}, poles, 4);
  f.loops = {unit_square()};
  // u round, v up the generator: u x v points out and down, the outside of this cone.
  return f;
}

// The plate with two round holes through it that touch its sides u = 0 and u = 1 at their
// middles, as holes through a heat sink's fin run out at its edges: each side is split where a
// hole touches it, and each hole's loop starts and ends there (the left one's circle, given with
// a negative radius, starts at its point nearest u = 0), so that the loops meet only at ends of
// their curves.
const double kTouchingHole = 0.25, kSmallTouchingHole = 0.2;  // radii in uv

PskTrimmedFace plate_with_holes_touching_its_sides() {
  PskTrimmedFace f;
  f.surface = plate(kSide);
  f.loops = {{uv_line(0, 0, 1, 0), uv_line(1, 0, 1, 0.5), uv_line(1, 0.5, 1, 1), uv_line(1, 1, 0, 1),
              uv_line(0, 1, 0, 0.5), uv_line(0, 0.5, 0, 0)},
             {uv_circle(kTouchingHole, 0.5, -kTouchingHole)},
             {uv_circle(1 - kSmallTouchingHole, 0.5, kSmallTouchingHole)}};
  return f;
}

// The plate trimmed by 3-D lines only: they are projected onto the surface.
PskTrimmedFace plate_by_3d_curves() {
  PskTrimmedFace f;
  f.surface = plate(kSide);
  double c[5][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}, {0, 0}};
  f.loops.emplace_back();
  for (int k = 0; k < 4; ++k)
    f.loops.back().push_back({{}, curve(1, {0, 0, 1, 1}, {c[k][0], c[k][1], 0, c[k + 1][0], c[k + 1][1], 0}, 3)});
  return f;
}

// A rational quadratic meridian, given by its (radius, height, weight) poles and v knots,
// turned a whole turn about z: u runs round (the unit circle's knots), v along the meridian.
PskNurbs turned_meridian(const std::vector<std::array<double, 3>>& meridian, std::vector<double> v_knots) {
  PskNurbs s;
  s.degree[0] = s.degree[1] = 2;
  s.n_poles[0] = 9;
  s.n_poles[1] = static_cast<int>(meridian.size());
  s.knots[0] = kCircleKnots;
  s.knots[1] = std::move(v_knots);
  for (const auto& m : meridian)
    for (const auto& q : kCircle) {
      const double w = m[2] * q[2];
      s.poles.insert(s.poles.end(), {m[0] * q[0] * w, m[0] * q[1] * w, m[1] * w, w});
    }
  s.dimension = 4;
  return s;
}

// Upper half of a sphere of radius kR about the origin: u runs round (the surface closes on
// itself there without being periodic), v from the equator (v = 0) up to the pole (v = 1, a
// side that meets in one point). Its one loop is the equator in two pieces that meet across the
// seam: the face holds the pole, which no trimming curve reaches.
PskTrimmedFace hemisphere() {
  PskTrimmedFace f;
  // The quarter meridian.
  f.surface = turned_meridian({{kR, 0, 1}, {kR, kR, kS}, {0, kR, 1}}, {0, 0, 0, 1, 1, 1});
  f.loops = {{uv_line(0.3, 0, 1, 0), uv_line(0, 0, 0.3, 0)}};
  return f;
}

// A flat patch (u L, u v L, 0) whose side u = 0 meets in one point, the tip, as where a blend
// runs out at a vertex. Its loop passes over that side: the top curve ends at the tip at a v
// other than the one the bottom curve starts from there, and a little nearer the top than the
// top curve's other end is to the bottom, so that the step left out is not told from reading
// the loop's first curve backwards by the distances of its ends alone.
const double kTipTop = 0.9997, kTipTopRise = 0.0002, kTipBottom = 0.0001;

PskTrimmedFace tip_patch() {
  PskTrimmedFace f;
  PskNurbs& s = f.surface;
  s.degree[0] = s.degree[1] = 1;
  s.n_poles[0] = s.n_poles[1] = 2;
  s.knots[0] = s.knots[1] = {0, 0, 1, 1};
  s.poles = {0, 0, 0, kSide, 0, 0, 0, 0, 0, kSide, kSide, 0};
  s.dimension = 3;
  f.loops = {{uv_line(1, kTipTop, 0, kTipTop + kTipTopRise), uv_line(0, kTipBottom, 1, kTipBottom),
              uv_line(1, kTipBottom, 1, kTipTop)}};
  return f;
}

// Between y = x v_bottom and y = x (v_top + rise (1 - x / L)) for x in [0, L].
const double kTipPatchArea = kSide * kSide * ((kTipTop - kTipBottom) / 2 + kTipTopRise / 6);

// The hemisphere's surface trimmed by the latitude of its v = 1/2 (45 degrees, where the
// rational quarter meridian is halfway by its weights), given in two pieces that meet across the
// seam: a cap that holds the pole, with no trimming curve on a side of the parameter box.
const double kCapHeight = kR * std::sqrt(0.5);

PskTrimmedFace sphere_cap() {
  PskTrimmedFace f = hemisphere();
  f.loops = {{uv_line(0.3, 0.5, 1, 0.5), uv_line(0, 0.5, 0.3, 0.5)}};
  return f;
}

// A whole sphere of radius kR about the origin: u round (closed without being periodic), v from
// the south pole (v = 0) to the north pole (v = 1). Its one loop is the seam u = 0 run up and back
// down along the same uv line, as a face with no boundary but its seam comes.
PskTrimmedFace sphere_by_its_seam() {
  PskTrimmedFace f;
  // The half meridian.
  f.surface = turned_meridian({{0, -kR, 1}, {kR, -kR, kS}, {kR, 0, 1}, {kR, kR, kS}, {0, kR, 1}},
                              {0, 0, 0, .5, .5, 1, 1, 1});
  f.loops = {{uv_line(0, 0, 0, 1), uv_line(0, 1, 0, 0)}};
  return f;
}

// The cone bounded by its rim alone (v = 1): no curve goes to the apex or along the seam.
PskTrimmedFace cone_by_its_rim() {
  PskTrimmedFace f = cone();
  f.loops = {{uv_line(1, 1, 0, 1)}};
  return f;
}

struct AreaCase {
  const char* name;
  std::function<PskTrimmedFace()> make;
  double exact;
  double outward[3];  // the outside's direction at every node, or 0 where it varies
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class TrimmedFaceMesh : public ::testing::TestWithParam<AreaCase> {};

TEST_P(TrimmedFaceMesh, AreaConvergesAndTrianglesFaceOutward) {
  const AreaCase& c = GetParam();
  double previous_error = HUGE_VAL;
  for (double chord : {1e-4, 1e-5, 1e-6}) {
    SCOPED_TRACE(chord);
    PskMeshParameters p;
    p.chord = chord;
    p.angle = 1.5;
    std::vector<PskFaceMesh> meshes;
    std::vector<PskFaceLoss> lost;
    ASSERT_EQ(0, psk_tessellate_trimmed_faces({c.make()}, 1.0, p, &meshes, &lost));
    ASSERT_EQ(1u, meshes.size());
    int wrong = 0;
    double error = std::fabs(mesh_area(meshes, &wrong) - c.exact);
    EXPECT_EQ(0, wrong);
    EXPECT_LE(error, previous_error);
    previous_error = error;
    const PskFaceMesh& m = meshes[0];
    for (size_t i = 0; 3 * i < m.normals.size(); ++i) {
      const double* n = &m.normals[3 * i];
      EXPECT_NEAR(1.0, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-9);
      if (c.outward[0] || c.outward[1] || c.outward[2]) {
        EXPECT_NEAR(1.0, n[0] * c.outward[0] + n[1] * c.outward[1] + n[2] * c.outward[2], 1e-9);
      }
    }
  }
  // An inscribed polygon of a circle of radius r within chord d loses about 4/3 d / r of the
  // area; every curved boundary here has radius kR (and the cone's rings are smaller near the
  // apex but carry little area).
  EXPECT_LT(previous_error, 3 * 1e-6 / kR * c.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimmedFaceMesh,
    ::testing::Values(AreaCase{"plate_with_hole", plate_with_hole, kSide * kSide - M_PI * kHole * kHole, {0, 0, 1}},
                      AreaCase{"plate_with_hole_reversed",
                               [] {
                                 PskTrimmedFace f = plate_with_hole();
                                 f.reversed = true;
                                 return f;
                               },
                               kSide * kSide - M_PI * kHole * kHole,
                               {0, 0, -1}},
                      AreaCase{"plate_with_holes_touching_its_sides", plate_with_holes_touching_its_sides,
                               kSide * kSide *
                                   (1 - M_PI * (kTouchingHole * kTouchingHole + kSmallTouchingHole * kSmallTouchingHole)),
                               {0, 0, 1}},
                      AreaCase{"cone_with_degenerate_apex", cone, M_PI * kR * std::sqrt(kR * kR + kH * kH), {0, 0, 0}},
                      AreaCase{"plate_by_3d_curves", plate_by_3d_curves, kSide * kSide, {0, 0, 1}},
                      AreaCase{"tip_patch", tip_patch, kTipPatchArea, {0, 0, 1}},
                      AreaCase{"cone_by_its_rim", cone_by_its_rim, M_PI * kR * std::sqrt(kR * kR + kH * kH),
                               {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A face on a sphere of radius kR about the origin that holds one or both poles.
struct SphereCase {
  const char* name;
  std::function<PskTrimmedFace()> make;
  double exact;  // area
  double low;    // lowest height of the face
  // Share of the area that inscribed rim chords lose, per chord d / kR, with a margin of two:
  // chords of a rim of radius r cut about 4/3 pi r d off a cap of height h and area 2 pi R h.
  double rim_loss;
};
void PrintTo(const SphereCase& c, std::ostream* os) { *os << c.name; }

class SphereFaceMesh : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereFaceMesh, WholeUpToItsPoles) {
  const SphereCase& c = GetParam();
  PskMeshParameters p;
  p.chord = 1e-4;
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({c.make()}, 1.0, p, &meshes, &lost));
  ASSERT_EQ(1u, meshes.size());
  const PskFaceMesh& m = meshes[0];
  double top = -kR, bottom = kR;
  for (size_t i = 0; 3 * i < m.positions.size(); ++i) {
    const double* q = &m.positions[3 * i];
    const double r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    EXPECT_NEAR(kR, r, 1e-9);
    top = std::max(top, q[2]);
    bottom = std::min(bottom, q[2]);
    // Outward: along the radius.
    const double* n = &m.normals[3 * i];
    EXPECT_NEAR(1.0, (n[0] * q[0] + n[1] * q[1] + n[2] * q[2]) / r, 1e-6);
  }
  EXPECT_NEAR(kR, top, 1e-12);
  EXPECT_NEAR(c.low, bottom, 1e-12);
  // Nodes on the sphere within chord d of every triangle: the triangles, moved out radially onto
  // the sphere, grow by at most (R / (R - d))^2, about 1 + 2 d / R.
  int wrong = 0;
  const double d = p.chord;
  EXPECT_LT(c.exact - mesh_area(meshes, &wrong), (2 + c.rim_loss) * d / kR * c.exact);
  EXPECT_GT(c.exact - mesh_area(meshes, &wrong), 0.0);
  EXPECT_EQ(0, wrong);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SphereFaceMesh,
    ::testing::Values(SphereCase{"hemisphere", hemisphere, 2 * M_PI * kR * kR, 0, 4.0 / 3},
                      // The cap's rim has the radius kCapHeight too, at 45 degrees.
                      SphereCase{"cap", sphere_cap, 2 * M_PI * kR * (kR - kCapHeight), kCapHeight,
                                 4.0 / 3 * kCapHeight / (kR - kCapHeight)},
                      SphereCase{"sphere_by_its_seam", sphere_by_its_seam, 4 * M_PI * kR * kR, -kR, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimmedFaceMesh, ConeNormalsPointAwayFromTheAxis) {
  std::vector<PskFaceMesh> meshes;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({cone()}, 1.0, PskMeshParameters(), &meshes, nullptr));
  ASSERT_EQ(1u, meshes.size());
  const PskFaceMesh& m = meshes[0];
  for (size_t i = 0; 3 * i < m.normals.size(); ++i) {
    const double* p = &m.positions[3 * i];
    const double* n = &m.normals[3 * i];
    // Outward on the cone: radially out and down (its half-angle's complement).
    if (std::hypot(p[0], p[1]) > 1e-6) {
      EXPECT_GT(n[0] * p[0] + n[1] * p[1], 0.0);
    }
    EXPECT_LT(n[2], 0.0);
  }
}

TEST(TrimmedFaceMesh, FacesThatCannotBeBuiltAreListedAndTheOthersMeshed) {
  PskTrimmedFace gap = plate_with_hole();
  gap.loops[0][1] = uv_line(1, 0.1, 1, 1);  // 4 mm away from the end of the curve before it
  PskTrimmedFace bad_surface = plate_with_hole();
  bad_surface.surface.knots[0].pop_back();
  PskTrimmedFace bad_weight = plate_with_hole();
  bad_weight.loops[1][0].uv.poles[2] = 0.0;
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  EXPECT_EQ(-1, psk_tessellate_trimmed_faces({gap, plate_with_hole(), bad_surface, bad_weight}, 1.0,
                                             PskMeshParameters(), &meshes, &lost));
  const std::pair<int, std::string> expected[] = {
      {0, "gap between trimming curves"}, {2, "surface cannot be made"}, {3, "trimming curve cannot be made"}};
  ASSERT_EQ(3u, lost.size());
  for (size_t k = 0; k < lost.size(); ++k) {
    EXPECT_EQ(expected[k].first, lost[k].face);
    EXPECT_EQ(expected[k].second, lost[k].reason);
  }
  ASSERT_EQ(1u, meshes.size());
  EXPECT_EQ(1, meshes[0].face);
}

TEST(TrimmedFaceMesh, ShortEdgesWithTheirOwn3dCurvesAreKeptNotCollapsed) {
  // A strip 0.4 mm by 8 um (a board part's band), its sides shorter than the 10 um edge
  // tolerance; each use comes with its 3-D line, as a B-rep's edges do. Only a use whose 3-D curve
  // is a point may become a degenerate edge: collapsed, the strip's mesh had no area.
  const double length = 4e-4, width = 8e-6;
  PskTrimmedFace f;
  f.surface = plate(1.0);
  f.surface.poles = {0, 0, 0, length, 0, 0, 0, width, 0, length, width, 0};
  const double corner[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  f.loops.emplace_back();
  for (int k = 0; k < 4; ++k) {
    PskTrimCurve use = uv_line(corner[k][0], corner[k][1], corner[k + 1][0], corner[k + 1][1]);
    use.xyz = curve(1, {0, 0, 1, 1},
                    {corner[k][0] * length, corner[k][1] * width, 0, corner[k + 1][0] * length,
                     corner[k + 1][1] * width, 0},
                    3);
    f.loops.back().push_back(use);
  }
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({f}, 1.0, PskMeshParameters(), &meshes, &lost));
  ASSERT_EQ(1u, meshes.size());
  int wrong = 0;
  EXPECT_NEAR(length * width, mesh_area(meshes, &wrong), 1e-9 * length * width);
  EXPECT_EQ(0, wrong);
}

TEST(TrimmedFaceMesh, SmallPartKeepsTheFaceBetweenCurvesLessThanAMicrometreApart) {
  // The top of a board LED 1.6 mm by 0.8 mm: a notch in one side and a window whose edge passes
  // 0.6 um from the notch's. Meshed in metres, OCCT's confusion distance (0.1 um) is too near
  // that, and the mesher left out a fifth of the face.
  const double length = 1.6e-3, width = 0.8e-3;
  const double notch_u = 0.85, notch_v0 = 0.26, notch_v1 = 0.74;
  const double window_u0 = 0.15, window_u1 = 0.85 - 0.6e-6 / length, window_v0 = 0.025, window_v1 = 0.975;
  PskTrimmedFace f;
  f.surface = plate(1.0);
  f.surface.poles = {0, 0, 0, length, 0, 0, 0, width, 0, length, width, 0};
  const double outer[][2] = {{0, 0}, {1, 0},       {1, notch_v0}, {notch_u, notch_v0}, {notch_u, notch_v1},
                             {1, notch_v1}, {1, 1}, {0, 1},        {0, 0}};
  const double window[][2] = {{window_u0, window_v0}, {window_u0, window_v1}, {window_u1, window_v1},
                              {window_u1, window_v0}, {window_u0, window_v0}};
  f.loops.resize(2);
  for (size_t k = 0; k + 1 < std::size(outer); ++k)
    f.loops[0].push_back(uv_line(outer[k][0], outer[k][1], outer[k + 1][0], outer[k + 1][1]));
  for (size_t k = 0; k + 1 < std::size(window); ++k)
    f.loops[1].push_back(uv_line(window[k][0], window[k][1], window[k + 1][0], window[k + 1][1]));
  const double exact = length * width * (1 - (1 - notch_u) * (notch_v1 - notch_v0) -
                                         (window_u1 - window_u0) * (window_v1 - window_v0));
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({f}, 1.0, PskMeshParameters(), &meshes, &lost));
  ASSERT_EQ(1u, meshes.size());
  int wrong = 0;
  EXPECT_NEAR(exact, mesh_area(meshes, &wrong), 1e-9 * exact);
  EXPECT_EQ(0, wrong);
}

TEST(TrimmedFaceMesh, SliverWhoseCurvesMeetAcrossACrowdedStretchOfTheSurface) {
  // A strip 0.4 mm by 48 um (a sliver between a blend and its neighbour) on a surface whose
  // speed across falls to nothing at v = 0 (y = depth v^2), as a surface extended a little past
  // a trim may: its two curves run the length at v = 0.02 and v = 0.04, so that their ends meet
  // 48 um apart on the surface, a gap the vertices close, but a fiftieth of the range apart in
  // uv. The mesher, walking the loop in uv, folded the strip onto one of its sides and gave no
  // triangles.
  const double length = 4e-4, depth = 0.04, v_low = 0.02, v_high = 0.04;
  PskTrimmedFace f;
  f.surface = net(1, {0, 0, 1, 1}, 2, {0, 0, 0, 1, 1, 1},
                  {0, 0, 0, length, 0, 0, 0, 0, 0, length, 0, 0, 0, depth, 0, length, depth, 0}, 3);
  f.loops = {{uv_line(0, v_low, 1, v_low), uv_line(1, v_high, 0, v_high)}};
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({f}, 1.0, PskMeshParameters(), &meshes, &lost))
      << (lost.empty() ? "" : lost[0].reason);
  ASSERT_EQ(1u, meshes.size());
  int wrong = 0;
  const double exact = length * depth * (v_high * v_high - v_low * v_low);
  EXPECT_NEAR(exact, mesh_area(meshes, &wrong), 1e-9 * exact);
  EXPECT_EQ(0, wrong);
}

// Slivers of a part too large for the small parts' units (on a plate 20 mm across, meshed in
// metres at a chord of 10 um, as a screw's faces are): a face a micrometre wide and a face whose
// whole boundary is shorter than the coarse edge tolerance. Each use comes with its 3-D curve,
// the plate's image of its uv curve. Both were lost, so the part's mesh was not whole.
const double kPartPlate = 0.02, kPartChord = 1e-5;

// The use of a non-rational uv curve on the part's plate, with its 3-D curve.
PskTrimCurve on_part_plate(const PskTrimCurve& uv) {
  PskTrimCurve use = uv;
  std::vector<double> xyz;
  for (size_t i = 0; i + 1 < uv.uv.poles.size(); i += 2)
    xyz.insert(xyz.end(), {uv.uv.poles[i] * kPartPlate, uv.uv.poles[i + 1] * kPartPlate, 0.0});
  use.xyz = curve(uv.uv.degree[0], uv.uv.knots[0], xyz, 3);
  return use;
}

struct SliverCase {
  const char* name;
  std::vector<PskTrimCurve> loop;  // uv curves on the plate
  double exact;                    // area
  double least_share;              // of the exact area that the mesh must hold
};
void PrintTo(const SliverCase& c, std::ostream* os) { *os << c.name; }

// A lens 8 um long and 1 um wide: a line and a parabolic arc that meet at both ends (a parabolic
// segment bounds 2/3 of its box). At the part's chord its edges get no nodes between their ends;
// any triangle with a node on the arc holds more than half of it.
const double kPartLensLength = 8e-6 / kPartPlate, kPartLensWidth = 1e-6 / kPartPlate;
// A right triangle 3 um by 2 um: its sides add up to less than the 10 um edge tolerance.
const double kTinyLeg = 3e-6 / kPartPlate, kTinyRise = 2e-6 / kPartPlate;

const SliverCase kPartSlivers[] = {
    {"LensAMicrometreWide",
     {uv_line(0.5, 0.5, 0.5 + kPartLensLength, 0.5),
      {curve(2, {0, 0, 0, 1, 1, 1},
             {0.5 + kPartLensLength, 0.5, 0.5 + kPartLensLength / 2, 0.5 + 2 * kPartLensWidth, 0.5, 0.5}, 2),
       {}}},
     2.0 / 3 * kPartLensLength * kPartLensWidth * kPartPlate * kPartPlate,
     0.5},
    {"TriangleShorterRoundThanTheEdgeTolerance",
     {uv_line(0.5, 0.5, 0.5 + kTinyLeg, 0.5), uv_line(0.5 + kTinyLeg, 0.5, 0.5 + kTinyLeg, 0.5 + kTinyRise),
      uv_line(0.5 + kTinyLeg, 0.5 + kTinyRise, 0.5, 0.5)},
     kTinyLeg * kTinyRise / 2 * kPartPlate * kPartPlate,
     1 - 1e-6},
};

class PartSliverMesh : public ::testing::TestWithParam<SliverCase> {};

TEST_P(PartSliverMesh, IsMeshedWithinTheAreaItBounds) {
  const SliverCase& c = GetParam();
  PskTrimmedFace f;
  f.surface = plate(kPartPlate);
  f.loops.emplace_back();
  for (const PskTrimCurve& uv : c.loop) f.loops.back().push_back(on_part_plate(uv));
  PskMeshParameters p;
  p.chord = kPartChord;
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({f}, 1.0, p, &meshes, &lost)) << (lost.empty() ? "" : lost[0].reason);
  ASSERT_EQ(1u, meshes.size());
  int wrong = 0;
  const double area = mesh_area(meshes, &wrong);
  EXPECT_EQ(0, wrong);
  // Nodes on the boundary of a convex face: the mesh lies within it.
  EXPECT_LE(area, c.exact * (1 + 1e-6));
  EXPECT_GE(area, c.least_share * c.exact);
  for (size_t i = 0; 3 * i < meshes[0].normals.size(); ++i) {
    EXPECT_NEAR(1.0, meshes[0].normals[3 * i + 2], 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PartSliverMesh, ::testing::ValuesIn(kPartSlivers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrimmedFaceMesh, ScrewThreadRunOutSliverIsMeshedInAPartMeshedInMetres) {
  // Where a screw's thread runs out, a sliver of its core cylinder (radius 1.1 mm) as a B-rep
  // gives it, in centimetres: a patch 1 um wide along the axis (u) and 7.6 um round (v), and a
  // loop of a curve from corner B across the patch to A and the side u = 1 from B down to C;
  // A and C, 1 um apart, are closed by a vertex. With a plate 20 mm across the part is meshed in
  // metres at a chord of 13 um: the sliver, 1 um wide, had no room for a triangle there.
  PskTrimmedFace sliver;
  sliver.surface = net(1, {0, 0, 1, 1}, 2, {0, 0, 0, 1, 1, 1},
                       {10.111902627697802, 15.455927455342959, 4.6978097476655405, 1,
                        10.111902627697802, 15.4558301858,      4.6978097476655405, 1,
                        10.111841805469409, 15.455834868066749, 4.6981623516247177, 0.99999400959428164,
                        10.111841805469409, 15.455737599106474, 4.6981623516247177, 0.99999400959428164,
                        10.111899496272567, 15.455927455342959, 4.6985712328793703, 1,
                        10.111899496272567, 15.4558301858,      4.6985712328793703, 1},
                       4);
  const double a[3] = {10.111902623466905, 15.455927455342959, 4.6978159767715102};
  const double b[3] = {10.111899496272601, 15.455830232284502, 4.6985712328793703};
  const double c[3] = {10.111902627697805, 15.4558301858, 4.6978097476655405};
  const std::vector<double> across_knots = {0, 0, 0, 0, 0.4167372315736437, 0.4167372315736437, 0.76149931411718811,
                                            0.76149931411718811, 0.76149931411718811, 0.76149931411718811};
  PskTrimCurve across = {curve(3, across_knots,
                               {1, 1, 1, 0.81727583107582336, 0.81884716336304453, 1, 0.6354188009324333,
                                0.63894285259526717, 1, 0.30185095019927655, 0.30791999383693086, 1,
                                0.15089312484286221, 0.15805108651928199, 1, 0, 0.0081801383955160921, 1},
                               3),
                         curve(3, across_knots,
                               {b[0], b[1], b[2], 10.111900541009, 15.455848005780901, 4.6984332904626696,
                                10.111901321448499, 15.455865648446602, 4.6982962963642398, 10.111902284364438,
                                15.455898094438989, 4.6980442263100883, 10.111902542719378, 15.455912778037669,
                                4.6979301022299742, a[0], a[1], a[2]},
                               3)};
  PskTrimCurve side = {curve(1, {0, 0, 1, 1}, {1, 0, 1, 1, 1, 1}, 3),
                       curve(2, {0, 0, 0, 1, 1, 1},
                             {b[0], b[1], b[2], 1, 10.111841805833025, 15.455737599661115, 4.698162350652872,
                              0.99999400963016727, c[0], c[1], c[2], 1},
                             4)};
  sliver.loops = {{across, side}};
  PskTrimmedFace plate_face;
  plate_face.surface = plate(2.0);
  plate_face.loops = {unit_square()};
  PskMeshParameters p;
  p.chord = 1.3e-5;
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({sliver, plate_face}, 0.01, p, &meshes, &lost))
      << (lost.empty() ? "" : lost[0].reason);
  ASSERT_EQ(2u, meshes.size());
  ASSERT_EQ(0, meshes[0].face);
  meshes.pop_back();
  // The mesh lies within the triangle of the corners (its curves are straight to a few
  // nanometres). The vertex that closes the gap takes A and C to their midpoint, so the mesh
  // holds about half of the triangle.
  double ab[3], ac[3];
  for (int k = 0; k < 3; ++k) {
    ab[k] = (b[k] - a[k]) * 0.01;
    ac[k] = (c[k] - a[k]) * 0.01;
  }
  const double triangle = 0.5 * std::sqrt(std::pow(ab[1] * ac[2] - ab[2] * ac[1], 2) +
                                          std::pow(ab[2] * ac[0] - ab[0] * ac[2], 2) +
                                          std::pow(ab[0] * ac[1] - ab[1] * ac[0], 2));
  int wrong = 0;
  const double area = mesh_area(meshes, &wrong);
  EXPECT_EQ(0, wrong);
  EXPECT_LE(area, 1.01 * triangle);
  EXPECT_GE(area, 0.4 * triangle);
}

// A closed can of radius kR and height kH sewn from three faces of one shell: the side turned
// about z and two round caps on square plates. Each cap's circle has the side's rim for its edge
// but runs at another pace (its weights scaled pole by pole, which keeps the curve), so that the
// sewing must fit the caps' uv curves afresh to the rims it keeps.
std::vector<PskTrimmedFace> sewn_can() {
  PskTrimmedFace side;
  side.surface = turned_meridian({{kR, 0, 1}, {kR, kH / 2, 1}, {kR, kH, 1}}, {0, 0, 0, 1, 1, 1});
  side.loops = {unit_square()};
  side.shell = 0;
  std::vector<PskTrimmedFace> can = {side};
  for (double z : {0.0, kH}) {
    PskTrimmedFace cap;
    cap.surface = plate(2 * kR);
    for (size_t k = 0; k < cap.surface.poles.size(); k += 3) {
      cap.surface.poles[k] -= kR;
      cap.surface.poles[k + 1] -= kR;
      cap.surface.poles[k + 2] = z;
    }
    PskTrimCurve rim = uv_circle(0.5, 0.5, 0.5);
    for (size_t j = 0; 3 * j + 2 < rim.uv.poles.size(); ++j) rim.uv.poles[3 * j + 2] *= std::pow(1.5, j);
    cap.loops = {{rim}};
    cap.reversed = z == 0.0;  // the plate faces +z; the bottom faces down
    cap.shell = 0;
    can.push_back(cap);
  }
  return can;
}

TEST(TrimmedFaceMesh, FacesOfAShellMeetNodeForNodeWhereTheirParametersRunApart) {
  std::vector<PskFaceMesh> meshes;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces(sewn_can(), 1.0, PskMeshParameters(), &meshes, nullptr));
  ASSERT_EQ(3u, meshes.size());
  // Nodes welded by position: closed, every side of a triangle is run once each way, one
  // triangle on either side of it; the enclosed volume is the cylinder's.
  std::map<std::array<long long, 3>, int> node_of;
  std::map<std::pair<int, int>, int> runs;
  double volume = 0.0;
  for (const PskFaceMesh& m : meshes)
    for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
      int node[3];
      const double* p[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = &m.positions[3 * m.triangles[t + k]];
        std::array<long long, 3> key;
        for (int c = 0; c < 3; ++c) key[c] = std::llround(p[k][c] * 1e9);
        node[k] = node_of.emplace(key, static_cast<int>(node_of.size())).first->second;
      }
      for (int k = 0; k < 3; ++k) ++runs[{node[k], node[(k + 1) % 3]}];
      volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                6;
    }
  int unmatched = 0;
  for (const auto& [run, count] : runs) {
    const auto back = runs.find({run.second, run.first});
    if (count != 1 || back == runs.end() || back->second != 1) ++unmatched;
  }
  EXPECT_EQ(0, unmatched);
  EXPECT_NEAR(M_PI * kR * kR * kH, volume, 0.01 * M_PI * kR * kR * kH);
}

TEST(TrimmedFaceMesh, ScaleTakesLengthsIntoKernelUnits) {
  // The plate given in millimetres, meshed in metres.
  PskTrimmedFace f = plate_with_hole();
  for (double& x : f.surface.poles) x *= 1000;
  std::vector<PskFaceMesh> meshes;
  ASSERT_EQ(0, psk_tessellate_trimmed_faces({f}, 0.001, PskMeshParameters(), &meshes, nullptr));
  int wrong = 0;
  EXPECT_NEAR(mesh_area(meshes, &wrong), kSide * kSide - M_PI * kHole * kHole, 1e-3 * kSide * kSide);
}

}  // namespace
