// Composite curve evaluation: each parameter selects a member by its whole part and is
// evaluated on that member at its normalised local parameter.
#include "geom/eval/base/curve_eval.h"

#include "model/assembly_records.h"
#include "model/gco_block.h"

namespace {

template <bool WithDerivs>
int eval_comp_crv(gco_data* entries, int gco_id, int count, const double* params, int flag,
                  double* out)
{
    const comp_crv* cc = (const comp_crv*)entries[gco_id].data;
    if (!cc || cc->ncurves <= 0)
        return -1;
    const int stride = WithDerivs ? 6 : 3;
    for (int k = 0; k < count; k++) {
        double x = (flag == 1) ? params[k] * cc->ncurves : params[k];
        // Truncation toward zero; a value of -1 or less would give a negative member index,
        // so the index is clamped at the first member, which is extrapolated there.
        int i = (int)x;
        if (i < 0)
            i = 0;
        double local;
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
