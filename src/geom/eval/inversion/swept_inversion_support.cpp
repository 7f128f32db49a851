// Generator sample caches of tabulated cylinders and surfaces of revolution, the dense
// samples and the search of the nearest-foot check, the inversion of a surface of revolution
// with a straight generator, the step about the axis used near the poles, and the line
// utilities they share.
#include "geom/eval/inversion/swept_inversion_support.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Sample intervals of a conic generator at most (a full turn takes seven).
static const int MAX_CONIC_SAMPLE_INTERVALS = 1000;

// Sample intervals of a string generator: the tabulated cylinder takes its one segment, the
// surface of revolution three over a window reaching beyond the segment.
const int TCYL_STRING_INTERVALS = 1;
const int SREV_STRING_INTERVALS = 3;
// Window of the revolution samples as fractions of the generator range (conic, pcurve) and
// in string parameters (beyond the segment on both sides).
const double SREV_WINDOW_SHARE = 0.001;
const double SREV_STRING_LO = -0.997;
const double SREV_STRING_HI = 1.997;
// A straight generator whose closest point to the axis lies within this string parameter of
// an end reaches the axis there; samples keep SREV_GUARD_STEP inside that guard.
const double SREV_AXIS_END = 1e-4;
const double SREV_GUARD_STEP = 0.001;
// Axial parameters of the generator's ends closer than this: generator perpendicular to the
// axis, no line inversion.
const double LINE_GEN_PERPENDICULAR = 1e-5;
// Dot product of the first orientation rows above which all cached circles share a frame.
const double CIRCLES_ALIGNED = 0.9999999;
// Point closer than this to the axis in the circle frame: no angle.
const double LINE_GEN_AXIS_TOL = 1e-7;
// Circle distance below which the line inversion needs no refinement.
const double LINE_GEN_CLOSE = 1e-4;
// Tolerance of the projections onto the generator (the pcurve projection tolerance).
const double GENERATOR_PROJECTION_TOL = 1e-6;
// Smallest squared u derivative of the axis step, and the distance from the axis below which
// a point has no half-plane.
const double STEP_MIN_DERIV_SQ = 1e-22;
const double STEP_AXIS_TOL = 1e-11;
// Knot tolerance of the swept inversions as a fraction of the knot range; within a thousandth
// of it from an end knot the generator point is carried along its tangent to the parameter.
const double SWEPT_KNOT_FRACTION = 1e-7;
const double SWEPT_END_SHARE = 0.001;
// A span limit stops the step this far (as a share of the next span) beyond the knot.
const double SWEPT_SPAN_OVERSHOOT = 0.01;
// Dense samples of the nearest-foot check in all over a conic or a string range (a pcurve
// takes those of its own nearest-foot check, by knot span).
const int SWEPT_DENSE_CONIC = 32;
const int SWEPT_DENSE_STRING = 8;
const int DENSE_STRIDE = 7;
// Share of the residual's length that its tangential parts may reach at a foot.
const double FOOT_TANGENTIAL_SHARE = 1e-6;
// Number of sample intervals over the generator range [start, end] (the u range of the
// surface); -1 for a curve type other than conic, string and pcurve.
int generator_sample_intervals(const generator* g, double start, double end,
                               int string_intervals, int* b)
{
    if (!g || !g->curve)
        return -1;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: {
        // About one interval per radian; a range from outside data that no conic has (or
        // not a number) is held to a bound before the count becomes an int.
        const double intervals = 1.0 + end - start;
        *b = intervals >= 1.0 ? (int)std::min(intervals, (double)MAX_CONIC_SAMPLE_INTERVALS) : 1;
        return 0;
    }
    case GCO_STRING:
        *b = string_intervals;
        return 0;
    case GCO_PCURVE:
        *b = ((const pcurve*)g->curve)->npoints - 1;
        return *b >= 1 ? 0 : -1;
    default:
        return -1;
    }
}

