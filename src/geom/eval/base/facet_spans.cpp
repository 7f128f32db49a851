// Facet step counts along pcurves. In each knot span the allowed parameter step is sampled at
// the quarter points: the step whose chord deviates by `facet_tol` from the curve (from the
// normal part of the second derivative) or, where the tangent turns fast, the step that
// turns it by half a radian. A quarter needs its length over the mean step; span ends where
// the curve may have a corner become breakpoints with whole counts, and quarters much sparser
// than their neighbours are filled up a little so that the spacing changes gradually.
#include "geom/eval/base/facet_spans.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/ogl_fsurf.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int QUARTERS = 4;
// Below this squared speed the second derivative is taken whole as the normal part.
const double MIN_SPEED2 = 1e-8;
// Chord deviation of a parameter step s under normal acceleration K: |K| s^2 / 8.
const double CHORD_FACTOR = 8.0;
// Tangent turning: tests only above this product of squared speeds, steps only above this
// angle (radians); the step turns the tangent by half a radian.
const double MIN_TURN_SPEED4 = 1e-13;
const double MIN_TURN_ANGLE = .01;
const double TURN_STEP = 0.5;
// A breakpoint count is rounded up from its count less this fraction of the span's count.
const double BREAK_ROUNDING = .01;
// Smoothing: a quarter whose density is below this fraction of its neighbour's is raised
// toward it, by at most to this count.
const double SMOOTH_RATIO = .75;
const double SMOOTH_CAP = 1.5;

// Allowed parameter step at one sample from the first and second derivative; g is the
// length of the whole range (the step where the chord test never bites).
double chord_step(const double* d1, const double* d2, double g)
{
    double s2 = dot3(d1, d1), k[3];
    double f = s2 < MIN_SPEED2 ? 0.0 : dot3(d1, d2) / s2;
    for (int c = 0; c < 3; c++)
        k[c] = d2[c] - f * d1[c];
    double kk = std::sqrt(dot3(k, k));
    if (kk * g * g / CHORD_FACTOR > facet_tol)
        return std::sqrt(CHORD_FACTOR * facet_tol / kk);
    return g;
}

// Angle between two tangents, or -1 when either is too short to tell or they are parallel.
double turning_angle(const double* a, const double* b)
{
    double aa = dot3(a, a), bb = dot3(b, b);
    if (aa * bb <= MIN_TURN_SPEED4)
        return -1.0;
    double x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double sine = std::sqrt(dot3(x, x));
    if (sine == 0.0)
        return -1.0;
    return std::atan2(sine, dot3(a, b));
}

// Raises quarters that are much sparser than the quarter before them (forward) or after them
// (backward); a raise moves every later (forward) or earlier (backward) count with it.
void smooth_counts(double* counts, const double* params, const int* flags, int n)
{
    if (n >= 2) {
        double prev_count = counts[1] - counts[0], prev_len = params[1] - params[0];
        for (int j = 2; j <= n; j++) {
            double u = counts[j] - counts[j - 1], w = params[j] - params[j - 1];
            double wanted = SMOOTH_RATIO * prev_count * w / prev_len;
            if (u / w < SMOOTH_RATIO * prev_count / prev_len && flags[j - 1] == 1 && u < SMOOTH_CAP) {
                double delta = std::min(SMOOTH_CAP, wanted) - u;
                for (int k = j; k <= n; k++)
                    counts[k] += delta;
                prev_count = wanted;
            } else {
                prev_count = u;
            }
            prev_len = w;
        }
    }
    double lowered = 0.0;
    if (n >= 2) {
        double next_count = counts[n] - counts[n - 1], next_len = params[n] - params[n - 1];
        for (int j = n - 2; j >= 0; j--) {
            double u = counts[j + 1] - counts[j], w = params[j + 1] - params[j];
            double wanted = SMOOTH_RATIO * next_count * w / next_len;
            if (u / w < SMOOTH_RATIO * next_count / next_len && flags[j + 1] == 1 && u < SMOOTH_CAP) {
                double delta = std::min(SMOOTH_CAP, wanted) - u;
                for (int k = 0; k <= j; k++)
                    counts[k] -= delta;
                lowered += delta;
                next_count = wanted;
            } else {
                next_count = u;
            }
            next_len = w;
        }
    }
    if (lowered > 0.0)
        for (int k = 0; k <= n; k++)
            counts[k] += lowered;
}

} // namespace

