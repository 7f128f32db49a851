// Vector and matrix arithmetic of curve and surface evaluation: dot and cross products,
// point differences and distances, the two conventions of applying a 3x3 matrix, an
// orthonormal local frame and a dense linear solver without row exchange.
// Points and vectors are three doubles; 3x3 matrices are nine doubles row by row.
#pragma once

// *out = a . b
void dot_product(const double* a, const double* b, double* out);

// out = a x b, not normalised; out must not alias a or b.
void cross_product(const double* a, const double* b, double* out);

// out = a - b
void subtract_points(const double* a, const double* b, double* out);

// a . b, |a - b|^2 and |a - b| as values, for the inner loops of the inversions.
inline double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double sq_dist3(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot3(d, d);
}
// (x - p) . d: how far x lies from p along d, in units of |d| (a tangent projection).
inline double diff_dot3(const double* x, const double* p, const double* d)
{
    const double v[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    return dot3(v, d);
}
// out = a
inline void copy3(const double* a, double* out)
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}
double dist3(const double* a, const double* b);

// *out = |a - b|. distance_to_point is a second entry point with the same contract.
void distance_between_points(const double* a, const double* b, double* out);
void distance_to_point(const double* a, const double* b, double* out);

// Exchange two values.
void swap_int_values(int* p, int* q);
void swap_double_values(double* p, double* q);

// v := v M in the row-vector convention (new v[j] = sum_k v[k] M(k, j)); used to apply the
// rotation-and-scale rows of a transform matrix.
void rotate_vector_in_place(double* v, const double* m);

// Copies the columns of M into c0, c1, c2, then out = M v in the column convention.
void apply_matrix_to_vector(const double* v, const double* m, double* out,
                            double* c0, double* c1, double* c2);

// Builds the right-handed orthonormal frame with x along x and y in the plane of x and d
// (on d's side): x is normalised in place, d receives the unit y axis, M receives the axes as
// columns and local = (v.x, v.y, v.z). 0, or -1 when x is too short or parallel to d
// (x may already be normalised then; M and local are not written).
int to_local_frame(const double* v, double* x, double* d, double* local, double* m);

// Solves the n x (n + 1) augmented system A (row by row, changed) into x by Gaussian
// elimination in row order, without row exchange. 0, or -1 on a first pivot below 1e-7 or
// a later pivot that cannot be rescued (x not written then).
int solve_linear_system(double* a, int n, double* x);
