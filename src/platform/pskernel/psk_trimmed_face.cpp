// A face trimmed from a surface by loops of uv curves: each loop is chained (by its 3-D ends or
// in the parameter plane), shifted by whole periods where it crosses a seam, consecutive curves
// that overshoot each other cut back to their crossing, wide uv steps between curves that meet on
// the surface bridged, its vertices made at the junctions with tolerances that cover the gaps,
// its edges built from the uv curves on the surface, and the loops turned so that the face lies
// inside the outer one.
#include "platform/pskernel/psk_trimmed_face.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dInt_GInter.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Wire.hxx>
#include <ShapeExtend_WireData.hxx>
#include <ShapeFix_Face.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec2d.hxx>

#include "platform/pskernel/ki_codes.h"

// Reach of a junction of consecutive curves, as a multiple of the edge tolerance: a gap between
// them above it breaks the loop, and where they cross each other short of the junction, no more
// than this is cut off either.
static constexpr double MAX_GAP_FACTOR = 10.0;
// Share of the edge tolerance within which the poles of a curve's own 3-D curve meet in one
// point: such a curve is degenerate however the uv curve lies.
static constexpr double POINT_CURVE_SHARE = 1e-3;
// A vertex's tolerance covers its gap with this margin.
static constexpr double GAP_MARGIN = 1.1;
// Least difference between two gaps, in the measure of the loop's reading, that tells one end
// or one sense of a loop from the other.
static constexpr double CLEAR_GAP_DIFFERENCE = 1e-9;
// Samples per curve for lengths and uv areas.
static constexpr int SAMPLES = 16;
// Share of the surface's parameter range, in each direction, within which the ends of
// consecutive curves meet in the parameter plane (the closure the face check asks of a loop).
static constexpr double UV_NEAR_SHARE = 0.01;
// Share of the surface's parameter range by which the boxes of curves of different loops are
// widened before they are found apart (the face check meets curves in uv to 1e-10).
static constexpr double UV_APART_SHARE = 1e-6;
// The finer test that curves of two loops keep clear of each other halves pieces of them whose
// boxes meet down to this many halvings of a curve's range, and measures at most the given
// number of boxes (a face it leaves undecided goes to the full check).
static constexpr int MAX_CLEARANCE_HALVINGS = 10;
static constexpr int MAX_CLEARANCE_BOXES = 2048;
// Least parameter range of a piece of a curve that is halved in that test: a thousand times
// OCCT's parametric confusion (1e-9), within which B-spline segmenting takes ends for one.
static constexpr double MIN_HALVED_RANGE = 1e-6;
// Share of its own uv box below which a loop's area is too thin to tell its sense by sampling.
static constexpr double MIN_PLAIN_AREA_SHARE = 1e-3;
// How far, relative to the size of its coordinates, the end of one curve may lie past the
// start of the next along the direction both run (rounding of ends that meet): curves that
// meet only within it meet at their junction, however they are classified there.
static constexpr double JUNCTION_OVERLAP_SHARE = 1e-12;
// Share of a control polygon's size within which its first and last poles are one point, and
// sine of the turn below which it goes straight on at a pole (rounding of the poles).
static constexpr double ROUNDING_SHARE = 1e-12;
// How near the turning of a closed control polygon must come to one whole turn (radians).
static constexpr double ONCE_ROUND_TOLERANCE = 1e-6;
// Least length of the sum of two unit directions taken as a direction of its own (below it the
// two run nearly opposite ways).
static constexpr double MIN_DIRECTION_SUM = 1e-6;

PskUvSegment psk_uv_line(const gp_Pnt2d& a, const gp_Pnt2d& b) {
  PskUvSegment s;
  s.uv = new Geom2d_Line(a, gp_Dir2d(gp_Vec2d(a, b)));
  s.t0 = 0;
  s.t1 = a.Distance(b);
  return s;
}

void PskUvSegment::reverse() {
  double a = uv->ReversedParameter(t1), b = uv->ReversedParameter(t0);
  uv = uv->Reversed();
  t0 = a;
  t1 = b;
}

