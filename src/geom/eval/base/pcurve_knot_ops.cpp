// Knot operations on B-spline curves: Boehm insertion on stored knots, splits with knot
// snapping, the trim cut of a pcurve (worked on copies and written back only on success),
// knot vector merging, degree elevation and joint reparameterisation.
#include "geom/eval/base/pcurve_knot_ops.h"


#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/spline_record_checks.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A split within this many knot tolerances beside a knot is made at the knot first.
const double SLIVER_FACTOR = 10.0;
// Trim offsets: a cut above 0.1 of this fraction of the range, a shift above 1e-4 of it.
const double TRIM_ZONE = 1e-6;
const double TRIM_CUT = 0.1;
const double TRIM_SHIFT = 1e-4;
// The shortest trimmed piece, in millimetres.
const double MIN_PIECE_MM = 0.001;
// Shortest knot range that can be merged.
const double MIN_MERGE_RANGE = 1e-5;

// Stored knot vectors hold npoints + p - 1 values, one fewer at each end than the textbook form,
// so a clamped end has p equal knots. The tolerance scales with the whole range and is zero when
// the range is empty.
double knot_tol(const double* knots, int nknots)
{
    return KNOT_TOL_FRACTION * (knots[nknots - 1] - knots[0]);
}

// One Boehm insertion of t (arrays with room for one more point and knot).
void insert_once(double* hp, int* npoints, int p, double* knots, int hdim, double t, double tol)
{
    const int n = *npoints;
    // Smallest stored index e in [p, n - 1] whose knot is not below t - tol.
    int lo = p - 1, hi = n - 1;
    // The search keeps knots[hi] at or above t - tol, so it may only start when that holds for the
    // last candidate. A t beyond the end takes index n - 1, and the blend below then extrapolates
    // the last span.
    if (knots[hi] < t - tol) {
        lo = hi;
    } else {
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (knots[mid] < t - tol)
                lo = mid;
            else
                hi = mid;
        }
    }
    int e = hi < p ? p : hi;
    std::memmove(hp + (size_t)(e + 1) * hdim, hp + (size_t)e * hdim, sizeof(double) * (size_t)(n - e) * hdim);
    // Poles are blended from the top down so that pole h - 1 still has its old value when pole h
    // reads it. For p = 2, knots 0 0 1 1 and t = 0.5, e is 2: pole 2 becomes the middle of old
    // poles 1 and 2, pole 1 the middle of old 0 and 1, and the old pole 2 survives as pole 3.
    for (int h = e; h >= e - p + 1 && h >= 1; h--) {
        double ulo = knots[h - 1], uhi = knots[h - 1 + p];
        // A support shorter than the tolerance would divide by almost nothing; alpha 0 leaves the
        // pole as it is.
        double alpha = (uhi - ulo < tol) ? 0.0 : (uhi - t) / (uhi - ulo);
        for (int c = 0; c < hdim; c++)
            hp[h * hdim + c] += alpha * (hp[(h - 1) * hdim + c] - hp[h * hdim + c]);
    }
    const int nknots = n + p - 1;
    // The knots are shifted only after the blend, which needs their old positions. In the example
    // above they become 0 0 0.5 1 1.
    std::memmove(knots + e + 1, knots + e, sizeof(double) * (size_t)(nknots - e));
    knots[e] = t;
    *npoints = n + 1;
}

// Homogeneous work copy: dim coordinates (times the weight when rational) and the weight.
std::vector<double> to_homogeneous(const double* points, const double* weights, int n, int dim,
                                   int rational, int room)
{
    // The blends in insert_once are linear, which is exact for a rational curve only on weighted
    // coordinates. `room` reserves space for the poles that later insertions add.
    std::vector<double> h((size_t)(n + room) * (dim + 1));
    for (int i = 0; i < n; i++) {
        double w = rational ? weights[i] : 1.0;
        for (int c = 0; c < dim; c++)
            h[i * (dim + 1) + c] = points[i * dim + c] * w;
        h[i * (dim + 1) + dim] = w;
    }
    return h;
}

