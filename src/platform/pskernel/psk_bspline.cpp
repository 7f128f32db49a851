// B-spline geometry from flat knot vectors and pole arrays: the one conversion the kernel's
// B-spline creators and the JT B-rep meshing share (knot validation, multiplicities, weights).
#include "platform/pskernel/psk_bspline.h"

#include <vector>

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "platform/pskernel/ki_codes.h"

// Turns flat knot vectors and packed pole arrays into OCCT B-spline surfaces, 3-D curves and uv
// curves, or answers an error code with a null handle. Each creator first has its knots checked
// and collapsed into distinct values with multiplicities, then reads the poles one by one, splits
// off a weight where there is one, and builds the OCCT object last, so bad input is refused before
// a constructor sees it. The two curve creators share one template, which differs between them
// only in point type and number of positional values. The knot splitter appends to the caller's
// vectors, so they must come in empty.
int psk_split_knots(const double* flat, int n_poles, int order, std::vector<double>* knots, std::vector<int>* mults) {
  if (order < 2) return PSK_BAD_ORDER;
  if (n_poles < order) return PSK_WRONG_NUMBER_KNOTS;
  int n = n_poles + order;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && flat[i] < flat[i - 1]) return PSK_BAD_KNOTS;
    // Only exactly equal values merge. For order 4 and 5 poles, the 9 values 0 0 0 0 0.5 1 1 1 1
    // give knots 0, 0.5, 1 with multiplicities 4, 1, 4.
    if (i > 0 && flat[i] == flat[i - 1])
      ++mults->back();
    else {
      knots->push_back(flat[i]);
      mults->push_back(1);
    }
  }
  int degree = order - 1;
  // The first and last knots are left out of this limit, since a clamped end repeats order times,
  // one more than the degree.
  for (size_t k = 1; k + 1 < mults->size(); ++k)
    if ((*mults)[k] > degree) return PSK_REPEATED_KNOTS;
  // Reached with a single knot when all flat values are equal, which leaves no parameter range.
  if (knots->size() < 2) return PSK_BAD_KNOTS;
  return 0;
}

namespace {

// Distinct knots and multiplicities as OCCT arrays; 0 or the validation ifail.
struct KnotArrays {
  TColStd_Array1OfReal knots;
  TColStd_Array1OfInteger mults;
  int split(const double* flat, int n_poles, int order) {
    std::vector<double> k;
    std::vector<int> m;
    if (int c = psk_split_knots(flat, n_poles, order, &k, &m)) return c;
    // OCCT's knot arrays count from 1, hence the shift by one below; false skips copying the old
    // contents.
    knots.Resize(1, static_cast<int>(k.size()), false);
    mults.Resize(1, static_cast<int>(m.size()), false);
    for (size_t i = 0; i < k.size(); ++i) {
      knots.SetValue(static_cast<int>(i) + 1, k[i]);
      mults.SetValue(static_cast<int>(i) + 1, m[i]);
    }
    return 0;
  }
};

// Cartesian coordinates and weight of one pole of `dim` values (`coords` of them positional).
double pole_weight(const double* q, int dim, int coords) { return dim > coords ? q[dim - 1] : 1.0; }

bool all_positive(const TColStd_Array1OfReal& w) {
  // The negated comparison also refuses NaN.
  for (int i = w.Lower(); i <= w.Upper(); ++i)
    if (!(w(i) > 0.0)) return false;
  return true;
}

}  // namespace

