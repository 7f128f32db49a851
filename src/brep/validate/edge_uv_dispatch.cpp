// Choice of the uv projector by curve type and the pole-snapping second method.

#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/edge_uv_projection.h"
#include "brep/validate/string_edge_uv.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/settings.h"

#include <cmath>

// Turns one edge use into a uv curve by trying projectors in an order set by the edge curve's
// type, taking the first that succeeds. Strings and pcurves get a second projector in the
// default-tolerance entry point, while with an explicit tolerance only strings do. The pole method
// is a separate entry for pcurves: it finds where the curve passes a pole, trims and snaps a
// temporary copy, and projects that copy through the same table entry, which gets its own curve
// back before the return.
static int unsupported(int type)
{
    print_error_msg("Error in creation of edge curve ");
    print_error_msg("- unsupported curve type %d\n", type);
    return -1;
}

int make_edge_uv_curve(gco_data* entries, int surface_id, int curve_id, int sense, double* ends, pcurve** out)
{
    *out = nullptr;
    switch (const int type = entity_type(entries, curve_id)) {
    case GCO_CONIC: return project_curve_edge_to_uv(entries, surface_id, curve_id, sense, ends, out);
    case GCO_STRING:
        if (project_string_edge_to_uv(entries, surface_id, curve_id, sense, ends, out) == 0) return 0;
        return project_curve_edge_to_uv(entries, surface_id, curve_id, sense, ends, out);
    case GCO_PCURVE: {
        if (project_pcurve_edge_to_uv(entries, surface_id, curve_id, sense, ends, out) == 0) return 0;
        const int rc = make_edge_uv_curve_sampled(entries, surface_id, curve_id, sense, ends, out);
        if (rc == 0) print_info_msg("  - Alternate method OK, ignore last error(s)\n");
        return rc;
    }
    default: return unsupported(type);
    }
}

// Unlike the default-tolerance version, a pcurve has no sampled second attempt here, so its
// failure goes straight to the caller. The string projector takes no tolerance; tol reaches a
// string only through the fallback.
int make_edge_uv_curve_tol(gco_data* entries, int surface_id, int curve_id, int sense, double tol, double* ends,
                           pcurve** out)
{
    *out = nullptr;
    switch (const int type = entity_type(entries, curve_id)) {
    case GCO_CONIC: return project_curve_edge_to_uv_tol(entries, surface_id, curve_id, sense, tol, ends, out);
    case GCO_STRING:
        if (project_string_edge_to_uv(entries, surface_id, curve_id, sense, ends, out) == 0) return 0;
        return project_curve_edge_to_uv_tol(entries, surface_id, curve_id, sense, tol, ends, out);
    case GCO_PCURVE: return project_pcurve_edge_to_uv_tol(entries, surface_id, curve_id, sense, tol, ends, out);
    default: return unsupported(type);
    }
}

