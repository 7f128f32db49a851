// Edge curves from uv curves: the straight uv line, the exact plane image and iso curves of
// uv iso lines, and the sampled cubic fit for every other uv curve.
#include "geom/eval/uvspace/edge_curves_from_uv.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/uvspace/curve_on_surface_utils.h"
#include "geom/eval/uvspace/uv_curve_fit.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// IGES form number of a line, carried by straight uv curves.
const int IGES_LINE = 1;
// Degeneracy tolerance of the iso test (model units).
const double ISO_DEGENERACY_TOL = .001;
// A tabulated cylinder's directrix must span at least this much of v.
const double MIN_DIRECTRIX_SPAN = 1e-12;

void plane_point(const plane* p, double u, double v, double* out)
{
    for (int k = 0; k < 3; k++)
        out[k] = p->org[k] + u * p->uvec[k] + v * p->vvec[k];
}

// Frees a conic, string or pcurve record and clears *curve.
void free_curve_of_type(int type, void** curve)
{
    switch (type) {
    case GCO_CONIC: { conic* c = (conic*)*curve; free_conic(&c); break; }
    case GCO_STRING: { string* s = (string*)*curve; free_string(&s); break; }
    case GCO_PCURVE: { pcurve* c = (pcurve*)*curve; free_pcurve(&c); break; }
    default: break;
    }
    *curve = nullptr;
}

// Cuts an iso curve to [low, high] of its native parameter and turns it when reversed.
// 0, or -1 (the curve is then freed and *curve cleared).
int cut_iso_curve(int type, void** curve, double low, double high, bool reversed)
{
    int result = 0;
    switch (type) {
    case GCO_CONIC: {
        conic* c = (conic*)*curve;
        c->start_angle = low;
        c->end_angle = high;
        if (reversed)
            reverse_conic(&c);
        *curve = c;
        return 0;
    }
    case GCO_STRING: {
        string* s = (string*)*curve;
        if (s->nsections < 1 || s->sections[0].npoints < 2) {
            result = -1;
            break;
        }
        const double params[2] = {low, high};
        double ends[6];
        eval_string_points(s, 2, params, 0, ends);
        for (int k = 0; k < 3; k++) {
            s->sections[0].points[0][k] = ends[k];
            s->sections[0].points[1][k] = ends[3 + k];
        }
        if (reversed)
            reverse_string_points(&s);
        *curve = s;
        return 0;
    }
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)*curve;
        c->extents[0] = low;
        c->extents[1] = high;
        c->trim = 1;
        result = trim_pcurve_to_range(&c);
        *curve = c;
        if (result == 0 && reversed) {
            reverse_pcurve(&c);
            *curve = c;
        }
        if (result == 0)
            return 0;
        break;
    }
    default: result = -1; break;
    }
    free_curve_of_type(type, curve);
    return result;
}
}  // namespace

pcurve* create_uv_line_pcurve(double u_start, double v_start, double u_end, double v_end,
                              pcurve** out)
{
    const double poles[8] = {u_start, v_start, 0.0, 1.0, u_end, v_end, 0.0, 1.0};
    const double knots[2] = {0.0, 1.0};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, 1.0};
    *out = create_pcurve(PCURVE_NURBS, 1, 2, poles, knots, origin, 0, extents, 0, 0, 0, IGES_LINE, 0);
    return *out;
}

void map_uv_pcurve_onto_plane(const pcurve* uv_curve, const plane* p, pcurve** out)
{
    pcurve* source = (pcurve*)uv_curve;
    pcurve* c = copy_pcurve(&source);
    *out = c;
    if (!c || c->npoints < 1)
        return;
    const double u0 = uv_curve->origin[0], v0 = uv_curve->origin[1];
    double o[3];
    plane_point(p, u0 + uv_curve->points[0][0], v0 + uv_curve->points[0][1], o);
    for (int i = 0; i < c->npoints; i++) {
        double x[3];
        plane_point(p, u0 + uv_curve->points[i][0], v0 + uv_curve->points[i][1], x);
        for (int k = 0; k < 3; k++)
            c->points[i][k] = x[k] - o[k];
    }
    for (int k = 0; k < 3; k++)
        c->origin[k] = o[k];
}

