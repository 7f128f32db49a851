// Checked reader of the transmit files' shape section (see psk_shape_section.h). The grammar is
// OCCT's BRep text form, version 1: tables of locations, 2-D curves, 3-D curves, surfaces (the
// mesh tables must be empty: the stand-in writes no meshes), then the shapes, each after the
// shapes it refers to, and the root. Everything is read into checked values first; only
// geometry and topology that passed every check is built, with the geometry constructors and
// BRep_Builder.
#include "platform/pskernel/psk_shape_section.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Curve3D.hxx>
#include <BRep_CurveOn2Surfaces.hxx>
#include <BRep_CurveOnClosedSurface.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_PointOnCurve.hxx>
#include <BRep_PointOnCurveOnSurface.hxx>
#include <BRep_PointOnSurface.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TVertex.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_CompSolid.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

namespace {

// Limits of what a section may hold. Coordinates, parameters and values beyond kSectionMagnitude
// are no model's (the kernel's box is a few kilometres); tolerances above kSectionMaxTolerance
// are none the stand-in writes.
const double kSectionMagnitude = 1e12;
// Applies to vertex, edge and face tolerances alike through SectionScanner::tolerance, which
// accepts the closed range from 0 to this value.
const double kSectionMaxTolerance = 1.0;
const int kSectionMaxDegree = 25;  // OCCT's largest B-spline and Bezier degree
// The depth starts at 0 for a table entry and grows by one for each basis, so nine levels (depths
// 0 to 8) are read. A swept surface hands its own depth plus one to its profile curve, so surfaces
// and curves share the one budget and the recursion stays bounded.
const int kSectionMaxNesting = 8;  // trimmed / offset / swept geometry over geometry
// Counts elementary matrices after every power and reference has been multiplied out, not the
// factors written in one record.
const int kSectionMaxLocationItems = 64;
// Largest power in either direction; negative powers stand for inverse motions.
const int kSectionMaxPower = 16;
// A compound with no compound inside it has depth 1, so four may be nested one in another. Other
// kinds of shape do not add to this depth.
const int kSectionMaxCompoundDepth = 4;
// Lengths up to this are refused before gp_Dir or gp_Dir2d is constructed, because those classes
// normalise their input and throw on a near-zero vector.
const double kSectionDirectionMin = 1e-12;

// Compared byte for byte after leading white space, so a header of another format version is
// refused before any table is read.
const char* const kSectionHeader = "CASCADE Topology V1, (c) Matra-Datavision";

// Reads the section's characters: words, integers, reals and single characters, each checked.
// The first failure keeps its reason.
struct SectionScanner {
  // The unread text is [p, end). Both pointers borrow from the caller's string, which must stay
  // alive and unchanged while the scanner is in use; nothing relies on a terminating null.
  const char* p;
  const char* end;
  std::string why;

  // Returns false so that a check can write "return fail(...)". Only the first reason is kept, so
  // the message of the innermost check survives when callers further out also call fail.
  bool fail(const std::string& reason) {
    if (why.empty()) why = reason;
    return false;
  }
  static bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip() {
    while (p < end && space(*p)) ++p;
  }
  size_t left() const { return static_cast<size_t>(end - p); }
  // Gives an empty string at the end of the text, which then matches no expected word, so running
  // out of input fails in the caller's own comparison.
  std::string next_word() {
    skip();
    const char* s = p;
    while (p < end && !space(*p)) ++p;
    return std::string(s, p);
  }
  // Puts the cursor back where it was, white space included, so the same word can be read again by
  // whichever method it belongs to.
  std::string peek_word() {
    const char* at = p;
    std::string w = next_word();
    p = at;
    return w;
  }
  bool expect(const char* word) {
    if (next_word() != word) return fail(std::string("\"") + word + "\" expected");
    return true;
  }
  // Reads an optional sign and digits and stops at the first other character without needing a
  // separator: "12*" gives 12 and leaves the star for the sub-shape loop. *v is written only on
  // success.
  bool integer(long long* v, const char* what) {
    skip();
    const char* s = p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    long long n = 0;
    int digits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      // Twelve digits at most keep n far below the limit of long long, so the multiplication
      // cannot overflow. Leading zeros count as digits too.
      if (++digits > 12) return fail(std::string(what) + ": number too long");
      n = n * 10 + (*p++ - '0');
    }
    if (digits == 0) {
      // Steps back over white space and a lone sign, so a failed read leaves the cursor where the
      // number should have begun.
      p = s;
      return fail(std::string(what) + ": integer expected");
    }
    *v = negative ? -n : n;
    return true;
  }
  // An integer in [lo, hi].
  bool ranged(int* v, long long lo, long long hi, const char* what) {
    // The limits are tested on the long long value before it is narrowed, so a large number cannot
    // wrap round into the permitted range. An empty range, with lo above hi, refuses every number.
    long long n = 0;
    if (!integer(&n, what)) return false;
    if (n < lo || n > hi) return fail(std::string(what) + " " + std::to_string(n) + " out of range");
    *v = static_cast<int>(n);
    return true;
  }
  // A table or list size: each entry takes at least `bytes` characters of what is left.
  bool count(int* v, size_t bytes, const char* what) {
    // Ties the size to the text that is left, before anything is allocated from it: with 100
    // characters left and 8 per entry, 12 entries pass and 13 fail. The `bytes` a caller gives
    // must be a true minimum, or valid sections would be refused.
    long long n = 0;
    if (!integer(&n, what)) return false;
    if (n < 0 || static_cast<unsigned long long>(n) > left() / bytes)
      return fail(std::string(what) + " " + std::to_string(n) + " more than the section holds");
    *v = static_cast<int>(n);
    return true;
  }
  bool flag(bool* v, const char* what) {
    int n = 0;
    if (!ranged(&n, 0, 1, what)) return false;
    *v = n != 0;
    return true;
  }
  // Takes the longest run of characters that can occur in a number, copies it to get the
  // terminated string strtod needs, and then requires strtod to use all of it. A run such as "1-2"
  // is therefore one malformed number and not two values.
  bool real(double* v, const char* what) {
    skip();
    const char* s = p;
    while (p < end && (std::strchr("0123456789+-.eE", *p) != nullptr) && *p != '\0') ++p;
    const size_t n = static_cast<size_t>(p - s);
    char buffer[48];
    // One place is kept for the terminator, so at most 47 characters are accepted.
    if (n == 0 || n >= sizeof buffer) return fail(std::string(what) + ": number expected");
    std::memcpy(buffer, s, n);
    buffer[n] = '\0';
    char* stop = nullptr;
    const double x = std::strtod(buffer, &stop);
    if (stop != buffer + n) return fail(std::string(what) + ": malformed number");
    // An exponent too large for a double, as in 1e999, comes back from strtod as infinity and ends
    // here. The magnitude limit also keeps later products of a few coordinates finite.
    if (!std::isfinite(x) || std::fabs(x) > kSectionMagnitude) return fail(std::string(what) + ": number out of range");
    *v = x;
    return true;
  }
  bool reals(double* v, int n, const char* what) {
    for (int i = 0; i < n; ++i)
      if (!real(&v[i], what)) return false;
    return true;
  }
  // The bounds are tested inside a negation, so a value that compares false with everything would
  // fail as well.
  bool tolerance(double* v, const char* what) {
    if (!real(v, what)) return false;
    if (!(*v >= 0 && *v <= kSectionMaxTolerance)) return fail(std::string(what) + " out of range");
    return true;
  }
  // OCCT's continuity words, C0 .. CN.
  bool regularity(GeomAbs_Shape* v) {
    // Matches exactly two characters and consumes no more, so the number after the word may follow
    // with or without a space. The two arrays run in parallel and must be kept in the same order.
    skip();
    static const char* const words[] = {"C0", "G1", "C1", "G2", "C2", "C3", "CN"};
    static const GeomAbs_Shape values[] = {GeomAbs_C0, GeomAbs_G1, GeomAbs_C1, GeomAbs_G2, GeomAbs_C2, GeomAbs_C3, GeomAbs_CN};
    if (left() >= 2)
      for (int i = 0; i < 7; ++i)
        if (p[0] == words[i][0] && p[1] == words[i][1]) {
          p += 2;
          *v = values[i];
          return true;
        }
    return fail("continuity expected");
  }
};

