// Exact NURBS forms of swept and ruled surfaces. A surface of revolution is the tensor product
// of its generator's control polygon with a rational unit circle: every generator pole is
// turned in its own frame about the axis (an affine map, so the rational combination is
// exact), with weights multiplied. A tabulated cylinder is the generator's net at both
// directrix ends. A ruled surface joins two curves brought to one degree and one knot vector.
#include "geom/eval/ranges/swept_to_psurface.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A generator whose largest distance from the axis is below this lies on the axis.
const double SREV_MIN_RADIUS = 1e-7;
// Poles nearer the axis than these stay on it (the smaller one for small generators).
const double SREV_SMALL_GENERATOR = 2e-4;
const double SREV_AXIS_TOL_SMALL = 1e-6;
const double SREV_AXIS_TOL = 1e-4;
// A weight farther from 1 than this makes a tabulated cylinder rational.
const double WEIGHT_TOL = 1e-5;
// Knot ranges below this are not normalised, only shifted to start at 0.
const double MIN_KNOT_RANGE = 1e-5;

const int POLE = 4;   // x, y, z, w

// Control point i of a pcurve with its origin added, and its weight (1 when not rational).
void pcurve_pole(const pcurve* c, int i, double* xyz, double* w)
{
    for (int k = 0; k < 3; k++)
        xyz[k] = c->points[i][k] + c->origin[k];
    *w = c->rational > 0 ? c->points[i][3] : 1.0;
}

psurface* make_nurbs_psurface(int degree_u, int degree_v, int ncols, int nrows,
                              const std::vector<double>& net, const double* uknots,
                              const double* vknots, const double* origin, int rational)
{
    return create_psurface(PSURFACE_NURBS, degree_u, degree_v, ncols, nrows, net.data(), 0.0, uknots,
                           vknots, origin, 0, 0, rational, 0, 0, 0, 0);
}

// Brings both curves to one degree: a two-point line is raised with equally spaced poles,
// any other lower-degree curve by degree elevation. 0 or -1.
int match_degrees(pcurve* c1, pcurve* c2)
{
    if (c1->degree == c2->degree)
        return 0;
    pcurve* low = c1->degree < c2->degree ? c1 : c2;
    const int target = std::max(c1->degree, c2->degree);
    if (low->degree == 1 && elevate_linear_pcurve_degree(low, target) == 0)
        return 0;
    // A polyline of more than two points is no line: it is elevated like any curve.
    return elevate_pcurve_degree(low, target - low->degree);
}

// The control points of a curve (plus its origin) with the missing knots inserted, as x, y, z
// and weight arrays. -1 when a knot cannot be inserted.
int refine_curve(const pcurve* c, const double* missing, int nmissing, int rational,
                 std::vector<double>& xyz, std::vector<double>& weights, int* npoints)
{
    const int n = c->npoints;
    xyz.assign((size_t)3 * (n + nmissing), 0.0);
    weights.assign((size_t)(n + nmissing), 1.0);
    std::vector<double> knots((size_t)(n + c->degree - 1 + nmissing));
    std::copy(c->knots, c->knots + n + c->degree - 1, knots.begin());
    for (int i = 0; i < n; i++)
        pcurve_pole(c, i, &xyz[(size_t)3 * i], &weights[i]);
    int count = n;
    for (int k = 0; k < nmissing; k++)
        if (insert_bspline_knot(xyz.data(), &count, c->degree, knots.data(), rational, weights.data(), 3,
                                missing[k], 1) != 0)
            return -1;
    *npoints = count;
    return 0;
}

} // namespace

