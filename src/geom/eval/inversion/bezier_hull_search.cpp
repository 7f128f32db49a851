// Global search of distance minima on B-spline curves and surfaces: knot spans extracted as
// rational Bezier pieces by blossoming, halved by de Casteljau, and dropped by the box of their
// poles, by the slab of their poles toward the point, or by interval bounds of the distance gradient (on a curve, away from the foot found,
// also by the signs of the gradient's Bernstein coefficients). A curve is a surface of one
// parameter here (v degree 0).
#include "geom/eval/inversion/bezier_hull_search.h"

#include "model/curve_records.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Highest degree searched (thread surfaces come with degree 13).
const int HULL_MAX_DEGREE = 15;
// Halvings of a knot span (in all, over both directions of a surface) before a piece that
// may still hold a nearer minimum becomes a start (more next to the foot found, see
// search_pieces).
const int CURVE_HALVINGS = 6;
const int SURFACE_HALVINGS = 8;
// A cached surface patch: its parameter box (u0, u1, v0, v1) and the box of its Euclidean
// poles (low x, y, z, high x, y, z) before the homogeneous poles.
const int HULL_PATCH_HEAD = 10;
// Pieces whose poles the pool holds before it grows: a search next to one foot keeps about
// two pieces a halving.
const int HULL_POOL_PIECES = 64;

// A closed interval of the bounds.
struct span_range {
    double lo, hi;
};

span_range range_mul(span_range a, span_range b)
{
    const double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return {std::min(std::min(p[0], p[1]), std::min(p[2], p[3])), std::max(std::max(p[0], p[1]), std::max(p[2], p[3]))};
}

// A rational Bezier piece over [u0, u1] x [v0, v1]: (du + 1) x (dv + 1) homogeneous poles
// (x w, y w, z w, w), u fastest.
struct hull_piece {
    double u0, u1, v0, v1;
    int halvings;
    double lb2;    // squared distance bound of its pole box
    size_t at;     // its poles in the search's pool
};

struct hull_net {
    int du, dv;
    bool rational;            // false: all weights 1
    double q[3];              // the point, relative to the origin
    std::vector<double> pool; // the pieces' poles
    int poles() const { return (du + 1) * (dv + 1); }
    double* pole(const hull_piece& pc, int i, int j) { return &pool[pc.at + 4 * (i + (du + 1) * j)]; }
    // A new piece's room for its poles in the pool.
    size_t room()
    {
        const size_t at = pool.size();
        pool.resize(at + 4 * (size_t)poles());
        return at;
    }
};

// Level r (1 .. deg) of de Boor's triangle for a blossom of the polynomial on knot span j
// ([K[j - 1], K[j]] of the stored knots K) at the argument t: d[i], i from deg down to r,
// becomes the blend of d[i - 1] and d[i] (deg + 1 homogeneous poles, overwritten).
void blossom_level(double (*d)[4], int deg, const double* K, int j, int r, double t)
{
    for (int i = deg; i >= r; i--) {
        const int idx = j - deg + i;
        const double lo = K[idx - 1], w = K[idx + deg - r] - lo;
        const double alpha = w > 0 ? (t - lo) / w : 0.0;
        // A weight of exactly 0 or 1 takes one of the two poles as it is (the blend would give
        // the same values): so do most of them where knots repeat, as at the joints of
        // converted high-degree surfaces.
        if (alpha == 0.0)
            std::copy(d[i - 1], d[i - 1] + 4, d[i]);
        else if (alpha != 1.0)
            for (int k = 0; k < 4; k++)
                d[i][k] = (1 - alpha) * d[i - 1][k] + alpha * d[i][k];
    }
}

// Whether the whole span j, [K[j - 1], K[j]], is asked for and its deg knots on either side
// repeat its ends (a Bezier span, as a curve of one span has): its B-spline poles are then
// its Bezier poles, each blossom weight being exactly 0 or 1.
bool span_is_bezier(int deg, const double* K, int j, double x, double y)
{
    if (x != K[j - 1] || y != K[j])
        return false;
    for (int i = 1; i < deg; i++)
        if (K[j - 1 - i] != x || K[j + i] != y)
            return false;
    return true;
}