// Copies n poles starting at `first` back to plain coordinates. Without `rational` neither the
// division nor the weights array is touched, so the caller's weights stay as they were.
void from_homogeneous(const double* h, int first, int n, int dim, int rational, double* points,
                      double* weights)
{
    for (int i = 0; i < n; i++) {
        const double* src = h + (size_t)(first + i) * (dim + 1);
        double w = src[dim];
        for (int c = 0; c < dim; c++)
            points[i * dim + c] = rational ? src[c] / w : src[c];
        if (rational)
            weights[i] = w;
    }
}

// One split pass; *requested receives the parameter of a second pass (NaN when none).
int split_pass(double* points, int* npoints, int p, double* knots, int rational, double* weights,
               int dim, double t, int keep, double* requested)
{
    *requested = std::nan("");
    const int n = *npoints;
    const int nknots = n + p - 1;
    const double tol = knot_tol(knots, nknots);
    if (!(tol > 0.0) || n < p + 1)
        return -1;
    double split = t;
    bool snapped = false;
    int f = 0, j = 0;
    // Interior knots stand at p .. n - 2. The scan runs far enough past t to meet a knot that
    // would leave a sliver in the kept part: within tol when the front is kept, within ten tol
    // when the rear is.
    const double limit = (keep == 1) ? t + tol : t + SLIVER_FACTOR * tol;
    for (int i = p; i <= n - 2 && knots[i] < limit; i++) {
        bool at_knot = std::fabs(knots[i] - t) < tol;
        // Only a sliver on the kept side counts. With tol 0.001, keep 2, t = 0.495 and a knot at
        // 0.5, the split is made at 0.5 and 0.495 is handed back for a second pass; with keep 1
        // the same knot is ignored.
        bool beside = (keep == 2 && knots[i] > t && knots[i] < t + SLIVER_FACTOR * tol)
                      || (keep == 1 && knots[i] > t - SLIVER_FACTOR * tol && knots[i] < t);
        if (at_knot || beside) {
            split = knots[i];
            snapped = true;
            if (!at_knot)
                *requested = t;
            j = 0;
            for (int m = i; m < nknots && knots[m] - knots[i] < tol; m++)
                j++;
            break;
        }
        // f ends as the number of interior knots before the split, from which the piece's pole and
        // knot offsets follow.
        f++;
    }
    const int hdim = dim + 1;
    std::vector<double> h = to_homogeneous(points, weights, n, dim, rational, p);
    std::vector<double> work_knots(knots, knots + nknots);
    work_knots.resize((size_t)nknots + p);
    int nins = n;
    // The split value needs p copies for the curve to pass through a pole there; the j copies
    // already present are topped up to p.
    for (int r = 0; r < p - j; r++)
        insert_once(h.data(), &nins, p, work_knots.data(), hdim, split, tol);
    int first, count, kfirst;
    if (keep == 1) {
        // Both pieces share the pole at index p + f. For p = 2, knots 0 0 1 1 and a split at 0.5,
        // five poles result: the front takes poles 0 to 2 with knots 0 0 0.5 0.5, the rear poles 2
        // to 4 with knots 0.5 0.5 1 1.
        count = p + f + 1;
        first = 0;
        kfirst = 0;
    } else {
        // With more than p copies at the split, the rear piece skips the surplus so that it starts
        // with exactly p of them.
        if (j > p)
            f += j - p;
        first = p + f;
        count = nins - p - f;
        kfirst = p + f;
    }
    // The caller's arrays need no extra room. At most n - p - 1 interior knots precede the split,
    // so the front has at most n poles, and the rear has n - j less the knots before the split.
    if (count > n)
        count = n;
    from_homogeneous(h.data(), first, count, dim, rational, points, weights);
    const int new_nknots = count + p - 1;
    std::memcpy(knots, work_knots.data() + kfirst, sizeof(double) * (size_t)new_nknots);
    // Knots counted as copies may differ by up to the tolerance; writing one value makes the p end
    // knots exactly equal.
    if (snapped) {
        if (keep == 1)
            for (int k = new_nknots - p; k < new_nknots; k++)
                knots[k] = split;
        else
            for (int k = 0; k < p; k++)
                knots[k] = split;
    }
    *npoints = count;
    return 0;
}

