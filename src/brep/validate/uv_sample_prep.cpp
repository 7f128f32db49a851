// Cleaning of uv sample runs: clipping, seam unwrapping, pole ends and box snapping.

#include "brep/validate/uv_sample_prep.h"

#include <cmath>

// Expects vals in ascending order; it only cuts the list and never extends it towards a wider
// range. The old end values are replaced by the range limits themselves. With vals 0, 1, 2, 3 and
// range 1.5 to 2.5 the front cut gives 1.5, 2, 3 and the end cut then gives 1.5, 2, 2.5.
void trim_param_list_to_range(const double* range, int* count, double* vals)
{
    int n = *count;
    if (n < 2) return;
    const double first = vals[0], last = vals[n - 1];
    // Slack of 1e-7 of the original span, so that a limit practically equal to an existing value
    // does not leave two nearly identical parameters side by side.
    const double c = 1e-7 * (last - first);
    const double start = range[0], end = range[1];
    if (start < first + c && end > last - c) return;
    if (start > first + c) {
        // Finds the first value clearly beyond start; everything between it and slot 0 is dropped.
        // When no value lies beyond start the front stays as it is.
        int j = 1;
        while (j < n && !(vals[j] > start + c)) j++;
        if (j < n) {
            vals[0] = start;
            const int removed = j - 1;
            for (int k = j; k < n; k++) vals[k - removed] = vals[k];
            n -= removed;
        }
    }
    // Must read the last value through the reduced n, since the front cut has already moved the
    // tail down.
    if (end < vals[n - 1] - c) {
        for (int j = 1; j < n; j++) {
            if (vals[j] > end - c) {
                vals[j] = end;
                n = j + 1;
                break;
            }
        }
    }
    *count = n;
}

// Shift count of a jump of |delta| periods: 1 up to 1.5 periods, else the whole periods
// rounded to the nearer.
static int period_jump_count(double delta, double period)
{
    // The caller passes only jumps above half a period, so the smallest answer is 1. A jump of 2.6
    // periods gives k = 2 with 0.6 left over, hence 3.
    const double a = std::fabs(delta);
    if (a <= 1.5 * period) return 1;
    int k = (int)(a / period);
    if (a - k * period > 0.5 * period) k++;
    return k;
}

// Treats u and v independently, and only where the closed flag is exactly 1. With period 1 on a
// box 0 to 1, the values 0.9, 0.95, 0.05, 0.2 become 0.9, 0.95, 1.05, 1.2; their mean 1.025 lies
// above the box, so the whole run moves down to -0.1, -0.05, 0.05, 0.2. Single samples may
// therefore end outside the box.
int unwrap_closed_surface_uv_points(double* uv, int n, int closed_u, int closed_v,
                                    const double* box)
{
    for (int d = 0; d < 2; d++) {
        if ((d == 0 ? closed_u : closed_v) != 1) continue;
        const double period = box[d + 2] - box[d];
        if (!(period > 0)) continue;
        int jumps = 0;
        for (int i = 1; i < n; i++) {
            // The previous sample is already unwrapped here, so corrections carry forward along
            // the run.
            const double delta = uv[2 * i + d] - uv[2 * (i - 1) + d];
            if (!(std::fabs(delta) > 0.5 * period)) continue;
            jumps++;
            const int k = period_jump_count(delta, period);
            const double shift = delta > 0 ? -k * period : k * period;
            for (int j = i; j < n; j++) {
                uv[2 * j + d] += shift;
                // Sample j is shifted and j + 1 is not yet. If the two are already close, the run
                // has come back by itself and the rest must keep its values; otherwise the shift
                // goes on.
                if (j < n - 1 && std::fabs(uv[2 * (j + 1) + d] - uv[2 * j + d]) < 0.4 * period) break;
            }
        }
        // A run without jumps is left where it is, even if it lies outside the box.
        if (jumps == 0 || n < 1) continue;
        double mean = 0;
        for (int i = 0; i < n; i++) mean += uv[2 * i + d];
        // The mean decides, so the run moves as a whole and stays continuous; it moves by one
        // period at most.
        mean /= n;
        double shift = 0;
        if (mean < box[d]) shift = period;
        else if (mean > box[d + 2]) shift = -period;
        if (shift != 0)
            for (int i = 0; i < n; i++) uv[2 * i + d] += shift;
    }
    return 0;
}

