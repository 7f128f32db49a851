// 3-D curves of uv curves on surfaces: iso curves of B-spline surfaces for uv iso lines, and
// the span-by-span cubic fit of sampled surface points for every other uv curve (Bezier fit
// with parameter correction, cubic split search, B-spline refit, joins between spans).
#include "geom/eval/uvspace/uv_curve_fit.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/eval/uvspace/curve_on_surface_utils.h"
#include "geom/eval/uvspace/least_squares_fit.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// Distance in parameter units within which an iso line lies on a collapsed side.
const double ON_COLLAPSED_SIDE = 1e-4;

// IGES form number carried by the fitted curves.
const int IGES_FITTED_CURVE = 1;
const int FIT_DEGREE = 3;
const int DIM = 3;

// A high-degree uv curve with fewer than this fraction of distinct knots among its stored
// ones has its spans halved before sampling.
const int HALVING_KNOT_RATIO = 2;
const int HALVING_MIN_DEGREE = 5;
// Samples per span on surfaces other than psurfaces: SAMPLES_PER_DEGREE x degree + this.
const int SAMPLES_NON_PSURFACE = 15;
const int SAMPLES_PER_DEGREE = 2;

// The Bezier degrees tried per span, and the sample count from which the highest is allowed.
const int MIN_BEZIER_DEGREE = 4;
const int MAX_BEZIER_DEGREE = 10;
const int SAMPLES_FOR_MAX_DEGREE = 12;
// Fit-and-correct steps per degree, repeated while a parameter moves by more than this
// (parameters run 0 .. 1 over the span).
const int MAX_CORRECTION_STEPS = 3;
const double MAX_PARAM_CORRECTION = .02;
// Squared errors in units of tol^2: below ACCEPT a degree is taken, above SKIP the next
// degree is skipped; a failed fit counts as FAILED.
const double ACCEPT_SQ_ERROR = .01;
const double SKIP_SQ_ERROR = 100.0;
const double FAILED_SQ_ERROR = 2.0;
// Room for the split values of one Bezier segment.
const int MAX_SPLITS = 102;
// Lengths below this fraction of tol count as zero: a span of that chord length carries no
// shape, and a control leg or knot interval that short cannot set the scale of a join.
const double NEGLIGIBLE_FRACTION = 1e-6;

// The pole count of a pcurve record is a 16-bit value.
const int MAX_PCURVE_POLES = 32767;

// Newton steps of the foot search that checks a span's fit.
const int FOOT_NEWTON_STEPS = 4;
// A span whose fit misses the tolerance is halved at most this often.
const int MAX_SPAN_HALVINGS = 6;

// One span's cubic B-spline: knots normalised to 0 .. 1 (stored convention) and its poles,
// with the chord length that scales its parameter.
struct span_fit {
    double length = 0.0;
    std::vector<double> knots, poles;
};

// The span's Bezier fit of degree 4 .. dmax into poles; *degree receives the degree taken.
// 0, or -1 after the ERROR line.
int fit_span_bezier(const double* points, int n, double* params, double tol, int dmax,
                    std::vector<double>& poles, int* degree)
{
    const double tol2 = tol * tol;
    int last_fitted = 0, last_tried = 0;
    bool last_failed = false;
    poles.assign((size_t)(dmax + 1) * DIM, 0.0);
    for (int d = MIN_BEZIER_DEGREE; d <= dmax; d++) {
        double sq_error = 0.0, correction = MAX_PARAM_CORRECTION + 1.0;
        bool failed = false;
        for (int step = 0; step < MAX_CORRECTION_STEPS && correction > MAX_PARAM_CORRECTION;
             step++) {
            if (fit_bezier_poles_fixed_ends(points, n, params, DIM, d + 1, poles.data()) != 0) {
                sq_error = FAILED_SQ_ERROR * tol2;
                failed = true;
                break;
            }
            correct_fit_params_bezier(poles.data(), d + 1, n, points, DIM, params, &correction,
                                      &sq_error);
        }
        last_tried = d;
        last_failed = failed;
        if (!failed)
            last_fitted = d;
        if (sq_error < ACCEPT_SQ_ERROR * tol2)
            break;
        // Far off: the next degree would not do either.
        if (sq_error > SKIP_SQ_ERROR * tol2 && d < dmax - 2)
            d++;
    }
    if (last_fitted == 0) {
        print_error_msg("Error in calculation of edge curve base data\n");
        return -1;
    }
    if (last_failed &&
        fit_bezier_poles_fixed_ends(points, n, params, DIM, last_fitted + 1, poles.data()) != 0) {
        print_error_msg("Error in recalculation of edge curve base data\n");
        return -1;
    }
    *degree = last_failed ? last_fitted : last_tried;
    return 0;
}

