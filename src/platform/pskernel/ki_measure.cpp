// Mass properties and boxes of bodies, measured on the realised shape with BRepGProp (signed:
// an inside-out solid has a negative volume; adaptive integration to PSK_MASS_EPSILON relative,
// since the fixed Gauss rule misses rational B-spline faces by up to 1 %) and BRepBndLib.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_measure.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_session.h"

// Relative error the adaptive integration of areas and volumes aims at.
static constexpr double PSK_MASS_EPSILON = 1e-9;

int psk_mass_properties(int body, PskMass* out) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) return PSK_INVALID_BODIES;
  return psk_guard(PSK_INVALID_BODIES, [&] {
    GProp_GProps surface;
    BRepGProp::SurfaceProperties(cache->shape, surface, PSK_MASS_EPSILON);
    out->area = surface.Mass();
    out->volume = 0.0;
    gp_Pnt centre = surface.CentreOfMass();
    if (b->body_type == PSK_BODY_SOLID) {
      GProp_GProps volume;
      BRepGProp::VolumeProperties(cache->shape, volume, PSK_MASS_EPSILON);
      out->volume = volume.Mass();
      centre = volume.CentreOfMass();
    }
    out->centre[0] = centre.X();
    out->centre[1] = centre.Y();
    out->centre[2] = centre.Z();
    return 0;
  });
}