// The pole class of a sample: 1 within du of a collapsed u side, 2 within dv of a collapsed v
// side (2 wins), 0 otherwise.
static int pole_class(const double* p, double du, double dv, int uflag, int vflag, const double* box)
{
    int cls = 0;
    if ((start_side_collapsed(uflag) && std::fabs(p[0] - box[0]) < du) ||
        (end_side_collapsed(uflag) && std::fabs(p[0] - box[2]) < du))
        cls = 1;
    if ((start_side_collapsed(vflag) && std::fabs(p[1] - box[1]) < dv) ||
        (end_side_collapsed(vflag) && std::fabs(p[1] - box[3]) < dv))
        cls = 2;
    return cls;
}

// One end of snap_uv_points_to_boundary: i0 the end sample, i1 and i2 its neighbours inward.
static void snap_end_at_pole(double* uv, int n, int i0, int i1, int i2, int uflag, int vflag,
                             const double* box)
{
    const double urange = box[2] - box[0], vrange = box[3] - box[1];
    // A thousandth of the range, capped at 0.01 so that long parameter ranges do not get a coarse
    // pole zone.
    const double d = std::fmin(0.001 * urange, 0.01), e = std::fmin(0.001 * vrange, 0.01);
    double* p0 = uv + 2 * i0;
    const double* p1 = uv + 2 * i1;
    int cls = pole_class(p0, d, e, uflag, vflag, box);
    // Second chance for an end that just misses the pole zone: its two neighbours agree in one
    // coordinate while the end jumps away in it, and the other coordinate is near a collapsed
    // side. On a unit box (d = e = 0.001) with neighbours (0.2, 0.2) and (0.4, 0.2), the end
    // (0.005, 0.7) becomes class 1; the v jump of 0.5 exceeds 0.49, so u is set to 0, and below v
    // takes 0.2.
    if (cls == 0 && n > 2) {
        const double* p2 = uv + 2 * i2;
        const bool along_v = std::fabs(p1[1] - p2[1]) < e && std::fabs(p1[1] - p0[1]) > 100 * e;
        const bool along_u = std::fabs(p1[0] - p2[0]) < d && std::fabs(p1[0] - p0[0]) > 100 * d;
        for (int side = 0; side < 2 && cls == 0; side++) {
            const bool collapsed = side == 0 ? start_side_collapsed(uflag) : end_side_collapsed(uflag);
            const double bound = box[side == 0 ? 0 : 2];
            if (collapsed && along_v && std::fabs(p0[0] - bound) < 10 * d && std::fabs(p0[0] - p2[0]) > 100 * d) {
                cls = 1;
                if (std::fabs(p1[1] - p0[1]) > 0.5 * vrange - 10 * e) p0[0] = bound;
            }
        }
        for (int side = 0; side < 2 && cls == 0; side++) {
            const bool collapsed = side == 0 ? start_side_collapsed(vflag) : end_side_collapsed(vflag);
            const double bound = box[side == 0 ? 1 : 3];
            if (collapsed && along_u && std::fabs(p0[1] - bound) < 10 * e && std::fabs(p0[1] - p2[1]) > 100 * e) {
                cls = 2;
                if (std::fabs(p1[0] - p0[0]) > 0.5 * urange - 10 * d) p0[1] = bound;
            }
        }
    }
    if (cls == 1) {
        const double du = std::fabs(p0[0] - p1[0]);
        // On a collapsed side the other coordinate does not change the point, so the neighbour's
        // value is taken. The exception is a run along the side itself, where that coordinate is
        // the one that advances.
        if (!(du < 0.1 * d && du < 0.1 * std::fabs(p1[1] - p0[1]))) p0[1] = p1[1];
    } else if (cls == 2) {
        const double dv = std::fabs(p0[1] - p1[1]);
        if (!(dv < 0.1 * e && dv < 0.1 * std::fabs(p1[0] - p0[0]))) p0[0] = p1[0];
    }
}

