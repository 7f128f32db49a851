// Realisation of a body's records as an OCCT shape, and import of OCCT shapes as records.
// Records built through CRTOBY have no seams and no degenerate edges; realisation adds what
// OCCT needs (pcurves, seams) through OCCT's face fixer, face by face, and follows the
// replacements through its context.
// Imported bodies keep OCCT's sub-shapes on their records, seams and degenerate edges flagged
// as hidden artefacts.
#include <algorithm>
#include <cmath>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Precision.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Wire.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "platform/pskernel/psk_records.h"

namespace {

std::vector<int> body_records(int body, int cls) {
  std::vector<int> out;
  for (int t : psk_body_members(body, true))
    if (psk_live(t)->cls == cls) out.push_back(t);
  return out;
}

void bind(PskBodyCache* cache, int tag, const TopoDS_Shape& shape) {
  if (shape.IsNull()) return;
  cache->shape_of[tag] = shape;
  if (!cache->tag_of.IsBound(shape)) cache->tag_of.Bind(shape, tag);
}

// Interior points at which an exact uv curve is checked against the edge's own curve: it is
// kept only where the surface along it stays within the edge's tolerance at each of them.
constexpr int PSK_UV_LINE_CHECKS = 7;

// The degree-1 uv curve from uv0 at t0 to uv1 at t1 (the edge's own parameters, so that the
// edge stays same-parameter).
Handle(Geom2d_Curve) uv_segment(const gp_Pnt2d& uv0, const gp_Pnt2d& uv1, double t0, double t1) {
  TColgp_Array1OfPnt2d poles(1, 2);
  poles(1) = uv0;
  poles(2) = uv1;
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = t0;
  knots(2) = t1;
  TColStd_Array1OfInteger mults(1, 2);
  mults(1) = mults(2) = 2;
  return new Geom2d_BSplineCurve(poles, knots, mults, 1);
}

// Whether the surface along the uv curve stays within tol of the curve over [t0, t1] at the
// checked interior points.
bool pcurve_follows_curve(const Handle(Geom_Surface)& surface, const Handle(Geom_Curve)& curve,
                          const Handle(Geom2d_Curve)& pcurve, double t0, double t1, double tol) {
  for (int k = 1; k <= PSK_UV_LINE_CHECKS; ++k) {
    const double t = t0 + k / (PSK_UV_LINE_CHECKS + 1.0) * (t1 - t0);
    const gp_Pnt2d uv = pcurve->Value(t);
    if (surface->Value(uv.X(), uv.Y()).Distance(curve->Value(t)) > tol) return false;
  }
  return true;
}

// The parameters at which a sampled uv curve is checked: each of `parameters` and halfway
// between them, in order.
std::vector<double> checked_parameters(const std::vector<double>& parameters) {
  std::vector<double> checked;
  for (size_t k = 0; k < parameters.size(); ++k) {
    checked.push_back(parameters[k]);
    if (k + 1 < parameters.size()) checked.push_back(0.5 * (parameters[k] + parameters[k + 1]));
  }
  return checked;
}

// Whether the surface along the uv curve stays within tol of `targets`, the points it must
// reach at `checked` (checked_parameters).
bool pcurve_within(const Handle(Geom_Surface)& surface, const Handle(Geom2d_Curve)& pcurve,
                   const std::vector<double>& checked, const std::vector<gp_Pnt>& targets, double tol) {
  for (size_t k = 0; k < checked.size(); ++k) {
    const gp_Pnt2d uv = pcurve->Value(checked[k]);
    if (surface->Value(uv.X(), uv.Y()).Distance(targets[k]) > tol) return false;
  }
  return true;
}

// The uv line of an edge that runs along a side of a bounded, non-periodic surface's parameter
// box from one corner to the next (a face over a whole patch, as sewn sheets are). Null
// otherwise. Saves projecting the edge onto the surface.
Handle(Geom2d_Curve) side_pcurve(const Handle(Geom_Surface)& surface, const Handle(Geom_Curve)& curve, double t0,
                                 double t1, const gp_Pnt& p0, const gp_Pnt& p1, double tol) {
  if (surface->IsUPeriodic() || surface->IsVPeriodic() || !(t1 > t0)) return nullptr;
  double u[2], v[2];
  surface->Bounds(u[0], u[1], v[0], v[1]);
  for (double x : {u[0], u[1], v[0], v[1]})
    if (!std::isfinite(x) || std::fabs(x) > 1e100) return nullptr;
  int a = -1, b = -1;  // corners as bits: 1 for u at its end, 2 for v at its end
  for (int k = 0; k < 4; ++k) {
    const gp_Pnt c = surface->Value(u[k & 1], v[k >> 1]);
    if (a < 0 && c.Distance(p0) <= tol) a = k;
    else if (b < 0 && c.Distance(p1) <= tol) b = k;
  }
  if (a < 0 || b < 0 || (a ^ b) == 3 || a == b) return nullptr;  // not two ends of one side
  Handle(Geom2d_Curve) line = uv_segment(gp_Pnt2d(u[a & 1], v[a >> 1]), gp_Pnt2d(u[b & 1], v[b >> 1]), t0, t1);
  return pcurve_follows_curve(surface, curve, line, t0, t1, tol) ? line : nullptr;
}

// The parameters of a point on a cylinder, cone, sphere or torus, in closed form; false for
// any other surface.
bool elementary_uv(const Handle(Geom_Surface)& surface, const gp_Pnt& p, gp_Pnt2d* uv) {
  double u = 0, v = 0;
  if (Handle(Geom_CylindricalSurface) c = Handle(Geom_CylindricalSurface)::DownCast(surface))
    ElSLib::Parameters(c->Cylinder(), p, u, v);
  else if (Handle(Geom_ConicalSurface) k = Handle(Geom_ConicalSurface)::DownCast(surface))
    ElSLib::Parameters(k->Cone(), p, u, v);
  else if (Handle(Geom_SphericalSurface) s = Handle(Geom_SphericalSurface)::DownCast(surface))
    ElSLib::Parameters(s->Sphere(), p, u, v);
  else if (Handle(Geom_ToroidalSurface) t = Handle(Geom_ToroidalSurface)::DownCast(surface))
    ElSLib::Parameters(t->Torus(), p, u, v);
  else
    return false;
  uv->SetCoord(u, v);
  return true;
}

// x moved by whole periods to lie within half a period of `near` (unchanged when period is 0).
double nearest_period(double x, double near, double period) {
  return period > 0 ? x + period * std::round((near - x) / period) : x;
}

// Newton steps of a point inversion from a nearby uv. It has settled when a step moves the
// surface point by less than PSK_UV_NEWTON_SETTLED times the edge's tolerance.
constexpr int PSK_UV_NEWTON_STEPS = 16;
constexpr double PSK_UV_NEWTON_SETTLED = 1e-3;
// Squared sine of the angle between the parameter directions below which they count as
// parallel (a pole, an apex, a fold): the uv of a point there is not determined.
constexpr double PSK_UV_PARALLEL_SIN2 = 1e-6;

// A point OCCT's search has inverted, kept because the samples of an edge are inverted again
// when its uv curve is interpolated through twice as many (the first sample of each edge, and
// the samples that Newton's method leaves too far from a curve lying off the surface).
struct UvSearched {
  gp_XYZ point;
  double tol;
  gp_Pnt2d uv;
};

// How the samples of a face's edges find their uv: in closed form on a cylinder, cone, sphere
// or torus; on any other surface by Newton's method from a nearby uv (the sample before, or
// where the loop has come to), with OCCT's search of the whole surface, made at its first
// need, where none is known or Newton does not settle. A surface closed but not periodic in
// a direction has two uv for the points of its closing line: left to OCCT's projection.
struct UvInversion {
  Handle(Geom_Surface) surface;
  bool elementary = false;
  bool general = false;
  double u_range[2] = {0, 0}, v_range[2] = {0, 0};  // bounds of the non-periodic directions
  Handle(ShapeAnalysis_Surface) search;
  std::vector<UvSearched> searched;  // the points it has inverted, with their uv
};

// The uv OCCT's search of the whole surface finds for p, searched once for each point and
// tolerance.
gp_Pnt2d searched_uv(UvInversion* inv, const gp_Pnt& p, double tol) {
  for (const UvSearched& known : inv->searched)
    if (known.tol == tol && known.point.IsEqual(p.XYZ(), 0.0)) return known.uv;
  if (inv->search.IsNull()) inv->search = new ShapeAnalysis_Surface(inv->surface);
  const gp_Pnt2d found = inv->search->ValueOfUV(p, tol);
  inv->searched.push_back({p.XYZ(), tol, found});
  return found;
}

UvInversion uv_inversion(const Handle(Geom_Surface)& surface) {
  UvInversion inv;
  inv.surface = surface;
  inv.elementary = surface->IsKind(STANDARD_TYPE(Geom_ElementarySurface)) && !surface->IsKind(STANDARD_TYPE(Geom_Plane));
  inv.general = !inv.elementary && (surface->IsUPeriodic() || !surface->IsUClosed()) &&
                (surface->IsVPeriodic() || !surface->IsVClosed());
  surface->Bounds(inv.u_range[0], inv.u_range[1], inv.v_range[0], inv.v_range[1]);
  if (surface->IsUPeriodic()) inv.u_range[0] = -Precision::Infinite(), inv.u_range[1] = Precision::Infinite();
  if (surface->IsVPeriodic()) inv.v_range[0] = -Precision::Infinite(), inv.v_range[1] = Precision::Infinite();
  return inv;
}

// The uv of the surface point nearest p (locally) by Newton's method on |S(u,v) - p|^2 from
// `start`, each step kept within the bounds of the non-periodic directions. False where the
// parameter directions turn parallel on the way or the steps do not settle.
bool newton_uv(const UvInversion& inv, const gp_Pnt& p, const gp_Pnt2d& start, double tol, gp_Pnt2d* uv) {
  double u = start.X(), v = start.Y();
  for (int step = 0; step < PSK_UV_NEWTON_STEPS; ++step) {
    gp_Pnt s;
    gp_Vec du, dv;
    inv.surface->D1(u, v, s, du, dv);
    const gp_Vec r(s, p);
    const double e = du.Dot(du), f = du.Dot(dv), g = dv.Dot(dv), det = e * g - f * f;
    if (!(det > PSK_UV_PARALLEL_SIN2 * e * g)) return false;
    const double a = r.Dot(du), b = r.Dot(dv);
    const double next_u = std::min(std::max(u + (a * g - b * f) / det, inv.u_range[0]), inv.u_range[1]);
    const double next_v = std::min(std::max(v + (b * e - a * f) / det, inv.v_range[0]), inv.v_range[1]);
    const double moved = (du * (next_u - u) + dv * (next_v - v)).Magnitude();
    u = next_u;
    v = next_v;
    if (moved <= PSK_UV_NEWTON_SETTLED * tol) {
      uv->SetCoord(u, v);
      return true;
    }
  }
  return false;
}

// The uv of the surface point nearest p (see UvInversion); `near` a nearby uv or null. Newton's
// method from `near` counts where it settles within `reach` (at least tol) of p: elsewhere it
// found a nearest point of its own neighbourhood only. A curve off the surface is followed
// from sample to sample with `reach` twice its distance from the surface at the sample
// before, plus tol: its projection goes on from there, where another fold of the surface
// would have to come that close to the curve to be taken for it.
bool surface_uv(UvInversion* inv, const gp_Pnt& p, const gp_Pnt2d* near, double tol, double reach, gp_Pnt2d* uv) {
  if (inv->elementary) return elementary_uv(inv->surface, p, uv);
  if (!inv->general) return false;
  if (near && newton_uv(*inv, p, *near, tol, uv) &&
      inv->surface->Value(uv->X(), uv->Y()).Distance(p) <= std::max(tol, reach))
    return true;
  const gp_Pnt2d found = searched_uv(inv, p, tol);
  if (!newton_uv(*inv, p, found, tol, uv)) *uv = found;
  return true;
}

// Samples of an edge's curve per knot span of a B-spline (per edge for other curves) at
// which its uv points and uv tangents are interpolated; the interpolant is checked at and
// halfway between them, and where it strays, interpolated again through twice the samples, at
// most PSK_UV_SAMPLE_DOUBLINGS times (each halving of the step cuts a cubic's error
// sixteenfold).
constexpr int PSK_UV_SAMPLES_PER_SPAN = 4;
constexpr int PSK_UV_SAMPLES_PER_CURVE = 8;
constexpr int PSK_UV_MAX_SAMPLES = 512;
constexpr int PSK_UV_SAMPLE_DOUBLINGS = 2;

// The uv curve through samples of an edge's curve at `parameters` (see sampled_pcurve);
// *off_surface tells that a sample itself is further than tol from the surface.
Handle(Geom2d_Curve) sampled_pcurve_through(UvInversion* inv, const Handle(Geom_Curve)& curve,
                                            const std::vector<double>& parameters, const gp_Pnt2d* start, double tol,
                                            bool* off_surface) {
  const Handle(Geom_Surface)& surface = inv->surface;
  const double u_period = surface->IsUPeriodic() ? surface->UPeriod() : 0;
  const double v_period = surface->IsVPeriodic() ? surface->VPeriod() : 0;
  const int n = static_cast<int>(parameters.size());
  Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, n);
  Handle(TColStd_HArray1OfReal) ts = new TColStd_HArray1OfReal(1, n);
  TColgp_Array1OfVec2d tangents(1, n);
  Handle(TColStd_HArray1OfBoolean) with_tangent = new TColStd_HArray1OfBoolean(1, n);
  std::vector<double> gaps(n, 0.0);  // each sample's distance from the surface
  for (int k = 1; k <= n; ++k) {
    const double t = parameters[k - 1];
    gp_Pnt on_curve;
    gp_Vec along;
    curve->D1(t, on_curve, along);
    gp_Pnt2d uv;
    const double reach = k > 1 ? 2 * gaps[k - 2] + tol : tol;
    if (!surface_uv(inv, on_curve, k > 1 ? &points->Value(k - 1) : start, tol, reach, &uv)) return nullptr;
    gp_Pnt on_surface;
    gp_Vec du, dv;
    surface->D1(uv.X(), uv.Y(), on_surface, du, dv);
    gaps[k - 1] = on_surface.Distance(on_curve);
    if (gaps[k - 1] > tol) *off_surface = true;
    if (k > 1) {
      const gp_Pnt2d& before = points->Value(k - 1);
      uv.SetCoord(nearest_period(uv.X(), before.X(), u_period), nearest_period(uv.Y(), before.Y(), v_period));
    }
    points->SetValue(k, uv);
    ts->SetValue(k, t);
    bool regular = false;
    if (inv->elementary) {
      // The elementary surfaces are parametrised orthogonally: the curve's tangent splits into
      // its parts along du and dv. At a pole or apex (du vanishes) u is free: no tangent there.
      regular = du.SquareMagnitude() > tol * tol && dv.SquareMagnitude() > tol * tol;
      tangents(k) = regular ? gp_Vec2d(along.Dot(du) / du.SquareMagnitude(), along.Dot(dv) / dv.SquareMagnitude())
                            : gp_Vec2d(0, 0);
    } else {
      // The uv tangent whose image du u' + dv v' is the curve's tangent (its part in the
      // tangent plane), from the normal equations. Where du and dv turn parallel the uv of
      // the sample itself is not determined: the edge is left to OCCT's projection.
      const double e = du.Dot(du), f = du.Dot(dv), g = dv.Dot(dv), det = e * g - f * f;
      if (!(det > PSK_UV_PARALLEL_SIN2 * e * g)) return nullptr;
      const double a = along.Dot(du), b = along.Dot(dv);
      regular = true;
      tangents(k) = gp_Vec2d((a * g - b * f) / det, (b * e - a * f) / det);
    }
    with_tangent->SetValue(k, regular);
  }
  // A pole or apex sample takes the u of a regular neighbour.
  for (int k = 1; k <= n; ++k) {
    if (with_tangent->Value(k)) continue;
    const int from = k > 1 && with_tangent->Value(k - 1) ? k - 1 : k < n && with_tangent->Value(k + 1) ? k + 1 : 0;
    if (from == 0) return nullptr;
    points->ChangeValue(k).SetX(points->Value(from).X());
  }
  // The points the surface along the uv curve must pass within tol of: the curve's own, or,
  // for a curve off the surface, their nearest points on it (the curve's projection).
  const std::vector<double> checked = checked_parameters(parameters);
  std::vector<gp_Pnt> targets;
  for (size_t k = 0; k < checked.size(); ++k) {
    const gp_Pnt p = curve->Value(checked[k]);
    if (!*off_surface) {
      targets.push_back(p);
      continue;
    }
    const int sample = static_cast<int>(k / 2) + 1;  // the sample at or before checked[k]
    gp_Pnt2d uv = points->Value(sample);
    if (k % 2 && !surface_uv(inv, p, &points->Value(sample), tol, 2 * gaps[sample - 1] + tol, &uv)) return nullptr;
    targets.push_back(surface->Value(uv.X(), uv.Y()));
  }
  // Where the uv points run evenly along a straight line (an iso line, a curve made as the
  // surface's own parameter line), that line is the uv curve: one span, where an interpolant
  // has one per sample for the checks, the face repair and the mesher to walk.
  Handle(Geom2d_Curve) line = uv_segment(points->Value(1), points->Value(n), parameters.front(), parameters.back());
  if (pcurve_within(surface, line, checked, targets, tol)) return line;
  Geom2dAPI_Interpolate interpolation(points, ts, Standard_False, Precision::PConfusion() * 1e-3);
  interpolation.Load(tangents, with_tangent, Standard_False);
  interpolation.Perform();
  if (!interpolation.IsDone()) return nullptr;
  Handle(Geom2d_Curve) pcurve = Handle(Geom2d_BSplineCurve)(interpolation.Curve());
  return pcurve_within(surface, pcurve, checked, targets, tol) ? pcurve : nullptr;
}