// Bezier poles over [x, y] of the span j polynomial with B-spline poles in (deg + 1 of 4
// doubles) into out (deg + 1 of 4 doubles).
void span_to_bezier(const double (*in)[4], int deg, const double* K, int j, double x, double y, double (*out)[4])
{
    if (span_is_bezier(deg, K, j, x, y)) {
        for (int i = 0; i <= deg; i++)
            std::copy(in[i], in[i] + 4, out[i]);
        return;
    }
    // Bezier pole k is the blossom at deg - k arguments x and k arguments y, the x ones taken
    // first: the triangle after m levels at x is shared by every pole with deg - k >= m, so it
    // is carried along, and each pole finishes on a copy of it with its levels at y. The same
    // operations on the same values as a whole triangle per pole, a third of them.
    double shared[HULL_MAX_DEGREE + 1][4], d[HULL_MAX_DEGREE + 1][4];
    for (int i = 0; i <= deg; i++)
        std::copy(in[i], in[i] + 4, shared[i]);
    for (int m = 0; m <= deg; m++) {
        for (int i = 0; i <= deg; i++)
            std::copy(shared[i], shared[i] + 4, d[i]);
        for (int r = m + 1; r <= deg; r++)
            blossom_level(d, deg, K, j, r, y);
        std::copy(d[deg], d[deg] + 4, out[deg - m]);
        if (m < deg)
            blossom_level(shared, deg, K, j, m + 1, x);
    }
}

// Binomial coefficients C(d, i) of the Bernstein bases of degree d up to HULL_MAX_DEGREE.
struct binomial_rows {
    double c[HULL_MAX_DEGREE + 1][HULL_MAX_DEGREE + 1];
    binomial_rows() : c{}
    {
        for (int d = 0; d <= HULL_MAX_DEGREE; d++) {
            c[d][0] = c[d][d] = 1.0;
            for (int i = 1; i < d; i++)
                c[d][i] = c[d - 1][i - 1] + c[d - 1][i];
        }
    }
};
const binomial_rows BINOMIALS;

// out += sign * a * b in the Bernstein basis of degree da + db, a of degree da and b of db,
// all coefficients scaled by their binomials (c_i C(d, i)): the product is then the plain
// convolution, and comes out scaled so too.
void bern_mul_add(const double* a, int da, const double* b, int db, double sign, double* out)
{
    for (int i = 0; i <= da; i++)
        for (int j = 0; j <= db; j++)
            out[i + j] += sign * a[i] * b[j];
}

// Scales the Bernstein coefficients c of degree d by their binomials.
void bern_scale(double* c, int d)
{
    for (int i = 0; i <= d; i++)
        c[i] *= BINOMIALS.c[d][i];
}

// Whether the distance from q is monotone all over a curve piece, by the signs of the
// Bernstein coefficients of (P - q w).(P' w - P w'), P and w the homogeneous parts
// ((P - q).P' with unit weights). Exact up to the hull of the coefficients, where the
// interval bound of piece_may_hold_minimum is loose on a far point and a flat distance.
bool curve_piece_monotone(const hull_piece& pc, hull_net& n)
{
    const int d = n.du, de = 2 * d - 1, dg = n.rational ? 3 * d - 1 : 2 * d - 1;
    double e[3][HULL_MAX_DEGREE + 1], x[3][HULL_MAX_DEGREE + 1], w[HULL_MAX_DEGREE + 1];
    double dx[3][HULL_MAX_DEGREE], dw[HULL_MAX_DEGREE];
    for (int i = 0; i <= d; i++) {
        const double* p = n.pole(pc, i, 0);
        w[i] = p[3];
        for (int k = 0; k < 3; k++) {
            x[k][i] = p[k];
            e[k][i] = p[k] - n.q[k] * p[3];
        }
        if (i < d) {
            const double* p1 = n.pole(pc, i + 1, 0);
            dw[i] = p1[3] - p[3];
            for (int k = 0; k < 3; k++)
                dx[k][i] = p1[k] - p[k];
        }
    }
    double g[3 * HULL_MAX_DEGREE] = {};
    bern_scale(w, d);
    bern_scale(dw, d - 1);
    for (int k = 0; k < 3; k++) {
        bern_scale(e[k], d);
        bern_scale(x[k], d);
        bern_scale(dx[k], d - 1);
        if (!n.rational) {
            bern_mul_add(e[k], d, dx[k], d - 1, 1.0, g);
            continue;
        }
        double f[2 * HULL_MAX_DEGREE] = {};
        bern_mul_add(dx[k], d - 1, w, d, 1.0, f);
        bern_mul_add(x[k], d, dw, d - 1, -1.0, f);
        bern_mul_add(e[k], d, f, de, 1.0, g);
    }
    // The signs only: the binomial scaling is positive.
    bool pos = false, neg = false;
    for (int i = 0; i <= dg; i++) {
        pos = pos || g[i] >= 0;
        neg = neg || g[i] <= 0;
    }
    return !(pos && neg);
}