int convert_srev_to_psurface(const srevolution* s, psurface** out)
{
    double a0[3], d[3];
    if (get_srevolution_axis(s, a0, d) != 0)
        return -1;
    pcurve* g = nullptr;
    if (convert_generator_to_pcurve(s->generator, &g) != 0)
        return -1;
    const double zero[3] = {0, 0, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    conic* unit = create_conic(CONIC_ARC, zero, 1.0, s->start_angle, s->end_angle, identity);
    pcurve* circle = nullptr;
    int failed = !unit || convert_conic_to_pcurve(unit, &circle) != 0;
    free_conic(&unit);
    if (failed) {
        free_pcurve(&g);
        return -1;
    }

    const int ng = g->npoints, nc = circle->npoints;
    std::vector<double> feet((size_t)3 * ng), radii((size_t)ng), poles((size_t)3 * ng), gw((size_t)ng);
    double largest = 0.0;
    for (int i = 0; i < ng; i++) {
        double* p = &poles[(size_t)3 * i];
        pcurve_pole(g, i, p, &gw[i]);
        double along = (p[0] - a0[0]) * d[0] + (p[1] - a0[1]) * d[1] + (p[2] - a0[2]) * d[2];
        double r2 = 0.0;
        for (int k = 0; k < 3; k++) {
            feet[(size_t)3 * i + k] = a0[k] + along * d[k];
            r2 += (p[k] - feet[(size_t)3 * i + k]) * (p[k] - feet[(size_t)3 * i + k]);
        }
        radii[i] = std::sqrt(r2);
        largest = std::max(largest, radii[i]);
    }
    if (largest < SREV_MIN_RADIUS) {
        free_pcurve(&g);
        free_pcurve(&circle);
        return -1;
    }
    const double on_axis = largest < SREV_SMALL_GENERATOR ? SREV_AXIS_TOL_SMALL : SREV_AXIS_TOL;

    std::vector<double> net((size_t)POLE * ng * nc);
    for (int i = 0; i < ng; i++) {
        const double* f = &feet[(size_t)3 * i];
        const double r = radii[i];
        double ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0};
        if (r > on_axis) {
            for (int k = 0; k < 3; k++)
                ex[k] = (poles[(size_t)3 * i + k] - f[k]) / r;
            ey[0] = d[1] * ex[2] - d[2] * ex[1];
            ey[1] = d[2] * ex[0] - d[0] * ex[2];
            ey[2] = d[0] * ex[1] - d[1] * ex[0];
        }
        for (int j = 0; j < nc; j++) {
            double c[3], cw;
            pcurve_pole(circle, j, c, &cw);
            double* q = &net[(size_t)POLE * (j * ng + i)];
            for (int k = 0; k < 3; k++)
                q[k] = r > on_axis ? f[k] + r * (c[0] * ex[k] + c[1] * ey[k] + c[2] * d[k]) : f[k];
            q[3] = gw[i] * cw;
        }
    }
    const int rational = (g->rational == 1 || circle->rational == 1) ? 1 : 0;
    psurface* ps = make_nurbs_psurface(g->degree, circle->degree, ng, nc, net, g->knots, circle->knots,
                                       zero, rational);
    free_pcurve(&g);
    free_pcurve(&circle);
    if (!ps)
        return -1;
    *out = ps;
    return 0;
}

int convert_tcyl_to_psurface(const tcylinder* s, psurface** out)
{
    const generator* dir = s->directrix;
    const string* str = (dir && (dir->curve_type & 0xff) == GCO_STRING) ? (const string*)dir->curve : nullptr;
    const int nsegs = str ? str->nsections : 0;
    const int nlocs = (str && nsegs > 0 && str->sections) ? str->sections[0].npoints : 0;
    if (nsegs != 1 || nlocs != 2) {
        print_screen_msg("Tcyl unsupported directrix definition nsegs %d nlocs %d\n", nsegs, nlocs);
        return -1;
    }
    pcurve* g = nullptr;
    if (convert_generator_to_pcurve(s->generator, &g) != 0)
        return -1;
    const int ng = g->npoints;
    std::vector<double> net((size_t)POLE * ng * 2);
    int rational = 0;
    for (int row = 0; row < 2; row++) {
        const double* shift = str->sections[0].points[row];
        for (int i = 0; i < ng; i++) {
            double* q = &net[(size_t)POLE * (row * ng + i)];
            pcurve_pole(g, i, q, &q[3]);
            for (int k = 0; k < 3; k++)
                q[k] += shift[k];
            if (std::fabs(q[3] - 1.0) > WEIGHT_TOL)
                rational = 1;
        }
    }
    const double vknots[2] = {s->low_bound, s->high_bound};
    const double zero[3] = {0, 0, 0};
    psurface* ps = make_nurbs_psurface(g->degree, 1, ng, 2, net, g->knots, vknots, zero, rational);
    free_pcurve(&g);
    if (!ps)
        return -1;
    *out = ps;
    return 0;
}

