// Pcurve evaluation by form. The list evaluators copy the control points into coordinate rows
// and a weight list once per call and evaluate every parameter against that copy.
#include "geom/eval/base/pcurve_eval.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/geom_constants.h"
#include "model/curve_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Weights within this of the first make a rational curve polynomial.
const double EQUAL_WEIGHT_TOL = 1e-8;
// Above this Bezier parameter the tangent is taken from the left-hand side.
const double BEZIER_RIGHT_SIDE_LIMIT = 0.95;

// Clears `rational` when all weights are equal; returns the rational flag to use.
int settle_rational_flag(pcurve* c)
{
    if (c->rational <= 0)
        return 0;
    const double w0 = c->points[0][3];
    for (int i = 1; i < c->npoints; i++)
        if (std::fabs(c->points[i][3] - w0) > EQUAL_WEIGHT_TOL)
            return 1;
    c->rational = 0;
    return 0;
}

int stored_knot_count(const pcurve* c)
{
    return c->npoints + c->degree - 1;
}

void normalised_range(const pcurve* c, double knot_start, double knot_end, double* s, double* e)
{
    if (c->trim == 1) {
        *s = c->extents[0];
        *e = c->extents[1];
    } else {
        *s = knot_start;
        *e = knot_end;
    }
}

inline double map_param(double t, int flag, double s, double e)
{
    return flag == 1 ? s + t * (e - s) : t;
}

std::vector<double> uniform_knots(const pcurve* c)
{
    std::vector<double> k((size_t)stored_knot_count(c));
    make_uniform_knot_vector(c->degree, stored_knot_count(c), k.data());
    return k;
}

// Lists of at least this many parameters per knot span of positive length are evaluated
// through the span cache; polynomial pieces of higher degree are always evaluated directly.
const int SPAN_CACHE_SHARE = 2;
const int MAX_CACHED_DEGREE = 15;
// Basis tables up to this size live on the stack.
const int LOCAL_BASIS = 64;

// The record's own rows of x, y, z, w: control points and weights 4 doubles apart.
inline const double* record_pole_rows(const pcurve* c)
{
    return &c->points[0][0];
}

// Point (nd 0) or point and first derivative (nd 1) at t, 3 (nd + 1) doubles, on the given
// knots straight from the record's rows (weights unused unless rational). 0, or -1 for a
// parameter out of range.
int eval_direct(const pcurve* c, const double* knots, int rational, int nd, double t, double* o)
{
    const int p = c->degree;
    int first;
    if (find_bspline_eval_span(stored_knot_count(c), p, knots, &t, &first) != 0)
        return -1;
    double local[LOCAL_BASIS];
    std::vector<double> big;
    double* table = local;
    if ((size_t)(nd + 1) * (p + 1) > (size_t)LOCAL_BASIS) {
        big.resize((size_t)(nd + 1) * (p + 1));
        table = big.data();
    }
    eval_bspline_basis_derivs(p, knots, t, nd, first, table);
    return eval_rational_derivs_strided(record_pole_rows(c), 4, record_pole_rows(c) + 3, 4, p, rational, 3, nd,
                                        table, first, nullptr, o);
}

// n over k for 0 <= k <= n, 1 on both edges of the triangle (also for n = 0).
double pascal_entry(int n, int k)
{
    return (k == 0 || k == n) ? 1.0 : binomial_coefficient(n, k);
}

// The polynomial of coefficients c_0 .. c_n (the first Dims of every 4 doubles) at x, into
// out: two Horner chains in x^2, of the even and of the odd powers, which run side by side
// and so take half the time of one chain of dependent steps.
template <int Dims>
inline void sum_taylor_piece(const double* c, int n, double x, double* out)
{
    const double y = x * x;
    const int top = n | 1;   // the odd chain's first power; its coefficient is 0 above n
    double even[Dims], odd[Dims];
    for (int q = 0; q < Dims; q++) {
        even[q] = c[4 * (top - 1) + q];
        odd[q] = top <= n ? c[4 * top + q] : 0.0;
    }
    for (int i = top - 2; i > 0; i -= 2)
        for (int q = 0; q < Dims; q++) {
            even[q] = even[q] * y + c[4 * (i - 1) + q];
            odd[q] = odd[q] * y + c[4 * i + q];
        }
    for (int q = 0; q < Dims; q++)
        out[q] = even[q] + x * odd[q];
}

