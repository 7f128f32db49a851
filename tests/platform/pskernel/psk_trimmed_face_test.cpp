// Faces trimmed from a surface by loops read in the parameter plane: whether a face is found
// sound by its own checks (loops in an open parameter plane given either way round, a degenerate
// side, gaps closed by the vertices, holes clear of the boundary and of each other, also where
// their boxes meet: a narrow ring, holes side by side) or by the full face check (holes touching
// the boundary at ends of their curves), the face handed out checks valid and has the area its
// loops bound; so do slivers no wider than a junction's reach or a vertex's gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Vec2d.hxx>

#include "platform/pskernel/ki_codes.h"
#include "platform/pskernel/psk_trimmed_face.h"

namespace {

// Edge tolerance of the faces (kernel units), as the exact B-rep mesher uses.
const double kTrimEtol = 1e-5;
// Side of the square surfaces (kernel units).
const double kTrimSide = 0.04;

// A degree-1 surface over [0, 1]^2 through four corners (u along the first index).
Handle(Geom_Surface) bilinear(const gp_Pnt& p00, const gp_Pnt& p10, const gp_Pnt& p01, const gp_Pnt& p11) {
  TColgp_Array2OfPnt poles(1, 2, 1, 2);
  poles.SetValue(1, 1, p00);
  poles.SetValue(2, 1, p10);
  poles.SetValue(1, 2, p01);
  poles.SetValue(2, 2, p11);
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0);
  knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.Init(2);
  return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 1, 1);
}

Handle(Geom_Surface) square_plate() {
  return bilinear({0, 0, 0}, {kTrimSide, 0, 0}, {0, kTrimSide, 0}, {kTrimSide, kTrimSide, 0});
}

// (u L, u v L, 0): its side u = 0 meets in one point, the tip.
Handle(Geom_Surface) tip_plate() {
  return bilinear({0, 0, 0}, {kTrimSide, 0, 0}, {0, 0, 0}, {kTrimSide, kTrimSide, 0});
}

// A cone about z with its apex at the origin, opening to radius kTrimSide at height kTrimSide:
// u runs round (a rational circle, so the surface closes on itself without being periodic), v
// from the apex (a side that meets in one point) to the rim.
Handle(Geom_Surface) trim_cone() {
  const double w = std::sqrt(0.5);
  const double circle[9][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1},
                               {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
  TColgp_Array2OfPnt poles(1, 9, 1, 2);
  TColStd_Array2OfReal weights(1, 9, 1, 2);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 2; ++j) {
      poles.SetValue(i + 1, j + 1, gp_Pnt(j * kTrimSide * circle[i][0], j * kTrimSide * circle[i][1], j * kTrimSide));
      weights.SetValue(i + 1, j + 1, circle[i][2]);
    }
  TColStd_Array1OfReal u_knots(1, 5), v_knots(1, 2);
  TColStd_Array1OfInteger u_mults(1, 5), v_mults(1, 2);
  for (int k = 0; k < 5; ++k) {
    u_knots.SetValue(k + 1, k * 0.25);
    u_mults.SetValue(k + 1, k == 0 || k == 4 ? 3 : 2);
  }
  v_knots.SetValue(1, 0);
  v_knots.SetValue(2, 1);
  v_mults.Init(2);
  return new Geom_BSplineSurface(poles, weights, u_knots, v_knots, u_mults, v_mults, 2, 1);
}

// Lateral area of the cone up to its rim over a share of the turn.
double trim_cone_area(double turn) { return turn * M_PI * kTrimSide * std::hypot(kTrimSide, kTrimSide); }

PskUvSegment trim_line(double u0, double v0, double u1, double v1) {
  PskUvSegment s;
  const gp_Pnt2d a(u0, v0), b(u1, v1);
  s.uv = new Geom2d_Line(a, gp_Dir2d(gp_Vec2d(a, b)));
  s.t0 = 0;
  s.t1 = a.Distance(b);
  return s;
}