int iso_uv_curve_on_surface(gco_data* entries, int gco_id, const pcurve* uv_curve, void** curve,
                            int* curve_type)
{
    int kind;
    double value, run_start, run_end;
    pcurve_iso_direction(uv_curve, &kind, &value, &run_start, &run_end);
    if (kind == 0)
        return -1;
    int u_code, v_code;
    double box[4];
    get_gco_surface_degeneracy_tol(entries, gco_id, ISO_DEGENERACY_TOL, &u_code, &v_code, box);
    if (kind == 1 && iso_line_on_collapsed_side(value, box[0], box[2], u_code))
        return 1;
    if (kind == 2 && iso_line_on_collapsed_side(value, box[1], box[3], v_code))
        return 1;

    const bool reversed = run_start > run_end;
    int type;
    void* iso;
    if (get_surface_iso_curve(entries, gco_id, kind, value, 0, &type, &iso) != 0)
        return -1;
    double low = reversed ? run_end : run_start, high = reversed ? run_start : run_end;
    const gco_data& e = entries[gco_id];
    if (kind == 1 && e.header->type == GCO_TCYLINDER) {
        // The ruling of a tabulated cylinder runs 0..1 along its directrix.
        const tcylinder* t = (const tcylinder*)e.data;
        const double span = t->high_bound - t->low_bound;
        if (std::fabs(span) < MIN_DIRECTRIX_SPAN) {
            free_curve_of_type(type, &iso);
            return -1;
        }
        low = (low - t->low_bound) / span;
        high = (high - t->low_bound) / span;
    }
    if (cut_iso_curve(type, &iso, low, high, reversed) != 0)
        return -1;
    *curve = iso;
    *curve_type = type;
    return 0;
}

namespace {
// Samples per knot interval of uv curves up to cubic; every fourth sample is a fit point.
const int SAMPLES_PER_FIT_INTERVAL = 4;
const int MAX_FIT_PASSES = 3;

// One sampling pass: the samples of the uv curve over the breakpoints, their surface points
// and the 3-D tangents by the chain rule.
struct fit_samples {
    std::vector<double> params, points, tangents;
};

int sample_uv_curve_on_surface(pcurve* uv_curve, gco_data* surface, const std::vector<double>& breaks,
                               int per_interval, fit_samples* s)
{
    const int intervals = (int)breaks.size() - 1;
    const int n = intervals * per_interval + 1;
    s->params.assign(1, breaks[0]);
    for (int j = 0; j < intervals; j++)
        for (int i = 1; i <= per_interval; i++)
            s->params.push_back(i == per_interval ? breaks[j + 1]
                                                  : breaks[j] + (breaks[j + 1] - breaks[j]) * i / per_interval);
    std::vector<double> uv_derivs(6 * n), uv(2 * n), surface_derivs(9 * n);
    if (eval_pcurve_nurbs_points_derivs(uv_curve, n, s->params.data(), 0, uv_derivs.data()) != 0) {
        print_error_msg("Error in calculation of edge curve u,v data\n");
        return -1;
    }
    for (int i = 0; i < n; i++) {
        uv[2 * i] = uv_derivs[6 * i];
        uv[2 * i + 1] = uv_derivs[6 * i + 1];
    }
    if (eval_surface_point_derivs(surface, 0, n, uv.data(), surface_derivs.data()) != 0) {
        print_error_msg("Error in calculation of edge curve point data\n");
        return -1;
    }
    s->points.resize(3 * n);
    s->tangents.resize(3 * n);
    for (int i = 0; i < n; i++) {
        const double du = uv_derivs[6 * i + 3], dv = uv_derivs[6 * i + 4];
        for (int k = 0; k < 3; k++) {
            s->points[3 * i + k] = surface_derivs[9 * i + k];
            s->tangents[3 * i + k] = du * surface_derivs[9 * i + 3 + k] + dv * surface_derivs[9 * i + 6 + k];
        }
    }
    return 0;
}

// Whether every sample lies within tol of the first in each coordinate.
bool samples_are_one_point(const fit_samples& s, double tol)
{
    const int n = (int)s.params.size();
    for (int i = 1; i < n; i++)
        for (int k = 0; k < 3; k++)
            if (std::fabs(s.points[3 * i + k] - s.points[k]) > tol)
                return false;
    return true;
}

// Samples per knot interval: 4 for uv curves up to cubic, else 4 per fitted interval, with
// more fitted intervals for higher degrees and for B-spline surfaces of higher degree.
int samples_per_knot_interval(const pcurve* uv_curve, const gco_data* surface)
{
    if (uv_curve->degree <= 3)
        return SAMPLES_PER_FIT_INTERVAL;
    int c = (uv_curve->degree - 2) / 2;
    if (surface->header->type == GCO_PSURFACE) {
        const psurface* ps = (const psurface*)surface->data;
        c += (ps->degree_u + ps->degree_v) / 6;
    }
    return SAMPLES_PER_FIT_INTERVAL * c;
}

// The iso curve of a uv iso line on any surface but a psurface, as a pcurve: a pcurve iso
// curve as it comes, a string or conic converted (and freed). 0 with *out; non-zero when the
// uv curve is no iso line, lies on a degenerate side, or the curve cannot be made or
// converted (nothing made then).
int iso_curve_as_pcurve(gco_data* surface, const pcurve* uv_curve, pcurve** out)
{
    void* iso = nullptr;
    int iso_type = 0;
    const int result = iso_uv_curve_on_surface(surface, 0, uv_curve, &iso, &iso_type);
    if (result != 0)
        return result;
    if (iso_type == GCO_PCURVE) {
        *out = (pcurve*)iso;
        return 0;
    }
    int converted = -1;
    if (iso_type == GCO_STRING)
        converted = convert_string_to_pcurve((const string*)iso, out);
    else if (iso_type == GCO_CONIC)
        converted = convert_conic_to_pcurve((const conic*)iso, out);
    free_curve_of_type(iso_type, &iso);
    return converted;
}
}  // namespace

