// B-spline span search, basis functions with derivatives and their combination with control
// points, on the stored knot convention (see bspline_basis.h). The work tables are sized from
// the degree: small degrees use a stack buffer, large ones the heap, so no degree overflows.
#include "geom/eval/base/bspline_basis.h"

#include "geom/eval/base/geom_constants.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Parameters this many knot ranges outside the knot range are refused.
const double EXTRAPOLATION_LIMIT = 2.0;
// The search value lies this fraction of the knot tolerance below t, so a parameter on an
// interior knot belongs to the span on its left.
const double SEARCH_SHIFT = 0.01;
// Parameters this fraction of the knot tolerance from an end knot snap onto it.
const double SNAP_FRACTION = 0.001;
// Rational combinations are carried up to this derivative order.
const int MAX_RATIONAL_ORDER = 2;
// Periods below this make a periodic range degenerate.
const double MIN_PERIOD = 1e-4;
const int MAX_WRAP_STEPS = 100000;

// A double buffer on the stack for the usual sizes, on the heap beyond.
class work_buffer {
public:
    explicit work_buffer(size_t n)
    {
        if (n <= sizeof(local_) / sizeof(local_[0])) {
            data_ = local_;
        } else {
            heap_.resize(n);
            data_ = heap_.data();
        }
    }
    double* data() { return data_; }

private:
    double local_[512];
    std::vector<double> heap_;
    double* data_;
};

// Ends of the first and last non-empty span: lo the end index of the first one, hi the start
// index of the last one (0 and below lo when none is found).
void find_span_limits(int nknots, int p, const double* u, double tol, int* lo_out, int* hi_out)
{
    int lo = p;
    if (!(u[p] - u[p - 1] > tol)) {
        lo = 0;
        for (int h = p; h < nknots; h++) {
            if (u[h] - u[h - 1] > tol) {
                lo = h;
                break;
            }
        }
    }
    int hi = nknots - p - 1;
    if (hi >= 0 && hi + 1 < nknots && u[hi + 1] - u[hi] < tol) {
        int i = hi - 1;
        while (i >= lo && !(u[i + 1] - u[i] > tol))
            i--;
        hi = i;
    }
    *lo_out = lo;
    *hi_out = hi;
}

int bisect_span(const double* u, double c, int lo, int hi)
{
    while (hi > lo + 2) {
        int mid = (lo + hi) / 2;
        if (c < u[mid])
            hi = mid;
        else
            lo = mid;
    }
    return (c >= u[lo + 1]) ? lo + 1 : lo;
}

// Degrees up to which the values and first derivatives take the short way.
const int SHORT_WAY_DEGREE = 15;

