// Face edge deviation analyses: the edge curve taken as a pcurve, sampled per knot span (or
// at fixed parameters), against the uv curve's surface image and against the surface.
#include "geom/eval/uvspace/face_edge_deviation.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// The measurements invert at this fraction of the caller's tolerance.
const double INVERSION_FRACTION = 0.01;
// Samples per knot span, and the fixed samples of curves of at most two spans.
const int SAMPLES_PER_SPAN = 10;
// Four distinct knots make three spans, the smallest count sampled span by span.
const int MIN_DISTINCT_KNOTS_FOR_SPANS = 4;
// The first and last fixed samples sit just inside the ends, so with the inner ones a curve of one
// or two spans gets 1 + 39 + 1 = 41 samples and none at exactly 0 or 1.
const double FIXED_FIRST = .005, FIXED_STEP = .025, FIXED_LAST = .995;
const int FIXED_INNER = 39;   // .025 .. .975
const int USE_CLOSURE = 1;

// The edge curve of an edge use as a pcurve: the entity's own pcurve, or a conversion of a
// conic or string that the holder frees.
struct edge_pcurve {
    // Borrowed from the entity, or the same pointer as converted; it must not be freed through
    // this field.
    pcurve* curve = nullptr;
    pcurve* converted = nullptr;
    // Frees the conversion on every return path of the measurements. A copy of the holder would
    // free the same record twice, so it is passed by pointer.
    ~edge_pcurve()
    {
        if (converted)
            free_pcurve(&converted);
    }
};

// The id is used as an index without a range test, so both callers turn away ids below 1 first.
// The curve stays usable only while the holder lives.
int get_edge_pcurve(gco_data* entries, int edge_id, edge_pcurve* out)
{
    const gco_data& e = entries[edge_id];
    if (!e.header || e.header->type != GCO_EDGE || !e.data)
        return -1;
    const gco_data& c = entries[((const edge*)e.data)->curvid];
    if (!c.header || !c.data)
        return -1;
    switch (c.header->type) {
    case GCO_PCURVE: out->curve = (pcurve*)c.data; return 0;
    case GCO_CONIC:
        if (convert_conic_to_pcurve((const conic*)c.data, &out->converted) != 0)
            return -1;
        break;
    case GCO_STRING:
        if (convert_string_to_pcurve((const string*)c.data, &out->converted) != 0)
            return -1;
        break;
    default: return -1;
    }
    out->curve = out->converted;
    return 0;
}

// Normalised sample parameters from the distinct knots of the curve: ten per knot span when
// it has more than two spans, else the fixed set. -1 when the knots cannot be listed.
int edge_sample_params(const pcurve* c, std::vector<double>& params)
{
    int m = 0;
    double* k = nullptr;
    // The knot count follows the convention without the extra knot at each end: a cubic with 4
    // poles has 4 + 3 - 1 = 6 knots.
    get_distinct_knots(c->knots, c->npoints + c->degree - 1, c->degree, &m, &k);
    if (!k)
        return -1;
    params.clear();
    if (m >= MIN_DISTINCT_KNOTS_FOR_SPANS) {
        const double range = k[m - 1] - k[0];
        double sum = 0.0;
        for (int j = 1; j < m; j++) {
            // Dividing by the whole range makes the parameters run from 0 to 1 whatever the knots
            // are. Knots 0, 1, 2, 4 give steps of .025, .025 and .05, hence samples 0 to .225, .25
            // to .475 and .5 to .95, plus the closing one: 31 in all.
            const double step = (k[j] - k[j - 1]) / (SAMPLES_PER_SPAN * range);
            for (int i = 0; i < SAMPLES_PER_SPAN; i++) {
                params.push_back(sum);
                sum += step;
            }
        }
        // The end of the last span, reached by adding steps, so it can differ from 1 by rounding.
        params.push_back(sum);
    } else {
        params.push_back(FIXED_FIRST);
        for (int i = 1; i <= FIXED_INNER; i++)
            params.push_back(i * FIXED_STEP);
        params.push_back(FIXED_LAST);
    }
    std::free(k);
    return 0;
}

const face* face_of(gco_data* entries, int face_id)
{
    const gco_data& e = entries[face_id];
    if (!e.header || e.header->type != GCO_FACE || !e.data)
        return nullptr;
    return (const face*)e.data;
}
}  // namespace

