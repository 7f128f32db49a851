// Degree reduction of pcurves to the JT limit: the curve is cut into Bezier segments, each
// segment is cut wherever its terms above degree 3 grow past the tolerance, one Hermite cubic
// is built per piece from the exact end points and end tangents, and the triple knots are
// removed again as far as the tolerance allows. The Bezier decomposition, the derivative
// sampling and the cubic construction also serve the psurface degree reduction.
#pragma once

#include <vector>

struct pcurve;

// Largest number of split values of one Bezier segment (steps of .01 plus both ends).
const int MAX_BEZIER_SPLITS = 102;
// Room for piece parameters per Bezier segment in the curve reduction.
const int CURVE_PIECES_PER_SEGMENT = 128;

// Replaces the curve in place by a non-rational piecewise cubic within about tol (model
// units) of it; forms 's' and 'z' are given their uniform knots and become 'n'. A curve of
// degree below 4 is left as it is (0). -1 with the curve unchanged for an unsound record,
// after "Error: Number of Bezier segments does not agree with pcurve knot vector\n", after
// "Error obtaining derivative data\n", or when memory cannot be had.
int reduce_pcurve_degree(pcurve* c, double tol);

// Cuts a B-spline (xyz: n triples; stored knots of degree p; weights used when rational) into
// its Bezier segments: *segments receives, segment after segment, q + 1 triples each
// (malloc'd, the caller frees), *nseg their number and *seg_degree q (p, or 7 for a rational
// curve, whose segments are approximated by polynomial ones). Knots within 1e-7 of the knot
// range of a breakpoint count as that breakpoint. 0, or -1 (nothing returned) when memory
// cannot be had.
int decompose_pcurve_to_bezier(const double* xyz, int n, int p, const double* knots,
                               int rational, const double* weights, double** segments,
                               int* nseg, int* seg_degree);

// The Bezier segments of a B-spline by knot insertion: every interior breakpoint (knots within
// 1e-7 of the knot range of it count as it; a breakpoint holds at most p copies) is raised to
// p copies, so that segment s has the poles s p .. s p + p of poles (triples) and
// pole_weights; breakpoints receives the segment ends. The number of segments, or -1 when the
// knots are not clamped.
int split_bspline_into_bezier_segments(const double* xyz, int n, int p, const double* knots,
                                       int rational, const double* weights,
                                       std::vector<double>& poles, std::vector<double>& pole_weights,
                                       std::vector<double>& breakpoints);

// Point, first and second derivative (nine doubles) of the curve at every piece parameter
// into out; at each break (the parameter index that ends a Bezier segment, nseg - 1 of them)
// two entries, the limits from the left span and then from the right span. xyz and weights
// are the curve's poles as triples (with the origin added when origin_flag is 1, in which case
// the break evaluations add the origin too); mults are the multiplicities of its distinct
// stored knots (1e-8). out holds 9 (count + nseg - 1) doubles. 0, or -1 after "Error obtaining
// derivative data\n".
int get_split_derivative_data(pcurve* c, const double* xyz, const double* weights,
                              const double* params, int count, const int* breaks, int nseg,
                              const int* mults, int origin_flag, double* out);

// The 3N + 1 poles (triples) of the Hermite cubics over the N = count - 1 pieces from the
// derivative data of get_split_derivative_data: P1 = P0 + h/3 D0, P2 = P3 - h/3 D1 with the
// right-hand limits at a piece's start and the left-hand ones at its end.
void fit_hermite_cubic_pieces(const double* derivs, const double* params, int count,
                              const int* breaks, int nseg, double* poles);

// Removes the interior knots of a pcurve of form 'n' as often as the curve stays within tol;
// a single Bezier segment or a curve without multiple interior knot is left as it is.
// 0, or -1 (curve unchanged) for an unsound record, another form, or when memory cannot be
// had.
int remove_pcurve_multiple_knots(pcurve* c, double tol);
