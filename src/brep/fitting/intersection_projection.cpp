// Projection of points onto surface intersections.
#include "brep/fitting/intersection_projection.h"

#include "brep/validate/surface_normal_degen.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Foot of p on the surface (tolerance tol x .01, closed surfaces handled) and the unit normal
// there: the unit cross product of the derivatives, else the degenerate-point normal.
int foot_and_normal(gco_data* gco, int surf, double tol, const double* p, int seeded, double* foot, double* normal,
                    double* uv)
{
    double eval[9];
    if (invert_point_on_gco_surface(p, gco, surf, tol * 0.01, seeded, 1, eval, uv) != 0) return -1;
    copy3(eval, foot);
    // The derivatives' cross product fails at points such as poles, where one derivative vanishes.
    // Only then is the normal taken from the parameters just found, so uv must be filled before
    // this step.
    if (unit_cross_product(eval + 3, eval + 6, normal, tol) == 0) return 0;
    return eval_surface_normal_degen(gco, surf, uv, normal) == 0 ? 0 : -1;
}

// The pass with the smallest distance so far: its foot on the first surface, the direction and the
// point stepped to from there. It serves both the back-off after a bad step and the result left
// after the last step.
struct best_state {
    double error = 100000.0;
    double base[3] = {0, 0, 0};
    double dir[3] = {0, 0, 0};
    double point[3] = {0, 0, 0};
    double uv1[2] = {0, 0};
    double uv2[2] = {0, 0};
    bool set = false;
};

} // namespace

int project_point_to_surface_intersection(gco_data* gco, int surf1, int surf2, double tol, double* point,
                                          double* normal1, double* normal2, double* uv1, double* uv2, int seeded)
{
    double factor = 1.0, previous = 100000.0, last_step = 0.0;
    int clean = 0, rough = 0, steps = 0;
    best_state best;
    for (;;) {
        double s1[3], s2[3], d[3], w[3], f = 0.0, e = 0.0;
        int tries = 0;
        for (;;) {
            ++tries;
            if (foot_and_normal(gco, surf1, tol, point, seeded, s1, normal1, uv1) != 0) return -1;
            if (foot_and_normal(gco, surf2, tol, s1, seeded, s2, normal2, uv2) != 0) return -1;
            // The cross product d runs along the intersection and its length e is the sine of the
            // angle between the surfaces. The direction w = d x normal1 lies in the first
            // surface's tangent plane, square to the intersection.
            cross_product(normal1, normal2, d);
            e = std::sqrt(dot3(d, d));
            double gap[3];
            subtract_points(s2, s1, gap);
            f = dot3(gap, normal2);
            if (unit_cross_product(d, normal1, w, tol) != 0) {
                // Tangent surfaces: the midpoint of the feet when they are close.
                if (std::sqrt(dot3(gap, gap)) < tol) {
                    for (int k = 0; k < 3; k++) point[k] = 0.5 * (s1[k] + s2[k]);
                    return 0;
                }
                return -1;
            }
            // The last step made the distance worse: go back to the best foot and retry with a
            // fifth of the step, at most four times. The retries count as steps too.
            if (std::fabs(f) > previous && best.set && tries < 5) {
                last_step *= 0.2;
                for (int k = 0; k < 3; k++) point[k] = best.base[k] + best.dir[k] * last_step;
                ++steps;
                continue;
            }
            break;
        }
        if (tries == 1) {
            ++clean;
            rough = 0;
        } else {
            ++rough;
            clean = 0;
        }
        // Three backed-off passes in a row cut the factor to a fifth; six straight ones double it
        // while it is below 0.5. After one cut it thus climbs 0.2, 0.4, 0.8 and stays there.
        if (rough > 2) {
            factor *= 0.2;
            rough = 0;
        } else if (clean > 5 && factor < 0.5) {
            factor *= 2.0;
            clean = 0;
        }
        // A move g along w changes the distance to the second tangent plane by g x e, hence the
        // division. At 30 degrees e is 0.5, so f = 0.1 asks for a step of 0.2. The cuts below hold
        // back the long steps that a small e gives, and the late ones.
        double g = f / e;
        if ((e < 0.001 && steps < 20) || steps > 50)
            g *= 0.01;
        else if ((e < 0.01 && steps < 20) || steps > 45)
            g *= 0.1;
        last_step = g;
        // At least one step is taken before success is accepted. The result is the foot s1, so it
        // lies on surf1 and matches uv1.
        if ((std::fabs(f) < tol * 0.01 || std::fabs(g) < tol) && steps > 0) {
            copy3(s1, point);
            return 0;
        }
        for (int k = 0; k < 3; k++) point[k] = s1[k] + w[k] * g * factor;
        if (std::fabs(f) < best.error) {
            best.error = std::fabs(f);
            copy3(s1, best.base);
            copy3(w, best.dir);
            copy3(point, best.point);
            best.uv1[0] = uv1[0];
            best.uv1[1] = uv1[1];
            best.uv2[0] = uv2[0];
            best.uv2[1] = uv2[1];
            best.set = true;
        }
        previous = std::fabs(f);
        ++steps;
        // From here on each inversion starts from the parameters of the pass before, whatever the
        // caller asked for.
        seeded = 1;
        if (steps >= 55) break;
    }
    // The call still fails, but the caller can go on from these parameters. They belong to the
    // feet from which the best step started, not to the stepped point itself.
    if (best.error < 10000.0) {
        copy3(best.point, point);
        uv1[0] = best.uv1[0];
        uv1[1] = best.uv1[1];
        uv2[0] = best.uv2[0];
        uv2[1] = best.uv2[1];
    }
    return -1;
}

int project_point_to_two_surfaces_mean(gco_data* gco, int surf1, int surf2, double tol, double* point,
                                       double* normal1, double* normal2, double* uv1, double* uv2, int seeded)
{
    double eval1[9], eval2[9];
    if (invert_point_on_gco_surface(point, gco, surf1, tol * 0.01, seeded, 1, eval1, uv1) != 0) return -1;
    if (invert_point_on_gco_surface(point, gco, surf2, tol * 0.01, seeded, 1, eval2, uv2) != 0) return -1;
    // Both feet were taken from the same incoming point, so it may be overwritten only now. A
    // normal that fails below returns -1 with the point already moved.
    for (int k = 0; k < 3; k++) point[k] = 0.5 * (eval1[k] + eval2[k]);
    if (unit_cross_product(eval1 + 3, eval1 + 6, normal1, tol) != 0 &&
        eval_surface_normal_degen(gco, surf1, uv1, normal1) != 0)
        return -1;
    if (unit_cross_product(eval2 + 3, eval2 + 6, normal2, tol) != 0 &&
        eval_surface_normal_degen(gco, surf2, uv2, normal2) != 0)
        return -1;
    return 0;
}

int average_surface_points_at_params(gco_data* gco, int surf1, int surf2, const double* uv1, const double* uv2,
                                     double tol, double* point)
{
    double p1[3], p2[3];
    if (eval_gco_surface_points(gco, surf1, 1, uv1, p1) != 0) return -1;
    if (eval_gco_surface_points(gco, surf2, 1, uv2, p2) != 0) return -1;
    if (dist3(p1, p2) > tol) return -1;
    for (int k = 0; k < 3; k++) point[k] = 0.5 * (p1[k] + p2[k]);
    return 0;
}