void report_extent_error(const pcurve* c)
{
    print_error_msg("Error in trim - parametric extent too small\n");
    print_error_msg("Extent from %f to %f\n", c->extents[0], c->extents[1]);
}

// The shortest piece accepted near an end: .001 mm along the end leg, as a fraction.
double min_piece_fraction(const double* a, const double* b)
{
    // With a leg of 2 units and units_factor 25.4 the fraction is 0.001 / 50.8, about 2e-5. A leg
    // of zero length gives infinity, so the callers' comparison refuses the piece.
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    double leg = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return units_factor > 0.0 ? MIN_PIECE_MM / (leg * units_factor) : MIN_PIECE_MM / leg;
}

// Gives forms 's' and 'z' a uniform stored knot vector (if absent) and form 'n'.
int make_nurbs_form(pcurve* c)
{
    // The change of form and the new knots stay in the record even when the trim then fails or
    // finds nothing to cut.
    if (c->form == 'n')
        return 0;
    const int nknots = c->npoints + c->degree - 1;
    if (!c->knots) {
        c->knots = (double*)gco_malloc(sizeof(double) * (size_t)nknots);
        if (!c->knots)
            return -1;
        make_uniform_knot_vector(c->degree, nknots, c->knots);
    }
    c->form = 'n';
    return 0;
}

enum trim_action { TRIM_NONE, TRIM_CUT_END, TRIM_SHIFT_END };

// Chooses how one end is trimmed from the size of its offset. For a range of 100, an offset above
// 1e-5 is a real cut, one between 1e-8 and 1e-5 only shifts the end, and a smaller one is ignored.
// The shift also needs an end span longer than p times the offset, so the end pole moves by less
// than its leg. A NaN offset fails both tests and gives TRIM_NONE, so non-finite extents must be
// refused beforehand.
trim_action classify_end(double offset, double range, double outer_span, int p)
{
    const double r = TRIM_ZONE * range;
    if (offset > TRIM_CUT * r)
        return TRIM_CUT_END;
    if (offset > TRIM_SHIFT * r && outer_span > p * offset)
        return TRIM_SHIFT_END;
    return TRIM_NONE;
}