// The basis values and first derivatives (two rows of p + 1) of the span starting at stored
// index s, 1 <= p <= SHORT_WAY_DEGREE: the triangle of values without its table, the quotients
// N(r, p - 1) / (u(r + p) - u(r)) of its last step kept, which give the derivatives. The same
// operations in the same order as the full table below, so that the results are the same to
// the last bit; the inversions ask for first derivatives at every step.
// The degree is a template argument (FIXED_P > 0), so that the compiler unrolls the loops;
// FIXED_P = 0 takes it from p_arg.
template <int FIXED_P>
void basis_values_and_first(int p_arg, const double* u, int s, double t, double* basis)
{
    const int p = FIXED_P > 0 ? FIXED_P : p_arg;
    double left[SHORT_WAY_DEGREE + 1], right[SHORT_WAY_DEGREE + 1], n[SHORT_WAY_DEGREE + 1];
    double last_den[SHORT_WAY_DEGREE + 1], lower[SHORT_WAY_DEGREE + 1];
    n[0] = 1.0;
    for (int j = 1; j <= p; j++) {
        left[j] = t - u[s + 1 - j];
        right[j] = u[s + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; r++) {
            const double den = right[r + 1] + left[j - r];
            const double temp = (den != 0.0) ? n[r] / den : 0.0;
            if (j == p) {
                last_den[r] = den;
                lower[r] = n[r];
            }
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
    const int w = p + 1;
    for (int r = 0; r <= p; r++) {
        basis[r] = n[r];
        double d = 0.0;
        if (r >= 1) {
            const double a = (last_den[r - 1] != 0.0) ? 1.0 / last_den[r - 1] : 0.0;
            d = a * lower[r - 1];
        }
        if (r <= p - 1) {
            const double a = (last_den[r] != 0.0) ? -1.0 / last_den[r] : 0.0;
            d += a * lower[r];
        }
        basis[w + r] = d * p;
    }
}

// The short way by degree, each with its loops unrolled (entry 0 unused).
using basis_first_fn = void (*)(int, const double*, int, double, double*);
const basis_first_fn BASIS_VALUES_AND_FIRST[SHORT_WAY_DEGREE + 1] = {
    basis_values_and_first<0>,  basis_values_and_first<1>,  basis_values_and_first<2>,
    basis_values_and_first<3>,  basis_values_and_first<4>,  basis_values_and_first<5>,
    basis_values_and_first<6>,  basis_values_and_first<7>,  basis_values_and_first<8>,
    basis_values_and_first<9>,  basis_values_and_first<10>, basis_values_and_first<11>,
    basis_values_and_first<12>, basis_values_and_first<13>, basis_values_and_first<14>,
    basis_values_and_first<15>};

} // namespace

int eval_bspline_basis_derivs(int p, const double* u, double t, int nd, int first_index,
                              double* basis)
{
    const int s = first_index + p - 1;   // stored index of the span start
    const int w = p + 1;
    if (nd == 1 && p >= 1 && p <= SHORT_WAY_DEGREE) {
        BASIS_VALUES_AND_FIRST[p](p, u, s, t, basis);
        return 0;
    }
    std::memset(basis, 0, sizeof(double) * (size_t)(nd + 1) * (size_t)w);
    if (p == 0) {
        basis[0] = 1.0;
        return 0;
    }
    // ndu: (p + 1) x (p + 1) values and knot differences; left, right: p + 1 each;
    // a: 2 x (p + 1) derivative coefficients.
    work_buffer work((size_t)w * w + 4 * (size_t)w);
    double* ndu = work.data();
    double* left = ndu + w * w;
    double* right = left + w;
    double* a = right + w;
    ndu[0] = 1.0;
    for (int j = 1; j <= p; j++) {
        left[j] = t - u[s + 1 - j];
        right[j] = u[s + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; r++) {
            ndu[j * w + r] = right[r + 1] + left[j - r];
            double den = ndu[j * w + r];
            double temp = (den != 0.0) ? ndu[r * w + (j - 1)] / den : 0.0;
            ndu[r * w + j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j * w + j] = saved;
    }
    for (int j = 0; j <= p; j++)
        basis[j] = ndu[j * w + p];
    const int top = nd < p ? nd : p;
    for (int r = 0; r <= p; r++) {
        double* a0 = a;
        double* a1 = a + w;
        a0[0] = 1.0;
        for (int k = 1; k <= top; k++) {
            double d = 0.0;
            int rk = r - k, pk = p - k;
            if (r >= k) {
                double den = ndu[(pk + 1) * w + rk];
                a1[0] = (den != 0.0) ? a0[0] / den : 0.0;
                d = a1[0] * ndu[rk * w + pk];
            }
            int j1 = (rk >= -1) ? 1 : -rk;
            int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; j++) {
                double den = ndu[(pk + 1) * w + rk + j];
                a1[j] = (den != 0.0) ? (a0[j] - a0[j - 1]) / den : 0.0;
                d += a1[j] * ndu[(rk + j) * w + pk];
            }
            if (r <= pk) {
                double den = ndu[(pk + 1) * w + r];
                a1[k] = (den != 0.0) ? -a0[k - 1] / den : 0.0;
                d += a1[k] * ndu[r * w + pk];
            }
            basis[k * w + r] = d;
            double* tmp = a0;
            a0 = a1;
            a1 = tmp;
        }
    }
    double factor = p;
    for (int k = 1; k <= top; k++) {
        for (int j = 0; j <= p; j++)
            basis[k * w + j] *= factor;
        factor *= (p - k);
    }
    return 0;
}

int find_bspline_eval_span(int nknots, int p, const double* u, double* t, int* first_index)
{
    const double range = u[nknots - 1] - u[0];
    const double tol = KNOT_TOL_FRACTION * range;
    if (!(*t > u[0] - EXTRAPOLATION_LIMIT * range && *t < u[nknots - 1] + EXTRAPOLATION_LIMIT * range))
        return -1;
    // A knot vector whose spans all lie within the tolerance of one knot (one huge end knot)
    // puts the search outside the spans that have p knots on either side: keep it inside.
    if (nknots - 1 - p < p - 1)
        return -1;
    int lo, hi;
    find_span_limits(nknots, p, u, tol, &lo, &hi);
    const double c = *t - SEARCH_SHIFT * tol;
    int span;
    if (c < u[lo]) {
        span = lo - 1;
        if (std::fabs(*t - u[0]) < SNAP_FRACTION * tol)
            *t = u[0];
    } else if (c >= u[hi]) {
        span = hi;
        if (std::fabs(*t - u[nknots - 1]) < SNAP_FRACTION * tol)
            *t = u[nknots - 1];
    } else {
        span = bisect_span(u, c, lo, hi);
    }
    span = std::max(p - 1, std::min(span, nknots - 1 - p));
    *first_index = span - p + 1;
    return 0;
}

int find_bspline_eval_span_near(int nknots, int p, const double* u, double* t, int* first_index)
{
    // A span is the one the full search would find when it is a span of the curve longer
    // than the knot tolerance holding the shifted search value, and t lies far enough from
    // both end knots not to be snapped. The remembered span is tried, then the next one
    // (where a sorted list goes on).
    if (*first_index >= 0) {
        const double range = u[nknots - 1] - u[0];
        const double tol = KNOT_TOL_FRACTION * range;
        const double c = *t - SEARCH_SHIFT * tol;
        if (std::fabs(*t - u[0]) >= SNAP_FRACTION * tol && std::fabs(*t - u[nknots - 1]) >= SNAP_FRACTION * tol)
            for (int s = *first_index + p - 1; s <= *first_index + p && s <= nknots - 1 - p; s++)
                if (u[s + 1] - u[s] > tol && u[s] <= c && c < u[s + 1]) {
                    *first_index = s - p + 1;
                    return 0;
                }
    }
    return find_bspline_eval_span(nknots, p, u, t, first_index);
}

int eval_bspline_basis(int nknots, int p, const double* u, double t, int nd, double* basis,
                       int* first_index)
{
    int first;
    if (find_bspline_eval_span(nknots, p, u, &t, &first) != 0)
        return -1;
    *first_index = first;
    return eval_bspline_basis_derivs(p, u, t, nd, first, basis);
}

int find_bspline_knot_span(int nknots, int p, const double* u, double t, int* first_index)
{
    const double range = u[nknots - 1] - u[0];
    const double tol = KNOT_TOL_FRACTION * range;
    const double c = t - SEARCH_SHIFT * tol;
    int span = p + *first_index - 1;
    if (span >= 0 && span < nknots - 1 && u[span] <= c && c < u[span + 1])
        return 0;
    int lo, hi;
    find_span_limits(nknots, p, u, tol, &lo, &hi);
    if (hi < lo)
        span = lo - 1;
    else if (c < u[lo])
        span = lo - 1;
    else if (c >= u[hi])
        span = hi;
    else
        span = bisect_span(u, c, lo, hi);
    *first_index = span - p + 1;
    return 0;
}

int eval_basis_ders_with_span_hint(int nk, int p, const double* u, double x, int n,
                                   double* basis, int* hint)
{
    const double tol = KNOT_TOL_FRACTION * (u[nk - 1] - u[0]);
    const double c = x - SEARCH_SHIFT * tol;
    const double snap = SNAP_FRACTION * tol;
    int lo, hi;
    find_span_limits(nk, p, u, tol, &lo, &hi);
    if (hi < lo)
        hi = lo;
    int span;
    if (u[lo] > c) {
        span = lo - 1;
        if (std::fabs(x - u[0]) < snap)
            x = u[0];
    } else if (c >= u[hi]) {
        span = hi;
        if (std::fabs(x - u[nk - 1]) < snap)
            x = u[nk - 1];
    } else {
        int low = lo, high = hi;
        int h = p + *hint;
        if (h - 1 >= lo && h - 1 < hi) {
            if (c > u[h - 1]) {
                if (c < u[h]) {
                    low = h - 1;
                    high = h;
                } else {
                    low = h - 1;
                }
            } else if (c < u[h]) {
                high = h;
            }
        }
        int steps = 0;
        while (low + 2 < high && steps < nk) {
            int mid = (low + high) / 2;
            if (c >= u[mid])
                low = mid;
            else
                high = mid;
            steps++;
        }
        span = (c >= u[low + 1]) ? low + 1 : low;
    }
    // A knot vector of one span has its last span start below the first span end: keep the
    // span among the real ones, so that a parameter beyond the end continues the last piece.
    span = std::max(p - 1, std::min(span, nk - p - 1));
    *hint = span - p + 1;
    return eval_bspline_basis_derivs(p, u, x, n, *hint, basis);
}

int eval_rational_derivs(const double* points, const double* weights, int p, int rational,
                         int dim, int nd, const double* basis, int first_index,
                         const double* origin, double* out)
{
    return eval_rational_derivs_strided(points, dim, weights, 1, p, rational, dim, nd, basis,
                                        first_index, origin, out);
}

int eval_rational_derivs_strided(const double* points, int stride, const double* weights,
                                 int wstride, int p, int rational, int dim, int nd,
                                 const double* basis, int first_index, const double* origin,
                                 double* out)
{
    const int w = p + 1;
    if (!rational) {
        for (int k = 0; k <= nd; k++) {
            for (int c = 0; c < dim; c++) {
                double s = 0.0;
                for (int j = 0; j <= p; j++)
                    s += basis[k * w + j] * points[(first_index + j) * stride + c];
                out[k * dim + c] = s;
            }
        }
    } else {
        if (nd > MAX_RATIONAL_ORDER) {
            print_screen_msg("Warning - request for %d derivatives of rational curve not supported\n", nd);
            for (int k = MAX_RATIONAL_ORDER + 1; k <= nd; k++)
                for (int c = 0; c < dim; c++)
                    out[k * dim + c] = 0.0;
        }
        const int top = nd < MAX_RATIONAL_ORDER ? nd : MAX_RATIONAL_ORDER;
        double a[MAX_RATIONAL_ORDER + 1][3] = {};
        double wsum[MAX_RATIONAL_ORDER + 1] = {};
        for (int k = 0; k <= top; k++) {
            for (int j = 0; j <= p; j++) {
                double bw = basis[k * w + j] * weights[(first_index + j) * wstride];
                wsum[k] += bw;
                for (int c = 0; c < dim; c++)
                    a[k][c] += bw * points[(first_index + j) * stride + c];
            }
        }
        for (int c = 0; c < dim; c++) {
            double pt = a[0][c] / wsum[0];
            out[c] = pt;
            if (top >= 1) {
                double d1 = (a[1][c] - pt * wsum[1]) / wsum[0];
                out[dim + c] = d1;
                if (top >= 2)
                    out[2 * dim + c] = (a[2][c] - d1 * wsum[1] - pt * wsum[2]) / wsum[0]
                                       - (a[1][c] * wsum[1] - pt * wsum[1] * wsum[1]) / (wsum[0] * wsum[0]);
            }
        }
    }
    if (origin)
        for (int c = 0; c < dim; c++)
            out[c] += origin[c];
    return 0;
}

int eval_nurbs_curve_derivs(const double* points, int n, int p, const double* knots,
                            int rational, const double* weights, int dim, int nd, double t,
                            double* out)
{
    work_buffer basis((size_t)(nd + 1) * (size_t)(p + 1));
    int first = 0;
    if (eval_bspline_basis(n + p - 1, p, knots, t, nd, basis.data(), &first) != 0)
        return -1;
    return eval_rational_derivs(points, weights, p, rational, dim, nd, basis.data(), first,
                                nullptr, out);
}

void wrap_parameter_into_range(double t, double start, double end, double* out)
{
    const double period = end - start;
    if (period < MIN_PERIOD) {
        *out = (start + end) / 2.0;
        return;
    }
    int steps = 0;
    if (t < start) {
        while (t < start && steps < MAX_WRAP_STEPS) {
            t += period;
            steps++;
        }
    } else if (t > end) {
        while (t > end && steps < MAX_WRAP_STEPS) {
            t -= period;
            steps++;
        }
    }
    *out = t;
}

int eval_rational_bezier_decasteljau(const double* hpoints, int dim, int degree, double t,
                                     double* out)
{
    const int stride = dim + 1;
    work_buffer work((size_t)(degree + 1) * (size_t)stride);
    double* q = work.data();
    std::memcpy(q, hpoints, sizeof(double) * (size_t)(degree + 1) * (size_t)stride);
    for (int level = 1; level <= degree; level++)
        for (int j = 0; j <= degree - level; j++)
            for (int c = 0; c < stride; c++)
                q[j * stride + c] += t * (q[(j + 1) * stride + c] - q[j * stride + c]);
    const double weight = q[dim];
    for (int c = 0; c < dim; c++)
        out[c] = (std::fabs(weight) > MIN_BEZIER_WEIGHT) ? q[c] / weight : q[c];
    return 0;
}

int nurbs_surface_derivs_at_span(int p1, int s1, const double* basis1, int p2, int s2,
                                 const double* basis2, const double* const* net_rows,
                                 int rational, int d, double* out)
{
    const int du = d < p1 ? d : p1;
    const int dv = d < p2 ? d : p2;
    const int side = d + 1;
    std::vector<double> hom((size_t)side * side * 4, 0.0);
    std::vector<double> temp((size_t)(p2 + 1) * 4);
    for (int i = 0; i <= du; i++) {
        for (int s = 0; s <= p2; s++) {
            for (int c = 0; c < 4; c++) {
                double sum = 0.0;
                for (int r = 0; r <= p1; r++)
                    sum += basis1[i * (p1 + 1) + r] * net_rows[s1 - p1 + r][(s2 - p2 + s) * 4 + c];
                temp[s * 4 + c] = sum;
            }
        }
        const int jmax = (d - i) < dv ? (d - i) : dv;
        for (int j = 0; j <= jmax; j++)
            for (int c = 0; c < 4; c++) {
                double sum = 0.0;
                for (int s = 0; s <= p2; s++)
                    sum += basis2[j * (p2 + 1) + s] * temp[s * 4 + c];
                hom[(i * side + j) * 4 + c] = sum;
            }
    }
    std::memset(out, 0, sizeof(double) * (size_t)side * side * 3);
    if (rational)
        return rational_surface_derivatives(hom.data(), d, out);
    for (int i = 0; i < side; i++)
        for (int j = 0; j + i <= d; j++)
            for (int c = 0; c < 3; c++)
                out[(i * side + j) * 3 + c] = hom[(i * side + j) * 4 + c];
    return 0;
}

int rational_surface_derivatives(const double* hom, int d, double* out)
{
    const int side = d + 1;
    auto a = [hom, side](int k, int l, int c) { return hom[(k * side + l) * 4 + c]; };
    auto wt = [hom, side](int k, int l) { return hom[(k * side + l) * 4 + 3]; };
    auto s = [out, side](int k, int l, int c) -> double& { return out[(k * side + l) * 3 + c]; };
    for (int k = 0; k <= d; k++) {
        for (int l = 0; l <= d - k; l++) {
            for (int c = 0; c < 3; c++) {
                double v = a(k, l, c);
                for (int j = 1; j <= l; j++)
                    v -= binomial_coefficient(l, j) * wt(0, j) * s(k, l - j, c);
                for (int i = 1; i <= k; i++) {
                    v -= binomial_coefficient(k, i) * wt(i, 0) * s(k - i, l, c);
                    double v2 = 0.0;
                    for (int j = 1; j <= l; j++)
                        v2 += binomial_coefficient(l, j) * wt(i, j) * s(k - i, l - j, c);
                    v -= binomial_coefficient(k, i) * v2;
                }
                s(k, l, c) = v / wt(0, 0);
            }
        }
    }
    return 0;
}

double binomial_coefficient(int n, int k)
{
    if (n <= 0 || k < 0 || k > n)
        return 0.0;
    if (k == 0 || k == n)
        return 1.0;
    if (k > n - k)
        k = n - k;
    double r = 1.0;
    for (int i = 1; i <= k; i++)
        r = r * (n - k + i) / i;
    return std::round(r);
}
