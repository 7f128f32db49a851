// Self-intersections and degenerate points of a curve record's geometry. The curve is sampled as
// a polyline within a fraction of the tolerance (OCCT's tangential deflection); segment pairs that
// are not neighbours and come within the tolerance mark one crossing per run of touching pairs.
#include "platform/pskernel/psk_curve_defects.h"

#include <algorithm>
#include <cmath>

#include <GCPnts_TangentialDeflection.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>

#include "platform/pskernel/psk_records.h"

namespace {

// Polyline deviation as a fraction of the asked tolerance, so that a sampled approach closer than
// the tolerance is a real one within the remaining fraction.
constexpr double DEFECT_SAMPLE_FRACTION = 0.25;
// Turning between neighbouring polyline points (radians).
constexpr double DEFECT_SAMPLE_ANGLE = 0.1;
// Evaluations of the derivative per span (or over the whole range of a curve without knots).
constexpr int DEFECT_SPEED_SAMPLES = 16;

int defect_curve_of(int tag, Handle(Geom_Curve)* c, double* t0, double* t1) {
  PskRecord* r = psk_live(tag);
  if (!r) return PSK_DEAD_TAG;
  if (r->cls != PSK_CLASS_CURVE || r->curve().IsNull()) return PSK_BAD_PARAMETER;
  *c = r->curve();
  *t0 = r->curve()->FirstParameter();
  *t1 = r->curve()->LastParameter();
  if (Precision::IsInfinite(*t0) || Precision::IsInfinite(*t1)) return PSK_BAD_PARAMETER;
  return 0;
}

// Closest approach of segments pq and rs: the distance and the fractions along each.
double segment_gap(const gp_Pnt& p, const gp_Pnt& q, const gp_Pnt& r, const gp_Pnt& s, double* u, double* v) {
  gp_Vec d1(p, q), d2(r, s), w(r, p);
  double a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(w);
  double sc = 0, tc = 0;
  if (a <= 1e-300 && e <= 1e-300) {
    sc = tc = 0;
  } else if (a <= 1e-300) {
    tc = std::clamp(f / e, 0.0, 1.0);
  } else {
    double c = d1.Dot(w);
    if (e <= 1e-300) {
      sc = std::clamp(-c / a, 0.0, 1.0);
    } else {
      double b = d1.Dot(d2), denom = a * e - b * b;
      sc = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      tc = (b * sc + f) / e;
      if (tc < 0) {
        tc = 0;
        sc = std::clamp(-c / a, 0.0, 1.0);
      } else if (tc > 1) {
        tc = 1;
        sc = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  *u = sc;
  *v = tc;
  gp_Pnt x = p.Translated(d1 * sc), y = r.Translated(d2 * tc);
  return x.Distance(y);
}

}  // namespace

int psk_curve_self_intersections(int curve, double tolerance, std::vector<double>* pairs) {
  pairs->clear();
  Handle(Geom_Curve) c;
  double t0 = 0, t1 = 0;
  int code = defect_curve_of(curve, &c, &t0, &t1);
  if (code) return code;
  GeomAdaptor_Curve adaptor(c, t0, t1);
  GCPnts_TangentialDeflection sampler(adaptor, t0, t1, DEFECT_SAMPLE_ANGLE, DEFECT_SAMPLE_FRACTION * tolerance, 2);
  const int n = sampler.NbPoints();
  std::vector<gp_Pnt> pts(static_cast<size_t>(n));
  std::vector<double> prm(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    pts[static_cast<size_t>(i - 1)] = sampler.Value(i);
    prm[static_cast<size_t>(i - 1)] = sampler.Parameter(i);
  }
  const int segments = n - 1;
  // A closed curve's last segment meets its first one at the closing point: neighbours too.
  const bool closed = segments > 2 && pts.front().Distance(pts.back()) <= tolerance;
  // Touching segment pairs found so far, to report one crossing per run of neighbouring pairs.
  std::vector<std::pair<int, int>> hits;
  for (int i = 0; i < segments; ++i)
    for (int j = i + 2; j < segments; ++j) {
      if (closed && i == 0 && j == segments - 1) continue;
      double u = 0, v = 0;
      if (segment_gap(pts[i], pts[i + 1], pts[j], pts[j + 1], &u, &v) > tolerance) continue;
      bool same_crossing = false;
      for (const auto& h : hits)
        if (std::abs(h.first - i) <= 1 && std::abs(h.second - j) <= 1) same_crossing = true;
      hits.push_back({i, j});
      if (same_crossing) continue;
      pairs->push_back(prm[i] + u * (prm[i + 1] - prm[i]));
      pairs->push_back(prm[j] + v * (prm[j + 1] - prm[j]));
    }
  return 0;
}

int psk_curve_degeneracies(int curve, double tolerance, std::vector<double>* params) {
  params->clear();
  Handle(Geom_Curve) c;
  double t0 = 0, t1 = 0;
  int code = defect_curve_of(curve, &c, &t0, &t1);
  if (code) return code;
  // The span boundaries of a B-spline (where coincident poles stop it), else the range's ends.
  std::vector<double> breaks{t0, t1};
  Handle(Geom_Curve) basis = c;
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis)) basis = trimmed->BasisCurve();
  if (auto spline = Handle(Geom_BSplineCurve)::DownCast(basis))
    for (int k = 1; k <= spline->NbKnots(); ++k)
      if (spline->Knot(k) > t0 && spline->Knot(k) < t1) breaks.push_back(spline->Knot(k));
  std::sort(breaks.begin(), breaks.end());
  // A point is degenerate where the speed times the whole range is below the tolerance: the curve
  // would cover less than the tolerance if it moved that slowly everywhere.
  const double slow = tolerance / (t1 - t0);
  for (size_t k = 0; k + 1 < breaks.size(); ++k)
    for (int s = 0; s <= DEFECT_SPEED_SAMPLES; ++s) {
      if (s == 0 && k > 0) continue;
      double t = breaks[k] + (breaks[k + 1] - breaks[k]) * s / DEFECT_SPEED_SAMPLES;
      gp_Pnt p;
      gp_Vec d1;
      c->D1(t, p, d1);
      if (d1.Magnitude() < slow && (params->empty() || params->back() < t - (t1 - t0) / DEFECT_SPEED_SAMPLES))
        params->push_back(t);
    }
  return 0;
}