// Shared worker of the two trim entry points. rebase: shift the knots to start at 0 and clear
// the trim flag also when nothing needs cutting.
int cut_pcurve_to_extents(pcurve* c, bool rebase)
{
    if (!c->trim)
        return 0;
    // An unsound record is refused before any index is taken from its counts.
    if (check_pcurve_record(c) != 0 || !std::isfinite(c->extents[0]) || !std::isfinite(c->extents[1])) {
        print_error_msg("Error in curve definition - trim value outside curve range\n");
        return -1;
    }
    if (make_nurbs_form(c) != 0)
        return -1;
    const int p = c->degree;
    int n = c->npoints;
    const int nknots = n + p - 1;
    const double u0 = c->knots[0], ln = c->knots[nknots - 1];
    const double range = ln - u0;
    const double start = c->extents[0], end = c->extents[1];
    // The offsets are absolute, so extents outside the knot range are acted on too: the curve is
    // then extended instead of shortened.
    trim_action start_action = classify_end(std::fabs(start - u0), range, c->knots[p] - u0, p);
    trim_action end_action = classify_end(std::fabs(end - ln), range, ln - c->knots[n - 2], p);
    if (start_action == TRIM_NONE && end_action == TRIM_NONE) {
        // With nothing to cut, the knots and extents keep their values even for `rebase`; without
        // it the record also stays marked as trimmed.
        if (rebase)
            c->trim = 0;
        return 0;
    }
    // This happens before the cut is attempted, so after a failure below the points and knots are
    // unchanged but aux has been released.
    free_pcurve_aux(&c->aux);
    const int rational = c->rational > 0;
    std::vector<double> xyz((size_t)3 * n), w((size_t)n), knots(c->knots, c->knots + nknots);
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = c->points[i][k];
        w[i] = c->points[i][3];
    }
    const double r = TRIM_ZONE * range;
    if (start_action == TRIM_CUT_END) {
        // A start this close to the end is accepted only if the remainder is longer than the
        // minimum. The fraction of the last leg is turned into a parameter length by multiplying
        // with the last knot span.
        if (start > ln - r) {
            if (start >= ln
                || ln - start <= min_piece_fraction(&xyz[3 * (n - 1)], &xyz[3 * (n - 2)]) * (ln - knots[n - 2])) {
                report_extent_error(c);
                return -1;
            }
        }
        if (split_bspline_at_parameter(xyz.data(), &n, p, knots.data(), rational, w.data(), 3, start, 2) != 0) {
            print_error_msg("Error in curve definition - trim value outside curve range\n");
            return -1;
        }
    } else if (start_action == TRIM_SHIFT_END) {
        // A polynomial clamped curve starts with derivative p (P1 - P0) / (knots[p] - u0). Moving
        // the first pole by that times the offset follows the tangent; with p = 3, a span of 1 and
        // an offset of 1e-8, v is 3e-8.
        double v = (start - u0) * p / (knots[p] - u0);
        for (int k = 0; k < 3; k++)
            xyz[k] += v * (xyz[3 + k] - xyz[k]);
        for (int k = 0; k < p; k++)
            knots[k] += start - u0;
    }
    // Taken after the start was handled, because a cut there changes n.
    const int nk = n + p - 1;
    if (end_action == TRIM_CUT_END) {
        const double first = knots[0];
        if (end < first + r) {
            // `first` is the start after its own trim, so extents that are reversed or coincide
            // are refused here as well.
            if (end <= first || end - first <= min_piece_fraction(&xyz[3], &xyz[0]) * (knots[p] - first)) {
                report_extent_error(c);
                return -1;
            }
        }
        if (split_bspline_at_parameter(xyz.data(), &n, p, knots.data(), rational, w.data(), 3, end, 1) != 0) {
            print_error_msg("Error in curve definition - trim value outside curve range\n");
            return -1;
        }
    } else if (end_action == TRIM_SHIFT_END) {
        // Mirror of the start shift: `f` is taken from the old last span, then the p end knots and
        // the last pole move along the last leg. A negative diff pulls the pole back.
        const double last = knots[nk - 1];
        double diff = end - last;
        double f = p * diff / (last - knots[n - 2]);
        for (int k = nk - p; k < nk; k++)
            knots[k] += diff;
        for (int k = 0; k < 3; k++)
            xyz[3 * (n - 1) + k] += f * (xyz[3 * (n - 1) + k] - xyz[3 * (n - 2) + k]);
    }
    // Success: write the cut curve back (it never has more points than before).
    const int new_nknots = n + p - 1;
    // Rebasing turns knots 2 .. 5 into 0 .. 3; parameters a caller holds for the old curve then no
    // longer fit.
    const double shift = rebase ? knots[0] : 0.0;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++)
            c->points[i][k] = xyz[3 * i + k];
        c->points[i][3] = w[i];
    }
    for (int k = 0; k < new_nknots; k++)
        c->knots[k] = knots[k] - shift;
    c->npoints = (int16_t)n;
    c->extents[0] = c->knots[0];
    c->extents[1] = c->knots[n - 1];
    c->trim = 0;
    return 0;
}

} // namespace

// Inserts t `times` times in place. The points, knots and (when rational) weights arrays must have
// room for that many more entries. t is stored as given, not snapped to a neighbouring knot, and
// the curve's shape is unchanged.
int insert_bspline_knot(double* points, int* npoints, int p, double* knots, int rational,
                        double* weights, int dim, double t, int times)
{
    const int n = *npoints;
    if (times <= 0)
        return 0;
    const double tol = knot_tol(knots, n + p - 1);
    std::vector<double> h = to_homogeneous(points, weights, n, dim, rational, times);
    int count = n;
    for (int r = 0; r < times; r++)
        insert_once(h.data(), &count, p, knots, dim + 1, t, tol);
    from_homogeneous(h.data(), 0, count, dim, rational, points, weights);
    *npoints = count;
    return 0;
}

