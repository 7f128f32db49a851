// Newton inversion on B-spline curves.
#include "brep/fitting/bcurve_newton.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "model/curve_records.h"

#include <cmath>
#include <vector>

namespace {

// Point (origin included) and first derivative at native parameter t.
int bcurve_point_deriv(pcurve* c, double t, double* out6)
{
    return eval_pcurve_points_derivs(c, 1, &t, 0, out6);
}

// g = (X - C) . C' and |C'|^2 at t.
int bcurve_foot_function(pcurve* c, const double* x, double t, double* g, double* d2, double* point)
{
    double e[6];
    // The sign of g tells where the foot lies: positive when the point projects ahead of t,
    // negative when behind. Both searches below rest on that sign.
    if (bcurve_point_deriv(c, t, e) != 0) return -1;
    *g = diff_dot3(x, e, e + 3);
    *d2 = dot3(e + 3, e + 3);
    copy3(e, point);
    return 0;
}

// The break values of the curve: distinct knots for form 'n', 0 .. npoints - degree otherwise.
std::vector<double> bcurve_breaks(const pcurve* c)
{
    std::vector<double> b;
    if (c->form == 'n' && c->knots) {
        // The knot array holds npoints + degree - 1 values, 6 for a cubic with 4 points. Repeated
        // knots collapse into one break, judged against the whole range so that the scale of the
        // parameter does not matter.
        const int nk = c->npoints + c->degree - 1;
        const double range = c->knots[nk - 1] - c->knots[0];
        for (int i = 0; i < nk; i++)
            if (b.empty() || c->knots[i] - b.back() > 1e-7 * range) b.push_back(c->knots[i]);
    } else if (c->form == 'z') {
        b = {0.0, 1.0};
    } else {
        for (int i = 0; i <= c->npoints - c->degree; i++) b.push_back((double)i);
    }
    return b;
}

int bcurve_fallback(pcurve* c, const double* p, double tol, double* foot, double* param, double* dist)
{
    return project_point_to_pcurve(c, p, tol, foot, param, dist) == 0 ? 0 : -1;
}

// Regula falsi in the break interval holding t. 0 with the answer, 1 when no bracket holds.
int bcurve_bracket_search(pcurve* c, const double* x, double tol, double t, double* foot, double* param,
                          double* dist)
{
    const std::vector<double> br = bcurve_breaks(c);
    if (br.size() < 2) return 1;
    // The last interval is the default, so a t at or past the curve's end still gets one; a t
    // before the start falls into the first.
    int iv = (int)br.size() - 2;
    for (int i = 0; i + 1 < (int)br.size(); i++)
        if (t < br[i + 1]) {
            iv = i;
            break;
        }
    double a = br[iv], b = br[iv + 1], ga, gb, da, db, pa[3], pb[3];
    if (bcurve_foot_function(c, x, a, &ga, &da, pa) != 0 || bcurve_foot_function(c, x, b, &gb, &db, pb) != 0) return 1;
    if (iv >= 2 && ga < 0) {
        --iv;
    } else if (ga > 0 && iv + 2 < (int)br.size()) {
        ++iv;
    }
    if (a != br[iv]) {
        a = br[iv];
        b = br[iv + 1];
        if (bcurve_foot_function(c, x, a, &ga, &da, pa) != 0 || bcurve_foot_function(c, x, b, &gb, &db, pb) != 0)
            return 1;
    }
    // The squared distance must fall at a and rise at b, which puts a local minimum between them.
    // When both values are already below tol the signs say little, and the projection decides.
    if (!(ga >= 0 && gb <= 0) || (std::fabs(ga) < tol && std::fabs(gb) < tol)) return 1;
    double na = da > 0 ? ga / da : 0.0, nb = db > 0 ? gb / db : 0.0;
    // Regula falsi works on g / |C'|^2, the Newton step at each end: na 0.3 and nb -0.1 put the
    // estimate three quarters of the way from a to b.
    double est = (nb != na) ? a + (b - a) * na / (na - nb) : 0.5 * (a + b);
    double prev[3] = {0, 0, 0};
    for (int step = 0; step < 50; step++) {
        double g, d2, pt[3];
        if (bcurve_foot_function(c, x, est, &g, &d2, pt) != 0) return 1;
        // Convergence is judged on the curve point, not on the parameter: two successive points
        // within a hundredth of tol. The first round has no predecessor to compare with.
        if (step > 0 && sq_dist3(pt, prev) < 1e-4 * tol * tol) {
            copy3(pt, foot);
            *param = est;
            *dist = dist3(pt, x);
            return 0;
        }
        copy3(pt, prev);
        const double ng = d2 > 0 ? g / d2 : 0.0;
        if (g >= 0) {
            a = est;
            ga = g;
            na = ng;
        } else {
            b = est;
            gb = g;
            nb = ng;
        }
        if ((std::fabs(ga) < tol && std::fabs(gb) < tol) || (b - a < tol && std::fabs(na - nb) < tol) || na == nb)
            est = 0.5 * (a + b);
        else
            est = a + (b - a) * na / (na - nb);
        // Keep the estimate away from the ends so that the bracket keeps shrinking.
        if (step >= 15 && (est - a < 0.05 * (b - a) || b - est < 0.05 * (b - a))) est = 0.5 * (a + b);
    }
    return 1;
}

} // namespace

