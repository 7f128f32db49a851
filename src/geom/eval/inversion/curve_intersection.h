// Intersection of two curves near a given point, and of a straight line with a curve, by
// alternating the projection onto one curve with the crossing of its tangent line and the
// other curve. Curves are given as a record and its entity type code (2 conic, 3 string,
// 6 pcurve). Curve A is the one whose native parameter is returned; curve B is the one onto
// which the working point is projected and whose tangent lines are used.
#pragma once

// Moves X (in/out, three doubles) onto the crossing of the line L + s D with the curve
// (record, type) by at most 10 passes: project X onto the curve (tolerance .1 tol), then
// replace X by the point of the curve's tangent line nearest to the given line. *param
// receives the parameter of the last foot on the curve. 0 once X lies within tol of the
// curve (and, in the first pass, of the line); -1 when a projection or evaluation fails, the
// tangent is parallel to the line (within 1e-5 in the cosine), or 10 passes do not reach tol.
int intersect_line_with_curve_step(void* curve, int type, const double* line_point,
                                   const double* line_dir, double* x, double tol,
                                   double* param);

// A point common to curve A and curve B near X: by curve B's type, conic, string or pcurve
// below; -1 for another type. X (in/out) receives the point, *param_a its native parameter on
// curve A. tol is a length in model units.
int intersect_curves_near_point(void* curve_a, int type_a, void* curve_b, int type_b, double* x,
                                double tol, double* param_a);

// Conic B: at most 25 passes of projecting X onto the conic and crossing its tangent line
// with curve A; 0 also when 25 passes end with a move above tol (X then holds the last
// point); -1 when a projection, evaluation or line step fails.
int intersect_conic_curve_near_point(void* curve_a, int type_a, void* conic_b, double* x,
                                     double tol, double* param_a);
// String B, which must be one two-point line: one line step along it. 0 or -1.
int intersect_string_curve_near_point(void* curve_a, int type_a, void* string_b, double* x,
                                      double tol, double* param_a);
// Pcurve B: as the conic case with a tolerance that starts at 1000 tol and tightens tenfold
// in three stages (each ended by a move below it or by a pass count), then runs at tol; at
// most 25 passes, 0 unless a projection, evaluation or line step fails (-1).
int intersect_pcurve_curve_near_point(void* curve_a, int type_a, void* pcurve_b, double* x,
                                      double tol, double* param_a);