// Keeps the part before t (keep 1) or after it (keep 2), in place and with the original knot
// values. A failure in the second pass leaves the result of the first in the arrays, so a caller
// that needs the old curve must pass copies.
int split_bspline_at_parameter(double* points, int* npoints, int p, double* knots, int rational,
                               double* weights, int dim, double t, int keep)
{
    if (keep != 1 && keep != 2)
        return -1;
    const int before = *npoints;
    double requested;
    if (split_pass(points, npoints, p, knots, rational, weights, dim, t, keep, &requested) != 0)
        return -1;
    // The first pass stopped at a knot next to t. Splitting the shortened curve at t, now slightly
    // outside its range, extends its end span to t by extrapolation, so no tiny span arises
    // between t and that knot.
    if (!std::isnan(requested) && *npoints < before) {
        double unused;
        return split_pass(points, npoints, p, knots, rational, weights, dim, requested, keep, &unused);
    }
    return 0;
}

// Trims in place and keeps the knot values, so parameters inside the extents still give the same
// points.
int apply_pcurve_trim_extents(pcurve** address)
{
    return cut_pcurve_to_extents(*address, false);
}

// Also trims in place, but a curve that was cut or shifted starts at parameter 0 afterwards.
int trim_pcurve_to_range(pcurve** address)
{
    return cut_pcurve_to_extents(*address, true);
}

// Merges two knot vectors in the parameters of `a` and lists what each curve lacks, in its own
// parameters and ready for insertion. For a = 0 0 1 1 and b = 0 0 5 10 10, merged is 0 0 0.5 1 1,
// add_to_a is 0.5 and add_to_b is empty. `merged` needs room for count_a + count_b values,
// add_to_a for count_b and add_to_b for count_a.
int merge_bspline_knot_vectors(const double* a, int count_a, const double* b, int count_b,
                               double* merged, int* merged_count, double* add_to_a,
                               int* add_to_a_count, double* add_to_b, int* add_to_b_count)
{
    const double ra = a[count_a - 1] - a[0], rb = b[count_b - 1] - b[0];
    if (ra < MIN_MERGE_RANGE || rb < MIN_MERGE_RANGE)
        return -1;
    auto to_a = [&](double x) { return a[0] + (x - b[0]) * ra / rb; };
    auto to_b = [&](double x) { return b[0] + (x - a[0]) * rb / ra; };
    const double d = KNOT_TOL_FRACTION * ra;
    int i = 0, j = 0, nm = 0, na = 0, nb = 0;
    while (i < count_a && j < count_b) {
        double bj = to_a(b[j]);
        if (a[i] < bj - d) {
            merged[nm++] = a[i];
            add_to_b[nb++] = to_b(a[i]);
            i++;
        } else if (bj < a[i] - d) {
            merged[nm++] = bj;
            add_to_a[na++] = bj;
            j++;
        } else {
            // Matching knots pair off one copy at a time, so a knot ends with the larger of its
            // two multiplicities; the value of `a` is the one kept.
            merged[nm++] = a[i];
            i++;
            j++;
        }
    }
    for (; i < count_a; i++) {
        merged[nm++] = a[i];
        add_to_b[nb++] = to_b(a[i]);
    }
    for (; j < count_b; j++) {
        double bj = to_a(b[j]);
        merged[nm++] = bj;
        add_to_a[na++] = bj;
    }
    *merged_count = nm;
    *add_to_a_count = na;
    *add_to_b_count = nb;
    return 0;
}

