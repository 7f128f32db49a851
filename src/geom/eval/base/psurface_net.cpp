// Knot insertion in control nets, iso curves of B-spline surfaces and mixed derivatives.
#include "geom/eval/base/psurface_net.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Refines B-spline control nets by knot insertion, turns iso lines of surfaces into pcurves, and
// computes patch corner derivatives, twists and curvature. The two split_ functions load the
// caller's arrays into a homogeneous net_view, let insert_in_lines add the knot there and write
// the longer net back; they cut nothing off. Both iso functions get their poles from extract_iso
// and pass them to make_iso_pcurve, but differ in how they scale the parameter, treat the range
// ends and place the origin. Surface poles are stored as Cartesian coordinates with the weight
// beside them, so rational sums must multiply the weight in first.
const double MIN_CURVATURE_CROSS = 1e-6;

// Boehm insertion along one direction of a net: `lines` independent lines of *n poles each,
// pole(line, k) at base[(line * stride_line + k * stride_pole)] with hdim values; the arrays are
// laid out by the caller-supplied accessors.
struct net_view {
    std::vector<double> h;   // homogeneous work net: lines x capacity x 4
    int lines, capacity;
    // The stride is the capacity, not the current pole count, so poles already placed keep their
    // address while the lines grow.
    double* at(int line, int k) { return &h[((size_t)line * capacity + k) * 4]; }
};

// Makes one full pass per copy of t and leaves *n larger by count; knots and each line need room
// for that many more entries. Example with degree 2, knots 0 0 1 1, poles P0 P1 P2 and t = 0.5: k
// is 2, the poles become P0, (P0 + P1) / 2, (P1 + P2) / 2, P2 and the knots 0 0 0.5 1 1.
void insert_in_lines(net_view& net, int* n, int degree, double* knots, double t, int count)
{
    const int nknots0 = *n + degree - 1;
    const double guard = KNOT_TOL_FRACTION * (knots[nknots0 - 1] - knots[0]);
    for (int r = 0; r < count; r++) {
        const int cur = *n;
        // First stored index in [degree, cur - 1] whose knot is not below t.
        int lo = degree - 1, hi = cur - 1;
        if (knots[hi] < t) {
            lo = hi;
        } else {
            while (hi - lo > 1) {
                int mid = (lo + hi) / 2;
                // The strict comparison places t in front of knots equal to it. A second insertion
                // of 0.5 into 0 0 0.5 1 1 at degree 2 therefore finds index 2 again.
                if (t > knots[mid])
                    lo = mid;
                else
                    hi = mid;
            }
        }
        int k = hi < degree ? degree : hi;
        for (int line = 0; line < net.lines; line++) {
            // Opens a gap by moving poles k and up one place. Slot k still holds its old pole,
            // which the blend below uses as its starting value.
            std::memmove(net.at(line, k + 1), net.at(line, k), sizeof(double) * 4 * (size_t)(cur - k));
            // Runs downwards because pole g is blended with the old pole g - 1; going upwards
            // would read poles that are already changed. The test g >= 1 keeps g - 1 inside the
            // line.
            for (int g = k; g >= k - degree + 1 && g >= 1; g--) {
                double a = knots[g - 1], b = knots[g - 1 + degree];
                // Alpha is the share of the previous pole: 1 when t lies at a, 0 when it lies at
                // b. Across a knot interval of practically no length the quotient is meaningless,
                // so the pole keeps its value.
                double alpha = (b - a < guard) ? 0.0 : (b - t) / (b - a);
                double* p = net.at(line, g);
                const double* q = net.at(line, g - 1);
                for (int c = 0; c < 4; c++)
                    p[c] += alpha * (q[c] - p[c]);
            }
        }
        const int nknots = cur + degree - 1;
        // The knots may move only after the last line is done, since the blends of each line read
        // the vector as it was before this insertion.
        std::memmove(knots + k + 1, knots + k, sizeof(double) * (size_t)(nknots - k));
        knots[k] = t;
        *n = cur + 1;
    }
}

