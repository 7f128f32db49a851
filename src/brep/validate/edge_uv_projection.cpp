// Fitted projection of edge curves into a surface's parameter space.

#include "brep/validate/edge_uv_projection.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/curvelist_force.h"
#include "brep/validate/direct_uv_curves.h"
#include "brep/validate/point_list_inversion.h"
#include "brep/validate/uv_hermite_fit.h"
#include "brep/validate/uv_sample_prep.h"
#include "brep/validate/uv_sample_refine.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

// Default fit tolerance of a uv curve (3-D distance, model units).
static const double DEFAULT_FIT_TOL = 5e-5;
// Default inversion tolerance per millimetre and end-sample tolerance (model units).
static const double DEFAULT_INVERSION_TOL_MM = 5e-6;
static const double DEFAULT_SAMPLE_TOL = 1e-5;
// Pole line tolerance per millimetre, and the parameter tolerance of failing spans at a pole.
static const double POLE_LINE_TOL_MM = 0.001;
static const double POLE_SPAN_TOL = 0.001;
static const int SAMPLES_PER_SPAN = 4;
static const int MAX_ITERATIONS = 12;
// Point inversions the sample refinement of one projection may make: this many per first
// sample, and a floor. A sound edge needs a few dozen; an edge on a damaged surface, whose
// fits keep failing, would otherwise refine to the sample cap with slow inversions. A spent
// budget ends the refinement, not the projection.
static const int REFINE_INVERSIONS_PER_SAMPLE = 48;
static const int REFINE_INVERSIONS_FLOOR = 256;
// Where a surface folds, the sheets near an edge lie at comparable distances from it; a foot
// on the track farther than this many times the sample's own foot belongs to a sheet the edge
// does not run along (the track turned at a corner of the surface), and is not taken.
static const double FOLD_GAP_RATIO = 8.0;

static double per_unit(double mm) { return units_factor > 0 ? mm / units_factor : mm; }

int get_edge_curve_breakpoints(gco_data* entries, int curve_id, int clip_to_trim, int* count,
                               double** breaks)
{
    *count = 0;
    *breaks = nullptr;
    const gco_data& e = entries[curve_id];
    const int type = e.header ? e.header->type : -1;
    std::vector<double> vals;
    if (type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)e.data;
        if (c->form == 'n' && c->knots) {
            int nd = 0;
            double* v = nullptr;
            get_distinct_knots(c->knots, c->npoints + c->degree - 1, c->degree, &nd, &v);
            if (!v) return -1;
            vals.assign(v, v + nd);
            std::free(v);
        } else {
            for (int i = 0; i <= c->npoints - c->degree; i++) vals.push_back(i);
        }
        if (clip_to_trim && c->trim == 1 && vals.size() >= 2) {
            int n = (int)vals.size();
            trim_param_list_to_range(c->extents, &n, vals.data());
            vals.resize(n);
        }
    } else if (type == GCO_STRING) {
        const string* s = (const string*)e.data;
        const int np = (s->nsections > 0 && s->sections) ? s->sections[0].npoints : 0;
        for (int i = 0; i < np; i++) vals.push_back(i);
    }
    if (vals.size() < 2) {
        vals.clear();
        double t0 = 0, t1 = 1;
        if (get_gco_curve_extents(entries, curve_id, &t0, &t1) != 0) return -1;
        vals = {t0, t1};
    }
    *breaks = (double*)std::malloc(vals.size() * sizeof(double));
    if (!*breaks) return -1;
    std::memcpy(*breaks, vals.data(), vals.size() * sizeof(double));
    *count = (int)vals.size();
    return 0;
}

// How the four members differ.
struct projection_rules {
    bool pcurve_member;    // breakpoints clipped to the trim range, pcurve evaluation
    double fit_tol;
    int doubling_iteration;
    double inversion_tol;
    double sample_tol;
    bool tolerance_degeneracy;   // degeneracy flags at .001
    bool forced_last_resort;
};