// A direction: finite, of a length OCCT can normalise.
bool read_direction(SectionScanner& s, gp_Dir* d, const char* what) {
  // The length need not be 1, since gp_Dir normalises: (0, 0, 2) becomes (0, 0, 1). *d is left
  // alone on failure.
  double v[3];
  if (!s.reals(v, 3, what)) return false;
  if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) <= kSectionDirectionMin) return s.fail(std::string(what) + ": zero direction");
  *d = gp_Dir(v[0], v[1], v[2]);
  return true;
}

bool read_direction_2d(SectionScanner& s, gp_Dir2d* d, const char* what) {
  double v[2];
  if (!s.reals(v, 2, what)) return false;
  if (std::sqrt(v[0] * v[0] + v[1] * v[1]) <= kSectionDirectionMin) return s.fail(std::string(what) + ": zero direction");
  *d = gp_Dir2d(v[0], v[1]);
  return true;
}

bool read_point(SectionScanner& s, gp_Pnt* p, const char* what) {
  double v[3];
  if (!s.reals(v, 3, what)) return false;
  *p = gp_Pnt(v[0], v[1], v[2]);
  return true;
}

bool read_point_2d(SectionScanner& s, gp_Pnt2d* p, const char* what) {
  double v[2];
  if (!s.reals(v, 2, what)) return false;
  *p = gp_Pnt2d(v[0], v[1]);
  return true;
}

// Location, main direction, x and y directions: a right- or left-handed frame.
bool read_frame(SectionScanner& s, gp_Ax3* frame, const char* what) {
  // The frame is built from the point, n and x; gp_Ax3 makes x perpendicular to n and derives y
  // itself. The y that was read decides only the handedness, so small deviations from a right
  // angle in the text do not reach the geometry.
  gp_Pnt p;
  gp_Dir n, x, y;
  if (!read_point(s, &p, what) || !read_direction(s, &n, what) || !read_direction(s, &x, what) || !read_direction(s, &y, what))
    return false;
  // Has to come before the frame is built and before n.Crossed(x) below, as both throw when the
  // two directions are parallel.
  if (gp_Vec(n).Crossed(gp_Vec(x)).Magnitude() <= 1e-9) return s.fail(std::string(what) + ": parallel axes");
  *frame = gp_Ax3(p, n, x);
  // With n = (0, 0, 1) and x = (1, 0, 0) the cross product is (0, 1, 0); a y of (0, -1, 0) gives
  // the dot product -1, so the frame is turned into a left-handed one.
  if (y.Dot(n.Crossed(x)) < 0) frame->YReverse();
  return true;
}

// A frame that must be right-handed (conic curves).
bool read_right_frame(SectionScanner& s, gp_Ax2* frame, const char* what) {
  // A left-handed record is not refused here: gp_Ax2 takes only the main and x directions and
  // computes y from them, so the result is right-handed whatever y was read.
  gp_Ax3 f;
  if (!read_frame(s, &f, what)) return false;
  *frame = gp_Ax2(f.Location(), f.Direction(), f.XDirection());
  return true;
}

// Unlike the 3-D conic frame this keeps the handedness: gp_Ax22d receives both axes, so a y to the
// right of x gives a curve that runs clockwise.
bool read_frame_2d(SectionScanner& s, gp_Ax22d* frame, const char* what) {
  gp_Pnt2d p;
  gp_Dir2d x, y;
  if (!read_point_2d(s, &p, what) || !read_direction_2d(s, &x, what) || !read_direction_2d(s, &y, what)) return false;
  if (std::fabs(x.Crossed(y)) <= 1e-9) return s.fail(std::string(what) + ": parallel axes");
  *frame = gp_Ax22d(p, x, y);
  return true;
}

// Written as a negated comparison so that a value that is not a number fails too. The `what` here
// names the quantity, not the kind of record.
bool positive(SectionScanner& s, double v, const char* what) {
  if (!(v > 0)) return s.fail(std::string(what) + " not positive");
  return true;
}

// Knots strictly increasing, multiplicities within the degree and matching the number of
// poles (the rules of OCCT's B-spline constructors).
bool knots_fit(SectionScanner& s, int degree, bool periodic, const std::vector<double>& knots, const std::vector<int>& mults,
               int poles, const char* what) {
  // Needs knots and mults of equal length with at least one entry, since the first and last
  // multiplicity are read below; the callers require two knots. It runs before the constructors so
  // that a bad knot vector gets a precise reason and not just an exception.
  const size_t n = knots.size();
  long long sum = 0;
  for (size_t i = 0; i < n; ++i) {
    // The smallest gap grows with the size of the knot: after a knot at 1000 the next must lie
    // more than 1e-9 further on, while for knots of magnitude 1 or less it is 1e-12.
    if (i > 0 && !(knots[i] - knots[i - 1] > 1e-12 * std::max(1.0, std::fabs(knots[i - 1]))))
      return s.fail(std::string(what) + ": knots not increasing");
    const bool end = i == 0 || i + 1 == n;
    // Only the two ends of a non-periodic curve may reach degree + 1, which clamps the curve to
    // its end poles. Inner knots, and all knots of a periodic curve, stop at the degree.
    if (mults[i] < 1 || mults[i] > degree + (end && !periodic ? 1 : 0))
      return s.fail(std::string(what) + ": multiplicity out of range");
    // The last knot of a periodic curve is the first one again after a full period, so its
    // multiplicity is left out: degree 2 with multiplicities 1, 1, 1, 1 sums to 3 and needs 3
    // poles. A clamped cubic with knots 0 and 1 has 4 + 4 = 8 = 4 poles + 3 + 1.
    if (!periodic || i + 1 < n) sum += mults[i];
  }
  if (periodic) {
    if (mults.front() != mults.back()) return s.fail(std::string(what) + ": periodic end multiplicities differ");
    if (sum != poles) return s.fail(std::string(what) + ": poles and knots disagree");
  } else if (sum != poles + degree + 1) {
    return s.fail(std::string(what) + ": poles and knots disagree");
  }
  return true;
}

