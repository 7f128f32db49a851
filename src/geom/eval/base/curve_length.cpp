// Curve lengths from points and tangents, and pcurve area sums.
#include "geom/eval/base/curve_length.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// Chords shorter than this have no length.
const double MIN_CHORD = 1e-6;
// Tangents this close to the chord direction give an arc factor of 1.
const double STRAIGHT_COS = 0.9999;
// Sample counts of the area sums.
const int AREA_SAMPLE_LIMIT_POLES = 167;
// Meets the formula used below the pole limit: 166 poles give 3 * 166 + 2 = 500 samples, so the
// count never exceeds this.
const int AREA_MAX_SAMPLES = 500;

// Ratio of arc to chord for a circular arc whose end tangent makes the angle acos(k) with the
// chord: angle / sin(angle). At 60 degrees, k = 0.5 and the factor is 1.0472 / 0.8660 = 1.209. u
// must already be of unit length; a tangent that cannot be normalised clears usable.
double arc_factor(const double* u, const double* tangent, bool* usable)
{
    double t[3] = {tangent[0], tangent[1], tangent[2]};
    *usable = normalise_vector(t) == 0;
    if (!*usable)
        return 1.0;
    double k = u[0] * t[0] + u[1] * t[1] + u[2] * t[2];
    // Near k = 1 or -1 the quotient below would divide by almost zero, and rounding could push k
    // outside the domain of acos.
    if (std::fabs(k) >= STRAIGHT_COS)
        return 1.0;
    return std::acos(k) / std::sqrt(1.0 - k * k);
}

// Appends n equal steps from a to b (b included, a not).
void add_steps(std::vector<double>& params, double a, double b, int n)
{
    // The last step stores b itself rather than a computed value, so the next span starts exactly
    // on the knot.
    for (int k = 1; k <= n; k++)
        params.push_back(k == n ? b : a + (b - a) * k / n);
}

// Steps no longer than 1/v of the reference span: length 0.5 with span 1 and v = 4 gives 2 + 1 =
// 3. The added one guarantees at least one step; span must not be zero.
int steps_for(double length, double span, int v)
{
    return (int)(length / (span / v)) + 1;
}

// Takes native parameters in order and evaluates them in one call, so neighbouring steps share
// their common point. length is written only on success.
int sum_lengths(pcurve* c, const std::vector<double>& params, double* length)
{
    std::vector<double> pd(6 * params.size());
    if (eval_pcurve_points_derivs(c, (int)params.size(), params.data(), 0, pd.data()) != 0)
        return -1;
    double total = 0.0;
    for (size_t i = 1; i < params.size(); i++) {
        double l;
        estimate_arc_length_from_tangents(&pd[6 * (i - 1)], &pd[6 * i], &l);
        total += l;
    }
    *length = total;
    return 0;
}

// A pcurve stores npoints + degree - 1 knots, so 3 poles of degree 2 have 4. The returned array is
// copied and then freed here.
std::vector<double> distinct_knots(const pcurve* c)
{
    int n = 0;
    double* values = nullptr;
    get_distinct_knots(c->knots, c->npoints + c->degree - 1, c->degree, &n, &values);
    std::vector<double> t(values, values + n);
    free(values);
    return t;
}

} // namespace

