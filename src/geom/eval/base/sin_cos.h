// Sine and cosine of one angle together, for the evaluators of conics and analytic surfaces:
// the angle reduced by multiples of pi / 2 in three parts (exact for |x| below 1e5) and the
// two polynomial kernels on [-pi / 4, pi / 4]. The results lie within one or two units of
// rounding of std::sin and std::cos; larger or non-finite angles go to them.
#pragma once

#include <cmath>

namespace sin_cos_detail {
// pi / 2 in three parts: the first two of 33 bits, so that k times them is exact.
constexpr double PIO2_1 = 1.57079632673412561417e+00;
constexpr double PIO2_2 = 6.07710050630396597660e-11;
constexpr double PIO2_2T = 2.02226624879595063154e-21;
constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;
constexpr double LIMIT = 1e5;
// Adding and taking away 1.5 x 2^52 rounds to the nearest whole number.
constexpr double ROUNDER = 6755399441055744.0;
// Kernel coefficients of sin (x + x^3 (S1 + x^2 ...)) and cos (1 - x^2 / 2 + x^4 (C1 + ...)).
constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
}   // namespace sin_cos_detail

// *s = sin(x), *c = cos(x).
inline void eval_sin_cos(double x, double* s, double* c)
{
    using namespace sin_cos_detail;
    if (!(std::fabs(x) < LIMIT)) {
        *s = std::sin(x);
        *c = std::cos(x);
        return;
    }
    const double k = (x * TWO_OVER_PI + ROUNDER) - ROUNDER;
    const double r = (x - k * PIO2_1) - k * PIO2_2 - k * PIO2_2T;
    // Both kernels' polynomials in z = r^2 by Estrin's scheme (short dependency chains).
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double ps = (S1 + z * S2) + z2 * (S3 + z * S4) + z4 * (S5 + z * S6);
    const double pc = (C1 + z * C2) + z2 * (C3 + z * C4) + z4 * (C5 + z * C6);
    const double sr = r + r * z * ps;
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    const double cr = w + (((1.0 - w) - hz) + z2 * pc);
    switch ((long)k & 3) {
    case 0: *s = sr; *c = cr; break;
    case 1: *s = cr; *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
    }
}