// Knot vector of `n` knots: values and multiplicities.
bool read_knots(SectionScanner& s, int n, std::vector<double>* knots, std::vector<int>* mults, const char* what) {
  // n must have passed SectionScanner::count, which keeps these allocations in proportion to the
  // text. Multiplicities get only a coarse limit here; the exact one depends on the degree and is
  // applied by knots_fit.
  knots->resize(static_cast<size_t>(n));
  mults->resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (!s.real(&(*knots)[i], what) || !s.ranged(&(*mults)[i], 1, kSectionMaxDegree + 1, what)) return false;
  return true;
}

// Poles of dimension `dim`, a weight after each when rational; weights must be positive.
bool read_poles(SectionScanner& s, int n, int dim, bool rational, std::vector<double>* xyz, std::vector<double>* weights,
                const char* what) {
  // Coordinates are stored flat, with pole i starting at i * dim, as the pole() helpers expect.
  // The weights are set to 1 even when the record has none, so callers can fill a weight array
  // without asking.
  xyz->resize(static_cast<size_t>(n) * dim);
  weights->assign(static_cast<size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    if (!s.reals(&(*xyz)[static_cast<size_t>(i) * dim], dim, what)) return false;
    if (rational && (!s.real(&(*weights)[i], what) || !positive(s, (*weights)[i], "weight"))) return false;
  }
  return true;
}

// OCCT arrays are indexed from 1 here and vectors from 0; the array must have been made with
// bounds 1 to v.size().
template <class Array>
void fill_reals(Array& a, const std::vector<double>& v) {
  for (int i = 0; i < static_cast<int>(v.size()); ++i) a.SetValue(i + 1, v[static_cast<size_t>(i)]);
}

void fill_ints(TColStd_Array1OfInteger& a, const std::vector<int>& v) {
  for (int i = 0; i < static_cast<int>(v.size()); ++i) a.SetValue(i + 1, v[static_cast<size_t>(i)]);
}

// The parameter range [u1, u2] lies inside [first, last] (a periodic or unbounded side always).
bool range_inside(double u1, double u2, double first, double last, bool periodic) {
  // An empty or reversed range fails even on a periodic curve. Otherwise a periodic basis accepts
  // a range anywhere, such as [6, 7] on a circle, which runs across the seam at 2 pi.
  if (!(u1 < u2)) return false;
  if (periodic) return true;
  // Rounding in the written numbers may put an end slightly outside; for a basis over [0, 1000]
  // the slack is 1e-6. Unbounded OCCT curves report ends near 2e100, far beyond what
  // SectionScanner::real accepts, so they need no case of their own.
  const double slack = 1e-9 * std::max({1.0, std::fabs(first), std::fabs(last)});
  return u1 >= first - slack && u2 <= last + slack;
}

// The types of 3-D curves and how their records differ from 2-D ones (frames of three
// directions, an offset direction).
struct Curve3 {
  typedef Geom_Curve Base;
  typedef gp_Ax2 Frame;
  typedef gp_Pnt Point;
  typedef gp_Dir Dir;
  typedef gp_Dir OffsetSide;
  typedef Geom_Line Line;
  typedef Geom_Circle Circle;
  typedef Geom_Ellipse Ellipse;
  typedef Geom_Hyperbola Hyperbola;
  typedef Geom_Parabola Parabola;
  typedef Geom_BezierCurve Bezier;
  typedef Geom_BSplineCurve BSpline;
  typedef Geom_TrimmedCurve Trimmed;
  typedef TColgp_Array1OfPnt Poles;
  static constexpr int dim = 3;
  static constexpr const char* what = "curve";
  static constexpr const char* type_word = "curve type";
  // These functions are the seam between any_curve and the dimension: each must consume exactly
  // the text that its record holds in that dimension, or the rest of the section is read out of
  // step.
  static bool point(SectionScanner& s, Point* p, const char* what) { return read_point(s, p, what); }
  static bool direction(SectionScanner& s, Dir* d, const char* what) { return read_direction(s, d, what); }
  static bool frame(SectionScanner& s, Frame* f, const char* what) { return read_right_frame(s, f, what); }
  static Point pole(const std::vector<double>& xyz, int i) { return gp_Pnt(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); }
  static bool offset_side(SectionScanner& s, OffsetSide* d, const char* what) { return read_direction(s, d, what); }
  static Handle(Base) offset(const Handle(Base)& basis, double value, const OffsetSide& d) {
    return new Geom_OffsetCurve(basis, value, d);
  }
};

// Must offer the same names as Curve3, because any_curve uses them for both. The frame type
// differs in kind: it may be left-handed, where the 3-D one may not.
struct Curve2 {
  typedef Geom2d_Curve Base;
  typedef gp_Ax22d Frame;
  typedef gp_Pnt2d Point;
  typedef gp_Dir2d Dir;
  // A plane offset needs no direction, so its record has none; the empty type lets any_curve
  // declare a side in both dimensions, and offset_side succeeds without reading anything.
  struct OffsetSide {};
  typedef Geom2d_Line Line;
  typedef Geom2d_Circle Circle;
  typedef Geom2d_Ellipse Ellipse;
  typedef Geom2d_Hyperbola Hyperbola;
  typedef Geom2d_Parabola Parabola;
  typedef Geom2d_BezierCurve Bezier;
  typedef Geom2d_BSplineCurve BSpline;
  typedef Geom2d_TrimmedCurve Trimmed;
  typedef TColgp_Array1OfPnt2d Poles;
  static constexpr int dim = 2;
  static constexpr const char* what = "2-D curve";
  static constexpr const char* type_word = "2-D curve type";
  static bool point(SectionScanner& s, Point* p, const char* what) { return read_point_2d(s, p, what); }
  static bool direction(SectionScanner& s, Dir* d, const char* what) { return read_direction_2d(s, d, what); }
  static bool frame(SectionScanner& s, Frame* f, const char* what) { return read_frame_2d(s, f, what); }
  static Point pole(const std::vector<double>& xyz, int i) { return gp_Pnt2d(xyz[2 * i], xyz[2 * i + 1]); }
  static bool offset_side(SectionScanner&, OffsetSide*, const char*) { return true; }
  static Handle(Base) offset(const Handle(Base)& basis, double value, const OffsetSide&) {
    return new Geom2d_OffsetCurve(basis, value);
  }
};

// Holds the scanner and the tables that later records refer to. The tables start empty and only
// grow, so one object reads one section, and the sections of the grammar must be read in the order
// given in read().
struct SectionReader {
  SectionScanner s;
  // Entry k of the text is at index k - 1; the number 0 is not stored and means the identity.
  std::vector<TopLoc_Location> locations;
  // Runs parallel to locations: how many elementary matrices each entry multiplies out to. Every
  // push to one vector needs a push to the other.
  std::vector<int> location_items;
  std::vector<Handle(Geom2d_Curve)> curves2d;
  std::vector<Handle(Geom_Curve)> curves;
  std::vector<Handle(Geom_Surface)> surfaces;

  // A B-spline's or Bezier's header and data, in two or three dimensions.
  struct Spline {
    bool rational = false, periodic = false;
    int degree = 0, poles = 0;
    std::vector<double> xyz, weights, knots;
    std::vector<int> mults;
  };