void copy_vector3(const double* from, double* to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

void get_string_length(const string* s, double* length)
{
    double total = 0.0;
    // Only the first section counts; no section, or fewer than two points, gives 0.
    if (s->nsections >= 1) {
        const string_section& sec = s->sections[0];
        for (int i = 1; i < sec.npoints; i++) {
            double d[3] = {sec.points[i][0] - sec.points[i - 1][0], sec.points[i][1] - sec.points[i - 1][1],
                           sec.points[i][2] - sec.points[i - 1][2]};
            total += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        }
    }
    *length = total;
}

// Each end's arc factor is applied to half the chord, which is exact for a circular arc. A quarter
// circle of radius 1 has chord 1.4142 and both tangents at 45 degrees to it, so the factor is
// 1.1107 and the length 1.5708.
void estimate_arc_length_from_tangents(const double* s0, const double* s1, double* length)
{
    double u[3] = {s1[0] - s0[0], s1[1] - s0[1], s1[2] - s0[2]};
    double c = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Also protects the division by c below. A step that returns to its starting point counts as
    // 0, so the sampling must be fine enough to avoid one.
    if (c < MIN_CHORD) {
        *length = 0.0;
        return;
    }
    for (double& x : u)
        x /= c;
    bool ok0, ok1;
    double f0 = arc_factor(u, s0 + 3, &ok0);
    double f1 = arc_factor(u, s1 + 3, &ok1);
    if (ok0 && ok1)
        *length = 0.5 * c * f0 + 0.5 * c * f1;
    else if (ok0)
        *length = c * f0;
    else if (ok1)
        *length = c * f1;
    else
        *length = c;
}

int get_pcurve_length(pcurve* c, double* length)
{
    std::vector<double> t = distinct_knots(c);
    if (t.size() < 2)
        return -1;
    // Each knot span is cut into degree + 1 steps, so a cubic with two spans is sampled at 9
    // parameters.
    const int v = c->degree + 1;
    std::vector<double> params = {t[0]};
    for (size_t i = 1; i < t.size(); i++)
        add_steps(params, t[i - 1], t[i], v);
    return sum_lengths(c, params, length);
}

int get_pcurve_length_between(pcurve* c, const double* range, double* length)
{
    // The range may be given in either order.
    double a = std::fmin(range[0], range[1]), b = std::fmax(range[0], range[1]);
    std::vector<double> t = distinct_knots(c);
    const int g = (int)t.size();
    if (g < 2)
        return -1;
    const int v = c->degree + 1;
    std::vector<double> params = {a};
    // A range wholly outside the knots has no span of its own, so the nearest end span sets the
    // step size.
    if (b <= t[0]) {
        add_steps(params, a, b, steps_for(b - a, t[1] - t[0], v));
    } else if (a >= t[g - 1]) {
        add_steps(params, a, b, steps_for(b - a, t[g - 1] - t[g - 2], v));
    } else {
        // ia becomes the first knot strictly above a, and ib the last one strictly below b. With
        // knots 0, 1, 2, 3 and the range 0.5 to 2.5, ia = 1 and ib = 2.
        int ia = 0;
        while (ia < g && !(t[ia] > a))
            ia++;
        int ib = g - 1;
        if (!(b > t[g - 1]))
            while (ib > 0 && !(t[ib] < b))
                ib--;
        // No knot lies strictly inside the range, as for 1.2 to 1.8, where ia = 2 and ib = 1.
        // Since ib is at least 0 here, ia is at least 1 and t[ia - 1] exists.
        if (ib < ia) {
            add_steps(params, a, b, steps_for(b - a, t[ia] - t[ia - 1], v));
        } else {
            // Partial first span, whole spans, then partial last span. For 0.5 to 2.5 at degree 2
            // that is 2 + 3 + 2 steps. When a lies before the first knot, ia is 0 and the first
            // span sets the step size.
            double s = ia >= 1 ? t[ia] - t[ia - 1] : t[1] - t[0];
            add_steps(params, a, t[ia], steps_for(t[ia] - a, s, v));
            for (int k = ia + 1; k <= ib; k++)
                add_steps(params, t[k - 1], t[k], v);
            if (b > t[ib]) {
                double s2 = ib + 1 < g ? t[ib + 1] - t[ib] : t[g - 1] - t[g - 2];
                add_steps(params, t[ib], b, steps_for(b - t[ib], s2, v));
            }
        }
    }
    return sum_lengths(c, params, length);
}

int calc_conic_length(const conic* c, double* length)
{
    const double sweep = c->end_angle - c->start_angle;
    if (c->form == 'a') {
        *length = sweep * c->hmajor;
        return 0;
    }
    // About ten samples per unit of parameter: a sweep of 1.5708 gives 17. The added 2 keeps n - 1
    // from being zero at sweep 0.
    const int n = (int)(10.0 * sweep + 2.0);
    std::vector<double> params((size_t)n), pd((size_t)6 * n);
    for (int i = 0; i < n; i++)
        params[i] = c->start_angle + sweep * i / (n - 1);
    eval_conic_points_derivs(c, n, params.data(), 0, pd.data());
    double total = 0.0;
    for (int i = 1; i < n; i++) {
        double l;
        estimate_arc_length_from_tangents(&pd[6 * (i - 1)], &pd[6 * i], &l);
        total += l;
    }
    *length = total;
    return 0;
}

int calc_gco_curve_length(gco_data* entries, int gco_id, double* length)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_CONIC:
        return calc_conic_length((const conic*)e.data, length);
    case GCO_STRING:
        get_string_length((const string*)e.data, length);
        return 0;
    case GCO_PCURVE:
        return get_pcurve_length((pcurve*)e.data, length);
    case GCO_COMP_CRV:
        // Recurses through the members, which may be composite themselves.
        return get_comp_crv_length(entries, gco_id, length);
    default:
        return -1;
    }
}

// Trapezoid sum over the x and y coordinates without the factor 1/2, so the result is twice the
// signed area: x dy for mode 2, y dx for other modes. A segment from (0, 0) to (2, 1) adds 2 in
// mode 1, while the area under it is 1.
int integrate_pcurve_area(const pcurve* c, int mode, double* sum)
{
    const int n = c->npoints < AREA_SAMPLE_LIMIT_POLES ? 3 * c->npoints + 2 : AREA_MAX_SAMPLES;
    double start, end;
    get_pcurve_extents(c, &start, &end);
    std::vector<double> params((size_t)n), p((size_t)3 * n);
    for (int i = 0; i < n; i++)
        params[i] = start + (end - start) * i / (n - 1);
    // Pins the last sample to the exact end, which the rounded formula might miss.
    params[n - 1] = end;
    if (eval_pcurve_nurbs_points(c, n, params.data(), 0, p.data()) != 0)
        return -1;
    double s = 0.0;
    for (int i = 1; i < n; i++) {
        double x0 = p[3 * (i - 1)], y0 = p[3 * (i - 1) + 1], x1 = p[3 * i], y1 = p[3 * i + 1];
        s += (mode == 2) ? (y1 - y0) * (x0 + x1) : (x1 - x0) * (y0 + y1);
    }
    *sum = s;
    return 0;
}

int integrate_pcurve_area_dx(const pcurve* c, double* sum)
{
    return integrate_pcurve_area(c, 1, sum);
}

// Member senses play no part in the length. One failing member fails the whole curve and leaves
// length unwritten.
int get_comp_crv_length(gco_data* entries, int gco_id, double* length)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    if (!cc || cc->ncurves <= 0)
        return -1;
    double total = 0.0;
    for (int i = 0; i < cc->ncurves; i++) {
        double l;
        if (calc_gco_curve_length(entries, cc->curves[i], &l) != 0)
            return -1;
        total += l;
    }
    *length = total;
    return 0;
}