// Fits one span's n points (relative coordinates): chord parameters, Bezier fit, cubic
// splits thinned to the data, cubic B-spline refit; params receives the points' final
// parameters on the span (0 .. 1). 1 for a span of negligible chord length (nothing fitted),
// 0, or -1 (after an ERROR line when the Bezier fit fails).
int fit_span(const double* points, int n, int samples, double tol, span_fit* fit,
             std::vector<double>& params)
{
    params.assign((size_t)n, 0.0);
    chord_params_with_deviation(n, points, DIM, params.data());
    fit->length = params[n - 1];
    if (fit->length <= NEGLIGIBLE_FRACTION * tol)
        return 1;
    for (double& t : params)
        t /= fit->length;
    params[n - 1] = 1.0;

    int dmax = samples >= SAMPLES_FOR_MAX_DEGREE ? MAX_BEZIER_DEGREE : samples - 2;
    dmax = std::max(dmax, MIN_BEZIER_DEGREE);
    std::vector<double> bezier;
    int degree = 0;
    if (fit_span_bezier(points, n, params.data(), tol, dmax, bezier, &degree) != 0)
        return -1;

    double breaks[MAX_SPLITS];
    int nbreaks = 0;
    find_bezier_cubic_splits(bezier.data(), degree + 1, tol, DIM, &nbreaks, breaks);
    adjust_fit_knots_to_params(&nbreaks, breaks, n, params.data());
    int nknots = 0;
    double* knots = nullptr;
    if (make_knot_vector_from_breaks(nbreaks, breaks, FIT_DEGREE, 1, &nknots, &knots) != 0)
        return -1;
    fit->knots.assign(knots, knots + nknots);
    std::free(knots);
    const int npoles = nknots - FIT_DEGREE + 1;
    fit->poles.assign((size_t)npoles * DIM, 0.0);
    return fit_bspline_poles_least_squares(n, points, params.data(), FIT_DEGREE, DIM, nknots,
                                           fit->knots.data(), npoles, fit->poles.data());
}

// Appends a span's cubic B-spline to the result (knots and poles in the result's parameter).
// The first span sets the scale by its chord length. A later span starts at the result's
// last pole; its parameter is scaled so that the speeds on both sides of the junction agree,
// using the result's last knot interval as it stands in the result, and where the two end
// legs line up within tol the result's last pole and one copy of its last knot go, so that the
// junction becomes tangent-continuous.
void append_span(const span_fit& span, double tol, std::vector<double>& knots,
                 std::vector<double>& poles)
{
    const int nk = (int)span.knots.size();
    if (knots.empty()) {
        for (double k : span.knots)
            knots.push_back(k * span.length);
        poles = span.poles;
        return;
    }
    const size_t np = poles.size() / DIM;
    const double* last = &poles[(np - 1) * DIM];
    const double* before = &poles[(np - 2) * DIM];
    const double* second = &span.poles[DIM];
    const double out_leg = dist3(second, &span.poles[0]);   // e
    const double in_leg = dist3(last, before);              // d
    const double in_interval = knots.back() - knots[knots.size() - 1 - FIT_DEGREE];   // D
    const double first_interval = span.knots[FIT_DEGREE] - span.knots[0];             // h1
    const double negligible = NEGLIGIBLE_FRACTION * tol;

    double scale = span.length;
    bool tangent = false;
    if (out_leg > negligible && in_leg > negligible && first_interval > 0.0 && in_interval > 0.0) {
        scale = out_leg * in_interval / (in_leg * first_interval);
        // With a double knot the junction lies at in_leg / (in_leg + out_leg) of the way
        // from the result's last but one pole to the span's second pole.
        const double r = in_leg / (in_leg + out_leg);
        double joint[DIM];
        for (int k = 0; k < DIM; k++)
            joint[k] = before[k] + r * (second[k] - before[k]);
        tangent = dist3(joint, last) <= tol;
    }
    if (tangent) {
        poles.resize(poles.size() - DIM);
        knots.pop_back();
    }
    const double base = knots.back();
    for (int i = FIT_DEGREE; i < nk; i++)
        knots.push_back(base + scale * span.knots[i]);
    poles.insert(poles.end(), span.poles.begin() + DIM, span.poles.end());
}

