// OUCOCU: the polyline of a curve between two points on it, for read-back of curves that have no
// exact description. Sampling is OCCT's tangential deflection (chord deviation and turning angle),
// with extra points where neighbours lie farther apart than the asked spacing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <Adaptor3d_CurveOnSurface.hxx>
#include <Extrema_ExtPC.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

namespace {

// A start or end point farther than this from the curve (kernel units), or than 10 x the chord
// tolerance when that is larger, is not on it.
constexpr double SAMPLE_END_ON_CURVE = 1e-5;
// Parameters closer than this are the same point of the curve.
constexpr double SAMPLE_SAME_PARAMETER = 1e-12;

// The curve of a curve record as an adaptor: its 3-D curve, or for an SP curve without one its
// uv curve on its surface. Null when the record holds neither.
Handle(Adaptor3d_Curve) sampling_adaptor_of(const PskRecord& r) {
  if (!r.curve().IsNull()) return new GeomAdaptor_Curve(r.curve());
  PskRecord* surface = psk_live(r.more().basis);
  if (r.more().curve2d.IsNull() || !surface || surface->surface().IsNull()) return nullptr;
  return new Adaptor3d_CurveOnSurface(new Geom2dAdaptor_Curve(r.more().curve2d), new GeomAdaptor_Surface(surface->surface()));
}

// Parameter of the curve point nearest `xyz`; PSK_NOT_ON_SURFACE when that lies farther than
// `reach`.
int sampling_parameter_of(const Adaptor3d_Curve& c, const double* xyz, double reach, double* t) {
  gp_Pnt p(xyz[0], xyz[1], xyz[2]);
  Extrema_ExtPC extrema(p, c, Precision::PConfusion());
  double best = -1.0;
  if (extrema.IsDone())
    for (int i = 1; i <= extrema.NbExt(); ++i)
      if (best < 0 || extrema.SquareDistance(i) < best) {
        best = extrema.SquareDistance(i);
        *t = extrema.Point(i).Parameter();
      }
  // The ends of a bounded curve are not extrema when the point lies beyond them.
  for (double end : {c.FirstParameter(), c.LastParameter()}) {
    if (Precision::IsInfinite(end)) continue;
    double d = p.SquareDistance(c.Value(end));
    if (best < 0 || d < best) {
      best = d;
      *t = end;
    }
  }
  return best >= 0 && std::sqrt(best) <= reach ? 0 : PSK_NOT_ON_SURFACE;
}

// The parameters of the polyline from t0 to t1 (t0 < t1); PSK_TOLERANCES_TOO_TIGHT when they
// would exceed PSK_MAX_SAMPLE_POINTS.
int sample_curve_parameters(const Adaptor3d_Curve& c, double t0, double t1, double tolerance, double angle,
                            double spacing, std::vector<double>* params) {
  GCPnts_TangentialDeflection sampler(c, t0, t1, angle, tolerance, 2);
  if (sampler.NbPoints() < 2) return PSK_TOLERANCES_TOO_TIGHT;
  params->clear();
  params->push_back(sampler.Parameter(1));
  for (int i = 2; i <= sampler.NbPoints(); ++i) {
    double a = sampler.Parameter(i - 1), b = sampler.Parameter(i);
    // Extra points evenly in parameter split a chord longer than the spacing.
    double length = c.Value(a).Distance(c.Value(b));
    double pieces = spacing > 0 ? std::ceil(length / spacing) : 1.0;
    if (pieces > static_cast<double>(PSK_MAX_SAMPLE_POINTS)) return PSK_TOLERANCES_TOO_TIGHT;
    int n = std::max(1, static_cast<int>(pieces));
    for (int k = 1; k <= n; ++k) params->push_back(a + (b - a) * k / n);
    if (params->size() > static_cast<size_t>(PSK_MAX_SAMPLE_POINTS)) return PSK_TOLERANCES_TOO_TIGHT;
  }
  return 0;
}

int sample_curve(int curve, const double* start, const double* end, double tolerance, double angle, double spacing,
                 std::vector<double>* coords) {
  PskRecord* r = psk_live(curve);
  if (!r) return PSK_DEAD_TAG;
  if (r->cls != PSK_CLASS_CURVE) return PSK_BAD_PARAMETER;
  if (!(tolerance >= PSK_SESSION_PRECISION) || !(angle > 0)) return PSK_TOLERANCES_TOO_TIGHT;
  Handle(Adaptor3d_Curve) c = sampling_adaptor_of(*r);
  if (c.IsNull()) return PSK_BAD_GEOM_TOPOL;
  double reach = std::max(SAMPLE_END_ON_CURVE, 10 * tolerance), t0 = 0, t1 = 0;
  int code = sampling_parameter_of(*c, start, reach, &t0);
  if (!code) code = sampling_parameter_of(*c, end, reach, &t1);
  if (code) return code;
  if (c->IsPeriodic()) {
    // Forward from the start; the same point twice is the whole period.
    while (t1 <= t0 + SAMPLE_SAME_PARAMETER) t1 += c->Period();
  } else if (t1 < t0 - SAMPLE_SAME_PARAMETER) {
    return PSK_ENDS_WRONG_ORDER;
  } else if (t1 <= t0 + SAMPLE_SAME_PARAMETER) {
    return PSK_BAD_PARAMETER;
  }
  std::vector<double> params;
  code = sample_curve_parameters(*c, t0, t1, tolerance, angle, spacing, &params);
  if (code) return code;
  coords->clear();
  for (double t : params) {
    gp_Pnt p = c->Value(t);
    coords->insert(coords->end(), {p.X(), p.Y(), p.Z()});
  }
  return 0;
}

}  // namespace

void OUCOCU(const int* curve, const double* start, const double* end, const double* tolerance, const double* chord,
            const double* spacing, int* points, int* n_coords, int* ifail) {
  *points = 0;
  *n_coords = 0;
  const PskFaultRule* rule = psk_begin("OUCOCU");
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else {
    std::vector<double> coords;
    code = psk_guard(PSK_TOLERANCES_TOO_TIGHT,
                     [&] { return sample_curve(*curve, start, end, *tolerance, *chord, *spacing, &coords); });
    if (!code) {
      *points = psk_new_list(PSK_LIST_REAL, {}, coords);
      *n_coords = static_cast<int>(coords.size());
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUCOCU",
          std::to_string(*curve) + " " + psk_fmt_reals(start, 3) + " " + psk_fmt_reals(end, 3) + " " +
              psk_fmt_reals(tolerance, 1) + " " + psk_fmt_reals(chord, 1) + " " + psk_fmt_reals(spacing, 1),
          *ifail, std::to_string(*n_coords));
}