namespace {

// A conic generator's fit: quintic pieces through the conic's points and tangents at their
// ends, the inner poles fitted to samples; a piece is halved until it lies within this
// fraction of the conic's size of the conic midway between the samples, to this depth at most.
const double CONIC_FIT_FRACTION = 1e-10;
const int CONIC_FIT_MAX_DEPTH = 16;
const int CONIC_FIT_DEGREE = 5;
const int CONIC_FIT_SAMPLES = 9;   // per piece, at i / 8
// Samples over the range that measure the conic's size.
const int CONIC_SIZE_SAMPLES = 33;

// Point and derivative by the normalised parameter u of a conic generator (the surface's
// parameter: the angle, or the native parameter, linear in u).
int conic_generator_point(const generator* g, double u, double* point, double* deriv)
{
    const conic* c = (const conic*)g->curve;
    double pd[6];
    if (eval_conic_points_derivs(c, 1, &u, 1, pd) != 0)
        return -1;
    for (int k = 0; k < 3; k++) {
        point[k] = pd[k];
        deriv[k] = pd[3 + k] * (c->end_angle - c->start_angle);
    }
    return 0;
}

// Appends the Bezier poles (after the first) of the fitted piece of the conic generator on
// a .. b, halving it while it strays more than tol from the conic. 0, or -1.
int fit_conic_piece(const generator* g, double a, double b, double tol, int depth,
                    std::vector<double>& poles, std::vector<double>& breaks)
{
    const double h = b - a;
    double samples[3 * CONIC_FIT_SAMPLES], params[CONIC_FIT_SAMPLES], mids[3 * (CONIC_FIT_SAMPLES - 1)],
        mid_params[CONIC_FIT_SAMPLES - 1], t0[3], t1[3], unused[3];
    for (int i = 0; i < CONIC_FIT_SAMPLES; i++) {
        params[i] = (double)i / (CONIC_FIT_SAMPLES - 1);
        double* d = i == 0 ? t0 : i == CONIC_FIT_SAMPLES - 1 ? t1 : unused;
        if (conic_generator_point(g, a + params[i] * h, &samples[3 * i], d) != 0)
            return -1;
        if (i + 1 < CONIC_FIT_SAMPLES) {
            mid_params[i] = (i + 0.5) / (CONIC_FIT_SAMPLES - 1);
            if (conic_generator_point(g, a + mid_params[i] * h, &mids[3 * i], unused) != 0)
                return -1;
        }
    }
    for (int k = 0; k < 3; k++) {
        t0[k] *= h;
        t1[k] *= h;
    }
    double bez[3 * (CONIC_FIT_DEGREE + 1)], deviation = HUGE_VAL;
    if (fit_bezier_poles_with_end_tangents(samples, CONIC_FIT_SAMPLES, params, t0, t1, 3, CONIC_FIT_DEGREE + 1,
                                           bez) != 0)
        return -1;
    calc_max_curve_deviation(mids, CONIC_FIT_SAMPLES - 1, mid_params, 3, CONIC_FIT_DEGREE + 1, bez, &deviation);
    if (!(deviation <= tol) && depth < CONIC_FIT_MAX_DEPTH) {
        const double m = 0.5 * (a + b);
        return fit_conic_piece(g, a, m, tol, depth + 1, poles, breaks) == 0
                       && fit_conic_piece(g, m, b, tol, depth + 1, poles, breaks) == 0
                   ? 0
                   : -1;
    }
    for (int i = 1; i <= CONIC_FIT_DEGREE; i++)
        poles.insert(poles.end(), {bez[3 * i], bez[3 * i + 1], bez[3 * i + 2], 1.0});
    breaks.push_back(b);
    return 0;
}

// A conic generator as a pcurve on 0 .. 1 in the ruled surface's parametrisation: the angle
// (or native parameter) linear in u, which no rational curve reproduces, so the curve is a fit
// of quintic pieces (joined with matching tangents) within 1e-10 of the conic's size. 0, or
// -1 with nothing handed out.
int fit_conic_generator_pcurve(const generator* g, pcurve** out)
{
    double size = std::fabs(((const conic*)g->curve)->hmajor);
    double first[3], lo[3], hi[3], unused[3];
    for (int i = 0; i < CONIC_SIZE_SAMPLES; i++) {
        double q[3];
        if (conic_generator_point(g, (double)i / (CONIC_SIZE_SAMPLES - 1), q, unused) != 0)
            return -1;
        for (int k = 0; k < 3; k++) {
            lo[k] = i == 0 ? q[k] : std::min(lo[k], q[k]);
            hi[k] = i == 0 ? q[k] : std::max(hi[k], q[k]);
        }
    }
    size = std::max(size, std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1])
                                    + (hi[2] - lo[2]) * (hi[2] - lo[2])));
    if (conic_generator_point(g, 0.0, first, unused) != 0)
        return -1;
    std::vector<double> poles = {first[0], first[1], first[2], 1.0}, breaks = {0.0};
    if (fit_conic_piece(g, 0.0, 1.0, CONIC_FIT_FRACTION * size, 0, poles, breaks) != 0)
        return -1;
    // Every breakpoint stands degree times: the pieces are Bezier segments of the curve.
    std::vector<double> knots;
    for (double b : breaks)
        knots.insert(knots.end(), CONIC_FIT_DEGREE, b);
    const double zero[3] = {0, 0, 0}, extents[2] = {0, 0};
    *out = create_pcurve(PCURVE_NURBS, CONIC_FIT_DEGREE, (int)poles.size() / POLE, poles.data(), knots.data(), zero,
                         0, extents, 0, 0, 0, 0, 0);
    return *out ? 0 : -1;
}