// Walks the uv curve, lifts each sample onto the surface and projects it to the edge curve; the
// largest distance is the deviation. Returns -2 when the edge use has no uv curve and -1 for other
// failures. Outputs may be partly written on failure, so read them only after 0.
int measure_edge_deviation_from_surface_curve(gco_data* entries, int face_id, int k, double tol,
                                              double* maxdev, double* edge_point,
                                              double* uv_param, double* edge_param,
                                              double* surf_dist, double* uv, double* surf_point)
{
    const face* f = face_of(entries, face_id);
    if (!f)
        return -1;
    const pcurve* uv_curve = f->curvelist ? f->curvelist[k] : nullptr;
    if (!uv_curve)
        return -2;
    edge_pcurve edge_curve;
    if (f->edgeptr[k] < 1 || get_edge_pcurve(entries, f->edgeptr[k], &edge_curve) != 0)
        return -1;
    std::vector<double> params;
    if (edge_sample_params(edge_curve.curve, params) != 0)
        return -1;
    const int n = (int)params.size();
    std::vector<double> uv_points(3 * n), uv_pairs(2 * n), surface_points(3 * n);
    // The samples are spaced by the edge curve's knots but evaluated on the uv curve. The two need
    // not be parameterised alike, because each surface point is projected to the edge rather than
    // compared at an equal parameter.
    if (eval_pcurve(uv_curve, n, params.data(), 1, uv_points.data()) != 0)
        return -1;
    for (int i = 0; i < n; i++) {
        // Points come back as triples; only u and v are kept for the surface evaluation.
        uv_pairs[2 * i] = uv_points[3 * i];
        uv_pairs[2 * i + 1] = uv_points[3 * i + 1];
    }
    if (eval_gco_surface_points(entries, f->surfid, n, uv_pairs.data(), surface_points.data()) != 0)
        return -1;

    const double inversion_tol = INVERSION_FRACTION * tol;
    *maxdev = -1.0;
    for (int i = 0; i < n; i++) {
        double foot[3], param, dist;
        if (project_point_to_pcurve(edge_curve.curve, &surface_points[3 * i], inversion_tol, foot,
                                    &param, &dist) != 0)
            return -1;
        // Starting from -1, the first sample is taken even at distance 0, so the edge point is set
        // before it is inverted below. Ties keep the earlier sample.
        if (dist > *maxdev) {
            *maxdev = dist;
            for (int c = 0; c < 3; c++)
                edge_point[c] = foot[c];
            *edge_param = param;
            *uv_param = params[i];
        }
    }
    double result[9];
    // Only the worst edge point is inverted. Its distance to the surface is separate from the
    // deviation: an edge lying on the surface but beside the uv curve's image has a large maxdev
    // and a surf_dist near 0.
    if (invert_point_on_gco_surface(edge_point, entries, f->surfid, inversion_tol, 0, USE_CLOSURE,
                                    result, uv) != 0)
        return -1;
    for (int c = 0; c < 3; c++)
        surf_point[c] = result[c];
    *surf_dist = dist3(edge_point, surf_point);
    return 0;
}

// Samples the edge curve itself and inverts each point onto the surface, so no uv curve is needed.
// Here -2 means the edge use has no edge, and edge_param is the normalised sample value, not a
// projection result as in the measurement above.
int measure_edge_deviation_from_surface(gco_data* entries, int face_id, int k, double tol,
                                        double* edge_point, double* edge_param, double* maxdev,
                                        double* uv, double* surf_point)
{
    const face* f = face_of(entries, face_id);
    if (!f)
        return -1;
    if (f->edgeptr[k] < 1)
        return -2;
    edge_pcurve edge_curve;
    if (get_edge_pcurve(entries, f->edgeptr[k], &edge_curve) != 0)
        return -1;
    std::vector<double> params;
    if (edge_sample_params(edge_curve.curve, params) != 0)
        return -1;
    const int n = (int)params.size();
    std::vector<double> points(3 * n);
    if (eval_pcurve(edge_curve.curve, n, params.data(), 1, points.data()) != 0)
        return -1;

    const double inversion_tol = INVERSION_FRACTION * tol;
    *maxdev = -1.0;
    *edge_param = -1.0;
    uv[0] = uv[1] = -1.0;
    for (int i = 0; i < n; i++) {
        double result[9], at[2] = {0.0, 0.0};
        if (invert_point_on_gco_surface(&points[3 * i], entries, f->surfid, inversion_tol, 0,
                                        USE_CLOSURE, result, at) != 0)
            return -1;
        // The first three of the nine values are the surface point.
        const double d = dist3(&points[3 * i], result);
        if (d > *maxdev) {
            *maxdev = d;
            uv[0] = at[0];
            uv[1] = at[1];
            *edge_param = params[i];
            for (int c = 0; c < 3; c++) {
                edge_point[c] = points[3 * i + c];
                surf_point[c] = result[c];
            }
        }
    }
    return 0;
}