// Sample parameters over the breaks: per span of width w, with h = w / (samples - 2), the
// steps .25 h, .75 h, samples - 4 steps of h, .75 h, .25 h (denser at the span ends).
std::vector<double> span_sample_params(const double* breaks, int nbreaks, int samples)
{
    std::vector<double> params(1, breaks[0]);
    for (int j = 0; j + 1 < nbreaks; j++) {
        const double h = (breaks[j + 1] - breaks[j]) / (samples - 2);
        double t = breaks[j];
        for (int i = 1; i <= samples; i++) {
            const double step = (i == 1 || i == samples) ? .25 : (i == 2 || i == samples - 1) ? .75 : 1.0;
            t += step * h;
            params.push_back(i == samples ? breaks[j + 1] : t);
        }
    }
    return params;
}

// Distance of p from the span's B-spline, by Newton steps from parameter t (0 .. 1).
double distance_from_span(const span_fit& span, const double* p, double t)
{
    const int nk = (int)span.knots.size(), np = nk - FIT_DEGREE + 1;
    double at[2 * DIM];
    for (int step = 0; step < FOOT_NEWTON_STEPS; step++) {
        t = std::min(1.0, std::max(0.0, t));
        eval_nurbs_curve_derivs(span.poles.data(), np, FIT_DEGREE, span.knots.data(), 0, nullptr,
                                DIM, 1, t, at);
        double e_dot_d = 0.0, d_dot_d = 0.0;
        for (int k = 0; k < DIM; k++) {
            e_dot_d += (p[k] - at[k]) * at[DIM + k];
            d_dot_d += at[DIM + k] * at[DIM + k];
        }
        if (d_dot_d <= 0.0)
            break;
        t += e_dot_d / d_dot_d;
    }
    t = std::min(1.0, std::max(0.0, t));
    eval_nurbs_curve_derivs(span.poles.data(), np, FIT_DEGREE, span.knots.data(), 0, nullptr, DIM,
                            0, t, at);
    return dist3(p, at);
}

// What the span fits share: the uv curve, the surface, the tolerance, the samples per span
// and the image of the uv curve's start (the origin of the points).
struct uv_fit_context {
    const pcurve* uv_curve;
    gco_data* surface;
    double tol;
    int samples;
    double origin[DIM];
};

// Images of the uv curve at the given parameters, relative to the origin. 0, or -1 after the
// ERROR line of the evaluation that failed.
int sample_images(const uv_fit_context& fit, const std::vector<double>& params,
                  std::vector<double>& points)
{
    const int n = (int)params.size();
    std::vector<double> uv_points((size_t)n * DIM), uv((size_t)n * 2);
    points.assign((size_t)n * DIM, 0.0);
    if (eval_pcurve_nurbs_points(fit.uv_curve, n, params.data(), 0, uv_points.data()) != 0) {
        print_error_msg("Error in calculation of edge curve u,v data\n");
        return -1;
    }
    for (int i = 0; i < n; i++) {
        uv[2 * i] = uv_points[(size_t)i * DIM];
        uv[2 * i + 1] = uv_points[(size_t)i * DIM + 1];
    }
    if (eval_gco_surface_points(fit.surface, 0, n, uv.data(), points.data()) != 0) {
        print_error_msg("Error in calculation of edge curve point data\n");
        return -1;
    }
    for (int i = 0; i < n; i++)
        for (int k = 0; k < DIM; k++)
            points[(size_t)i * DIM + k] -= fit.origin[k];
    return 0;
}

