// Degree elevation (Bezier extraction and elevation of every segment on homogeneous poles,
// then knot removal that checks its own error), constrained Bezier fitting and Bezier evaluation helpers, and the Bezier building
// blocks of degree reduction: power-basis conversion, polynomial refits of rational
// segments, the search for cubic pieces and patch interior poles from corner twists.
#include "geom/eval/base/bezier_tools.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/knot_removal.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/vector_ops.h"
#include "model/gco_alloc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const int HDIM = 4;   // homogeneous pole width
// Each knot removal of degree elevation may move the curve by this fraction of its size (the
// largest distance of a pole from the origin): a removal whose divisions by short spans lose
// more keeps its knot.
const double ELEVATION_REMOVAL_FRACTION = 1e-13;

// Samples of a rational segment for its polynomial refit, at i / (count - 1).
const int REFIT_SAMPLES = 15;
// A weight at or below this gives the end tangent without the weight ratio.
const double REFIT_MIN_WEIGHT = .001;

// The cubic split search walks a segment in STEPS steps of 1 / STEPS.
const int SPLIT_STEPS = 100;
const double SPLIT_STEP = 1.0 / SPLIT_STEPS;
// Coefficient vectors of the split search have three coordinates.
const int SPLIT_DIM = 3;

// n over k including 0 over 0 (binomial_coefficient gives 0 there).
double choose(int n, int k)
{
    return (k == 0 || k == n) ? 1.0 : binomial_coefficient(n, k);
}

// Largest distance of a Euclidean pole from the origin and the smallest weight over the
// homogeneous poles.
void measure_homogeneous_poles(const double* hpoles, int count, double* size, double* min_weight)
{
    *size = 0.0;
    *min_weight = count > 0 ? hpoles[3] : 0.0;
    for (int i = 0; i < count; i++) {
        const double* h = hpoles + (size_t)i * HDIM;
        *min_weight = std::min(*min_weight, h[3]);
        if (h[3] != 0.0)
            *size = std::max(*size, std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / std::fabs(h[3]));
    }
}

} // namespace

