// Curve extents, end points and closure tests by curve type.
#include "geom/eval/ranges/curve_extents.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/string_eval.h"
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cmath>

namespace {

// Sweep tolerance of a closed conic.
const double CONIC_CLOSURE_TOL = 1e-5;
// First closure tolerance of a pcurve (model units) and the number of tenfold refinements.
const double PCURVE_CLOSURE_TOL = 0.001;
const int PCURVE_CLOSURE_PASSES = 4;

// The test works axis by axis, not on the distance: with tol 0.001, points that are 0.0009 apart
// on all three axes still count as equal.
bool differ(const double* a, const double* b, double tol)
{
    return std::fabs(a[0] - b[0]) > tol || std::fabs(a[1] - b[1]) > tol || std::fabs(a[2] - b[2]) > tol;
}

} // namespace

// The result is in the curve's native parameter, angles for a conic. The entry's record is read
// without a test, so it must be present; for an unsupported type start and end stay unwritten.
int get_gco_curve_extents(gco_data* entries, int gco_id, double* start, double* end)
{
    gco_data& e = entries[gco_id];
    // An entry without a header is treated as type 0 rather than dereferenced.
    int type = e.header ? e.header->type : 0;
    switch (type) {
    case GCO_CONIC:
        *start = ((const conic*)e.data)->start_angle;
        *end = ((const conic*)e.data)->end_angle;
        return 0;
    case GCO_STRING:
        *start = 0.0;
        *end = 1.0;
        return 0;
    case GCO_PCURVE:
        get_pcurve_extents((const pcurve*)e.data, start, end);
        return 0;
    default:
        print_error_msg("Error in definition of curve extents");
        print_error_msg("- unsupported curve type %d\n", type);
        return -1;
    }
}

int get_pcurve_end_points(const pcurve* c, double* ends)
{
    // The poles of a trimmed curve describe the whole curve, so its outer poles are not its ends.
    // The two extents are handed over directly as the two parameters to evaluate.
    if (c->form == 'n' && c->trim) {
        return eval_pcurve_nurbs_points(c, 2, c->extents, 0, ends);
    }
    if (c->form != 'n' && c->form != 's' && c->form != 'z')
        return -1;
    // This relies on the curve starting and ending at its outer poles, as a clamped B-spline does,
    // and on at least one pole. Poles are stored relative to the origin, which is added back.
    for (int k = 0; k < 3; k++) {
        ends[k] = c->points[0][k] + c->origin[k];
        ends[3 + k] = c->points[c->npoints - 1][k] + c->origin[k];
    }
    return 0;
}

int get_gco_curve_end_points(gco_data* entries, int gco_id, double* ends)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    // The ends are asked for at normalised parameters 0 and 1, so no native range has to be looked
    // up first.
    const double t01[2] = {0.0, 1.0};
    switch (e.header->type) {
    case GCO_CONIC:
        return eval_conic_points((const conic*)e.data, 2, t01, 1, ends) == 0 ? 0 : -1;
    case GCO_STRING:
        return eval_string_points((const string*)e.data, 2, t01, 1, ends);
    case GCO_PCURVE:
        return get_pcurve_end_points((const pcurve*)e.data, ends);
    // This function and get_comp_crv_end_points call each other, so nested composites resolve. The
    // recursion ends only when the first and last members lead down to a plain curve.
    case GCO_COMP_CRV:
        return get_comp_crv_end_points(entries, gco_id, ends);
    default:
        return -1;
    }
}

// The sweep is compared by magnitude, so a range that runs backwards can be closed too. From 0 to
// 6.28318 misses a full turn by about 5.3e-6 and is closed; from 0 to 6.283 misses it by about
// 1.9e-4 and is open.
void get_conic_closed_condition(const conic* c, int* closed, double* range)
{
    range[0] = c->start_angle;
    range[1] = c->end_angle;
    *closed = ((c->form == 'a' || c->form == 'e')
               && std::fabs(std::fabs(c->end_angle - c->start_angle) - TWO_PI) < CONIC_CLOSURE_TOL) ? 1 : 0;
}

void get_pcurve_closed_condition(const pcurve* c, int* closed, double* range)
{
    *closed = 0;
    double tol = PCURVE_CLOSURE_TOL;
    // With two points or fewer the curve is reported open without any comparison.
    if (c->npoints > 2) {
        if (c->trim) {
            const double t[3] = {0.0, 0.5, 1.0};
            double p[9];
            // The trimmed piece is judged by its start, middle and end points; if they can't be
            // evaluated, the flag stays 0.
            if (eval_pcurve(c, 3, t, 1, p) == 0) {
                for (int pass = 0; pass < PCURVE_CLOSURE_PASSES; pass++) {
                    if (differ(p, p + 6, tol)) {
                        *closed = 0;
                        break;
                    }
                    // The ends agree here, so a middle point away from them proves a real loop.
                    // With equal ends and the middle 0.0005 away, the pass at 0.001 decides
                    // nothing and the pass at 0.0001 reports closed.
                    if (differ(p + 3, p, tol)) {
                        *closed = 1;
                        break;
                    }
                    tol *= 0.1;
                }
            }
        } else {
            // Poles are compared without the origin, because a common shift cancels in the
            // differences.
            const int n = c->npoints;
            for (int pass = 0; pass < PCURVE_CLOSURE_PASSES; pass++) {
                *closed = 1;
                if (differ(c->points[0], c->points[n - 1], tol)) {
                    *closed = 0;
                    break;
                }
                // One inner pole away from the last is enough to show that the curve is not
                // collapsed. Otherwise the flag drops back to 0 and a finer tolerance is tried, so
                // a curve still collapsed after the last pass ends as open.
                bool spread = false;
                for (int i = 1; i < n - 1 && !spread; i++)
                    spread = differ(c->points[i], c->points[n - 1], tol);
                if (spread)
                    break;
                *closed = 0;
                tol *= 0.1;
            }
        }
    }
    // The range is written whatever the outcome of the closure test.
    get_pcurve_extents(c, &range[0], &range[1]);
}

// This takes a single entry, not the block, so the members of a composite curve can't be reached
// and that type ends in the error branch. There closed and range are left untouched.
int get_curve_closed_condition(gco_data* entry, int* closed, double* range)
{
    int type = entry->header ? entry->header->type : 0;
    switch (type) {
    case GCO_CONIC:
        get_conic_closed_condition((const conic*)entry->data, closed, range);
        return 0;
    case GCO_STRING:
        *closed = 0;
        range[0] = 0.0;
        range[1] = 1.0;
        return 0;
    case GCO_PCURVE:
        get_pcurve_closed_condition((const pcurve*)entry->data, closed, range);
        return 0;
    default:
        print_error_msg("Error in checking of curve for closed condition\n");
        return -1;
    }
}

int get_comp_crv_end_points(gco_data* entries, int gco_id, double* ends)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    if (!cc || cc->ncurves <= 0)
        return -1;
    // The member ends go into local arrays first, so ends is not partly written when a member
    // fails. With a single member both arrays hold the same curve, and a sense of -1 swaps its two
    // ends.
    double first[6], last[6];
    if (get_gco_curve_end_points(entries, cc->curves[0], first) != 0
        || get_gco_curve_end_points(entries, cc->curves[cc->ncurves - 1], last) != 0)
        return -1;
    const double* start = cc->senses[0] == -1 ? first + 3 : first;
    const double* end = cc->senses[cc->ncurves - 1] == -1 ? last : last + 3;
    for (int k = 0; k < 3; k++) {
        ends[k] = start[k];
        ends[3 + k] = end[k];
    }
    return 0;
}