// A generator as a pcurve: its exact form, or with by_surface_parameter a conic's fit in the
// surface's parametrisation.
int ruled_generator_pcurve(const generator* g, bool by_surface_parameter, pcurve** out)
{
    if (by_surface_parameter && g && (g->curve_type & 0xff) == GCO_CONIC && g->curve)
        return fit_conic_generator_pcurve(g, out);
    return convert_generator_to_pcurve(g, out);
}

// Both generators of a ruled surface as pcurves (curve 2 converted first), curve 1 reversed
// when jdir is 1; with by_surface_parameter each traced as the surface traces it (a conic by
// its angle). 0, or -1 with nothing handed out.
int rsurface_generator_pcurves(const rsurface* s, pcurve** c1, pcurve** c2, bool by_surface_parameter = false)
{
    if (!s->curves)
        return -1;
    if (ruled_generator_pcurve(s->curves[1], by_surface_parameter, c2) != 0)
        return -1;
    if (ruled_generator_pcurve(s->curves[0], by_surface_parameter, c1) != 0) {
        free_pcurve(c2);
        return -1;
    }
    if (s->jdir == 1)
        reverse_pcurve(c1);
    return 0;
}

} // namespace

int convert_rsurface_to_psurface(const rsurface* s, psurface** out)
{
    pcurve* c1 = nullptr;
    pcurve* c2 = nullptr;
    if (rsurface_generator_pcurves(s, &c1, &c2) != 0)
        return -1;
    int code = create_ruled_psurface(c1, c2, out);
    free_pcurve(&c1);
    free_pcurve(&c2);
    if (code != 0) {
        print_error_msg("Error in conversion of ruled surface to psurface %d\n", code);
        return -1;
    }
    return 0;
}

namespace {

// Both curves of a ruled surface on one degree and one knot vector: the merged knots (in curve
// 1's range) and each curve's control points (origin added) and weights on them.
struct RuledRows {
    int degree = 0;
    int ncols = 0;
    int rational = 0;
    std::vector<double> knots, xyz1, w1, xyz2, w2;
};

// 0, or the codes of create_ruled_psurface (-2 degree, -3 knots, -4 insertion, -5 count).
int make_ruled_rows(pcurve* c1, pcurve* c2, RuledRows& rows)
{
    if (!c1->knots || !c2->knots)
        return -3;
    if (match_degrees(c1, c2) != 0)
        return -2;
    const int p = c1->degree;
    const int na = c1->npoints + p - 1, nb = c2->npoints + p - 1;
    std::vector<double> merged((size_t)(na + nb)), add_a((size_t)(na + nb)), add_b((size_t)(na + nb));
    int nmerged = 0, nadd_a = 0, nadd_b = 0;
    if (merge_bspline_knot_vectors(c1->knots, na, c2->knots, nb, merged.data(), &nmerged, add_a.data(),
                                   &nadd_a, add_b.data(), &nadd_b) != 0)
        return -3;
    rows.rational = (c1->rational > 0 || c2->rational > 0) ? 1 : 0;
    int n1 = 0, n2 = 0;
    if (refine_curve(c1, add_a.data(), nadd_a, rows.rational, rows.xyz1, rows.w1, &n1) != 0
        || refine_curve(c2, add_b.data(), nadd_b, rows.rational, rows.xyz2, rows.w2, &n2) != 0)
        return -4;
    rows.degree = p;
    rows.ncols = nmerged - p + 1;
    if (n1 != rows.ncols || n2 != rows.ncols)
        return -5;
    merged.resize((size_t)nmerged);
    rows.knots = std::move(merged);
    return 0;
}

} // namespace

