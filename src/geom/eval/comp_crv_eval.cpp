// Composite curve evaluation: each parameter selects a member by its whole part and is
// evaluated on that member at its normalised local parameter.
#include "geom/eval/curve_eval.h"

#include "geom/eval/curve_extents.h"
#include "geom/eval/curve_length.h"

#include "model/assembly_records.h"
#include "model/gco_block.h"

namespace {

// Treats a chain of member curves as one curve and passes the geometry on to the general curve
// calls. With flag 1 the parameters run from 0 to 1 over the whole chain; otherwise member i
// covers i to i + 1. A member whose sense is -1 is run backwards, which evaluation and end points
// both have to respect, while the length sum can ignore it. A composite without data or members
// gives -1, and so does a failing member.
template <bool WithDerivs>
int eval_comp_crv(gco_data* entries, int gco_id, int count, const double* params, int flag,
                  double* out)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    if (!cc || cc->ncurves <= 0)
        return -1;
    const int stride = WithDerivs ? 6 : 3;
    for (int k = 0; k < count; k++) {
        // With flag 1 and 4 members, 0.625 becomes 2.5, the middle of member 2.
        double x = (flag == 1) ? params[k] * cc->ncurves : params[k];
        // Truncation toward zero; a value of -1 or less would give a negative member index,
        // so the index is clamped at the first member, which is extrapolated there.
        int i = (int)x;
        if (i < 0)
            i = 0;
        double local;
        // The chain's end belongs to no further member: with 3 members x = 3.0 gives i = 3, which
        // becomes member 2 at local 1. Larger values stop at the same point.
        if (i > cc->ncurves - 1) {
            i = cc->ncurves - 1;
            local = 1.0;
        } else {
            local = x - i;
        }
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

int get_comp_crv_end_points(gco_data* entries, int gco_id, double* ends)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    if (!cc || cc->ncurves <= 0)
        return -1;
    double first[6], last[6];
    if (get_gco_curve_end_points(entries, cc->curves[0], first) != 0
        || get_gco_curve_end_points(entries, cc->curves[cc->ncurves - 1], last) != 0)
        return -1;
    // Each member's ends come as start xyz, then end xyz, so a reversed first member begins at its
    // second triple.
    const double* start = cc->senses[0] == -1 ? first + 3 : first;
    const double* end = cc->senses[cc->ncurves - 1] == -1 ? last : last + 3;
    for (int k = 0; k < 3; k++) {
        ends[k] = start[k];
        ends[3 + k] = end[k];
    }
    return 0;
}

// *length is written only once every member has been measured.
int get_comp_crv_length(gco_data* entries, int gco_id, double* length)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    if (!cc || cc->ncurves <= 0)
        return -1;
    double total = 0.0;
    for (int i = 0; i < cc->ncurves; i++) {
        double l;
        if (calc_gco_curve_length(entries, cc->curves[i], &l) != 0)
            return -1;
        total += l;
    }
    *length = total;
    return 0;
}
