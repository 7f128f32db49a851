// Curve-curve and line-curve intersection near a point. Each pass projects the working point
// onto one curve and replaces it by the crossing of that curve's tangent line with the other
// curve, itself found by projecting onto the other curve and crossing its tangent line with
// the given line; near a transversal crossing both converge fast.
#include "geom/eval/inversion/curve_intersection.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

const int LINE_STEP_PASSES = 10;
// Fraction of the step tolerance used for the projections onto the curve.
const double LINE_STEP_PROJECTION = .1;
// Squared line directions below this are used unscaled for the first distance.
const double MIN_LINE_DIR_SQ = 1e-7;
// The tangent counts as parallel to the line when the cosine is within this of 1.
const double PARALLEL_COSINE = 1e-5;
const int CURVE_PASSES = 25;
// The pcurve case starts at this multiple of the tolerance and tightens tenfold per stage.
const double PCURVE_START_FACTOR = 1000.0;
const int PCURVE_STAGES = 3;
// Fraction of the stage tolerance used for the projections onto the pcurve.
const double PCURVE_PROJECTION = .1;

// One pass of the curve-B loops: the point of curve B and its tangent at param_b, crossed
// with curve A from that point; x receives the crossing. 0 or -1.
int cross_tangent_with_curve(void* curve_a, int type_a, const double* point_tangent,
                             double* x, double tol, double* param_a)
{
    copy3(point_tangent, x);
    return intersect_line_with_curve_step(curve_a, type_a, point_tangent, point_tangent + 3, x,
                                          tol, param_a);
}

} // namespace

int intersect_line_with_curve_step(void* curve, int type, const double* line_point,
                                   const double* line_dir, double* x, double tol,
                                   double* param)
{
    // The entity-level curve operations work on an entry of a block: a one-entry block.
    entity_header header{(int8_t)type, 0, 'm', 0, 'y', 'y', 'n'};
    gco_data entry{};
    entry.header = &header;
    entry.data = curve;
    const double dir_sq = dot3(line_dir, line_dir);
    for (int pass = 0; pass < LINE_STEP_PASSES; pass++) {
        double foot[3], dist, cd[6];
        if (project_point_to_gco_curve(&entry, 0, x, LINE_STEP_PROJECTION * tol, foot, param,
                                       &dist) != 0)
            return -1;
        if (eval_gco_curve_derivs(&entry, 0, 1, param, 0, cd) != 0)
            return -1;
        double e = 0.0;
        if (pass == 0) {
            double s = (dot3(x, line_dir) - dot3(line_point, line_dir));
            if (dir_sq > MIN_LINE_DIR_SQ)
                s /= dir_sq;
            const double on_line[3] = {line_point[0] + s * line_dir[0],
                                       line_point[1] + s * line_dir[1],
                                       line_point[2] + s * line_dir[2]};
            e = sq_dist3(x, on_line);
        }
        e += sq_dist3(cd, x);
        if (e < tol * tol)
            return 0;
        const double tangent_len = std::sqrt(dot3(cd + 3, cd + 3));
        if (tangent_len <= 0 || dir_sq <= 0)
            return -1;
        // The cosine of the angle between tangent and line, both taken at unit length.
        const double cosine = std::fabs(dot3(cd + 3, line_dir)) / (tangent_len * std::sqrt(dir_sq));
        if (std::fabs(cosine - 1.0) <= PARALLEL_COSINE)
            return -1;
        double tangent[3];
        copy3(cd + 3, tangent);
        if (normalise_vector(tangent) != 0)
            return -1;
        double t1, t2, crossing[3];
        if (intersect_3d_lines_point_dir(cd, tangent, line_point, line_dir, &t1, &t2, crossing) != 1)
            return -1;
        copy3(crossing, x);
    }
    return -1;
}

int intersect_conic_curve_near_point(void* curve_a, int type_a, void* conic_b, double* x,
                                     double tol, double* param_a)
{
    const conic* b = (const conic*)conic_b;
    for (int pass = 0; pass < CURVE_PASSES; pass++) {
        double foot[3], u, dist, cd[6], next[3];
        if (invert_point_on_conic_iter(b, x, foot, &u, &dist) != 0)
            return -1;
        if (eval_conic_points_derivs(b, 1, &u, 0, cd) != 0)
            return -1;
        if (cross_tangent_with_curve(curve_a, type_a, cd, next, tol, param_a) != 0)
            return -1;
        const double move = sq_dist3(next, x);
        copy3(next, x);
        if (move < tol * tol)
            break;
    }
    return 0;
}

int intersect_string_curve_near_point(void* curve_a, int type_a, void* string_b, double* x,
                                      double tol, double* param_a)
{
    double ends[6], dir[3];
    if (get_string_line((const string*)string_b, ends, dir) != 0)
        return -1;
    return intersect_line_with_curve_step(curve_a, type_a, ends, dir, x, tol, param_a);
}

int intersect_pcurve_curve_near_point(void* curve_a, int type_a, void* pcurve_b, double* x,
                                      double tol, double* param_a)
{
    pcurve* b = (pcurve*)pcurve_b;
    // A loose tolerance first: far from the crossing the tangent lines are crude anyway.
    double tau = PCURVE_START_FACTOR * tol;
    int stage = 0;
    for (int pass = 0; pass < CURVE_PASSES; pass++) {
        double foot[3], u, dist, cd[6], next[3];
        if (project_point_to_pcurve(b, x, PCURVE_PROJECTION * tau, foot, &u, &dist) != 0)
            return -1;
        if (eval_pcurve_points_derivs(b, 1, &u, 0, cd) != 0)
            return -1;
        if (cross_tangent_with_curve(curve_a, type_a, cd, next, tau, param_a) != 0)
            return -1;
        const double move = sq_dist3(next, x);
        copy3(next, x);
        if (stage < PCURVE_STAGES) {
            if (move < tau * tau || pass > 10 * stage + 10) {
                stage++;
                tau /= 10;
            }
        } else if (move < tol * tol) {
            break;
        }
    }
    return 0;
}

int intersect_curves_near_point(void* curve_a, int type_a, void* curve_b, int type_b, double* x,
                                double tol, double* param_a)
{
    switch (type_b) {
    case GCO_CONIC: return intersect_conic_curve_near_point(curve_a, type_a, curve_b, x, tol, param_a);
    case GCO_STRING:
        return intersect_string_curve_near_point(curve_a, type_a, curve_b, x, tol, param_a);
    case GCO_PCURVE:
        return intersect_pcurve_curve_near_point(curve_a, type_a, curve_b, x, tol, param_a);
    default: return -1;
    }
}