namespace {

gp_Pnt on(const Handle(Geom_Surface)& s, const gp_Pnt2d& p) { return s->Value(p.X(), p.Y()); }

gp_Pnt2d at(const PskUvSegment& s, int i) { return s.uv->Value(s.t0 + (s.t1 - s.t0) * i / SAMPLES); }

// Length on the surface of the curve between parameters a and b, by SAMPLES chords.
double length_between(const PskUvSegment& s, const Handle(Geom_Surface)& surface, double a, double b) {
  double len = 0;
  gp_Pnt prev = on(surface, s.uv->Value(a));
  for (int i = 1; i <= SAMPLES; ++i) {
    gp_Pnt p = on(surface, s.uv->Value(a + (b - a) * i / SAMPLES));
    len += p.Distance(prev);
    prev = p;
  }
  return len;
}

double length_of(const PskUvSegment& s, const Handle(Geom_Surface)& surface) {
  return length_between(s, surface, s.t0, s.t1);
}

int sign_of(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// The uv curve as a B-spline curve whose control polygon it follows (not periodic, its weights
// positive), null when it is none.
Handle(Geom2d_BSplineCurve) polygon_spline(const Handle(Geom2d_Curve)& uv) {
  auto spline = Handle(Geom2d_BSplineCurve)::DownCast(uv);
  if (spline.IsNull() || spline->IsPeriodic()) return nullptr;
  if (spline->IsRational())
    for (int i = 1; i <= spline->NbPoles(); ++i)
      if (!(spline->Weight(i) > 0)) return nullptr;
  return spline;
}

// The sense in which the uv curve runs along `d` as its parameter grows, over its whole
// range: +1 along, -1 against, 0 when it does not run strictly one way or that cannot be told.
// A line runs one way unless it is across `d`; a B-spline curve (not periodic, its weights
// positive) does where the steps between its consecutive poles all go one way along `d`: a
// line across `d` then meets its control polygon once at most, and the curve, which crosses a
// line no more often than its control polygon does, once at most too.
int way_along(const Handle(Geom2d_Curve)& uv, const gp_Vec2d& d) {
  if (auto line = Handle(Geom2d_Line)::DownCast(uv)) return sign_of(gp_Vec2d(line->Direction()).Dot(d));
  const Handle(Geom2d_BSplineCurve) spline = polygon_spline(uv);
  if (spline.IsNull()) return 0;
  const TColgp_Array1OfPnt2d& poles = spline->Poles();
  int way = 0;
  for (int i = poles.Lower(); i < poles.Upper(); ++i) {
    const int step = sign_of(gp_Vec2d(poles(i), poles(i + 1)).Dot(d));
    if (step == 0 || (way != 0 && step != way)) return 0;
    way = step;
  }
  return way;
}

// The sense in which the segment runs along `d` from its start to its end (see way_along).
int segment_way_along(const PskUvSegment& s, const gp_Vec2d& d) {
  if (s.uv.IsNull() || s.t0 == s.t1) return 0;
  const int way = way_along(s.uv, d);
  return s.t1 > s.t0 ? way : -way;
}

// Whether the uv curve is a B-spline curve whose control polygon closes (its first and last
// poles one point, but for rounding) and is convex, turning one way (or going straight on) at
// every pole and once round in all. A line then crosses the polygon twice at most, and so the
// curve, which is convex and cannot cross itself.
bool closes_convex(const Handle(Geom2d_Curve)& uv) {
  const Handle(Geom2d_BSplineCurve) spline = polygon_spline(uv);
  if (spline.IsNull()) return false;
  const TColgp_Array1OfPnt2d& poles = spline->Poles();
  const int first = poles.Lower(), last = poles.Upper();
  if (last - first < 3) return false;
  Bnd_Box2d box;
  for (int i = first; i <= last; ++i) box.Add(poles(i));
  if (poles(first).Distance(poles(last)) > ROUNDING_SHARE * std::sqrt(box.SquareExtent())) return false;
  int way = 0;
  double turning = 0;
  for (int i = first; i < last; ++i) {
    // The turn from the side ending at pole i + 1 to the side starting there (after the last
    // side, the first, from the first pole); sides that go straight on, but for rounding, make
    // none.
    const gp_Pnt2d& corner = i + 1 < last ? poles(i + 1) : poles(first);
    const gp_Vec2d side(poles(i), corner), next(corner, poles(i + 1 < last ? i + 2 : first + 1));
    const double across = side.Crossed(next), along = side.Dot(next);
    const int turn = std::fabs(across) > ROUNDING_SHARE * side.Magnitude() * next.Magnitude() ? sign_of(across) : 0;
    if ((turn == 0 && !(along > 0)) || (turn != 0 && way != 0 && turn != way)) return false;
    if (turn != 0) way = turn;
    turning += std::atan2(across, along);
  }
  return way != 0 && std::fabs(std::fabs(turning) - 2 * M_PI) < ONCE_ROUND_TOLERANCE;
}

// Whether the segment cannot cross itself: it runs one way along its chord, or its curve is
// convex.
bool cannot_cross_itself(const PskUvSegment& s) {
  if (s.uv.IsNull()) return false;
  const gp_Vec2d chord(s.start(), s.end());
  return (chord.SquareMagnitude() > 0 && segment_way_along(s, chord) != 0) || closes_convex(s.uv);
}

// Whether segments `a` and `b` can have no point in common but the end of `a` where it is the
// start of `b`: both run the same way along a direction (their chords' together, or either's),
// `a` wholly before its end and `b` wholly past its start, and the end of `a` no further along
// than the start of `b` (but for rounding, JUNCTION_OVERLAP_SHARE).
bool meet_only_at_junction(const PskUvSegment& a, const PskUvSegment& b) {
  if (a.uv.IsNull() || b.uv.IsNull()) return false;
  const gp_Pnt2d a_end = a.end(), b_start = b.start();
  gp_Vec2d along_a(a.start(), a_end), along_b(b_start, b.end());
  if (!(along_a.SquareMagnitude() > 0) || !(along_b.SquareMagnitude() > 0)) return false;
  along_a.Normalize();
  along_b.Normalize();
  for (const gp_Vec2d& d : {along_a + along_b, along_a, along_b}) {
    if (d.Magnitude() < MIN_DIRECTION_SUM) continue;
    const int way = segment_way_along(a, d);
    const double a_reach = gp_Vec2d(a_end.XY()).Dot(d), b_from = gp_Vec2d(b_start.XY()).Dot(d);
    if (way != 0 && way == segment_way_along(b, d) &&
        way * (b_from - a_reach) >= -JUNCTION_OVERLAP_SHARE * (1 + std::fabs(a_reach)))
      return true;
  }
  return false;
}

// Whether a curve of length `len` on the surface, whose own 3-D curve's poles lie within
// `own_extent` of each other (-1 without one), is a degenerate edge: only when read in uv.
bool point_curve(PskLoopReading reading, double len, double own_extent, double etol) {
  return reading == PSK_LOOPS_BY_UV && len < etol && own_extent < POINT_CURVE_SHARE * etol;
}

// Tolerance of the vertex that closes a gap between consecutive curves.
double vertex_tolerance(double gap, double etol) { return std::max(GAP_MARGIN * gap, etol); }

// Moves `s` by whole periods so that it starts next to `from` in uv.
void shift_by_periods(const Handle(Geom_Surface)& surface, const gp_Pnt2d& from, PskUvSegment* s) {
  gp_Pnt2d start = s->start();
  double du = 0, dv = 0;
  if (surface->IsUPeriodic()) du = -std::round((start.X() - from.X()) / surface->UPeriod()) * surface->UPeriod();
  if (surface->IsVPeriodic()) dv = -std::round((start.Y() - from.Y()) / surface->VPeriod()) * surface->VPeriod();
  if (du != 0 || dv != 0) s->uv = Handle(Geom2d_Curve)::DownCast(s->uv->Translated(gp_Vec2d(du, dv)));
}

double signed_uv_area(const std::vector<PskUvSegment>& loop) {
  double area = 0;
  for (const PskUvSegment& s : loop)
    for (int i = 0; i < SAMPLES; ++i) {
      gp_Pnt2d a = at(s, i), b = at(s, i + 1);
      area += (a.X() * b.Y() - b.X() * a.Y()) / 2;
    }
  return area;
}

// How far apart two points of the parameter plane are in the loops' reading: in uv, or on the
// surface.
double apart_in(PskLoopReading reading, const Handle(Geom_Surface)& surface, const gp_Pnt2d& a, const gp_Pnt2d& b) {
  return reading == PSK_LOOPS_BY_UV ? a.Distance(b) : on(surface, a).Distance(on(surface, b));
}

// Turns the curves of a loop after the first to follow each other round, each towards the end
// of the one before, and shifts each by whole periods to start next to it. The sum of the gaps
// at the junctions, the closing one included, in the reading's measure.
double chain_from_first(const Handle(Geom_Surface)& surface, PskLoopReading reading, std::vector<PskUvSegment>* loop) {
  auto apart = [&](const gp_Pnt2d& a, const gp_Pnt2d& b) { return apart_in(reading, surface, a, b); };
  std::vector<PskUvSegment>& l = *loop;
  const size_t n = l.size();
  double gaps = 0;
  for (size_t k = 1; k < n; ++k) {
    if (apart(l[k - 1].end(), l[k].end()) < apart(l[k - 1].end(), l[k].start())) l[k].reverse();
    shift_by_periods(surface, l[k - 1].end(), &l[k]);
    gaps += apart(l[k - 1].end(), l[k].start());
  }
  return n > 0 ? gaps + apart(l[n - 1].end(), l[0].start()) : 0.0;
}

// Turns the curves of a loop to follow each other round, the first towards the second, and
// shifts each by whole periods to start next to the end of the one before. Only a clear
// difference turns the first curve: where its end meets the second curve as well as its start
// does (two halves of a circle), the loop keeps the sense it was given. The first junction
// alone can mislead where the face is no wider than one of its gaps (a sliver of a micrometre
// whose corner a vertex closes): both ends of the first curve are then as near the second, and
// the loop chained from the first curve turned the other way is taken when it closes with
// clearly smaller gaps.
void chain(const Handle(Geom_Surface)& surface, PskLoopReading reading, std::vector<PskUvSegment>* loop) {
  auto apart = [&](const gp_Pnt2d& a, const gp_Pnt2d& b) { return apart_in(reading, surface, a, b); };
  std::vector<PskUvSegment>& l = *loop;
  if (l.size() < 2) return;
  if (std::min(apart(l[0].start(), l[1].start()), apart(l[0].start(), l[1].end())) + CLEAR_GAP_DIFFERENCE <
      std::min(apart(l[0].end(), l[1].start()), apart(l[0].end(), l[1].end())))
    l[0].reverse();
  std::vector<PskUvSegment> turned = l;
  turned[0].reverse();
  const double kept_gaps = chain_from_first(surface, reading, &l);
  if (chain_from_first(surface, reading, &turned) + CLEAR_GAP_DIFFERENCE < kept_gaps) l = std::move(turned);
}

// The gap on the surface before each curve of a chained loop, from the end of the one before
// (kernel units).
std::vector<double> junction_gaps(const Handle(Geom_Surface)& surface, const std::vector<PskUvSegment>& loop) {
  const size_t n = loop.size();
  std::vector<double> gaps(n, 0.0);
  for (size_t k = 0; k < n; ++k)
    gaps[k] = on(surface, loop[(k + n - 1) % n].end()).Distance(on(surface, loop[k].start()));
  return gaps;
}

// The part of `s` next to its end (`at_end`) or start that holds at least the stretch of
// length `reach` on the surface, and at most the half of its range on that side: whole
// SAMPLES-th steps of its range, taken from that end until their chords pass `reach`. The other
// half belongs to the junction at the other end: on a curve shorter than the reach, a crossing
// there is that junction (two curves that bound a sliver meet at both ends), not an overshoot.
void range_near_end(const PskUvSegment& s, const Handle(Geom_Surface)& surface, bool at_end, double reach,
                    double* a, double* b) {
  const double step = (s.t1 - s.t0) / SAMPLES;
  const double from = at_end ? s.t1 : s.t0, towards = at_end ? -step : step;
  double len = 0, t = from;
  gp_Pnt prev = on(surface, s.uv->Value(from));
  for (int i = 1; i <= SAMPLES / 2 && len <= reach; ++i) {
    t = from + towards * i;
    const gp_Pnt p = on(surface, s.uv->Value(t));
    len += p.Distance(prev);
    prev = p;
  }
  *a = std::min(from, t);
  *b = std::max(from, t);
}

// Cuts back consecutive curves of a chained loop that cross each other short of their
// junction, to the crossing. Curves that meet at a vertex within a tolerance may overshoot each
// other there: by up to the vertex's gap across, and much further along where they meet at a
// shallow angle or touch (a line tangent to an arc). In the parameter plane the loop then
// crosses itself, though nothing of the face lies in the sliver between the overshoots. A
// crossing is taken only where it cuts at most `reach` (on the surface) off each curve; of
// several, the one that cuts most, so that no crossing of the two is left. Degenerate curves
// (`degenerate`, by the loop's index) are left as they are.
void cut_overshoots(const Handle(Geom_Surface)& surface, double reach, const std::vector<bool>& degenerate,
                    std::vector<PskUvSegment>* loop) {
  std::vector<PskUvSegment>& l = *loop;
  const size_t n = l.size();
  if (n < 2) return;
  const double uv_tol = Precision::PConfusion();
  for (size_t k = 0; k < n; ++k) {
    const size_t before = (k + n - 1) % n;
    PskUvSegment& a = l[before];
    PskUvSegment& b = l[k];
    if (degenerate[before] || degenerate[k] || !(a.t1 > a.t0) || !(b.t1 > b.t0)) continue;
    // Curves that can meet only at their junction cross nowhere short of it.
    if (meet_only_at_junction(a, b)) continue;
    double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    range_near_end(a, surface, true, reach, &a0, &a1);
    range_near_end(b, surface, false, reach, &b0, &b1);
    const Geom2dAdaptor_Curve ca(a.uv), cb(b.uv);
    const IntRes2d_Domain da(ca.Value(a0), a0, uv_tol, ca.Value(a1), a1, uv_tol);
    const IntRes2d_Domain db(cb.Value(b0), b0, uv_tol, cb.Value(b1), b1, uv_tol);
    const Geom2dInt_GInter crossings(ca, da, cb, db, uv_tol, uv_tol);
    if (!crossings.IsDone()) continue;
    double most = 0, cut_a = a.t1, cut_b = b.t0;
    for (int i = 1; i <= crossings.NbPoints(); ++i) {
      const IntRes2d_IntersectionPoint& p = crossings.Point(i);
      const double ta = std::min(std::max(p.ParamOnFirst(), a.t0), a.t1);
      const double tb = std::min(std::max(p.ParamOnSecond(), b.t0), b.t1);
      const double off_a = length_between(a, surface, ta, a.t1), off_b = length_between(b, surface, b.t0, tb);
      // A meeting at both ends is the junction itself.
      if (off_a > reach || off_b > reach || off_a + off_b <= PSK_SESSION_PRECISION || off_a + off_b <= most) continue;
      most = off_a + off_b;
      cut_a = ta;
      cut_b = tb;
    }
    a.t1 = cut_a;
    b.t0 = cut_b;
  }
}

// Bridges by a straight uv segment each junction of a chained loop whose ends meet on the
// surface (within the vertex that closes the gap) but not in the parameter plane: apart in u or
// in v by more than the share of the surface's range within which curves meet there, and by more
// than the vertex reaches that way, twice its tolerance over the surface's greatest speed (the
// face check's measure of a lacking edge, taken for each direction). Where the surface's
// parameters crowd (a surface extended a little past a trim, its speed falling off towards the
// extension's end), a gap of micrometres is a wide step in uv, and the mesher, which walks the
// loop in uv, closes the step by moving curve ends and folds the loop. The segment is an edge of
// its own, taken only where it is as short on the surface as the gaps a loop may have (a step
// across a surface that closes on itself is no gap); `degenerate` grows with the loop.
void bridge_uv_steps(const Handle(Geom_Surface)& surface, double etol, std::vector<PskUvSegment>* loop,
                     std::vector<bool>* degenerate) {
  const GeomAdaptor_Surface adaptor(surface);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  const double near_u = UV_NEAR_SHARE * (u1 - u0), near_v = UV_NEAR_SHARE * (v1 - v0);
  const size_t n = loop->size();
  std::vector<PskUvSegment> bridged;
  std::vector<bool> bridged_degenerate;
  for (size_t k = 0; k < n; ++k) {
    bridged.push_back((*loop)[k]);
    bridged_degenerate.push_back((*degenerate)[k]);
    const gp_Pnt2d a = (*loop)[k].end(), b = (*loop)[(k + 1) % n].start();
    const double tol = vertex_tolerance(on(surface, a).Distance(on(surface, b)), etol);
    const double du = std::fabs(a.X() - b.X()), dv = std::fabs(a.Y() - b.Y());
    if (!(du > near_u && du > 2 * adaptor.UResolution(tol)) && !(dv > near_v && dv > 2 * adaptor.VResolution(tol)))
      continue;
    PskUvSegment step = psk_uv_line(a, b);
    step.own_extent = length_of(step, surface);
    if (step.own_extent > MAX_GAP_FACTOR * etol) continue;
    bridged_degenerate.push_back(point_curve(PSK_LOOPS_BY_UV, step.own_extent, step.own_extent, etol));
    bridged.push_back(step);
  }
  *loop = std::move(bridged);
  *degenerate = std::move(bridged_degenerate);
}

// The vertices of a face's loops built so far, by the x of their points, and the largest of
// their tolerances: a junction looks only at those within reach along x.
struct PskFaceVertices {
  std::multimap<double, TopoDS_Vertex> by_x;
  double widest = 0;
};

// The vertex of the face's earlier loops that lies within tolerance of `p` (its own or `tol`),
// widened to cover `p` with `tol` round it; a null vertex when there is none.
TopoDS_Vertex shared_vertex(PskFaceVertices* earlier, const gp_Pnt& p, double tol) {
  const double reach = std::max(earlier->widest, tol);
  for (auto it = earlier->by_x.lower_bound(p.X() - reach); it != earlier->by_x.end() && it->first <= p.X() + reach;
       ++it) {
    const TopoDS_Vertex& v = it->second;
    const double apart = BRep_Tool::Pnt(v).Distance(p), own = BRep_Tool::Tolerance(v);
    if (apart > std::max(own, tol)) continue;
    if (apart + tol > own) {
      BRep_Builder().UpdateVertex(v, apart + tol);
      earlier->widest = std::max(earlier->widest, apart + tol);
    }
    return v;
  }
  return TopoDS_Vertex();
}

// Builds one closed wire of the loop's edges on the surface. A junction that meets a vertex of
// an earlier loop of the face (`face_vertices`) takes that vertex: loops that touch at a point,
// as a hole meeting the boundary where a curve of each ends, share it there, the only way the
// face is sound. The wire's own vertices are added to `face_vertices`.
TopoDS_Wire make_wire(const Handle(Geom_Surface)& surface, const std::vector<PskUvSegment>& loop,
                      const std::vector<double>& gaps, const std::vector<bool>& degenerate, double etol,
                      PskFaceVertices* face_vertices) {
  BRep_Builder b;
  const size_t n = loop.size();
  const double edge_tol = std::max(etol, PSK_SESSION_PRECISION);
  std::vector<TopoDS_Vertex> vertices(n);
  for (size_t k = 0; k < n; ++k) {
    gp_Pnt a = on(surface, loop[(k + n - 1) % n].end()), c = on(surface, loop[k].start());
    gp_Pnt mid((a.XYZ() + c.XYZ()) / 2);
    const double tol = vertex_tolerance(gaps[k], etol);
    vertices[k] = shared_vertex(face_vertices, mid, tol);
    if (vertices[k].IsNull()) b.MakeVertex(vertices[k], mid, tol);
  }
  // A degenerate edge starts and ends at one vertex: the one before it stands for both.
  for (size_t k = 0; k < n; ++k)
    if (degenerate[k] && !degenerate[(k + 1) % n]) {
      size_t first = k;
      while (degenerate[(first + n - 1) % n] && (first + n - 1) % n != k) first = (first + n - 1) % n;
      for (size_t j = first; j != (k + 1) % n; j = (j + 1) % n) vertices[(j + 1) % n] = vertices[first];
    }
  TopoDS_Wire wire;
  b.MakeWire(wire);
  for (size_t k = 0; k < n; ++k) {
    TopoDS_Edge e;
    b.MakeEdge(e);
    b.UpdateEdge(e, loop[k].uv, surface, TopLoc_Location(), edge_tol);
    TopoDS_Vertex v0 = vertices[k], v1 = vertices[(k + 1) % n];
    b.Add(e, v0.Oriented(TopAbs_FORWARD));
    b.Add(e, v1.Oriented(TopAbs_REVERSED));
    b.Range(e, loop[k].t0, loop[k].t1);
    if (degenerate[k])
      b.Degenerated(e, true);
    else
      // The 3-D curve follows the uv curve to the session precision: meshes take their boundary
      // nodes from it, so a looser fit would show as area gained or lost.
      BRepLib::BuildCurve3d(e, PSK_SESSION_PRECISION);
    // Oriented as in the edge, so that a closed edge's one vertex gets both its parameters.
    b.UpdateVertex(TopoDS::Vertex(v0.Oriented(TopAbs_FORWARD)), loop[k].t0, e, BRep_Tool::Tolerance(v0));
    b.UpdateVertex(TopoDS::Vertex(v1.Oriented(TopAbs_REVERSED)), loop[k].t1, e, BRep_Tool::Tolerance(v1));
    b.Add(wire, e);
  }
  wire.Closed(true);
  for (const TopoDS_Vertex& v : vertices) {
    face_vertices->by_x.emplace(BRep_Tool::Pnt(v).X(), v);
    face_vertices->widest = std::max(face_vertices->widest, BRep_Tool::Tolerance(v));
  }
  return wire;
}

// A box of the parameter plane: u0, u1, v0, v1.
struct PskUvBox {
  double u0, u1, v0, v1;
  bool apart_from(const PskUvBox& o) const { return u1 < o.u0 || o.u1 < u0 || v1 < o.v0 || o.v1 < v0; }
  // Widens the box to hold `o` too.
  void add(const PskUvBox& o) {
    u0 = std::min(u0, o.u0);
    u1 = std::max(u1, o.u1);
    v0 = std::min(v0, o.v0);
    v1 = std::max(v1, o.v1);
  }
};

// A box that holds the curve between parameters t0 and t1, widened by `pad_u`, `pad_v`.
PskUvBox padded_box_of(const PskUvSegment& s, double t0, double t1, double pad_u, double pad_v) {
  Bnd_Box2d box;
  BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(s.uv, std::min(t0, t1), std::max(t0, t1)), 0.0, box);
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  box.Get(u0, v0, u1, v1);
  return {u0 - pad_u, u1 + pad_u, v0 - pad_v, v1 + pad_v};
}

// Whether the curve keeps clear of `box`: by its own box, or else by the boxes of its pieces.
bool curve_clear_of(const PskUvSegment& s, const PskUvBox& box, double pad_u, double pad_v) {
  if (padded_box_of(s, s.t0, s.t1, pad_u, pad_v).apart_from(box)) return true;
  for (int i = 0; i < SAMPLES; ++i) {
    const double a = s.t0 + (s.t1 - s.t0) * i / SAMPLES, b = s.t0 + (s.t1 - s.t0) * (i + 1) / SAMPLES;
    if (!padded_box_of(s, a, b, pad_u, pad_v).apart_from(box)) return false;
  }
  return true;
}

// Whether the chord from a to b crosses the ray from `p` towards +u (an end on the ray's line
// counts as below it, so that a polygon that crosses at a corner is counted once).
bool ray_crosses(const gp_Pnt2d& a, const gp_Pnt2d& b, const gp_Pnt2d& p) {
  return (a.Y() > p.Y()) != (b.Y() > p.Y()) && p.X() < a.X() + (p.Y() - a.Y()) * (b.X() - a.X()) / (b.Y() - a.Y());
}

// A piece of a uv curve between two of its parameters (lo < hi), the box that holds it widened
// by the pads, and the number of halvings of the curve's range that made it. A B-spline piece is
// a curve of its own, segmented from the piece it was halved from, so that its box (that of its
// poles) costs no more than its own poles however far it is halved.
struct PskUvPiece {
  Handle(Geom2d_Curve) curve;
  double lo = 0, hi = 0;
  PskUvBox box = {0, 0, 0, 0};
  int halvings = 0;
};

// The piece of `curve` between lo and hi (lo < hi) in `*piece`; false when it cannot be made.
bool uv_piece(const Handle(Geom2d_Curve)& curve, double lo, double hi, int halvings, double pad_u, double pad_v,
              PskUvPiece* piece) {
  *piece = PskUvPiece{curve, lo, hi, {0, 0, 0, 0}, halvings};
  const Handle(Geom2d_BSplineCurve) spline = Handle(Geom2d_BSplineCurve)::DownCast(curve);
  if (!spline.IsNull() && (lo > spline->FirstParameter() || hi < spline->LastParameter())) {
    const Handle(Geom2d_BSplineCurve) own = Handle(Geom2d_BSplineCurve)::DownCast(spline->Copy());
    try {
      own->Segment(lo, hi);
    } catch (const Standard_Failure&) {
      return false;
    }
    piece->curve = own;
  }
  Bnd_Box2d box;
  BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(piece->curve, lo, hi), 0.0, box);
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  box.Get(u0, v0, u1, v1);
  piece->box = {u0 - pad_u, u1 + pad_u, v0 - pad_v, v1 + pad_v};
  return true;
}

