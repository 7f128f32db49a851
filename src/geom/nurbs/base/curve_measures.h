// Measures of curves of any type (length, chord segment counts and sample points, closest
// point) dispatched by entity type, and small 3-vector operations. Curve records are passed
// with their type code: 2 conic, 3 string, 6 pcurve, 44 composite curve.
#pragma once

struct point;

// Segment count of a curve at chord tolerance tol: conics by form, 1 for a string, the pcurve
// distribution (or its -1); 0 for another type or conic form.
int calc_curve_nsegs(void* curve, int type, double tol);

// n + 1 points and normalised parameters of a curve (see the per-type routines). 0, -1 when
// the evaluation fails, 1 for another type or conic form.
int eval_curve_nseg_points(void* curve, int type, int n, double* points, double* params);

// Closest point on a curve: foot, its native parameter and its distance. The per-type result,
// or -1 for another type or conic form.
int invert_point_on_curve_by_type(void* curve, int type, const double* p, double* foot,
                                  double* param, double* dist);

// det = m0 . (m1 x m2) for the rows of a 3 x 3 matrix (nine doubles, row by row).
void calc_matrix3_determinant(const double* m, double* det);
// out = a x b (not normalised); calc_cross_product the same.
void vector_cross_product(const double* a, const double* b, double* out);
void calc_cross_product(const double* a, const double* b, double* out);
double vector_dot_product(const double* a, const double* b);
double vector_length(const double* a);
// Divides v by its length; a vector shorter than 1e-5 becomes (0, 0, 0).
void normalise_vector_len(double* v);
// The point's coordinates p become the row vector p m (m nine doubles, row by row).
// -1 for a null point, else 0.
int rotate_point_entity(const double* m, point* p);
