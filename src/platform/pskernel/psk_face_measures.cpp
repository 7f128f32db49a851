// Area and volume share of faces: in closed form on planes and cylinders, where the region integrals
// over the face's parameter domain become line integrals along its edges' pcurves, integrated
// by composite Gauss-Legendre rules refined until they settle; on other surfaces estimated
// with an error bound by nested composite rules, or through OCCT's integration over the domain.
#include "platform/pskernel/psk_face_measures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>
#include <math.hxx>
#include <math_Vector.hxx>

namespace {

// Points of the Gauss-Legendre rule on each piece of a pcurve.
const int face_measure_gauss_points = 10;
// Pieces of a pcurve interval at the first try, and the most after halving.
const int face_measure_first_pieces = 1;
const int face_measure_max_pieces = 1024;
// Relative change of a line integral, against the integral of its absolute integrand, below
// which halving the pieces is taken to have settled it (some thousand times the rounding of a
// double, far below the agreement that the measures' users ask of them).
const double face_measure_settled = 1e-12;

// The boundary integrals a face's measures are made of, each of g(u) dv along the boundary:
// g = 1, u - u0, sin u and cos u (u0 the least u of the face's domain).
struct boundary_integrals {
  double rise = 0.0;
  double u = 0.0;
  double sin_u = 0.0;
  double cos_u = 0.0;
  double magnitude = 0.0;  // of |u - u0| |dv| + |dv|, the scale of the three
};

// The integrals over [t0, t1] of `curve` cut into `pieces` equal pieces.
boundary_integrals integrate_pieces(const Geom2dAdaptor_Curve& curve, double t0, double t1, int pieces, double u0,
                                    const math_Vector& nodes, const math_Vector& weights) {
  boundary_integrals sums;
  const double step = (t1 - t0) / pieces;
  for (int k = 0; k < pieces; ++k) {
    const double mid = t0 + (k + 0.5) * step, half = 0.5 * step;
    for (int i = nodes.Lower(); i <= nodes.Upper(); ++i) {
      gp_Pnt2d uv;
      gp_Vec2d d1;
      curve.D1(mid + half * nodes(i), uv, d1);
      const double dv = d1.Y() * weights(i) * half;
      const double u = uv.X();
      sums.rise += dv;
      sums.u += (u - u0) * dv;
      sums.sin_u += std::sin(u) * dv;
      sums.cos_u += std::cos(u) * dv;
      sums.magnitude += (std::fabs(u - u0) + 1.0) * std::fabs(dv);
    }
  }
  return sums;
}

bool settled(const boundary_integrals& coarse, const boundary_integrals& fine) {
  const double tolerance = face_measure_settled * (fine.magnitude + 1e-300);
  return std::fabs(fine.rise - coarse.rise) <= tolerance && std::fabs(fine.u - coarse.u) <= tolerance &&
         std::fabs(fine.sin_u - coarse.sin_u) <= tolerance &&
         std::fabs(fine.cos_u - coarse.cos_u) <= tolerance;
}

// Adds the integrals along the edge's pcurve on the forward face, in the edge's direction in
// it. False when the edge has no pcurve or the integrals do not settle.
bool add_edge_integrals(const TopoDS_Edge& edge, const TopoDS_Face& forward_face, double u0, const math_Vector& nodes,
                        const math_Vector& weights, boundary_integrals* total) {
  double first = 0.0, last = 0.0;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, forward_face, first, last);
  if (pcurve.IsNull() || !(last > first)) return false;
  const Geom2dAdaptor_Curve curve(pcurve, first, last);
  // Knots break the pcurve into pieces smooth throughout, which the rule integrates closely.
  const int n_intervals = curve.NbIntervals(GeomAbs_CN);
  TColStd_Array1OfReal bounds(1, n_intervals + 1);
  curve.Intervals(bounds, GeomAbs_CN);
  const double sense = edge.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0;
  for (int i = 1; i <= n_intervals; ++i) {
    const double t0 = bounds(i), t1 = bounds(i + 1);
    if (!(t1 > t0)) continue;
    int pieces = face_measure_first_pieces;
    boundary_integrals coarse = integrate_pieces(curve, t0, t1, pieces, u0, nodes, weights);
    for (;;) {
      pieces *= 2;
      if (pieces > face_measure_max_pieces) return false;
      const boundary_integrals fine = integrate_pieces(curve, t0, t1, pieces, u0, nodes, weights);
      const bool done = settled(coarse, fine);
      coarse = fine;
      if (done) break;
    }
    total->rise += sense * coarse.rise;
    total->u += sense * coarse.u;
    total->sin_u += sense * coarse.sin_u;
    total->cos_u += sense * coarse.cos_u;
    total->magnitude += coarse.magnitude;
  }
  return true;
}