// A quarter of the circle about (cu, cv) of radius r from angle a0, anticlockwise, as a rational
// quadratic B-spline.
PskUvSegment trim_quarter(double cu, double cv, double r, double a0) {
  const double w = std::sqrt(0.5);
  const double c = std::cos(a0), s = std::sin(a0);
  TColgp_Array1OfPnt2d poles(1, 3);
  poles.SetValue(1, gp_Pnt2d(cu + r * c, cv + r * s));
  poles.SetValue(2, gp_Pnt2d(cu + r * (c - s), cv + r * (s + c)));
  poles.SetValue(3, gp_Pnt2d(cu - r * s, cv + r * c));
  TColStd_Array1OfReal weights(1, 3), knots(1, 2);
  weights.SetValue(1, 1);
  weights.SetValue(2, w);
  weights.SetValue(3, 1);
  knots.SetValue(1, 0);
  knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.Init(3);
  PskUvSegment seg;
  seg.uv = new Geom2d_BSplineCurve(poles, weights, knots, mults, 2);
  seg.t0 = 0;
  seg.t1 = 1;
  return seg;
}

// The quadratic B-spline over [0, 1] with poles a, b, c.
PskUvSegment trim_quadratic(const gp_Pnt2d& a, const gp_Pnt2d& b, const gp_Pnt2d& c) {
  TColgp_Array1OfPnt2d poles(1, 3);
  poles.SetValue(1, a);
  poles.SetValue(2, b);
  poles.SetValue(3, c);
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0);
  knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.Init(3);
  PskUvSegment seg;
  seg.uv = new Geom2d_BSplineCurve(poles, knots, mults, 2);
  seg.t0 = 0;
  seg.t1 = 1;
  return seg;
}

// The B-spline over [0, 1] of the given degree through its control polygon `poles`, clamped at
// both ends, its inner knots evenly spaced and simple.
PskUvSegment trim_spline(int degree, const std::vector<gp_Pnt2d>& poles) {
  const int n = static_cast<int>(poles.size()), spans = n - degree;
  TColgp_Array1OfPnt2d pole_array(1, n);
  for (int i = 0; i < n; ++i) pole_array.SetValue(i + 1, poles[i]);
  TColStd_Array1OfReal knots(1, spans + 1);
  TColStd_Array1OfInteger mults(1, spans + 1);
  for (int k = 0; k <= spans; ++k) {
    knots.SetValue(k + 1, static_cast<double>(k) / spans);
    mults.SetValue(k + 1, k == 0 || k == spans ? degree + 1 : 1);
  }
  PskUvSegment seg;
  seg.uv = new Geom2d_BSplineCurve(pole_array, knots, mults, degree);
  seg.t0 = 0;
  seg.t1 = 1;
  return seg;
}

