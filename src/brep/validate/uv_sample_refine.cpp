// Subdivision of failed fit spans and the pole test of the remaining failures.

#include "brep/validate/uv_sample_refine.h"

#include "brep/validate/uv_sample_prep.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Inversion tolerance of new samples, per model unit.
static const double REFINE_INVERSION_TOL = 5e-6;

// Looks at the first and last sample of the run and counts collapsed sides they lie on, provided
// the span at that end is flagged. More than two failures cannot all be end spans, so they give -1
// at once.
int failed_spans_at_poles(const double* uv, int n, int nfailed, const int* flags, int nbreaks,
                          double tol, int uflag, int vflag, const double* box)
{
    if (nfailed > 2) return -1;
    const int nspans = nbreaks - 1;
    int count = 0;
    for (int end = 0; end < 2; end++) {
        const double* p = uv + 2 * (end == 0 ? 0 : n - 1);
        const int span = end == 0 ? 0 : nspans - 1;
        if (span < 0 || flags[span] == 0) continue;
        if (start_side_collapsed(uflag) && std::fabs(p[0] - box[0]) <= tol) count++;
        if (end_side_collapsed(uflag) && std::fabs(p[0] - box[2]) <= tol) count++;
        if (start_side_collapsed(vflag) && std::fabs(p[1] - box[1]) <= tol) count++;
        if (end_side_collapsed(vflag) && std::fabs(p[1] - box[3]) <= tol) count++;
    }
    // With a single span both ends read the same flag, so one failure can be counted twice, and >=
    // accepts that. Two failures with one match (1 >= 2) give -1.
    return count >= nfailed ? 0 : -1;
}

// The record itself stays with the caller; its arrays must come from malloc. Once cleared,
// find_surface_break_crossing skips both directions.
void free_surface_break_info(surface_knot_breaks* info)
{
    if (!info) return;
    std::free(info->ubreaks);
    std::free(info->vbreaks);
    info->ubreaks = info->vbreaks = nullptr;
}

static double inversion_tol()
{
    // With a units_factor of 1000 the tolerance is 5e-6 / 1000 = 5e-9. A factor of zero or less is
    // not divided by.
    return units_factor > 0 ? REFINE_INVERSION_TOL / units_factor : REFINE_INVERSION_TOL;
}

// Counts one inversion off the budget (none when there is no budget); false when it is spent.
static bool take_refine_inversion(int* inversions_left)
{
    if (!inversions_left) return true;
    // Testing before the decrement keeps the count from going below zero: a budget of 1 allows one
    // inversion and refuses the next.
    if (*inversions_left <= 0) {
        *inversions_left = 0;
        return false;
    }
    --*inversions_left;
    return true;
}

// Evaluates the edge at t and inverts the point from the guess; fills one sample.
static int new_sample(gco_data* entries, int surface_id, int curve_id, double t, const double* guess,
                      double* cd, double* sd, double* uv, int* inversions_left)
{
    // The budget is charged before the work, so an evaluation or inversion that fails has used up
    // one as well.
    if (!take_refine_inversion(inversions_left)) return -1;
    if (eval_gco_curve_derivs(entries, curve_id, 1, &t, 0, cd) != 0) return -1;
    uv[0] = guess[0];
    uv[1] = guess[1];
    return invert_point_on_gco_surface(cd, entries, surface_id, inversion_tol(), 1, 1, sd, uv) == 0 ? 0 : -1;
}

// Place of x among the break values: i on break i (within h), i + .5 between i and i + 1.
static double break_place(double x, const double* br, int nb, double h)
{
    // br holds nb + 1 values, hence i <= nb. With breaks 0, .5, 1 (nb 2), .5 gives 1, .3 gives .5
    // and 2 gives 2.5. The near test comes first so that a value a rounding error off a break
    // counts as on it.
    for (int i = 0; i <= nb; i++)
        if (std::fabs(x - br[i]) < h) return i;
    if (x < br[0]) return -0.5;
    for (int i = 0; i < nb; i++)
        if (x > br[i] && x < br[i + 1]) return i + 0.5;
    return nb + 0.5;
}