// OCCT's integration (BRepGProp_Sinert or BRepGProp_Vinert) of the face about `reference`.
template <class Integral>
double face_integral(const TopoDS_Face& face, const gp_Pnt& reference) {
  BRepGProp_Face surface(face);
  Integral integral;
  integral.SetLocation(reference);
  // A face without a boundary of its own is its surface's natural restriction.
  if (TopoDS_Iterator(face).More()) {
    BRepGProp_Domain domain(face);
    integral.Perform(surface, domain);
  } else {
    integral.Perform(surface);
  }
  return integral.Mass();
}

// The estimate's rule: points on each piece along the boundary, and on each smooth span of the
// surface across the face (whose integrand, smooth within the span, the rule integrates closely).
const int face_estimate_gauss_points = 4;
// A piece of an edge is halved until its two halves agree with it within this part of the
// face's integrands' magnitude (shared among the edges), at most this many times over. The
// pieces follow the integrand rather than the uv curve's knots: uv curves of free-form faces
// run through a hundred knots an edge, most of them smooth to the eye of the rule. The
// integrand kinks where the curve crosses a line of the surface less than twice
// differentiable; each edge is cut there first, the crossings found between this many samples.
const double face_estimate_settled = 1e-6;
const int face_estimate_max_depth = 16;
const int face_estimate_crossing_samples = 32;
// The most pieces of the rule on each smooth span across the face.
const int face_estimate_max_inner_pieces = 8;
// The least error an estimate claims, against its integrands' magnitude: the rule across the
// face is checked only at the points of one rule along each edge.
const double face_estimate_least_error = 3e-6;

// The region integrals of |N| and (P - L).N (N = Su x Sv, L the reference), each as the
// boundary integral of its inner integral along u from u0; their magnitudes; and the change
// of the last halving of the pieces, the error bound.
struct region_sums {
  double area = 0.0, volume = 0.0;
  double area_magnitude = 0.0, volume_magnitude = 0.0;
  double area_change = 0.0, volume_change = 0.0;
};

// What the rules need of the face: its surface (placed), the breaks of smoothness of the
// surface along u, the reference point, and the rule's points and weights.
struct estimate_frame {
  const BRepAdaptor_Surface* surface = nullptr;
  const Geom2dAdaptor_Curve* curve = nullptr;  // the boundary piece's uv curve
  std::vector<double> u_breaks;                // inner knots along u, increasing
  double u0 = 0.0;
  gp_Pnt reference;
  // Lines of the surface where it is less than twice differentiable, along u and along v,
  // increasing: the integrands kink where the boundary crosses them.
  std::vector<double> u_kinks, v_kinks;
  // The change of the area and volume integrals that settles a piece of the boundary.
  double area_tolerance = 0.0, volume_tolerance = 0.0;
  int inner_pieces = 1;  // pieces of the rule on each smooth span across the face
  math_Vector nodes{1, face_estimate_gauss_points}, weights{1, face_estimate_gauss_points};
};

// The integrals along u from frame.u0 to `u` at `v` of |N| and (P - L).N, the rule on each
// of frame.inner_pieces pieces of each smooth span of the surface between.
void inner_integrals(const estimate_frame& frame, double u, double v, double* area, double* volume) {
  *area = 0.0;
  *volume = 0.0;
  const double lo = std::min(frame.u0, u), hi = std::max(frame.u0, u);
  if (!(hi > lo)) return;
  const double sense = u >= frame.u0 ? 1.0 : -1.0;
  auto next = std::upper_bound(frame.u_breaks.begin(), frame.u_breaks.end(), lo);
  double start = lo;
  while (start < hi) {
    const double end = next != frame.u_breaks.end() && *next < hi ? *next++ : hi;
    const double step = (end - start) / frame.inner_pieces, half = 0.5 * step;
    for (int k = 0; k < frame.inner_pieces; ++k) {
      const double mid = start + (k + 0.5) * step;
      for (int i = frame.nodes.Lower(); i <= frame.nodes.Upper(); ++i) {
        gp_Pnt point;
        gp_Vec du, dv;
        frame.surface->D1(mid + half * frame.nodes(i), v, point, du, dv);
        const gp_Vec normal = du.Crossed(dv);
        const double w = frame.weights(i) * half * sense;
        *area += w * normal.Magnitude();
        *volume += w * gp_Vec(frame.reference, point).Dot(normal);
      }
    }
    start = end;
  }
}