  // The header is read in the order rational, periodic, degree, poles, knots, and the poles come
  // before the knots. The minimum sizes count one digit and one separator for each number: two per
  // coordinate of a pole, four for a knot with its multiplicity.
  bool read_bspline(int dim, Spline* b, const char* what) {
    int knots = 0;
    if (!s.flag(&b->rational, what) || !s.flag(&b->periodic, what) || !s.ranged(&b->degree, 1, kSectionMaxDegree, what) ||
        !s.count(&b->poles, 2 * static_cast<size_t>(dim), what) || !s.count(&knots, 4, what))
      return false;
    // Must stand before the knots are checked, since knots_fit looks at the first and last entry.
    if (b->poles < 2 || knots < 2) return s.fail(std::string(what) + ": too few poles or knots");
    return read_poles(s, b->poles, dim, b->rational, &b->xyz, &b->weights, what) &&
           read_knots(s, knots, &b->knots, &b->mults, what) &&
           knots_fit(s, b->degree, b->periodic, b->knots, b->mults, b->poles, what);
  }

  // The record has neither a periodic flag nor a pole count: a curve of degree 3 is followed
  // directly by 4 poles. Since the degree is at most 25, no check against the remaining text is
  // needed before allocating.
  bool read_bezier(int dim, Spline* b, const char* what) {
    if (!s.flag(&b->rational, what) || !s.ranged(&b->degree, 1, kSectionMaxDegree, what)) return false;
    b->poles = b->degree + 1;
    return read_poles(s, b->poles, dim, b->rational, &b->xyz, &b->weights, what);
  }

  // 3-D and 2-D curves share one grammar: Curve3 and Curve2 name the types of each.
  template <class C>
  bool any_curve(Handle(typename C::Base)* out, int depth) {
    const char* what = C::what;
    if (depth > kSectionMaxNesting) return s.fail(std::string(what) + " nested too deeply");
    int type = 0;
    if (!s.ranged(&type, 1, 9, C::type_word)) return false;
    // Declared ahead of the switch because C++ does not let a case label jump over the
    // initialisation of an object.
    typename C::Frame frame;
    double r[2] = {0, 0};
    switch (type) {
      case 1: {
        typename C::Point p;
        typename C::Dir d;
        if (!C::point(s, &p, what) || !C::direction(s, &d, what)) return false;
        *out = new typename C::Line(p, d);
        return true;
      }
      case 2:
        if (!C::frame(s, &frame, what) || !s.real(&r[0], what) || !positive(s, r[0], "radius")) return false;
        *out = new typename C::Circle(frame, r[0]);
        return true;
      // Ellipse and hyperbola have the same record. Only the ellipse needs its first radius to be
      // at least the second, a rule of its constructor; equal radii pass.
      case 3:
      case 5:
        if (!C::frame(s, &frame, what) || !s.reals(r, 2, what) || !positive(s, r[0], "radius") || !positive(s, r[1], "radius"))
          return false;
        if (type == 3 && r[0] < r[1]) return s.fail("ellipse: major radius below minor");
        if (type == 3)
          *out = new typename C::Ellipse(frame, r[0], r[1]);
        else
          *out = new typename C::Hyperbola(frame, r[0], r[1]);
        return true;
      case 4:
        if (!C::frame(s, &frame, what) || !s.real(&r[0], what) || !positive(s, r[0], "focal length")) return false;
        *out = new typename C::Parabola(frame, r[0]);
        return true;
      case 6:
      case 7: {
        Spline b;
        // After this call the pole, weight and knot counts agree with each other, which the arrays
        // built below rely on for their bounds.
        if (!(type == 6 ? read_bezier(C::dim, &b, what) : read_bspline(C::dim, &b, what))) return false;
        typename C::Poles poles(1, b.poles);
        for (int i = 0; i < b.poles; ++i) poles.SetValue(i + 1, C::pole(b.xyz, i));
        TColStd_Array1OfReal weights(1, b.poles);
        fill_reals(weights, b.weights);
        // The polynomial constructor is used when no weights were read, so that the curve is not
        // given the unit weights filled in by read_poles.
        if (type == 6) {
          *out = b.rational ? new typename C::Bezier(poles, weights) : new typename C::Bezier(poles);
          return true;
        }
        TColStd_Array1OfReal knots(1, static_cast<int>(b.knots.size()));
        TColStd_Array1OfInteger mults(1, static_cast<int>(b.mults.size()));
        fill_reals(knots, b.knots);
        fill_ints(mults, b.mults);
        if (b.rational)
          *out = new typename C::BSpline(poles, weights, knots, mults, b.degree, b.periodic);
        else
          *out = new typename C::BSpline(poles, knots, mults, b.degree, b.periodic);
        return true;
      }
      case 8: {
        Handle(typename C::Base) basis;
        // The two ends are written before the basis curve but can be checked only once the basis
        // is known, so they wait in r during the recursion.
        if (!s.reals(r, 2, what) || !any_curve<C>(&basis, depth + 1)) return false;
        if (!range_inside(r[0], r[1], basis->FirstParameter(), basis->LastParameter(), basis->IsPeriodic()))
          return s.fail(std::string("trimmed ") + what + ": range outside its basis");
        *out = new typename C::Trimmed(basis, r[0], r[1]);
        return true;
      }
      // Only type 9, the offset curve, arrives here, because the type was limited to 1 to 9. Its
      // value, and in 3-D its direction, precede the basis.
      default: {
        typename C::OffsetSide side;
        Handle(typename C::Base) basis;
        if (!s.real(&r[0], what) || !C::offset_side(s, &side, what) || !any_curve<C>(&basis, depth + 1)) return false;
        // An offset is taken along a normal, which needs a tangent everywhere; OCCT's offset
        // constructors refuse a basis that is only C0.
        if (basis->Continuity() == GeomAbs_C0) return s.fail(std::string("offset ") + what + " over a C0 basis");
        *out = C::offset(basis, r[0], side);
        return true;
      }
    }
  }

  bool curve(Handle(Geom_Curve)* out, int depth) { return any_curve<Curve3>(out, depth); }
  bool curve2d(Handle(Geom2d_Curve)* out, int depth) { return any_curve<Curve2>(out, depth); }

