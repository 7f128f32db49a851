// Pcurve degree reduction: Bezier decomposition, split search, derivative sampling, Hermite
// cubics and knot removal.
#include "geom/nurbs/base/pcurve_degree_reduction.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_removal.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/nurbs/base/knot_runs.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/vector_helpers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Degree of the polynomial segments that stand in for rational ones in the split search.
const int RATIONAL_SEGMENT_DEGREE = 7;
// Fraction of the knot range within which knots count as one in the multiplicity lists.
const double MULTIPLICITY_FRACTION = 1e-8;
// Pole counts are 16-bit in the record.
const int MAX_PCURVE_POLES = 32767;

// A private form 'n' copy of the curve (uniform knots for forms 's' and 'z'), or null.
pcurve* nurbs_work_copy(pcurve* c)
{
    // All later steps change this copy, so a failure part-way leaves the caller's curve as it was.
    pcurve* work = copy_pcurve(&c);
    if (!work)
        return nullptr;
    if (work->form != 'n' || !work->knots) {
        // Stored vectors leave out the outermost knot at each end, hence n + p - 1 values: 8 poles
        // of degree 5 have 12 knots.
        const int nk = work->npoints + work->degree - 1;
        std::free(work->knots);
        work->knots = (double*)gco_malloc(sizeof(double) * (size_t)nk);
        if (!work->knots) {
            free_pcurve(&work);
            return nullptr;
        }
        make_uniform_knot_vector(work->degree, nk, work->knots);
        work->form = 'n';
    }
    return work;
}

// Moves the poles, knots and counts of `from` into `to` (both form 'n'); from is freed.
void take_curve_shape(pcurve* to, pcurve** from)
{
    pcurve* f = *from;
    std::free(to->points);
    std::free(to->knots);
    to->points = f->points;
    to->knots = f->knots;
    // The arrays now belong to the target; without clearing these pointers, freeing the source
    // would release them too.
    f->points = nullptr;
    f->knots = nullptr;
    to->form = 'n';
    to->degree = f->degree;
    to->npoints = f->npoints;
    to->rational = f->rational;
    // The auxiliary data went with the old poles and knots, so it is dropped with them.
    free_pcurve_aux(&to->aux);
    f->npoints = 0;
    free_pcurve(from);
}

} // namespace

int split_bspline_into_bezier_segments(const double* xyz, int n, int p, const double* knots,
                                       int rational, const double* weights,
                                       std::vector<double>& poles, std::vector<double>& pole_weights,
                                       std::vector<double>& breakpoints)
{
    const int nk = n + p - 1;
    const double tol = KNOT_TOL_FRACTION * (knots[nk - 1] - knots[0]);
    // Breakpoints and their copies; knots close to a breakpoint take its value.
    std::vector<double> work(knots, knots + nk);
    std::vector<int> copies;
    breakpoints.assign(1, knots[0]);
    // The first p stored knots are taken as the start breakpoint without being looked at, so the
    // scan begins at index p.
    copies.push_back(p);
    for (int k = p; k < nk; k++) {
        // A full breakpoint never takes another copy, which keeps p - copies from going negative
        // below. For p = 3 and knots 0 0 0 1 1 2 2 2 the breakpoints are 0, 1, 2 with 3, 2, 3
        // copies.
        if (work[k] - breakpoints.back() > tol || copies.back() >= p) {
            breakpoints.push_back(work[k]);
            copies.push_back(1);
        } else {
            // Snapping makes the stored copies exactly equal to the value that is inserted later
            // for this breakpoint.
            work[k] = breakpoints.back();
            copies.back()++;
        }
    }
    const int nbp = (int)breakpoints.size();
    // Each inserted knot adds one pole. In the example above 6 poles become 7, which is 2 segments
    // x 3 + 1. The arrays get their final size now because the insertion works in place.
    int room = n;
    for (int b = 1; b < nbp - 1; b++)
        room += p - copies[b];
    poles.assign((size_t)3 * room, 0.0);
    pole_weights.assign((size_t)room, 1.0);
    std::memcpy(poles.data(), xyz, sizeof(double) * 3 * (size_t)n);
    if (rational)
        std::memcpy(pole_weights.data(), weights, sizeof(double) * (size_t)n);
    work.resize((size_t)room + p - 1);
    int count = n;
    for (int b = 1; b < nbp - 1; b++)
        if (copies[b] < p)
            insert_bspline_knot(poles.data(), &count, p, work.data(), rational, pole_weights.data(), 3,
                                breakpoints[b], p - copies[b]);
    const int segs = nbp - 1;
    // With p copies at every breakpoint there are segs x p + 1 poles. Degree 3 knots 0 0 0 1 2 2
    // end in only two copies, giving 6 poles where two segments need 7, so they are refused.
    if (segs < 1 || count < segs * p + 1)
        return -1;   // not a clamped vector: the segments would pass the poles
    return segs;
}