// Box bound and gradient test of a piece: false when it can be dropped (its pole box no nearer
// than limit2, or the distance monotone along u or v all over it). The gradient test is left
// out unless gradient_test: on a piece holding the foot found, a stationary point of the
// distance, it cannot succeed (where that point is no foot, the piece is merely kept).
bool piece_may_hold_minimum(hull_piece& pc, hull_net& n, double limit2, bool gradient_test)
{
    const int nu = n.du + 1, nv = n.dv + 1, count = nu * nv;
    const double* x = &n.pool[pc.at];
    // The homogeneous poles less q w (P - q w, w), and the Euclidean ones less q (h itself
    // with unit weights).
    double h[(HULL_MAX_DEGREE + 1) * (HULL_MAX_DEGREE + 1)][4];
    double euclidean[(HULL_MAX_DEGREE + 1) * (HULL_MAX_DEGREE + 1)][4];
    double(*rel)[4] = n.rational ? euclidean : h;
    const double q0 = n.q[0], q1 = n.q[1], q2 = n.q[2];
    if (n.rational) {
        for (int i = 0; i < count; i++, x += 4) {
            const double inv = 1.0 / x[3];
            h[i][0] = x[0] - q0 * x[3];
            h[i][1] = x[1] - q1 * x[3];
            h[i][2] = x[2] - q2 * x[3];
            h[i][3] = x[3];
            rel[i][0] = x[0] * inv - q0;
            rel[i][1] = x[1] * inv - q1;
            rel[i][2] = x[2] * inv - q2;
        }
    } else {
        // Unit weights (up to the rounding of the blossoms): P - q w serves as P / w - q.
        for (int i = 0; i < count; i++, x += 4) {
            h[i][0] = x[0] - q0 * x[3];
            h[i][1] = x[1] - q1 * x[3];
            h[i][2] = x[2] - q2 * x[3];
            h[i][3] = x[3];
        }
    }
    double lo[3] = {rel[0][0], rel[0][1], rel[0][2]}, hi[3] = {rel[0][0], rel[0][1], rel[0][2]};
    for (int i = 1; i < count; i++)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], rel[i][k]);
            hi[k] = std::max(hi[k], rel[i][k]);
        }
    double b2 = 0.0;
    for (int k = 0; k < 3; k++) {
        const double out = std::max(0.0, std::max(lo[k], -hi[k]));
        b2 += out * out;
    }
    // The slab bound along the direction e from q to the box's middle: every point of the
    // piece lies in the hull of its poles, so its distance is at least the least (P - q).e.
    // Unlike the axis box it stays tight on a piece tilted against the axes, and it drops the
    // pieces around a foot more than about their own width away from it.
    double e[3], e2 = 0.0;
    for (int k = 0; k < 3; k++) {
        e[k] = 0.5 * (lo[k] + hi[k]);
        e2 += e[k] * e[k];
    }
    if (e2 > b2 && e2 > 0.0) {
        double slab = HUGE_VAL;
        for (int i = 0; i < count; i++)
            slab = std::min(slab, rel[i][0] * e[0] + rel[i][1] * e[1] + rel[i][2] * e[2]);
        slab /= std::sqrt(e2);
        if (slab > 0.0)
            b2 = std::max(b2, slab * slab);
    }
    pc.lb2 = b2;
    if (b2 >= limit2)
        return false;
    if (!gradient_test)
        return true;
    // Sign of (C - q).C_u: that of (P - q w).(P_u w - P w_u), P and w the homogeneous parts.
    // The second factor keeps its value with P - q w in place of P, whose bounds are far
    // tighter than those of P on a surface away from the origin. With unit weights P - q w is
    // the box less q, and w_u vanishes.
    span_range a[3], w = {1.0, 1.0};
    for (int k = 0; k < 3; k++)
        a[k] = {lo[k], hi[k]};
    if (n.rational) {
        w = {HUGE_VAL, -HUGE_VAL};
        for (int k = 0; k < 3; k++)
            a[k] = {HUGE_VAL, -HUGE_VAL};
        for (int i = 0; i < count; i++) {
            w = {std::min(w.lo, h[i][3]), std::max(w.hi, h[i][3])};
            for (int k = 0; k < 3; k++)
                a[k] = {std::min(a[k].lo, h[i][k]), std::max(a[k].hi, h[i][k])};
        }
    }
    for (int dir = 0; dir < 2; dir++) {
        const int deg = dir == 0 ? n.du : n.dv;
        if (deg == 0)
            continue;
        // Pole pairs along dir: index i and i + step, over rows x columns of first poles.
        const int step = dir == 0 ? 1 : nu, rows = dir == 0 ? nv : nv - 1, cols = dir == 0 ? nu - 1 : nu;
        double dlo[4] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL}, dhi[4] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        const int coords = n.rational ? 4 : 3;   // the weights' differences vanish unless rational
        for (int j = 0; j < rows; j++)
            for (int i = j * nu; i < j * nu + cols; i++)
                for (int k = 0; k < coords; k++) {
                    const double d = h[i + step][k] - h[i][k];
                    dlo[k] = std::min(dlo[k], d);
                    dhi[k] = std::max(dhi[k], d);
                }
        const span_range dw = n.rational ? span_range{dlo[3], dhi[3]} : span_range{0.0, 0.0};
        span_range g = {0.0, 0.0};
        for (int k = 0; k < 3; k++) {
            const span_range t1 = range_mul({dlo[k], dhi[k]}, w), t2 = range_mul(a[k], dw);
            const span_range v = {t1.lo - t2.hi, t1.hi - t2.lo};
            const span_range av = range_mul(a[k], v);
            g = {g.lo + av.lo, g.hi + av.hi};
        }
        if (g.lo > 0 || g.hi < 0)
            return false;
    }
    return true;
}