  // Follows the pattern of any_curve: a type number, then the parameters, then a nested basis if
  // there is one. *out is set only once all parameters of the record have passed.
  bool surface(Handle(Geom_Surface)* out, int depth) {
    const char* what = "surface";
    if (depth > kSectionMaxNesting) return s.fail("surface nested too deeply");
    int type = 0;
    if (!s.ranged(&type, 1, 11, "surface type")) return false;
    gp_Ax3 frame;
    double r[4] = {0, 0, 0, 0};
    switch (type) {
      case 1:
        if (!read_frame(s, &frame, what)) return false;
        *out = new Geom_Plane(frame);
        return true;
      case 2:
      case 4:
        if (!read_frame(s, &frame, what) || !s.real(&r[0], what) || !positive(s, r[0], "radius")) return false;
        if (type == 2)
          *out = new Geom_CylindricalSurface(frame, r[0]);
        else
          *out = new Geom_SphericalSurface(frame, r[0]);
        return true;
      case 3:
        if (!read_frame(s, &frame, what) || !s.reals(r, 2, what)) return false;
        // A zero radius is permitted and puts the apex at the frame's location.
        if (!(r[0] >= 0)) return s.fail("cone: negative radius");
        // The half-angle may have either sign, for a cone that widens or narrows along its axis.
        // Near 0 it would be a cylinder and near pi / 2 a plane. The text has the radius first,
        // whereas the constructor takes the angle first.
        if (!(std::fabs(r[1]) > 1e-9 && std::fabs(r[1]) < M_PI / 2 - 1e-9)) return s.fail("cone: half-angle out of range");
        *out = new Geom_ConicalSurface(frame, r[1], r[0]);
        return true;
      case 5:
        // No relation between the two radii is asked for, so a torus whose minor radius exceeds
        // its major one is read as well.
        if (!read_frame(s, &frame, what) || !s.reals(r, 2, what) || !positive(s, r[0], "radius") || !positive(s, r[1], "radius"))
          return false;
        *out = new Geom_ToroidalSurface(frame, r[0], r[1]);
        return true;
      case 6: {
        gp_Dir d;
        Handle(Geom_Curve) basis;
        // The direction of the extrusion is written before the profile, which is a full curve
        // record in place and not a reference to the curve table.
        if (!read_direction(s, &d, what) || !curve(&basis, depth + 1)) return false;
        *out = new Geom_SurfaceOfLinearExtrusion(basis, d);
        return true;
      }
      case 7: {
        gp_Pnt p;
        gp_Dir d;
        Handle(Geom_Curve) basis;
        if (!read_point(s, &p, what) || !read_direction(s, &d, what) || !curve(&basis, depth + 1)) return false;
        *out = new Geom_SurfaceOfRevolution(basis, gp_Ax1(p, d));
        return true;
      }
      case 8:
      case 9:
        return spline_surface(type == 8, out);
      case 10: {
        Handle(Geom_Surface) basis;
        // r holds the u range and then the v range, each of which is checked against the basis on
        // its own, as a surface can be periodic in one direction and bounded in the other.
        if (!s.reals(r, 4, what) || !surface(&basis, depth + 1)) return false;
        double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
        basis->Bounds(u1, u2, v1, v2);
        if (!range_inside(r[0], r[1], u1, u2, basis->IsUPeriodic()) || !range_inside(r[2], r[3], v1, v2, basis->IsVPeriodic()))
          return s.fail("trimmed surface: range outside its basis");
        *out = new Geom_RectangularTrimmedSurface(basis, r[0], r[1], r[2], r[3]);
        return true;
      }
      // Type 11, the offset surface: a signed distance and then the basis surface in place.
      default: {
        Handle(Geom_Surface) basis;
        if (!s.real(&r[0], what) || !surface(&basis, depth + 1)) return false;
        if (basis->Continuity() == GeomAbs_C0) return s.fail("offset surface over a C0 basis");
        *out = new Geom_OffsetSurface(basis, r[0]);
        return true;
      }
    }
  }

