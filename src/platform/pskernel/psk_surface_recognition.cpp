// Recognition of analytic surfaces from points and normals sampled on a grid over a free-form
// surface. A sphere's normal lines meet in its centre; a cylinder's normals are all square to
// its axis; every surface of revolution has normal lines that meet its axis, found as the line
// whose Plücker coordinates are orthogonal to all of them, after which the profile (radius
// against height) is a straight line for a cone and a circle for a torus. Each fit is a least-
// squares solve over all samples and is accepted only when every sample lies within the
// tolerance.
#include "platform/pskernel/psk_surface_recognition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <gp_Ax3.hxx>
#include <math_Gauss.hxx>
#include <math_Jacobi.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>

namespace {

struct SurfaceSample {
  gp_XYZ p;
  gp_XYZ n;  // unit normal
};

// Samples per direction: four per knot span of a B-spline, at least 9 and at most 41.
int samples_along(int spans) { return std::clamp(4 * spans + 1, 9, 41); }

std::vector<SurfaceSample> sample_surface(const Handle(Geom_Surface)& surface, double tol) {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  int nu = samples_along(1), nv = samples_along(1);
  if (Handle(Geom_BSplineSurface) b = Handle(Geom_BSplineSurface)::DownCast(surface)) {
    nu = samples_along(b->NbUKnots() - 1);
    nv = samples_along(b->NbVKnots() - 1);
  }
  std::vector<SurfaceSample> samples;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = u0 + (u1 - u0) * i / (nu - 1), v = v0 + (v1 - v0) * j / (nv - 1);
      GeomLProp_SLProps props(surface, u, v, 1, tol);
      if (props.IsNormalDefined()) samples.push_back({props.Value().XYZ(), props.Normal().XYZ()});
    }
  return samples;
}

// Least squares of `rows` (each n coefficients then the right-hand side) by the normal
// equations; false when they are singular.
bool least_squares(const std::vector<std::vector<double>>& rows, int n, std::vector<double>* x) {
  math_Matrix ata(1, n, 1, n, 0.0);
  math_Vector atb(1, n, 0.0);
  for (const std::vector<double>& r : rows)
    for (int i = 0; i < n; ++i) {
      atb(i + 1) += r[i] * r[n];
      for (int j = 0; j < n; ++j) ata(i + 1, j + 1) += r[i] * r[j];
    }
  math_Gauss gauss(ata);
  if (!gauss.IsDone()) return false;
  math_Vector solution(1, n);
  gauss.Solve(atb, solution);
  x->resize(n);
  for (int i = 0; i < n; ++i) (*x)[i] = solution(i + 1);
  return true;
}

// The eigenvector of the smallest eigenvalue of a symmetric matrix.
math_Vector smallest_eigenvector(const math_Matrix& m) {
  math_Jacobi jacobi(m);
  int smallest = 1;
  for (int k = 2; k <= m.RowNumber(); ++k)
    if (jacobi.Value(k) < jacobi.Value(smallest)) smallest = k;
  math_Vector v(1, m.RowNumber());
  jacobi.Vector(smallest, v);
  return v;
}

// The centre c and signed radius r with c + r n = p at every sample (in the least-squares
// sense); `axis`, when given, is taken out of the points first (a cylinder's section).
bool fit_centre(const std::vector<SurfaceSample>& samples, const gp_XYZ* axis, gp_XYZ* centre, double* radius) {
  std::vector<std::vector<double>> rows;
  for (const SurfaceSample& s : samples) {
    const gp_XYZ p = axis ? s.p - (s.p * *axis) * *axis : s.p;
    for (int k = 1; k <= 3; ++k)
      rows.push_back({k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, k == 3 ? 1.0 : 0.0, s.n.Coord(k), p.Coord(k)});
  }
  std::vector<double> x;
  if (!least_squares(rows, 4, &x) || std::abs(x[3]) <= 0) return false;
  *centre = gp_XYZ(x[0], x[1], x[2]);
  if (axis) *centre -= (*centre * *axis) * *axis;
  *radius = std::abs(x[3]);
  return true;
}

// The frame of an analytic surface about the axis through `origin` along `d`, its seam (the
// x direction) turned away from the sample `middle`, so that a patch around it stays clear of
// the seam and of a sphere's poles.
gp_Ax3 frame_away_from(const gp_XYZ& origin, const gp_XYZ& d, const gp_XYZ& middle) {
  gp_XYZ radial = middle - origin;
  radial -= (radial * d) * d;
  if (radial.Modulus() < 1e-12) radial = std::abs(d.X()) < 0.9 ? d ^ gp_XYZ(1, 0, 0) : d ^ gp_XYZ(0, 1, 0);
  return gp_Ax3(gp_Pnt(origin), gp_Dir(d), gp_Dir(radial.Reversed()));
}