// Halves pc along u (dir 0) or v into lo and hi by de Casteljau at the middle.
void halve_piece(const hull_piece& pc, hull_net& n, int dir, hull_piece* lo, hull_piece* hi)
{
    *lo = pc;
    *hi = pc;
    lo->halvings = hi->halvings = pc.halvings + 1;
    lo->at = n.room();
    hi->at = n.room();
    const int nu = n.du + 1, nv = n.dv + 1;
    const int deg = dir == 0 ? n.du : n.dv;
    const int lines = dir == 0 ? nv : nu;
    // Pole m of a line starts at line * line_step + m * pole_step in a piece's poles.
    const size_t pole_step = dir == 0 ? 4 : 4 * (size_t)nu, line_step = dir == 0 ? 4 * (size_t)nu : 4;
    double b[HULL_MAX_DEGREE + 1][4];
    for (int line = 0; line < lines; line++) {
        const double* from = &n.pool[pc.at + line * line_step];
        double* low = &n.pool[lo->at + line * line_step];
        double* high = &n.pool[hi->at + line * line_step];
        for (int m = 0; m <= deg; m++)
            std::copy(from + m * pole_step, from + m * pole_step + 4, b[m]);
        for (int r = 1; r <= deg; r++) {
            std::copy(b[0], b[0] + 4, low + (r - 1) * pole_step);
            std::copy(b[deg - r + 1], b[deg - r + 1] + 4, high + (deg - r + 1) * pole_step);
            for (int m = 0; m + r <= deg; m++)
                for (int k = 0; k < 4; k++)
                    b[m][k] = 0.5 * (b[m][k] + b[m + 1][k]);
        }
        std::copy(b[0], b[0] + 4, low + deg * pole_step);
        std::copy(b[0], b[0] + 4, high);
    }
    if (dir == 0)
        lo->u1 = hi->u0 = 0.5 * (pc.u0 + pc.u1);
    else
        lo->v1 = hi->v0 = 0.5 * (pc.v0 + pc.v1);
}