// Work arrays of one projection. They hold the first samples and grow, keeping what they
// hold, before each refinement to what it may write: zero-filling the whole refinement budget
// up front (megabytes per edge) cost more than the projection itself.
struct projection_work {
    std::vector<double> breaks, t, cdata, sdata, uv, tangents, points, spoints;
    std::vector<double> wbreaks, wt, wcdata, wsdata, wuv;
    std::vector<int> flags;
};

// Grows the work arrays to hold `samples` samples and `nbreaks` breaks (never shrinks them;
// new entries are zero). False when the memory cannot be had.
static bool grow_projection_work(projection_work& w, size_t samples, size_t nbreaks)
{
    auto grow = [](std::vector<double>& v, size_t size) {
        if (v.size() < size) v.resize(size, 0.0);
    };
    try {
        for (std::vector<double>* v : {&w.breaks, &w.wbreaks}) grow(*v, nbreaks);
        if (w.flags.size() < nbreaks) w.flags.resize(nbreaks, 0);
        for (std::vector<double>* v : {&w.t, &w.wt}) grow(*v, samples);
        for (std::vector<double>* v : {&w.cdata, &w.wcdata}) grow(*v, 6 * samples);
        for (std::vector<double>* v : {&w.sdata, &w.wsdata}) grow(*v, 9 * samples);
        for (std::vector<double>* v : {&w.uv, &w.wuv, &w.tangents}) grow(*v, 2 * samples);
    } catch (const std::exception&) {
        print_error_msg("could not allocate enough memory\n");
        return false;
    }
    return true;
}

// The most samples (or breaks) a refinement can leave of `count` when `failed` spans are split
// and each of them grows by `growth`: a span is split in m, or in two when m is smaller, so a
// span's m samples (one break) become at most m * max(m, 2) (max(m, 2) breaks).
static size_t refined_count(int count, int failed, int growth) { return (size_t)count + (size_t)failed * (size_t)growth; }

static bool fill_points(projection_work& w, int n)
{
    for (int i = 0; i < n; i++) {
        std::memcpy(&w.points[3 * i], &w.cdata[6 * i], 3 * sizeof(double));
        std::memcpy(&w.spoints[3 * i], &w.sdata[9 * i], 3 * sizeof(double));
    }
    return true;
}

static int evaluate_samples(gco_data* entries, int curve_id, bool pcurve_member, int n, const double* t, double* cdata)
{
    if (pcurve_member) return eval_pcurve_points_derivs((pcurve*)entries[curve_id].data, n, t, 0, cdata);
    return eval_gco_curve_derivs(entries, curve_id, n, t, 0, cdata);
}

static void finish_ends(const projection_work& w, int n, int sense, double* ends, pcurve** out, bool in_use_direction)
{
    if (in_use_direction) return;
    const double* first = &w.cdata[0];
    const double* last = &w.cdata[6 * (n - 1)];
    if (sense > 0) {
        std::memcpy(ends, first, 3 * sizeof(double));
        std::memcpy(ends + 3, last, 3 * sizeof(double));
    } else {
        reverse_pcurve(out);
        std::memcpy(ends, last, 3 * sizeof(double));
        std::memcpy(ends + 3, first, 3 * sizeof(double));
    }
}