int create_ruled_psurface(pcurve* c1, pcurve* c2, psurface** out)
{
    RuledRows rows;
    const int code = make_ruled_rows(c1, c2, rows);
    if (code != 0)
        return code;
    const int p = rows.degree, ncols = rows.ncols, rational = rows.rational;
    const std::vector<double>&xyz1 = rows.xyz1, &w1 = rows.w1, &xyz2 = rows.xyz2, &w2 = rows.w2;
    std::vector<double>& merged = rows.knots;
    const int nmerged = (int)merged.size();

    const double origin[3] = {xyz1[0], xyz1[1], xyz1[2]};
    std::vector<double> net((size_t)POLE * ncols * 2);
    for (int row = 0; row < 2; row++) {
        const std::vector<double>& xyz = row == 0 ? xyz1 : xyz2;
        const std::vector<double>& w = row == 0 ? w1 : w2;
        for (int i = 0; i < ncols; i++) {
            double* q = &net[(size_t)POLE * (row * ncols + i)];
            for (int k = 0; k < 3; k++)
                q[k] = xyz[(size_t)3 * i + k] - origin[k];
            q[3] = rational ? w[i] : 1.0;
        }
    }
    const double first = merged[0], range = merged[nmerged - 1] - merged[0];
    for (int k = 0; k < nmerged; k++)
        merged[k] = range > MIN_KNOT_RANGE ? (merged[k] - first) / range : merged[k] - first;
    const double vknots[2] = {0.0, 1.0};
    psurface* ps = make_nurbs_psurface(p, 1, ncols, 2, net, merged.data(), vknots, origin, rational);
    if (!ps)
        return -1;
    *out = ps;
    return 0;
}

namespace {

// Relative spread below which the weight rows of two curves count as proportional.
const double PROPORTIONAL_WEIGHT_TOL = 1e-12;

// True when w2 = c w1 for one c over every control point: then the linear blend of the two
// rows in homogeneous space is the affine blend of the curves, and degree p stays exact.
bool weights_proportional(const std::vector<double>& w1, const std::vector<double>& w2)
{
    const double ratio = w2[0] / w1[0];
    for (size_t i = 1; i < w1.size(); i++)
        if (std::fabs(w2[i] / w1[i] - ratio) > PROPORTIONAL_WEIGHT_TOL * std::fabs(ratio))
            return false;
    return true;
}

// Raises every interior breakpoint of a stored knot vector (first and last knots held p
// times) to p copies in the homogeneous rows, so that segment s is poles s p .. s p + p.
// The distinct knots go into breaks. 0, or -1 when a knot cannot be inserted.
int split_rows_into_bezier(int p, std::vector<double>& knots, std::vector<double>& rows_a,
                           std::vector<double>& rows_b, int* npoints, std::vector<double>& breaks)
{
    breaks.clear();
    for (size_t k = 0; k < knots.size(); k++)
        if (breaks.empty() || knots[k] > breaks.back())
            breaks.push_back(knots[k]);
    const int nseg = (int)breaks.size() - 1;
    const int count = nseg * p + 1;
    rows_a.resize((size_t)4 * count);
    rows_b.resize((size_t)4 * count);
    knots.reserve((size_t)(count + p - 1));
    for (int b = 1; b < nseg; b++) {
        const double t = breaks[b];
        const int mult = (int)std::count(knots.begin(), knots.end(), t);
        if (mult >= p)
            continue;
        int na = *npoints, nb = *npoints;
        std::vector<double> knots_b = knots;
        knots.resize(knots.size() + (size_t)(p - mult));
        knots_b.resize(knots.size());
        if (insert_bspline_knot(rows_a.data(), &na, p, knots.data(), 0, nullptr, 4, t, p - mult) != 0
            || insert_bspline_knot(rows_b.data(), &nb, p, knots_b.data(), 0, nullptr, 4, t, p - mult) != 0
            || na != nb)
            return -1;
        *npoints = na;
    }
    return *npoints == count ? 0 : -1;
}

// Binomial coefficient n over k for the small degrees of curves.
double binomial(int n, int k)
{
    double c = 1.0;
    for (int i = 1; i <= k; i++)
        c = c * (n - k + i) / i;
    return c;
}

} // namespace