int snap_uv_points_to_boundary(double* uv, int n, int uflag, int vflag, const double* box)
{
    if (n < 2) return 0;
    // With two samples the third index repeats the neighbour, which is harmless because the
    // second-chance test needs n > 2.
    snap_end_at_pole(uv, n, 0, 1, n > 2 ? 2 : 1, uflag, vflag, box);
    snap_end_at_pole(uv, n, n - 1, n - 2, n > 2 ? n - 3 : n - 2, uflag, vflag, box);
    return 0;
}

// Parameter tolerances of one sample: x over the derivative length, or the whole range when
// the derivative is too short for that to mean anything.
static void sample_param_tols(const double* sev, double x, const double* box, double* du, double* dv)
{
    const double urange = box[2] - box[0], vrange = box[3] - box[1];
    const double lu = std::sqrt(sev[3] * sev[3] + sev[4] * sev[4] + sev[5] * sev[5]);
    const double lv = std::sqrt(sev[6] * sev[6] + sev[7] * sev[7] + sev[8] * sev[8]);
    *du = (lu < x / urange) ? urange : x / lu;
    *dv = (lv < x / vrange) ? vrange : x / lv;
}

static bool step_along_u(const double* a, const double* b, double du, double dv)
{
    // Steps are compared in units of their tolerances, which makes u and v comparable despite
    // different scales; a tie counts as along u.
    return std::fabs(b[0] - a[0]) / du >= std::fabs(b[1] - a[1]) / dv;
}

// Moves *c onto lo or hi when within tol of it (lo first).
static void snap_to_bounds(double* c, double lo, double hi, double tol)
{
    if (std::fabs(*c - lo) < tol) *c = lo;
    else if (std::fabs(*c - hi) < tol) *c = hi;
}

int snap_uv_run_to_box(double* uv, const double* sev, int n, double x, const double* box)
{
    // The code below needs an interior sample: the end samples borrow its tolerances.
    if (n < 3) return 0;
    double du, dv;
    sample_param_tols(sev + 9, x, box, &du, &dv);
    // First step: d = 0 along u (v is snapped), d = 1 along v (u is snapped).
    bool along_u = step_along_u(uv, uv + 2, du, dv);
    {
        const int s = along_u ? 1 : 0;          // the coordinate snapped onto a side
        const double tol_s = along_u ? dv : du, tol_r = along_u ? du : dv;
        const double lo = box[s], hi = box[s + 2];
        // The first sample goes onto a side only together with the second, so an end that merely
        // touches the side while the run leaves it is not moved by this test.
        if (std::fabs(uv[2 + s] - lo) < tol_s) {
            uv[2 + s] = lo;
            if (std::fabs(uv[s] - lo) < tol_s) uv[s] = lo;
        } else if (std::fabs(uv[2 + s] - hi) < tol_s) {
            uv[2 + s] = hi;
            if (std::fabs(uv[s] - hi) < tol_s) uv[s] = hi;
        }
        const int r = 1 - s;
        // The running coordinate is snapped only when the first step is longer than ten
        // tolerances, so a short step is not distorted.
        if (std::fabs(uv[2 + r] - uv[r]) > 10 * tol_r) snap_to_bounds(&uv[r], box[r], box[r + 2], tol_r);
    }
    bool used_along_u = along_u;
    for (int i = 1; i <= n - 2; i++) {
        sample_param_tols(sev + 9 * i, x, box, &du, &dv);
        double* p = uv + 2 * i;
        // Uses the direction of the step arriving at this sample; the direction leaving it is
        // worked out afterwards, from the snapped position.
        if (!along_u) snap_to_bounds(&p[0], box[0], box[2], du);
        else snap_to_bounds(&p[1], box[1], box[3], dv);
        // Kept apart because along_u is about to describe the step to the last sample, while the
        // end handling needs the direction used here.
        used_along_u = along_u;
        along_u = step_along_u(p, p + 2, du, dv);
    }
    // Last sample, with the tolerances and the direction used at sample n - 2.
    double* q = uv + 2 * (n - 2);
    double* p = uv + 2 * (n - 1);
    const int s = used_along_u ? 1 : 0;
    const double tol_s = used_along_u ? dv : du, tol_r = used_along_u ? du : dv;
    if (std::fabs(q[s] - box[s]) < tol_s && std::fabs(p[s] - box[s]) < tol_s) p[s] = box[s];
    else if (std::fabs(q[s] - box[s + 2]) < tol_s && std::fabs(p[s] - box[s + 2]) < tol_s) p[s] = box[s + 2];
    const int r = 1 - s;
    if (std::fabs(p[r] - q[r]) > 10 * tol_r) snap_to_bounds(&p[r], box[r], box[r + 2], tol_r);
    return 0;
}