Handle(Geom_Surface) fit_sphere(const std::vector<SurfaceSample>& samples, const gp_XYZ& middle, double tol) {
  gp_XYZ c;
  double r = 0;
  if (!fit_centre(samples, nullptr, &c, &r)) return nullptr;
  for (const SurfaceSample& s : samples)
    if (std::abs((s.p - c).Modulus() - r) > tol) return nullptr;
  // The poles on an axis square to the way to the middle sample, the seam opposite it.
  gp_XYZ out = middle - c;
  const gp_XYZ pole_axis = std::abs(out.X()) < 0.9 * out.Modulus() ? out ^ gp_XYZ(1, 0, 0) : out ^ gp_XYZ(0, 1, 0);
  if (pole_axis.Modulus() < 1e-12) return nullptr;
  return new Geom_SphericalSurface(frame_away_from(c, pole_axis.Normalized(), middle), r);
}

Handle(Geom_Surface) fit_cylinder(const std::vector<SurfaceSample>& samples, const gp_XYZ& middle, double tol) {
  math_Matrix nn(1, 3, 1, 3, 0.0);
  for (const SurfaceSample& s : samples)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) nn(i, j) += s.n.Coord(i) * s.n.Coord(j);
  const math_Vector e = smallest_eigenvector(nn);
  const gp_XYZ d = gp_XYZ(e(1), e(2), e(3)).Normalized();
  gp_XYZ c;
  double r = 0;
  if (!fit_centre(samples, &d, &c, &r)) return nullptr;
  for (const SurfaceSample& s : samples) {
    const gp_XYZ off = s.p - c;
    if (std::abs((off - (off * d) * d).Modulus() - r) > tol) return nullptr;
  }
  return new Geom_CylindricalSurface(frame_away_from(c, d, middle), r);
}

// A cone or torus: the axis every normal line meets, then the profile in (radius, height).
Handle(Geom_Surface) fit_revolution(const std::vector<SurfaceSample>& samples, const gp_XYZ& middle,
                                    double tol) {
  // A line (d, m) meets the normal line (n, p x n) when d . (p x n) + m . n = 0.
  math_Matrix a(1, 6, 1, 6, 0.0);
  for (const SurfaceSample& s : samples) {
    const gp_XYZ pn = s.p ^ s.n;
    const double row[6] = {pn.X(), pn.Y(), pn.Z(), s.n.X(), s.n.Y(), s.n.Z()};
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) a(i + 1, j + 1) += row[i] * row[j];
  }
  const math_Vector e = smallest_eigenvector(a);
  gp_XYZ d(e(1), e(2), e(3)), m(e(4), e(5), e(6));
  const double length = d.Modulus();
  if (length < 1e-9) return nullptr;
  d /= length;
  m /= length;
  const gp_XYZ origin = d ^ m;  // the axis point nearest the origin
  std::vector<double> rho, height;
  for (const SurfaceSample& s : samples) {
    const gp_XYZ off = s.p - origin;
    height.push_back(off * d);
    rho.push_back((off - height.back() * d).Modulus());
  }
  std::vector<std::vector<double>> line_rows, circle_rows;
  for (size_t i = 0; i < rho.size(); ++i) {
    line_rows.push_back({1.0, height[i], rho[i]});
    circle_rows.push_back({2 * rho[i], 2 * height[i], 1.0, rho[i] * rho[i] + height[i] * height[i]});
  }
  std::vector<double> x;
  if (least_squares(line_rows, 2, &x) && std::abs(x[1]) > 1e-9) {
    const double rho0 = x[0], slope = x[1], cosine = 1 / std::sqrt(1 + slope * slope);
    bool on_cone = true;
    double mid = 0;
    for (size_t i = 0; i < rho.size() && on_cone; ++i) {
      on_cone = std::abs(rho[i] - rho0 - slope * height[i]) * cosine <= tol;
      mid += height[i] / rho.size();
    }
    const double radius = rho0 + slope * mid;
    if (on_cone && radius > tol)
      return new Geom_ConicalSurface(frame_away_from(origin + mid * d, d, middle), std::atan(slope), radius);
  }
  if (!least_squares(circle_rows, 3, &x)) return nullptr;
  const double major = x[0], h0 = x[1], minor2 = x[2] + major * major + h0 * h0;
  if (minor2 <= 0) return nullptr;
  const double minor = std::sqrt(minor2);
  if (major <= minor + tol) return nullptr;
  for (size_t i = 0; i < rho.size(); ++i)
    if (std::abs(std::hypot(rho[i] - major, height[i] - h0) - minor) > tol) return nullptr;
  return new Geom_ToroidalSurface(frame_away_from(origin + h0 * d, d, middle), major, minor);
}

}  // namespace

Handle(Geom_Surface) psk_analytic_surface_of(const Handle(Geom_Surface)& spline, double tol) {
  const std::vector<SurfaceSample> samples = sample_surface(spline, tol);
  if (samples.size() < 9) return nullptr;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  spline->Bounds(u0, u1, v0, v1);
  const gp_XYZ middle = spline->Value(0.5 * (u0 + u1), 0.5 * (v0 + v1)).XYZ();
  Handle(Geom_Surface) found = fit_sphere(samples, middle, tol);
  if (found.IsNull()) found = fit_cylinder(samples, middle, tol);
  if (found.IsNull()) found = fit_revolution(samples, middle, tol);
  return found;
}