// Inverts p on the iso curve of the surface of revolution in the given direction at t
// (1: the circle of generator parameter t, 2: the generator at angle t); the curve is freed.
int invert_on_srev_iso(const double* p, const srevolution* s, int direction, double t,
                       double* param, double* dist)
{
    int type = 0;
    void* curve = nullptr;
    if (get_srevolution_iso_curve(s, direction, t, 0, &type, &curve) != 0)
        return -1;
    double foot[3];
    int rc;
    if (direction == 1)
        rc = type == GCO_CONIC ? invert_point_on_conic_iter((const conic*)curve, p, foot, param, dist)
                               : -1;
    else
        rc = invert_point_on_curve_tol(curve, type, p, GENERATOR_PROJECTION_TOL, foot, param,
                                       dist);
    free_curve_by_type(&curve, type);
    return rc;
}

// Parameters of the dense samples over [start, end] (see build_tcyl_dense_samples).
std::vector<double> dense_sample_params(const generator* g, double start, double end)
{
    const int type = g->curve_type & 0xff;
    if (type == GCO_PCURVE)
        return dense_pcurve_sample_params((const pcurve*)g->curve, start, end);
    const int pieces = type == GCO_CONIC ? SWEPT_DENSE_CONIC : SWEPT_DENSE_STRING;
    std::vector<double> t;
    for (int k = 0; k < pieces; k++)
        t.push_back(start + k * (end - start) / pieces);
    t.push_back(end);
    return t;
}

// Replaces the dense samples (*count, *dense) by those of the generator over [start, end].
int make_dense_samples(generator* g, double start, double end, int32_t* count, double** dense)
{
    std::free(*dense);
    *dense = nullptr;
    *count = 0;
    if (!is_swept_curve_type(g) || !(end > start))
        return -1;
    const std::vector<double> t = dense_sample_params(g, start, end);
    std::vector<double> gd(6 * t.size());
    if (eval_generator_curve_derivs(g, (int)t.size(), t.data(), 0, gd.data()) != 0)
        return -1;
    double* out = (double*)gco_malloc(sizeof(double) * DENSE_STRIDE * t.size());
    if (!out)
        return -1;
    for (size_t i = 0; i < t.size(); i++) {
        out[DENSE_STRIDE * i] = t[i];
        for (int k = 0; k < 6; k++)
            out[DENSE_STRIDE * i + 1 + k] = gd[6 * i + k];
    }
    *count = (int32_t)t.size();
    *dense = out;
    return 0;
}

} // namespace

int build_tcyl_dense_samples(tcylinder* s)
{
    if (!s->aux && build_tcyl_generator_samples(s) != 0)
        return -1;
    double box[4];
    get_tcylinder_param_range(s, box);
    return make_dense_samples(s->generator, box[0], box[2], &s->aux->ndense, &s->aux->dense);
}

int build_srev_dense_samples(srevolution* s)
{
    if (!s->aux && build_srev_circle_samples(s) != 0)
        return -1;
    double box[4];
    get_srevolution_param_range(s, box);
    return make_dense_samples(s->generator, box[0], box[2], &s->aux->ndense, &s->aux->dense);
}

bool is_perpendicular_foot(const double* p, const double* eval, double tol)
{
    const double r[3] = {p[0] - eval[0], p[1] - eval[1], p[2] - eval[2]};
    const double slack = tol + FOOT_TANGENTIAL_SHARE * std::sqrt(dot3(r, r));
    for (int d = 1; d <= 2; d++) {
        const double* t = eval + 3 * d;
        const double len = std::sqrt(dot3(t, t));
        if (len > 0 && std::fabs(dot3(r, t)) > slack * len)
            return false;
    }
    return true;
}

void keep_nearer_foot(const double* p, double limit, const double* there, const double* at,
                      double* eval_out, double* uv)
{
    const double d[3] = {there[0] - p[0], there[1] - p[1], there[2] - p[2]};
    if (!(std::sqrt(dot3(d, d)) < limit))
        return;
    for (int k = 0; k < 9; k++)
        eval_out[k] = there[k];
    uv[0] = at[0];
    uv[1] = at[1];
}