// Iso curve worker: the poles of the curve running in the other direction.
int extract_iso(const psurface* s, int direction, double value, bool snap_ends,
                std::vector<double>& poles4, int* degree, std::vector<double>& knots)
{
    // Keep both buffers alive as long as uk and vk are read, because these pointers may refer to
    // them. The result is 0, -1 when there are no knot vectors, or -2 when the basis evaluation
    // fails; the callers print a message only for -2.
    std::vector<double> ur((size_t)(s->ncols + s->degree_u - 1)), vr((size_t)(s->nrows + s->degree_v - 1));
    const double* uk;
    const double* vk;
    if (get_psurface_knot_vectors(s, ur.data(), vr.data(), &uk, &vk) != 0)
        return -1;
    const bool fixed_u = direction == 1;
    const int pf = fixed_u ? s->degree_u : s->degree_v;
    const int nf = fixed_u ? s->ncols : s->nrows;
    const double* kf = fixed_u ? uk : vk;
    const int nkf = nf + pf - 1;
    const int nrun = fixed_u ? s->nrows : s->ncols;
    *degree = fixed_u ? s->degree_v : s->degree_u;
    const double* kr = fixed_u ? vk : uk;
    knots.assign(kr, kr + nrun + *degree - 1);
    auto pole = [s, fixed_u](int run, int fixed) -> const double* {
        return fixed_u ? s->rows[run][fixed] : s->rows[fixed][run];
    };
    const bool rational = s->rational > 0;
    poles4.assign((size_t)4 * nrun, 0.0);
    const double tol = KNOT_TOL_FRACTION * (kf[nkf - 1] - kf[0]);
    int end = -1;
    // Within the tolerance of a range end the boundary row or column of poles is copied as it
    // stands, without basis evaluation. This also accepts a value that rounding has pushed just
    // outside the range.
    if (snap_ends && std::fabs(value - kf[0]) < tol)
        end = 0;
    else if (snap_ends && std::fabs(value - kf[nkf - 1]) < tol)
        end = nf - 1;
    if (end >= 0) {
        for (int i = 0; i < nrun; i++) {
            std::memcpy(&poles4[4 * i], pole(i, end), sizeof(double) * 4);
            if (!rational)
                poles4[4 * i + 3] = 1.0;
        }
        return 0;
    }
    std::vector<double> basis((size_t)pf + 1);
    int first;
    if (eval_bspline_basis(nkf, pf, kf, value, 0, basis.data(), &first) != 0)
        return -2;
    for (int i = 0; i < nrun; i++) {
        double sum[3] = {0, 0, 0}, w = 0.0;
        for (int k = 0; k <= pf; k++) {
            const double* p = pole(i, first + k);
            // On a rational surface the weight goes into the factor, and the summed weight w
            // becomes the weight of the new pole. Two poles with x = 0 and 4, weights 1 and 3 and
            // basis values 0.5 each give w = 2 and x = 6 / 2 = 3.
            double f = basis[k] * (rational ? p[3] : 1.0);
            w += f;
            for (int c = 0; c < 3; c++)
                sum[c] += f * p[c];
        }
        for (int c = 0; c < 3; c++)
            poles4[4 * i + c] = rational ? sum[c] / w : sum[c];
        poles4[4 * i + 3] = rational ? w : 1.0;
    }
    return 0;
}

pcurve* make_iso_pcurve(int degree, const std::vector<double>& poles4, const std::vector<double>& knots,
                        const double* origin, int uniform, int rational, int closed)
{
    // The extents span the whole stored knot vector of the running direction, so the curve starts
    // out untrimmed.
    const double extents[2] = {knots.front(), knots.back()};
    return create_pcurve(PCURVE_NURBS, degree, (int)(poles4.size() / 4), poles4.data(), knots.data(), origin, 0,
                         extents, uniform, rational, closed, 0, 0);
}

} // namespace