int decompose_pcurve_to_bezier(const double* xyz, int n, int p, const double* knots,
                               int rational, const double* weights, double** segments,
                               int* nseg, int* seg_degree)
{
    std::vector<double> pts, w, breakpoints;
    const int segs = split_bspline_into_bezier_segments(xyz, n, p, knots, rational, weights, pts, w, breakpoints);
    if (segs < 1)
        return -1;
    const int q = rational ? RATIONAL_SEGMENT_DEGREE : p;
    double* out = (double*)std::malloc(sizeof(double) * 3 * (size_t)(q + 1) * (size_t)segs);
    if (!out)
        return -1;
    for (int s = 0; s < segs; s++) {
        // Neighbouring segments share a pole in the source, so the read position moves by p, while
        // the output repeats that pole and moves by q + 1. Segment 2 of a cubic is read from pole
        // 6 and written from pole 8.
        const double* seg = pts.data() + (size_t)3 * s * p;
        double* dst = out + (size_t)3 * s * (q + 1);
        if (rational)
            approximate_rational_bezier(seg, w.data() + (size_t)s * p, p, 3, q, dst);
        else
            std::memcpy(dst, seg, sizeof(double) * 3 * (size_t)(p + 1));
    }
    *segments = out;
    *nseg = segs;
    *seg_degree = q;
    return 0;
}

int get_split_derivative_data(pcurve* c, const double* xyz, const double* weights,
                              const double* params, int count, const int* breaks, int nseg,
                              const int* mults, int origin_flag, double* out)
{
    const int p = c->degree, n = c->npoints;
    const int rational = c->rational > 0;
    // Breaks are consumed in order while the parameters are walked, so they must ascend. A break
    // takes two entries of nine doubles and any other parameter one, so entry runs ahead of i by
    // the number of breaks passed.
    int next_break = 0, span_first = 0, entry = 0;
    for (int i = 0; i < count; i++) {
        double* at = out + (size_t)9 * entry;
        int rc;
        // mults[0] belongs to the start knot, so break b uses mults[b + 1]. With multiplicities 3,
        // 2, 3 the only break is evaluated from span 0 on the left and span 2 on the right.
        if (nseg > 1 && next_break < nseg - 1 && breaks[next_break] == i) {
            // Left limit in the span ending here, right limit in the one starting here.
            const int right_first = span_first + mults[next_break + 1];
            rc = eval_pcurve_derivatives(c, params[i], span_first, 2, origin_flag, at);
            if (rc == 0)
                rc = eval_pcurve_derivatives(c, params[i], right_first, 2, origin_flag, at + 9);
            span_first = right_first;
            next_break++;
            entry += 2;
        } else {
            rc = eval_nurbs_curve_derivs(xyz, n, p, c->knots, rational, weights, 3, 2, params[i], at);
            entry += 1;
        }
        if (rc != 0) {
            print_error_msg("Error obtaining derivative data\n");
            return -1;
        }
    }
    return 0;
}