int elevate_bspline_lines_degree(int nlines, int npoints, const double* hpoles, int p,
                                 const double* knots, int t, int* new_npoints,
                                 double** new_hpoles, int* new_nknots, double** new_knots)
{
    const int n = npoints - 1;
    const int m = n + p + 1;
    const double* u = knots;
    const int ph = p + t;
    int nspans = 0;
    for (int i = p; i < m - p; i++) {
        if (u[i + 1] != u[i])
            nspans++;
        // A knot standing more than p times inside breaks the curve: its segments share no pole.
        if (i > p && i + p < m - p && u[i + p] == u[i])
            return -1;
    }
    // The end knots stand p + 1 times, so that the first and last span have length.
    if (nspans == 0 || nlines < 1 || u[p + 1] == u[p] || u[m - p - 1] == u[m - p])
        return -1;
    // Every segment in Bezier form with ph + 1 poles, neighbours sharing their end pole; the
    // knots of the last segment stand ph + 1 times until the next one follows.
    const int max_poles = nspans * ph + 1;
    const int max_knots = max_poles + ph + 1;
    const size_t stride = (size_t)max_poles * HDIM;
    double* qw = (double*)gco_malloc(sizeof(double) * stride * nlines);
    double* uh = (double*)gco_malloc(sizeof(double) * (size_t)max_knots);
    if (!qw || !uh) {
        free(qw);
        free(uh);
        return -1;
    }
    // The removals back to the continuity the curve had may each move it by this much.
    double size = 0.0, min_weight = 0.0;
    measure_homogeneous_poles(hpoles, nlines * npoints, &size, &min_weight);
    const double bound = ELEVATION_REMOVAL_FRACTION * size * min_weight;

    std::vector<double> bezalfs((size_t)(ph + 1) * (p + 1), 0.0);
    auto alf_at = [&bezalfs, p](int i, int j) -> double& { return bezalfs[(size_t)i * (p + 1) + j]; };
    alf_at(0, 0) = 1.0;
    alf_at(ph, p) = 1.0;
    for (int i = 1; i <= ph / 2; i++) {
        double inv = 1.0 / binomial_coefficient(ph, i);
        int mpi = std::min(p, i);
        for (int j = std::max(0, i - t); j <= mpi; j++)
            alf_at(i, j) = inv * binomial_coefficient(p, j) * binomial_coefficient(t, i - j);
    }
    for (int i = ph / 2 + 1; i <= ph - 1; i++) {
        int mpi = std::min(p, i);
        for (int j = std::max(0, i - t); j <= mpi; j++)
            alf_at(i, j) = alf_at(ph - i, p - j);
    }
    const size_t bstride = (size_t)(p + 1) * HDIM;
    std::vector<double> bpts(bstride * nlines), next_bpts(bstride * nlines), alfs((size_t)p + 1);
    for (int line = 0; line < nlines; line++)
        std::memcpy(&bpts[bstride * line], hpoles + (size_t)line * npoints * HDIM, sizeof(double) * bstride);

    int nq = 0, nk = 0, a = p, b = p + 1, joint_mul = 0;
    double ua = u[0];
    while (b < m) {
        const int i = b;
        while (b < m && u[b] == u[b + 1])
            b++;
        const int mul = b - i + 1;
        const double ub = u[b];
        const int r = p - mul;
        // Cut the segment at ub: insert it r times, keeping the poles the next segment starts with.
        for (int k = p; k > mul; k--)
            alfs[k - mul - 1] = (ub - ua) / (u[a + k] - ua);
        for (int line = 0; line < nlines; line++) {
            double* bp = &bpts[bstride * line];
            for (int j = 1; j <= r; j++) {
                const int s = mul + j;
                for (int k = p; k >= s; k--)
                    for (int c = 0; c < HDIM; c++)
                        bp[k * HDIM + c] = alfs[k - s] * bp[k * HDIM + c] + (1.0 - alfs[k - s]) * bp[(k - 1) * HDIM + c];
                std::memcpy(&next_bpts[bstride * line + (size_t)(r - j) * HDIM], bp + p * HDIM, sizeof(double) * HDIM);
            }
        }
        // The segment raised to degree ph, appended after the pole it shares.
        const int from = nq == 0 ? 0 : 1;
        for (int line = 0; line < nlines; line++) {
            const double* bp = &bpts[bstride * line];
            for (int e = from; e <= ph; e++) {
                double* eb = qw + stride * line + (size_t)(nq + e - from) * HDIM;
                std::fill(eb, eb + HDIM, 0.0);
                for (int j = std::max(0, e - t); j <= std::min(p, e); j++)
                    for (int c = 0; c < HDIM; c++)
                        eb[c] += alf_at(e, j) * bp[j * HDIM + c];
            }
        }
        if (nq == 0) {
            std::fill(uh, uh + ph + 1, ua);
            nk = ph + 1;
        } else {
            nk--;
        }
        nq += ph + 1 - from;
        std::fill(uh + nk, uh + nk + ph + 1, ub);
        nk += ph + 1;
        // Back to the continuity the curve had at ua where the removal keeps the shape.
        if (from == 1) {
            const int last_ua = nk - ph - 2;
            for (int k = 0, s = ph; k < p - joint_mul; k++, s--)
                if (!remove_knot_once_checked(qw, nlines, (int)stride, &nq, ph, uh, &nk, last_ua - k, s,
                                              size, bound))
                    break;
        }
        if (b < m) {
            for (int line = 0; line < nlines; line++) {
                double* bp = &bpts[bstride * line];
                std::memcpy(bp, &next_bpts[bstride * line], sizeof(double) * (size_t)std::max(r, 0) * HDIM);
                for (int j = std::max(r, 0); j <= p; j++)
                    std::memcpy(bp + j * HDIM, hpoles + ((size_t)line * npoints + b - p + j) * HDIM, sizeof(double) * HDIM);
            }
            a = b;
            b = b + 1;
            ua = ub;
            joint_mul = mul;
        }
    }
    for (int line = 1; line < nlines; line++)
        std::memmove(qw + (size_t)line * nq * HDIM, qw + stride * line, sizeof(double) * (size_t)nq * HDIM);
    *new_npoints = nq;
    *new_nknots = nk;
    *new_hpoles = qw;
    *new_knots = uh;
    return 0;
}

