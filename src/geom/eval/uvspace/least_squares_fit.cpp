// Least-squares fitting of point runs by Bezier segments and cubic B-splines: the chord
// parameters, the fixed-end Bezier fit and its parameter correction, the break thinning that
// keeps the B-spline system well posed, knot vectors from breaks and the B-spline fit.
#include "geom/eval/uvspace/least_squares_fit.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/vector_ops.h"
#include "model/gco_alloc.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A chord whose squared length is at most this counts as a point: the deviation is then the
// distance from the chord's start.
const double TINY_SQUARED_CHORD = 1e-11;
// Moved breaks land on a grid of 1 / BREAK_GRID of the parameter range.
const double BREAK_GRID = 100.0;
// Guards the integer part of BREAK_GRID x + 1 against x x BREAK_GRID falling just below a
// whole number in floating point (0.29 x 100 = 28.999..), which would put the break onto the
// parameter instead of just above it.
const double GRID_ROUNDING = 1e-9;
// A Bezier derivative with a squared length at most this gives no Newton step.
const double TINY_SQUARED_DERIV = 1e-30;

double distance_nd(const double* a, const double* b, int d)
{
    double s = 0.0;
    for (int k = 0; k < d; k++)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}

// Distance of P(i) from the chord P(i-1) P(i+1), measured from the foot of P(i)'s projection.
double chord_deviation(const double* prev, const double* at, const double* next, int d)
{
    double d1d2 = 0.0, d2d2 = 0.0;
    for (int k = 0; k < d; k++) {
        const double d1 = at[k] - prev[k], d2 = next[k] - prev[k];
        d1d2 += d1 * d2;
        d2d2 += d2 * d2;
    }
    const double s = d2d2 <= TINY_SQUARED_CHORD ? 1.0 : d1d2 / d2d2;
    double e = 0.0;
    for (int k = 0; k < d; k++) {
        const double r = (at[k] - prev[k]) - s * (next[k] - prev[k]);
        e += r * r;
    }
    return std::sqrt(e);
}

// Index of the first parameter above value, or n.
int first_param_above(int n, const double* params, double value)
{
    return (int)(std::upper_bound(params, params + n, value) - params);
}
}  // namespace

void chord_params_with_deviation(int n, const double* points, int d, double* params)
{
    if (n < 1)
        return;
    params[0] = 0.0;
    if (n == 1)
        return;
    std::vector<double> dev((size_t)n, 0.0);
    for (int i = 1; i < n - 1; i++)
        dev[i] = chord_deviation(&points[(i - 1) * d], &points[i * d], &points[(i + 1) * d], d);
    for (int i = 1; i < n - 1; i++) {
        const double own_weight = i == 1 ? 2.0 : 1.0;
        params[i] = params[i - 1] + distance_nd(&points[i * d], &points[(i - 1) * d], d) +
                    own_weight * dev[i] + dev[i - 1];
    }
    params[n - 1] = params[n - 2] + distance_nd(&points[(n - 1) * d], &points[(n - 2) * d], d) +
                    2.0 * dev[n - 2];
}

void bezier_fit_normal_matrix(int n, const double* params, int c, double* matrix, double* tpow,
                              double* upow)
{
    build_bernstein_rows(n, params, c, 1, c - 2, matrix, tpow, upow);
}

int fit_bezier_poles_fixed_ends(const double* points, int n, const double* params, int d, int c,
                                double* poles)
{
    if (c <= 1 || n < 1)
        return -1;
    for (int k = 0; k < d; k++) {
        poles[k] = points[k];
        poles[(c - 1) * d + k] = points[(n - 1) * d + k];
    }
    if (c == 2)
        return 0;
    if (n < c)
        return -1;
    std::vector<double> matrix((size_t)(c - 2) * c), tpow((size_t)n * c), upow((size_t)n * c);
    bezier_fit_normal_matrix(n, params, c, matrix.data(), tpow.data(), upow.data());
    return solve_bezier_inner_poles(points, n, d, c, 1, matrix.data(), tpow.data(), upow.data(),
                                    poles);
}

void correct_fit_params_bezier(const double* poles, int c, int n, const double* points, int d,
                               double* params, double* max_correction, double* max_sq_error)
{
    std::vector<double> at((size_t)2 * d);
    double largest_step = 0.0, largest_sq_error = 0.0;
    for (int i = 0; i < n; i++) {
        eval_bezier_point_deriv(poles, c - 1, d, params[i], at.data());
        double e_dot_d = 0.0, d_dot_d = 0.0, e_dot_e = 0.0;
        for (int k = 0; k < d; k++) {
            const double e = points[i * d + k] - at[k];
            e_dot_d += e * at[d + k];
            d_dot_d += at[d + k] * at[d + k];
            e_dot_e += e * e;
        }
        largest_sq_error = std::max(largest_sq_error, e_dot_e);
        if (d_dot_d <= TINY_SQUARED_DERIV)
            continue;
        const double step = e_dot_d / d_dot_d;
        largest_step = std::max(largest_step, step);
        const double moved = params[i] + step;
        // The parameters stay strictly increasing: a step never reaches a neighbour.
        if ((step > 0.0 && i < n - 1 && moved < params[i + 1]) ||
            (step < 0.0 && i > 0 && moved > params[i - 1]))
            params[i] = moved;
    }
    *max_correction = largest_step;
    *max_sq_error = largest_sq_error;
}

