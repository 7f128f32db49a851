// Curve evaluation dispatch by entity type, composite curves member by member, and the
// generator record's curve operations.
#include "geom/eval/base/curve_eval.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/string_eval.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"

int eval_gco_curve(gco_data* entries, int gco_id, int count, const double* params, int flag,
                   double* out)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_CONIC:
        eval_conic_points((const conic*)e.data, count, params, flag, out);
        return 0;
    case GCO_STRING:
        eval_string_points((const string*)e.data, count, params, flag, out);
        return 0;
    case GCO_PCURVE:
        return eval_pcurve((const pcurve*)e.data, count, params, flag, out);
    case GCO_COMP_CRV:
        return eval_comp_crv_points(entries, gco_id, count, params, flag, out);
    default:
        return -1;
    }
}

int eval_gco_curve_derivs(gco_data* entries, int gco_id, int count, const double* params,
                          int flag, double* out)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_CONIC:
        eval_conic_points_derivs((const conic*)e.data, count, params, flag, out);
        return 0;
    case GCO_STRING:
        eval_string_points_derivs((const string*)e.data, count, params, flag, out);
        return 0;
    case GCO_PCURVE:
        return eval_pcurve_nurbs_points_derivs((pcurve*)e.data, count, params, flag, out);
    case GCO_COMP_CRV:
        return eval_comp_crv_points_derivs(entries, gco_id, count, params, flag, out);
    default:
        return -1;
    }
}

int eval_generator_curve(const generator* g, int count, const double* params, int flag,
                         double* out)
{
    switch (g->curve_type & 0xff) {
    case GCO_CONIC:
        eval_conic_points((const conic*)g->curve, count, params, flag, out);
        return 0;
    case GCO_STRING:
        eval_string_points((const string*)g->curve, count, params, flag, out);
        return 0;
    case GCO_PCURVE:
        return eval_pcurve((const pcurve*)g->curve, count, params, flag, out);
    default:
        return -1;
    }
}

int eval_generator_curve_derivs(generator* g, int count, const double* params, int flag,
                                double* out)
{
    switch (g->curve_type & 0xff) {
    case GCO_CONIC:
        return eval_conic_points_derivs((const conic*)g->curve, count, params, flag, out);
    case GCO_STRING:
        return eval_string_points_derivs((const string*)g->curve, count, params, flag, out);
    case GCO_PCURVE:
        return eval_pcurve_points_derivs((pcurve*)g->curve, count, params, flag, out);
    default:
        return -1;
    }
}

int get_generator_extents(const generator* g, double* start, double* end)
{
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: {
        const conic* c = (const conic*)g->curve;
        *start = c->start_angle;
        *end = c->end_angle;
        return 0;
    }
    case GCO_STRING:
        *start = 0.0;
        *end = 1.0;
        return 0;
    case GCO_PCURVE:
        get_pcurve_extents((const pcurve*)g->curve, start, end);
        return 0;
    default:
        print_error_msg("Error in definition of generator extents");
        print_error_msg("- unsupported generator curve type %d\n", g->curve_type);
        return -1;
    }
}