int split_psurface_net_at_u(double* xyz, int* nu, int* nv, int degree, double* knots,
                            int rational, double* weights, double t, int count)
{
    const int n0 = *nu, rows = *nv;
    // Works on a copy with room for the new columns, because the rows in xyz change their length.
    // The caller's xyz, knots and, when rational, weights must be large enough for the refined
    // net.
    net_view net{std::vector<double>((size_t)rows * (n0 + count) * 4), rows, n0 + count};
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < n0; c++) {
            double w = rational == 1 ? weights[r * n0 + c] : 1.0;
            double* p = net.at(r, c);
            for (int k = 0; k < 3; k++)
                p[k] = xyz[3 * (r * n0 + c) + k] * w;
            p[3] = w;
        }
    int n = n0;
    insert_in_lines(net, &n, degree, knots, t, count);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < n; c++) {
            // Rows are now n poles long instead of n0, so row r starts at r * n and nearly the
            // whole array is rewritten. Coordinates are divided by the new weight to become
            // Cartesian again.
            const double* p = net.at(r, c);
            for (int k = 0; k < 3; k++)
                xyz[3 * (r * n + c) + k] = rational == 1 ? p[k] / p[3] : p[k];
            if (rational == 1)
                weights[r * n + c] = p[3];
        }
    *nu = n;
    return 0;
}

int split_psurface_net_at_v(double* xyz, int* nu, int* nv, int degree, double* knots,
                            int rational, double* weights, double t, int count)
{
    const int cols = *nu, n0 = *nv;
    // Each column is a line of rows.
    net_view net{std::vector<double>((size_t)cols * (n0 + count) * 4), cols, n0 + count};
    // Here line and pole swap roles against the u version: the column picks the line and the row
    // picks the pole in it.
    for (int r = 0; r < n0; r++)
        for (int c = 0; c < cols; c++) {
            double w = rational == 1 ? weights[r * cols + c] : 1.0;
            double* p = net.at(c, r);
            for (int k = 0; k < 3; k++)
                p[k] = xyz[3 * (r * cols + c) + k] * w;
            p[3] = w;
        }
    int n = n0;
    insert_in_lines(net, &n, degree, knots, t, count);
    // The row length stays cols, so the added rows simply extend the arrays at their end.
    for (int r = 0; r < n; r++)
        for (int c = 0; c < cols; c++) {
            const double* p = net.at(c, r);
            for (int k = 0; k < 3; k++)
                xyz[3 * (r * cols + c) + k] = rational == 1 ? p[k] / p[3] : p[k];
            if (rational == 1)
                weights[r * cols + c] = p[3];
        }
    *nv = n;
    return 0;
}

int get_bsurface_iso_pcurve(const psurface* s, int direction, double parameter, int flag,
                            pcurve** out)
{
    const bool fixed_u = direction == 1;
    const int last = fixed_u ? s->ncols - s->degree_u : s->nrows - s->degree_v;
    // With flag 1 the parameter is a fraction of the span count, which is poles minus degree: 7
    // poles of degree 3 give 4 spans, so 0.25 becomes 1. Otherwise it is taken as a native
    // parameter.
    const double value = flag == 1 ? parameter * last : parameter;
    std::vector<double> poles, knots;
    int degree;
    int r = extract_iso(s, fixed_u ? 1 : 2, value, false, poles, &degree, knots);
    if (r == -2) {
        print_error_msg(fixed_u ? "Failure to evaluate u basis values for u = %f on bsurface\n"
                                : "Failure to evaluate v basis values for v = %f on bsurface\n", value);
        return -1;
    }
    if (r != 0)
        return -1;
    pcurve* c = make_iso_pcurve(degree, poles, knots, s->origin, fixed_u ? s->uniform_v : s->uniform_u,
                                s->rational, fixed_u ? s->vclosed : s->uclosed);
    if (!c)
        return -1;
    *out = c;
    return 0;
}