int create_ruled_iso_pcurve(const rsurface* s, double v, pcurve** out)
{
    pcurve* c1 = nullptr;
    pcurve* c2 = nullptr;
    if (rsurface_generator_pcurves(s, &c1, &c2, true) != 0)
        return -1;
    RuledRows rows;
    const int code = make_ruled_rows(c1, c2, rows);
    free_pcurve(&c1);
    free_pcurve(&c2);
    if (code != 0)
        return -1;
    const int p = rows.degree;
    const double first = rows.knots.front(), range = rows.knots.back() - rows.knots.front();
    for (double& k : rows.knots)
        k = range > MIN_KNOT_RANGE ? (k - first) / range : k - first;
    const double zero[3] = {0, 0, 0}, extents[2] = {0, 0};

    std::vector<double> poles;
    if (!rows.rational || weights_proportional(rows.w1, rows.w2)) {
        // Proportional weights: the pole blend keeps the curve's degree and is exact.
        poles.resize((size_t)POLE * rows.ncols);
        for (int i = 0; i < rows.ncols; i++) {
            for (int k = 0; k < 3; k++)
                poles[(size_t)POLE * i + k] = (1 - v) * rows.xyz1[(size_t)3 * i + k] + v * rows.xyz2[(size_t)3 * i + k];
            poles[(size_t)POLE * i + 3] = rows.rational ? rows.w1[i] : 1.0;
        }
        *out = create_pcurve(PCURVE_NURBS, p, rows.ncols, poles.data(), rows.knots.data(), zero, 0, extents, 0,
                             rows.rational, 0, 0, 0);
        return *out ? 0 : -1;
    }

    // Weights that differ in shape: (1 - v) N1 / W1 + v N2 / W2 has the denominator W1 W2, so
    // the exact curve is of degree 2p, formed segment by segment from Bernstein products.
    std::vector<double> ha((size_t)4 * rows.ncols), hb((size_t)4 * rows.ncols), breaks;
    for (int i = 0; i < rows.ncols; i++) {
        for (int k = 0; k < 3; k++) {
            ha[(size_t)4 * i + k] = rows.w1[i] * rows.xyz1[(size_t)3 * i + k];
            hb[(size_t)4 * i + k] = rows.w2[i] * rows.xyz2[(size_t)3 * i + k];
        }
        ha[(size_t)4 * i + 3] = rows.w1[i];
        hb[(size_t)4 * i + 3] = rows.w2[i];
    }
    int npoints = rows.ncols;
    if (split_rows_into_bezier(p, rows.knots, ha, hb, &npoints, breaks) != 0)
        return -1;
    const int nseg = (int)breaks.size() - 1, q = 2 * p;
    const int count = nseg * q + 1;
    poles.assign((size_t)POLE * count, 0.0);
    for (int seg = 0; seg < nseg; seg++) {
        const double* a = &ha[(size_t)4 * seg * p];
        const double* b = &hb[(size_t)4 * seg * p];
        for (int k = 0; k <= q; k++) {
            double num[3] = {0, 0, 0}, den = 0;
            for (int i = std::max(0, k - p); i <= std::min(p, k); i++) {
                const int j = k - i;
                const double f = binomial(p, i) * binomial(p, j) / binomial(q, k);
                for (int c = 0; c < 3; c++)
                    num[c] += f * ((1 - v) * a[4 * i + c] * b[4 * j + 3] + v * b[4 * j + c] * a[4 * i + 3]);
                den += f * a[4 * i + 3] * b[4 * j + 3];
            }
            double* pole = &poles[(size_t)POLE * (seg * q + k)];
            for (int c = 0; c < 3; c++)
                pole[c] = num[c] / den;
            pole[3] = den;
        }
    }
    std::vector<double> knots;
    for (size_t b = 0; b < breaks.size(); b++)
        knots.insert(knots.end(), (size_t)q, breaks[b]);
    *out = create_pcurve(PCURVE_NURBS, q, count, poles.data(), knots.data(), zero, 0, extents, 0, 1, 0, 0, 0);
    return *out ? 0 : -1;
}