int make_3d_curve_from_uv_pcurve(pcurve* uv_curve, gco_data* surface, double tol, pcurve** out)
{
    if (!surface || !surface->header || !surface->data || !uv_curve)
        return -1;
    if (surface->header->type == GCO_PLANE) {
        map_uv_pcurve_onto_plane(uv_curve, (const plane*)surface->data, out);
        return *out ? 0 : -1;
    }
    const int iso = surface->header->type == GCO_PSURFACE
                        ? iso_uv_pcurve_to_3d(uv_curve, (const psurface*)surface->data, out)
                        : iso_curve_as_pcurve(surface, uv_curve, out);
    if (iso == 0)
        return 0;
    return fit_3d_curve_from_uv_pcurve(uv_curve, surface, tol, out);
}

int make_edge_curve_from_uv_curve(pcurve* uv_curve, gco_data* surface, double tol, pcurve** out)
{
    if (!surface->header || !surface->data || !uv_curve)
        return -1;
    if (surface->header->type == GCO_PLANE) {
        map_uv_pcurve_onto_plane(uv_curve, (const plane*)surface->data, out);
        return *out ? 0 : -1;
    }
    if (iso_curve_as_pcurve(surface, uv_curve, out) == 0)
        return 0;

    int nbreaks = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(uv_curve->knots, uv_curve->npoints + uv_curve->degree - 1, &nbreaks,
                            &values, &mults);
    if (!values || nbreaks < 2) {
        std::free(values);
        std::free(mults);
        return -1;
    }
    std::vector<double> breaks(values, values + nbreaks);
    std::free(values);
    std::free(mults);

    const int per_interval = samples_per_knot_interval(uv_curve, surface);
    const int fits_per_interval = per_interval / SAMPLES_PER_FIT_INTERVAL;
    pcurve* fit = nullptr;
    for (int pass = 0; pass < MAX_FIT_PASSES; pass++) {
        fit_samples s;
        if (sample_uv_curve_on_surface(uv_curve, surface, breaks, per_interval, &s) != 0) {
            if (fit)
                free_pcurve(&fit);
            return -1;
        }
        if (pass == 0 && samples_are_one_point(s, tol))
            return 1;
        // Fit points: every fourth sample.
        const int n = (int)s.params.size();
        std::vector<double> fit_points, fit_tangents, fit_params;
        for (int i = 0; i < n; i += SAMPLES_PER_FIT_INTERVAL) {
            fit_points.insert(fit_points.end(), &s.points[3 * i], &s.points[3 * i] + 3);
            fit_tangents.insert(fit_tangents.end(), &s.tangents[3 * i], &s.tangents[3 * i] + 3);
            fit_params.push_back(s.params[i]);
        }
        if (fit)
            free_pcurve(&fit);
        if (fit_cubic_pcurve_hermite(fit_points.data(), fit_tangents.data(), fit_params.data(),
                                     (int)fit_params.size(), &fit) != 0)
            return -1;
        if (pass == MAX_FIT_PASSES - 1)
            break;
        // A knot interval is refined when one of its fitted intervals strays from an inner
        // sample by more than tol.
        const int intervals = (int)breaks.size() - 1;
        std::vector<bool> marked(intervals, false);
        bool any = false;
        for (int f = 0; f + 1 < (int)fit_params.size(); f++) {
            for (int i = 1; i < SAMPLES_PER_FIT_INTERVAL; i++) {
                double foot[3], param, dist;
                const int sample = f * SAMPLES_PER_FIT_INTERVAL + i;
                if (invert_point_on_pcurve(fit, &s.points[3 * sample], foot, &param, &dist) == 0 &&
                    dist > tol) {
                    marked[f / fits_per_interval] = true;
                    any = true;
                    break;
                }
            }
        }
        if (!any)
            break;
        std::vector<double> refined(1, breaks[0]);
        for (int j = 0; j < intervals; j++) {
            if (marked[j])
                for (int q = 1; q < 4; q++)
                    refined.push_back(breaks[j] + (breaks[j + 1] - breaks[j]) * q / 4);
            refined.push_back(breaks[j + 1]);
        }
        breaks.swap(refined);
    }
    *out = fit;
    return 0;
}