// Fits the uv curve's span a .. b from the images of its samples (params, points) and
// appends the fit to the result. The sample spacing is fixed per span, so a long or strongly
// curved image can come out of the least-squares fit farther than tol from the surface
// between the samples: the fit is checked at the images of the points halfway between the
// samples (and at the samples) and, while it misses, the span is halved, resampled and
// fitted again (at most MAX_SPAN_HALVINGS deep; the last fit is kept). 0, or -1.
int fit_uv_span(const uv_fit_context& fit, const std::vector<double>& params,
                const std::vector<double>& points, int depth, std::vector<double>& knots,
                std::vector<double>& poles)
{
    const int n = (int)params.size();
    span_fit span;
    std::vector<double> fit_params;
    const int result = fit_span(points.data(), n, fit.samples, fit.tol, &span, fit_params);
    if (result != 0)
        return result < 0 ? -1 : 0;
    bool within = true;
    if (depth < MAX_SPAN_HALVINGS) {
        std::vector<double> mid_params((size_t)n - 1), mid_points;
        for (int i = 0; i + 1 < n; i++)
            mid_params[i] = 0.5 * (params[i] + params[i + 1]);
        if (sample_images(fit, mid_params, mid_points) != 0)
            return -1;
        for (int i = 0; i < n && within; i++) {
            within = distance_from_span(span, &points[(size_t)i * DIM], fit_params[i]) <= fit.tol;
            if (within && i + 1 < n)
                within = distance_from_span(span, &mid_points[(size_t)i * DIM],
                                            0.5 * (fit_params[i] + fit_params[i + 1])) <= fit.tol;
        }
    }
    if (within) {
        append_span(span, fit.tol, knots, poles);
        return 0;
    }
    const double a = params.front(), b = params.back(), m = 0.5 * (a + b);
    const double halves[2][2] = {{a, m}, {m, b}};
    for (const auto& half : halves) {
        const std::vector<double> half_params = span_sample_params(half, 2, fit.samples);
        std::vector<double> half_points;
        if (sample_images(fit, half_params, half_points) != 0 ||
            fit_uv_span(fit, half_params, half_points, depth + 1, knots, poles) != 0)
            return -1;
    }
    return 0;
}
}  // namespace

bool iso_line_on_collapsed_side(double value, double low, double high, int code)
{
    return (std::fabs(value - low) < ON_COLLAPSED_SIDE && (code == 1 || code == 3)) ||
           (std::fabs(value - high) < ON_COLLAPSED_SIDE && (code == 2 || code == 3));
}

int iso_uv_pcurve_to_3d(const pcurve* uv_curve, const psurface* surface, pcurve** out)
{
    int kind = 0;
    double value = 0.0, start = 0.0, end = 0.0;
    pcurve_iso_direction(uv_curve, &kind, &value, &start, &end);
    if (kind == 0)
        return -1;
    psurface* source = (psurface*)surface;
    psurface* work = copy_psurface(&source);
    if (!work)
        return -1;
    int uflags = 0, vflags = 0;
    double box[4];
    get_psurface_degeneracy(work, &uflags, &vflags, box);
    const bool backwards = start > end;
    const double low = std::min(start, end), high = std::max(start, end);
    int result = 0;
    if (kind == 1) {
        if (iso_line_on_collapsed_side(value, box[0], box[2], uflags))
            result = 1;
        else if (trim_psurface_v_range(work, low, high) != 0)
            result = -1;
    } else {
        if (iso_line_on_collapsed_side(value, box[1], box[3], vflags))
            result = 1;
        else if (trim_psurface_u_range(work, low, high) != 0)
            result = -1;
    }
    pcurve* iso = nullptr;
    if (result == 0 && get_nsurface_iso_pcurve(work, kind, value, 0, &iso) != 0)
        result = -1;
    free_psurface(&work);
    if (result != 0)
        return result;
    if (backwards)
        reverse_pcurve(&iso);
    *out = iso;
    return 0;
}

