// Nearer-minimum search over reduced distance samples: the samples themselves and the cubic
// Hermite interpolation of each interval whose derivative turns from falling to rising, and
// the Illinois regula falsi that solves such an interval on the exact derivative.
#include "geom/eval/inversion/nearest_foot_search.h"

#include <cmath>

namespace {

// Share of the sampled range within which a bracket counts as holding the parameter found.
const double DENSE_SAME_BRACKET = 1e-9;
// The one-dimensional solve: bracket width (share of the sampled range) and step limit.
const double REDUCED_SOLVE_WIDTH = 1e-12;
const int REDUCED_SOLVE_STEPS = 100;

// Smallest value of the cubic Hermite interpolant on [0, 1] of end values f0, f1 and end
// slopes d0, d1 (by the unit interval), with the place s where it is taken.
double hermite_minimum(double f0, double f1, double d0, double d1, double* s_out)
{
    auto value = [&](double s) {
        const double s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * f0 + (s3 - 2 * s2 + s) * d0 + (-2 * s3 + 3 * s2) * f1
               + (s3 - s2) * d1;
    };
    double best = f0, at = 0.0;
    if (f1 < best) {
        best = f1;
        at = 1.0;
    }
    // Zeros of the derivative a s^2 + b s + c inside the interval.
    const double a = 6 * f0 + 3 * d0 - 6 * f1 + 3 * d1;
    const double b = -6 * f0 - 4 * d0 + 6 * f1 - 2 * d1;
    const double c = d0;
    double roots[2];
    int nroots = 0;
    if (std::fabs(a) <= 1e-12 * (std::fabs(b) + std::fabs(c))) {
        if (b != 0.0)
            roots[nroots++] = -c / b;
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            if (q != 0.0) {
                roots[nroots++] = q / a;
                roots[nroots++] = c / q;
            } else {
                roots[nroots++] = 0.0;
            }
        }
    }
    for (int k = 0; k < nroots; k++)
        if (roots[k] > 0 && roots[k] < 1 && value(roots[k]) < best) {
            best = value(roots[k]);
            at = roots[k];
        }
    *s_out = at;
    return best;
}

} // namespace

reduced_samples::reduced_samples(int count, int extra_per_sample)
    : n(count), block((size_t)count * (3 + extra_per_sample))
{
    t = block.data();
    f2 = t + n;
    df2 = f2 + n;
    extra = df2 + n;
}

int find_nearer_reduced_minimum(const reduced_samples& r, double u_found, double limit2,
                                int* index, double* frac, double* t_best)
{
    const int n = r.n;
    const double* t = r.t;
    const double* f2 = r.f2;
    const double* df2 = r.df2;
    if (n < 2)
        return -1;
    double best = limit2;
    int found = -1;
    // Sample points are surface points: one below the limit is nearer for certain.
    for (int i = 0; i < n; i++)
        if (f2[i] < best) {
            best = f2[i];
            found = i;
            *index = i < n - 1 ? i : n - 2;
            *frac = i < n - 1 ? 0.0 : 1.0;
        }
    const double same = DENSE_SAME_BRACKET * std::fabs(t[n - 1] - t[0]);
    for (int i = 0; i + 1 < n; i++) {
        if (!(df2[i] < 0 && df2[i + 1] > 0))
            continue;
        if (t[i] - same <= u_found && u_found <= t[i + 1] + same)
            continue;
        const double h = t[i + 1] - t[i];
        double s;
        const double m = hermite_minimum(f2[i], f2[i + 1], h * df2[i], h * df2[i + 1], &s);
        if (m < best) {
            best = m;
            found = i;
            *index = i;
            *frac = s;
        }
    }
    if (found < 0)
        return -1;
    *t_best = t[*index] + *frac * (t[*index + 1] - t[*index]);
    return 0;
}

int reduced_bracket_at(const reduced_samples& r, int index, double frac)
{
    const double* g = r.df2;
    if (index < 0 || index + 1 >= r.n)
        return -1;
    if (frac > 0 && frac < 1)
        return g[index] < 0 && g[index + 1] >= 0 ? index : -1;
    const int j = frac >= 1 ? index + 1 : index;
    if (j + 1 < r.n && g[j] < 0 && g[j + 1] >= 0)
        return j;
    if (j > 0 && g[j - 1] < 0 && g[j] >= 0)
        return j - 1;
    return -1;
}

int solve_reduced_bracket(const reduced_samples& r, int k,
                          const std::function<int(double, double*)>& df2_at, double* u)
{
    if (k < 0 || k + 1 >= r.n)
        return -1;
    double a = r.t[k], b = r.t[k + 1], ga = r.df2[k], gb = r.df2[k + 1];
    if (gb == 0.0) {
        *u = b;
        return 0;
    }
    const double width = REDUCED_SOLVE_WIDTH * std::fabs(r.t[r.n - 1] - r.t[0]);
    int side = 0;
    double previous = a;
    for (int step = 0; step < REDUCED_SOLVE_STEPS; step++) {
        double x = (a * gb - b * ga) / (gb - ga);
        if (!(x > a && x < b))
            x = (a + b) / 2;
        double gx;
        if (df2_at(x, &gx) != 0)
            return -1;
        if (gx == 0.0 || (step > 0 && std::fabs(x - previous) < width)) {
            *u = x;
            return 0;
        }
        previous = x;
        // Illinois: an end kept twice running has its value halved, so both ends move.
        if (gx < 0) {
            a = x;
            ga = gx;
            if (side < 0)
                gb /= 2;
            side = -1;
        } else {
            b = x;
            gb = gx;
            if (side > 0)
                ga /= 2;
            side = 1;
        }
        if (b - a < width) {
            *u = (a + b) / 2;
            return 0;
        }
    }
    return -1;
}