// The uv curve of an edge: the uv points and tangents of samples of its curve (evenly within
// each knot span of a B-spline, so that a break in its smoothness falls on a sample), found as
// UvInversion says (the first sample starting from `start`, where the loop has come to, when
// not null), each moved by whole periods next to the one before (so that a whole turn spans a
// whole period; a sample at a pole or apex of an elementary surface, where u is free, takes
// the u of its neighbour), interpolated over the curve's own parameters (the edge stays
// same-parameter). A line or circle along an iso line of an elementary surface comes out as
// that line. Kept where the surface along it stays within tol of the curve at and halfway
// between the samples; null otherwise. Where the curve itself lies further than tol from the
// surface (*off_surface), the curve's projection (the nearest surface points at and halfway
// between the samples) takes its place in that check: the uv curve is then the projection
// OCCT's face fixer would otherwise make, and the face still goes to the fixer, which widens
// the edge's tolerance to its deviation from the surface. Costs a few closed-form inversions or Newton steps
// per sample where OCCT's projection may search the whole surface for each point (it does
// on surfaces whose parameter directions are short in the model's units: its Newton step
// refuses a small cross product of the derivatives).
Handle(Geom2d_Curve) sampled_pcurve(UvInversion* inv, const Handle(Geom_Curve)& curve, double t0, double t1,
                                    const gp_Pnt2d* start, double tol, bool* off_surface) {
  if (!(t1 > t0)) return nullptr;
  std::vector<double> breaks = {t0};
  int per_span = PSK_UV_SAMPLES_PER_CURVE;
  if (Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve)) {
    for (int i = 1; i <= spline->NbKnots(); ++i)
      if (spline->Knot(i) > t0 && spline->Knot(i) < t1) breaks.push_back(spline->Knot(i));
    if (breaks.size() > 1) per_span = PSK_UV_SAMPLES_PER_SPAN;
  }
  breaks.push_back(t1);
  // A curve of many short spans starts with fewer samples in each.
  const int spans = static_cast<int>(breaks.size()) - 1;
  per_span = std::max(1, std::min(per_span, PSK_UV_MAX_SAMPLES / spans));
  for (int doubling = 0; doubling <= PSK_UV_SAMPLE_DOUBLINGS; ++doubling, per_span *= 2) {
    if (spans * per_span > PSK_UV_MAX_SAMPLES) break;
    std::vector<double> parameters;
    for (int i = 0; i < spans; ++i)
      for (int k = 0; k < per_span; ++k) parameters.push_back(breaks[i] + k * (breaks[i + 1] - breaks[i]) / per_span);
    parameters.push_back(t1);
    Handle(Geom2d_Curve) pcurve = sampled_pcurve_through(inv, curve, parameters, start, tol, off_surface);
    if (!pcurve.IsNull()) return pcurve;
  }
  return nullptr;
}