int elevate_bspline_curve_degree(int npoints, const double* hpoles, int p, const double* knots,
                                 int t, int* new_npoints, double** new_hpoles, int* new_nknots,
                                 double** new_knots)
{
    return elevate_bspline_lines_degree(1, npoints, hpoles, p, knots, t, new_npoints, new_hpoles,
                                        new_nknots, new_knots);
}

void build_bernstein_rows(int count, const double* params, int c, int first_row, int last_row,
                          double* rows, double* tpow, double* upow)
{
    const int n = c - 1;
    for (int i = 0; i < count; i++) {
        double t = params[i], s = 1.0 - t;
        tpow[i * c] = 1.0;
        upow[i * c] = 1.0;
        for (int k = 1; k < c; k++) {
            tpow[i * c + k] = tpow[i * c + k - 1] * t;
            upow[i * c + k] = upow[i * c + k - 1] * s;
        }
    }
    if (!rows)
        return;
    for (int j = first_row; j <= last_row; j++) {
        for (int k = 0; k <= n; k++) {
            double sum = 0.0;
            for (int i = 1; i < count - 1; i++)
                sum += tpow[i * c + j] * upow[i * c + n - j]
                       * binomial_coefficient(n, k) * tpow[i * c + k] * upow[i * c + n - k];
            rows[(j - first_row) * c + k] = sum;
        }
    }
}

void build_bernstein_matrix(int count, const double* params, int c, double* rows, double* tpow,
                            double* upow)
{
    build_bernstein_rows(count, params, c, 2, c - 3, rows, tpow, upow);
}

int solve_bezier_inner_poles(const double* samples, int count, int dim, int c, int fixed,
                             const double* rows, const double* tpow, const double* upow,
                             double* out)
{
    const int n = c - 1;
    const int unknowns = c - 2 * fixed;
    if (unknowns <= 0)
        return 0;
    std::vector<double> system((size_t)unknowns * (unknowns + 1)), x((size_t)unknowns);
    for (int d = 0; d < dim; d++) {
        for (int r = 0; r < unknowns; r++) {
            const int j = r + fixed;
            double rhs = 0.0;
            for (int i = 1; i < count - 1; i++)
                rhs += tpow[i * c + j] * upow[i * c + n - j] * samples[i * dim + d];
            // The fixed poles at both ends move to the right side.
            for (int kk = 0; kk < fixed; kk++) {
                rhs -= rows[r * c + kk] * out[kk * dim + d];
                rhs -= rows[r * c + n - kk] * out[(n - kk) * dim + d];
            }
            for (int q = 0; q < unknowns; q++)
                system[r * (unknowns + 1) + q] = rows[r * c + q + fixed];
            system[r * (unknowns + 1) + unknowns] = rhs;
        }
        if (solve_linear_system(system.data(), unknowns, x.data()) != 0)
            return -1;
        for (int q = 0; q < unknowns; q++)
            out[(q + fixed) * dim + d] = x[q];
    }
    return 0;
}

int fit_bezier_poles_with_end_tangents(const double* samples, int count, const double* params,
                                       const double* start_tangent, const double* end_tangent,
                                       int dim, int c, double* out)
{
    if (c <= 3)
        return -1;
    const int n = c - 1;
    for (int d = 0; d < dim; d++) {
        out[d] = samples[d];
        out[n * dim + d] = samples[(count - 1) * dim + d];
        out[dim + d] = out[d] + start_tangent[d] / n;
        out[(n - 1) * dim + d] = out[n * dim + d] - end_tangent[d] / n;
    }
    if (c == 4)
        return 0;
    if (count < c)
        return -1;
    std::vector<double> rows((size_t)(c - 4) * c), tpow((size_t)count * c), upow((size_t)count * c);
    build_bernstein_matrix(count, params, c, rows.data(), tpow.data(), upow.data());
    return solve_bezier_inner_poles(samples, count, dim, c, 2, rows.data(), tpow.data(),
                                    upow.data(), out);
}