void free_curve_by_type(void** curve, int type)
{
    if (!curve || !*curve)
        return;
    if (type == GCO_CONIC) {
        conic* c = (conic*)*curve;
        free_conic(&c);
    } else if (type == GCO_STRING) {
        string* c = (string*)*curve;
        free_string(&c);
    } else if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)*curve;
        free_pcurve(&c);
    } else {
        return;
    }
    *curve = nullptr;
}

void project_point_to_line_dir(const double* q, const double* d, const double* p, int dim,
                               double* foot, double* t, double* dist)
{
    const double q1[3] = {q[0] + d[0], q[1] + d[1], dim > 2 ? q[2] + d[2] : 0.0};
    project_point_to_line(q, q1, p, dim, foot, t, dist);
}

int closest_params_two_lines(const string* a, const string* b, double* ta, double* tb,
                             double* point)
{
    double pa[6], da[3], pb[6], db[3];
    if (get_string_line(a, pa, da) != 0 || get_string_line(b, pb, db) != 0)
        return -1;
    double sa, sb;
    if (intersect_3d_lines_point_dir(pa, da, pb, db, &sa, &sb, point) != 1)
        return -1;
    // The intersection gives lengths along the unit directions: turn them into fractions.
    double la, lb;
    distance_between_points(pa, pa + 3, &la);
    distance_between_points(pb, pb + 3, &lb);
    *ta = la > 0 ? sa / la : sa;
    *tb = lb > 0 ? sb / lb : sb;
    return 0;
}

int build_tcyl_generator_samples(tcylinder* s)
{
    free_tcylinder_aux(&s->aux);
    int b;
    double box[4];
    get_tcylinder_param_range(s, box);
    const double start = box[0], end = box[2];
    if (generator_sample_intervals(s->generator, start, end, TCYL_STRING_INTERVALS, &b) != 0)
        return -1;
    tcylinder_aux* aux = (tcylinder_aux*)gco_calloc(1, sizeof(tcylinder_aux));
    if (!aux)
        return -1;
    s->aux = aux;
    aux->count = b + 1;
    aux->parameters = (double*)gco_malloc(sizeof(double) * (size_t)aux->count);
    aux->points = (double*)gco_malloc(sizeof(double) * 3 * (size_t)aux->count);
    if (!aux->parameters || !aux->points) {
        free_tcylinder_aux(&s->aux);
        return -1;
    }
    aux->parameters[0] = start;
    for (int k = 1; k < aux->count; k++)
        aux->parameters[k] = aux->parameters[k - 1] + (end - start) / b;
    if (eval_generator_curve(s->generator, aux->count, aux->parameters, 0, aux->points) != 0) {
        free_tcylinder_aux(&s->aux);
        return -1;
    }
    return 0;
}