// The Taylor matrix of degree p (1 .. MAX_CACHED_DEGREE), (p + 1) x (p + 1) row by row. Row i,
// column j: the share of Bezier pole j in the i-th derivative at the midpoint over i!, for a
// segment of unit length: (p over i) times the i-th difference of the de Casteljau level p - i
// at 1/2, that is (p over i) 2^(i - p) times the sum over l of (-1)^(i - l) (i over l)
// (p - i over j - l). Integers over powers of two: exact. The matrices of every degree are
// made once, on first use (thread-safe), as each span cache would otherwise work its own out
// at O(p^3) binomial coefficients: more than the pieces of a short list cost.
const double* taylor_matrix_of_degree(int p)
{
    struct matrices {
        std::vector<double> of_degree[MAX_CACHED_DEGREE + 1];
        matrices()
        {
            for (int d = 1; d <= MAX_CACHED_DEGREE; d++) {
                std::vector<double>& m = of_degree[d];
                m.resize((size_t)(d + 1) * (d + 1));
                for (int i = 0; i <= d; i++)
                    for (int j = 0; j <= d; j++) {
                        double sum = 0.0;
                        for (int l = 0; l <= i && l <= j; l++)
                            if (j - l <= d - i)
                                sum += ((i - l) % 2 ? -1.0 : 1.0) * pascal_entry(i, l) * pascal_entry(d - i, j - l);
                        m[(size_t)i * (d + 1) + j] = pascal_entry(d, i) * std::ldexp(sum, i - d);
                    }
            }
        }
    };
    static const matrices all;
    return all.of_degree[p].data();
}

// Span cache of one list call: each polynomial piece as Taylor coefficients about its
// midpoint, built the first time a parameter falls in it. A piece holds p + 1 homogeneous
// coefficients (x w, y w, z w, w) of the curve less its local origin (the span's first
// control point), then p coefficients of its derivative, then the local origin (4 doubles,
// the last unused). Working about a local origin keeps the rounding of the coefficients to
// the span's own size however far the curve lies from the model origin.
class span_cache {
public:
    span_cache(const pcurve* c, const double* knots, int rational)
        : c_(c), knots_(knots), rational_(rational), p_(c->degree),
          stride_(4 * (2 * c->degree + 2)), pieces_(c->npoints - c->degree),
          taylor_matrix_(taylor_matrix_of_degree(c->degree))
    {
        built_.assign((size_t)pieces_, 0);
        coef_.reset(new double[(size_t)pieces_ * stride_]);
    }

    // As eval_direct, through the piece of t's span; parameters outside their span's knots
    // (extrapolation) and spans of no length are evaluated directly. The span of the previous
    // parameter is tried first, so a sorted list searches once per span.
    int eval(int nd, double t, double* o)
    {
        if (find_bspline_eval_span_near(stored_knot_count(c_), p_, knots_, &t, &last_first_) != 0)
            return -1;
        const int first = last_first_;
        const double a = knots_[first + p_ - 1], b = knots_[first + p_];
        if (!(b > a) || t < a || t > b || first >= pieces_)
            return eval_direct(c_, knots_, rational_, nd, t, o);
        const double* k = piece(first);
        const double* local_origin = k + 4 * (2 * p_ + 1);
        const double dt = t - 0.5 * (a + b);
        double h[4], d[4] = {0.0, 0.0, 0.0, 0.0};
        if (rational_)
            sum_taylor_piece<4>(k, p_, dt, h);
        else
            sum_taylor_piece<3>(k, p_, dt, h);
        if (nd >= 1 && p_ >= 1) {
            if (rational_)
                sum_taylor_piece<4>(k + 4 * (p_ + 1), p_ - 1, dt, d);
            else
                sum_taylor_piece<3>(k + 4 * (p_ + 1), p_ - 1, dt, d);
        }
        for (int q = 0; q < 3; q++) {
            if (rational_) {
                const double pt = h[q] / h[3];
                o[q] = pt + local_origin[q];
                if (nd >= 1)
                    o[3 + q] = (d[q] - pt * d[3]) / h[3];
            } else {
                o[q] = h[q] + local_origin[q];
                if (nd >= 1)
                    o[3 + q] = d[q];
            }
        }
        return 0;
    }

private:
    // The piece of the span [a, b] with the given first pole: the span's poles in homogeneous
    // form become its Bezier poles by inserting a and b until each stands p times (Boehm),
    // and the Taylor coefficients about the midpoint are the Bezier poles times the exact
    // matrix of the degree, scaled by powers of 1 / (b - a).
    const double* piece(int first)
    {
        double* k = &coef_[(size_t)first * stride_];
        if (!built_[first]) {
            built_[first] = 1;
            if (rational_)
                build_piece<4>(first, k);
            else
                build_piece<3>(first, k);
        }
        return k;
    }