void fit_hermite_cubic_pieces(const double* derivs, const double* params, int count,
                              const int* breaks, int nseg, double* poles)
{
    // Entry of the right-hand (start) and left-hand (end) data of every parameter.
    std::vector<int> right((size_t)count), left((size_t)count);
    // This walk must count entries just as get_split_derivative_data wrote them, or every piece
    // after the first break would read the wrong data.
    int next_break = 0, entry = 0;
    for (int i = 0; i < count; i++) {
        if (nseg > 1 && next_break < nseg - 1 && breaks[next_break] == i) {
            left[i] = entry;
            right[i] = entry + 1;
            entry += 2;
            next_break++;
        } else {
            left[i] = right[i] = entry++;
        }
    }
    for (int i = 0; i + 1 < count; i++) {
        // The end derivative of a cubic Bezier piece over length h is 3 (P1 - P0) / h, so the
        // inner poles lie h / 3 times the tangent from the ends; for h = .6 the factor is .2. The
        // second derivatives in the entries are not used.
        const double h = params[i + 1] - params[i];
        const double* s = derivs + (size_t)9 * right[i];
        const double* e = derivs + (size_t)9 * left[i + 1];
        double* piece = poles + (size_t)9 * i;
        for (int k = 0; k < 3; k++) {
            // Only three poles are written per piece, as the start pole of the next piece closes
            // this one. The last piece has no successor, so its end pole is added after the loop.
            piece[k] = s[k];
            piece[3 + k] = s[k] + h / 3.0 * s[3 + k];
            piece[6 + k] = e[k] - h / 3.0 * e[3 + k];
        }
    }
    const double* last = derivs + (size_t)9 * right[count - 1];
    for (int k = 0; k < 3; k++)
        poles[(size_t)9 * (count - 1) + k] = last[k];
}

int remove_pcurve_multiple_knots(pcurve* c, double tol)
{
    if (check_pcurve_record(c) != 0 || c->form != 'n')
        return -1;
    const int p = c->degree;
    int n = c->npoints;
    // With p + 1 poles there is a single segment and no interior knot to remove.
    if (n == p + 1)
        return 0;
    const int nk = n + p - 1;
    const knot_runs runs = knot_runs_of(c->knots, nk, MULTIPLICITY_FRACTION);
    if (runs.values.empty())
        return -1;
    bool multiple = false;
    // The end knots are skipped, since their multiplicity is what clamps the curve.
    for (size_t k = 1; k + 1 < runs.values.size(); k++)
        if (runs.mults[k] > 1)
            multiple = true;
    if (!multiple)
        return 0;
    const int rational = c->rational > 0;
    // The removal works on the full vector, so the outermost knot left out of storage is put back
    // at each end, giving n + p + 1 values. Both are stripped again when the result is copied
    // back.
    int nfull = nk + 2;
    std::vector<double> full((size_t)nfull), hpoles((size_t)4 * n);
    full[0] = runs.values[0];
    std::memcpy(full.data() + 1, c->knots, sizeof(double) * (size_t)nk);
    full[nfull - 1] = runs.values.back();
    // Knot removal combines poles linearly, which for a rational curve is valid only with the
    // coordinates multiplied by their weights; they are divided out again afterwards.
    for (int i = 0; i < n; i++) {
        const double w = rational ? c->points[i][3] : 1.0;
        for (int k = 0; k < 3; k++)
            hpoles[4 * i + k] = c->points[i][k] * w;
        hpoles[4 * i + 3] = w;
    }
    // Both n and nfull can only shrink here, so the results fit the record's existing arrays.
    remove_curve_knot_tol(hpoles.data(), &n, p, rational, full.data(), &nfull, tol);
    for (int i = 0; i < n; i++) {
        const double w = hpoles[4 * i + 3];
        for (int k = 0; k < 3; k++)
            c->points[i][k] = hpoles[4 * i + k] / w;
        c->points[i][3] = w;
    }
    std::memcpy(c->knots, full.data() + 1, sizeof(double) * (size_t)(nfull - 2));
    c->npoints = (int16_t)n;
    free_pcurve_aux(&c->aux);
    return 0;
}

