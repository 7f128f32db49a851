// Knot operations on B-spline curves that keep their shape: Boehm knot insertion, splitting at
// a parameter, cutting a trimmed pcurve down to its trim extents, merging two knot vectors,
// degree elevation and smoothing of straight-through joints. All work on stored knot vectors
// (n + p - 1 values for n control points of degree p); the tolerance of a knot vector is
// 1e-7 of its range. Operations that change a pcurve drop its sample cache.
#pragma once

struct pcurve;

// Inserts t `times` times into a curve held in arrays (points: n rows of dim Cartesian
// doubles; weights used when rational is non-zero; knots stored). The arrays must have room
// for `times` more points, weights and knots; *npoints grows by `times`. Always 0.
int insert_bspline_knot(double* points, int* npoints, int p, double* knots, int rational,
                        double* weights, int dim, double t, int times);

// Cuts the curve in the arrays at t and keeps the part before t (keep 1) or after it
// (keep 2), written back into the arrays (never more points than given); *npoints updated.
// A split within the knot tolerance of a knot is made at the knot; one within 10 tolerances
// is made at the knot and then carried exactly to t, so that no sliver span remains.
// 0, or -1 for a degenerate knot vector or an unknown keep.
int split_bspline_at_parameter(double* points, int* npoints, int p, double* knots, int rational,
                               double* weights, int dim, double t, int keep);

// Makes a trimmed pcurve's knot range its trim extents (cutting or, for tiny offsets,
// shifting the ends); forms 's' and 'z' become 'n'. Afterwards extents = (first knot, knot at
// npoints - 1) and the trim flag is cleared. Nothing changes (0) when the trim flag is 0 or
// both ends already fit. -1 after "Error in trim - parametric extent too small\n" and
// "Extent from %f to %f\n" for a piece shorter than .001 mm, or after "Error in curve
// definition - trim value outside curve range\n" for a failed cut; the curve's shape is then
// unchanged (the form may have become 'n').
int apply_pcurve_trim_extents(pcurve** address);

// As apply_pcurve_trim_extents, except that the trim flag is cleared also when nothing needs
// cutting, and that after a change the knots are shifted to start at 0.
int trim_pcurve_to_range(pcurve** address);

// Merges knot vector B (mapped linearly onto A's range) with A, knots within 1e-7 of A's range
// counting as one. The caller's arrays hold count_a + count_b values each; merged receives the
// common vector, add_to_a the knots A lacks, add_to_b those B lacks (in B's own parameter).
// 0, or -1 when either range is below 1e-5.
int merge_bspline_knot_vectors(const double* knots_a, int count_a, const double* knots_b,
                               int count_b, double* merged, int* merged_count, double* add_to_a,
                               int* add_to_a_count, double* add_to_b, int* add_to_b_count);

// A degree-1 pcurve of two points becomes degree q with q + 1 equally spaced points. -1 for
// another curve, or after "Error 9718 in realloc knotslist array\n" / "Error 9719 in realloc
// control_point array\n" (the curve then unchanged).
int elevate_linear_pcurve_degree(pcurve* c, int q);

// Raises the degree of a pcurve by amount; 0, or -1 with the curve unchanged.
int elevate_pcurve_degree(pcurve* c, int amount);

// Form 'n', degree >= 2: at interior knots of full multiplicity where the control polygon runs
// straight through within the tolerance, rescales the following knot spacing so that the
// speed is continuous and removes the joint pole; on a rational curve only where the joint
// pole's weight is the one the removal gives it, within the tolerance. Always 0.
int reparameterise_pcurve_at_joints(pcurve* c, double tolerance);