  // Reads Bezier and B-spline patches, which share flags, degrees and a pole grid. The Bezier
  // record leaves out the periodic flags, the counts and the knots; its grid size follows from the
  // degrees.
  bool spline_surface(bool bezier, Handle(Geom_Surface)* out) {
    const char* what = "B-spline surface";
    bool urational = false, vrational = false, uperiodic = false, vperiodic = false;
    int udeg = 0, vdeg = 0, nu = 0, nv = 0, nuk = 0, nvk = 0;
    if (!s.flag(&urational, what) || !s.flag(&vrational, what)) return false;
    if (!bezier && (!s.flag(&uperiodic, what) || !s.flag(&vperiodic, what))) return false;
    if (!s.ranged(&udeg, 1, kSectionMaxDegree, what) || !s.ranged(&vdeg, 1, kSectionMaxDegree, what)) return false;
    if (bezier) {
      nu = udeg + 1;
      nv = vdeg + 1;
    } else if (!s.count(&nu, 2, what) || !s.count(&nv, 2, what) || !s.count(&nuk, 4, what) || !s.count(&nvk, 4, what)) {
      return false;
    }
    if (nu < 2 || nv < 2 || (!bezier && (nuk < 2 || nvk < 2))) return s.fail(std::string(what) + ": too few poles or knots");
    // One weight grid serves both directions, so a flag in either means that every pole is
    // followed by a weight.
    const bool rational = urational || vrational;
    // Each count passed alone, but their product must fit too: with 6000 characters left, 60 by 60
    // poles pass count() separately yet need at least 21600. The product is taken in 64 bits, and
    // nu * nv is formed as an int only after this.
    if (static_cast<unsigned long long>(nu) * static_cast<unsigned long long>(nv) > s.left() / 6)
      return s.fail(std::string(what) + ": more poles than the section holds");
    std::vector<double> xyz, weights;
    if (!read_poles(s, nu * nv, 3, rational, &xyz, &weights, what)) return false;
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal w(1, nu, 1, nv);
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        // The v index runs fastest, as in the text: with nv = 3, the pole at i = 1, j = 2 is
        // number 5 of the flat list.
        const size_t k = static_cast<size_t>(i) * nv + j;
        poles.SetValue(i + 1, j + 1, gp_Pnt(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]));
        w.SetValue(i + 1, j + 1, weights[k]);
      }
    if (bezier) {
      *out = rational ? new Geom_BezierSurface(poles, w) : new Geom_BezierSurface(poles);
      return true;
    }
    std::vector<double> uk, vk;
    std::vector<int> um, vm;
    // Both knot vectors are read before either is checked, because the v knots follow the u knots
    // in the text. Each is matched against the pole count of its own direction.
    if (!read_knots(s, nuk, &uk, &um, what) || !read_knots(s, nvk, &vk, &vm, what) ||
        !knots_fit(s, udeg, uperiodic, uk, um, nu, what) || !knots_fit(s, vdeg, vperiodic, vk, vm, nv, what))
      return false;
    TColStd_Array1OfReal uknots(1, nuk), vknots(1, nvk);
    TColStd_Array1OfInteger umults(1, nuk), vmults(1, nvk);
    fill_reals(uknots, uk);
    fill_reals(vknots, vk);
    fill_ints(umults, um);
    fill_ints(vmults, vm);
    if (rational)
      *out = new Geom_BSplineSurface(poles, w, uknots, vknots, umults, vmults, udeg, vdeg, uperiodic, vperiodic);
    else
      *out = new Geom_BSplineSurface(poles, uknots, vknots, umults, vmults, udeg, vdeg, uperiodic, vperiodic);
    return true;
  }

  // Locations: a matrix (a rigid motion), or a product of powers of earlier matrices.
  bool read_locations() {
    int n = 0;
    if (!s.expect("Locations") || !s.count(&n, 2, "locations")) return false;
    for (int i = 0; i < n; ++i) {
      int type = 0;
      if (!s.ranged(&type, 1, 2, "location type")) return false;
      if (type == 1) {
        // Three rows of four numbers, the last of each being the translation, so m[3], m[7] and
        // m[11] do not enter the determinant.
        double m[12];
        if (!s.reals(m, 12, "location")) return false;
        // OCCT places shapes by rotations and translations only.
        const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                           m[2] * (m[4] * m[9] - m[5] * m[8]);
        // psk_rigid_matrix alone also accepts uniform scaling and mirroring. The determinant
        // excludes them: a scale of 2 gives 8 and a reflection gives -1.
        if (!psk_rigid_matrix(m) || std::fabs(det - 1.0) > 1e-6) return s.fail("location: not a rigid motion");
        gp_Trsf t;
        t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
        locations.push_back(TopLoc_Location(t));
        location_items.push_back(1);
        continue;
      }
      TopLoc_Location l;
      long long items = 0;
      for (;;) {
        int ref = 0, power = 0;
        // Entry i + 1 may name only the i entries already read, which rules out cycles; the first
        // entry can hold no reference at all. A 0 ends the list and has no power after it.
        if (!s.ranged(&ref, 0, i, "location reference")) return false;
        if (ref == 0) break;
        if (!s.ranged(&power, -kSectionMaxPower, kSectionMaxPower, "location power")) return false;
        // Raising an entry of 3 matrices to the power -4 counts as 12, and a power of 0 still
        // counts the entry once. Without this sum, entries that each square the one before would
        // double in length every time: 2, 4, 8 and so on up to 64, after which the next is
        // refused.
        items += static_cast<long long>(location_items[static_cast<size_t>(ref - 1)]) * std::max(1, std::abs(power));
        if (items > kSectionMaxLocationItems) return s.fail("location: too many factors");
        // Each new factor goes on the left, so for the references 1 then 2 the product is L2 * L1
        // and entry 1 acts first.
        l = locations[static_cast<size_t>(ref - 1)].Powered(power) * l;
      }
      locations.push_back(l);
      // An empty product is the identity and still counts as one matrix, so references to it add
      // to the sum as well.
      location_items.push_back(static_cast<int>(std::max(1LL, items)));
    }
    return true;
  }

  template <class Table, class Read>
  bool read_table(const char* name, size_t bytes, Table* table, Read read) {
    // `bytes` is the least text one entry can take, and `read` parses a single entry and reports
    // its own failure. Entries are appended in text order, which is what gives them their numbers.
    int n = 0;
    if (!s.expect(name) || !s.count(&n, bytes, name)) return false;
    for (int i = 0; i < n; ++i) {
      typename Table::value_type g;
      if (!read(&g)) return false;
      table->push_back(g);
    }
    return true;
  }

  bool empty_table(const char* name) {
    // The keyword and its count must still be present, since the format always writes them; any
    // count other than 0 is refused, because no code here could skip the mesh data that would
    // follow.
    int n = 0;
    if (!s.expect(name) || !s.count(&n, 2, name)) return false;
    if (n != 0) return s.fail(std::string(name) + ": meshes are not read");
    return true;
  }

  bool location(TopLoc_Location* l, const char* what) {
    // Location numbers start at 0 for the identity, so this works even when the location table is
    // empty. The geometry tables have no such number; see entry().
    int k = 0;
    if (!s.ranged(&k, 0, static_cast<long long>(locations.size()), what)) return false;
    *l = k == 0 ? TopLoc_Location() : locations[static_cast<size_t>(k - 1)];
    return true;
  }
  template <class H>
  bool entry(const std::vector<H>& table, H* h, const char* what) {
    // Numbers start at 1 and 0 is refused, as is every number when the table is empty, so a
    // successful call never leaves the handle without an object.
    int k = 0;
    if (!s.ranged(&k, 1, static_cast<long long>(table.size()), what)) return false;
    *h = table[static_cast<size_t>(k - 1)];
    return true;
  }

  // A parameter range on a curve: increasing, inside a bounded curve's own range.
  template <class C>
  bool edge_range(const C& c, double* first, double* last) {
    // The range is compared with the curve as stored in its table; the location of the edge's
    // representation plays no part in parameters.
    if (!s.real(first, "edge range") || !s.real(last, "edge range")) return false;
    if (!range_inside(*first, *last, c->FirstParameter(), c->LastParameter(), c->IsPeriodic()))
      return s.fail("edge range outside its curve");
    return true;
  }

  bool vertex(TopoDS_Shape* out) {
    double tol = 0;
    gp_Pnt p;
    if (!s.tolerance(&tol, "vertex tolerance") || !read_point(s, &p, "vertex")) return false;
    BRep_Builder b;
    TopoDS_Vertex v;
    b.MakeVertex(v, p, tol);
    // Extra representations go straight into the shared TVertex, as the builder made it for v;
    // changes made through tv are therefore seen through v.
    Handle(BRep_TVertex) tv = Handle(BRep_TVertex)::DownCast(v.TShape());
    for (;;) {
      double at = 0;
      int type = 0;
      // The parameter comes before the type even in the closing record, so the list ends with a
      // pair of numbers, of which the first is read and dropped.
      if (!s.real(&at, "vertex parameter") || !s.ranged(&type, 0, 3, "vertex representation")) return false;
      if (type == 0) break;
      Handle(BRep_PointRepresentation) rep;
      Handle(Geom_Curve) c;
      Handle(Geom2d_Curve) pc;
      Handle(Geom_Surface) surf;
      TopLoc_Location l;
      double at2 = 0;
      if (type == 1) {
        if (!entry(curves, &c, "vertex curve") || !location(&l, "vertex location")) return false;
        rep = new BRep_PointOnCurve(at, c, l);
      } else if (type == 2) {
        if (!entry(curves2d, &pc, "vertex 2-D curve") || !entry(surfaces, &surf, "vertex surface") ||
            !location(&l, "vertex location"))
          return false;
        rep = new BRep_PointOnCurveOnSurface(at, pc, surf, l);
      } else {
        // Only a point on a surface has a second parameter, and it follows the type, so the text
        // order is first parameter, type, second parameter, surface, location.
        if (!s.real(&at2, "vertex parameter") || !entry(surfaces, &surf, "vertex surface") || !location(&l, "vertex location"))
          return false;
        rep = new BRep_PointOnSurface(at, at2, surf, l);
      }
      tv->ChangePoints().Append(rep);
    }
    *out = v;
    return true;
  }

  bool edge(TopoDS_Shape* out) {
    double tol = 0;
    bool same_parameter = false, same_range = false, degenerated = false;
    if (!s.tolerance(&tol, "edge tolerance") || !s.flag(&same_parameter, "edge flag") || !s.flag(&same_range, "edge flag") ||
        !s.flag(&degenerated, "edge flag"))
      return false;
    BRep_Builder b;
    TopoDS_Edge e;
    b.MakeEdge(e);
    // te and e share one TEdge, so flags and curves set through te belong to the edge that is
    // returned. Its vertices are added later by read_shapes.
    Handle(BRep_TEdge) te = Handle(BRep_TEdge)::DownCast(e.TShape());
    te->Tolerance(tol);
    te->SameParameter(same_parameter);
    te->SameRange(same_range);
    // A degenerated edge carries an empty 3-D curve, as the builder gives it.
    b.Degenerated(e, degenerated);
    for (;;) {
      int type = 0;
      // Types up to 7 are let through here so that the mesh representations 5 to 7 get their own
      // message at the end of the chain.
      if (!s.ranged(&type, 0, 7, "edge representation")) return false;
      if (type == 0) break;
      TopLoc_Location l, l2;
      Handle(Geom_Surface) surf, surf2;
      Handle(Geom2d_Curve) pc, pc2;
      GeomAbs_Shape continuity = GeomAbs_C0;
      double first = 0, last = 0;
      if (type == 1) {
        Handle(Geom_Curve) c;
        if (!entry(curves, &c, "edge curve") || !location(&l, "edge location") || !edge_range(c, &first, &last)) return false;
        Handle(BRep_Curve3D) rep = new BRep_Curve3D(c, l);
        rep->SetRange(first, last);
        te->ChangeCurves().Append(rep);
      } else if (type == 2) {
        if (!entry(curves2d, &pc, "edge 2-D curve") || !entry(surfaces, &surf, "edge surface") ||
            !location(&l, "edge location") || !edge_range(pc, &first, &last))
          return false;
        Handle(BRep_CurveOnSurface) rep = new BRep_CurveOnSurface(pc, surf, l);
        rep->SetRange(first, last);
        te->ChangeCurves().Append(rep);
      } else if (type == 3) {
        // An edge on the seam of a closed surface has one 2-D curve for each side, and the
        // continuity across the seam stands between the curves and the surface.
        if (!entry(curves2d, &pc, "edge 2-D curve") || !entry(curves2d, &pc2, "edge 2-D curve") || !s.regularity(&continuity) ||
            !entry(surfaces, &surf, "edge surface") || !location(&l, "edge location") || !edge_range(pc, &first, &last))
          return false;
        // The record holds a single range for both 2-D curves. edge_range has tested it against
        // the first curve only, so the second is tested here.
        if (!range_inside(first, last, pc2->FirstParameter(), pc2->LastParameter(), pc2->IsPeriodic()))
          return s.fail("edge range outside its curve");
        Handle(BRep_CurveOnClosedSurface) rep = new BRep_CurveOnClosedSurface(pc, pc2, surf, l, continuity);
        rep->SetRange(first, last);
        te->ChangeCurves().Append(rep);
      } else if (type == 4) {
        // This representation only states how smoothly two surfaces meet along the edge; it has no
        // curve and therefore no range.
        if (!s.regularity(&continuity) || !entry(surfaces, &surf, "edge surface") || !location(&l, "edge location") ||
            !entry(surfaces, &surf2, "edge surface") || !location(&l2, "edge location"))
          return false;
        te->ChangeCurves().Append(new BRep_CurveOn2Surfaces(surf, surf2, l, l2, continuity));
      } else {
        return s.fail("edge: meshes are not read");
      }
    }
    *out = e;
    return true;
  }

  bool face(TopoDS_Shape* out) {
    bool natural = false;
    double tol = 0;
    Handle(Geom_Surface) surf;
    TopLoc_Location l;
    if (!s.flag(&natural, "face flag") || !s.tolerance(&tol, "face tolerance") || !entry(surfaces, &surf, "face surface") ||
        !location(&l, "face location"))
      return false;
    // A face with a mesh has the word 2 after its location. Peeking matters because without a mesh
    // the next word is already the seven-character flag word that read_shapes expects.
    if (s.peek_word() == "2") return s.fail("face: meshes are not read");
    BRep_Builder b;
    TopoDS_Face f;
    b.MakeFace(f, surf, l, tol);
    b.NaturalRestriction(f, natural);
    *out = f;
    return true;
  }

  // The shapes, each after those it contains, then the root.
  bool read_shapes(TopoDS_Shape* root) {
    // The two arrays run in parallel: the position of the word in the first selects the type in
    // the second.
    static const char* const kinds[] = {"Co", "CS", "So", "Sh", "Fa", "Wi", "Ed", "Ve"};
    static const TopAbs_ShapeEnum types[] = {TopAbs_COMPOUND, TopAbs_COMPSOLID, TopAbs_SOLID, TopAbs_SHELL,
                                             TopAbs_FACE,     TopAbs_WIRE,      TopAbs_EDGE,  TopAbs_VERTEX};
    int n = 0;
    if (!s.expect("TShapes") || !s.count(&n, 8, "shapes")) return false;
    std::vector<TopoDS_Shape> shapes;
    // Kept as double because path counts multiply and could overflow an integer. Example of the
    // limit below: an edge with 2 vertices, used 50 times in a wire, gives 50 * 3 = 150; that wire
    // used 50 times in a compound gives 50 * 151 = 7550. The references number 102, so the limit
    // is 8 * 102 + 1024 = 1840 and the compound is refused.
    std::vector<double> expanded;  // shapes reached below each, counted along every path
    std::vector<int> compound_depth;
    // Runs over the whole section and is not reset for each shape, so the allowance grows with the
    // amount of text actually written.
    double references = 0;
    BRep_Builder b;
    for (int q = 0; q < n; ++q) {
      const std::string kind = s.next_word();
      int k = 0;
      while (k < 8 && kind != kinds[k]) ++k;
      if (k == 8) return s.fail("unknown shape kind \"" + kind.substr(0, 8) + "\"");
      const TopAbs_ShapeEnum type = types[k];
      TopoDS_Shape shape;
      switch (type) {
        case TopAbs_VERTEX:
          if (!vertex(&shape)) return false;
          break;
        case TopAbs_EDGE:
          if (!edge(&shape)) return false;
          break;
        case TopAbs_FACE:
          if (!face(&shape)) return false;
          break;
        // Wires, shells, solids and compounds have no data of their own: an empty shape is made
        // here, and the loop below fills it.
        case TopAbs_WIRE: {
          TopoDS_Wire w;
          b.MakeWire(w);
          shape = w;
          break;
        }
        case TopAbs_SHELL: {
          TopoDS_Shell sh;
          b.MakeShell(sh);
          shape = sh;
          break;
        }
        case TopAbs_SOLID: {
          TopoDS_Solid so;
          b.MakeSolid(so);
          shape = so;
          break;
        }
        case TopAbs_COMPSOLID: {
          TopoDS_CompSolid cs;
          b.MakeCompSolid(cs);
          shape = cs;
          break;
        }
        default: {
          TopoDS_Compound co;
          b.MakeCompound(co);
          shape = co;
          break;
        }
      }
      // The flags stand between the shape's own data and its sub-shapes, but they are applied only
      // after the sub-shapes have been added.
      const std::string flags = s.next_word();
      if (flags.size() != 7 || flags.find_first_not_of("01") != std::string::npos) return s.fail("shape flags expected");
      double below = 0;
      int depth = type == TopAbs_COMPOUND ? 1 : 0;
      bool forward_vertex = false, reversed_vertex = false;
      for (;;) {
        // White space is skipped by hand because the orientation is a single character with the
        // index directly behind it, as in "+5 0". A star ends the list.
        s.skip();
        if (s.p < s.end && *s.p == '*') {
          ++s.p;
          break;
        }
        if (s.p == s.end) return s.fail("sub-shape list not ended");
        const char o = *s.p++;
        TopAbs_Orientation orientation;
        if (o == '+')
          orientation = TopAbs_FORWARD;
        else if (o == '-')
          orientation = TopAbs_REVERSED;
        else if (o == 'i')
          orientation = TopAbs_INTERNAL;
        else if (o == 'e')
          orientation = TopAbs_EXTERNAL;
        else
          return s.fail("sub-shape orientation out of range");
        // A sub-shape refers to a shape written before this one (map indices count down).
        int ref = 0;
        TopLoc_Location l;
        // Shape q, counted from 0, has the number n - q, so only larger numbers are already built.
        // With n = 5 the third shape is number 3 and may name 4 or 5, which are shapes[1] and
        // shapes[0]. For the first shape the range is empty, so it can have no sub-shapes.
        if (!s.ranged(&ref, n - q + 1, n, "sub-shape index") || !location(&l, "sub-shape location")) return false;
        const size_t c = static_cast<size_t>(n - ref);
        const TopAbs_ShapeEnum child = shapes[c].ShapeType();
        // Outside compounds each kind takes only the kind directly below it, which bounds the
        // depth of the hierarchy. A vertex takes nothing.
        const bool fits = type == TopAbs_COMPOUND || (type == TopAbs_COMPSOLID && child == TopAbs_SOLID) ||
                          (type == TopAbs_SOLID && child == TopAbs_SHELL) || (type == TopAbs_SHELL && child == TopAbs_FACE) ||
                          (type == TopAbs_FACE && child == TopAbs_WIRE) || (type == TopAbs_WIRE && child == TopAbs_EDGE) ||
                          (type == TopAbs_EDGE && child == TopAbs_VERTEX);
        if (!fits) return s.fail("sub-shape of the wrong kind");
        if (type == TopAbs_EDGE) {
          // An edge may have one forward and one reversed vertex. Internal and external vertices
          // also bind to reversed_vertex here, but the tests below leave them out, relying on the
          // enum order FORWARD, REVERSED, INTERNAL, EXTERNAL; any number of them is accepted.
          bool& seen = orientation == TopAbs_FORWARD ? forward_vertex : reversed_vertex;
          if (orientation <= TopAbs_REVERSED && seen) return s.fail("edge with two vertices at one end");
          if (orientation <= TopAbs_REVERSED) seen = true;
        }
        // Only a compound can contain a compound, so the other kinds keep depth 0 and need no
        // tracking.
        if (type == TopAbs_COMPOUND) depth = std::max(depth, 1 + compound_depth[c]);
        if (depth > kSectionMaxCompoundDepth) return s.fail("compounds nested too deeply");
        below += 1 + expanded[c];
        references += 1;
        // The copy shares its underlying TShape with the table entry but has its own location and
        // orientation, so one shape can be used in several places without changing the others.
        TopoDS_Shape sub = shapes[c];
        sub.Location(l);
        sub.Orientation(orientation);
        b.Add(shape, sub);
      }
      // Shared sub-shapes multiply along paths; any walk of the shape visits them all.
      if (below > 8 * references + 1024) return s.fail("sub-shapes shared too often");
      // Setting the flags must wait until here: the builder refuses to add to a shape that is not
      // free, and adding marks the parent as modified. Checked also has to follow Modified,
      // because setting Modified to true clears it.
      shape.Free(flags[0] == '1');
      shape.Modified(flags[1] == '1');
      shape.Checked(flags[2] == '1');
      shape.Orientable(flags[3] == '1');
      shape.Closed(flags[4] == '1');
      shape.Infinite(flags[5] == '1');
      shape.Convex(flags[6] == '1');
      // These three vectors grow together, once for each shape; a child's index is used for all of
      // them.
      shapes.push_back(shape);
      expanded.push_back(below);
      compound_depth.push_back(type == TopAbs_COMPOUND ? depth : 0);
    }
    s.skip();
    if (s.p == s.end) return s.fail("root shape missing");
    const char o = *s.p++;
    // The root may only be forward or reversed, unlike a sub-shape, which may also be internal or
    // external.
    if (o != '+' && o != '-') return s.fail("root orientation out of range");
    int ref = 0;
    TopLoc_Location l;
    // With no shapes at all the range 1 to 0 is empty, so a section without a shape fails here.
    if (!s.ranged(&ref, 1, n, "root index") || !location(&l, "root location")) return false;
    s.skip();
    // The section must end with the root, apart from white space, so appended text is not silently
    // ignored.
    if (s.p != s.end) return s.fail("data after the root shape");
    *root = shapes[static_cast<size_t>(n - ref)];
    // Location and orientation are set on the caller's copy; the entry in the table keeps its own.
    root->Location(l);
    root->Orientation(o == '+' ? TopAbs_FORWARD : TopAbs_REVERSED);
    return true;
  }

  bool read(TopoDS_Shape* root) {
    s.skip();
    const size_t header = std::strlen(kSectionHeader);
    if (s.left() < header || std::memcmp(s.p, kSectionHeader, header) != 0) return s.fail("not a shape section");
    s.p += header;
    // The chain stops at the first failure, and its order is that of the text. It also guarantees
    // that each table is complete before edges, faces and vertices look numbers up in it.
    return read_locations() &&
           read_table("Curve2ds", 8, &curves2d, [&](Handle(Geom2d_Curve)* c) { return curve2d(c, 0); }) &&
           read_table("Curves", 8, &curves, [&](Handle(Geom_Curve)* c) { return curve(c, 0); }) &&
           empty_table("Polygon3D") && empty_table("PolygonOnTriangulations") &&
           read_table("Surfaces", 8, &surfaces, [&](Handle(Geom_Surface)* f) { return surface(f, 0); }) &&
           empty_table("Triangulations") && read_shapes(root);
  }
};

}  // namespace

