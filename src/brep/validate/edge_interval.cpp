// Edge parameter intervals: the curve's extents narrowed to the projections of the edge's end
// vertices, with the end carried one period on when it falls below the start.
#include "brep/validate/edge_interval.h"

#include "brep/validate/repair_entities.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>

// Parameters closer than this count as equal when ordering the ends.
static const double ORDER_EPS = 1e-9;
// Ends of one vertex within this fraction of the span make a closed curve's full turn.
static const double FULL_TURN_FRACTION = .01;
// A start within this fraction of a period below the end of the closure range is moved back.
static const double WRAP_FRACTION = .1;

// Moves the end one period on, or the start one period back when the start lies within a
// tenth of a period below the end b of the range (a, b) (or below its start a).
static void unwrap_interval(double* interval, double period, const double* range)
{
    const double a = range[0], b = range[1];
    const double start = interval[0];
    if ((start - a) * (b - WRAP_FRACTION * period - start) >= 0 || a > start)
        interval[1] += period;
    else
        interval[0] -= period;
}

int get_edge_curve_interval(gco_block* block, int edge_id, double* interval)
{
    interval[0] = 0;
    interval[1] = -1;
    edge* ed = (edge*)repair_record(block, edge_id, GCO_EDGE);
    if (!ed) return -1;
    const int curve_id = ed->curvid;
    const int type = repair_entity_type(block, curve_id);
    if (type != GCO_CONIC && type != GCO_STRING && type != GCO_PCURVE) return -1;
    gco_data* entries = block->items;

    pcurve* pc = type == GCO_PCURVE ? (pcurve*)entries[curve_id].data : nullptr;
    short saved_trim = 0;
    double saved_extents[2] = {0, 0};
    if (pc) {
        saved_trim = pc->trim;
        saved_extents[0] = pc->extents[0];
        saved_extents[1] = pc->extents[1];
        pc->trim = 0;
    }

    int result = 0;
    double start = 0, end = 0;
    if (get_gco_curve_extents(entries, curve_id, &start, &end) != 0) {
        result = -1;
    } else {
        interval[0] = start;
        interval[1] = end;
        const double span = end - start;
        for (int i = 0; i < 2; i++) {
            const vertex* v = (const vertex*)repair_record(block, ed->vertid[i], GCO_VERTEX);
            double foot[3], param = 0, dist = 0;
            if (v && invert_point_on_gco_curve(entries, curve_id, v->org, foot, &param, &dist) == 0)
                interval[i] = param;
        }
        int closed = 0;
        double range[2] = {start, end};
        if (get_curve_closed_condition(&entries[curve_id], &closed, range) != 0) closed = 0;
        if (ed->vertid[0] == ed->vertid[1] && std::fabs(interval[0] - interval[1]) < FULL_TURN_FRACTION * span &&
            closed) {
            interval[1] = interval[0] + span;
        } else if (interval[1] - ORDER_EPS < interval[0] && closed) {
            unwrap_interval(interval, span, range);
        } else if (interval[1] - ORDER_EPS < interval[0] && type == GCO_CONIC) {
            const conic* c = (const conic*)entries[curve_id].data;
            if (c->form == 'a' || c->form == 'e') unwrap_interval(interval, TWO_PI, range);
        }
    }
    if (pc) {
        pc->trim = saved_trim;
        pc->extents[0] = saved_extents[0];
        pc->extents[1] = saved_extents[1];
    }
    if (result != 0) {
        interval[0] = 0;
        interval[1] = -1;
    }
    return result;
}