// Points of a uv curve per knot span of a B-spline (per curve for any other) at which the
// area a loop encloses in uv is measured.
constexpr int PSK_UV_AREA_POINTS_PER_SPAN = 2;
constexpr int PSK_UV_AREA_POINTS_PER_CURVE = 8;

// The signed area a closed wire of a face encloses in the face's uv plane (positive when it
// runs anticlockwise), by the shoelace formula over points of its edges' uv curves.
double wire_uv_area(const TopoDS_Wire& wire, const TopoDS_Face& face) {
  std::vector<gp_Pnt2d> points;
  for (TopoDS_Iterator ei(wire); ei.More(); ei.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ei.Value());
    double t0 = 0, t1 = 0;
    const Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, face, t0, t1);
    if (pc.IsNull()) continue;
    int n = PSK_UV_AREA_POINTS_PER_CURVE;
    if (Handle(Geom2d_BSplineCurve) spline = Handle(Geom2d_BSplineCurve)::DownCast(pc))
      n = std::max(1, PSK_UV_AREA_POINTS_PER_SPAN * (spline->NbKnots() - 1));
    const bool reversed = e.Orientation() == TopAbs_REVERSED;
    for (int k = 0; k < n; ++k) points.push_back(pc->Value(reversed ? t1 - k * (t1 - t0) / n : t0 + k * (t1 - t0) / n));
  }
  double twice = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const gp_Pnt2d& a = points[k];
    const gp_Pnt2d& b = points[(k + 1) % points.size()];
    twice += a.X() * b.Y() - b.X() * a.Y();
  }
  return 0.5 * twice;
}