// Chord length of the pole rows along dir (a measure of the piece's size that way).
double piece_extent(const hull_piece& pc, hull_net& n, int dir)
{
    const int nu = n.du + 1, nv = n.dv + 1;
    double len = 0.0;
    for (int line = 0; line < (dir == 0 ? nv : nu); line += std::max(1, (dir == 0 ? nv : nu) - 1)) {
        const double* a = dir == 0 ? n.pole(pc, 0, line) : n.pole(pc, line, 0);
        const double* b = dir == 0 ? n.pole(pc, n.du, line) : n.pole(pc, line, n.dv);
        double d2 = 0.0;
        for (int k = 0; k < 3; k++) {
            const double e = b[k] / b[3] - a[k] / a[3];
            d2 += e * e;
        }
        len = std::max(len, std::sqrt(d2));
    }
    return len;
}

struct hull_start {
    double lb2, box[4];   // a curve piece's parameter interval, or a surface piece's box
};

// Whether the parameter box of pc lies within its own width of skip (in each direction used).
bool piece_next_to(const hull_piece& pc, const double* skip, int dims)
{
    const double wu = pc.u1 - pc.u0, wv = pc.v1 - pc.v0;
    return pc.u0 - wu <= skip[0] && skip[0] <= pc.u1 + wu &&
           (dims == 1 || (pc.v0 - wv <= skip[1] && skip[1] <= pc.v1 + wv));
}

// Runs the search over the pieces in `pieces` (emptied): a piece is halved max_halvings times,
// and while it lies next to the foot skip up to foot_halvings times; the pieces left then
// become starts, nearest bound first, but for those next to the foot (its own basin).
int search_pieces(std::vector<hull_piece>& pieces, hull_net& n, double limit, int max_halvings,
                  int foot_halvings, const double* skip, int max_starts, double* starts, int dims)
{
    const double limit2 = limit * limit;
    std::vector<hull_start> found;
    while (!pieces.empty()) {
        hull_piece pc = pieces.back();
        pieces.pop_back();
        // A piece next to the foot that is halved no further is left out whatever its tests
        // say: the foot's own basin.
        const bool next = piece_next_to(pc, skip, dims);
        if (next && pc.halvings >= foot_halvings)
            continue;
        const bool holds_foot =
            pc.u0 <= skip[0] && skip[0] <= pc.u1 && (dims == 1 || (pc.v0 <= skip[1] && skip[1] <= pc.v1));
        if (!piece_may_hold_minimum(pc, n, limit2, !holds_foot))
            continue;
        // A curve piece away from the foot found is also tested exactly: on a far point the
        // interval bound keeps whole runs of pieces around that foot, whose starts then crowd
        // out the other basins.
        if (dims == 1 && !next && curve_piece_monotone(pc, n))
            continue;
        if (pc.halvings >= max_halvings && !next) {
            found.push_back(hull_start{pc.lb2, {pc.u0, pc.u1, pc.v0, pc.v1}});
            continue;
        }
        const int dir = n.dv == 0 ? 0 : n.du == 0 ? 1 : piece_extent(pc, n, 0) >= piece_extent(pc, n, 1) ? 0 : 1;
        hull_piece lo, hi;
        halve_piece(pc, n, dir, &lo, &hi);
        pieces.push_back(lo);
        pieces.push_back(hi);
    }
    std::sort(found.begin(), found.end(), [](const hull_start& a, const hull_start& b) { return a.lb2 < b.lb2; });
    const int count = std::min((int)found.size(), max_starts);
    const int size = 2 * dims;
    for (int i = 0; i < count; i++)
        std::copy(found[i].box, found[i].box + size, starts + size * i);
    return count;
}

