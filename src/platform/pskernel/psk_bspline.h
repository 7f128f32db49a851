// B-spline geometry from flat arrays: knot vectors of poles + order values and pole arrays, as
// the kernel's creators (CRBSPS, CRBSPC, CRSPCU) and the JT B-rep meshing receive them. Internal
// to src/platform/pskernel (OCCT handles).
#pragma once

#include <vector>

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>

// How the weight of a rational pole is given.
enum PskPoleForm {
  PSK_POLES_CARTESIAN,    // (x, y, z, w): coordinates as they are, weight last
  PSK_POLES_HOMOGENEOUS,  // (x w, y w, z w, w): coordinates multiplied by the weight
};

// Splits a flat knot vector of n_poles + order values into distinct knots and multiplicities.
// Answers 0 or the validation ifail (987 order below 2, 980 count, 978 decreasing, 983 interior
// multiplicity above the degree).
int psk_split_knots(const double* flat, int n_poles, int order, std::vector<double>* knots,
                    std::vector<int>* mults);

// Surface of n_u x n_v poles, rows in v with u fastest, `dim` 3 or 4 values per pole. Null with
// *code set (an ifail of psk_split_knots, or 120 for another dimension or a weight <= 0).
Handle(Geom_BSplineSurface) psk_make_bspline_surface(int dim, int order_u, int order_v, int n_u, int n_v,
                                                     const double* poles, const double* knots_u,
                                                     const double* knots_v, PskPoleForm form, int* code);
// 3-D curve of `n` poles, `dim` 3 or 4 values each. Null with *code set (132 for order 1).
Handle(Geom_BSplineCurve) psk_make_bspline_curve(int dim, int order, int n, const double* poles, const double* knots,
                                                 PskPoleForm form, int* code);
// Curve in a surface's parameter plane: `dim` 2 (u, v) or 3 (u, v, weight). Null with *code set.
Handle(Geom2d_BSplineCurve) psk_make_bspline_curve2d(int dim, int order, int n, const double* poles,
                                                     const double* knots, int* code);