// Whether the face's loops wind as a face's loops must in uv: the loop of the largest area
// anticlockwise, each other clockwise (a hole). OCCT's face fixer turns loops that do not.
bool loops_wind_as_bounds(const TopoDS_Face& face) {
  std::vector<double> areas;
  for (TopoDS_Iterator wi(face); wi.More(); wi.Next())
    if (wi.Value().ShapeType() == TopAbs_WIRE) areas.push_back(wire_uv_area(TopoDS::Wire(wi.Value()), face));
  size_t outer = 0;
  for (size_t k = 1; k < areas.size(); ++k)
    if (std::fabs(areas[k]) > std::fabs(areas[outer])) outer = k;
  for (size_t k = 0; k < areas.size(); ++k)
    if (k == outer ? !(areas[k] > 0) : !(areas[k] < 0)) return false;
  return true;
}

// Gives the edges of a face on a curved surface the uv curves that are exact or cheap (patch
// sides, sampled_pcurve), each moved by whole periods to start where the edge before it in its
// loop ends. True when the face needs nothing more: every edge has its uv curve, every loop is
// closed in uv, each edge starting within its start vertex's tolerance (as a uv step) of where
// the edge before it ends, and the loops wind as bounds do (loops_wind_as_bounds). A loop
// round a periodic surface misses by a period and needs a seam, one through a pole misses
// along the pole and needs a degenerate edge: OCCT's face fixer adds those, and keeps the uv
// curves given here.
bool add_exact_pcurves(const TopoDS_Face& face, const Handle(Geom_Surface)& surface) {
  TopTools_IndexedMapOfShape used;
  int uses = 0;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next(), ++uses) used.Add(it.Current());
  if (used.Extent() != uses) return false;  // an edge used twice is a seam: the fixer's to make
  const double u_period = surface->IsUPeriodic() ? surface->UPeriod() : 0;
  const double v_period = surface->IsVPeriodic() ? surface->VPeriod() : 0;
  const GeomAdaptor_Surface adaptor(surface);
  UvInversion inversion = uv_inversion(surface);
  auto meets = [&](const gp_Pnt2d& a, const gp_Pnt2d& b, const TopoDS_Vertex& v) {
    const double tol = BRep_Tool::Tolerance(v);
    return std::fabs(a.X() - b.X()) <= adaptor.UResolution(tol) && std::fabs(a.Y() - b.Y()) <= adaptor.VResolution(tol);
  };
  BRep_Builder b;
  bool complete = true;
  for (TopoDS_Iterator wi(face); wi.More(); wi.Next()) {
    if (wi.Value().ShapeType() != TopAbs_WIRE) continue;
    bool chained = false;  // whether `end` holds the uv end of the edge before
    gp_Pnt2d start, end;
    TopoDS_Vertex first_vertex;
    for (TopoDS_Iterator ei(wi.Value()); ei.More(); ei.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ei.Value());
      const bool first_edge = first_vertex.IsNull();
      if (first_edge) first_vertex = TopExp::FirstVertex(e, Standard_True);
      double t0 = 0, t1 = 0;
      Handle(Geom_Curve) c = BRep_Tool::Curve(e, t0, t1);
      TopoDS_Vertex v0, v1;
      TopExp::Vertices(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), v0, v1);
      Handle(Geom2d_Curve) pc;
      if (!c.IsNull() && !v0.IsNull() && !v1.IsNull()) {
        const double tol = BRep_Tool::Tolerance(e);
        if (!v0.IsSame(v1)) pc = side_pcurve(surface, c, t0, t1, BRep_Tool::Pnt(v0), BRep_Tool::Pnt(v1), tol);
        // Where the loop has come to is one end of the edge: a start for Newton's method.
        bool off_surface = false;
        if (pc.IsNull()) pc = sampled_pcurve(&inversion, c, t0, t1, chained ? &end : nullptr, tol, &off_surface);
        if (off_surface) complete = false;  // the fixer widens the edge's tolerance
      }
      if (pc.IsNull()) {
        complete = false;
        chained = false;
        continue;
      }
      const bool reversed = e.Orientation() == TopAbs_REVERSED;
      gp_Pnt2d first = pc->Value(reversed ? t1 : t0);
      if (chained) {
        const gp_Vec2d shift(nearest_period(first.X(), end.X(), u_period) - first.X(),
                             nearest_period(first.Y(), end.Y(), v_period) - first.Y());
        if (shift.Magnitude() > 0) {
          pc->Translate(shift);
          first.Translate(shift);
        }
        if (!meets(end, first, TopExp::FirstVertex(e, Standard_True))) complete = false;
      }
      if (first_edge) start = first;
      end = pc->Value(reversed ? t0 : t1);
      chained = true;
      b.UpdateEdge(e, pc, face, BRep_Tool::Tolerance(e));
      b.Range(e, face, t0, t1);
    }
    if (!chained || !meets(end, start, first_vertex)) complete = false;
  }
  return complete && loops_wind_as_bounds(face);
}