namespace {

// Gap OCCT's tight box leaves round a face whose extremes it searches for (the confusion
// distance), and what is added to it for rounding in the bounds below.
constexpr double MEASURE_SEARCH_GAP = 1e-7;
constexpr double MEASURE_ROUNDING = 1e-12;
// Widening of a face's uv box from its boundary curves (radians on a torus or sphere, relative
// to the parameter range on a B-spline surface), more than the tolerance the tight box adds.
constexpr double MEASURE_UV_MARGIN = 1e-6;

// Least and greatest value of a*cos(t) + b*sin(t) for t in [t0, t1].
void measure_wave_range(double a, double b, double t0, double t1, double* lo, double* hi) {
  const double amplitude = std::hypot(a, b);
  if (!(t1 - t0 < 2.0 * M_PI)) {
    *lo = -amplitude;
    *hi = amplitude;
    return;
  }
  const double w0 = a * std::cos(t0) + b * std::sin(t0), w1 = a * std::cos(t1) + b * std::sin(t1);
  *lo = std::min(w0, w1);
  *hi = std::max(w0, w1);
  // The wave peaks at atan2(b, a) and bottoms half a turn later, once every turn.
  const double peak = std::atan2(b, a);
  const auto reached = [&](double t) { return t + 2.0 * M_PI * std::ceil((t0 - t) / (2.0 * M_PI)) <= t1; };
  if (reached(peak)) *hi = amplitude;
  if (reached(peak + M_PI)) *lo = -amplitude;
}

// A box holding every point of a torus over the uv box [u0, u1] x [v0, v1] (a sphere is a torus
// of major radius 0): each coordinate is c + rho(v) a(u) + r sin(v) z, its terms bounded one by
// one over the uv ranges.
void measure_round_bound(const gp_Ax3& position, double major, double minor, double u0, double u1, double v0,
                         double v1, double* lo, double* hi) {
  double cos_lo, cos_hi, sin_lo, sin_hi;
  measure_wave_range(1.0, 0.0, v0, v1, &cos_lo, &cos_hi);
  measure_wave_range(0.0, 1.0, v0, v1, &sin_lo, &sin_hi);
  const double rho_lo = major + minor * cos_lo, rho_hi = major + minor * cos_hi;
  const gp_Pnt& c = position.Location();
  for (int k = 0; k < 3; ++k) {
    const double x = position.XDirection().Coord(k + 1), y = position.YDirection().Coord(k + 1);
    const double z = position.Direction().Coord(k + 1);
    double a_lo, a_hi;
    measure_wave_range(x, y, u0, u1, &a_lo, &a_hi);
    const double products[4] = {rho_lo * a_lo, rho_lo * a_hi, rho_hi * a_lo, rho_hi * a_hi};
    const double rise_lo = std::min(minor * z * sin_lo, minor * z * sin_hi);
    const double rise_hi = std::max(minor * z * sin_lo, minor * z * sin_hi);
    lo[k] = c.Coord(k + 1) + *std::min_element(products, products + 4) + rise_lo;
    hi[k] = c.Coord(k + 1) + *std::max_element(products, products + 4) + rise_hi;
  }
}

// The segment of a face's non-periodic B-spline surface over the face's uv box (widened, and
// within the surface's bounds), or the surface itself where no smaller segment is made.
Handle(Geom_BSplineSurface) measure_spline_segment(const TopoDS_Face& face, const Handle(Geom_BSplineSurface)& spline) {
  if (BRep_Tool::NaturalRestriction(face) || spline->IsUPeriodic() || spline->IsVPeriodic()) return spline;
  double u0, u1, v0, v1, su0, su1, sv0, sv1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  spline->Bounds(su0, su1, sv0, sv1);
  const double du = MEASURE_UV_MARGIN * (1.0 + (su1 - su0)), dv = MEASURE_UV_MARGIN * (1.0 + (sv1 - sv0));
  u0 = std::max(su0, u0 - du);
  u1 = std::min(su1, u1 + du);
  v0 = std::max(sv0, v0 - dv);
  v1 = std::min(sv1, v1 + dv);
  if (!(u1 - u0 > du && v1 - v0 > dv) || (u0 == su0 && u1 == su1 && v0 == sv0 && v1 == sv1)) return spline;
  try {
    Handle(Geom_BSplineSurface) segment = Handle(Geom_BSplineSurface)::DownCast(spline->Copy());
    segment->Segment(u0, u1, v0, v1);
    return segment;
  } catch (const Standard_Failure&) {
    return spline;
  }
}

// A box {lo, hi} holding whatever the tight box finds for a face whose tight box searches its
// surface over the face's uv box (tori, and B-spline surfaces curved both ways) or classifies
// points of it against the face (spheres); false for the other faces, whose tight box comes
// from their edges.
bool measure_face_bound(const TopoDS_Face& face, double* lo, double* hi) {
  BRepAdaptor_Surface surface(face, Standard_False);
  const GeomAbs_SurfaceType type = surface.GetType();
  if (type == GeomAbs_BSplineSurface) {
    // A B-spline surface lies within the box of its poles; the part of it over the face's uv
    // box within the poles of that segment.
    const Handle(Geom_BSplineSurface) spline = surface.BSpline();
    // A surface straight one way is measured by its edges, which may stray from it.
    if (spline.IsNull() || (spline->UDegree() == 1 && spline->NbUKnots() == 2) ||
        (spline->VDegree() == 1 && spline->NbVKnots() == 2))
      return false;
    const Handle(Geom_BSplineSurface) segment = measure_spline_segment(face, spline);
    const TColgp_Array2OfPnt& poles = segment->Poles();
    for (int k = 0; k < 3; ++k) {
      lo[k] = HUGE_VAL;
      hi[k] = -HUGE_VAL;
    }
    for (int i = poles.LowerRow(); i <= poles.UpperRow(); ++i)
      for (int j = poles.LowerCol(); j <= poles.UpperCol(); ++j)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], poles(i, j).Coord(k + 1));
          hi[k] = std::max(hi[k], poles(i, j).Coord(k + 1));
        }
    return true;
  }
  if (type != GeomAbs_Torus && type != GeomAbs_Sphere) return false;
  double u0 = surface.FirstUParameter(), u1 = surface.LastUParameter();
  double v0 = surface.FirstVParameter(), v1 = surface.LastVParameter();
  if (!BRep_Tool::NaturalRestriction(face)) {
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    u0 -= MEASURE_UV_MARGIN;
    v0 -= MEASURE_UV_MARGIN;
    u1 += MEASURE_UV_MARGIN;
    v1 += MEASURE_UV_MARGIN;
  }
  if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
  if (type == GeomAbs_Torus) {
    const gp_Torus torus = surface.Torus();
    measure_round_bound(torus.Position(), torus.MajorRadius(), torus.MinorRadius(), u0, u1, v0, v1, lo, hi);
  } else {
    const gp_Sphere sphere = surface.Sphere();
    measure_round_bound(sphere.Position(), 0.0, sphere.Radius(), u0, u1, v0, v1, lo, hi);
  }
  return true;
}