int get_uv_fit_breaks(const pcurve* uv_curve, int* count, double** breaks)
{
    *count = 0;
    *breaks = nullptr;
    const int nknots = uv_curve->npoints + uv_curve->degree - 1;
    if (!uv_curve->knots || nknots < 2)
        return -1;
    int ndistinct = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(uv_curve->knots, nknots, &ndistinct, &values, &mults);
    std::free(mults);
    if (!values || ndistinct < 2) {
        std::free(values);
        return -1;
    }
    const bool halve = HALVING_KNOT_RATIO * ndistinct < nknots &&
                       uv_curve->degree >= HALVING_MIN_DEGREE;
    if (!halve) {
        *count = ndistinct;
        *breaks = values;
        return 0;
    }
    double* halved = (double*)gco_malloc(sizeof(double) * (size_t)(2 * ndistinct - 1));
    if (!halved) {
        std::free(values);
        return -1;
    }
    for (int i = 0; i < ndistinct; i++) {
        halved[2 * i] = values[i];
        if (i + 1 < ndistinct)
            halved[2 * i + 1] = 0.5 * (values[i] + values[i + 1]);
    }
    std::free(values);
    *count = 2 * ndistinct - 1;
    *breaks = halved;
    return 0;
}

int uv_fit_samples_per_span(const pcurve* uv_curve, const gco_data* surface)
{
    if (!surface->header || surface->header->type != GCO_PSURFACE || !surface->data)
        return SAMPLES_PER_DEGREE * uv_curve->degree + SAMPLES_NON_PSURFACE;
    const psurface* s = (const psurface*)surface->data;
    int samples = SAMPLES_PER_DEGREE * (uv_curve->degree + s->degree_u + s->degree_v) + 2;
    // A straight uv line has no knots of its own to follow the surface's spans: sample it
    // as densely as the surface's net.
    if (uv_curve->degree == 1 && uv_curve->npoints == 2)
        samples = std::max(samples, SAMPLES_PER_DEGREE * std::max<int>(s->ncols, s->nrows));
    return samples;
}

int fit_3d_curve_from_uv_pcurve(const pcurve* uv_curve, gco_data* surface, double tol,
                                pcurve** out)
{
    if (!uv_curve || !surface || !surface->header || !surface->data)
        return -1;
    int nbreaks = 0;
    double* breaks = nullptr;
    if (get_uv_fit_breaks(uv_curve, &nbreaks, &breaks) != 0)
        return -1;
    uv_fit_context fit = {uv_curve, surface, tol, uv_fit_samples_per_span(uv_curve, surface),
                          {0.0, 0.0, 0.0}};
    const std::vector<double> params = span_sample_params(breaks, nbreaks, fit.samples);
    std::free(breaks);
    const int spans = nbreaks - 1;
    const int n = (int)params.size();

    std::vector<double> points;
    if (sample_images(fit, params, points) != 0)
        return -1;
    bool one_point = true;
    for (int i = 1; i < n && one_point; i++)
        for (int k = 0; k < DIM; k++)
            if (std::fabs(points[(size_t)i * DIM + k] - points[k]) > tol)
                one_point = false;
    if (one_point)
        return 1;

    // Points relative to the first image, which becomes the curve's origin.
    for (int k = 0; k < DIM; k++)
        fit.origin[k] = points[k];
    for (int i = n - 1; i >= 0; i--)
        for (int k = 0; k < DIM; k++)
            points[(size_t)i * DIM + k] -= fit.origin[k];

    std::vector<double> knots, poles;
    for (int j = 0; j < spans; j++) {
        const size_t first = (size_t)j * fit.samples;
        const std::vector<double> span_params(params.begin() + first,
                                              params.begin() + first + fit.samples + 1);
        const std::vector<double> span_points(points.begin() + first * DIM,
                                              points.begin() + (first + fit.samples + 1) * DIM);
        if (fit_uv_span(fit, span_params, span_points, 0, knots, poles) != 0)
            return -1;
    }
    if (poles.empty())
        return 1;

    const int npoles = (int)poles.size() / DIM;
    if (npoles > MAX_PCURVE_POLES)
        return -1;
    std::vector<double> poles4((size_t)npoles * 4);
    for (int i = 0; i < npoles; i++) {
        for (int k = 0; k < DIM; k++)
            poles4[(size_t)i * 4 + k] = poles[(size_t)i * DIM + k];
        poles4[(size_t)i * 4 + 3] = 1.0;
    }
    const double extents[2] = {knots.front(), knots.back()};
    pcurve* c = create_pcurve(PCURVE_NURBS, FIT_DEGREE, npoles, poles4.data(), knots.data(),
                              fit.origin, 0, extents, 0, 0, 0, IGES_FITTED_CURVE, 0);
    if (!c)
        return -1;
    *out = c;
    return 0;
}