// Gives curved faces their pcurves and, on periodic surfaces, seams (degenerate edges at
// poles) through OCCT's face fixer, one face at a time over one re-shape context, which
// records every sub-shape replaced. Only the faces: the shell and solid fixes would classify
// the faces' orientation, which the records' senses already settle (a body inside out is the
// body check's and the shell repair's to find and mend, as it is for a body of planes).
void finish_curved_faces(const std::vector<TopoDS_Face>& faces, const Handle(ShapeBuild_ReShape)& context) {
  Handle(ShapeFix_Face) fix = new ShapeFix_Face;
  fix->SetContext(context);
  fix->SetPrecision(PSK_SESSION_PRECISION);
  // The records' loops are chained through shared vertices: no edge is ever missing. Where the
  // uv curves of two edges miss each other at their vertex (edges of a tolerant vertex end a few
  // micrometres apart), the fixer would bridge the gap with a "lacking" edge of no length, marked
  // degenerate though no pole lies there, and the mesher leaves such a face empty or half
  // covered. The gap is the vertex's tolerance to cover; poles still get their degenerate edges.
  fix->FixWireTool()->FixLackingMode() = 0;
  for (const TopoDS_Face& face : faces) {
    // A face fixed earlier may have replaced an edge this face shares.
    fix->Init(TopoDS::Face(context->Apply(face)));
    fix->Perform();
  }
}

TopoDS_Shape assemble(int body_type, const std::vector<TopoDS_Shell>& shells) {
  BRep_Builder b;
  if (body_type == PSK_BODY_SOLID) {
    TopoDS_Solid solid;
    b.MakeSolid(solid);
    for (const TopoDS_Shell& s : shells) b.Add(solid, s);
    return solid;
  }
  if (shells.size() == 1) return shells[0];
  TopoDS_Compound c;
  b.MakeCompound(c);
  for (const TopoDS_Shell& s : shells) b.Add(c, s);
  return c;
}