// Adds `piece`, run the way `sense` says, to *total.
void add_region_sums(const region_sums& piece, double sense, region_sums* total) {
  total->area += sense * piece.area;
  total->volume += sense * piece.volume;
  total->area_magnitude += piece.area_magnitude;
  total->volume_magnitude += piece.volume_magnitude;
  total->area_change += piece.area_change;
  total->volume_change += piece.volume_change;
}

// One rule's boundary integrals over [t0, t1] of the frame's uv curve.
region_sums boundary_rule(const estimate_frame& frame, double t0, double t1) {
  region_sums sums;
  const double mid = 0.5 * (t0 + t1), half = 0.5 * (t1 - t0);
  for (int i = frame.nodes.Lower(); i <= frame.nodes.Upper(); ++i) {
    gp_Pnt2d uv;
    gp_Vec2d d1;
    frame.curve->D1(mid + half * frame.nodes(i), uv, d1);
    const double dv = d1.Y() * frame.weights(i) * half;
    double area = 0.0, volume = 0.0;
    inner_integrals(frame, uv.X(), uv.Y(), &area, &volume);
    sums.area += area * dv;
    sums.volume += volume * dv;
    sums.area_magnitude += std::fabs(area * dv);
    sums.volume_magnitude += std::fabs(volume * dv);
  }
  return sums;
}

// The boundary integrals over [t0, t1], whose one rule gave `whole`: the rule on each half,
// each half halved again where the halves disagree with the whole beyond the piece's
// tolerance (only near a kink of the integrand does that go deep).
region_sums boundary_integrals_over(const estimate_frame& frame, double t0, double t1, const region_sums& whole,
                                    int depth) {
  const double tm = 0.5 * (t0 + t1);
  region_sums left = boundary_rule(frame, t0, tm), right = boundary_rule(frame, tm, t1);
  const double area = left.area + right.area, volume = left.volume + right.volume;
  const double area_change = std::fabs(area - whole.area), volume_change = std::fabs(volume - whole.volume);
  const bool settled = area_change <= frame.area_tolerance && volume_change <= frame.volume_tolerance;
  if (!settled && depth < face_estimate_max_depth) {
    left = boundary_integrals_over(frame, t0, tm, left, depth + 1);
    right = boundary_integrals_over(frame, tm, t1, right, depth + 1);
  } else {
    // The halves' own changes are unknown; the whole's change bounds them.
    left.area_change = area_change;
    left.volume_change = volume_change;
  }
  region_sums sums;
  add_region_sums(left, 1.0, &sums);
  add_region_sums(right, 1.0, &sums);
  return sums;
}

// The parameters in (t0, t1) where the frame's uv curve crosses one of `kinks` in its
// coordinate `axis` (0 for u, 1 for v), found between samples and then by bisection.
void add_kink_crossings(const estimate_frame& frame, double t0, double t1, const std::vector<double>& kinks, int axis,
                        std::vector<double>* cuts) {
  if (kinks.empty()) return;
  const int n = face_estimate_crossing_samples;
  auto coordinate = [&](double t) { return frame.curve->Value(t).Coord(axis + 1); };
  double previous_t = t0, previous = coordinate(t0);
  for (int k = 1; k <= n; ++k) {
    const double t = k == n ? t1 : t0 + (t1 - t0) * k / n, value = coordinate(t);
    const double lo = std::min(previous, value), hi = std::max(previous, value);
    for (auto kink = std::upper_bound(kinks.begin(), kinks.end(), lo); kink != kinks.end() && *kink < hi; ++kink) {
      double a = previous_t, b = t;
      const bool rising = value > previous;
      for (int i = 0; i < 60 && b - a > 1e-14 * (std::fabs(a) + std::fabs(b) + 1.0); ++i) {
        const double m = 0.5 * (a + b);
        ((coordinate(m) < *kink) == rising ? a : b) = m;
      }
      cuts->push_back(0.5 * (a + b));
    }
    previous_t = t;
    previous = value;
  }
}

