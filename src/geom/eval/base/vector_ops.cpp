// Vector and matrix arithmetic: the small routines every geometric routine rests on.
// Nothing is allocated and no state survives a call.
#include "geom/eval/base/vector_ops.h"

#include "model/vector_helpers.h"

#include <cmath>

namespace {
// A frame axis is refused when its length or the sine between the axes is below this.
const double FRAME_TOL = 1e-9;
// Pivots below this are small; a first small pivot fails.
const double SMALL_PIVOT = 1e-7;
// Later small pivots below this always fail.
const double TINY_PIVOT = 1e-11;
// Rows are scaled by this to rescue a small but usable pivot.
const double PIVOT_RESCUE_SCALE = 10000.0;
}

void dot_product(const double* a, const double* b, double* out)
{
    *out = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out must not be a or b: out[0] is written before a[0] and b[0] are read for the other
// components.
void cross_product(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Each component depends only on its own inputs, so out may be a or b.
void subtract_points(const double* a, const double* b, double* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void distance_between_points(const double* a, const double* b, double* out)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    *out = std::sqrt(dx * dx + dy * dy + dz * dz);
}

double dist3(const double* a, const double* b)
{
    return std::sqrt(sq_dist3(a, b));
}

void distance_to_point(const double* a, const double* b, double* out)
{
    distance_between_points(a, b, out);
}

void swap_int_values(int* p, int* q)
{
    int t = *p;
    *p = *q;
    *q = t;
}

void swap_double_values(double* p, double* q)
{
    double t = *p;
    *p = *q;
    *q = t;
}

// Multiplies v as a row vector from the left. With the matrix of to_local_frame this takes a
// global vector to local components, the reverse of apply_matrix_to_vector.
void rotate_vector_in_place(double* v, const double* m)
{
    double r[3];
    for (int j = 0; j < 3; j++)
        r[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
    v[0] = r[0];
    v[1] = r[1];
    v[2] = r[2];
}

// Computes m times v as a column vector and also hands back the columns of m. out may be v thanks
// to r, but c0, c1 and c2 may not, as they are written before v is read.
void apply_matrix_to_vector(const double* v, const double* m, double* out,
                            double* c0, double* c1, double* c2)
{
    for (int i = 0; i < 3; i++) {
        c0[i] = m[3 * i];
        c1[i] = m[3 * i + 1];
        c2[i] = m[3 * i + 2];
    }
    double r[3];
    for (int i = 0; i < 3; i++)
        r[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Changes its inputs: x becomes unit and d is replaced by the y axis. For x = (0, 2, 0) and d =
// (-1, 1, 0) the axes are (0, 1, 0), (-1, 0, 0) and (0, 0, 1), so v = (3, 4, 5) has local (4, -3,
// 5).
int to_local_frame(const double* v, double* x, double* d, double* local, double* m)
{
    if (normalise_vector(x) != 0)
        return -1;
    double z[3], y[3];
    if (unit_cross_product(x, d, z, FRAME_TOL) != 0)
        return -1;
    if (unit_cross_product(z, x, y, FRAME_TOL) != 0)
        return -1;
    d[0] = y[0];
    d[1] = y[1];
    d[2] = y[2];
    for (int i = 0; i < 3; i++) {
        m[3 * i] = x[i];
        m[3 * i + 1] = y[i];
        m[3 * i + 2] = z[i];
    }
    double lx, ly, lz;
    dot_product(v, x, &lx);
    dot_product(v, y, &ly);
    dot_product(v, z, &lz);
    local[0] = lx;
    local[1] = ly;
    local[2] = lz;
    return 0;
}

// Gaussian elimination without row exchange on n rows of n + 1 values, the last being the right
// side; a is overwritten. For 2x + y = 5 and x + 3y = 10 the rows become (1, 0.5, 2.5) and (0, 1,
// 3), giving x = 1, y = 3.
int solve_linear_system(double* a, int n, double* x)
{
    const int w = n + 1;
    auto at = [a, w](int r, int c) -> double& { return a[r * w + c]; };
    // Rows are never swapped, so a near-zero first coefficient fails even if another order of
    // equations would work.
    if (std::fabs(at(0, 0)) < SMALL_PIVOT)
        return -1;
    double pivot = at(0, 0);
    for (int c = 0; c < w; c++)
        at(0, c) /= pivot;
    for (int i = 1; i < n; i++) {
        for (int j = i; j < n; j++) {
            double f = at(j, i - 1);
            at(j, i - 1) = 0.0;
            for (int c = i; c <= n; c++)
                at(j, c) -= f * at(i - 1, c);
        }
        if (std::fabs(at(i, i)) < SMALL_PIVOT) {
            // In the last row, column i + 1 is the right side.
            if (std::fabs(at(i, i)) < TINY_PIVOT || std::fabs(at(i, i + 1)) > 1.0)
                return -1;
            // Scaling whole rows, right side included, leaves the solution unchanged; a pivot of
            // 1e-8 becomes 1e-4.
            for (int j = i; j < n; j++)
                for (int c = i; c <= n; c++)
                    at(j, c) *= PIVOT_RESCUE_SCALE;
        }
        pivot = at(i, i);
        for (int c = i + 1; c <= n; c++)
            at(i, c) /= pivot;
        at(i, i) = 1.0;
    }
    x[n - 1] = at(n - 1, n);
    // Each pivot is already 1, so back substitution needs no division.
    for (int k = n - 2; k >= 0; k--) {
        double s = at(k, n);
        for (int j = k + 1; j < n; j++)
            s -= at(k, j) * x[j];
        x[k] = s;
    }
    return 0;
}