    // The piece into k; Dims 3 for a polynomial curve, whose weight coefficients are then
    // those of the constant 1.
    template <int Dims>
    void build_piece(int first, double* k)
    {
        const int p = p_;
        const double* rows = record_pole_rows(c_);
        double* local_origin = k + 4 * (2 * p + 1);
        for (int c = 0; c < 3; c++)
            local_origin[c] = rows[4 * first + c];
        local_origin[3] = 0.0;
        double q[4 * (MAX_CACHED_DEGREE + 1)];
        for (int j = 0; j <= p; j++) {
            const double* pole = rows + 4 * (first + j);
            const double w = rational_ ? pole[3] : 1.0;
            for (int c = 0; c < 3; c++)
                q[4 * j + c] = (pole[c] - local_origin[c]) * w;
            q[4 * j + 3] = w;
        }
        // The span's own knots: local[p - 1] = a, local[p] = b.
        double local[2 * MAX_CACHED_DEGREE];
        for (int i = 0; i < 2 * p; i++)
            local[i] = knots_[first + i];
        const double a = knots_[first + p - 1], b = knots_[first + p];
        // Poles whose knots already stand at a (or at b) are left as they are.
        while (local[0] < a) {
            for (int j = 0; j < p && local[j] < a; j++) {
                const double alpha = (a - local[j]) / (local[j + p] - local[j]);
                for (int c = 0; c < Dims; c++)
                    q[4 * j + c] += alpha * (q[4 * (j + 1) + c] - q[4 * j + c]);
            }
            for (int i = 0; i < p - 1; i++)
                local[i] = local[i + 1];
        }
        while (local[2 * p - 1] > b) {
            for (int j = p; j >= 1 && local[j + p - 1] > b; j--) {
                const double alpha = (b - local[j - 1]) / (local[j + p - 1] - local[j - 1]);
                for (int c = 0; c < Dims; c++)
                    q[4 * j + c] = q[4 * (j - 1) + c] + alpha * (q[4 * j + c] - q[4 * (j - 1) + c]);
            }
            for (int i = 2 * p - 1; i > p + 1; i--)
                local[i] = local[i - 1];
            local[p + 1] = b;
        }
        const double inv_length = 1.0 / (b - a);
        double scale = 1.0;
        for (int i = 0; i <= p; i++) {
            const double* row = taylor_matrix_ + (size_t)i * (p + 1);
            double sum[4] = {0.0, 0.0, 0.0, Dims == 3 && i == 0 ? 1.0 : 0.0};
            for (int j = 0; j <= p; j++)
                for (int c = 0; c < Dims; c++)
                    sum[c] += row[j] * q[4 * j + c];
            for (int c = 0; c < Dims; c++)
                sum[c] *= scale;
            for (int c = 0; c < 4; c++)
                k[4 * i + c] = sum[c];
            scale *= inv_length;
        }
        // The derivative's coefficients: i c_i for i = 1 .. p.
        double* g = k + 4 * (p + 1);
        for (int i = 1; i <= p; i++)
            for (int c = 0; c < 4; c++)
                g[4 * (i - 1) + c] = i * k[4 * i + c];
    }

    const pcurve* c_;
    const double* knots_;
    int rational_;
    int p_;
    int stride_;
    int pieces_;
    int last_first_ = -1;
    std::vector<char> built_;
    std::unique_ptr<double[]> coef_;
    const double* taylor_matrix_;
};