int reduce_pcurve_degree(pcurve* c, double tol)
{
    if (check_pcurve_record(c) != 0)
        return -1;
    if (c->degree < 4)
        return 0;
    pcurve* work = nurbs_work_copy(c);
    if (!work)
        return -1;
    const int n = work->npoints, p = work->degree, nk = n + p - 1;
    const int rational = work->rational > 0;
    std::vector<double> xyz((size_t)3 * n), w((size_t)n);
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = work->points[i][k];
        w[i] = rational ? work->points[i][3] : 1.0;
    }
    // These are declared before the first goto because C++ does not allow a jump past an
    // initialisation into its scope. The braces around the last step keep its constants out of the
    // way for the same reason.
    double* segments = nullptr;
    int nseg = 0, q = 0, result = -1;
    knot_runs runs;
    std::vector<double> params, derivs, poles;
    std::vector<int> breaks;
    int count = 0;
    if (decompose_pcurve_to_bezier(xyz.data(), n, p, work->knots, rational, w.data(), &segments, &nseg, &q) != 0)
        goto done;
    runs = knot_runs_of(work->knots, nk, MULTIPLICITY_FRACTION);
    // The segment split and this list use different knot tolerances, so nearly equal knots may be
    // counted differently. The loop below pairs segment s with values s and s + 1, which needs the
    // counts to agree.
    if ((int)runs.values.size() != nseg + 1) {
        print_error_msg("Error: Number of Bezier segments does not agree with pcurve knot vector\n");
        goto done;
    }
    params.assign((size_t)nseg * CURVE_PIECES_PER_SEGMENT + 1, 0.0);
    // One element is kept even for a single segment, and the filler -1 matches no parameter index.
    breaks.assign((size_t)(nseg > 1 ? nseg - 1 : 1), -1);
    params[count++] = runs.values[0];
    for (int s = 0; s < nseg; s++) {
        double splits[MAX_BEZIER_SPLITS];
        int m = 0;
        find_bezier_cubic_splits(segments + (size_t)3 * s * (q + 1), q + 1, tol, 3, &m, splits);
        const double k0 = runs.values[s], k1 = runs.values[s + 1];
        // Split 0 is the segment's start, already stored as the end of the previous one, so it is
        // skipped. Splits 0, .5, 1 on the knot span 2 to 4 add the parameters 3 and 4.
        for (int j = 1; j < m; j++)
            params[count++] = k0 + splits[j] * (k1 - k0);
        // The parameter just added ends this segment, and the tangent may jump there, so it gets
        // separate left and right data.
        if (s < nseg - 1)
            breaks[s] = count - 1;
    }
    derivs.assign((size_t)9 * (count + nseg - 1), 0.0);
    if (get_split_derivative_data(work, xyz.data(), w.data(), params.data(), count, breaks.data(),
                                  nseg, runs.mults.data(), 0, derivs.data()) != 0)
        goto done;
    poles.assign((size_t)3 * (3 * (count - 1) + 1), 0.0);
    fit_hermite_cubic_pieces(derivs.data(), params.data(), count, breaks.data(), nseg, poles.data());
    {
        // The piecewise cubic with every piece parameter three times in the stored knots.
        const int npoles = 3 * (count - 1) + 1;
        // The count must fit the 16-bit field it is cast to below; 10923 parameters give exactly
        // 32767 poles.
        if (npoles > MAX_PCURVE_POLES)
            goto done;
        double (*new_points)[4] = (double (*)[4])gco_malloc(sizeof(double[4]) * (size_t)npoles);
        // This is npoles + 3 - 1 in stored form: 5 parameters give 13 poles and 15 knots.
        double* new_knots = (double*)gco_malloc(sizeof(double) * (size_t)(3 * count));
        if (!new_points || !new_knots) {
            std::free(new_points);
            std::free(new_knots);
            goto done;
        }
        for (int i = 0; i < npoles; i++) {
            for (int k = 0; k < 3; k++)
                new_points[i][k] = poles[(size_t)3 * i + k];
            new_points[i][3] = 1.0;
        }
        for (int i = 0; i < count; i++)
            for (int r = 0; r < 3; r++)
                new_knots[3 * i + r] = params[i];
        std::free(work->points);
        std::free(work->knots);
        work->points = new_points;
        work->knots = new_knots;
        work->degree = 3;
        work->npoints = (int16_t)npoles;
        work->rational = 0;
        free_pcurve_aux(&work->aux);
        // The triple knots allow tangent jumps at every piece joint; those that the tolerance
        // permits are taken out here, while the caller's curve is still untouched.
        if (remove_pcurve_multiple_knots(work, tol) != 0)
            goto done;
        take_curve_shape(c, &work);
        result = 0;
    }
done:
    std::free(segments);
    // On success take_curve_shape has already released the copy through its pointer, so this
    // release serves the failed paths.
    if (work)
        free_pcurve(&work);
    return result;
}