// Whether the box {lo, hi}, widened by the search gap, lies within `box`.
bool measure_bound_inside(const double* lo, const double* hi, const Bnd_Box& box) {
  if (box.IsVoid() || box.IsWhole()) return !box.IsVoid();
  double b[6];
  box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
  for (int k = 0; k < 3; ++k) {
    const double margin = MEASURE_SEARCH_GAP + MEASURE_ROUNDING * (std::fabs(lo[k]) + std::fabs(hi[k]));
    if (!(lo[k] - margin >= b[k] && hi[k] + margin <= b[k + 3])) return false;
  }
  return true;
}

// OCCT's tight box of the face alone, added to `box`.
void measure_add_face_box(const TopoDS_Face& face, Bnd_Box* box) {
  // In a compound the face's own edges count as edges of a face, as they do in the body.
  TopoDS_Compound holder;
  BRep_Builder builder;
  builder.MakeCompound(holder);
  builder.Add(holder, face);
  Bnd_Box face_box;
  BRepBndLib::AddOptimal(holder, face_box, Standard_False, Standard_False);
  if (face_box.IsVoid()) return;
  double b[6];
  face_box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
  box->Update(b[0], b[1], b[2], b[3], b[4], b[5]);
}

// The tight box of a shape without triangulation or tolerances (BRepBndLib::AddOptimal), the
// same box measured with less work: the tight box of a body is the union of its faces' ones,
// and the faces whose box costs a search over their surface come last, each left out when a
// bound of its surface already lies within what the other faces gave. Shapes with edges or
// vertices outside faces are measured whole.
void measure_tight_box(const TopoDS_Shape& shape, Bnd_Box* box) {
  if (TopExp_Explorer(shape, TopAbs_EDGE, TopAbs_FACE).More() ||
      TopExp_Explorer(shape, TopAbs_VERTEX, TopAbs_EDGE).More()) {
    BRepBndLib::AddOptimal(shape, *box, Standard_False, Standard_False);
    return;
  }
  struct searched_face {
    TopoDS_Face face;
    double lo[3], hi[3];
  };
  std::vector<searched_face> searched;
  for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
    searched_face f{TopoDS::Face(x.Current()), {}, {}};
    if (measure_face_bound(f.face, f.lo, f.hi))
      searched.push_back(f);
    else
      measure_add_face_box(f.face, box);
  }
  for (const searched_face& f : searched)
    if (!measure_bound_inside(f.lo, f.hi, *box)) measure_add_face_box(f.face, box);
}

}  // namespace

int psk_realise_check(int body) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  return psk_realise(body) ? 0 : PSK_INVALID_BODIES;
}

int psk_box(int body, double* box) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) return PSK_INVALID_BODIES;
  if (!cache->box_measured) {
    const int code = psk_guard(PSK_INVALID_BODIES, [&] {
      Bnd_Box bb;
      measure_tight_box(cache->shape, &bb);
      if (bb.IsVoid()) return PSK_INVALID_BODIES;
      bb.Get(cache->box[0], cache->box[1], cache->box[2], cache->box[3], cache->box[4], cache->box[5]);
      return 0;
    });
    if (code != 0) return code;
    cache->box_measured = true;
  }
  std::copy(cache->box, cache->box + 6, box);
  return 0;
}

void MASSPR(const int* body, const int* option, const double* accuracy, int* area, int* volume, int* centre,
            int* ifail) {
  *area = *volume = *centre = 0;
  const PskFaultRule* rule = psk_begin("MASSPR");
  int code = 0;
  PskMass m;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (*option != PSK_MASS_AREA_VOLUME && *option != PSK_MASS_WITH_CENTRE) {
    code = PSK_BAD_PARAMETER;
  } else if ((code = psk_mass_properties(*body, &m)) == 0) {
    *area = psk_new_list(PSK_LIST_REAL, {}, {m.area});
    *volume = psk_new_list(PSK_LIST_REAL, {}, {m.volume});
    if (*option == PSK_MASS_WITH_CENTRE) *centre = psk_new_list(PSK_LIST_REAL, {}, {m.centre[0], m.centre[1], m.centre[2]});
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("MASSPR", std::to_string(*body) + " " + std::to_string(*option) + " " + psk_fmt_reals(accuracy, 1), *ifail,
          code ? "" : psk_fmt_reals(&m.area, 2));
}