int build_srev_circle_samples(srevolution* s)
{
    free_srevolution_aux(&s->aux);
    int b;
    double box[4];
    get_srevolution_param_range(s, box);
    const double start = box[0], end = box[2];
    if (generator_sample_intervals(s->generator, start, end, SREV_STRING_INTERVALS, &b) != 0)
        return -1;
    const int type = s->generator->curve_type & 0xff;
    double lo, hi;
    bool low_guard = false, high_guard = false;
    double guard = 0.0;
    if (type == GCO_CONIC) {
        lo = (1 - SREV_WINDOW_SHARE) * start + SREV_WINDOW_SHARE * end;
        hi = SREV_WINDOW_SHARE * start + (1 - SREV_WINDOW_SHARE) * end;
    } else if (type == GCO_PCURVE) {
        lo = start + SREV_WINDOW_SHARE * (end - start);
        hi = start + (1 - SREV_WINDOW_SHARE) * (end - start);
    } else {
        lo = SREV_STRING_LO;
        hi = SREV_STRING_HI;
        // A straight generator that reaches the axis at an end is sampled on its own side.
        double t_axis, t_gen, x[3];
        if (closest_params_two_lines(s->axis, (const string*)s->generator->curve, &t_axis, &t_gen,
                                     x) == 0) {
            if (t_gen < SREV_AXIS_END) {
                low_guard = true;
                guard = t_gen + SREV_AXIS_END;
                lo = std::max(lo, guard);
            } else if (t_gen > 1 - SREV_AXIS_END) {
                high_guard = true;
                guard = t_gen - SREV_AXIS_END;
                hi = std::min(hi, guard);
            }
        }
    }
    srevolution_aux* aux = (srevolution_aux*)gco_calloc(1, sizeof(srevolution_aux));
    if (!aux)
        return -1;
    s->aux = aux;
    aux->parameters = (double*)gco_malloc(sizeof(double) * (size_t)(b + 1));
    aux->circles = (conic**)gco_calloc((size_t)(b + 1), sizeof(conic*));
    if (!aux->parameters || !aux->circles) {
        free_srevolution_aux(&s->aux);
        return -1;
    }
    for (int k = 0; k <= b; k++) {
        double t = lo + k * (hi - lo) / b;
        if (low_guard && t < guard)
            t = guard + SREV_GUARD_STEP;
        if (high_guard && t > guard)
            t = guard - SREV_GUARD_STEP;
        aux->parameters[k] = t;
        aux->count = k + 1;
        int circle_type = 0;
        void* circle = nullptr;
        if (get_srevolution_iso_curve(s, 1, t, 0, &circle_type, &circle) != 0
            || circle_type != GCO_CONIC) {
            free_curve_by_type(&circle, circle_type);
            free_srevolution_aux(&s->aux);
            return -1;
        }
        aux->circles[k] = (conic*)circle;
    }
    return 0;
}