int invert_point_on_bcurve_newton(pcurve* c, const double* p, int seeded, double tol, double* foot, double* param,
                                  double* dist)
{
    if (!c || !p || !foot || !param || !dist || c->npoints < 2) return -1;
    if (seeded != 1) return bcurve_fallback(c, p, tol, foot, param, dist);
    const std::vector<double> br = bcurve_breaks(c);
    const int n = c->degree + c->npoints - 1;
    double k = 1.0;
    // Largest parameter step allowed: the knot range over the number of knots, or 1 for the other
    // forms. Knots from 0 to 12 with n = 6 limit a step to 2.
    if (c->form == 'n' && c->knots && n > 0) k = (c->knots[n - 1] - c->knots[0]) / n;
    double t = *param, prev_point[3], p1 = 0.0, p2 = 0.0;
    // Starting from p itself lets the first step stop at once when the start parameter gives a
    // point within a hundredth of tol of p.
    copy3(p, prev_point);
    int changes = 0;
    bool newton_failed = false;
    for (int step = 0; step < 10; step++) {
        double e[6];
        if (bcurve_point_deriv(c, t, e) != 0) {
            newton_failed = true;
            break;
        }
        if (sq_dist3(e, prev_point) < 1e-4 * tol * tol) {
            copy3(e, foot);
            *param = t;
            *dist = dist3(e, p);
            return 0;
        }
        copy3(e, prev_point);
        const double d2 = dot3(e + 3, e + 3);
        if (d2 < 1e-11) {
            newton_failed = true;
            break;
        }
        double dt = diff_dot3(p, e, e + 3) / d2;
        if (dt > k) dt = k;
        if (dt < -k) dt = -k;
        if (step > 0) {
            // Reversals of direction mean that the iteration swings around the foot. The fourth
            // counted one ends the loop without the failure flag, so the bracket search takes over
            // from the current t; a steady step from the fourth round on clears the count.
            if ((dt > 0) != (p1 > 0)) {
                if (changes == 3) break;
                ++changes;
            } else if (step >= 3) {
                changes = 0;
            }
        }
        if (step >= 3 && ((dt > 0 && p1 > 0 && p2 > 0) || (dt < 0 && p1 < 0 && p2 < 0)) && dt < p1 && p1 < p2 &&
            p1 != 0 && p2 != 0) {
            // Forward steps that shrink slowly are stretched: after 0.4 and 0.2 a step of 0.1 has
            // r = q = 0.5, the factor becomes 1.5 and the step 0.15.
            const double r = dt / p1, q = p1 / p2;
            if (r > 0.2 * q) dt *= r < 0.75 * q ? 1.0 + 0.25 * r : 1.0 + 0.25 * (3.0 * r + q);
        }
        p2 = p1;
        p1 = dt;
        t += dt;
    }
    if (!newton_failed && bcurve_bracket_search(c, p, tol, t, foot, param, dist) == 0) return 0;
    return bcurve_fallback(c, p, tol, foot, param, dist);
}
