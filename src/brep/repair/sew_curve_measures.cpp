// Sampling and distance measures of edge curves for the face sewing and the thin-face test.

#include "brep/repair/sew_curve_measures.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/repair/sew_common.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"

#include <cmath>
#include <cstdlib>

namespace {

// Samples per span of a curve that is neither a pcurve nor (by angle) a conic.
const int SEW_PLAIN_CURVE_SAMPLES = 10;

// The distinct knot values of a pcurve: its stored knots, or the implicit uniform vector of the
// forms "s" and "z". 0 or -1.
int sew_pcurve_breaks(const pcurve* c, std::vector<double>& breaks)
{
    if (c->degree < 1 || c->npoints <= c->degree) return -1;
    double* values = nullptr;
    int n = 0;
    if (c->form == 'n' && c->knots) {
        get_distinct_knots(c->knots, c->npoints + c->degree - 1, c->degree, &n, &values);
        if (values == nullptr) return -1;
    } else {
        int* mults = nullptr;
        if (make_knot_values_and_mults(c->degree, c->npoints, &n, &values, &mults) != 0) return -1;
        std::free(mults);
    }
    breaks.assign(values, values + n);
    std::free(values);
    return breaks.size() >= 2 ? 0 : -1;
}

}  // namespace

int sew_curve_sample_params(gco_data* entries, int curve_id, int pcurve_extra, bool conic_by_angle,
                            std::vector<double>& params)
{
    const int type = sew_type_of(entries, curve_id);
    std::vector<double> breaks;
    int per_span = SEW_PLAIN_CURVE_SAMPLES;
    if (type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)entries[curve_id].data;
        if (sew_pcurve_breaks(c, breaks) != 0) return -1;
        per_span = c->degree + pcurve_extra;
    } else {
        double a = 0, b = 0;
        if (get_gco_curve_extents(entries, curve_id, &a, &b) != 0) return -1;
        breaks = {a, b};
        // About one sample per nine degrees of a conic's angle range.
        if (type == GCO_CONIC && conic_by_angle) per_span = (int)((b - a) * 20.0 / 3.0) + 1;
    }
    if (per_span < 1) per_span = 1;
    make_curve_sample_params(breaks, per_span, params);
    return 0;
}

int sew_sample_eval_flag(gco_data* entries, int curve_id)
{
    return sew_type_of(entries, curve_id) == GCO_STRING ? 1 : 0;
}

int sample_curve_points(gco_data* entries, int curve_id, double** samples, int* count)
{
    *samples = nullptr;
    *count = 0;
    std::vector<double> params;
    if (sew_curve_sample_params(entries, curve_id, 1, true, params) != 0) return SEW_CURVE_FAILED;
    double* out = (double*)gco_malloc(sizeof(double) * 6 * params.size());
    if (out == nullptr) return SEW_NO_MEMORY;
    if (eval_gco_curve_derivs(entries, curve_id, (int)params.size(), params.data(),
                              sew_sample_eval_flag(entries, curve_id), out) != 0) {
        std::free(out);
        return SEW_CURVE_FAILED;
    }
    *samples = out;
    *count = (int)params.size();
    return 0;
}

int vectors_nearly_parallel(const double* a, const double* b)
{
    const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    if (!(ab > 0)) return 0;
    const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    const double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    // sin^2 of the angle below .008: about 5.1 degrees.
    return .008 * aa * bb > std::fabs(ab * ab - aa * bb) ? 1 : 0;
}

int max_points_to_curve_distance(const double* samples, int count, gco_data* entries, int curve_id, double tol,
                                 double* distance)
{
    double largest = 0;
    for (int i = 0; i < count; ++i) {
        double foot[3], param = 0, d = 0;
        if (project_point_to_gco_curve(entries, curve_id, samples + 6 * i, .01 * tol, foot, &param, &d) != 0) continue;
        if (d > largest) largest = d;
    }
    *distance = largest;
    return 0;
}