void adjust_fit_knots_to_params(int* count, double* breaks, int n, const double* params)
{
    std::vector<double> b(breaks, breaks + *count);
    if (b.size() < 2 || n < 1)
        return;

    // 1. A break with no parameter between its neighbours goes; the left neighbour is the last
    // break kept, and the parameter search only moves forward.
    std::vector<double> kept(1, b.front());
    int j = 0;
    for (size_t k = 1; k + 1 < b.size(); k++) {
        while (j < n && params[j] <= kept.back())
            j++;
        if (j < n && params[j] < b[k + 1])
            kept.push_back(b[k]);
    }
    kept.push_back(b.back());
    b.swap(kept);

    // 2. A span without data has its end moved just above the next parameter (on the grid),
    // its start half as far; breaks overtaken by the moved end go.
    for (size_t k = 1; k + 1 < b.size(); k++) {
        const int next = first_param_above(n, params, b[k - 1]);
        if (next < n && params[next] < b[k])
            continue;
        const int at_or_beyond = (int)(std::lower_bound(params, params + n, b[k]) - params);
        const double x = at_or_beyond < n ? params[at_or_beyond] : 1.0;
        const double cell = std::floor(BREAK_GRID * x + 1.0 + GRID_ROUNDING);
        if (cell > BREAK_GRID) {
            b[k] = 1.0;
            b.resize(k + 1);
            break;
        }
        const double moved = cell / BREAK_GRID, shift = moved - b[k];
        b[k] = moved;
        if (k > 1)
            b[k - 1] += 0.5 * shift;
        size_t keep_from = k + 1;
        while (keep_from < b.size() && b[keep_from] <= moved)
            keep_from++;
        b.erase(b.begin() + (k + 1), b.begin() + keep_from);
    }

    // 3. The last span must hold an interior parameter: breaks beyond the last but one
    // parameter go.
    while (n >= 2 && b.size() > 2 && b[b.size() - 2] > params[n - 2])
        b.erase(b.end() - 2);

    // 4. No more breaks than interior points: the break between the closest neighbours goes.
    while (b.size() > 2 && (int)b.size() > n - 2) {
        size_t worst = 1;
        for (size_t k = 2; k + 1 < b.size(); k++)
            if (b[k + 1] - b[k - 1] < b[worst + 1] - b[worst - 1])
                worst = k;
        b.erase(b.begin() + worst);
    }
    std::copy(b.begin(), b.end(), breaks);
    *count = (int)b.size();
}

int make_knot_vector_from_breaks(int count, const double* breaks, int end_mult,
                                 int interior_mult, int* nknots, double** knots)
{
    *nknots = 0;
    *knots = nullptr;
    const int total = interior_mult * (count - 2) + 2 * end_mult;
    double* out = (double*)gco_malloc(sizeof(double) * (size_t)std::max(total, 1));
    if (!out)
        return -1;
    int at = 0;
    for (int i = 0; i < count; i++) {
        const int copies = (i == 0 || i == count - 1) ? end_mult : interior_mult;
        for (int r = 0; r < copies; r++)
            out[at++] = breaks[i];
    }
    *nknots = at;
    *knots = out;
    return 0;
}

int fit_bspline_poles_least_squares(int n, const double* points, const double* params,
                                    int degree, int d, int nknots, const double* knots,
                                    int npoles, double* poles)
{
    const int c = npoles;
    if (c < 2 || c != nknots - degree + 1 || n < 2)
        return -1;
    // Normal matrix of the inner poles from the non-zero basis values of each interior point;
    // rows 0 and c - 1 pin the end poles to the end points.
    std::vector<double> normal((size_t)c * c, 0.0), rhs((size_t)c * d, 0.0);
    std::vector<double> basis((size_t)degree + 1);
    for (int i = 1; i < n - 1; i++) {
        int first = 0;
        if (eval_bspline_basis(nknots, degree, knots, params[i], 0, basis.data(), &first) != 0)
            return -1;
        for (int a = 0; a <= degree; a++) {
            const int row = first + a;
            if (row <= 0 || row >= c - 1)
                continue;
            for (int b = 0; b <= degree; b++)
                normal[(size_t)row * c + first + b] += basis[a] * basis[b];
            for (int k = 0; k < d; k++)
                rhs[(size_t)row * d + k] += basis[a] * points[i * d + k];
        }
    }
    normal[0] = 1.0;
    normal[(size_t)c * c - 1] = 1.0;
    for (int k = 0; k < d; k++) {
        rhs[k] = points[k];
        rhs[(size_t)(c - 1) * d + k] = points[(n - 1) * d + k];
    }
    std::vector<double> system((size_t)c * (c + 1)), x((size_t)c);
    for (int k = 0; k < d; k++) {
        for (int r = 0; r < c; r++) {
            std::copy(&normal[(size_t)r * c], &normal[(size_t)r * c] + c, &system[(size_t)r * (c + 1)]);
            system[(size_t)r * (c + 1) + c] = rhs[(size_t)r * d + k];
        }
        if (solve_linear_system(system.data(), c, x.data()) != 0)
            return -1;
        for (int r = 0; r < c; r++)
            poles[r * d + k] = x[r];
    }
    return 0;
}