Handle(Geom_BSplineSurface) psk_make_bspline_surface(int dim, int order_u, int order_v, int n_u, int n_v,
                                                     const double* poles, const double* knots_u,
                                                     const double* knots_v, PskPoleForm form, int* code) {
  *code = 0;
  if (dim != 3 && dim != 4) {
    *code = PSK_BAD_PARAMETER;
    return nullptr;
  }
  KnotArrays u, v;
  // The v knots are looked at only once the u knots pass, so a fault in both reports the one in u.
  if ((*code = u.split(knots_u, n_u, order_u)) != 0 || (*code = v.split(knots_v, n_v, order_v)) != 0) return nullptr;
  TColgp_Array2OfPnt p(1, n_u, 1, n_v);
  TColStd_Array2OfReal w(1, n_u, 1, n_v);
  for (int j = 0; j < n_v; ++j)
    for (int i = 0; i < n_u; ++i) {
      // The u index runs fastest: with n_u 4 and dim 4, pole i 1, j 2 starts at value (2 * 4 + 1)
      // * 4 = 36.
      const double* q = poles + (static_cast<size_t>(j) * n_u + i) * dim;
      double weight = pole_weight(q, dim, 3);
      // Must come before the division below.
      if (!(weight > 0.0)) {
        *code = PSK_BAD_PARAMETER;
        return nullptr;
      }
      // Homogeneous poles hold coordinates already multiplied by the weight: (2, 4, 6, 2) becomes
      // point (1, 2, 3) with weight 2. Without a weight the factor is 1 in either form.
      double s = form == PSK_POLES_HOMOGENEOUS ? 1.0 / weight : 1.0;
      p.SetValue(i + 1, j + 1, gp_Pnt(q[0] * s, q[1] * s, q[2] * s));
      w.SetValue(i + 1, j + 1, weight);
    }
  if (dim == 4) return new Geom_BSplineSurface(p, w, u.knots, v.knots, u.mults, v.mults, order_u - 1, order_v - 1);
  return new Geom_BSplineSurface(p, u.knots, v.knots, u.mults, v.mults, order_u - 1, order_v - 1);
}

namespace {

// The overloads let the curve template fill 3-D and uv pole arrays with the same call.
void set_point(TColgp_Array1OfPnt& p, int i, const double* q, double s) { p.SetValue(i, gp_Pnt(q[0] * s, q[1] * s, q[2] * s)); }
void set_point(TColgp_Array1OfPnt2d& p, int i, const double* q, double s) { p.SetValue(i, gp_Pnt2d(q[0] * s, q[1] * s)); }

// A 3-D or uv curve of `n` poles: `coords` positional values per pole, then the weight when
// `dim` is one more.
template <class Curve, class Points>
Handle(Curve) make_curve(int dim, int coords, int order, int n, const double* poles, const double* knots,
                         PskPoleForm form, int* code) {
  *code = 0;
  // Order 1 has its own code here; orders below 1 go on to the knot split, which answers
  // PSK_BAD_ORDER.
  if (order == 1) {
    *code = PSK_ORDER_LT_2;
    return nullptr;
  }
  if (dim != coords && dim != coords + 1) {
    *code = PSK_BAD_PARAMETER;
    return nullptr;
  }
  KnotArrays k;
  if ((*code = k.split(knots, n, order)) != 0) return nullptr;
  Points p(1, n);
  TColStd_Array1OfReal w(1, n);
  for (int i = 0; i < n; ++i) {
    const double* q = poles + static_cast<size_t>(i) * dim;
    double weight = pole_weight(q, dim, coords);
    // Weights are checked only after the loop, so a weight of zero or less must not be divided by
    // here.
    set_point(p, i + 1, q, form == PSK_POLES_HOMOGENEOUS && weight > 0.0 ? 1.0 / weight : 1.0);
    w.SetValue(i + 1, weight);
  }
  if (!all_positive(w)) {
    *code = PSK_BAD_PARAMETER;
    return nullptr;
  }
  if (dim > coords) return new Curve(p, w, k.knots, k.mults, order - 1);
  return new Curve(p, k.knots, k.mults, order - 1);
}

}  // namespace

Handle(Geom_BSplineCurve) psk_make_bspline_curve(int dim, int order, int n, const double* poles, const double* knots,
                                                 PskPoleForm form, int* code) {
  return make_curve<Geom_BSplineCurve, TColgp_Array1OfPnt>(dim, 3, order, n, poles, knots, form, code);
}

Handle(Geom2d_BSplineCurve) psk_make_bspline_curve2d(int dim, int order, int n, const double* poles,
                                                     const double* knots, int* code) {
  // Poles are passed as Cartesian, so with dim 3 the first two values are used undivided and the
  // third is the weight.
  return make_curve<Geom2d_BSplineCurve, TColgp_Array1OfPnt2d>(dim, 2, order, n, poles, knots, PSK_POLES_CARTESIAN,
                                                               code);
}