// Keeps the feet of the samples on one track. Where a surface folds over itself (an offset
// surface made a B-spline loops where the offset exceeds a radius of curvature) a point off
// the surface has feet on several sheets, and an inversion may land on another sheet than its
// neighbours' (the far sheet's foot may even be the nearer one); an inversion started far off
// may also stop on a sheet the edge does not run along. Such a sample jumps in uv: every span
// beside it fails however finely it is refined (the edge is left without a uv curve), or the
// fit follows the jump off the edge. Walking from the first sample, a sample farther from the
// track extrapolated from the two before it than one extrapolated step is inverted again from
// that track; the new foot replaces it when it lies nearer the track, no farther from the edge
// than the previous foot plus the edge's step (the distance of a foot that moves with the edge
// grows no faster than the edge moves) and at most FOLD_GAP_RATIO times as far as the old
// foot, and inside the parameter box in a direction the surface is not closed in. Each
// inversion is taken from *inversions_left; the walk stops when they are spent.
static void keep_feet_on_track(gco_data* entries, int surface_id, const double* box, const int* closed,
                               projection_work& w, int n, double inversion_tol, int* inversions_left)
{
    for (int i = 2; i < n; i++) {
        const double* uv1 = &w.uv[2 * (i - 1)];
        const double* uv2 = &w.uv[2 * (i - 2)];
        const double h = w.t[i - 1] - w.t[i - 2];
        if (!(std::fabs(h) > 0)) continue;
        const double ratio = (w.t[i] - w.t[i - 1]) / h;
        const double track[2] = {uv1[0] + ratio * (uv1[0] - uv2[0]), uv1[1] + ratio * (uv1[1] - uv2[1])};
        const double step = std::fabs(ratio) * std::hypot(uv1[0] - uv2[0], uv1[1] - uv2[1]);
        const double off = std::hypot(w.uv[2 * i] - track[0], w.uv[2 * i + 1] - track[1]);
        if (!(off > step)) continue;
        if (*inversions_left <= 0) break;
        --*inversions_left;
        const double* point = &w.cdata[6 * i];
        double found[2] = {track[0], track[1]}, foot[9];
        if (invert_point_on_gco_surface(point, entries, surface_id, inversion_tol, 1, 1, foot, found) != 0) continue;
        if (!(std::hypot(found[0] - track[0], found[1] - track[1]) < off)) continue;
        bool inside = true;
        for (int d = 0; d < 2; d++)
            if (closed[d] != 1 && !(found[d] >= box[d] && found[d] <= box[d + 2])) inside = false;
        if (!inside) continue;
        const double* previous = &w.cdata[6 * (i - 1)];
        const double reach = dist3(&w.sdata[9 * (i - 1)], previous) + dist3(point, previous);
        const double gap = dist3(foot, point);
        if (!(gap <= reach) || !(gap <= FOLD_GAP_RATIO * dist3(&w.sdata[9 * i], point) + inversion_tol)) continue;
        w.uv[2 * i] = found[0];
        w.uv[2 * i + 1] = found[1];
        std::memcpy(&w.sdata[9 * i], foot, sizeof(foot));
    }
}

