// Measures of edge curves that the face sewing and the thin-face collapse share: sample
// parameters over a curve's knot spans, sampled points with tangents, the nearly-parallel test
// of two vectors and the largest distance of sample points from a curve.
#pragma once

#include "model/gco_block.h"

#include <vector>

// Sample parameters (native) of curve entity curve_id: a pcurve over the spans of its distinct
// knots with degree + pcurve_extra samples per span; a conic over its extents with
// int((end - start) * 20 / 3) + 1 samples when conic_by_angle, else 10; any other curve over
// its extents with 10. The parameters are appended to params. 0, or -1 when the knots or
// extents cannot be had. A string's extents, and so its parameters here, run 0 .. 1: evaluate
// them with the normalised flag (sew_sample_eval_flag).
int sew_curve_sample_params(gco_data* entries, int curve_id, int pcurve_extra, bool conic_by_angle,
                            std::vector<double>& params);

// The evaluation flag for the parameters of sew_curve_sample_params: 1 for a string, else 0.
int sew_sample_eval_flag(gco_data* entries, int curve_id);

// Samples of the curve for the merge tests: points and first derivatives (6 doubles each) at
// the parameters of sew_curve_sample_params (pcurve degree + 1 per span, conics by angle).
// *samples is malloc'd (the caller frees it) with *count samples. 0; 1003 when the array
// cannot be allocated; 1005 when the parameters or an evaluation fail (*samples null then).
int sample_curve_points(gco_data* entries, int curve_id, double** samples, int* count);

// 1 when a . b is positive and the angle between a and b is below about 5.1 degrees
// (.008 |a|^2 |b|^2 > |(a . b)^2 - |a|^2 |b|^2|), else 0.
int vectors_nearly_parallel(const double* a, const double* b);

// The largest distance of the sample points (6 doubles each, point first) from the curve, each
// projected with tolerance .01 tol; points whose projection fails are left out, 0 when none
// succeeds. Always 0.
int max_points_to_curve_distance(const double* samples, int count, gco_data* entries, int curve_id, double tol,
                                 double* distance);
