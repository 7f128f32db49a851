// Kink test and spike check of pcurves.
#include "geom/nurbs/base/curve_diagnostics.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/nurbs/base/curve_measures.h"
#include "geom/nurbs/base/knot_runs.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/progress_file.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Coincidence fraction of the kink test's knot list.
const double KINK_KNOT_FRACTION = 1e-6;
// Coincidence fractions tried by the spike check, loosest first.
const double SPIKE_KNOT_FRACTIONS[3] = {1e-8, 1e-9, 1e-10};
// A tangent may point this little against its chord (cosine) before it is a spike.
const double SPIKE_COSINE = 1e-5;
const int KNOTS_PER_LINE = 5;

// The record stores npoints + degree - 1 knots, so a cubic of 4 points has 6. In this convention a
// clamped end has multiplicity degree, not degree + 1, and the tests below against the degree rely
// on that.
knot_runs runs_of(const pcurve* c, double fraction)
{
    return knot_runs_of(c->knots, c->npoints + c->degree - 1, fraction);
}

void print_progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

void print_progress(const char* format, ...)
{
    // Without a progress stream every message is dropped here, so callers print without testing
    // the stream first.
    if (!progress_stream)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(progress_stream, format, args);
    va_end(args);
}

// The knot list is printed only for a record whose counts can be trusted.
void report_invalid_knots(const pcurve* c, bool list_knots)
{
    print_progress("*  Curve has invalid knot vector, cannot check for spikes\n");
    print_progress("\n");
    if (!list_knots || c->form != 'n' || !c->knots)
        return;
    print_progress("Knots ");
    const int nk = c->npoints + c->degree - 1;
    for (int i = 0; i < nk; i++) {
        print_progress(" %.13f", c->knots[i]);
        // Breaks the line after each fifth knot and after the last, so 6 knots print as a line of
        // 5 and a line of 1.
        if ((i + 1) % KNOTS_PER_LINE == 0 || i == nk - 1)
            print_progress(" \n");
    }
}

} // namespace

int pcurve_has_kink(const pcurve* c, double tol)
{
    // The record check comes first because the other tests read its fields. A curve of degree + 1
    // points is a single Bezier segment and has no joint to test.
    if (check_pcurve_record(c) != 0 || c->form != 'n' || c->degree <= 1 || c->npoints == c->degree + 1)
        return 0;
    const knot_runs r = runs_of(c, KINK_KNOT_FRACTION);
    const int nd = (int)r.values.size();
    // Index of the control point lying on the current joint. For a cubic with multiplicities 3, 3,
    // 3 and 7 points it is 3 at the first interior knot, so the legs compared are 2-3 and 3-4.
    int joint = nd > 0 ? r.mults[0] : 0;
    for (int k = 1; k < nd - 1; k++) {
        if (r.mults[k] == c->degree && joint >= 1 && joint + 1 < c->npoints) {
            double a[3], b[3], d[3];
            for (int x = 0; x < 3; x++) {
                a[x] = c->points[joint][x] - c->points[joint - 1][x];
                b[x] = c->points[joint + 1][x] - c->points[joint][x];
            }
            normalise_vector_len(a);
            normalise_vector_len(b);
            for (int x = 0; x < 3; x++)
                d[x] = a[x] - b[x];
            // Two unit legs an angle apart differ by 2 sin(angle / 2), which is close to the angle
            // when small: a tol of 0.02 reports a turn above about 0.01 radians. A leg shorter
            // than the normalising limit is the zero vector, and differs from a unit leg by 1.
            if (vector_length(d) > 0.5 * tol)
                return 1;
        }
        // Runs of lower multiplicity are added too, or the index would drift off the joints that
        // follow.
        joint += r.mults[k];
    }
    return 0;
}

void check_pcurve_spikes(gco_data* entries, int index, pcurve* c)
{
    // A valid index overrides the c passed in, and an entry that is not a pcurve ends the check
    // without a message.
    if (index >= 0) {
        if (!entries || !entries[index].header || entries[index].header->type != GCO_PCURVE)
            return;
        c = (pcurve*)entries[index].data;
    }
    if (check_pcurve_record(c) != 0 || c->form != 'n') {
        if (c)
            report_invalid_knots(c, false);
        // fflush on a null pointer would flush every open output stream, hence the test.
        if (progress_stream)
            std::fflush(progress_stream);
        return;
    }
    const int p = c->degree;
    knot_runs r = runs_of(c, SPIKE_KNOT_FRACTIONS[0]);
    bool valid = r.values.size() >= 2 && r.mults.front() >= p && r.mults.back() >= p;
    if (valid) {
        valid = false;
        // A loose fraction can merge neighbouring knots into a run longer than the degree. Tighter
        // fractions may split it again, for example a run of 4 in a cubic into 3 and 1. The first
        // grouping with no run above p is kept in r and defines the segments below.
        for (double fraction : SPIKE_KNOT_FRACTIONS) {
            r = runs_of(c, fraction);
            bool within = true;
            for (int m : r.mults)
                within = within && m <= p;
            if (within) {
                valid = true;
                break;
            }
        }
    }
    if (!valid) {
        report_invalid_knots(c, true);
        if (progress_stream)
            std::fflush(progress_stream);
        return;
    }
    const int nseg = (int)r.values.size() - 1;
    int first = 0;
    for (int j = 0; j < nseg; j++) {
        // The interior multiplicities passed so far give the first control point of segment j: for
        // a cubic with runs 3, 1, 3 the segments start at points 0 and 1. Both ends are evaluated
        // with the same index, so the tangents at a joint belong to this segment and not to its
        // neighbour.
        if (j > 0)
            first += r.mults[j];
        double s[9], e[9];
        if (eval_pcurve_derivatives(c, r.values[j], first, 1, 1, s) != 0
            || eval_pcurve_derivatives(c, r.values[j + 1], first, 1, 1, e) != 0) {
            print_progress("Error obtaining derivative data\n");
            break;
        }
        // Each result holds the point in elements 0 to 2 and the first derivative in 3 to 5.
        double chord[3], t0[3] = {s[3], s[4], s[5]}, t1[3] = {e[3], e[4], e[5]};
        for (int x = 0; x < 3; x++)
            chord[x] = e[x] - s[x];
        normalise_vector_len(chord);
        normalise_vector_len(t0);
        normalise_vector_len(t1);
        // A zero chord or tangent has a dot product of 0 and is not reported.
        if (vector_dot_product(chord, t0) + SPIKE_COSINE < 0 || vector_dot_product(chord, t1) + SPIKE_COSINE < 0)
            print_progress("*    Potential spike in segment [%d]\n", j);
    }
    if (progress_stream)
        std::fflush(progress_stream);
}