// An imported body: its faces are OCCT faces already, oriented by the face sense.
bool realise_imported(const PskRecord& body, PskBodyCache* cache) {
  BRep_Builder b;
  std::vector<TopoDS_Shell> shells;
  for (int shell_tag : body.children) {
    const PskRecord* sr = psk_live(shell_tag);
    if (!sr) continue;
    TopoDS_Shell shell;
    b.MakeShell(shell);
    for (int face_tag : sr->children) {
      const PskRecord* fr = psk_live(face_tag);
      if (!fr || fr->shape().IsNull()) return false;
      b.Add(shell, fr->shape().Oriented(fr->sense ? TopAbs_FORWARD : TopAbs_REVERSED));
      bind(cache, face_tag, fr->shape());
    }
    shell.Closed(BRep_Tool::IsClosed(shell));
    shells.push_back(shell);
    bind(cache, shell_tag, shell);
  }
  for (int cls : {PSK_CLASS_EDGE, PSK_CLASS_VERTEX})
    for (int t : body_records(body.tag, cls)) bind(cache, t, psk_live(t)->shape());
  cache->shape = assemble(body.body_type, shells);
  return true;
}

// A wire body (a scribed chain): one wire of the edges its loop runs along, in chain order.
bool realise_wire(const PskRecord& body, const std::map<int, TopoDS_Vertex>& vertices,
                  const std::map<int, TopoDS_Edge>& edges, PskBodyCache* cache) {
  BRep_Builder b;
  TopoDS_Wire wire;
  b.MakeWire(wire);
  std::set<int> taken;
  for (int shell_tag : body.children)
    for (int face_tag : psk_live(shell_tag)->children)
      for (int loop_tag : psk_live(face_tag)->children)
        for (int fin_tag : psk_live(loop_tag)->children) {
          const PskRecord& fin = *psk_live(fin_tag);
          if (!taken.insert(fin.edge).second) continue;
          const TopoDS_Edge& e = edges.at(fin.edge);
          b.Add(wire, fin.sense > 0 ? e : TopoDS::Edge(e.Reversed()));
        }
  for (auto& kv : vertices) bind(cache, kv.first, kv.second);
  for (auto& kv : edges) bind(cache, kv.first, kv.second);
  cache->shape = wire;
  return true;
}

// A body built from records: vertices, edges on their curves ranged by their vertices, faces
// with one wire per loop, then pcurves and seams for the faces that are not planes.
bool realise_records(const PskRecord& body, PskBodyCache* cache) {
  BRep_Builder b;
  std::map<int, TopoDS_Vertex> vertices;
  std::map<int, TopoDS_Edge> edges;
  for (int t : body_records(body.tag, PSK_CLASS_VERTEX)) {
    const PskRecord& v = *psk_live(t);
    const PskRecord* p = psk_live(v.geom);
    if (!p) return false;
    TopoDS_Vertex vx;
    b.MakeVertex(vx, gp_Pnt(p->xyz()[0], p->xyz()[1], p->xyz()[2]), psk_tolerance_of(v));
    vertices[t] = vx;
  }
  for (int t : body_records(body.tag, PSK_CLASS_EDGE)) {
    const PskRecord& e = *psk_live(t);
    const PskRecord* c = psk_live(e.geom);
    if (!c || c->curve().IsNull() || e.children.empty()) return false;
    Handle(Geom_Curve) curve = c->curve();
    double t0 = 0, t1 = 0;
    if (psk_edge_range(e, &t0, &t1) != 0) return false;
    if (t1 < t0) {
      // A non-periodic curve running against its vertices: realised reversed, reported as 13819.
      cache->realise_faults.push_back(t);
      curve = curve->Reversed();
      double r0 = curve->ReversedParameter(t0), r1 = curve->ReversedParameter(t1);
      t0 = r0;
      t1 = r1;
    }
    double tol = psk_tolerance_of(e);
    TopoDS_Edge edge;
    b.MakeEdge(edge, curve, tol);
    TopoDS_Vertex v0 = vertices.at(e.children.front());
    TopoDS_Vertex v1 = vertices.at(e.children.back());
    b.Add(edge, v0.Oriented(TopAbs_FORWARD));
    b.Add(edge, v1.Oriented(TopAbs_REVERSED));
    b.Range(edge, t0, t1);
    if (!v0.IsSame(v1)) {
      b.UpdateVertex(v0, t0, edge, BRep_Tool::Tolerance(v0));
      b.UpdateVertex(v1, t1, edge, BRep_Tool::Tolerance(v1));
    }
    // A closed edge of one vertex: the vertex's parameters at both ends come from the edge's
    // range and the vertex's use in it (a stored parameter would stand for both ends at once).
    if (v0.IsSame(v1)) edge.Closed(true);
    edges[t] = edge;
  }
  if (body.body_type == PSK_BODY_WIRE) return realise_wire(body, vertices, edges, cache);
  std::vector<TopoDS_Face> unfinished;  // curved faces still without pcurves
  std::vector<TopoDS_Shell> shells;
  std::map<int, TopoDS_Shape> faces, shell_shapes;
  for (int shell_tag : body.children) {
    const PskRecord* sr = psk_live(shell_tag);
    if (!sr) continue;
    TopoDS_Shell shell;
    b.MakeShell(shell);
    for (int face_tag : sr->children) {
      const PskRecord& fr = *psk_live(face_tag);
      const PskRecord* s = psk_live(fr.geom);
      if (!s || s->surface().IsNull()) {
        // A general (scribed) body is the sheet of its faces that carry a surface.
        if (body.body_type == PSK_BODY_GENERAL) continue;
        return false;
      }
      TopoDS_Face face;
      if (fr.children.empty()) {
        face = BRepBuilderAPI_MakeFace(s->surface(), PSK_SESSION_PRECISION).Face();
      } else {
        b.MakeFace(face, s->surface(), PSK_SESSION_PRECISION);
        for (int loop_tag : fr.children) {
          const PskRecord& lr = *psk_live(loop_tag);
          if (lr.more().vertex) {
            b.Add(face, vertices.at(lr.more().vertex).Oriented(TopAbs_INTERNAL));
            continue;
          }
          TopoDS_Wire wire;
          b.MakeWire(wire);
          // A face used against its surface runs its loops backwards: the fins in reverse
          // order, so that each edge of the wire starts where the one before it ends.
          std::vector<int> fins(lr.children);
          if (fr.sense == 0) std::reverse(fins.begin(), fins.end());
          for (int fin_tag : fins) {
            const PskRecord& fin = *psk_live(fin_tag);
            bool forward = (fin.sense > 0) != (fr.sense == 0);
            const TopoDS_Edge& e = edges.at(fin.edge);
            b.Add(wire, forward ? e : TopoDS::Edge(e.Reversed()));
          }
          wire.Closed(true);
          b.Add(face, wire);
        }
        if (!s->surface()->IsKind(STANDARD_TYPE(Geom_Plane)) && !add_exact_pcurves(face, s->surface()))
          unfinished.push_back(face);
      }
      faces[face_tag] = face;
      b.Add(shell, fr.sense ? face : TopoDS::Face(face.Reversed()));
    }
    shell.Closed(body.body_type == PSK_BODY_SOLID);
    shells.push_back(shell);
    shell_shapes[shell_tag] = shell;
  }
  TopoDS_Shape shape = assemble(body.body_type, shells);
  Handle(ShapeBuild_ReShape) context;
  if (!unfinished.empty()) {
    context = new ShapeBuild_ReShape;
    finish_curved_faces(unfinished, context);
    shape = context->Apply(shape);
  }
  // The fixer may replace a sub-shape more than once (a face rebuilt, then its rebuild fixed
  // again): follow the replacements to the last one, which is what the fixed shape holds. A
  // face traced only one step named a shape outside the body, and the body lost its mesh.
  auto traced = [&](const TopoDS_Shape& s) {
    if (context.IsNull()) return s;
    TopoDS_Shape now = s;
    for (int depth = 0; depth < 16; ++depth) {
      TopoDS_Shape next = context->Value(now);
      if (next.IsNull() || next.IsEqual(now)) break;
      now = next;
    }
    return now;
  };
  for (auto& kv : vertices) bind(cache, kv.first, traced(kv.second));
  for (auto& kv : edges) bind(cache, kv.first, traced(kv.second));
  for (auto& kv : faces) bind(cache, kv.first, traced(kv.second));
  for (auto& kv : shell_shapes) bind(cache, kv.first, traced(kv.second));
  cache->shape = shape;
  return true;
}

}  // namespace