// One end of average_uv_run_ends_at_poles: samples end, end + step, ... inward.
static void average_end(double* uv, double* tangents, int end, int step, double x, int uflag,
                        int vflag, const double* box)
{
    const int cls = pole_class(uv + 2 * end, x, x, uflag, vflag, box);
    if (cls == 0) return;
    const int moving = cls == 1 ? 0 : 1;   // the coordinate that leaves the pole
    const int free_c = 1 - moving;
    // The run must really leave the pole; one that stays along the collapsed side keeps its
    // values.
    if (!(std::fabs(uv[2 * end + moving] - uv[2 * (end + step) + moving]) > x)) return;
    double m = 0;
    for (int k = 2; k <= 4; k++) m += uv[2 * (end + k * step) + free_c];
    m /= 3;
    // The three samples further in must agree within 0.001, otherwise there is no constant value
    // to carry to the pole. Free values 0.9, 0.35, 0.3002, 0.3, 0.2998 give the mean 0.3, which
    // replaces the first four.
    for (int k = 2; k <= 4; k++)
        if (!(std::fabs(uv[2 * (end + k * step) + free_c] - m) <= 0.001)) return;
    for (int k = 0; k <= 3; k++) {
        uv[2 * (end + k * step) + free_c] = m;
        // The free coordinate is now constant over these samples, so its tangent has to be zero to
        // match.
        tangents[2 * (end + k * step) + free_c] = 0;
    }
}

int average_uv_run_ends_at_poles(double* uv, double* tangents, int n, double x, int uflag,
                                 int vflag, const double* box)
{
    // Each end reads five samples, so ten keep the two ends from overlapping.
    if (n < 10) return 0;
    average_end(uv, tangents, 0, 1, x, uflag, vflag, box);
    average_end(uv, tangents, n - 1, -1, x, uflag, vflag, box);
    return 0;
}

static void extrapolate_end(double* uv, int n, int i0, int i1, int i2, double x, int uflag,
                            int vflag, const double* box)
{
    double* p0 = uv + 2 * i0;
    const double* p1 = uv + 2 * i1;
    const double* p2 = uv + 2 * i2;
    if (pole_class(p0, x, x, uflag, vflag, box) == 0) return;
    if (uflag != 0) {
        // Extends the line through the two neighbours to the end's u. From (0.4, 0.5) and (0.2,
        // 0.4) an end at u = 0 gets v = 0.3. Equal u would divide by zero, and below four samples
        // the second neighbour is the opposite end or the first neighbour again, so the
        // neighbour's v is copied instead.
        if (n < 4 || std::fabs(p1[0] - p2[0]) <= 1e-7) p0[1] = p1[1];
        else p0[1] = p1[1] + (p1[1] - p2[1]) / (p1[0] - p2[0]) * (p0[0] - p1[0]);
    } else if (vflag != 0) {
        if (n < 4 || std::fabs(p1[1] - p2[1]) <= 1e-7) p0[0] = p1[0];
        else p0[0] = p1[0] + (p1[0] - p2[0]) / (p1[1] - p2[1]) * (p0[1] - p1[1]);
    }
}

int extrapolate_uv_run_ends_at_poles(int n, double x, double* uv, int uflag, int vflag,
                                     const double* box)
{
    if (n < 2) return 0;
    extrapolate_end(uv, n, 0, 1, n > 2 ? 2 : 1, x, uflag, vflag, box);
    extrapolate_end(uv, n, n - 1, n - 2, n > 2 ? n - 3 : n - 2, x, uflag, vflag, box);
    return 0;
}