static int project_edge(gco_data* entries, int surface_id, int curve_id, int sense, const projection_rules& rules,
                        double* ends, pcurve** out)
{
    *out = nullptr;
    const curvelist_force_saved entry_flags{curvelist_force_flag, make_face_force};
    const int surface_type = entries[surface_id].header ? entries[surface_id].header->type : -1;
    const bool is_plane = surface_type == GCO_PLANE;
    if (is_plane && plane_edge_uv_curve(entries, surface_id, curve_id, sense, ends, out) == 0) return 0;

    int uflag = 0, vflag = 0;
    double box[4];
    if (rules.tolerance_degeneracy) get_gco_surface_degeneracy_tol(entries, surface_id, 0.001, &uflag, &vflag, box);
    else get_gco_surface_degeneracy(entries, surface_id, &uflag, &vflag, box);
    const bool degenerate = uflag != 0 || vflag != 0;
    double pole_tol = per_unit(POLE_LINE_TOL_MM);
    if (degenerate && pole_edge_uv_curve(entries, surface_id, curve_id, uflag, vflag, pole_tol, sense, ends, out) == 0)
        return 0;

    int closed_u = 0, closed_v = 0;
    if (get_surface_closed_condition(entries, surface_id, &closed_u, &closed_v, box) != 0) return -1;
    surface_knot_breaks info{};
    get_surface_c0_knots(entries, surface_id, &info);

    double* first_breaks = nullptr;
    int nb = 0;
    if (get_edge_curve_breakpoints(entries, curve_id, rules.pcurve_member ? 1 : 0, &nb, &first_breaks) != 0 || nb < 2) {
        std::free(first_breaks);
        free_surface_break_info(&info);
        return -1;
    }
    const int m = SAMPLES_PER_SPAN;
    int n = m * (nb - 1) + 1;
    const int budget_factor = nb > 25 ? 6400 / nb + 1 : 256;
    const int span_budget = (nb - 1) * budget_factor;
    projection_work w;
    bool allocated = grow_projection_work(w, (size_t)n, (size_t)nb);
    try {
        w.points.assign(3 * (size_t)n, 0);
        w.spoints.assign(3 * (size_t)n, 0);
    } catch (const std::exception&) {
        print_error_msg("could not allocate enough memory\n");
        allocated = false;
    }
    if (!allocated) {
        std::free(first_breaks);
        free_surface_break_info(&info);
        return -1;
    }
    std::memcpy(w.breaks.data(), first_breaks, nb * sizeof(double));
    std::free(first_breaks);
    for (int k = 0; k + 1 < nb; k++)
        for (int i = 0; i < m; i++) w.t[k * m + i] = w.breaks[k] + (double)i / m * (w.breaks[k + 1] - w.breaks[k]);
    w.t[n - 1] = w.breaks[nb - 1];

    int result = -1;
    bool in_use_direction = false;
    if (evaluate_samples(entries, curve_id, rules.pcurve_member, n, w.t.data(), w.cdata.data()) == 0) {
        fill_points(w, n);
        if (invert_point_list_on_surface(w.points.data(), n, entries, surface_id, rules.inversion_tol, w.sdata.data(),
                                         w.uv.data()) == 0)
            result = 0;
    }
    if (result != 0) {
        free_surface_break_info(&info);
        return -1;
    }
    if (closed_u == 1 || closed_v == 1) unwrap_closed_surface_uv_points(w.uv.data(), n, closed_u, closed_v, box);
    if (!is_plane) snap_uv_run_to_box(w.uv.data(), w.sdata.data(), n, rules.sample_tol, box);
    fill_points(w, n);
    const std::vector<double> dump_uv(w.uv.begin(), w.uv.begin() + 2 * n);
    const std::vector<double> dump_points(w.points), dump_spoints(w.spoints);
    const int dump_n = n;
    int inversions_left = (int)std::min<long long>(INT_MAX, (long long)REFINE_INVERSIONS_PER_SAMPLE * n + REFINE_INVERSIONS_FLOOR);

    double fit_tol = rules.fit_tol;
    bool accepted = iso_line_edge_uv_curve(entries, surface_id, curve_id, w.spoints.data(), w.uv.data(), n, fit_tol, out) == 0;
    int relax = 0, single_span_runs = 0, factor = 4;
    double saved_ends[20];
    bool failed = false;
    bool refinement_spent = false;
    for (int k = 0; k < MAX_ITERATIONS && !accepted && !failed; k++) {
        if (k == rules.doubling_iteration) fit_tol *= 2;
        const bool unwrap_u = closed_u == 1 && (rules.pcurve_member || k >= 1);
        const bool unwrap_v = closed_v == 1 && k >= 1;
        if (unwrap_u || unwrap_v) unwrap_closed_surface_uv_points(w.uv.data(), n, unwrap_u ? 1 : 0, unwrap_v ? 1 : 0, box);
        if (!is_plane) snap_uv_run_to_box(w.uv.data(), w.sdata.data(), n, rules.sample_tol, box);
        const bool unwrapped = (closed_u != 1 || unwrap_u) && (closed_v != 1 || unwrap_v);
        const int closed[2] = {closed_u, closed_v};
        if (!is_plane && !degenerate && unwrapped)
            keep_feet_on_track(entries, surface_id, box, closed, w, n, rules.inversion_tol, &inversions_left);
        if (compute_uv_tangents(w.cdata.data(), w.sdata.data(), w.uv.data(), w.t.data(), n, uflag, vflag, box,
                                w.tangents.data()) != 0) {
            failed = true;
            break;
        }
        if (degenerate) {
            if (n > 10) {
                std::memcpy(saved_ends, w.uv.data(), 10 * sizeof(double));
                std::memcpy(saved_ends + 10, w.uv.data() + 2 * n - 10, 10 * sizeof(double));
            }
            average_uv_run_ends_at_poles(w.uv.data(), w.tangents.data(), n, rules.sample_tol, uflag, vflag, box);
        }
        curvelist_force_saved before{curvelist_force_flag, make_face_force};
        if (k > 8 && single_span_runs > 2) {
            curvelist_force_flag = 1;
            make_face_force = 1;
        }
        int fitted;
        if (k <= 4)
            fitted = fit_uv_hermite_segments(w.uv.data(), w.tangents.data(), w.sdata.data(), w.cdata.data(), w.t.data(), n, m,
                                             fit_tol, relax, k, out, w.flags.data());
        else
            fitted = fit_uv_hermite_segments_3d(entries, surface_id, curve_id, w.uv.data(), w.tangents.data(), w.sdata.data(),
                                                w.cdata.data(), w.t.data(), n, m, fit_tol, relax, k, out, w.flags.data());
        restore_curvelist_force_state(before);
        if (fitted == 0) {
            accepted = true;
            break;
        }
        if (k == 5 && degenerate) {
            pole_tol *= 10;
            if (pole_edge_uv_curve(entries, surface_id, curve_id, uflag, vflag, pole_tol, sense, ends, out) == 0) {
                accepted = true;
                in_use_direction = true;
                break;
            }
        }
        int s = 0;
        for (int j = 0; j + 1 < nb; j++)
            if (w.flags[j] != 0) s++;
        single_span_runs = s == 1 ? single_span_runs + 1 : 0;
        if ((k == 3 && degenerate) || k == 5) relax = 1;
        const bool both_ends = uflag == 3 || vflag == 3;
        if (k > 1 && nb > 10 && ((s == 2 && both_ends) || (s == 1 && degenerate))) {
            if (failed_spans_at_poles(w.uv.data(), n, s, w.flags.data(), nb, POLE_SPAN_TOL, uflag, vflag, box) == 0) {
                const curvelist_force_saved saved = enter_curvelist_force_state();
                std::vector<int> flags2(nb, 0);
                fitted = fit_uv_hermite_segments(w.uv.data(), w.tangents.data(), w.sdata.data(), w.cdata.data(), w.t.data(), n,
                                                 m, fit_tol, relax, k, out, flags2.data());
                restore_curvelist_force_state(saved);
                if (fitted == 0) {
                    accepted = true;
                    break;
                }
            }
        } else if (k == 6 && degenerate &&
                   failed_spans_at_poles(w.uv.data(), n, s, w.flags.data(), nb, POLE_SPAN_TOL, uflag, vflag, box) == 0) {
            fit_tol *= 10;
        }
        if (k < 11 && nb + s < span_budget) {
            // Once the refinement has spent its inversions the samples stay as they are and
            // the later passes fit them again, from pass 6 with the tolerance widened to the
            // edge's distance from the surface: an edge farther off than the fit tolerance does
            // not fit through its samples' tangents however finely it is sampled.
            if (refinement_spent) continue;
            if (k <= 2) factor = nb + 3 * s < span_budget ? 4 : 1;
            if (degenerate && n > 10) {
                std::memcpy(w.uv.data(), saved_ends, 10 * sizeof(double));
                std::memcpy(w.uv.data() + 2 * n - 10, saved_ends + 10, 10 * sizeof(double));
            }
            const int split = std::max(m, 2);
            if (!grow_projection_work(w, refined_count(n, s, m * (split - 1)), refined_count(nb, s, split - 1))) {
                failed = true;
                break;
            }
            if (refine_uv_samples(entries, surface_id, curve_id, k, factor, &nb, m, w.flags.data(), w.breaks.data(),
                                  w.t.data(), w.cdata.data(), w.sdata.data(), w.uv.data(), &info, w.wbreaks.data(),
                                  w.wt.data(), w.wcdata.data(), w.wsdata.data(), w.wuv.data(), &inversions_left) != 0) {
                if (inversions_left != 0) {
                    failed = true;
                    break;
                }
                refinement_spent = true;
                continue;
            }
            n = m * (nb - 1) + 1;
            continue;
        }
        if (rules.forced_last_resort &&
            forced_uv_fit_with_report(entries, surface_id, curve_id, w.uv.data(), w.tangents.data(), w.sdata.data(),
                                      w.cdata.data(), w.t.data(), n, m, fit_tol, relax, k, out, w.flags.data()) == 0) {
            accepted = true;
            break;
        }
        dump_uv_fit_samples(entries, surface_id, curve_id, dump_points.data(), dump_spoints.data(), dump_uv.data(), dump_n);
        failed = true;
    }
    restore_curvelist_force_state(entry_flags);
    free_surface_break_info(&info);
    if (!accepted || !*out) {
        if (refinement_spent)
            print_error_msg("uv curve of edge curve %d on surface %d: sample refinement stopped at its work limit\n",
                            curve_id, surface_id);
        release_pcurve(out);
        return -1;
    }
    finish_ends(w, n, sense, ends, out, in_use_direction);
    return 0;
}

