// Knot removal (Piegl and Tiller): each removal of a knot recomputes the poles of the
// affected range from both of its ends; the knot may go when the two estimates of the middle
// pole agree within the tolerance. The curve routine and the per-row count share one walk
// over the distinct interior knots; the forced pass removes given counts without a test. The
// checked removal measures its own error by putting the knot back, which stays exact where the
// removal's divisions by short spans do not.
#include "geom/eval/base/knot_removal.h"

#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int HDIM = 4;   // pole width

double pole_distance(const double* a, const double* b, int dim)
{
    double d2 = 0.0;
    for (int c = 0; c < dim; c++)
        d2 += (a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(d2);
}

// Work space of one removal: 2 p + 3 poles.
struct removal_work {
    double* temp;
};

// Removes the knot u whose last copy is at full index r (multiplicity s) up to num times from
// n + 1 poles and the knot vector of last index m. With check set, a removal happens only
// while the recomputed poles meet within tol (distance over dist_dim coordinates). Poles and
// knots are moved down in place; returns the number of removals made.
int remove_knot(double* pw, int n, int p, double* U, int m, double u, int r, int s, int num,
                bool check, double tol, int dist_dim, removal_work& work)
{
    double* temp = work.temp;
    const int ord = p + 1;
    const int fout = (2 * r - s - p) / 2;
    int first = r - p, last = r - s;
    int t = 0;
    for (; t < num; t++) {
        const int off = first - 1;
        std::memcpy(temp, pw + off * HDIM, sizeof(double) * HDIM);
        std::memcpy(temp + (last + 1 - off) * HDIM, pw + (last + 1) * HDIM, sizeof(double) * HDIM);
        int i = first, j = last, ii = 1, jj = last - off;
        while (j - i > t) {
            double alfi = (u - U[i]) / (U[i + ord + t] - U[i]);
            double alfj = (u - U[j - t]) / (U[j + ord] - U[j - t]);
            for (int c = 0; c < HDIM; c++) {
                temp[ii * HDIM + c] = (pw[i * HDIM + c] - (1.0 - alfi) * temp[(ii - 1) * HDIM + c]) / alfi;
                temp[jj * HDIM + c] = (pw[j * HDIM + c] - alfj * temp[(jj + 1) * HDIM + c]) / (1.0 - alfj);
            }
            i++;
            ii++;
            j--;
            jj--;
        }
        bool removable = !check;
        if (check) {
            if (j - i < t) {
                removable = pole_distance(temp + (ii - 1) * HDIM, temp + (jj + 1) * HDIM, dist_dim) <= tol;
            } else {
                double alfi = (u - U[i]) / (U[i + ord + t] - U[i]);
                double mid[HDIM];
                for (int c = 0; c < HDIM; c++)
                    mid[c] = alfi * temp[(ii + t + 1) * HDIM + c] + (1.0 - alfi) * temp[(ii - 1) * HDIM + c];
                removable = pole_distance(pw + i * HDIM, mid, dist_dim) <= tol;
            }
        }
        if (!removable)
            break;
        i = first;
        j = last;
        while (j - i > t) {
            std::memcpy(pw + i * HDIM, temp + (i - off) * HDIM, sizeof(double) * HDIM);
            std::memcpy(pw + j * HDIM, temp + (j - off) * HDIM, sizeof(double) * HDIM);
            i++;
            j--;
        }
        first--;
        last++;
    }
    if (t == 0)
        return 0;
    for (int k = r + 1; k <= m; k++)
        U[k - t] = U[k];
    // The poles that stay are interleaved around the removed ones (odd removals move the
    // start of the gap forward, even ones move its end back).
    int j = fout, i = j;
    for (int k = 1; k < t; k++) {
        if (k % 2 == 1)
            i++;
        else
            j--;
    }
    for (int k = i + 1; k <= n; k++) {
        std::memcpy(pw + j * HDIM, pw + k * HDIM, sizeof(double) * HDIM);
        j++;
    }
    return t;
}

bool has_interior_knot(int knot_count, int degree)
{
    return knot_count >= 2 * (degree + 1) + 1;
}

// Removes within tol every distinct interior knot of the curve in the arrays as often as it
// can, from the first to the last; per_knot (may be null, size entries) receives the count of
// the k-th distinct knot. Returns the total, or -1 when the work array cannot be had.
int remove_knots_walk(double* pw, int* pole_count, int p, int rational, double* U, int* knot_count,
                      double tol, int* per_knot, int size)
{
    removal_work work;
    work.temp = (double*)gco_malloc(sizeof(double) * (size_t)(2 * p + 3) * HDIM);
    if (!work.temp)
        return -1;
    int n = *pole_count - 1, m = *knot_count - 1, total = 0;
    const double coincide = KNOT_REMOVAL_TOL_FRACTION * (U[m] - U[0]);
    const int dist_dim = rational ? 4 : 3;
    int i = p + 1, distinct = 1;
    while (i <= m - p - 1) {
        int r = i;
        while (r + 1 <= m - p - 1 && U[r + 1] - U[i] <= coincide)
            r++;
        const int s = r - i + 1;
        int t = remove_knot(pw, n, p, U, m, U[r], r, s, s, true, tol, dist_dim, work);
        if (per_knot && distinct < size)
            per_knot[distinct] = t;
        n -= t;
        m -= t;
        total += t;
        i = r + 1 - t;
        distinct++;
    }
    free(work.temp);
    *pole_count = n + 1;
    *knot_count = m + 1;
    return total;
}

} // namespace