// The whole circle about (cu, cv) of radius r from angle 0, anticlockwise, as one rational
// quadratic B-spline: its control polygon is the square round the circle, the middles of the
// square's sides poles where the polygon goes straight on.
PskUvSegment trim_whole_circle(double cu, double cv, double r) {
  const double w = std::sqrt(0.5);
  const double corners[9][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1},
                                {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
  TColgp_Array1OfPnt2d poles(1, 9);
  TColStd_Array1OfReal weights(1, 9), knots(1, 5);
  TColStd_Array1OfInteger mults(1, 5);
  for (int i = 0; i < 9; ++i) {
    poles.SetValue(i + 1, gp_Pnt2d(cu + r * corners[i][0], cv + r * corners[i][1]));
    weights.SetValue(i + 1, corners[i][2]);
  }
  for (int k = 0; k < 5; ++k) {
    knots.SetValue(k + 1, k * 0.25);
    mults.SetValue(k + 1, k == 0 || k == 4 ? 3 : 2);
  }
  PskUvSegment seg;
  seg.uv = new Geom2d_BSplineCurve(poles, weights, knots, mults, 2);
  seg.t0 = 0;
  seg.t1 = 1;
  return seg;
}

std::vector<PskUvSegment> trim_square(double lo, double hi) {
  return {trim_line(lo, lo, hi, lo), trim_line(hi, lo, hi, hi), trim_line(hi, hi, lo, hi), trim_line(lo, hi, lo, lo)};
}

std::vector<PskUvSegment> trim_circle(double cu, double cv, double r) {
  std::vector<PskUvSegment> loop;
  for (int k = 0; k < 4; ++k) loop.push_back(trim_quarter(cu, cv, r, k * M_PI / 2));
  return loop;
}

struct SoundFaceCase {
  const char* name;
  std::function<Handle(Geom_Surface)()> surface;
  std::function<std::vector<std::vector<PskUvSegment>>()> loops;
  double area;  // kernel units squared
  // Within which the face's area must match: a millionth of the square surfaces' area, or of
  // its own for a sliver.
  double area_tolerance = 1e-6 * kTrimSide * kTrimSide;
};
void PrintTo(const SoundFaceCase& c, std::ostream* os) { *os << c.name; }

const double kTrimGap = 3 * kTrimEtol / kTrimSide;  // a uv step of three edge tolerances
const double kTrimHole = 0.25;                      // radius of the holes, in uv
const double kTrimSmallHole = 0.2;                  // radius of a smaller hole, in uv
// A uv step of six edge tolerances: how far consecutive curves overshoot each other past
// their crossing, within the reach of a junction (ten edge tolerances) and beyond what the
// vertex tolerance alone would cover.
const double kTrimOvershoot = 6 * kTrimEtol / kTrimSide;
// Slope (dv / du) of a top side that meets the right side at a shallow angle.
const double kTrimShallow = 0.1;
// How far a side stands in from an arc it touches (uv): far below the edge tolerance, it still
// makes the side cross the arc some way short of their junction.
const double kTrimTouchInset = 1e-6;

// Length and greatest width of a lens on the square plate (uv): 8 um by 1 um.
const double kLensLength = 8e-6 / kTrimSide, kLensWidth = 1e-6 / kTrimSide;
const double kLensArea = 2.0 / 3 * kLensLength * kLensWidth * kTrimSide * kTrimSide;
// Sides of a patch 60 um by 40 um, and where the curve along its side u = 1 stops short of
// the top (v): the top is no curve, its gap as wide as the patch, closed by a vertex.
const double kPatchU = 6e-5, kPatchV = 4e-5, kPatchRightTop = 0.95;

// The lens at (0.5, 0.5) on the square plate: a straight side from its left end to its right
// end (a line, or a B-spline with `spline_side`) and the arc back. Each curve comes with the
// length of its own 3-D curve, as a B-rep's edges do: curves shorter than the edge tolerance
// are then kept, not taken for points.
std::vector<PskUvSegment> trim_lens(bool spline_side) {
  const gp_Pnt2d left(0.5, 0.5), right(0.5 + kLensLength, 0.5);
  std::vector<PskUvSegment> lens = {
      spline_side ? trim_quadratic(left, {0.5 + kLensLength / 2, 0.5}, right)
                  : trim_line(left.X(), left.Y(), right.X(), right.Y()),
      trim_quadratic(right, {0.5 + kLensLength / 2, 0.5 + 2 * kLensWidth}, left)};
  for (PskUvSegment& s : lens) s.own_extent = kLensLength * kTrimSide;
  return lens;
}

const SoundFaceCase kSoundFaceCases[] = {
    {"Square", square_plate, [] { return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1)}; },
     kTrimSide * kTrimSide},
    {"SquareGivenClockwise", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{{trim_line(0, 0, 0, 1), trim_line(0, 1, 1, 1),
                                                      trim_line(1, 1, 1, 0), trim_line(1, 0, 0, 0)}};
     },
     kTrimSide * kTrimSide},
    // Curves whose ends stand apart by less than the largest gap the vertices close: the area is
    // what the curves bound by Green's theorem, the right side shortened by the gap.
    {"GapsClosedByVertices", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{{trim_line(0, 0, 1, 0), trim_line(1, kTrimGap, 1, 1),
                                                      trim_line(1 - kTrimGap, 1, 0, 1), trim_line(0, 1, 0, 0)}};
     },
     (1 - kTrimGap) * kTrimSide * kTrimSide},
    {"Disc", square_plate, [] { return std::vector<std::vector<PskUvSegment>>{trim_circle(0.5, 0.5, kTrimHole)}; },
     M_PI * std::pow(kTrimHole * kTrimSide, 2)},
    // The triangle 0 <= y <= x of the tip plate: its side along u = 0 is a degenerate edge.
    {"TriangleWithDegenerateSide", tip_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1)}; }, kTrimSide * kTrimSide / 2},
    {"ThinTriangle", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{
           {trim_line(0, 0, 1, 0), trim_line(1, 0, 0, 1e-4), trim_line(0, 1e-4, 0, 0)}};
     },
     kTrimSide * kTrimSide * 1e-4 / 2},
    // On a surface that closes on itself: the whole turn from the apex (a degenerate side) to the
    // rim, whose sides u = 0 and u = 1 meet, and half of it.
    {"WholeConeUpToItsRim", trim_cone, [] { return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1)}; },
     trim_cone_area(1)},
    {"HalfConeUpToItsRim", trim_cone,
     [] {
       return std::vector<std::vector<PskUvSegment>>{{trim_line(0, 0, 0.5, 0), trim_line(0.5, 0, 0.5, 1),
                                                      trim_line(0.5, 1, 0, 1), trim_line(0, 1, 0, 0)}};
     },
     trim_cone_area(0.5)},
    // The hole comes anticlockwise like the boundary, which a hole must not.
    {"SquareWithHole", square_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), trim_circle(0.5, 0.5, kTrimHole)}; },
     kTrimSide * kTrimSide - M_PI * std::pow(kTrimHole * kTrimSide, 2)},
    // The hole one closed curve, which starts and ends at its one vertex.
    {"SquareWithHoleOfOneCurve", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), {trim_whole_circle(0.5, 0.5, kTrimHole)}};
     },
     kTrimSide * kTrimSide - M_PI * std::pow(kTrimHole * kTrimSide, 2)},
    // Holes within the boxes of the boundary's arcs, and each within the other's reach along u.
    {"DiscWithTwoHoles", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_circle(0.5, 0.5, 0.45), trim_circle(0.3, 0.5, 0.1),
                                                     trim_circle(0.7, 0.5, 0.1)};
     },
     M_PI * (0.45 * 0.45 - 2 * 0.1 * 0.1) * kTrimSide * kTrimSide},
    // Consecutive sides that overshoot each other at a corner (their ends apart by a gap the
    // vertex closes, their crossing further off the vertex than its tolerance): the loop as
    // given crosses itself in the sliver between the overshoots. Cut back to the crossing, the
    // face is the quadrilateral the sides bound. The right side runs up past the crossing
    // (1, 1 - c), the top side starts past it and rises to the left at a shallow slope.
    {"CornerSidesOvershootEachOther", square_plate,
     [] {
       const double c = kTrimOvershoot, e = kTrimOvershoot / 4, m = kTrimShallow;
       return std::vector<std::vector<PskUvSegment>>{{trim_line(0, 0, 1, 0), trim_line(1, 0, 1, 1),
                                                      trim_line(1 + e, 1 - c - m * e, 0, 1 - c + m),
                                                      trim_line(0, 1 - c + m, 0, 0)}};
     },
     (1 - kTrimOvershoot + kTrimShallow / 2) * kTrimSide * kTrimSide},
    // The top side runs on past the corner where the left side starts on it.
    {"SideRunsOnPastTheNextOne", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{{trim_line(0, 0, 1, 0), trim_line(1, 0, 1, 1),
                                                      trim_line(1, 1, -kTrimOvershoot, 1), trim_line(0, 1, 0, 0)}};
     },
     kTrimSide * kTrimSide},
    // A side that should run on smoothly into an arc stands a hair inside it and overshoots
    // the arc's start: the arc, bending away from the side's line, crosses the side some way
    // past the junction. The square with its top right corner rounded (centre (0.5, 0.5),
    // radius 0.5), less the strip of the inset along the right side.
    {"SideTouchingAnArcOvershootsIt", square_plate,
     [] {
       const double inset = kTrimTouchInset;
       return std::vector<std::vector<PskUvSegment>>{
           {trim_line(0, 0, 1 - inset, 0), trim_line(1 - inset, 0, 1 - inset, 0.5 + kTrimOvershoot),
            trim_quarter(0.5, 0.5, 0.5, 0), trim_line(0.5, 1, 0, 1), trim_line(0, 1, 0, 0)}};
     },
     (0.75 + M_PI / 16 - 0.5 * kTrimTouchInset) * kTrimSide * kTrimSide},
    // A narrow ring: the boundary's arcs pass through the box of the hole, clear of the hole's
    // own curves. The hole given as four arcs, as one closed curve, and off the middle.
    {"NarrowRing", square_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_circle(0.5, 0.5, 0.45), trim_circle(0.5, 0.5, 0.4)}; },
     M_PI * (0.45 * 0.45 - 0.4 * 0.4) * kTrimSide * kTrimSide},
    {"NarrowRingRoundAHoleOfOneCurve", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{{trim_whole_circle(0.5, 0.5, 0.45)},
                                                     {trim_whole_circle(0.5, 0.5, 0.4)}};
     },
     M_PI * (0.45 * 0.45 - 0.4 * 0.4) * kTrimSide * kTrimSide},
    {"RingRoundAHoleOffItsMiddle", square_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_circle(0.5, 0.5, 0.45), trim_circle(0.52, 0.5, 0.4)}; },
     M_PI * (0.45 * 0.45 - 0.4 * 0.4) * kTrimSide * kTrimSide},
    // Holes side by side along the diagonal, each reaching into the other's box.
    {"HolesWithinEachOthersBoxes", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), trim_circle(0.3, 0.3, 0.15),
                                                     {trim_whole_circle(0.55, 0.55, 0.15)}};
     },
     (1 - 2 * M_PI * 0.15 * 0.15) * kTrimSide * kTrimSide},
    // Holes near each other.
    {"SquareWithTwoNearHoles", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), trim_circle(0.3, 0.5, 0.15),
                                                     trim_circle(0.6, 0.6, 0.1)};
     },
     (1 - M_PI * (0.15 * 0.15 + 0.1 * 0.1)) * kTrimSide * kTrimSide},
    // Holes that touch the boundary each at one point where a curve of each loop ends, as the
    // holes through a heat sink's fin that run out at its edges: the loops share a vertex there.
    // One hole's touching point lies between two of its arcs, the other's where its one loop
    // starts and ends.
    {"HolesTouchingTheBoundaryAtVertices", square_plate,
     [] {
       std::vector<PskUvSegment> left = trim_circle(kTrimHole, 0.5, kTrimHole);
       std::rotate(left.begin(), left.begin() + 1, left.end());
       return std::vector<std::vector<PskUvSegment>>{
           {trim_line(0, 0, 1, 0), trim_line(1, 0, 1, 0.5), trim_line(1, 0.5, 1, 1), trim_line(1, 1, 0, 1),
            trim_line(0, 1, 0, 0.5), trim_line(0, 0.5, 0, 0)},
           left, trim_circle(1 - kTrimSmallHole, 0.5, kTrimSmallHole)};
     },
     kTrimSide * kTrimSide * (1 - M_PI * (kTrimHole * kTrimHole + kTrimSmallHole * kTrimSmallHole))},
    // Slivers no wider than the reach of a junction or the gap a vertex closes, a few
    // micrometres across as where a blend runs out: what they bound is told from the whole of
    // each curve and the whole loop, not from a junction alone.
    //
    // A line and a parabolic arc that meet at both ends, both far shorter than the reach of a
    // junction: each junction's crossings include the other junction, which is no overshoot.
    // Cut back to it, the curves were left with no length, and the face was the whole plate or
    // none. The arc rises to the lens's width halfway; a parabolic segment bounds 2/3 of its box.
    {"LensOfALineAndAnArc", square_plate, [] { return std::vector<std::vector<PskUvSegment>>{trim_lens(false)}; },
     kLensArea, 1e-6 * kLensArea},
    {"LensOfTwoSplines", square_plate, [] { return std::vector<std::vector<PskUvSegment>>{trim_lens(true)}; },
     kLensArea, 1e-6 * kLensArea},
    // The sides u = 1 (down from below the top), u = 0 (up) and v = 0, in that order: the end of
    // the first meets the start of the second no worse than the first's start meets the
    // second's end, yet only the first turned round makes a loop that closes but for the open
    // top. The area is what the curves bound by Green's theorem (u dv along them).
    {"PatchWhoseOpenSideIsAsWideAsItIs",
     [] { return bilinear({0, 0, 0}, {kPatchU, 0, 0}, {0, kPatchV, 0}, {kPatchU, kPatchV, 0}); },
     [] {
       return std::vector<std::vector<PskUvSegment>>{
           {trim_line(1, kPatchRightTop, 1, 0), trim_line(0, 0, 0, 1), trim_line(0, 0, 1, 0)}};
     },
     kPatchRightTop * kPatchU * kPatchV, 1e-6 * kPatchRightTop * kPatchU * kPatchV},
};