static projection_rules default_rules(bool pcurve_member)
{
    projection_rules r;
    r.pcurve_member = pcurve_member;
    r.fit_tol = DEFAULT_FIT_TOL;
    r.doubling_iteration = 4;
    r.inversion_tol = per_unit(DEFAULT_INVERSION_TOL_MM);
    r.sample_tol = DEFAULT_SAMPLE_TOL;
    r.tolerance_degeneracy = false;
    r.forced_last_resort = pcurve_member;
    return r;
}

static projection_rules tolerance_rules(bool pcurve_member, double tol)
{
    projection_rules r = default_rules(pcurve_member);
    r.fit_tol = tol;
    r.inversion_tol = 0.05 * tol;
    r.sample_tol = 0.2 * tol;
    r.tolerance_degeneracy = !pcurve_member;
    r.doubling_iteration = pcurve_member ? 10 : 4;
    r.forced_last_resort = false;
    return r;
}

static bool is_pcurve_entity(gco_data* entries, int id)
{
    return entries[id].header && entries[id].header->type == GCO_PCURVE && entries[id].data;
}

int project_curve_edge_to_uv(gco_data* entries, int surface_id, int curve_id, int sense, double* ends, pcurve** out)
{
    return project_edge(entries, surface_id, curve_id, sense, default_rules(false), ends, out);
}