// Rewrites a straight two-pole curve with degree q. Both new arrays are allocated before anything
// is freed, so a failure leaves the record as it was.
int elevate_linear_pcurve_degree(pcurve* c, int q)
{
    if (c->degree != 1 || c->npoints != 2 || q < 1)
        return -1;
    const double k0 = c->knots[0], k1 = c->knots[1];
    double* knots = (double*)gco_malloc(sizeof(double) * (size_t)(2 * q));
    if (!knots) {
        print_error_msg("Error 9718 in realloc knotslist array\n");
        return -1;
    }
    double (*points)[4] = (double (*)[4])gco_malloc(sizeof(double) * 4 * (size_t)(q + 1));
    if (!points) {
        free(knots);
        print_error_msg("Error 9719 in realloc control_point array\n");
        return -1;
    }
    // Degree q needs q copies of each end knot, and q + 1 evenly spaced poles keep the line's even
    // speed: for q = 2 the extra pole is the midpoint.
    for (int i = 0; i < q; i++) {
        knots[i] = k0;
        knots[q + i] = k1;
    }
    for (int i = 0; i <= q; i++) {
        double f = (double)i / q;
        for (int k = 0; k < 3; k++)
            points[i][k] = (1.0 - f) * c->points[0][k] + f * c->points[1][k];
        points[i][3] = 1.0;
    }
    free(c->knots);
    free(c->points);
    free_pcurve_aux(&c->aux);
    c->knots = knots;
    c->points = points;
    c->degree = (int16_t)q;
    c->npoints = (int16_t)(q + 1);
    return 0;
}

// Raises the degree by `amount` on weighted poles. The record is replaced only once the elevation
// and both allocations have succeeded.
int elevate_pcurve_degree(pcurve* c, int amount)
{
    const int n = c->npoints, p = c->degree;
    const int nknots = n + p - 1;
    std::vector<double> h((size_t)4 * n), full((size_t)nknots + 2);
    for (int i = 0; i < n; i++) {
        double w = c->points[i][3];
        for (int k = 0; k < 3; k++)
            h[4 * i + k] = c->points[i][k] * w;
        h[4 * i + 3] = w;
    }
    // The elevation routine gets the textbook knot vector with one more knot at each end: 0 0 1 1
    // for degree 2 goes in as 0 0 0 1 1 1. The extra pair is dropped again when the result is
    // copied back.
    full[0] = c->knots[0];
    std::memcpy(&full[1], c->knots, sizeof(double) * (size_t)nknots);
    full[nknots + 1] = c->knots[nknots - 1];
    int nn, nk;
    double *np, *nkv;
    if (elevate_bspline_curve_degree(n, h.data(), p, full.data(), amount, &nn, &np, &nk, &nkv) != 0)
        return -1;
    double (*points)[4] = (double (*)[4])gco_malloc(sizeof(double) * 4 * (size_t)nn);
    double* knots = (double*)gco_malloc(sizeof(double) * (size_t)(nk - 2));
    if (!points || !knots) {
        free(points);
        free(knots);
        free(np);
        free(nkv);
        return -1;
    }
    for (int i = 0; i < nn; i++) {
        double w = np[4 * i + 3];
        for (int k = 0; k < 3; k++)
            points[i][k] = np[4 * i + k] / w;
        points[i][3] = w;
    }
    std::memcpy(knots, nkv + 1, sizeof(double) * (size_t)(nk - 2));
    free(np);
    free(nkv);
    free(c->points);
    free(c->knots);
    free_pcurve_aux(&c->aux);
    c->points = points;
    c->knots = knots;
    c->degree = (int16_t)(p + amount);
    c->npoints = (int16_t)nn;
    return 0;
}