const TopTools_IndexedDataMapOfShapeListOfShape& psk_cached_edge_faces(const PskBodyCache& cache) {
  if (!cache.edge_faces_mapped) {
    TopExp::MapShapesAndAncestors(cache.shape, TopAbs_EDGE, TopAbs_FACE, cache.edge_faces);
    cache.edge_faces_mapped = true;
  }
  return cache.edge_faces;
}

const PskBodyCache* psk_realise(int body) {
  PskSession& s = psk_session();
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return nullptr;
  unsigned long revision = s.body_revision[body];
  auto it = s.caches.find(body);
  if (it != s.caches.end() && it->second.revision == revision) return &it->second;
  auto failed = s.unrealisable.find(body);
  if (failed != s.unrealisable.end() && failed->second == revision) return nullptr;
  PskBodyCache cache;
  cache.revision = revision;
  bool ok = psk_guard(0, [&] { return (b->imported ? realise_imported(*b, &cache) : realise_records(*b, &cache)) ? 1 : 0; });
  if (!ok) {
    s.unrealisable[body] = revision;
    return nullptr;
  }
  PskBodyCache& stored = s.caches[body];
  stored = cache;
  return &stored;
}

// ---- import --------------------------------------------------------------------------------

namespace {

struct KeptState {
  int identifier = 0;
  std::vector<int> attribs;
};

struct Importer {
  int body = 0;
  PskBodyCache* cache = nullptr;
  NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> tags;
  const PskKeptTags* kept = nullptr;
  std::map<int, KeptState> kept_state;

  // A new record, or the record of a kept tag with its identifier and attributes back.
  PskRecord& make(int cls, const TopoDS_Shape& s) {
    const int* keep = kept ? kept->Seek(s) : nullptr;
    if (!keep || !kept_state.count(*keep)) return psk_create(cls);
    KeptState st = kept_state[*keep];
    kept_state.erase(*keep);
    PskRecord& r = psk_create_with_tag(cls, *keep);
    r.identifier = st.identifier;
    if (!st.attribs.empty()) r.edit_more().attribs = st.attribs;
    return r;
  }

  int vertex(const TopoDS_Vertex& v) {
    if (const int* t = tags.Seek(v)) return *t;
    gp_Pnt p = BRep_Tool::Pnt(v);
    PskRecord& pr = psk_create(PSK_CLASS_POINT);
    pr.edit_xyz()[0] = p.X();
    pr.edit_xyz()[1] = p.Y();
    pr.edit_xyz()[2] = p.Z();
    int point = pr.tag;
    PskRecord& r = make(PSK_CLASS_VERTEX, v);
    r.body = body;
    psk_set_geom(r, point);
    r.tolerance = BRep_Tool::Tolerance(v);
    r.set_shape(v.Oriented(TopAbs_FORWARD));
    tags.Bind(v, r.tag);
    bind(cache, r.tag, r.shape());
    return r.tag;
  }

  int edge(const TopoDS_Edge& e, const TopoDS_Face& f) {
    if (const int* t = tags.Seek(e)) return *t;
    TopoDS_Vertex v0, v1;
    TopExp::Vertices(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), v0, v1);
    std::vector<int> children;
    if (!v0.IsNull()) children.push_back(vertex(v0));
    if (!v1.IsNull() && !v1.IsSame(v0)) children.push_back(vertex(v1));
    int curve = 0;
    bool artefact = BRep_Tool::Degenerated(e) || BRep_Tool::IsClosed(e, f);
    if (!BRep_Tool::Degenerated(e)) {
      double a = 0, b = 0;
      Handle(Geom_Curve) c = BRep_Tool::Curve(e, a, b);
      if (!c.IsNull()) {
        if (Handle(Geom_TrimmedCurve) tc = Handle(Geom_TrimmedCurve)::DownCast(c)) c = tc->BasisCurve();
        curve = psk_new_curve(c);
      }
    }
    PskRecord& r = make(PSK_CLASS_EDGE, e);
    r.body = body;
    r.children = children;
    psk_set_geom(r, curve);
    r.tolerance = BRep_Tool::Tolerance(e);
    r.artefact = artefact;
    r.set_shape(e.Oriented(TopAbs_FORWARD));
    tags.Bind(e, r.tag);
    bind(cache, r.tag, r.shape());
    return r.tag;
  }