bool psk_rigid_matrix(const double m[12]) {
  // Covers the translation too, which is otherwise unrestricted.
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(m[i])) return false;
  // Holds the dot products of the rows of the 3 by 3 part. For a rotation times a uniform scale,
  // the diagonal entries are the squared scale and the others are 0; a scale of 2 gives 4 on the
  // diagonal and passes. Mirroring passes as well, so a caller that needs a pure motion must test
  // the determinant.
  double gram[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) gram[a][b] = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
  const double square = gram[0][0];
  // Refuses a scale of 1e-10 or less, which would leave the relative comparison below without a
  // meaningful base, and products that overflowed to infinity.
  if (!(square > 1e-20) || !std::isfinite(square)) return false;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (!(std::fabs(gram[a][b] - (a == b ? square : 0.0)) <= 1e-9 * square)) return false;
  return true;
}

bool psk_write_shape_section(const TopoDS_Shape& shape, std::ostream& out) {
  // The two false arguments leave out triangles and normals, and the version is fixed at 1. The
  // reader depends on both: it accepts only that header and only empty mesh tables.
  BRepTools::Write(shape, out, Standard_False, Standard_False, TopTools_FormatVersion_VERSION_1);
  // Reports the state of the stream, so a stream that had already failed before the call also
  // gives false.
  return static_cast<bool>(out);
}

// On success *shape is the root and *why is untouched. On failure *shape is a null shape, whatever
// it held before, and the first reason goes to *why if that is given; `shape` itself must not be
// null.
bool psk_read_shape_section(const std::string& section, TopoDS_Shape* shape, std::string* why) {
  SectionReader r;
  // The reader points into `section` without copying it; it is local to this call, so the pointers
  // do not outlive the string.
  r.s.p = section.data();
  r.s.end = section.data() + section.size();
  bool ok = false;
  try {
    // OCCT constructors report bad arguments by throwing, and the checks do not repeat all their
    // rules. The catch turns such an exception into an ordinary failure, so none from the reading
    // leaves this function.
    ok = r.read(shape);
  } catch (...) {
    // A constructor refused what passed the checks: still a damaged section.
    r.s.fail("geometry refused by its constructor");
    ok = false;
  }
  if (!ok) {
    *shape = TopoDS_Shape();
    if (why) *why = r.s.why;
  }
  return ok;
}