// Removes joints where the curve bends smoothly but changes speed. Where a knot of multiplicity p
// has its pole on the line between its neighbours, the later knots are rescaled until the speeds
// agree, and one knot copy and that pole are dropped. x is the distance tolerance. Parameters
// beyond such a joint change their meaning.
int reparameterise_pcurve_at_joints(pcurve* c, double x)
{
    if (c->form != 'n' || c->degree < 2)
        return 0;
    const int p = c->degree;
    int nd;
    double* values;
    int* mults;
    get_knot_multiplicities(c->knots, c->npoints + p - 1, &nd, &values, &mults);
    if (nd == 0)
        return 0;
    bool changed = false;
    // b is the index of the pole on the current joint, equal to the number of stored knots before
    // it.
    int b = mults[0];
    for (int k = 1; k < nd - 1; k++) {
        if (mults[k] == p && b >= 1 && b + 1 < c->npoints) {
            const double* pm = c->points[b - 1];
            const double* pb = c->points[b];
            const double* pp = c->points[b + 1];
            double d1[3], d0[3];
            for (int i = 0; i < 3; i++) {
                d1[i] = pp[i] - pm[i];
                d0[i] = pb[i] - pm[i];
            }
            double dot = d1[0] * d0[0] + d1[1] * d0[1] + d1[2] * d0[2];
            double l1 = d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2];
            double dev2;
            // dev2 is the squared distance of the joint pole from the line through its neighbours.
            // When these nearly coincide there is no usable direction, so a value above the limit
            // rejects the joint.
            if (l1 < x * x) {
                dev2 = 10 * x * x;
            } else {
                dev2 = 0.0;
                for (int i = 0; i < 3; i++) {
                    double e = d0[i] - (dot / l1) * d1[i];
                    dev2 += e * e;
                }
            }
            // Share of the way from the pole before the joint to the one after at which the
            // joint pole stands, in homogeneous coordinates: on a rational curve the speed is
            // continuous only when the weighted joint pole lies on the weighted leg, so its
            // weight must be the one found there. A weight off by d moves the curve by at most
            // d times the farthest pole of the two pieces from the joint pole over the least
            // weight, which must stay within the tolerance.
            double share = l1 > 0.0 ? dot / l1 : 0.0;
            if (c->rational > 0 && dev2 < x * x && dot > x) {
                const double wm = pm[3], wb = pb[3], wp = pp[3];
                double least = wm, reach = 0.0;
                for (int i = 0; i < c->npoints; i++)
                    least = std::min(least, c->points[i][3]);
                for (int i = std::max(0, b - p); i <= std::min(c->npoints - 1, b + p); i++) {
                    double r2 = 0.0;
                    for (int j = 0; j < 3; j++)
                        r2 += (c->points[i][j] - pb[j]) * (c->points[i][j] - pb[j]);
                    reach = std::max(reach, std::sqrt(r2));
                }
                // For weights 1 and 3 around a joint pole midway, the share becomes 0.5 / (0.5 +
                // 1.5) = 0.25 and the weight expected there 0.75 * 1 + 0.25 * 3 = 1.5.
                share = share * wm / (share * wm + (1.0 - share) * wp);
                const double off = std::fabs(wb - ((1.0 - share) * wm + share * wp));
                if (!(dot < l1) || !(least > 0.0) || off * reach > x * least)
                    dev2 = 10 * x * x;
            }
            if (dev2 < x * x && dot > x && share > 0.0) {
                double e = (1.0 - share) / share;
                double uk = values[k];
                // End speeds go as leg over span, so equal speeds need spans in the ratio share to
                // 1 - share. With share 0.25 and both spans 1, the factor is 3 and the spans
                // become 1 and 3.
                double factor = e * (uk - values[k - 1]) / (values[k + 1] - uk);
                for (int m = k + 1; m < nd; m++)
                    values[m] = uk + factor * (values[m] - uk);
                // Extents beyond the joint are scaled like the knots so that they still mark the
                // same points of the curve.
                for (int m = 0; m < 2; m++)
                    if (c->extents[m] > uk)
                        c->extents[m] = uk + factor * (c->extents[m] - uk);
                std::memmove(c->points[b], c->points[b + 1], sizeof(double) * 4 * (size_t)(c->npoints - b - 1));
                c->npoints--;
                mults[k]--;
                changed = true;
            }
        }
        // After a removal the multiplicity is already one lower, which matches the pole taken out,
        // so b stays right for the next joint.
        b += mults[k];
    }
    if (changed) {
        // Each removal dropped one pole and one knot, so the rewritten vector fits the existing
        // array and again holds npoints + p - 1 values.
        int pos = 0;
        for (int k = 0; k < nd; k++)
            for (int m = 0; m < mults[k]; m++)
                c->knots[pos++] = values[k];
        free_pcurve_aux(&c->aux);
    }
    free(values);
    free(mults);
    return 0;
}