void eval_bezier_point_deriv(const double* poles, int n, int dim, double t, double* out)
{
    std::vector<double> q(poles, poles + (size_t)(n + 1) * dim);
    if (n == 0) {
        for (int d = 0; d < dim; d++) {
            out[d] = q[d];
            out[dim + d] = 0.0;
        }
        return;
    }
    // Reduce to the two points of the last but one level; their difference gives the
    // derivative without dividing by t or 1 - t.
    for (int level = 1; level < n; level++)
        for (int j = 0; j <= n - level; j++)
            for (int d = 0; d < dim; d++)
                q[j * dim + d] += t * (q[(j + 1) * dim + d] - q[j * dim + d]);
    for (int d = 0; d < dim; d++) {
        double l = q[d], r = q[dim + d];
        out[d] = l + t * (r - l);
        out[dim + d] = n * (r - l);
    }
}

int calc_max_curve_deviation(const double* samples, int count, const double* params, int dim,
                             int npoles, const double* poles, double* result)
{
    double worst = 0.0;
    std::vector<double> pd((size_t)2 * dim);
    for (int i = 0; i < count; i++) {
        eval_bezier_point_deriv(poles, npoles - 1, dim, params[i], pd.data());
        double d2 = 0.0;
        for (int d = 0; d < dim; d++) {
            double e = pd[d] - samples[i * dim + d];
            d2 += e * e;
        }
        worst = std::max(worst, d2);
    }
    *result = std::sqrt(worst);
    return 0;
}

void bezier_to_power_basis(const double* poles, int p, int d, double* coeffs)
{
    for (int i = 0; i <= p; i++) {
        double outer = choose(p, i);
        for (int c = 0; c < d; c++) {
            double sum = 0.0;
            for (int k = 0; k <= i; k++) {
                double sign = ((i - k) % 2 == 0) ? 1.0 : -1.0;
                sum += sign * choose(i, k) * poles[k * d + c];
            }
            coeffs[i * d + c] = outer * sum;
        }
    }
}

int approximate_rational_bezier(const double* poles, const double* weights, int p, int d, int q,
                                double* out)
{
    if (q < 3 || p < 1)
        return -1;
    const int hd = d + 1;
    std::vector<double> hpoles((size_t)(p + 1) * hd);
    for (int i = 0; i <= p; i++) {
        for (int c = 0; c < d; c++)
            hpoles[i * hd + c] = weights[i] * poles[i * d + c];
        hpoles[i * hd + d] = weights[i];
    }
    // The end tangents of the rational segment: the weight ratio scales the polygon leg.
    std::vector<double> t0((size_t)d), t1((size_t)d);
    double r0 = weights[0] > REFIT_MIN_WEIGHT ? weights[1] / weights[0] : 1.0;
    double r1 = weights[p] > REFIT_MIN_WEIGHT ? weights[p - 1] / weights[p] : 1.0;
    for (int c = 0; c < d; c++) {
        t0[c] = p * r0 * (poles[d + c] - poles[c]);
        t1[c] = p * r1 * (poles[p * d + c] - poles[(p - 1) * d + c]);
    }
    std::vector<double> samples((size_t)REFIT_SAMPLES * d), params(REFIT_SAMPLES);
    for (int i = 0; i < REFIT_SAMPLES; i++) {
        params[i] = (double)i / (REFIT_SAMPLES - 1);
        eval_rational_bezier_decasteljau(hpoles.data(), d, p, params[i], &samples[(size_t)i * d]);
    }
    return fit_bezier_poles_with_end_tangents(samples.data(), REFIT_SAMPLES, params.data(),
                                              t0.data(), t1.data(), d, q + 1, out);
}

int refit_rational_bezier_polynomial(const double* poles, const double* weights, int p, int d,
                                     int q, double* coeffs)
{
    if (q < 3)
        return -1;
    std::vector<double> fitted((size_t)(q + 1) * d);
    int result = approximate_rational_bezier(poles, weights, p, d, q, fitted.data());
    bezier_to_power_basis(fitted.data(), q, d, coeffs);
    return result;
}