// The piece of the whole curve of `s`.
bool whole_piece(const PskUvSegment& s, double pad_u, double pad_v, PskUvPiece* piece) {
  return uv_piece(s.uv, std::min(s.t0, s.t1), std::max(s.t0, s.t1), 0, pad_u, pad_v, piece);
}

// Whether the piece may be halved: fewer than MAX_CLEARANCE_HALVINGS halvings made it, and its
// range is wide enough for a B-spline to be segmented at its middle.
bool halvable(const PskUvPiece& piece) {
  return piece.halvings < MAX_CLEARANCE_HALVINGS && piece.hi - piece.lo > MIN_HALVED_RANGE;
}

// The two halves of the piece, added to `*halves`; false when they cannot be made.
bool halve(const PskUvPiece& piece, double pad_u, double pad_v, std::vector<PskUvPiece>* halves) {
  const double mid = (piece.lo + piece.hi) / 2;
  PskUvPiece first, second;
  if (!uv_piece(piece.curve, piece.lo, mid, piece.halvings + 1, pad_u, pad_v, &first) ||
      !uv_piece(piece.curve, mid, piece.hi, piece.halvings + 1, pad_u, pad_v, &second))
    return false;
  halves->push_back(first);
  halves->push_back(second);
  return true;
}

// Whether the curves of loops `a` and `b` keep clear of each other by the boxes of their pieces,
// widened by `pad_u`, `pad_v`: of two pieces whose boxes meet, the larger (by its box, in shares
// of the pads) is halved and each half tried again. False when two pieces that can be halved no
// further still meet, or when MAX_CLEARANCE_BOXES boxes did not settle it.
bool loops_clear(const std::vector<PskUvSegment>& a, const std::vector<PskUvSegment>& b, double pad_u,
                 double pad_v) {
  auto size = [&](const PskUvPiece& p) { return (p.box.u1 - p.box.u0) / pad_u + (p.box.v1 - p.box.v0) / pad_v; };
  int boxes = 0;
  std::vector<PskUvPiece> b_pieces(b.size());
  for (size_t k = 0; k < b.size(); ++k)
    if (!whole_piece(b[k], pad_u, pad_v, &b_pieces[k])) return false;
  std::vector<std::pair<PskUvPiece, PskUvPiece>> meeting;
  for (const PskUvSegment& s : a) {
    PskUvPiece piece;
    if (!whole_piece(s, pad_u, pad_v, &piece)) return false;
    for (const PskUvPiece& other : b_pieces) meeting.emplace_back(piece, other);
  }
  boxes += static_cast<int>(a.size() + b.size());
  std::vector<PskUvPiece> halves;
  while (!meeting.empty()) {
    auto [larger, other] = meeting.back();
    meeting.pop_back();
    if (larger.box.apart_from(other.box)) continue;
    if (!halvable(larger) || (halvable(other) && size(other) > size(larger))) std::swap(larger, other);
    boxes += 2;
    halves.clear();
    if (!halvable(larger) || boxes > MAX_CLEARANCE_BOXES || !halve(larger, pad_u, pad_v, &halves)) return false;
    for (const PskUvPiece& half : halves) meeting.emplace_back(half, other);
  }
  return true;
}

