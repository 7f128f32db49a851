// Edge curves from uv curves: the straight uv line, the exact plane image and iso curves of
// uv iso lines, and the sampled cubic fit for every other uv curve.
#include "geom/eval/edge_curves_from_uv.h"

#include "geom/eval/curve_extents.h"
#include "geom/eval/curve_on_surface_utils.h"
#include "geom/eval/iso_curves.h"
#include "geom/eval/pcurve_knot_ops.h"
#include "geom/eval/string_eval.h"
#include "geom/eval/surface_degeneracy.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <cmath>

namespace {
// IGES form number of a line, carried by straight uv curves.
const int IGES_LINE = 1;
// Degeneracy tolerance of the iso test (model units) and the distance within which an iso
// line lies on a degenerate side (parameter units).
const double ISO_DEGENERACY_TOL = .001;
const double ON_DEGENERATE_SIDE = 1e-4;
// A tabulated cylinder's directrix must span at least this much of v.
const double MIN_DIRECTRIX_SPAN = 1e-12;

void plane_point(const plane* p, double u, double v, double* out)
{
    for (int k = 0; k < 3; k++)
        out[k] = p->org[k] + u * p->uvec[k] + v * p->vvec[k];
}

bool on_degenerate_side(double value, double low, double high, int code)
{
    return (std::fabs(value - low) < ON_DEGENERATE_SIDE && (code == 1 || code == 3)) ||
           (std::fabs(value - high) < ON_DEGENERATE_SIDE && (code == 2 || code == 3));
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
    if (kind == 1 && on_degenerate_side(value, box[0], box[2], u_code))
        return 1;
    if (kind == 2 && on_degenerate_side(value, box[1], box[3], v_code))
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