namespace {

// Length of the part of a power-basis row of degree p that a cubic cannot hold, at t.
double cubic_tail_at(const double* row, int p, double t)
{
    double sum[SPLIT_DIM] = {0.0, 0.0, 0.0};
    double tp = t * t * t;
    for (int i = 4; i <= p; i++) {
        tp *= t;
        for (int c = 0; c < SPLIT_DIM; c++)
            sum[c] += row[i * SPLIT_DIM + c] * tp;
    }
    return std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
}

// Re-expands a power-basis row of degree p about t (Taylor coefficients at t).
void expand_row_about(double* row, int p, double t)
{
    std::vector<double> next((size_t)(p + 1) * SPLIT_DIM, 0.0);
    for (int k = 0; k <= p; k++)
        for (int i = k; i <= p; i++) {
            double f = choose(i, k) * std::pow(t, i - k);
            for (int c = 0; c < SPLIT_DIM; c++)
                next[k * SPLIT_DIM + c] += f * row[i * SPLIT_DIM + c];
        }
    std::copy(next.begin(), next.end(), row);
}

} // namespace

void find_bezier_rows_cubic_splits(const double* rows, int row_count, int p, double tol,
                                   int* split_count, double* splits)
{
    int steps[SPLIT_STEPS + 2];
    int k = 0;
    steps[k++] = 0;
    if (p <= 3 || row_count <= 0) {
        splits[0] = 0.0;
        splits[1] = 1.0;
        *split_count = 2;
        return;
    }
    const int stride = (p + 1) * SPLIT_DIM;
    std::vector<double> work(rows, rows + (size_t)row_count * stride);
    auto any_row_exceeds = [&](double t) {
        for (int r = 0; r < row_count; r++)
            if (cubic_tail_at(&work[(size_t)r * stride], p, t) > tol)
                return true;
        return false;
    };
    int last = 0;
    for (int step = 1; step <= SPLIT_STEPS; step++) {
        if (!any_row_exceeds((step - last) * SPLIT_STEP))
            continue;
        // Cut at the last step that was still within the bound, unless that is the cut
        // itself: a piece is never shorter than one step.
        if (step > last + 1)
            step--;
        double t = (step - last) * SPLIT_STEP;
        for (int r = 0; r < row_count; r++)
            expand_row_about(&work[(size_t)r * stride], p, t);
        last = step;
        steps[k++] = step;
    }
    if (k == 1) {
        steps[k++] = SPLIT_STEPS;
    } else {
        const int cut = steps[k - 1], before = steps[k - 2];
        if (cut >= SPLIT_STEPS - 1) {
            steps[k - 1] = SPLIT_STEPS;
        } else if (SPLIT_STEPS + 1 - cut > cut - before) {
            steps[k++] = SPLIT_STEPS;
        } else {
            // The tail is shorter than the piece before it: move the last cut back toward
            // the middle of the two while the estimated error of the longer tail (its own
            // end error plus the error over the distance moved) stays within tol.
            std::vector<double> end_error((size_t)row_count);
            for (int r = 0; r < row_count; r++)
                end_error[r] = cubic_tail_at(&work[(size_t)r * stride], p, (SPLIT_STEPS - cut) * SPLIT_STEP);
            const int lowest = std::min((SPLIT_STEPS + before) / 2, cut - 1);
            int moved = lowest;
            for (int c = cut - 1; c >= lowest; c--) {
                double t = (cut - c) * SPLIT_STEP;
                bool exceeds = false;
                for (int r = 0; r < row_count && !exceeds; r++)
                    exceeds = end_error[r] + cubic_tail_at(&work[(size_t)r * stride], p, t) > tol;
                if (exceeds) {
                    moved = c + 1;
                    break;
                }
            }
            steps[k - 1] = moved;
            steps[k++] = SPLIT_STEPS;
        }
    }
    for (int i = 0; i < k; i++)
        splits[i] = steps[i] * SPLIT_STEP;
    *split_count = k;
}