int get_nsurface_iso_pcurve(const psurface* s, int direction, double parameter, int flag,
                            pcurve** out)
{
    const bool fixed_u = direction == 1;
    double value = parameter;
    // Box holds the low u, low v, high u and high v of the surface range. Form 'n' reads them from
    // its stored knots; other forms run from 0 to their span count. A fraction of 0.25 on knots
    // from 2 to 6 gives 3.
    if (flag == 1) {
        double box[4];
        if (s->form == 'n') {
            box[0] = s->uknots[0];
            box[2] = s->uknots[s->ncols + s->degree_u - 2];
            box[1] = s->vknots[0];
            box[3] = s->vknots[s->nrows + s->degree_v - 2];
        } else {
            box[0] = box[1] = 0.0;
            box[2] = s->ncols - s->degree_u;
            box[3] = s->nrows - s->degree_v;
        }
        value = fixed_u ? box[0] + parameter * (box[2] - box[0]) : box[1] + parameter * (box[3] - box[1]);
    }
    std::vector<double> poles, knots;
    int degree;
    int r = extract_iso(s, fixed_u ? 1 : 2, value, true, poles, &degree, knots);
    if (r == -2) {
        print_error_msg(fixed_u ? "Failure to evaluate u basis values for u = %f on nsurface\n"
                                : "Failure to evaluate v basis values for v = %f on nsurface\n", value);
        return -1;
    }
    if (r != 0)
        return -1;
    // The curve's origin is moved onto its first pole, and the poles are made relative to it, so
    // that the first one becomes zero and the positions in space stay the same.
    double origin[3];
    for (int k = 0; k < 3; k++)
        origin[k] = s->origin[k] + poles[k];
    const int n = (int)poles.size() / 4;
    // The first pole is the amount subtracted, so it must come last. Starting with it would turn
    // it to zero and leave the other poles unshifted.
    for (int i = n - 1; i >= 0; i--)
        for (int k = 0; k < 3; k++)
            poles[4 * i + k] -= poles[k];
    pcurve* c = make_iso_pcurve(degree, poles, knots, origin, fixed_u ? s->uniform_v : s->uniform_u, s->rational,
                                fixed_u ? s->vclosed : s->uclosed);
    if (!c)
        return -1;
    *out = c;
    return 0;
}

int psurface_twist_at(int du, int u_span, const double* u_basis, int dv, int v_span,
                      const double* v_basis, const double* const* net_rows, int rational,
                      double* out)
{
    // Order 2 fills a 3 by 3 table of vectors; entry (1, 1), the first derivative in both
    // directions, sits at doubles 12 to 14.
    double d[27];
    nurbs_surface_derivs_at_span(dv, v_span, v_basis, du, u_span, u_basis, net_rows, rational, 2, d);
    for (int k = 0; k < 3; k++)
        out[k] = d[(1 * 3 + 1) * 3 + k];
    return 0;
}

void get_curve_curvature(const double* d1, const double* d2, double* curvature)
{
    // Curvature is the length of d1 x d2 over the cubed length of d1: (2,0,0) and (0,4,0) give 8 /
    // 8 = 1. The threshold applies to the cross product, not to the curvature, and also keeps a
    // zero d1 from causing a division by zero.
    double c[3];
    cross_product(d1, d2, c);
    double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    double l1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
    *curvature = lc > MIN_CURVATURE_CROSS ? lc / (l1 * l1 * l1) : 0.0;
}

namespace {

// Distinct knot values of a stored knot vector (uniform forms: their implicit vector).
std::vector<double> distinct_values(const double* knots, int nknots)
{
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(knots, nknots, &nd, &values, &mults);
    std::vector<double> v(values, values + nd);
    free(values);
    free(mults);
    return v;
}

} // namespace

int count_psurface_patches(const psurface* s)
{
    std::vector<double> ur((size_t)(s->ncols + s->degree_u - 1)), vr((size_t)(s->nrows + s->degree_v - 1));
    const double* uk;
    const double* vk;
    if (get_psurface_knot_vectors(s, ur.data(), vr.data(), &uk, &vk) != 0)
        return 0;
    // Repeated knots add no patch: 0 0 1 2 2 in u and 0 0 1 1 in v give 2 * 1 = 2. The corner
    // evaluation below walks the same distinct values, so this count can size its output.
    return (int)(distinct_values(uk, (int)ur.size()).size() - 1) * (int)(distinct_values(vk, (int)vr.size()).size() - 1);
}