int count_pcurve_span_points(const pcurve* c, double* counts, double* params, int* flags,
                             int* n_out)
{
    const int p = c->degree, n = c->npoints;
    if (p < 1 || n < p + 1 || !(facet_tol > 0.0))
        return -1;
    const int nknots = n + p - 1;
    std::vector<double> knots((size_t)nknots), xyz((size_t)3 * n), weights((size_t)n, 1.0);
    double d, e;
    int rational = 0;
    if (c->form == 'n') {
        if (!c->knots)
            return -1;
        std::copy(c->knots, c->knots + nknots, knots.begin());
        rational = c->rational != 0;
        d = c->trim == 1 ? c->extents[0] : knots[0];
        e = c->trim == 1 ? c->extents[1] : knots[nknots - 1];
    } else if (c->form == 's' || c->form == 'z') {
        make_uniform_knot_vector(p, nknots, knots.data());
        d = 0.0;
        e = n - p;
    } else {
        return -1;
    }
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = c->points[i][k];
        if (rational)
            weights[i] = c->points[i][3];
    }
    const double g = e - d;
    const double h = KNOT_TOL_FRACTION * (knots[nknots - 1] - knots[0]);
    if (!(g > 0.0))
        return -1;

    std::vector<double> basis((size_t)3 * (p + 1));
    double derivs[5][9];
    int count = 0, last_break = 0;
    counts[0] = 0.0;
    params[0] = d;
    flags[0] = 0;
    double n0 = knots[0];
    for (int i = p; i <= n - 1; i++) {
        const double n1 = knots[i];
        if (!(n1 > n0 + h && n1 - h / 2 > d && n0 + h / 2 < e))
            continue;
        const double start = std::max(n0, d), end = std::min(n1, e), q = (end - start) / QUARTERS;
        // Every sample takes the basis of this span, so that a sample on a knot gets the
        // derivatives of the side the span lies on.
        double steps[QUARTERS + 1];
        for (int m = 0; m <= QUARTERS; m++) {
            double t = m == QUARTERS ? end : start + m * q;
            eval_bspline_basis_derivs(p, knots.data(), t, 2, i - p, basis.data());
            eval_rational_derivs(xyz.data(), weights.data(), p, rational, 3, 2, basis.data(), i - p, nullptr,
                                 derivs[m]);
            steps[m] = chord_step(derivs[m] + 3, derivs[m] + 6, g);
            if (m == 0)
                continue;
            double a = turning_angle(derivs[m - 1] + 3, derivs[m] + 3);
            if (a > MIN_TURN_ANGLE) {
                double t_turn = q * TURN_STEP / a;
                steps[m] = std::min(steps[m], t_turn);
                steps[m - 1] = std::min(steps[m - 1], t_turn);
            }
        }
        const double span_start_count = counts[count];
        for (int m = 0; m < QUARTERS; m++) {
            counts[count + 1] = counts[count] + 2.0 * q / (steps[m] + steps[m + 1]);
            params[count + 1] = m + 1 == QUARTERS ? end : start + (m + 1) * q;
            flags[count + 1] = 1;
            count++;
        }
        const bool smooth = p > 1 && i + 1 <= n - 1 && knots[i + 1] - knots[i] > h;
        if (!smooth) {
            // A breakpoint gets a whole count; the counts since the last one stretch to it.
            const double z = counts[count], base = counts[last_break];
            const double whole = std::ceil(z - BREAK_ROUNDING * (z - span_start_count));
            for (int k = last_break + 1; k <= count; k++)
                counts[k] = base + (counts[k] - base) * (whole - base) / (z - base);
            counts[count] = whole;
            flags[count] = 0;
            last_break = count;
        }
        n0 = n1;
    }
    if (count == 0)
        return -1;
    smooth_counts(counts, params, flags, count);
    *n_out = count;
    return 0;
}

void rescale_spans_to_integer_steps(int spans, double total, double* counts,
                                    const double* params, int degree, const int* flags,
                                    int mode)
{
    (void)params;
    const int last = QUARTERS * spans;
    int smooth = (mode == 1 && degree < 2) ? 0 : 1;
    for (int i = 0; i < spans; i++) {
        const int a = QUARTERS * i, b = a + QUARTERS;
        if (mode == 2)
            smooth = flags[b];
        const double e = counts[a], f = counts[b];
        if (!(counts[last] - e > 0.0) || !(f - e > 0.0))
            continue;
        double h = (total - e) / (counts[last] - e);
        double l = (f - e) * h;
        if (h > 1.0 && smooth == 0 && i != spans - 1) {
            // Stretching: a breakpoint goes up to a whole count, less half its last quarter.
            l = std::min(total, std::ceil(e + l - 0.5 * (f - counts[b - 1])) - e);
            h = l / (f - e);
        }
        for (int k = a + 1; k < b; k++)
            counts[k] = e + (counts[k] - e) * h;
        const double shift = l - (f - e);
        for (int k = b; k <= last; k++)
            counts[k] += shift;
    }
    if (spans > 0)
        counts[last] = total;
}

void resample_linear_at_integers(int n_in, const double* counts, const double* params,
                                 int n_out, double* out)
{
    out[0] = params[0];
    int a = 0;
    for (int i = 1; i < n_out; i++) {
        while (a < n_in - 1 && !(counts[a + 1] >= i))
            a++;
        const double span = counts[a + 1] - counts[a];
        out[i] = span > 0.0 ? params[a] + (i - counts[a]) / span * (params[a + 1] - params[a]) : params[a + 1];
    }
    out[n_out] = params[n_in];
}