static double sq_dist(const double* a, const double* b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

int clip_edge_range_at_surface_poles(gco_data* entries, int surface_id, int curve_id, int uflag, int vflag,
                                     double tol, int* cut, double* range)
{
    *cut = 0;
    // A tenth of a millimetre in model units, or tol when the unit factor is outside the plausible
    // range. With units_factor 25.4 this is about 0.0039.
    const double near_dist = (units_factor > 1e-4 && units_factor < 10000) ? 0.1 / units_factor : tol;
    const double tn[3] = {0, 0.5, 1};
    double cp[9];
    if (eval_gco_curve(entries, curve_id, 3, tn, 1, cp) != 0) return -1;
    // Two chords through the middle give a cheap length estimate that stays above zero for a
    // closed curve, whose end-to-end chord would vanish.
    const double rough = std::sqrt(sq_dist(cp, cp + 3)) + std::sqrt(sq_dist(cp + 3, cp + 6));
    double t0 = 0, t1 = 1;
    if (get_gco_curve_extents(entries, curve_id, &t0, &t1) != 0) return -1;
    double box[4];
    get_surface_param_range(entries, surface_id, box);
    // The box holds the low u, v and then the high u, v. A side collapsed to a pole maps to one
    // point, so its corner is enough to locate it.
    const double corners[4] = {box[0], box[1], box[2], box[3]};
    double s[6];
    if (eval_gco_surface_points(entries, surface_id, 2, corners, s) != 0) return -1;
    for (int pole = 0; pole < 2; pole++) {
        const bool wanted = pole == 0 ? (uflag == 1 || uflag == 3 || vflag == 1 || vflag == 3)
                                      : (uflag == 2 || uflag == 3 || vflag == 2 || vflag == 3);
        if (!wanted) continue;
        double foot[3], t = 0, d = 0;
        if (project_point_to_gco_curve(entries, curve_id, s + 3 * pole, tol, foot, &t, &d) != 0) continue;
        // A foot exactly at either end needs no cut, so only interior feet pass.
        if (!(t0 < t && t < t1)) continue;
        // Beyond tol, a looser hit counts only on a curve long compared with the gap. With
        // near_dist 0.1 and d 0.005, a rough length of 0.6 passes because it exceeds 100 * d =
        // 0.5.
        const bool accepted = d < tol || (d < near_dist && (rough > 10 * near_dist || rough > 100 * d));
        if (!accepted) continue;
        // Only a short overrun is cut off, less than a fifth of the remainder. On 0 .. 1 a foot at
        // 0.1 moves the start there (0.1 < 0.18), while one at 0.5 changes nothing. The second
        // pole is judged against the range the first has already reduced.
        if (t - t0 < 0.2 * (t1 - t)) {
            t0 = t;
            *cut = 1;
        } else if (t1 - t < 0.2 * (t - t0)) {
            t1 = t;
            *cut = 1;
        }
    }
    // Without a cut the caller's range stays untouched.
    if (*cut) {
        range[0] = t0;
        range[1] = t1;
    }
    return 0;
}

int set_pcurve_end_point(pcurve* c, const double* point, int which)
{
    if (which != 0 && which != 1) return -1;
    const int i = which == 0 ? 0 : c->npoints - 1;
    // Control points are stored relative to the curve's origin, so the model-space point is
    // shifted before it is written.
    for (int k = 0; k < 3; k++) c->points[i][k] = point[k] - c->origin[k];
    if (c->aux) {
        const double t = which;
        double pd[6];
        // The cached end sample still describes the old end, so it is evaluated again from the
        // moved control point. If that fails or the cache has no samples, the cache is dropped
        // rather than left stale.
        if (eval_pcurve_nurbs_points_derivs(c, 1, &t, 1, pd) == 0 && c->aux->nsamples > 0) {
            const int j = which == 0 ? 0 : c->aux->nsamples - 1;
            for (int k = 0; k < 6; k++) c->aux->samples[6 * j + k] = pd[k];
        } else {
            free_pcurve_aux(&c->aux);
        }
    }
    return 0;
}

int make_edge_uv_curve_at_poles(gco_data* entries, int surface_id, int curve_id, int sense, double match,
                                double tol, double* ends, pcurve** out)
{
    *out = nullptr;
    if (entity_type(entries, curve_id) != GCO_PCURVE) return -1;
    int uflag = 0, vflag = 0;
    double box[4];
    get_gco_surface_degeneracy(entries, surface_id, &uflag, &vflag, box);
    if (uflag == 0 && vflag == 0) return -1;
    int cut = 0;
    double range[2] = {0, 1};
    // A failed clip counts as no cut, and the whole curve is used.
    const bool have_cut = clip_edge_range_at_surface_poles(entries, surface_id, curve_id, uflag, vflag, tol, &cut, range) == 0 && cut;
    const double params[2] = {have_cut ? range[0] : 0.0, have_cut ? range[1] : 1.0};
    double c[6], s[6];
    const double corners[4] = {box[0], box[1], box[2], box[3]};
    // Cut parameters are native to the curve, whereas 0 and 1 are fractions of its extents; the
    // flag tells the evaluator which kind it gets.
    if (eval_gco_curve(entries, curve_id, 2, params, have_cut ? 0 : 1, c) != 0) return -1;
    if (eval_gco_surface_points(entries, surface_id, 2, corners, s) != 0) return -1;
    bool near[2][2];
    bool any = false;
    for (int p = 0; p < 2; p++)
        for (int e = 0; e < 2; e++) {
            near[p][e] = sq_dist(s + 3 * p, c + 3 * e) < match * match;
            any = any || near[p][e];
        }
    // With no curve end near a pole point there is nothing to snap, so the method gives up before
    // touching the entry.
    if (!any) return -1;
    gco_data& entry = entries[curve_id];
    pcurve* own = (pcurve*)entry.data;
    pcurve* copy = copy_pcurve(&own);
    if (!copy) return -1;
    // The projector finds the curve by its id, so the copy must sit in the entry during the call.
    // From here each exit has to release the copy and put own back.
    entry.data = copy;
    double length = 0;
    bool ok = true;
    if (have_cut) {
        copy->trim = 1;
        copy->extents[0] = range[0];
        copy->extents[1] = range[1];
        ok = trim_pcurve_to_range(&copy) == 0;
        // The trim takes the pointer's address and may replace the curve, so the entry is set
        // again.
        entry.data = copy;
    }
    if (ok) ok = get_pcurve_length(copy, &length) == 0;
    if (!ok) {
        release_pcurve(&copy);
        entry.data = own;
        return -1;
    }
    for (int p = 0; p < 2; p++)
        for (int e = 0; e < 2; e++) {
            if (!near[p][e]) continue;
            const double dist = std::sqrt(sq_dist(s + 3 * p, c + 3 * e));
            if (!(dist < 0.1 * length)) continue;
            const int a = e == 0 ? 0 : copy->npoints - 1, b = e == 0 ? 1 : copy->npoints - 2;
            double pa[3], pb[3];
            for (int k = 0; k < 3; k++) {
                // The origin is left out because it cancels in the difference.
                pa[k] = copy->points[a][k];
                pb[k] = copy->points[b][k];
            }
            const double leg = std::sqrt(sq_dist(pa, pb));
            // The move must also be small against the first control leg, or the end would bend
            // sharply. With length 10, dist 0.05 and leg 0.2, the length test passes (0.05 < 1)
            // but this one does not (0.05 > 0.04), and the end stays put.
            if (dist < 0.2 * leg) set_pcurve_end_point(copy, s + 3 * p, e);
        }
    // This is the general curve projector, not the pcurve one: it tests degeneracy with a
    // tolerance and doubles the fit tolerance at pass 4 instead of 10.
    const int rc = project_curve_edge_to_uv_tol(entries, surface_id, curve_id, sense, tol, ends, out);
    release_pcurve(&copy);
    entry.data = own;
    return rc;
}
