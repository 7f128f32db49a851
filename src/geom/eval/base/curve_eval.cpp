// Curve evaluation dispatch by entity type, composite curves member by member, and the
// generator record's curve operations.
#include "geom/eval/base/curve_eval.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/string_eval.h"
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"

// Routes a curve evaluation to the conic, string or pcurve evaluator that fits the record, passing
// the parameters, flag and output buffer through unchanged. There are two ways in: by entity id,
// where the entry's header gives the type, and by generator record, where the low byte of
// curve_type gives it. Composite curves exist only on the entity path. They pick a member for each
// parameter and call the entity dispatcher again with that member's id, so the dispatchers and the
// composite code are mutually recursive.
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
    // Both header and data must be present; gco_id itself is not range checked, so the caller must
    // pass an index inside the block.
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

// Composite curves: each parameter selects a member by its whole part and is evaluated on that
// member at its normalised local parameter.
namespace {

// WithDerivs fixes the output stride and the dispatcher at compile time. Members go back through
// that dispatcher, so a member may itself be composite, but the member ids must never lead back to
// this curve or the recursion would not end.
template <bool WithDerivs>
int eval_comp_crv(gco_data* entries, int gco_id, int count, const double* params, int flag,
                  double* out)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    // An empty curve has to be refused here, since the clamp to ncurves - 1 below would otherwise
    // index member -1.
    if (!cc || cc->ncurves <= 0)
        return -1;
    const int stride = WithDerivs ? 6 : 3;
    for (int k = 0; k < count; k++) {
        // With 4 members and flag 1, parameter 0.6 becomes x = 2.4, which is member 2 at local
        // parameter 0.4.
        double x = (flag == 1) ? params[k] * cc->ncurves : params[k];
        // Truncation toward zero; a value of -1 or less would give a negative member index,
        // so the index is clamped at the first member, which is extrapolated there.
        int i = (int)x;
        if (i < 0)
            i = 0;
        double local;
        // A joint belongs to the member that starts there: with 3 members, x = 1.0 is the start of
        // member 1. Only x >= 3 lands here and gives the last member's end.
        if (i > cc->ncurves - 1) {
            i = cc->ncurves - 1;
            local = 1.0;
        } else {
            local = x - i;
        }
        // The flip comes after the clamp, so the end of a reversed last member is its own
        // parameter 0. Derivatives are passed on as the member gives them, without a change of
        // sign.
        if (cc->senses[i] == -1)
            local = 1.0 - local;
        int r = WithDerivs ? eval_gco_curve_derivs(entries, cc->curves[i], 1, &local, 1, out + stride * k)
                           : eval_gco_curve(entries, cc->curves[i], 1, &local, 1, out + stride * k);
        if (r != 0)
            return -1;
    }
    return 0;
}

} // namespace

int eval_comp_crv_points(gco_data* entries, int gco_id, int count, const double* params,
                         int flag, double* out)
{
    return eval_comp_crv<false>(entries, gco_id, count, params, flag, out);
}

int eval_comp_crv_points_derivs(gco_data* entries, int gco_id, int count, const double* params,
                                int flag, double* out)
{
    return eval_comp_crv<true>(entries, gco_id, count, params, flag, out);
}

int eval_generator_curve(const generator* g, int count, const double* params, int flag,
                         double* out)
{
    // Only the low byte selects the type; higher bits of curve_type may be set without affecting
    // the choice. g is read without a null check.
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

// Leaves start and end untouched when the type is unsupported, so callers must test the result
// before using them.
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
        // Prints the whole curve_type, including the high bits that the switch masked off.
        print_error_msg("- unsupported generator curve type %d\n", g->curve_type);
        return -1;
    }
}