void find_bezier_cubic_splits(const double* poles, int m, double tol, int dim, int* split_count,
                              double* splits)
{
    const int p = m - 1;
    if (p <= 3 || dim < 1 || dim > SPLIT_DIM) {
        splits[0] = 0.0;
        splits[1] = 1.0;
        *split_count = 2;
        return;
    }
    // One coefficient row of three coordinates (missing ones zero).
    std::vector<double> coeffs((size_t)m * dim), row((size_t)m * SPLIT_DIM, 0.0);
    bezier_to_power_basis(poles, p, dim, coeffs.data());
    for (int i = 0; i < m; i++)
        for (int c = 0; c < dim; c++)
            row[(size_t)i * SPLIT_DIM + c] = coeffs[(size_t)i * dim + c];
    // A single segment allows its higher terms twice the tolerance before a cut.
    find_bezier_rows_cubic_splits(row.data(), 1, p, 2.0 * tol, split_count, splits);
}

int set_patch_interior_poles(double** pole_rows, int first_row, int first_col,
                             const double* twists, int patch_row, int patch_col, double du,
                             double dv, int degree_u, int degree_v, int patch_columns)
{
    const bool bicubic = degree_u == 3 && degree_v == 3;
    if (!bicubic && !(degree_u == 2 && degree_v == 3) && !(degree_u == 3 && degree_v == 2))
        return -1;
    // A patch of v degree 2 is the transpose of one of u degree 2: rows and columns (and the
    // corner twists) swap roles, and the same estimates apply.
    const bool transposed = !bicubic && degree_u != 2;
    auto P = [&](int r, int c) -> double* {
        if (transposed)
            std::swap(r, c);
        return pole_rows[first_row + r] + 3 * (first_col + c);
    };
    auto T = [&](int i, int j) -> const double* {
        if (transposed)
            std::swap(i, j);
        return twists + 3 * ((patch_row + i) * (patch_columns + 1) + patch_col + j);
    };
    const double k = du * dv;
    // One estimate of an interior pole from a corner: the parallelogram of the corner pole
    // and its two boundary neighbours, corrected by the corner twist.
    auto estimate = [&](const double* a, const double* b, const double* corner, const double* twist,
                        double sign, double factor, double* out) {
        for (int c = 0; c < 3; c++)
            out[c] = a[c] + b[c] - corner[c] + sign * twist[c] * k / factor;
    };
    auto average_into = [](double* dst, const double* e1, const double* e2) {
        for (int c = 0; c < 3; c++)
            dst[c] = 0.5 * (e1[c] + e2[c]);
    };
    double e1[3], e2[3];
    if (bicubic) {
        estimate(P(1, 0), P(0, 1), P(0, 0), T(0, 0), 1.0, 9.0, e1);
        std::copy(e1, e1 + 3, P(1, 1));
        estimate(P(1, 3), P(0, 2), P(0, 3), T(0, 1), -1.0, 9.0, e1);
        std::copy(e1, e1 + 3, P(1, 2));
        estimate(P(3, 1), P(2, 0), P(3, 0), T(1, 0), -1.0, 9.0, e1);
        std::copy(e1, e1 + 3, P(2, 1));
        estimate(P(2, 3), P(3, 2), P(3, 3), T(1, 1), 1.0, 9.0, e1);
        std::copy(e1, e1 + 3, P(2, 2));
    } else {
        estimate(P(1, 0), P(0, 1), P(0, 0), T(0, 0), 1.0, 6.0, e1);
        estimate(P(1, 2), P(0, 1), P(0, 2), T(0, 1), -1.0, 6.0, e2);
        average_into(P(1, 1), e1, e2);
        estimate(P(3, 1), P(2, 0), P(3, 0), T(1, 0), -1.0, 6.0, e1);
        estimate(P(3, 1), P(2, 2), P(3, 2), T(1, 1), 1.0, 6.0, e2);
        average_into(P(2, 1), e1, e2);
    }
    return 0;
}