int project_curve_edge_to_uv_tol(gco_data* entries, int surface_id, int curve_id, int sense, double tol, double* ends,
                                 pcurve** out)
{
    projection_rules r = tolerance_rules(false, tol);
    const gco_data& e = entries[curve_id];
    if (e.header && e.header->type == GCO_CONIC) {
        const conic* c = (const conic*)e.data;
        if (c->form == 'a' && c->hmajor > 0 && r.fit_tol > 0.1 * c->hmajor) r.fit_tol = 0.1 * c->hmajor;
    }
    return project_edge(entries, surface_id, curve_id, sense, r, ends, out);
}

int project_pcurve_edge_to_uv(gco_data* entries, int surface_id, int curve_id, int sense, double* ends, pcurve** out)
{
    *out = nullptr;
    if (!is_pcurve_entity(entries, curve_id)) return -1;
    return project_edge(entries, surface_id, curve_id, sense, default_rules(true), ends, out);
}

int project_pcurve_edge_to_uv_tol(gco_data* entries, int surface_id, int curve_id, int sense, double tol, double* ends,
                                  pcurve** out)
{
    *out = nullptr;
    if (!is_pcurve_entity(entries, curve_id)) return -1;
    return project_edge(entries, surface_id, curve_id, sense, tolerance_rules(true, tol), ends, out);
}
