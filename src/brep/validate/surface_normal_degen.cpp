/*
 * Computes a unit surface normal that also works where a side of the surface collapses to a point.
 * The usual cross product of the u and v derivatives is tried first. If it fails close to a
 * degenerate side, derivatives at two points along that side replace it, since together they span
 * the tangent plane.
 */
#include "brep/validate/surface_normal_degen.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/vector_helpers.h"

// Degenerate side tolerance and nearness of the degenerate normal.
static const double NORMAL_DEGEN_TOL = .001;

// Unit normal from the u derivatives (column 3) or v derivatives (column 6) of two points.
static int degen_normal_from_side(gco_data* entries, int surface_id, const double* uv0, const double* uv1, int column,
                            double* normal)
{
    double uv[4] = {uv0[0], uv0[1], uv1[0], uv1[1]};
    double out[18];
    if (eval_surface_point_derivs(entries, surface_id, 2, uv, out) != 0) return -1;
    double a[3] = {out[column], out[column + 1], out[column + 2]};
    double b[3] = {out[9 + column], out[9 + column + 1], out[9 + column + 2]};
    if (normalise_vector(a) != 0 || normalise_vector(b) != 0) return -1;
    // The order of the two points sets the sign of the normal, so callers choose it by side.
    return unit_cross_product(a, b, normal, NORMAL_DEGEN_TOL) == 0 ? 0 : -1;
}

int eval_surface_normal_degen(gco_data* entries, int surface_id, const double* uv, double* normal)
{
    double out[9];
    if (eval_surface_point_derivs(entries, surface_id, 1, uv, out) != 0) return -1;
    double su[3] = {out[3], out[4], out[5]}, sv[3] = {out[6], out[7], out[8]};
    if (normalise_vector(su) == 0 && normalise_vector(sv) == 0 && unit_cross_product(su, sv, normal, NORMAL_DEGEN_TOL) == 0)
        return 0;

    int uflags = 0, vflags = 0;
    double box[4] = {0, 0, 1, 1};
    get_gco_surface_degeneracy_tol(entries, surface_id, NORMAL_DEGEN_TOL, &uflags, &vflags, box);
    const double urange = box[2] - box[0], vrange = box[3] - box[1];
    const double u = uv[0], v = uv[1];
    // Bit 1 flags the low side and bit 2 the high one. Near means within a thousandth of the
    // range, 0.01 for a range of 10.
    const bool near_umin = (uflags & 1) && u - box[0] < NORMAL_DEGEN_TOL * urange;
    const bool near_umax = (uflags & 2) && box[2] - u < NORMAL_DEGEN_TOL * urange;
    if (near_umin || near_umax) {
        // Two points along the collapsed u side; their u derivatives span the tangent plane.
        const double step = .1 * vrange;
        double lo[2] = {u, v}, hi[2] = {u, v + step};
        // Near the top of the range the second point is taken backwards: v = 0.95 in 0 to 1 uses
        // 0.85 and 0.95.
        if (box[3] - v < step) {
            lo[1] = v - step;
            hi[1] = v;
        }
        // At the low side the u derivatives point away from the collapsed point, at the high side
        // towards it, so the order is swapped to keep the direction of su x sv.
        const int r = near_umin ? degen_normal_from_side(entries, surface_id, lo, hi, 3, normal)
                                : degen_normal_from_side(entries, surface_id, hi, lo, 3, normal);
        if (r == 0) return 0;
    }
    const bool near_vmin = (vflags & 1) && v - box[1] < NORMAL_DEGEN_TOL * vrange;
    const bool near_vmax = (vflags & 2) && box[3] - v < NORMAL_DEGEN_TOL * vrange;
    if (near_vmin || near_vmax) {
        const double step = .1 * urange;
        double lo[2] = {u, v}, hi[2] = {u + step, v};
        if (box[2] - u < step) {
            lo[0] = u - step;
            hi[0] = u;
        }
        // The order is opposite to that of the u sides, because the v derivative is the second
        // factor of the product.
        const int r = near_vmin ? degen_normal_from_side(entries, surface_id, hi, lo, 6, normal)
                                : degen_normal_from_side(entries, surface_id, lo, hi, 6, normal);
        if (r == 0) return 0;
    }
    // 1 means that no normal was found here, as distinct from -1 for a failed first evaluation.
    return 1;
}