// The interior lines of `surface` along u (or v) where it is less than twice differentiable.
std::vector<double> surface_kinks(const BRepAdaptor_Surface& surface, bool along_u) {
  std::vector<double> kinks;
  const int n = along_u ? surface.NbUIntervals(GeomAbs_C2) : surface.NbVIntervals(GeomAbs_C2);
  if (n < 2) return kinks;
  TColStd_Array1OfReal bounds(1, n + 1);
  if (along_u)
    surface.UIntervals(bounds, GeomAbs_C2);
  else
    surface.VIntervals(bounds, GeomAbs_C2);
  for (int i = 2; i <= n; ++i) kinks.push_back(bounds(i));
  return kinks;
}

// psk_face_estimate without its guard.
bool estimate_face(const TopoDS_Face& face, const gp_Pnt& reference, PskFaceEstimate* estimate) {
  const TopoDS_Face forward_face = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  const BRepAdaptor_Surface surface(forward_face, false);
  estimate_frame frame;
  frame.surface = &surface;
  frame.reference = reference;
  math::GaussPoints(face_estimate_gauss_points, frame.nodes);
  math::GaussWeights(face_estimate_gauss_points, frame.weights);
  double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
  BRepTools::UVBounds(forward_face, u_min, u_max, v_min, v_max);
  frame.u0 = u_min;
  const int n_u_intervals = surface.NbUIntervals(GeomAbs_CN);
  if (n_u_intervals > 1) {
    TColStd_Array1OfReal u_bounds(1, n_u_intervals + 1);
    surface.UIntervals(u_bounds, GeomAbs_CN);
    for (int i = 2; i <= n_u_intervals; ++i) frame.u_breaks.push_back(u_bounds(i));
  }
  frame.u_kinks = surface_kinks(surface, true);
  frame.v_kinks = surface_kinks(surface, false);
  // The edges' uv curves, and one rule over each for the integrands' magnitude, which sets
  // the tolerances of the halving.
  struct boundary_edge {
    Geom2dAdaptor_Curve curve;
    double sense;
    region_sums whole;
  };
  std::vector<boundary_edge> boundary;
  double area_magnitude = 0.0, volume_magnitude = 0.0;
  for (TopExp_Explorer edges(forward_face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED) return false;
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, forward_face, first, last);
    if (pcurve.IsNull() || !(last > first)) return false;
    boundary.push_back({Geom2dAdaptor_Curve(pcurve, first, last), edge.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0, {}});
    frame.curve = &boundary.back().curve;
    boundary.back().whole = boundary_rule(frame, first, last);
    area_magnitude += boundary.back().whole.area_magnitude;
    volume_magnitude += boundary.back().whole.volume_magnitude;
  }
  // A face without a boundary of its own (its surface's natural restriction) is left to OCCT.
  if (boundary.empty()) return false;
  // The rule across the face checked against its halves at the rule's points along each edge,
  // halved until they agree; their last change stands in the error.
  region_sums total;
  const double inner_area_tolerance = face_estimate_settled * area_magnitude;
  const double inner_volume_tolerance = face_estimate_settled * volume_magnitude;
  for (;;) {
    double area_change = 0.0, volume_change = 0.0;
    frame.inner_pieces *= 2;
    std::vector<region_sums> finer;
    for (const boundary_edge& edge : boundary) {
      frame.curve = &edge.curve;
      finer.push_back(boundary_rule(frame, edge.curve.FirstParameter(), edge.curve.LastParameter()));
      area_change += std::fabs(finer.back().area - edge.whole.area);
      volume_change += std::fabs(finer.back().volume - edge.whole.volume);
    }
    frame.inner_pieces /= 2;
    if ((area_change <= inner_area_tolerance && volume_change <= inner_volume_tolerance) ||
        frame.inner_pieces >= face_estimate_max_inner_pieces) {
      total.area_change = area_change;
      total.volume_change = volume_change;
      break;
    }
    frame.inner_pieces *= 2;
    for (size_t k = 0; k < boundary.size(); ++k) boundary[k].whole = finer[k];
  }
  for (const boundary_edge& edge : boundary) {
    frame.curve = &edge.curve;
    const double t0 = edge.curve.FirstParameter(), t1 = edge.curve.LastParameter();
    frame.area_tolerance = face_estimate_settled * area_magnitude / boundary.size();
    frame.volume_tolerance = face_estimate_settled * volume_magnitude / boundary.size();
    std::vector<double> cuts = {t0, t1};
    add_kink_crossings(frame, t0, t1, frame.u_kinks, 0, &cuts);
    add_kink_crossings(frame, t0, t1, frame.v_kinks, 1, &cuts);
    std::sort(cuts.begin(), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double a = cuts[k], b = cuts[k + 1];
      if (!(b > a)) continue;
      const region_sums whole = cuts.size() == 2 ? edge.whole : boundary_rule(frame, a, b);
      add_region_sums(boundary_integrals_over(frame, a, b, whole, 1), edge.sense, &total);
    }
  }
  // The normal turns with the face; the volume share is a third of the flux of P - L.
  const double face_sense = face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0;
  estimate->area = total.area;
  estimate->area_error = std::max(total.area_change, face_estimate_least_error * total.area_magnitude);
  estimate->volume = face_sense * total.volume / 3.0;
  estimate->volume_error = std::max(total.volume_change, face_estimate_least_error * total.volume_magnitude) / 3.0;
  return true;
}

}  // namespace