// Whether `p` lies inside the loop: 1 inside, 0 outside, by the crossings of a ray towards +u
// with the chords of pieces of the loop's curves halved until their boxes, widened by `pad_u`,
// `pad_v`, leave `p` out (a piece and its chord, both in such a box, run round `p` alike);
// -1 when a piece that can be halved no further holds `p`, or when MAX_CLEARANCE_BOXES boxes did
// not settle it.
int inside_loop_by_pieces(const std::vector<PskUvSegment>& loop, const gp_Pnt2d& p, double pad_u, double pad_v) {
  const PskUvBox point = {p.X(), p.X(), p.Y(), p.Y()};
  int boxes = 0;
  bool inside = false;
  std::vector<PskUvPiece> pieces;
  for (const PskUvSegment& s : loop) {
    pieces.resize(1);
    if (!whole_piece(s, pad_u, pad_v, &pieces[0])) return -1;
    ++boxes;
    while (!pieces.empty()) {
      const PskUvPiece piece = pieces.back();
      pieces.pop_back();
      if (!piece.box.apart_from(point)) {
        boxes += 2;
        if (!halvable(piece) || boxes > MAX_CLEARANCE_BOXES || !halve(piece, pad_u, pad_v, &pieces)) return -1;
        continue;
      }
      if (ray_crosses(piece.curve->Value(piece.lo), piece.curve->Value(piece.hi), p)) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

// Whether two holes whose boxes meet lie apart: their curves clear of each other (loops_clear)
// and neither inside the other, where a point of it is.
bool holes_apart(const std::vector<PskUvSegment>& a, const std::vector<PskUvSegment>& b, double pad_u, double pad_v) {
  return loops_clear(a, b, pad_u, pad_v) && inside_loop_by_pieces(a, b[0].start(), pad_u, pad_v) == 0 &&
         inside_loop_by_pieces(b, a[0].start(), pad_u, pad_v) == 0;
}

// Whether `p` lies inside the polygon of the loop's samples (crossings of a ray towards +u).
bool inside_sampled_loop(const std::vector<PskUvSegment>& loop, const gp_Pnt2d& p) {
  bool inside = false;
  for (const PskUvSegment& s : loop)
    for (int i = 0; i < SAMPLES; ++i) {
      if (ray_crosses(at(s, i), at(s, i + 1), p)) inside = !inside;
    }
  return inside;
}

// Whether a face on a surface that is periodic in neither direction holds, as built, everything
// the full face check would establish, so that check can be passed over: every edge has its 3-D
// curve (a degenerate edge its uv curve alone), same range and same parameter on the face within
// the edge tolerance `edge_tol`; each vertex lies within its tolerance of its edges' ends, on the
// 3-D curves and on the surface; in each loop consecutive curves meet in the parameter plane (a
// loop that runs round a surface closing on itself breaks off there, and a seam would be
// missing), and the loop, which the builder has turned (the outer one anticlockwise, holes
// clockwise), encloses a uv area (`areas`) clear enough for that sense to be sure; and each hole
// lies inside the outer loop `outer` and outside the other holes, clear of their curves by the
// boxes that hold them or pieces of them (loops_clear). Crossings within a loop are found by the
// self-intersection check made before. False (the full check decides) otherwise.
bool plain_face_sound(const Handle(Geom_Surface)& surface, const TopoDS_Face& face,
                      const std::vector<std::vector<PskUvSegment>>& loops, const std::vector<double>& areas,
                      size_t outer, double edge_tol) {
  if (surface->IsUPeriodic() || surface->IsVPeriodic()) return false;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  const double near_u = UV_NEAR_SHARE * (u1 - u0), near_v = UV_NEAR_SHARE * (v1 - v0);
  for (size_t l = 0; l < loops.size(); ++l) {
    const std::vector<PskUvSegment>& loop = loops[l];
    const size_t n = loop.size();
    PskUvBox box = {loop[0].start().X(), loop[0].start().X(), loop[0].start().Y(), loop[0].start().Y()};
    for (size_t k = 0; k < n; ++k) {
      const gp_Pnt2d a = loop[k].end(), b = loop[(k + 1) % n].start();
      if (!(std::fabs(a.X() - b.X()) < near_u) || !(std::fabs(a.Y() - b.Y()) < near_v)) return false;
      for (int i = 1; i <= SAMPLES; ++i) {
        const gp_Pnt2d p = at(loop[k], i);
        box.add({p.X(), p.X(), p.Y(), p.Y()});
      }
    }
    if (!(std::fabs(areas[l]) > MIN_PLAIN_AREA_SHARE * (box.u1 - box.u0) * (box.v1 - box.v0))) return false;
  }
  if (loops.size() > 1) {
    const double pad_u = UV_APART_SHARE * (u1 - u0), pad_v = UV_APART_SHARE * (v1 - v0);
    // The holes passed: their boxes and loops.
    std::vector<std::pair<PskUvBox, size_t>> holes;
    for (size_t l = 0; l < loops.size(); ++l) {
      if (l == outer) continue;
      PskUvBox hole = padded_box_of(loops[l][0], loops[l][0].t0, loops[l][0].t1, pad_u, pad_v);
      for (const PskUvSegment& s : loops[l]) {
        hole.add(padded_box_of(s, s.t0, s.t1, pad_u, pad_v));
      }
      for (const auto& [other, k] : holes)
        if (!hole.apart_from(other) && !holes_apart(loops[l], loops[k], pad_u, pad_v)) return false;
      // Clear of the outer loop's curves, the hole is wholly on one side of them: inside, where
      // any of its points is. The curves clear of the hole's box, or else (a narrow ring round
      // the hole) of the hole's curves.
      bool clear_of_box = true;
      for (const PskUvSegment& s : loops[outer]) clear_of_box = clear_of_box && curve_clear_of(s, hole, pad_u, pad_v);
      const gp_Pnt2d point = loops[l][0].start();
      if (clear_of_box ? !inside_sampled_loop(loops[outer], point)
                       : !loops_clear(loops[outer], loops[l], pad_u, pad_v) ||
                             inside_loop_by_pieces(loops[outer], point, pad_u, pad_v) != 1)
        return false;
      holes.emplace_back(hole, l);
    }
  }
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(edges.Current());
    double first = 0, last = 0, uv_first = 0, uv_last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(e, first, last);
    const Handle(Geom2d_Curve) uv = BRep_Tool::CurveOnSurface(e, face, uv_first, uv_last);
    // A degenerate edge has its uv curve alone; every other edge its 3-D curve as well.
    const bool degenerate = BRep_Tool::Degenerated(e);
    if (curve.IsNull() != degenerate || uv.IsNull() || !BRep_Tool::SameParameter(e) || !BRep_Tool::SameRange(e) ||
        BRep_Tool::Tolerance(e) > edge_tol || !e.Location().IsIdentity())
      return false;
    TopoDS_Vertex start, end;
    TopExp::Vertices(e, start, end);
    if (start.IsNull() || end.IsNull()) return false;
    const TopoDS_Vertex ends[2] = {start, end};
    const double at_end[2] = {first, last}, uv_at_end[2] = {uv_first, uv_last};
    for (int j = 0; j < 2; ++j) {
      const gp_Pnt p = BRep_Tool::Pnt(ends[j]);
      const double tol = std::max(BRep_Tool::Tolerance(ends[j]), BRep_Tool::Tolerance(e));
      if ((!degenerate && p.Distance(curve->Value(at_end[j])) > tol) ||
          p.Distance(on(surface, uv->Value(uv_at_end[j]))) > tol)
        return false;
    }
  }
  return true;
}

// The uv curve of the wire's edge `num` on `face`, run as the edge runs in the wire.
PskUvSegment wire_segment(const Handle(ShapeExtend_WireData)& wire, int num, const TopoDS_Face& face) {
  const TopoDS_Edge e = wire->Edge(num);
  PskUvSegment s;
  s.uv = BRep_Tool::CurveOnSurface(e, face, s.t0, s.t1);
  if (e.Orientation() == TopAbs_REVERSED) std::swap(s.t0, s.t1);
  return s;
}

// Whether the loaded wire crosses itself in the parameter plane of `face`: the answer of the
// analysis's own self-intersection check (an edge that crosses itself, consecutive edges that
// cross short of their vertex, edges apart in the wire whose boxes meet and that cross), with
// the intersections of curves that cannot cross passed over: an edge that runs one way along
// its chord or is convex, consecutive edges that can meet only at their junction.
bool wire_crosses_itself(ShapeAnalysis_Wire& analysis, const TopoDS_Face& face) {
  if (!analysis.IsReady()) return false;
  const Handle(ShapeExtend_WireData)& wire = analysis.WireData();
  const int n = wire->NbEdges();
  std::vector<PskUvSegment> segments(n + 1);
  for (int i = 1; i <= n; ++i) segments[i] = wire_segment(wire, i, face);
  for (int i = 1; i <= n; ++i) {
    if (!cannot_cross_itself(segments[i]) && analysis.CheckSelfIntersectingEdge(i)) return true;
    if (!meet_only_at_junction(segments[i > 1 ? i - 1 : n], segments[i]) && analysis.CheckIntersectingEdges(i))
      return true;
  }
  std::vector<Bnd_Box2d> boxes(n + 1);
  for (int i = 1; i <= n; ++i)
    if (!segments[i].uv.IsNull())
      BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(segments[i].uv, std::min(segments[i].t0, segments[i].t1),
                                                 std::max(segments[i].t0, segments[i].t1)),
                             Precision::Confusion(), boxes[i]);
  for (int first = 1; first < n - 1; ++first) {
    // A closed wire's first and last edges are consecutive.
    const int last = first == 1 && analysis.CheckClosed(Precision::Confusion()) ? n - 1 : n;
    for (int second = first + 2; second <= last; ++second)
      if (!boxes[first].IsOut(boxes[second]) && analysis.CheckIntersectingEdges(first, second)) return true;
  }
  return false;
}

// The v at which the u-periodic surface closes to a point on the side of `v_loop` given by
// `side` (+1 above, -1 below): a cone's apex, or a finite end of the v range along which the
// surface stays at one point (a sphere's pole, a profile turned about an axis it touches).
bool pole_v(const Handle(Geom_Surface)& surface, double v_loop, int side, double tol, double* v_pole) {
  Handle(Geom_Surface) basis = surface;
  if (auto cone = Handle(Geom_ConicalSurface)::DownCast(basis)) {
    const double s = std::sin(cone->SemiAngle());
    if (s == 0) return false;
    const double apex = -cone->RefRadius() / s;
    if ((apex - v_loop) * side <= 0) return false;
    *v_pole = apex;
    return true;
  }
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  const double end = side > 0 ? v1 : v0;
  if (!std::isfinite(end) || std::fabs(end) > 1e100 || (end - v_loop) * side <= 0) return false;
  const gp_Pnt first = surface->Value(u0, end);
  for (int k = 1; k < 4; ++k)
    if (surface->Value(u0 + (u1 - u0) * k / 4, end).Distance(first) > tol) return false;
  *v_pole = end;
  return true;
}

// A face bounded by one loop that runs once round a u-periodic surface along a line of
// constant v, closing at a pole on one side (a cone's tip, the cap of a sphere): the patch of
// the whole turn between the loop and the pole, its turn starting where the loop starts so that
// its rim meets the loop's vertex. Curves of the loop along the seam (to the pole and back) are
// passed over. The side with a pole is taken; where both sides have one, the side to the left
// of the loop's travel. False when the loop is not such a line.
bool pole_cap_face(const Handle(Geom_Surface)& surface, const std::vector<PskUvSegment>& loop, double tol,
                   TopoDS_Face* face) {
  if (!surface->IsUPeriodic() || loop.empty()) return false;
  const double period = surface->UPeriod();
  std::vector<const PskUvSegment*> rim;
  for (const PskUvSegment& s : loop) {
    bool along_seam = true;
    for (int i = 1; i <= SAMPLES && along_seam; ++i) along_seam = std::fabs(at(s, i).X() - s.start().X()) <= 1e-9 * period;
    if (!along_seam) rim.push_back(&s);
  }
  if (rim.empty()) return false;
  double travel = 0;
  for (const PskUvSegment* s : rim) travel += s->end().X() - s->start().X();
  if (std::fabs(std::fabs(travel) - period) > 1e-6 * period) return false;
  // Every sample of the rim on the line v = v_loop to the tolerance.
  const double v_loop = rim.front()->start().Y();
  for (const PskUvSegment* s : rim)
    for (int i = 0; i <= SAMPLES; ++i) {
      const gp_Pnt2d p = at(*s, i);
      if (on(surface, p).Distance(surface->Value(p.X(), v_loop)) > tol) return false;
    }
  double below = 0, above = 0;
  const bool has_below = pole_v(surface, v_loop, -1, tol, &below), has_above = pole_v(surface, v_loop, 1, tol, &above);
  if (!has_below && !has_above) return false;
  const bool up = has_above && (!has_below || travel > 0);
  const double u0 = std::min(rim.front()->start().X(), rim.front()->start().X() + travel);
  BRepBuilderAPI_MakeFace make(surface, u0, u0 + period, up ? v_loop : below, up ? above : v_loop, tol);
  if (!make.IsDone()) return false;
  *face = make.Face();
  return BRepCheck_Analyzer(*face).IsValid();
}

}  // namespace

