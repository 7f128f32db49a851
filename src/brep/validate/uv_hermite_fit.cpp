// Hermite fitting of uv curves through edge samples inverted onto a surface.

#include "brep/validate/uv_hermite_fit.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/collinear_points.h"
#include "brep/validate/curvelist_force.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/entity_header.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Length below which a derivative counts as vanished.
static const double SMALL_DERIV = 1e-7;
// Coordinate tolerance of the straight-line test (uv units).
static const double LINE_TOL = 1e-5;
// Tolerance of the fit under the force state: every sample passes.
static const double FORCED_FIT_TOL = 100000.0;

static double len3(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
static double dot3v(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// c must not be the same array as a or b, since its components are written while the inputs are
// still being read.
static void cross3(const double* a, const double* b, double* c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Weighted difference tangent at sample i from its two neighbours' chords.
static void difference_tangent(const double* uv, const double* t, int n, int i, double* out)
{
    // Two samples have a single chord, whose slope serves for both ends.
    if (n == 2) {
        const double h = t[1] - t[0];
        out[0] = (uv[2] - uv[0]) / h;
        out[1] = (uv[3] - uv[1]) / h;
        return;
    }
    // The end samples have a neighbour on one side only and take over the tangent of the next
    // interior sample.
    if (i == 0) i = 1;
    if (i == n - 1) i = n - 2;
    const double h1 = t[i] - t[i - 1], h2 = t[i + 1] - t[i];
    for (int k = 0; k < 2; k++) {
        const double d1 = (uv[2 * i + k] - uv[2 * (i - 1) + k]) / h1;
        const double d2 = (uv[2 * (i + 1) + k] - uv[2 * i + k]) / h2;
        // The weights are crossed, so the slope over the shorter interval counts more, as for the
        // parabola through the three samples. With h1 = 1, h2 = 3 and slopes 2 and 6 the result is
        // (2 * 3 + 6 * 1) / 4 = 3.
        out[k] = (d1 * h2 + d2 * h1) / (h1 + h2);
    }
}

// Finds for each sample the uv velocity (u', v') with Su * u' + Sv * v' equal to the curve
// derivative. sdata holds nine values per sample (point, Su, Sv) and cdata six (point,
// derivative). Collapsed or nearly parallel derivatives take separate branches. On -1 the tangents
// of earlier samples have already been written.
int compute_uv_tangents(const double* cdata, const double* sdata, const double* uv,
                        const double* t, int n, int uflag, int vflag, const double* box,
                        double* tangents)
{
    for (int i = 0; i < n; i++) {
        const double* su = sdata + 9 * i + 3;
        const double* sv = sdata + 9 * i + 6;
        const double* cd = cdata + 6 * i + 3;
        const double* p = uv + 2 * i;
        double* tan = tangents + 2 * i;
        const double lu = len3(su), lv = len3(sv);
        const bool is_end = i == 0 || i == n - 1;
        if (lu < SMALL_DERIV && lv < SMALL_DERIV) return -1;
        // Su vanishes where a v side collapses to a point, which only an end sample may touch. The
        // tangent then runs purely in v with the length |C'| / |Sv|, for example 6 / 2 = 3. A
        // start on the lower side or an end on the upper one gets +3, the two other cases -3.
        // vflag 1 allows the lower side, 2 the upper and 3 both.
        if (lu < SMALL_DERIV) {
            if (!is_end) return -1;
            const double c = len3(cd) / lv;
            if (std::fabs(p[1] - box[1]) < SMALL_DERIV && (vflag == 1 || vflag == 3)) {
                tan[0] = 0;
                tan[1] = i == n - 1 ? -c : c;
            } else if (std::fabs(p[1] - box[3]) < SMALL_DERIV && (vflag == 2 || vflag == 3)) {
                tan[0] = 0;
                tan[1] = i == 0 ? -c : c;
            } else {
                return -1;
            }
            continue;
        }
        // The mirrored case, with the tangent purely in u. Unlike above, an end sample that lies
        // on neither allowed side is still accepted, and its sign then comes from the neighbouring
        // sample.
        if (lv < SMALL_DERIV) {
            if (!is_end) return -1;
            double c = len3(cd) / lu;
            if (std::fabs(p[0] - box[0]) < SMALL_DERIV && (uflag == 1 || uflag == 3)) {
                if (i == n - 1) c = -c;
            } else if (std::fabs(p[0] - box[2]) < SMALL_DERIV && (uflag == 2 || uflag == 3)) {
                if (i == 0) c = -c;
            } else if (n > 1) {
                // At the start the run goes from sample 0 to 1, at the end from n - 2 to n - 1; a
                // falling u makes the tangent negative.
                const bool to_smaller = i == 0 ? uv[0] > uv[2] : uv[2 * (n - 2)] > uv[2 * (n - 1)];
                if (to_smaller) c = -c;
            }
            tan[0] = c;
            tan[1] = 0;
            continue;
        }
        double a[3], b[3], nrm[3], c[3];
        for (int k = 0; k < 3; k++) {
            a[k] = su[k] / lu;
            b[k] = sv[k] / lv;
        }
        cross3(a, b, nrm);
        // c is the part of b perpendicular to a within the tangent plane. Its length is the sine
        // of the angle between Su and Sv, so a vanishing c means that the two are parallel and
        // cannot be told apart.
        cross3(nrm, a, c);
        const double lc = len3(c);
        if (lc < SMALL_DERIV) {
            // With parallel derivatives an end sample is still solvable when it lies on a side of
            // the box and the step to its neighbour is more than ten times larger in the direction
            // leaving that side. The other component is then set to 0.
            if (!is_end || n < 2) return -1;
            const double* q = uv + 2 * (i == 0 ? 1 : n - 2);
            const double tolu = 1e-5 * (box[2] - box[0]), tolv = 1e-5 * (box[3] - box[1]);
            const double du = std::fabs(q[0] - p[0]), dv = std::fabs(q[1] - p[1]);
            if ((std::fabs(p[0] - box[0]) < tolu || std::fabs(p[0] - box[2]) < tolu) && du > 10 * dv) {
                tan[0] = dot3v(a, cd) / lu;
                tan[1] = 0;
            } else if ((std::fabs(p[1] - box[1]) < tolv || std::fabs(p[1] - box[3]) < tolv) && dv > 10 * du) {
                tan[0] = 0;
                tan[1] = dot3v(b, cd) / lv;
            } else {
                return -1;
            }
            continue;
        }
        for (int k = 0; k < 3; k++) c[k] /= lc;
        // Multiplying by c removes the Su part, so beta is the share of the derivative along b;
        // what remains along a gives u'. With Su = (2,0,0), Sv = (0,3,0) and C' = (4,6,0), beta is
        // 6 and the tangent is (4 / 2, 6 / 3) = (2, 2).
        const double beta = dot3v(c, cd) / dot3v(c, b);
        const double g = dot3v(a, b);
        // Directions closer than about 18 degrees, or lengths more than a factor of 100 apart,
        // make the division above magnify errors, so the tangent is taken from the uv samples
        // themselves.
        if (std::fabs(g) > 0.95 || lu > 100 * lv || lv > 100 * lu) {
            difference_tangent(uv, t, n, i, tan);
        } else {
            tan[0] = (dot3v(a, cd) - beta * g) / lu;
            tan[1] = beta / lv;
        }
        // Runs along a side of the box keep the side's coordinate.
        if (n < 2) continue;
        // The neighbour is the previous sample, except for the first sample, which looks ahead.
        const int j = i == 0 ? 1 : i - 1;
        const double* q = uv + 2 * j;
        bool done = false;
        for (int side = 0; side < 2 && !done; side++) {
            const double bound = box[side == 0 ? 0 : 2];
            // Both samples must lie on the same side and be clearly apart along it; only then is
            // the run taken to follow the side and the component across it set to 0.
            if (std::fabs(p[0] - bound) < 1e-5 && std::fabs(q[0] - bound) < 1e-5 && std::fabs(p[1] - q[1]) > 0.001) {
                tan[0] = 0;
                // The previous sample's tangent is already computed and is corrected too. At i = 0
                // the neighbour comes later and its entry would be overwritten, so it is left
                // alone.
                if (i != 0) tangents[2 * j] = 0;
                done = true;
            }
        }
        for (int side = 0; side < 2 && !done; side++) {
            const double bound = box[side == 0 ? 1 : 3];
            if (std::fabs(p[1] - bound) < 1e-5 && std::fabs(q[1] - bound) < 1e-5 && std::fabs(p[0] - q[0]) > 0.001) {
                tan[1] = 0;
                if (i != 0) tangents[2 * j + 1] = 0;
                done = true;
            }
        }
    }
    return 0;
}

int fit_uv_straight_line(const double* uv, int n, pcurve** out)
{
    *out = nullptr;
    // No sample parameters are passed in: a result runs straight from the first to the last
    // sample, and the spacing of those between is not carried over. A return of -1 also means
    // simply that the samples are no line.
    if (n < 2) return -1;
    bool line = n == 2;
    if (!line) {
        const double* f = uv;
        const double* l = uv + 2 * (n - 1);
        // When the ends coincide and all other samples lie there too, the run is a point and is
        // accepted as a line of no length without the general test.
        if (std::fabs(f[0] - l[0]) < LINE_TOL && std::fabs(f[1] - l[1]) < LINE_TOL) {
            line = true;
            for (int i = 1; i < n && line; i++)
                if (!(std::fabs(uv[2 * i] - f[0]) < LINE_TOL && std::fabs(uv[2 * i + 1] - f[1]) < LINE_TOL)) line = false;
        }
        if (!line) {
            std::vector<double> pts(3 * n), params(n);
            for (int i = 0; i < n; i++) {
                // The collinearity test works on 3-D points, so the uv pairs get a third
                // coordinate of 0.
                pts[3 * i] = uv[2 * i];
                pts[3 * i + 1] = uv[2 * i + 1];
                pts[3 * i + 2] = 0;
            }
            double origin[3], dir[3];
            int far = 0;
            line = check_points_collinear(pts.data(), n, LINE_TOL, origin, dir, params.data(), &far) == 1;
        }
    }
    if (!line) return -1;
    create_uv_line_pcurve(uv[0], uv[1], uv[2 * (n - 1)], uv[2 * (n - 1) + 1], out);
    return *out ? 0 : -1;
}

// Repeated linear interpolation of the weighted poles, given as x, y, weight. The output is the
// point followed by the derivative with respect to s. The derivative formulas hold for equal
// weights, as in fit_hermite, where all four are 1.
int eval_2d_bezier(const double* poles, int degree, double s, double* out)
{
    // The work array has 21 rows, enough for the poles of degree 20.
    if (degree > 20) {
        print_screen_msg("eval_2d_bezier limitation - degree %d requested, limit 20 \n", degree);
        return 1;
    }
    double work[21][3] = {};
    for (int i = 0; i <= degree; i++) {
        const double w = poles[3 * i + 2];
        work[i][0] = poles[3 * i] * w;
        work[i][1] = poles[3 * i + 1] * w;
        work[i][2] = w;
    }
    // Holds the second of the last two intermediate points, which the derivative needs. For degree
    // 1 this is pole 1 itself, as the copy inside the loop is then never reached.
    double q1[3] = {work[degree > 0 ? 1 : 0][0], work[degree > 0 ? 1 : 0][1], work[degree > 0 ? 1 : 0][2]};
    for (int level = 1; level <= degree; level++) {
        for (int i = 0; i <= degree - level; i++)
            for (int k = 0; k < 3; k++) work[i][k] = (1 - s) * work[i][k] + s * work[i + 1][k];
        if (level == degree - 1)
            for (int k = 0; k < 3; k++) q1[k] = work[1][k];
    }
    const double w = work[0][2];
    // A weight close to zero is not divided by; the weighted coordinates are returned as they are.
    const bool divide = std::fabs(w) > 1e-4;
    out[0] = divide ? work[0][0] / w : work[0][0];
    out[1] = divide ? work[0][1] / w : work[0][1];
    if (degree == 0) {
        // At s = 1 the general formula would divide by zero, so the derivative comes from the last
        // two poles.
        out[2] = out[3] = 0;
    } else if (std::fabs(1 - s) <= 1e-5) {
        out[2] = degree * (poles[3 * degree] - poles[3 * (degree - 1)]);
        out[3] = degree * (poles[3 * degree + 1] - poles[3 * (degree - 1) + 1]);
    } else {
        for (int k = 0; k < 2; k++) {
            // The final point is (1 - s) * q0 + s * q1, so its distance from q1 divided by 1 - s
            // is q1 - q0. With q0 = 2, q1 = 5 and s = 0.5 the point is 3.5, (5 - 3.5) / 0.5 = 3,
            // and degree 3 gives 9.
            double d = degree * (q1[k] - work[0][k]) / (1 - s);
            out[2 + k] = divide ? d / w : d;
        }
    }
    return 0;
}

// What the 3-D variant needs to measure a sample again; null entries for the plain fit.
struct remeasure_context {
    gco_data* entries;
    int surface_id;
    int curve_id;
    double tol;   // the tolerance before the force state
};

// The squared distance between the surface point at (u, v) and its image through the edge
// curve back onto the surface, when every step succeeds and it is below *err.
static void remeasure_sample(const remeasure_context* ctx, const double* uv, double* err)
{
    // The inversion starts from the sample's own uv, so that it looks for the foot near the place
    // being measured.
    double sp[3], foot[3], param = 0, dist = 0, res[9], back_uv[2] = {uv[0], uv[1]};
    if (eval_gco_surface_points(ctx->entries, ctx->surface_id, 1, uv, sp) != 0) return;
    if (project_point_to_gco_curve(ctx->entries, ctx->curve_id, sp, ctx->tol / 100, foot, &param, &dist) != 0) return;
    if (invert_point_on_gco_surface(foot, ctx->entries, ctx->surface_id, ctx->tol / 100, 1, 1, res, back_uv) != 0)
        return;
    double d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (sp[k] - res[k]) * (sp[k] - res[k]);
    // The error can only be lowered here, so a sample that had passed cannot fail through the
    // second measurement, and any failed step keeps the first value.
    if (d2 < *err) *err = d2;
}

// The parameter correction of one sample (in curve-parameter units): along the Bezier
// derivative when an end tangent was replaced, along the sample tangent otherwise.
static double sample_correction(const double* delta, const double* bez, const double* tan, bool replaced,
                                double h, double tol2)
{
    if (replaced) {
        const double b2 = bez[2] * bez[2] + bez[3] * bez[3];
        // When no usable derivative exists, 0.02 is returned. It lies above the limit of 0.01 in
        // fit_hermite, so the first test there rejects the span.
        if (!(b2 > 0)) return 0.02;
        // The quotient is a step in the span's 0..1 parameter, and h turns it into curve-parameter
        // units.
        return (delta[0] * bez[2] + delta[1] * bez[3]) / b2 * h;
    }
    const double q = tan[0] * tan[0] + tan[1] * tan[1];
    const double dt = delta[0] * tan[0] + delta[1] * tan[1];
    // A short tangent is still used when the resulting step stays below the span length. An offset
    // of (0.01, 0) with the tangent (2, 0) gives 0.02 / 4 = 0.005.
    if (q >= 0.001 * tol2 || (std::fabs(dt) < h * q && q > 0)) return dt / q;
    return 0.02;
}

// Carries the uv offset into space with Su and Sv of the sample and returns the squared length. An
// offset of 0.01 in u with |Su| = 5 gives 0.05, squared 0.0025. This saves a surface evaluation
// and is good for small offsets.
static double sample_error3d(const double* delta, const double* sev)
{
    double e[3];
    for (int k = 0; k < 3; k++) e[k] = delta[0] * sev[3 + k] + delta[1] * sev[6 + k];
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

// Cosine between two 2-D vectors; 1 when either is zero.
static double cosine2(const double* a, const double* b)
{
    const double la = std::hypot(a[0], a[1]), lb = std::hypot(b[0], b[1]);
    if (!(la > 0) || !(lb > 0)) return 1;
    return (a[0] * b[0] + a[1] * b[1]) / (la * lb);
}

// Tries a straight line first, then builds one cubic per m sample intervals and joins them into
// one curve. A span that misses its samples gets flag -1; all spans are tested even after a
// failure, so that the caller learns every bad one. A curve is made only when no flag is set. The
// flags are not written when a line fits or the counts are unsuitable.
static int fit_hermite(const remeasure_context* ctx, const double* uv, const double* tangents,
                       const double* sdata, const double* cdata, const double* t, int n, int m,
                       double tol, int widen, int pass, pcurve** out, int* flags)
{
    *out = nullptr;
    if (curvelist_force_state()) tol = FORCED_FIT_TOL;
    if (fit_uv_straight_line(uv, n, out) == 0) return 0;
    // The samples must divide into whole spans: n = 9 with m = 4 gives 2. At least two intervals
    // per span are needed because the end tangents below are judged from two samples further in.
    if (m < 2 || n < m + 1 || (n - 1) % m != 0) return -1;
    const int nspans = (n - 1) / m;
    std::vector<double> poles, knots;
    poles.insert(poles.end(), {uv[0], uv[1], 0.0, 1.0});
    // End knots are stored three times for the cubic, so the knot count is the number of poles
    // plus 2.
    knots.insert(knots.end(), {t[0], t[0], t[0]});
    for (int k = 0; k < nspans; k++) flags[k] = 0;
    int result = 0;
    bool end_kink = false;
    for (int k = 0; k < nspans; k++) {
        const int a = k * m, e = a + m;
        const double h = t[e] - t[a];
        const bool start_kink = end_kink;
        end_kink = false;
        const double* T = tangents;
        double t0[2], t1[2];
        bool replaced = false;
        for (int c = 0; c < 2; c++) {
            t0[c] = T[2 * a + c];
            const double d01 = std::fabs(T[2 * (a + 1) + c] - T[2 * a + c]);
            const double d12 = std::fabs(T[2 * (a + 2) + c] - T[2 * (a + 1) + c]);
            // A tangent that jumps at the span's start by more than twice the following change,
            // and by over a tenth of its own size, is replaced by extrapolating the next two. For
            // 10, 4, 3 the changes are 6 and 1, so 2 * 4 - 3 = 5 is used. The far end is treated
            // the same way.
            if (d01 > 2 * d12 && d01 > 0.1 * std::fabs(T[2 * a + c])) {
                t0[c] = 2 * T[2 * (a + 1) + c] - T[2 * (a + 2) + c];
                replaced = true;
                if (pass <= 1) {
                    const double sa = std::fabs(T[2 * a]) + std::fabs(T[2 * a + 1]);
                    const double s2 = std::fabs(T[2 * (a + 2)]) + std::fabs(T[2 * (a + 2) + 1]);
                    // In the early passes a replaced tangent whose size differs by more than a
                    // factor of two from the one two samples on marks the span as failed, together
                    // with the span across the joint, since both share the doubtful sample.
                    if (0.5 * s2 > sa || sa > 2 * s2) {
                        flags[k] = -1;
                        if (k > 0) flags[k - 1] = -1;
                    }
                }
            }
            t1[c] = T[2 * e + c];
            const double d10 = std::fabs(T[2 * (e - 1) + c] - T[2 * e + c]);
            const double d21 = std::fabs(T[2 * (e - 2) + c] - T[2 * (e - 1) + c]);
            if (d10 > 2 * d21 && d10 > 0.1 * std::fabs(T[2 * e + c])) {
                t1[c] = 2 * T[2 * (e - 1) + c] - T[2 * (e - 2) + c];
                replaced = true;
                if (pass <= 1) {
                    const double se = std::fabs(T[2 * e]) + std::fabs(T[2 * e + 1]);
                    const double s2 = std::fabs(T[2 * (e - 2)]) + std::fabs(T[2 * (e - 2) + 1]);
                    if (0.5 * s2 > se || se > 2 * s2) {
                        flags[k] = -1;
                        if (k + 1 < nspans) flags[k + 1] = -1;
                    }
                }
            }
        }
        double span_tol = tol;
        bool kink_here = start_kink;
        if (replaced) {
            // A cosine below 0.9985 is a turn of more than about 3 degrees. The replaced tangent
            // then no longer matches the neighbouring span, and the joint must be allowed a
            // corner.
            if (cosine2(t0, T + 2 * a) < 0.9985) kink_here = true;
            if (cosine2(t1, T + 2 * e) < 0.9985) end_kink = true;
            if (pass >= 6 && span_tol < 1e-4) span_tol = 1e-4;
        }
        double bez[12];
        bez[0] = uv[2 * a];
        bez[1] = uv[2 * a + 1];
        bez[9] = uv[2 * e];
        bez[10] = uv[2 * e + 1];
        for (int c = 0; c < 2; c++) {
            // Converts from tangents to Bezier poles: the inner poles lie a third of the span
            // along the end tangents. With h = 0.3 and a tangent of 2 the offset is 0.2.
            bez[3 + c] = bez[c] + t0[c] * h / 3;
            bez[6 + c] = bez[9 + c] - t1[c] * h / 3;
        }
        bez[2] = bez[5] = bez[8] = bez[11] = 1.0;
        double tol2 = span_tol * span_tol;
        if (widen) {
            for (int j = a; j <= e; j++) {
                double g2 = 0;
                for (int c = 0; c < 3; c++) {
                    const double d = sdata[9 * j + c] - cdata[6 * j + c];
                    g2 += d * d;
                }
                // Where curve and surface are apart anyway, the fit may miss by a tenth of that
                // gap: a gap of 0.05 allows 0.005. The largest gap of the span counts.
                if (0.01 * g2 > tol2) tol2 = 0.01 * g2;
            }
        }
        // The end samples are met exactly by construction, so only the inner ones are tested.
        for (int j = a + 1; j < e && flags[k] == 0; j++) {
            const double s = (t[j] - t[a]) / h;
            double b[4];
            if (eval_2d_bezier(bez, 3, s, b) != 0) return -1;
            double delta[2] = {b[0] - uv[2 * j], b[1] - uv[2 * j + 1]};
            double err = sample_error3d(delta, sdata + 9 * j);
            if (err > tol2 && ctx) remeasure_sample(ctx, b, &err);
            if (!(err > tol2)) continue;
            double d = sample_correction(delta, b, tangents + 2 * j, replaced, h, tol2);
            // The offset may be only a shift along the curve, which is harmless if small. A needed
            // shift of 0.01 or more, or one that is not a number, fails the span.
            if (!(std::fabs(d) < 0.01)) {
                flags[k] = -1;
                break;
            }
            double sp = s - d / h;
            // Two correction steps look for the curve point nearest to the sample. Each evaluates
            // first and then moves, so the error tested afterwards belongs to the second
            // evaluation.
            for (int step = 0; step < 2; step++) {
                if (eval_2d_bezier(bez, 3, sp, b) != 0) return -1;
                delta[0] = b[0] - uv[2 * j];
                delta[1] = b[1] - uv[2 * j + 1];
                d = sample_correction(delta, b, tangents + 2 * j, replaced, h, tol2);
                sp -= d / h;
            }
            if (sample_error3d(delta, sdata + 9 * j) > tol2) flags[k] = -1;
        }
        if (flags[k] != 0) {
            result = -1;
            continue;
        }
        // After a failure the remaining spans are still tested for their flags, but no more poles
        // are collected.
        if (result != 0) continue;
        // With double knots the joint's own pole is not stored, as smoothness implies it. At a
        // corner the pole is added and the knot raised to three, which leaves the curve continuous
        // but lets its tangent break.
        if (kink_here && k > 0) {
            poles.insert(poles.end(), {bez[0], bez[1], 0.0, 1.0});
            knots.push_back(knots.back());
        }
        poles.insert(poles.end(), {bez[3], bez[4], 0.0, 1.0, bez[6], bez[7], 0.0, 1.0});
        knots.insert(knots.end(), {t[e], t[e]});
        if (k == nspans - 1) {
            knots.push_back(t[e]);
            poles.insert(poles.end(), {bez[9], bez[10], 0.0, 1.0});
        }
    }
    // A span may have been flagged by its successor after it had already passed, so the flags are
    // read once more before the curve is made.
    for (int k = 0; k < nspans; k++)
        if (flags[k] != 0) result = -1;
    if (result != 0) return -1;
    const int npoles = (int)poles.size() / 4;
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {knots.front(), knots.back()};
    *out = create_pcurve(702, 3, npoles, poles.data(), knots.data(), origin, 0, extents, 0, 0, 0, 0, 0);
    return *out ? 0 : -1;
}

int fit_uv_hermite_segments(const double* uv, const double* tangents, const double* sdata,
                            const double* cdata, const double* t, int n, int m, double tol,
                            int widen, int pass, pcurve** out, int* flags)
{
    return fit_hermite(nullptr, uv, tangents, sdata, cdata, t, n, m, tol, widen, pass, out, flags);
}

int fit_uv_hermite_segments_3d(gco_data* entries, int surface_id, int curve_id, const double* uv,
                               const double* tangents, const double* sdata, const double* cdata,
                               const double* t, int n, int m, double tol, int widen, int pass,
                               pcurve** out, int* flags)
{
    const remeasure_context ctx{entries, surface_id, curve_id, tol};
    return fit_hermite(&ctx, uv, tangents, sdata, cdata, t, n, m, tol, widen, pass, out, flags);
}

// Fits with the tolerance effectively lifted, then measures how far the spans that failed before
// are from the edge curve. `flags` must come from the failed fit with the same n and m; the forced
// fit writes to its own array so that those marks survive.
int forced_uv_fit_with_report(gco_data* entries, int surface_id, int curve_id, const double* uv,
                              const double* tangents, const double* sdata, const double* cdata,
                              const double* t, int n, int m, double tol, int widen, int pass,
                              pcurve** out, const int* flags)
{
    *out = nullptr;
    if (m < 1 || n < 2) return -1;
    const int nspans = (n - 1) / m;
    std::vector<int> fresh(nspans > 0 ? nspans : 1, 0);
    const curvelist_force_saved saved = enter_curvelist_force_state();
    const int fitted = fit_uv_hermite_segments(uv, tangents, sdata, cdata, t, n, m, tol, widen, pass, out, fresh.data());
    // Restored before the result is looked at, so the force state does not outlast this call when
    // the fit fails.
    restore_curvelist_force_state(saved);
    if (fitted != 0) return -1;
    for (int k = 0; k < nspans; k++) {
        if (flags[k] == 0) continue;
        for (int j = k * m + 1; j < (k + 1) * m; j++) {
            double p[3], sp[3], foot[3], param = 0, g = 0;
            if (eval_pcurve(*out, 1, &t[j], 0, p) != 0 ||
                eval_gco_surface_points(entries, surface_id, 1, p, sp) != 0 ||
                project_point_to_gco_curve(entries, curve_id, sp, tol / 100, foot, &param, &g) != 0) {
                // If any measurement fails, the fitted curve is given up, so a caller receives a
                // curve only together with 0.
                release_pcurve(out);
                return -1;
            }
            const double* fp = sdata + 9 * j;
            const double h = std::sqrt((sp[0] - fp[0]) * (sp[0] - fp[0]) + (sp[1] - fp[1]) * (sp[1] - fp[1]) +
                                       (sp[2] - fp[2]) * (sp[2] - fp[2]));
            // g is the distance to the edge curve and h the one to the sample's surface point;
            // points exactly on the curve are not listed.
            if (g > 0) {
                print_info_msg("dist to curve %f to normpt %f\n", g, h);
                print_info_msg("      at %f %f %f, %f %f %f\n", sp[0], sp[1], sp[2], fp[0], fp[1], fp[2]);
            }
        }
    }
    return 0;
}

void dump_uv_fit_samples(gco_data* entries, int surface_id, int curve_id, const double* cpoints,
                         const double* spoints, const double* uv, int n)
{
    // The dump is off unless the variable is set to something other than OFF. The point arrays
    // hold three values per sample here, without the derivatives that the fitting routines expect.
    const char* sw = std::getenv("DEBUG_FIX_SOLID");
    if (!sw || std::strcmp(sw, "OFF") == 0) return;
    // Only a GCO_PSURFACE has an origin to subtract; for other types the coordinates are printed
    // unchanged.
    double origin[3] = {0, 0, 0};
    const gco_data& e = entries[surface_id];
    if (e.header && e.header->type == GCO_PSURFACE && e.data)
        for (int k = 0; k < 3; k++) origin[k] = ((const psurface*)e.data)->origin[k];
    print_info_msg("UV\n");
    for (int i = 0; i < n; i++) print_info_msg("X %f Y %f,\n", uv[2 * i], uv[2 * i + 1]);
    print_info_msg("Curve and surface normal points relative to surface origin\n");
    for (int i = 0; i < n; i++) {
        const double* c = cpoints + 3 * i;
        const double* s = spoints + 3 * i;
        print_info_msg("X %f Y %f Z %f,   X %f Y %f Z %f,\n", c[0] - origin[0], c[1] - origin[1], c[2] - origin[2],
                       s[0] - origin[0], s[1] - origin[1], s[2] - origin[2]);
    }
    print_info_msg("Surface %d\n", surface_id);
    print_gco_surface(entries, surface_id);
    print_info_msg("Curve %d\n", curve_id);
    print_edge_curve_debug(entries, curve_id);
}

void print_edge_curve_debug(gco_data* entries, int curve_id)
{
    const gco_data& e = entries[curve_id];
    if (e.header && e.data) {
        switch (e.header->type) {
        case GCO_CONIC: print_gco_conic((const conic*)e.data); break;
        case GCO_STRING: print_gco_string((const string*)e.data); break;
        case GCO_PCURVE: print_gco_pcurve((const pcurve*)e.data); break;
        default: break;
        }
    }
    // Flushed even for curve types that print nothing, so that earlier lines of the dump reach the
    // file as well.
    if (progress_stream) std::fflush(progress_stream);
}