// Points (nd 0) or points and derivatives (nd 1) on the given knots; origin may be null.
// Long lists go through a span cache, short ones straight to the basis functions.
int eval_on_knots(const pcurve* c, const double* knots, int rational, const double* origin,
                  int nd, int count, const double* params, int flag, double* out)
{
    const int nk = stored_knot_count(c);
    double s, e;
    normalised_range(c, knots[0], knots[nk - 1], &s, &e);
    const int stride = 3 * (nd + 1);
    const int pieces = c->npoints - c->degree;
    // A piece is built only for a span that a parameter falls in, and only spans of positive
    // length have one: a knot of multiplicity m leaves m - 1 empty spans, which the share does
    // not count (a curve of Bezier segments has about `degree` empty spans to each other one).
    int spans = 0;
    if (c->degree >= 1 && c->degree <= MAX_CACHED_DEGREE)
        for (int first = 0; first < pieces; first++)
            if (knots[first + c->degree] > knots[first + c->degree - 1])
                spans++;
    // The pieces' knot insertion divides by knot differences that only sorted knots keep
    // positive; a record with knots out of order is evaluated point by point.
    const bool cached = spans >= 1 && count >= SPAN_CACHE_SHARE * spans && std::is_sorted(knots, knots + nk);
    std::unique_ptr<span_cache> cache;
    if (cached)
        cache.reset(new span_cache(c, knots, rational));
    for (int i = 0; i < count; i++) {
        double t = map_param(params[i], flag, s, e);
        double* o = out + stride * i;
        const int rc = cached ? cache->eval(nd, t, o) : eval_direct(c, knots, rational, nd, t, o);
        if (rc != 0)
            return -1;
        if (origin)
            for (int k = 0; k < 3; k++)
                o[k] += origin[k];
    }
    return 0;
}

std::vector<double> homogeneous_poles(const pcurve* c)
{
    std::vector<double> h((size_t)c->npoints * 4);
    const bool rational = c->rational > 0;
    for (int i = 0; i < c->npoints; i++) {
        double w = rational ? c->points[i][3] : 1.0;
        h[4 * i] = c->points[i][0] * w;
        h[4 * i + 1] = c->points[i][1] * w;
        h[4 * i + 2] = c->points[i][2] * w;
        h[4 * i + 3] = w;
    }
    return h;
}

int nurbs_points_derivs(pcurve* c, int count, const double* params, int flag, double* out,
                        bool add_origin)
{
    int rational = settle_rational_flag(c);
    return eval_on_knots(c, c->knots, rational, add_origin ? c->origin : nullptr, 1, count, params,
                         flag, out);
}

} // namespace

void get_pcurve_extents(const pcurve* c, double* start, double* end)
{
    if (c->trim) {
        *start = c->extents[0];
        *end = c->extents[1];
    } else {
        *start = c->knots[0];
        *end = c->knots[stored_knot_count(c) - 1];
    }
}

int eval_pcurve_nurbs_points(const pcurve* c, int count, const double* params, int flag,
                             double* out)
{
    return eval_on_knots(c, c->knots, c->rational > 0, c->origin, 0, count, params, flag, out);
}

int eval_pcurve_bspline_points(const pcurve* c, int count, const double* params, int flag,
                               double* out)
{
    std::vector<double> knots = uniform_knots(c);
    return eval_on_knots(c, knots.data(), 0, nullptr, 0, count, params, flag, out);
}

int eval_pcurve_bezier_points(const pcurve* c, int count, const double* params, int flag,
                              double* out)
{
    std::vector<double> h = homogeneous_poles(c);
    double s, e;
    normalised_range(c, 0.0, 1.0, &s, &e);
    for (int i = 0; i < count; i++)
        eval_rational_bezier_decasteljau(h.data(), 3, c->degree, map_param(params[i], flag, s, e),
                                         out + 3 * i);
    return 0;
}

int eval_pcurve(const pcurve* c, int count, const double* params, int flag, double* out)
{
    switch (c->form) {
    case 'n': return eval_pcurve_nurbs_points(c, count, params, flag, out);
    case 's': return eval_pcurve_bspline_points(c, count, params, flag, out);
    case 'z': return eval_pcurve_bezier_points(c, count, params, flag, out);
    default: return -1;
    }
}

int eval_pcurve_nurbs_points_derivs(pcurve* c, int count, const double* params, int flag,
                                    double* out)
{
    return nurbs_points_derivs(c, count, params, flag, out, true);
}

int eval_pcurve_nurbs_points_derivs2(pcurve* c, int count, const double* params, int flag,
                                     double* out)
{
    return nurbs_points_derivs(c, count, params, flag, out, false);
}

int eval_uniform_pcurve_points_derivs(const pcurve* c, int count, const double* params,
                                      int flag, double* out)
{
    std::vector<double> knots = uniform_knots(c);
    return eval_on_knots(c, knots.data(), 0, nullptr, 1, count, params, flag, out);
}

