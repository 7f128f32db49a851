// Pcurve extension to a point. Which end to extend follows from the tangent projections of
// the point at both ends; each try sets wider trim extents on a working copy and lets the knot
// operations extend its knot range to them, then inverts the point on the copy.
#include "geom/eval/inversion/pcurve_extension.h"
#include "geom/eval/inversion/pcurve_projection.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"

namespace {

// End tangents shorter than this (squared) do not tell a direction.
const double MIN_END_TANGENT_SQ = 1e-5;
// Length tolerance of the projection onto the extended copy.
const double EXTENSION_PROJECTION_TOL = 1e-6;
// The point may lie at most this many end spans beyond the end.
const double MAX_SPANS_OUT = 3.0;
const int EXTENSION_TRIES = 3;
// Growth of the extension step from one try to the next.
const double STEP_GROWTH = 1.5;
// A foot within this fraction of the knot range beyond the copy's end still lies on it.
const double ON_RANGE_FRACTION = 1e-9;

} // namespace

int extend_pcurve_to_point(gco_data* entries, int gco_id, const double* p, double* param,
                           double* dist)
{
    gco_data& entry = entries[gco_id];
    if (!entry.header || entry.header->type != GCO_PCURVE || !entry.data)
        return -1;
    pcurve* c = (pcurve*)entry.data;
    if (!c->knots || c->degree < 1 || c->npoints < c->degree + 1)
        return -1;
    const double ends[2] = {0.0, 1.0};
    double cd[12];
    if (eval_pcurve_points_derivs(c, 2, ends, 1, cd) != 0)
        return -1;
    double start, end;
    get_pcurve_extents(c, &start, &end);
    const double* s0 = cd;
    const double* s1 = cd + 6;
    const double ps = diff_dot3(p, s0, s0 + 3), pe = diff_dot3(p, s1, s1 + 3);
    const double g0 = dot3(s0 + 3, s0 + 3), g1 = dot3(s1 + 3, s1 + 3);

    bool at_end;
    double step;
    if (ps > 0 && pe > 0 && g1 > MIN_END_TANGENT_SQ) {
        at_end = true;
        step = c->knots[c->npoints - 1] - c->knots[c->npoints - 2];
        if (pe / g1 > MAX_SPANS_OUT * step)
            return -1;
    } else if (ps < 0 && pe < 0 && g0 > MIN_END_TANGENT_SQ) {
        at_end = false;
        step = c->knots[c->degree] - c->knots[c->degree - 1];
        if (-ps / g0 > MAX_SPANS_OUT * step)
            return -1;
    } else {
        return -1;
    }

    pcurve* copy = copy_pcurve(&c);
    if (!copy)
        return -1;
    double limit = at_end ? end : start;
    for (int k = 0; k < EXTENSION_TRIES; k++) {
        limit += at_end ? step / 2 : -step / 2;
        double lo, hi;
        get_pcurve_extents(copy, &lo, &hi);
        copy->trim = 1;
        copy->extents[0] = at_end ? lo : limit;
        copy->extents[1] = at_end ? limit : hi;
        if (apply_pcurve_trim_extents(&copy) != 0)
            break;
        double foot[3], u, d;
        // The raw projection: a foot beyond the copy's end means the extension falls short.
        if (project_point_to_pcurve(copy, p, EXTENSION_PROJECTION_TOL, foot, &u, &d) == 0) {
            // The point is reached when its foot lies on the extended curve, not on the
            // extrapolation of its end tangent.
            get_pcurve_extents(copy, &lo, &hi);
            const double slack = ON_RANGE_FRACTION * (hi - lo);
            if (u >= lo - slack && u <= hi + slack) {
                free_pcurve(&c);
                entry.data = copy;
                *param = u;
                *dist = d;
                return 0;
            }
        }
        step *= STEP_GROWTH;
    }
    free_pcurve(&copy);
    return -1;
}