int invert_srev_line_generator(const double* p, srevolution* s, double* u, double* v)
{
    if (!s->generator || (s->generator->curve_type & 0xff) != GCO_STRING || !s->generator->curve)
        return -1;
    double g[6], gdir[3];
    if (get_string_line((const string*)s->generator->curve, g, gdir) != 0)
        return -1;
    double f[3], axial, q0, q1, foot[3], d;
    if (invert_point_on_string(s->axis, p, f, &axial, &d) != 0
        || invert_point_on_string(s->axis, g, foot, &q0, &d) != 0
        || invert_point_on_string(s->axis, g + 3, foot, &q1, &d) != 0)
        return -1;
    if (std::fabs(q0 - q1) < LINE_GEN_PERPENDICULAR)
        return -1;
    const double t = (axial - q0) / (q1 - q0);

    const srevolution_aux* aux = s->aux;
    if (aux && aux->count > 1 && aux->circles[0] && aux->circles[aux->count - 1]) {
        const conic* first = aux->circles[0];
        const conic* last = aux->circles[aux->count - 1];
        if (dot3(first->orient[0], last->orient[0]) > CIRCLES_ALIGNED) {
            // All circles share one frame: the angle is the point's angle in that frame.
            const double xh[3] = {first->orient[0][0], first->orient[1][0], first->orient[2][0]};
            const double yh[3] = {first->orient[0][1], first->orient[1][1], first->orient[2][1]};
            const double rel[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
            double a = dot3(rel, xh), b = dot3(rel, yh);
            if (std::fabs(a) < LINE_GEN_AXIS_TOL && std::fabs(b) < LINE_GEN_AXIS_TOL)
                return -1;
            double gt[3];
            for (int k = 0; k < 3; k++)
                gt[k] = g[k] + t * (g[3 + k] - g[k]) - f[k];
            if (dot3(gt, xh) < 0) {
                // The generator crosses the axis: the circle frame's x points away from it.
                a = -a;
                b = -b;
            }
            *u = t;
            *v = std::atan2(b, a);
            return 0;
        }
    }

    double angle, dist;
    if (invert_on_srev_iso(p, s, 1, t, &angle, &dist) != 0)
        return -1;
    *u = t;
    *v = angle;
    if (dist < LINE_GEN_CLOSE)
        return 0;
    double param, pdist;
    if (invert_on_srev_iso(p, s, 2, *v, &param, &pdist) != 0)
        return 0;
    if (pdist < dist) {
        *u = param;
        dist = pdist;
    }
    const double mid = (s->start_angle + s->end_angle) / 2;
    const double opposite = *v > mid ? *v - PI : *v + PI;
    if (invert_on_srev_iso(p, s, 2, opposite, &param, &pdist) == 0 && pdist < dist) {
        *u = param;
        *v = opposite;
    }
    return 0;
}

int srev_inversion_step(const srevolution* s, const double* x, const double* cur, double* du,
                        double* dv, double* step_length)
{
    const double* sp = cur;
    const double* su = cur + 3;
    const double r[3] = {x[0] - sp[0], x[1] - sp[1], x[2] - sp[2]};
    const double e = dot3(r, su), g = dot3(su, su), dist_sq = dot3(r, r);
    double ustep = g > STEP_MIN_DERIV_SQ ? e / g : 0.0;
    // A point far from the surface compared with the step: move less along the generator.
    const double a = ustep * ustep * g;
    if (dist_sq > 10 * a)
        ustep *= 0.25;
    else if (dist_sq > 2 * a)
        ustep *= 0.5;

    double axis_pts[6], ahat[3];
    if (get_string_line(s->axis, axis_pts, ahat) != 0)
        return -1;
    double fx[3], fs[3], tx, ts, dx, ds;
    project_point_to_line_dir(axis_pts, ahat, x, 3, fx, &tx, &dx);
    project_point_to_line_dir(axis_pts, ahat, sp, 3, fs, &ts, &ds);
    double vstep = 0.0;
    if (dx > STEP_AXIS_TOL && ds > STEP_AXIS_TOL) {
        const double ax[3] = {x[0] - fx[0], x[1] - fx[1], x[2] - fx[2]};
        const double bs[3] = {sp[0] - fs[0], sp[1] - fs[1], sp[2] - fs[2]};
        const double c = dot3(ax, bs);
        if (std::fabs(c) < dx * ds) {
            vstep = std::acos(c / (dx * ds));
            double n[3];
            cross_product(ax, bs, n);
            if (dot3(n, ahat) > 0)
                vstep = -vstep;
        }
    }
    *du = ustep;
    *dv = vstep;
    *step_length = std::sqrt(ustep * ustep * g + dx * dx * vstep * vstep);
    return 0;
}

int swept_pcurve_span(const pcurve* c, double u, int none_span, double* g6)
{
    const int n = c->npoints, d = c->degree;
    const double* K = c->knots;
    if (!K)
        return 0;
    const double eps = SWEPT_KNOT_FRACTION * (K[n + d - 2] - K[0]);
    int span = none_span;
    for (int i = d; i <= n + d - 2; i++)
        if (K[i] > u - eps) {
            span = i - 1;
            break;
        }
    double shift = 0.0;
    if (std::fabs(u - K[0]) < SWEPT_END_SHARE * eps)
        shift = u - K[0];
    else if (std::fabs(u - K[n + d - 2]) < SWEPT_END_SHARE * eps)
        shift = u - K[n + d - 2];
    for (int k = 0; k < 3; k++)
        g6[k] += shift * g6[3 + k];
    return span;
}

double limit_to_pcurve_span(const pcurve* c, int span, double un)
{
    const int n = c->npoints, d = c->degree;
    const double* K = c->knots;
    const double ov = SWEPT_SPAN_OVERSHOOT;
    if (!K)
        return un;
    if (span < n - 2 && span + d + 1 <= n + d - 2 && un > (1 - ov) * K[span + d] + ov * K[span + d + 1])
        return (1 - ov) * K[span + d] + ov * K[span + d + 1];
    if (span >= d && span - d <= n + d - 2 && un < (1 - ov) * K[span + 1 - d] + ov * K[span - d])
        return (1 - ov) * K[span + 1 - d] + ov * K[span - d];
    return un;
}