class SoundTrimmedFace : public ::testing::TestWithParam<SoundFaceCase> {};

TEST_P(SoundTrimmedFace, ChecksValidWithTheAreaItsLoopsBound) {
  const SoundFaceCase& c = GetParam();
  TopoDS_Face face;
  const PskTrimOutcome out = psk_trimmed_face(c.surface(), c.loops(), kTrimEtol, PSK_LOOPS_BY_UV, &face);
  ASSERT_EQ(PSK_CRTSFA_OK, out.state);
  EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
  GProp_GProps props;
  // Integrated to a relative error of 1e-9: the fixed rule leaves rational surfaces a little off.
  BRepGProp::SurfaceProperties(face, props, 1e-9);
  EXPECT_NEAR(c.area, props.Mass(), c.area_tolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundTrimmedFace, ::testing::ValuesIn(kSoundFaceCases),
                         [](const ::testing::TestParamInfo<SoundFaceCase>& info) { return info.param.name; });

// A loop that crosses itself is refused. Holes that do not lie clear inside the boundary and
// apart from each other, and loops that break off in the parameter plane, are for the full
// check: the face fixer mends a hole outside or across the boundary; holes across or within each
// other, and a rim that runs round a surface closing on itself without a seam, leave no valid
// face.
struct UnsoundLoopsCase {
  const char* name;
  std::function<Handle(Geom_Surface)()> surface;
  std::function<std::vector<std::vector<PskUvSegment>>()> loops;
  int state;
};
void PrintTo(const UnsoundLoopsCase& c, std::ostream* os) { *os << c.name; }

const UnsoundLoopsCase kUnsoundLoopsCases[] = {
    {"HoleOutsideTheBoundary", square_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_square(0, 0.5), trim_circle(0.8, 0.8, 0.1)}; },
     PSK_CRTSFA_OK},
    {"HoleAcrossTheBoundary", square_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_square(0, 0.5), trim_circle(0.5, 0.25, 0.1)}; },
     PSK_CRTSFA_OK},
    // Holes that come within the boxes of a round boundary's arcs: one across the boundary,
    // which leaves no valid face, and one outside it, clear of its curves, which the fixer mends.
    {"HoleAcrossARoundBoundary", square_plate,
     [] { return std::vector<std::vector<PskUvSegment>>{trim_circle(0.5, 0.5, 0.45), trim_circle(0.56, 0.5, 0.4)}; },
     PSK_CRTSFA_BAD_LOOPS},
    {"HoleJustOutsideARoundBoundary", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_circle(0.5, 0.5, 0.3),
                                                     trim_circle(0.5 + 0.36 * M_SQRT1_2, 0.5 + 0.36 * M_SQRT1_2, 0.05)};
     },
     PSK_CRTSFA_OK},
    {"HolesAcrossEachOther", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), trim_circle(0.4, 0.5, 0.15),
                                                     trim_circle(0.6, 0.5, 0.15)};
     },
     PSK_CRTSFA_BAD_LOOPS},
    // The rim given in two pieces that meet across the line where the cone closes on itself:
    // without a seam they bound no face.
    {"RimAcrossTheClosingLine", trim_cone,
     [] { return std::vector<std::vector<PskUvSegment>>{{trim_line(0.3, 1, 1, 1), trim_line(0, 1, 0.3, 1)}}; },
     PSK_CRTSFA_BAD_LOOPS},
    // A curve that starts a small gap below the end of the bottom side, dips and comes back up
    // across it half way along: a crossing far beyond a junction's reach is the loop's own.
    {"CurveCrossesTheOneBeforeFarFromTheirJunction", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{
           {trim_line(0, 0, 1, 0), trim_quadratic({1, -kTrimOvershoot}, {0.6, -0.4}, {0.4, 0.6}),
            trim_line(0.4, 0.6, 0, 0)}};
     },
     PSK_CRTSFA_SELF_INT},
    // Crossings that the check of a loop must find whatever the curves' control polygons:
    // a cubic whose polygon turns back on itself loops round and crosses itself in the middle;
    // a curve that turns back from the end of the one before, bending below it and up again,
    // crosses it far from their junction; a closed curve whose polygon is a five-pointed star
    // turns the same way at every pole but goes round twice and crosses itself five times.
    {"CurveCrossesItself", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{
           {trim_spline(3, {{0.2, 0.2}, {0.8, 0.6}, {0, 0.6}, {0.6, 0.2}}), trim_line(0.6, 0.2, 0.2, 0.2)}};
     },
     PSK_CRTSFA_SELF_INT},
    {"CurveTurnsBackAcrossTheOneBefore", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{
           {trim_line(0.2, 0.5, 0.8, 0.5), trim_quadratic({0.8, 0.5}, {0.5, 0.1}, {0.2, 0.9}),
            trim_line(0.2, 0.9, 0.2, 0.5)}};
     },
     PSK_CRTSFA_SELF_INT},
    {"StarCurveGoesTwiceRound", square_plate,
     [] {
       std::vector<gp_Pnt2d> star;
       for (int k = 0; k <= 5; ++k)
         star.emplace_back(0.5 + 0.4 * std::cos(k * 4 * M_PI / 5), 0.5 + 0.4 * std::sin(k * 4 * M_PI / 5));
       star.back() = star.front();
       return std::vector<std::vector<PskUvSegment>>{{trim_spline(2, star)}};
     },
     PSK_CRTSFA_SELF_INT},
    // A hole inside another one whose box reaches out to it: clear of each other's curves.
    {"HoleInHoleNearItsRim", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), trim_circle(0.5, 0.5, 0.3),
                                                     trim_circle(0.5 + 0.24 * M_SQRT1_2, 0.5 + 0.24 * M_SQRT1_2, 0.05)};
     },
     PSK_CRTSFA_BAD_LOOPS},
    {"HoleInHole", square_plate,
     [] {
       return std::vector<std::vector<PskUvSegment>>{trim_square(0, 1), trim_circle(0.5, 0.5, 0.3),
                                                     trim_circle(0.5, 0.5, 0.1)};
     },
     PSK_CRTSFA_BAD_LOOPS},
};

class UnsoundTrimmingLoops : public ::testing::TestWithParam<UnsoundLoopsCase> {};

TEST_P(UnsoundTrimmingLoops, AreMendedOrRefusedByTheFullCheck) {
  TopoDS_Face face;
  const PskTrimOutcome out =
      psk_trimmed_face(GetParam().surface(), GetParam().loops(), kTrimEtol, PSK_LOOPS_BY_UV, &face);
  ASSERT_EQ(GetParam().state, out.state);
  if (out.state == PSK_CRTSFA_OK) {
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UnsoundTrimmingLoops, ::testing::ValuesIn(kUnsoundLoopsCases),
                         [](const ::testing::TestParamInfo<UnsoundLoopsCase>& info) { return info.param.name; });

}  // namespace
