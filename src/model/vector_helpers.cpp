// Vector helpers used by the record constructors to keep frames and knot vectors well formed.
#include "model/vector_helpers.h"

#include <cfloat>
#include <cmath>

// Squared length below which a vector has no usable direction (a length of 1e-5).
static const double min_squared_length = 1e-10;
// Distance of a squared length from 1 within which a vector is unit to rounding: what one
// normalisation leaves (a few units in the last place).
static const double unit_squared_length_rounding = 8.0 * DBL_EPSILON;

int normalise_vector(double* v)
{
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return -1;
    double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (s < min_squared_length) return -1;
    if (std::isinf(s)) {
        // The squared length overflows: scale by the largest component first (dividing by an
        // infinite length would leave a zero vector that claims to be a unit one).
        const double m = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
        for (int k = 0; k < 3; ++k) v[k] /= m;
        s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    }
    // A vector already unit to rounding stays as it is: normalising it again moves its last
    // bits, and a record written, read and written again would not be the same.
    if (std::fabs(s - 1.0) <= unit_squared_length_rounding) return 0;
    double f = 1.0 / std::sqrt(s);
    v[0] *= f;
    v[1] *= f;
    v[2] *= f;
    return 0;
}

void set_identity_orient(double m[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0 : 0.0;
}

int unit_cross_product(const double* a, const double* b, double* out, double tol)
{
    double la = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    double lb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    double tol2 = tol * tol;
    if (la < tol2 || lb < tol2) return -1;
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // The one tolerance also bounds the sine of the angle between the inputs.
    double sine = len / std::sqrt(la * lb);
    if (sine < tol) return -1;
    double f = 1.0 / len;
    out[0] *= f;
    out[1] *= f;
    out[2] *= f;
    return 0;
}

void make_uniform_knot_vector(int m, int n, double* knots)
{
    for (int j = 0; j < m && j < n; ++j) knots[j] = 0.0;
    for (int j = m; j <= n - m; ++j) knots[j] = knots[j - 1] + 1.0;
    for (int j = (n - m + 1 > m ? n - m + 1 : m); j < n; ++j) knots[j] = knots[j - 1];
}