// The homogeneous pole (x w, y w, z w, w) of a pole (x, y, z, w); w taken as 1 unless rational.
void homogeneous_pole(const double* x, bool rational, double* out)
{
    const double w = rational ? x[3] : 1.0;
    out[0] = x[0] * w;
    out[1] = x[1] * w;
    out[2] = x[2] * w;
    out[3] = w;
}

// Squared distance from q to the box of the Euclidean points (4 doubles each, w > 0).
double pole_box_distance2(const double* q, const double (*const* pts)[4], int count)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < count; i++)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], (*pts[i])[k]);
            hi[k] = std::max(hi[k], (*pts[i])[k]);
        }
    double b2 = 0.0;
    for (int k = 0; k < 3; k++) {
        const double out = q[k] < lo[k] ? lo[k] - q[k] : q[k] > hi[k] ? q[k] - hi[k] : 0.0;
        b2 += out * out;
    }
    return b2;
}

} // namespace

int find_pcurve_hull_starts(const pcurve* c, const double* p, double t0, double t1, double limit,
                            double skip, int foot_halvings, int max_starts, double* starts)
{
    const int deg = c->degree, np = c->npoints;
    if (c->form != 'n' || !c->knots || deg < 1 || deg > HULL_MAX_DEGREE || np <= deg)
        return -1;
    for (int i = 0; i < np; i++)
        if (!(c->points[i][3] > 0) && c->rational > 0)
            return -1;
    hull_net n{deg, 0, c->rational > 0, {p[0] - c->origin[0], p[1] - c->origin[1], p[2] - c->origin[2]}, {}};
    const double* K = c->knots;
    const double limit2 = limit * limit;
    std::vector<hull_piece> pieces;
    for (int j = deg; j < np; j++) {
        const double a = std::max(K[j - 1], t0), b = std::min(K[j], t1);
        if (!(b > a))
            continue;
        const double(*span_poles[HULL_MAX_DEGREE + 1])[4];
        for (int i = 0; i <= deg; i++)
            span_poles[i] = &c->points[j - deg + i];
        if (pole_box_distance2(n.q, span_poles, deg + 1) >= limit2)
            continue;
        double in[HULL_MAX_DEGREE + 1][4], out[HULL_MAX_DEGREE + 1][4];
        for (int i = 0; i <= deg; i++)
            homogeneous_pole(c->points[j - deg + i], c->rational > 0, in[i]);
        span_to_bezier(in, deg, K, j, a, b, out);
        hull_piece pc{a, b, 0, 0, 0, 0.0, n.room()};
        for (int i = 0; i <= deg; i++)
            std::copy(out[i], out[i] + 4, n.pole(pc, i, 0));
        pieces.push_back(pc);
    }
    const double sk[2] = {skip, 0.0};
    return search_pieces(pieces, n, limit, CURVE_HALVINGS, CURVE_HALVINGS + foot_halvings, sk, max_starts, starts, 1);
}

