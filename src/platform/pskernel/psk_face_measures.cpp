// Area and volume share of faces: in closed form on planes and cylinders, where the region integrals
// over the face's parameter domain become line integrals along its edges' pcurves, integrated
// by composite Gauss-Legendre rules refined until they settle; on other surfaces through OCCT's
// integration over the domain.
#include "platform/pskernel/psk_face_measures.h"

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

}  // namespace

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