PskTrimOutcome psk_trimmed_face(const Handle(Geom_Surface)& surface, std::vector<std::vector<PskUvSegment>> loops,
                                double etol, PskLoopReading reading, TopoDS_Face* face) {
  const PskTrimOutcome bad_loops{PSK_CRTSFA_BAD_LOOPS, PSK_UNSUITABLE_LOOP};
  const double edge_tol = std::max(etol, PSK_SESSION_PRECISION);
  double total = 0;
  std::vector<std::vector<bool>> degenerate;
  for (const std::vector<PskUvSegment>& loop : loops) {
    degenerate.emplace_back();
    for (const PskUvSegment& s : loop) {
      double len = length_of(s, surface);
      total += len;
      degenerate.back().push_back(point_curve(reading, len, s.own_extent, etol));
    }
  }
  loops.erase(std::remove_if(loops.begin(), loops.end(), [](const auto& l) { return l.empty(); }), loops.end());
  degenerate.erase(std::remove_if(degenerate.begin(), degenerate.end(), [](const auto& d) { return d.empty(); }),
                   degenerate.end());
  if (total < etol) return {PSK_CRTSFA_REDUNDANT, 0};
  BRep_Builder b;
  b.MakeFace(*face, surface, PSK_SESSION_PRECISION);
  std::vector<TopoDS_Wire> wires;
  PskFaceVertices face_vertices;
  std::vector<double> areas;
  for (size_t i = 0; i < loops.size(); ++i) {
    chain(surface, reading, &loops[i]);
    cut_overshoots(surface, MAX_GAP_FACTOR * etol, degenerate[i], &loops[i]);
    if (reading == PSK_LOOPS_BY_UV) bridge_uv_steps(surface, etol, &loops[i], &degenerate[i]);
    const std::vector<double> gaps = junction_gaps(surface, loops[i]);
    for (double g : gaps)
      if (g > MAX_GAP_FACTOR * etol) return {PSK_CRTSFA_GAP, PSK_UNSUITABLE_LOOP};
    wires.push_back(make_wire(surface, loops[i], gaps, degenerate[i], etol, &face_vertices));
    areas.push_back(signed_uv_area(loops[i]));
  }
  // The loop with the largest uv area bounds the face and must run anticlockwise.
  size_t outer = 0;
  for (size_t k = 1; k < areas.size(); ++k)
    if (std::fabs(areas[k]) > std::fabs(areas[outer])) outer = k;
  bool flip_all = !areas.empty() && areas[outer] < 0;
  for (size_t k = 0; k < wires.size(); ++k) {
    // By uv, each hole runs clockwise whatever way its curves came; by xyz, the loops keep their
    // senses relative to one another.
    bool flip = reading == PSK_LOOPS_BY_UV ? (k == outer ? areas[k] < 0 : areas[k] > 0) : flip_all;
    TopoDS_Wire used = flip ? TopoDS::Wire(wires[k].Reversed()) : wires[k];
    ShapeAnalysis_Wire analysis(used, *face, edge_tol);
    if (wire_crosses_itself(analysis, *face)) return {PSK_CRTSFA_SELF_INT, PSK_EDGES_INTERSECT};
    b.Add(*face, used);
  }
  BRepLib::SameParameter(*face, edge_tol);
  // A face read in the parameter plane of a surface that is not periodic needs only the checks
  // made above and its own soundness; any other face is checked whole.
  const bool plain = reading == PSK_LOOPS_BY_UV && plain_face_sound(surface, *face, loops, areas, outer, edge_tol);
  if (plain || BRepCheck_Analyzer(*face).IsValid()) return {PSK_CRTSFA_OK, 0};
  // A closed surface bounded by loops that run round it has no seam yet: let the face fixer
  // add it (and settle the loops' senses).
  ShapeFix_Face fix(*face);
  fix.SetPrecision(edge_tol);
  fix.Perform();
  TopoDS_Face fixed = fix.Face();
  if (fixed.IsNull() || !BRepCheck_Analyzer(fixed).IsValid()) {
    // One loop round the surface cannot tell the fixer which side it bounds where the surface
    // runs on without end (a cone): the side that closes at a pole is the face.
    if (loops.size() == 1 && pole_cap_face(surface, loops[0], std::max(MAX_GAP_FACTOR * edge_tol, 1e-6), face))
      return {PSK_CRTSFA_OK, 0};
    return bad_loops;
  }
  *face = fixed;
  return {PSK_CRTSFA_OK, 0};
}