// Picks the first interior break passed on the way from a to b in direction d (0 u, 1 v), then
// searches for the curve parameter whose inverted point has that coordinate.
static int crossing_in_direction(gco_data* entries, int surface_id, int curve_id, int d, const double* uv_a,
                                 const double* uv_b, double t_a, double t_b, const double* br, int nb,
                                 double range, double* t_out, double* uv_out, int* inversions_left)
{
    const double h = 5e-8 * range;
    const double p = break_place(uv_a[d], br, nb, h), q = break_place(uv_b[d], br, nb, h);
    // The next break above and below the place of a: from .5 they are 1 and 0, from 1 they are 2
    // and 0, so a break that a already lies on is not found again. b must lie beyond the target,
    // so an interval ending on a break has no crossing there.
    const int c = (int)std::ceil(p + 0.1), f = (int)std::floor(p - 0.1);
    double target;
    if (q > c && c > 0 && c < nb) target = br[c];
    else if (q < f && f > 0 && f < nb) target = br[f];
    else return 0;
    const int o = 1 - d;
    // a and b lie on opposite sides of the target, at least h away from it, so the divisor cannot
    // be zero.
    const double x = (target - uv_a[d]) / (uv_b[d] - uv_a[d]);
    double guess[2];
    guess[d] = target;
    guess[o] = uv_a[o] + x * (uv_b[o] - uv_a[o]);
    double t = t_a + x * (t_b - t_a);
    double found[2] = {guess[0], guess[1]};
    for (int step = 0; step < 10; step++) {
        double cd[6], sd[9];
        if (!take_refine_inversion(inversions_left)) return -1;
        if (eval_gco_curve_derivs(entries, curve_id, 1, &t, 0, cd) != 0) return -1;
        found[0] = guess[0];
        found[1] = guess[1];
        if (invert_point_on_gco_surface(cd, entries, surface_id, 1e-6, 1, 1, sd, found) != 0) return -1;
        if (std::fabs(found[d] - target) < h) {
            *t_out = t;
            uv_out[0] = found[0];
            uv_out[1] = found[1];
            return 1;
        }
        const double* sdir = sd + 3 + 3 * d;
        const double c2 = cd[3] * cd[3] + cd[4] * cd[4] + cd[5] * cd[5];
        const double sc = sdir[0] * cd[3] + sdir[1] * cd[4] + sdir[2] * cd[5];
        // The missing parameter distance times the surface derivative is a step in space; its
        // projection on the curve tangent gives the step in t. With parallel derivatives of length
        // 10 (surface) and 5 (curve), .1 missing gives .1 * 50 / 25 = .2. A zero tangent gives no
        // step.
        const double newton = c2 > 0 ? t + (target - found[d]) * sc / c2 : t;
        const double tlo = std::fmin(t_a, t_b), thi = std::fmax(t_a, t_b);
        const bool leaves = newton < tlo || newton > thi;
        bool interpolated = false;
        // A Newton step out of the interval is replaced by linear interpolation between the
        // current point and the interval end across the target. With that end at .2, the current
        // value .6 and the target .5, fr is .3 / .4 = .75.
        for (int end = 0; end < 2 && leaves && !interpolated; end++) {
            const double* ue = end == 0 ? uv_a : uv_b;
            const double te = end == 0 ? t_a : t_b;
            const bool between = (target - ue[d]) * (target - found[d]) < 0;
            if (!between) continue;
            const double fr = (target - ue[d]) / (found[d] - ue[d]);
            t = te + fr * (t - te);
            guess[o] = ue[o] + fr * (found[o] - ue[o]);
            guess[d] = target;
            interpolated = true;
        }
        if (!interpolated) {
            t = newton;
            guess[0] = found[0];
            guess[1] = found[1];
        }
    }
    // After ten steps ten times the usual limit, 5e-7 of the range, is still accepted; anything
    // farther off counts as no crossing, not as a failure.
    if (std::fabs(found[d] - target) < 10 * h) {
        *t_out = t;
        uv_out[0] = found[0];
        uv_out[1] = found[1];
        return 1;
    }
    return 0;
}

// An interval that crosses breaks in both directions answers the u one, since v is tried when u
// gives 0. nu and nv count the intervals between breaks, so 1 means there is no interior break.
int find_surface_break_crossing(gco_data* entries, int surface_id, int curve_id, const double* uv_a,
                                const double* uv_b, double t_a, double t_b,
                                const surface_knot_breaks* info, double* t_out, double* uv_out,
                                int* inversions_left)
{
    if (info->nu > 1 && info->ubreaks) {
        const int r = crossing_in_direction(entries, surface_id, curve_id, 0, uv_a, uv_b, t_a, t_b, info->ubreaks,
                                            info->nu, info->box[2] - info->box[0], t_out, uv_out, inversions_left);
        if (r != 0) return r;
    }
    if (info->nv > 1 && info->vbreaks)
        return crossing_in_direction(entries, surface_id, curve_id, 1, uv_a, uv_b, t_a, t_b, info->vbreaks,
                                     info->nv, info->box[3] - info->box[1], t_out, uv_out, inversions_left);
    return 0;
}

static void copy_sample(int to, int from, const double* t, const double* cd, const double* sd, const double* uv,
                        double* wt, double* wcd, double* wsd, double* wuv)
{
    wt[to] = t[from];
    std::memcpy(wcd + 6 * to, cd + 6 * from, 6 * sizeof(double));
    std::memcpy(wsd + 9 * to, sd + 9 * from, 9 * sizeof(double));
    wuv[2 * to] = uv[2 * from];
    wuv[2 * to + 1] = uv[2 * from + 1];
}