  int face(const TopoDS_Face& f, int shell) {
    TopoDS_Face raw = TopoDS::Face(f.Oriented(TopAbs_FORWARD));
    int surface = psk_new_surface(BRep_Tool::Surface(raw));
    PskRecord& r = make(PSK_CLASS_FACE, f);
    int face_tag = r.tag;
    r.body = body;
    r.owner = shell;
    psk_set_geom(r, surface);
    r.sense = f.Orientation() == TopAbs_REVERSED ? 0 : 1;
    r.set_shape(raw);
    int sense = r.sense;
    bind(cache, face_tag, raw);
    for (TopoDS_Iterator wi(raw); wi.More(); wi.Next()) {
      if (wi.Value().ShapeType() != TopAbs_WIRE) continue;
      PskRecord& loop = psk_create(PSK_CLASS_LOOP);
      int loop_tag = loop.tag;
      loop.body = body;
      loop.owner = face_tag;
      psk_live(face_tag)->children.push_back(loop_tag);
      for (TopoDS_Iterator ei(wi.Value()); ei.More(); ei.Next()) {
        if (ei.Value().ShapeType() != TopAbs_EDGE) continue;
        const TopoDS_Edge& e = TopoDS::Edge(ei.Value());
        int edge_tag = edge(e, raw);
        bool forward = e.Orientation() == TopAbs_FORWARD;
        PskRecord& fin = psk_create(PSK_CLASS_FIN);
        fin.body = body;
        fin.owner = loop_tag;
        fin.edge = edge_tag;
        fin.sense = forward != (sense == 0) ? 1 : -1;
        fin.artefact = psk_live(edge_tag)->artefact;
        int fin_tag = fin.tag;
        psk_live(loop_tag)->children.push_back(fin_tag);
        psk_live(edge_tag)->fins.push_back(fin_tag);
      }
    }
    return face_tag;
  }
};

}  // namespace

int psk_import_shape(const TopoDS_Shape& shape, int body_type, int reuse_body, const PskKeptTags* kept) {
  PskSession& s = psk_session();
  int body = reuse_body;
  Importer im;
  im.kept = kept;
  std::set<int> kept_tags;
  // The old topology of a reused body, found before kept records leave it: a kept face made
  // anew would cut the walk from the body to the loops, edges and vertices below it.
  const std::vector<int> old_members = body ? psk_body_members(body, true) : std::vector<int>();
  if (kept) {
    for (PskKeptTags::Iterator it(*kept); it.More(); it.Next()) {
      PskRecord* r = psk_live(it.Value());
      if (!r) continue;
      kept_tags.insert(r->tag);
      im.kept_state[r->tag] = {r->identifier, r->more().attribs};
    }
    // The kept records are made anew below; drop the old ones (their attributes stay).
    for (int t : kept_tags) psk_erase(t);
  }
  if (body) {
    // The body keeps its tag; its old topology goes.
    for (int t : old_members) {
      const PskRecord* r = psk_live(t);
      if (!r || kept_tags.count(t)) continue;
      for (int a : std::vector<int>(r->more().attribs)) psk_erase(a);
      psk_erase(t);
    }
    PskRecord& b = psk_modify(body);
    b.children.clear();
    b.body_type = body_type;
    b.imported = true;
  } else {
    PskRecord& b = psk_create(PSK_CLASS_BODY);
    b.body = b.tag;
    b.body_type = body_type;
    b.imported = true;
    body = b.tag;
  }
  psk_touch_body(body);
  PskBodyCache& cache = s.caches[body];
  cache = PskBodyCache();
  cache.revision = s.body_revision[body];
  im.body = body;
  im.cache = &cache;
  std::vector<TopoDS_Shape> shells;
  TopTools_IndexedMapOfShape in_shells;
  for (TopExp_Explorer x(shape, TopAbs_SHELL); x.More(); x.Next()) {
    shells.push_back(x.Current());
    TopExp::MapShapes(x.Current(), TopAbs_FACE, in_shells);
  }
  // Faces outside any shell each get a shell of their own.
  for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
    if (in_shells.Contains(x.Current())) continue;
    TopoDS_Shell sh;
    BRep_Builder().MakeShell(sh);
    BRep_Builder().Add(sh, x.Current());
    shells.push_back(sh);
  }
  std::vector<TopoDS_Shell> realised;
  for (const TopoDS_Shape& sh : shells) {
    PskRecord& sr = psk_create(PSK_CLASS_SHELL);
    int shell_tag = sr.tag;
    sr.body = body;
    sr.owner = body;
    sr.set_shape(sh);
    psk_live(body)->children.push_back(shell_tag);
    bind(&cache, shell_tag, sh);
    for (TopoDS_Iterator fi(sh); fi.More(); fi.Next()) {
      if (fi.Value().ShapeType() != TopAbs_FACE) continue;
      int f = im.face(TopoDS::Face(fi.Value()), shell_tag);
      psk_live(shell_tag)->children.push_back(f);
    }
    realised.push_back(TopoDS::Shell(sh));
  }
  cache.shape = body_type == PSK_BODY_SOLID && shape.ShapeType() == TopAbs_SOLID ? shape : assemble(body_type, realised);
  // Kept tags whose sub-shape did not come back die now, with their attributes.
  for (auto& ks : im.kept_state)
    for (int a : ks.second.attribs) psk_erase(a);
  return body;
}
