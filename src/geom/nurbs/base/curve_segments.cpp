// Chord segment counts and polyline sample points of conics, line strings and pcurves.
#include "geom/nurbs/base/curve_segments.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/facet_spans.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/eval/base/string_eval.h"
#include "model/curve_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The longest and the shortest-sweep arc steps: 3.14159 / 6 and 3.14159 / 12 as the counts
// have always used them (not pi / 6 and pi / 12).
const double MAX_ARC_STEP = 3.14159 / 6;
const double SHORT_SWEEP = 3.14159 / 12;
// The half turn as the ellipse rule tests it, on its two sides.
const double HALF_TURN_LOW = 3.14159;
const double HALF_TURN_HIGH = 3.1416;
// A pcurve's distribution total is rounded up after this allowance.
const double PCURVE_COUNT_ALLOWANCE = 0.01;
// Largest segment count a conic is given (a circle of 1 km at a chord tolerance of a
// micrometre needs about 70,000).
const int MAX_STEP_COUNT = 1 << 17;
// Room of the distribution arrays per stored knot.
const int DISTRIBUTION_ROOM_PER_KNOT = 12;

double sweep(const conic* c)
{
    return std::fabs(c->end_angle - c->start_angle);
}

// ceil(x) as a count, saturating at MAX_STEP_COUNT (also for a value that is not a number),
// so that a sweep of absurd length never overflows the count.
int saturated_count(double x)
{
    const double n = std::ceil(x);
    return n < (double)MAX_STEP_COUNT ? (int)n : MAX_STEP_COUNT;
}

// Count of a sweep s at radius r with chord tolerance tol.
int arc_step_count(double s, double r, double tol)
{
    // A tolerance that is not positive bounds no chord: the largest step is taken.
    double step = MAX_ARC_STEP;
    if (tol > 0 && tol <= r)
        step = std::min(MAX_ARC_STEP, 2.0 * std::acos(1.0 - tol / r));
    const int n = saturated_count(s / step);
    if (s > SHORT_SWEEP && n < 3)
        return 3;
    return std::max(n, 2);
}

int step_count(double s, double step)
{
    return std::max(2, saturated_count(s / step));
}

typedef int (*conic_points_fn)(const conic*, int, const double*, int, double*);

void uniform_params(int n, double* params)
{
    const double inv = 1.0 / n;
    for (int i = 0; i <= n; i++)
        params[i] = i * inv;
}

int conic_nseg_points(conic_points_fn eval, const conic* c, int n, double* points, double* params)
{
    if (n < 1)
        return -1;
    uniform_params(n, params);
    return eval(c, n + 1, params, 1, points) == 0 ? 0 : -1;
}

// The curvature distribution of a pcurve: cumulative counts, parameters, flags and N.
struct distribution {
    std::vector<double> counts, params;
    std::vector<int> flags;
    int n = 0;
    int build(const pcurve* c)
    {
        if (check_pcurve_record(c) != 0)
            return -1;
        const size_t room = (size_t)DISTRIBUTION_ROOM_PER_KNOT * (c->degree + c->npoints - 1);
        counts.assign(room, 0.0);
        params.assign(room, 0.0);
        flags.assign(room, 0);
        return count_pcurve_span_points(c, counts.data(), params.data(), flags.data(), &n);
    }
};

} // namespace

int calc_arc_nsegs(const conic* c, double tol)
{
    return arc_step_count(sweep(c), c->hmajor, tol);
}

int calc_ellipse_nsegs(const conic* c, double tol)
{
    const double a = c->start_angle, b = c->end_angle;
    double r = c->hmajor;
    if (!(a * b <= 0.0) && !((b - HALF_TURN_LOW) * (HALF_TURN_HIGH - a) >= 0.0)) {
        const double t = std::fabs(std::cos(a)) > std::fabs(std::cos(b)) ? a : b;
        r = std::sqrt(std::pow(c->hmajor * std::cos(t), 2) + std::pow(c->hminor * std::sin(t), 2));
    }
    return arc_step_count(sweep(c), r, tol);
}

int calc_parabola_nsegs(const conic* c, double tol)
{
    const double k = std::fabs(2.0 / c->hmajor);
    return step_count(sweep(c), std::sqrt(8.0 * tol / k));
}

int calc_hyperbola_nsegs(const conic* c, double tol)
{
    const double a = c->start_angle, b = c->end_angle;
    double t = 0.0;
    if (!(a * b <= 0.0))
        t = std::fabs(b) > std::fabs(a) ? a : b;
    const double S = std::sin(t), C = std::cos(t);
    const double A = 2.0 * c->hminor * S / (C * C * C);
    const double B = -c->hmajor * (2.0 * S * S + C * C) / (C * C * C);
    return step_count(sweep(c), std::sqrt(8.0 * tol / std::sqrt(A * A + B * B)));
}

int calc_pcurve_nsegs(const pcurve* c, double tol)
{
    (void)tol;
    distribution d;
    if (d.build(c) != 0)
        return -1;
    return saturated_count(d.counts[(size_t)d.n] - PCURVE_COUNT_ALLOWANCE);
}

int eval_string_nseg_points(const string* s, int n, double* points, double* params)
{
    if (n < 1 || !s || s->nsections < 1 || s->sections[0].npoints < 2)
        return -1;
    uniform_params(n, params);
    return eval_string_line_points(s, n + 1, params, points) == 0 ? 0 : -1;
}

int eval_arc_nseg_points(const conic* c, int n, double* points, double* params)
{
    return conic_nseg_points(eval_arc_points, c, n, points, params);
}

int eval_ellipse_nseg_points(const conic* c, int n, double* points, double* params)
{
    return conic_nseg_points(eval_ellipse_points, c, n, points, params);
}

int eval_parabola_nseg_points(const conic* c, int n, double* points, double* params)
{
    return conic_nseg_points(eval_parabola_points, c, n, points, params);
}

int eval_hyperbola_nseg_points(const conic* c, int n, double* points, double* params)
{
    return conic_nseg_points(eval_hyperbola_points, c, n, points, params);
}

int eval_pcurve_nseg_points(const pcurve* c, int n, double* points, double* params)
{
    distribution d;
    if (n < 1 || d.build(c) != 0)
        return -1;
    rescale_spans_to_integer_steps(d.n / 4, (double)n, d.counts.data(), d.params.data(), c->degree,
                                   d.flags.data(), 2);
    resample_linear_at_integers(d.n, d.counts.data(), d.params.data(), n, params);
    if (eval_pcurve(c, n + 1, params, 0, points) != 0)
        return -1;
    const double p0 = params[0], span = params[n] - params[0];
    for (int i = 0; i <= n; i++)
        params[i] = span > 0.0 ? (params[i] - p0) / span : 0.0;
    return 0;
}