// Span k owns samples k * m to (k + 1) * m and shares its end samples with its neighbours; the
// refined set keeps this layout. Copying back waits until the last span is done, so an early -1
// costs the caller nothing but budget.
int refine_uv_samples(gco_data* entries, int surface_id, int curve_id, int pass, int split_mode,
                      int* nbreaks, int m, const int* flags, double* breaks, double* t,
                      double* cdata, double* sdata, double* uv, const surface_knot_breaks* info,
                      double* wbreaks, double* wt, double* wcdata, double* wsdata, double* wuv,
                      int* inversions_left)
{
    const int nb = *nbreaks;
    int ns = 0, nbw = 0;
    // The first sample is stored here and each span adds the samples after its start, so shared
    // ones are not stored twice.
    copy_sample(ns++, 0, t, cdata, sdata, uv, wt, wcdata, wsdata, wuv);
    wbreaks[nbw++] = breaks[0];
    for (int k = 0; k + 1 < nb; k++) {
        const int a = k * m;
        if (flags[k] == 0) {
            for (int j = a + 1; j <= a + m; j++) copy_sample(ns++, j, t, cdata, sdata, uv, wt, wcdata, wsdata, wuv);
            wbreaks[nbw++] = breaks[k + 1];
            continue;
        }
        if (pass <= 2 && split_mode == 4) {
            // Each old interval becomes a span of its own with m - 1 new samples inside: with m 4,
            // one span of 4 intervals turns into 4 spans of 4.
            for (int j = a + 1; j <= a + m; j++) {
                for (int i = 1; i < m; i++) {
                    const double f = (double)i / m;
                    const double tn = t[j - 1] + f * (t[j] - t[j - 1]);
                    const double guess[2] = {uv[2 * (j - 1)] + f * (uv[2 * j] - uv[2 * (j - 1)]),
                                             uv[2 * (j - 1) + 1] + f * (uv[2 * j + 1] - uv[2 * (j - 1) + 1])};
                    if (new_sample(entries, surface_id, curve_id, tn, guess, wcdata + 6 * ns, wsdata + 9 * ns,
                                   wuv + 2 * ns, inversions_left) != 0)
                        return -1;
                    wt[ns++] = tn;
                }
                copy_sample(ns++, j, t, cdata, sdata, uv, wt, wcdata, wsdata, wuv);
                const int i = j - a;
                wbreaks[nbw++] = breaks[k] + (double)i / m * (breaks[k + 1] - breaks[k]);
            }
            // The interpolated last break can miss the old one by rounding, so the exact value is
            // put back.
            wbreaks[nbw - 1] = breaks[k + 1];
            continue;
        }
        // One new sample per old interval: m 4 gives 8 intervals, 4 for each half. The new break
        // stays in the middle even when samples move to a break line.
        wbreaks[nbw++] = 0.5 * (breaks[k] + breaks[k + 1]);
        wbreaks[nbw++] = breaks[k + 1];
        for (int j = a + 1; j <= a + m; j++) {
            const double* ua = uv + 2 * (j - 1);
            const double* ub = uv + 2 * j;
            double tn = 0.5 * (t[j - 1] + t[j]);
            double guess[2] = {0.5 * (ua[0] + ub[0]), 0.5 * (ua[1] + ub[1])};
            double tc = 0, uvc[2];
            const int crossing = find_surface_break_crossing(entries, surface_id, curve_id, ua, ub, t[j - 1], t[j], info,
                                                             &tc, uvc, inversions_left);
            // A failed search is not fatal while budget remains; the new sample then goes to the
            // middle of the interval.
            if (inversions_left && *inversions_left == 0 && crossing < 0) return -1;
            if (crossing == 1) {
                const double lo = std::fmin(t[j - 1], t[j]), hi = std::fmax(t[j - 1], t[j]);
                // Keeps the new sample off the old ones: between t 2 and 3, a crossing is used
                // from just above 2.01 to just below 2.99.
                const double margin = 0.01 * (hi - lo);
                if (tc > lo + margin && tc < hi - margin) {
                    tn = tc;
                    guess[0] = uvc[0];
                    guess[1] = uvc[1];
                }
            }
            // Inverted again even at a found crossing, because the search does not hand back the
            // curve and surface derivatives that the sample arrays need.
            if (new_sample(entries, surface_id, curve_id, tn, guess, wcdata + 6 * ns, wsdata + 9 * ns, wuv + 2 * ns,
                           inversions_left) != 0)
                return -1;
            wt[ns++] = tn;
            copy_sample(ns++, j, t, cdata, sdata, uv, wt, wcdata, wsdata, wuv);
        }
    }
    // The caller's arrays must have room for the enlarged counts nbw and ns as well.
    std::memcpy(breaks, wbreaks, nbw * sizeof(double));
    std::memcpy(t, wt, ns * sizeof(double));
    std::memcpy(cdata, wcdata, 6 * ns * sizeof(double));
    std::memcpy(sdata, wsdata, 9 * ns * sizeof(double));
    std::memcpy(uv, wuv, 2 * ns * sizeof(double));
    *nbreaks = nbw;
    return 0;
}