void eval_rational_bezier_point_deriv(const double* hpoints, int degree, double t, double* out)
{
    if (degree == 0) {
        double w = hpoints[3];
        for (int k = 0; k < 3; k++) {
            out[k] = std::fabs(w) > MIN_BEZIER_WEIGHT ? hpoints[k] / w : hpoints[k];
            out[3 + k] = 0.0;
        }
        return;
    }
    std::vector<double> q(hpoints, hpoints + (size_t)(degree + 1) * 4);
    for (int level = 1; level < degree; level++)
        for (int j = 0; j <= degree - level; j++)
            for (int c = 0; c < 4; c++)
                q[4 * j + c] += t * (q[4 * (j + 1) + c] - q[4 * j + c]);
    // q0 and q1 are the two points of the last but one level; P lies between them.
    const double* q0 = &q[0];
    const double* q1 = &q[4];
    double p[4];
    for (int c = 0; c < 4; c++)
        p[c] = q0[c] + t * (q1[c] - q0[c]);
    if (std::fabs(p[3]) > MIN_BEZIER_WEIGHT) {
        for (int k = 0; k < 3; k++) {
            double pt = p[k] / p[3];
            out[k] = pt;
            // d/dt (A / W) = (A' - pt W') / W with A' = n (q1 - q0) in homogeneous form.
            out[3 + k] = degree * ((q1[k] - q0[k]) - pt * (q1[3] - q0[3])) / p[3];
        }
    } else {
        for (int k = 0; k < 3; k++) {
            out[k] = p[k];
            out[3 + k] = degree * (q1[k] - q0[k]);
        }
    }
}

int eval_bezier_pcurve_points_derivs(const pcurve* c, int count, const double* params,
                                     int flag, double* out)
{
    std::vector<double> h = homogeneous_poles(c);
    double s, e;
    normalised_range(c, 0.0, 1.0, &s, &e);
    for (int i = 0; i < count; i++)
        eval_rational_bezier_point_deriv(h.data(), c->degree, map_param(params[i], flag, s, e),
                                         out + 6 * i);
    return 0;
}

int eval_pcurve_points_derivs(pcurve* c, int count, const double* params, int flag, double* out)
{
    switch (c->form) {
    case 'n': return eval_pcurve_nurbs_points_derivs(c, count, params, flag, out);
    case 's': return eval_uniform_pcurve_points_derivs(c, count, params, flag, out);
    case 'z': return eval_bezier_pcurve_points_derivs(c, count, params, flag, out);
    default: return -1;
    }
}

int eval_pcurve_derivatives(pcurve* c, double t, int first_index, int nd, int add_origin,
                            double* out)
{
    if (nd < 0)
        nd = 0;
    if (nd > 2)
        nd = 2;
    const double zero[3] = {0.0, 0.0, 0.0};
    const double* origin = add_origin ? c->origin : zero;
    int rational = settle_rational_flag(c);
    double basis[3 * 64];
    std::vector<double> big;
    double* table = basis;
    if ((size_t)(nd + 1) * (c->degree + 1) > sizeof(basis) / sizeof(basis[0])) {
        big.resize((size_t)(nd + 1) * (c->degree + 1));
        table = big.data();
    }
    if (first_index < 0 || first_index + c->degree > c->npoints - 1)
        return -1;
    eval_bspline_basis_derivs(c->degree, c->knots, t, nd, first_index, table);
    return eval_rational_derivs_strided(record_pole_rows(c), 4, record_pole_rows(c) + 3, 4, c->degree, rational, 3,
                                        nd, table, first_index, origin, out);
}

int eval_pcurve_derivs_at_params(pcurve* c, int count, const double* params, int flag,
                                 int* hints, int use_hints, double* out)
{
    int rational = settle_rational_flag(c);
    const int nk = stored_knot_count(c);
    double s, e;
    normalised_range(c, c->knots[0], c->knots[nk - 1], &s, &e);
    double local[LOCAL_BASIS];
    std::vector<double> big;
    double* table = local;
    if ((size_t)2 * (c->degree + 1) > (size_t)LOCAL_BASIS) {
        big.resize((size_t)2 * (c->degree + 1));
        table = big.data();
    }
    int hint = 0;
    for (int i = 0; i < count; i++) {
        double t = map_param(params[i], flag, s, e);
        if (use_hints > 0) {
            hint = hints[i];
        } else {
            find_bspline_knot_span(nk, c->degree, c->knots, t, &hint);
            hints[i] = hint;
        }
        if (hint < 0 || hint + c->degree > c->npoints - 1)
            return -1;
        eval_bspline_basis_derivs(c->degree, c->knots, t, 1, hint, table);
        eval_rational_derivs_strided(record_pole_rows(c), 4, record_pole_rows(c) + 3, 4, c->degree, rational, 3, 1,
                                     table, hint, c->origin, out + 6 * i);
    }
    return 0;
}
