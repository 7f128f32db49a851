// The Gauss-Newton step shared by the iterative surface inversions. Derivatives of very
// unequal length (a long thin patch, a surface near a pole) get a damped split, so that the
// short direction does not take a huge step from the noise of the long one.
#include "geom/eval/inversion/surface_inversion_step.h"

#include "geom/eval/base/vector_ops.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Derivative length below which a direction counts as degenerate (model units per parameter).
const double STEP_DERIV_TOL = 1e-7;
// Length ratio of the derivatives beyond which they count as very unequal.
const double STEP_LENGTH_RATIO = 50.0;
// |eu x ev| below which unequal derivatives count as nearly parallel.
const double STEP_PARALLEL_SINE = 0.02;
// Share of the residual measure that the halved split must move for it to be taken.
const double STEP_HALF_SPLIT_SHARE = 0.005;

double copy_sign_of(double magnitude, double sign_of)
{
    return sign_of < 0 ? -magnitude : magnitude;
}

// Limits the step of the short direction (ds, with oblique component bs) against that of the
// long one (dl, al) when the derivatives differ by more than STEP_LENGTH_RATIO.
void limit_short_direction(double al, double bs, double dl, double* ds)
{
    if (std::fabs(al) > 5 * std::fabs(bs) && std::fabs(*ds) > std::fabs(0.2 * dl))
        *ds = copy_sign_of(0.1 * std::fabs(dl), *ds);
    else if (std::fabs(al) > std::fabs(bs) && std::fabs(*ds) > std::fabs(dl))
        *ds = copy_sign_of(0.5 * std::fabs(dl), *ds);
}

} // namespace

int compute_surface_inversion_step(const double* p, const double* eval, double* du, double* dv,
                                   double* dist, int* parallel_flag)
{
    *parallel_flag = 0;
    const double* s = eval;
    const double* su = eval + 3;
    const double* sv = eval + 6;
    const double r[3] = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
    const double lu = std::sqrt(dot3(su, su)), lv = std::sqrt(dot3(sv, sv));
    if (lu < STEP_DERIV_TOL) {
        if (lv < STEP_DERIV_TOL)
            return -1;
        *du = 0.0;
        *dv = dot3(r, sv) / (lv * lv);
        *dist = std::sqrt(dot3(r, r));
        return 0;
    }
    if (lv < STEP_DERIV_TOL) {
        *dv = 0.0;
        *du = dot3(r, su) / (lu * lu);
        *dist = std::sqrt(dot3(r, r));
        return 0;
    }
    const double eu[3] = {su[0] / lu, su[1] / lu, su[2] / lu};
    const double ev[3] = {sv[0] / lv, sv[1] / lv, sv[2] / lv};
    double n[3];
    cross_product(eu, ev, n);
    const bool unequal = lu > STEP_LENGTH_RATIO * lv || lv > STEP_LENGTH_RATIO * lu;
    if (unequal && std::sqrt(dot3(n, n)) < STEP_PARALLEL_SINE) {
        const double a = 0.5 * dot3(r, eu), b = 0.5 * dot3(r, ev);
        *dist = std::fabs(a) + std::fabs(b);
        if (std::fabs(a + dot3(eu, ev) * b) > STEP_HALF_SPLIT_SHARE * *dist) {
            *du = a / lu;
            *dv = b / lv;
            return 0;
        }
        *parallel_flag = 1;
    }
    double w[3];
    if (unit_cross_product(n, eu, w, STEP_DERIV_TOL) != 0) {
        // Parallel derivatives: half of each projection.
        const double a = 0.5 * dot3(r, eu), b = 0.5 * dot3(r, ev);
        *dist = std::fabs(a) + std::fabs(b);
        *du = a / lu;
        *dv = b / lv;
        return 0;
    }
    // Oblique decomposition r = a eu + b ev in the tangent plane (w is orthogonal to eu).
    const double b = dot3(r, w) / dot3(ev, w);
    const double a = dot3(r, eu) - b * dot3(ev, eu);
    *du = a / lu;
    *dv = b / lv;
    if (lu > STEP_LENGTH_RATIO * lv)
        limit_short_direction(a, b, *du, dv);
    else if (lv > STEP_LENGTH_RATIO * lu)
        limit_short_direction(b, a, *dv, du);
    *dist = std::sqrt(a * a + b * b);
    return 0;
}

void damp_reversed_step(double* du, double* dv, double pdu, double pdv, double min_prev)
{
    const double f = *du * pdu + *dv * pdv, c = pdu * pdu + pdv * pdv;
    if (f < 0 && c > min_prev) {
        const double e = f < -c ? -0.5 * c / f : (f < -0.5 * c ? 0.5 : 0.8);
        *du *= e;
        *dv *= e;
    }
}