int eval_psurface_patch_corner_derivs(const psurface* s, int order, double* out, int* npatches)
{
    const int du = s->degree_u, dv = s->degree_v;
    const int nku = s->ncols + du - 1, nkv = s->nrows + dv - 1;
    std::vector<double> ur((size_t)nku), vr((size_t)nkv);
    const double* uk;
    const double* vk;
    if (order < 1 || get_psurface_knot_vectors(s, ur.data(), vr.data(), &uk, &vk) != 0)
        return -1;
    const std::vector<double> tu = distinct_values(uk, nku), tv = distinct_values(vk, nkv);
    // Homogeneous rows when rational.
    const bool rational = s->rational > 0;
    // The net gets its full size here and must not be resized later, since rows points into it.
    std::vector<double> net((size_t)s->nrows * s->ncols * 4);
    std::vector<const double*> rows((size_t)s->nrows);
    for (int r = 0; r < s->nrows; r++) {
        for (int c = 0; c < s->ncols; c++) {
            const double* p = s->rows[r][c];
            double w = rational ? p[3] : 1.0;
            double* h = &net[((size_t)r * s->ncols + c) * 4];
            h[0] = p[0] * w;
            h[1] = p[1] * w;
            h[2] = p[2] * w;
            h[3] = w;
        }
        rows[r] = &net[(size_t)r * s->ncols * 4];
    }
    const int k = order, side = k + 1;
    std::vector<double> bu((size_t)side * (du + 1)), bv((size_t)side * (dv + 1)), d((size_t)side * side * 3);
    int patch = 0;
    for (size_t j = 0; j + 1 < tv.size(); j++) {
        int fv = 0;
        // The span is looked up at the middle of the patch and then kept for both its ends. At a
        // shared knot each patch thus evaluates its own polynomial piece, and the derivatives are
        // those from inside the patch.
        find_bspline_knot_span(nkv, dv, vk, 0.5 * (tv[j] + tv[j + 1]), &fv);
        for (size_t i = 0; i + 1 < tu.size(); i++, patch++) {
            int fu = 0;
            find_bspline_knot_span(nku, du, uk, 0.5 * (tu[i] + tu[i + 1]), &fu);
            const double cu[2] = {tu[i], tu[i + 1]}, cv[2] = {tv[j], tv[j + 1]};
            // Corners come with u running fastest: low u low v, high u low v, low u high v, high u
            // high v.
            for (int corner = 0; corner < 4; corner++) {
                eval_bspline_basis_derivs(du, uk, cu[corner % 2], k, fu, bu.data());
                eval_bspline_basis_derivs(dv, vk, cv[corner / 2], k, fv, bv.data());
                nurbs_surface_derivs_at_span(dv, fv + dv, bv.data(), du, fu + du, bu.data(), rows.data(),
                                             rational ? 1 : 0, k, d.data());
                // d holds (v order, u order); write u orders 0..k, v orders 1..k, mixed.
                double* o = out + ((size_t)patch * 4 + corner) * 9 * k;
                // Each corner takes k + 1 vectors in u, k in v and k - 1 mixed ones, which is 3k
                // vectors or 9k doubles. So out needs 36k doubles per patch, with the patches
                // along u following each other first.
                int pos = 0;
                auto put = [&](int a, int b) {
                    for (int c = 0; c < 3; c++)
                        o[pos++] = d[((size_t)b * side + a) * 3 + c];
                };
                for (int a = 0; a <= k; a++)
                    put(a, 0);
                for (int b = 1; b <= k; b++)
                    put(0, b);
                // Only mixed derivatives of equal order in u and v are written. Order 2 adds just
                // the twist, and order 1 adds none.
                for (int m = 1; m <= k - 1; m++)
                    put(m, m);
            }
        }
    }
    *npatches = patch;
    return 0;
}