int find_psurface_hull_starts(psurface* s, const double* p, double limit, const double* skip,
                              int foot_halvings, int max_starts, double* starts)
{
    const int du = s->degree_u, dv = s->degree_v;
    if (!s->aux || (!s->aux->hull && build_psurface_hull_patches(s) != 0))
        return -1;
    const psurface_aux* aux = s->aux;
    hull_net n{du, dv, s->rational > 0, {p[0] - s->origin[0], p[1] - s->origin[1], p[2] - s->origin[2]}, {}};
    n.pool.reserve(4 * (size_t)n.poles() * HULL_POOL_PIECES);
    const int size = HULL_PATCH_HEAD + 4 * n.poles();
    const double limit2 = limit * limit;
    std::vector<hull_piece> pieces;
    for (int i = 0; i < aux->hull_npatches; i++) {
        const double* patch = aux->hull + (size_t)size * i;
        double b2 = 0.0;
        for (int k = 0; k < 3; k++) {
            const double lo = patch[4 + k], hi = patch[7 + k];
            const double out = n.q[k] < lo ? lo - n.q[k] : n.q[k] > hi ? n.q[k] - hi : 0.0;
            b2 += out * out;
        }
        if (b2 >= limit2)
            continue;
        hull_piece pc{patch[0], patch[1], patch[2], patch[3], 0, b2, n.room()};
        std::copy(patch + HULL_PATCH_HEAD, patch + size, &n.pool[pc.at]);
        pieces.push_back(pc);
    }
    return search_pieces(pieces, n, limit, SURFACE_HALVINGS, SURFACE_HALVINGS + foot_halvings, skip, max_starts,
                         starts, 2);
}

int build_psurface_hull_patches(psurface* s)
{
    const int du = s->degree_u, dv = s->degree_v, nc = s->ncols, nr = s->nrows;
    if (!s->aux || s->form != 'n' || !s->uknots || !s->vknots || du < 1 || dv < 1 || du > HULL_MAX_DEGREE ||
        dv > HULL_MAX_DEGREE || nc <= du || nr <= dv)
        return -1;
    if (s->rational > 0)
        for (int r = 0; r < nr; r++)
            for (int c = 0; c < nc; c++)
                if (!(s->rows[r][c][3] > 0))
                    return -1;
    const double *KU = s->uknots, *KV = s->vknots;
    const int poles = (du + 1) * (dv + 1), size = HULL_PATCH_HEAD + 4 * poles;
    std::vector<double> all;
    int count = 0;
    for (int jv = dv; jv < nr; jv++) {
        if (!(KV[jv] > KV[jv - 1]))
            continue;
        for (int ju = du; ju < nc; ju++) {
            if (!(KU[ju] > KU[ju - 1]))
                continue;
            const size_t at = all.size();
            all.resize(at + size);
            double* patch = &all[at];
            patch[0] = KU[ju - 1];
            patch[1] = KU[ju];
            patch[2] = KV[jv - 1];
            patch[3] = KV[jv];
            double* h = patch + HULL_PATCH_HEAD;
            // Along u row by row, then along v column by column.
            double in[HULL_MAX_DEGREE + 1][4], out[HULL_MAX_DEGREE + 1][4];
            for (int b = 0; b <= dv; b++) {
                for (int a = 0; a <= du; a++)
                    homogeneous_pole(s->rows[jv - dv + b][ju - du + a], s->rational > 0, in[a]);
                span_to_bezier(in, du, KU, ju, patch[0], patch[1], out);
                for (int a = 0; a <= du; a++)
                    std::copy(out[a], out[a] + 4, h + 4 * (a + (du + 1) * b));
            }
            for (int a = 0; a <= du; a++) {
                for (int b = 0; b <= dv; b++)
                    std::copy(h + 4 * (a + (du + 1) * b), h + 4 * (a + (du + 1) * b) + 4, in[b]);
                span_to_bezier(in, dv, KV, jv, patch[2], patch[3], out);
                for (int b = 0; b <= dv; b++)
                    std::copy(out[b], out[b] + 4, h + 4 * (a + (du + 1) * b));
            }
            for (int k = 0; k < 3; k++) {
                patch[4 + k] = HUGE_VAL;
                patch[7 + k] = -HUGE_VAL;
            }
            for (int i = 0; i < poles; i++)
                for (int k = 0; k < 3; k++) {
                    const double e = h[4 * i + k] / h[4 * i + 3];
                    patch[4 + k] = std::min(patch[4 + k], e);
                    patch[7 + k] = std::max(patch[7 + k], e);
                }
            count++;
        }
    }
    double* block = (double*)std::malloc(sizeof(double) * (all.empty() ? 1 : all.size()));
    if (!block)
        return -1;
    std::copy(all.begin(), all.end(), block);
    s->aux->hull = block;
    s->aux->hull_npatches = count;
    return 0;
}