bool psk_face_estimate(const TopoDS_Face& face, const gp_Pnt& reference, PskFaceEstimate* estimate) {
  // A surface or curve the adaptors cannot evaluate throws; the caller integrates instead.
  try {
    return estimate_face(face, reference, estimate);
  } catch (const Standard_Failure&) {
    return false;
  }
}

double psk_face_area_integral(const TopoDS_Face& face, const gp_Pnt& reference) {
  return face_integral<BRepGProp_Sinert>(face, reference);
}

double psk_face_volume_integral(const TopoDS_Face& face, const gp_Pnt& reference) {
  return face_integral<BRepGProp_Vinert>(face, reference);
}

bool psk_face_measures(const TopoDS_Face& face, const gp_Pnt& reference, double* area, double* volume) {
  const gp_Trsf placement = face.Location().Transformation();
  if (placement.IsNegative() || std::fabs(placement.ScaleFactor() - 1.0) > 1e-15) return false;
  const TopoDS_Face forward_face = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  const BRepAdaptor_Surface surface(forward_face);
  const GeomAbs_SurfaceType type = surface.GetType();
  if (type != GeomAbs_Plane && type != GeomAbs_Cylinder) return false;
  double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
  BRepTools::UVBounds(forward_face, u_min, u_max, v_min, v_max);

  math_Vector nodes(1, face_measure_gauss_points), weights(1, face_measure_gauss_points);
  math::GaussPoints(face_measure_gauss_points, nodes);
  math::GaussWeights(face_measure_gauss_points, weights);
  boundary_integrals integrals;
  for (TopExp_Explorer edges(forward_face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    // An edge inside the face or outside it bounds nothing; the point integration passes it by
    // as well, and a face with one is left to it.
    if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED) return false;
    if (!add_edge_integrals(edge, forward_face, u_min, nodes, weights, &integrals)) return false;
  }
  // The normal is the cross product of the parameter derivatives, turned with the face.
  const double face_sense = face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0;
  if (type == GeomAbs_Plane) {
    // P = O + u X + v Y: |N| = 1 and (P - L).N = (O - L).N throughout, L the reference.
    const gp_Ax3 frame = surface.Plane().Position();
    const gp_Dir normal = frame.XDirection().Crossed(frame.YDirection());
    const double height = gp_Vec(reference, frame.Location()).Dot(gp_Vec(normal));
    *area = integrals.u;
    *volume = face_sense * height * integrals.u / 3.0;
    return true;
  }
  // P = O + r (cos u X + sin u Y) + v Z: N = s r (cos u X + sin u Y), s = +1 for a right-handed
  // frame and -1 otherwise, so |N| = r and (P - L).N = s r (a cos u + b sin u + r) with
  // a = (O - L).X, b = (O - L).Y. The region integral of a cos u + b sin u + r is the boundary
  // integral of a (sin u - sin u0) - b (cos u - cos u0) + r (u - u0) along dv; the constant
  // terms vanish round closed loops, and stand where they do not as the point integration,
  // whose inner integrals run from u0, has them.
  const gp_Cylinder cylinder = surface.Cylinder();
  const gp_Ax3 frame = cylinder.Position();
  const double radius = cylinder.Radius();
  const double handed = frame.Direct() ? 1.0 : -1.0;
  const gp_Vec offset(reference, frame.Location());
  const double a = offset.Dot(gp_Vec(frame.XDirection())), b = offset.Dot(gp_Vec(frame.YDirection()));
  const double inner = a * (integrals.sin_u - std::sin(u_min) * integrals.rise) -
                       b * (integrals.cos_u - std::cos(u_min) * integrals.rise) + radius * integrals.u;
  *area = radius * integrals.u;
  *volume = face_sense * handed * radius * inner / 3.0;
  return true;
}