int remove_curve_knot_tol(double* poles, int* pole_count, int degree, int rational,
                          double* knots, int* knot_count, double tol)
{
    if (!has_interior_knot(*knot_count, degree))
        return 0;
    int total = remove_knots_walk(poles, pole_count, degree, rational, knots, knot_count, tol,
                                  nullptr, 0);
    if (total < 0) {
        print_error_msg("Memory allocation error\n");
        return 0;
    }
    return total;
}

int count_removable_psurface_knots_tol(const double* row, int pole_count, int degree,
                                       int rational, int counts_size, const double* knots,
                                       int knot_count, double tol, int* counts)
{
    for (int k = 0; k < counts_size; k++)
        counts[k] = 0;
    if (!has_interior_knot(knot_count, degree))
        return 0;
    double* poles = (double*)gco_malloc(sizeof(double) * (size_t)pole_count * HDIM);
    double* U = (double*)gco_malloc(sizeof(double) * (size_t)knot_count);
    int total = -1;
    if (poles && U) {
        std::memcpy(poles, row, sizeof(double) * (size_t)pole_count * HDIM);
        std::memcpy(U, knots, sizeof(double) * (size_t)knot_count);
        total = remove_knots_walk(poles, &pole_count, degree, rational, U, &knot_count, tol,
                                  counts, counts_size);
    }
    free(poles);
    free(U);
    if (total < 0) {
        print_error_msg("Memory allocation error\n");
        return -1;
    }
    return total;
}

int remove_psurface_knots_pass(double* row, int* pole_count, int degree, const int* mults,
                               const double* distinct, int distinct_count, const double* knots,
                               int knot_count, const int* removals, int* new_mults,
                               double* new_knots, int* new_knot_count)
{
    std::memcpy(new_knots, knots, sizeof(double) * (size_t)knot_count);
    std::memcpy(new_mults, mults, sizeof(int) * (size_t)distinct_count);
    *new_knot_count = knot_count;
    if (!has_interior_knot(knot_count, degree))
        return 0;
    std::vector<double> temp((size_t)(2 * degree + 3) * HDIM);
    removal_work work;
    work.temp = temp.data();
    int n = *pole_count - 1, m = knot_count - 1, end_of_run = -1;
    for (int i = 0; i + 1 < distinct_count; i++) {
        end_of_run += new_mults[i];
        if (i == 0 || removals[i] <= 0)
            continue;
        const int s = new_mults[i];
        const int num = removals[i] < s ? removals[i] : s;
        int t = remove_knot(row, n, degree, new_knots, m, distinct[i], end_of_run, s, num, false,
                            0.0, 3, work);
        n -= t;
        m -= t;
        new_mults[i] -= t;
        end_of_run -= t;
    }
    *pole_count = n + 1;
    *new_knot_count = m + 1;
    return 0;
}

int remove_knot_once_checked(double* lines, int nlines, int line_stride, int* pole_count,
                             int degree, double* knots, int* knot_count, int r, int s,
                             double size, double bound)
{
    const int p = degree;
    const int n = *pole_count - 1, m = *knot_count - 1;
    // The window of the removal: the poles first - 1 .. last + 1 and the knots they need.
    const int lo = r - p - 1, hi = r - s + 1;
    const int wn = hi - lo, wm = wn + p + 1;
    if (lo < 0 || hi > n || lo + wm > m)
        return 0;
    const double u = knots[r];
    std::vector<double> wknots(knots + lo, knots + lo + wm + 1);
    std::vector<double> wpoles((size_t)nlines * (wn + 1) * HDIM);
    std::vector<double> temp((size_t)(2 * p + 3) * HDIM);
    removal_work work;
    work.temp = temp.data();
    for (int line = 0; line < nlines; line++) {
        const double* have = lines + (size_t)line * line_stride + (size_t)lo * HDIM;
        double* window = &wpoles[(size_t)line * (wn + 1) * HDIM];
        std::memcpy(window, have, sizeof(double) * (size_t)(wn + 1) * HDIM);
        std::vector<double> trial(wknots);
        remove_knot(window, wn, p, trial.data(), wm, u, r - lo, s, 1, false, 0.0, HDIM, work);
        // Insert u back (it now stands s - 1 times, its span starts at window index p) and
        // compare with the poles the line had; poles 0 and wn are untouched by both.
        for (int i = 1; i <= wn - 1; i++) {
            const double alpha = (u - trial[i]) / (trial[i + p] - trial[i]);
            double dxyz = 0.0;
            for (int c = 0; c < 3; c++) {
                const double back = alpha * window[i * HDIM + c] + (1.0 - alpha) * window[(i - 1) * HDIM + c];
                dxyz += (back - have[i * HDIM + c]) * (back - have[i * HDIM + c]);
            }
            const double wback = alpha * window[i * HDIM + 3] + (1.0 - alpha) * window[(i - 1) * HDIM + 3];
            const double err = std::sqrt(dxyz) + size * std::fabs(wback - have[i * HDIM + 3]);
            if (!(err <= bound))
                return 0;
        }
    }
    for (int line = 0; line < nlines; line++) {
        double* poles = lines + (size_t)line * line_stride;
        std::memcpy(poles + (size_t)lo * HDIM, &wpoles[(size_t)line * (wn + 1) * HDIM],
                    sizeof(double) * (size_t)wn * HDIM);
        std::memmove(poles + (size_t)hi * HDIM, poles + (size_t)(hi + 1) * HDIM,
                     sizeof(double) * (size_t)(n - hi) * HDIM);
    }
    std::memmove(knots + r, knots + r + 1, sizeof(double) * (size_t)(m - r));
    *pole_count = n;
    *knot_count = m;
    return 1;
}
