// Collinearity of a point run against the chord from its first to its last point.

#include "brep/validate/collinear_points.h"

#include <cmath>

int check_points_collinear(const double* points, int n, double tol, double* origin,
                           double* direction, double* params, int* farthest)
{
    const double* p0 = points;
    const double* pl = points + 3 * (n - 1);
    double d[3] = {pl[0] - p0[0], pl[1] - p0[1], pl[2] - p0[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++) origin[k] = p0[k];
    // A shorter chord has no usable direction, so this returns before the division with only
    // origin written.
    if (len < tol) return -1;
    for (int k = 0; k < 3; k++) direction[k] = d[k] / len;
    params[0] = 0;
    params[n - 1] = len;
    *farthest = 0;
    // Lower than a squared distance can be, so the first inner point replaces it even when it lies
    // exactly on the line; for n = 2 the loop is skipped and the result is 1.
    double worst = -1;
    for (int i = 1; i <= n - 2; i++) {
        const double* p = points + 3 * i;
        double w[3] = {p[0] - p0[0], p[1] - p0[1], p[2] - p0[2]};
        // Not clamped: a point on the line beyond either end still passes, with t below 0 or above
        // len.
        const double t = w[0] * direction[0] + w[1] * direction[1] + w[2] * direction[2];
        params[i] = t;
        double dist2 = 0;
        for (int k = 0; k < 3; k++) {
            const double r = w[k] - t * direction[k];
            dist2 += r * r;
        }
        if (dist2 > worst) {
            worst = dist2;
            *farthest = i;
        }
    }
    return worst <= tol * tol ? 1 : 0;
}
