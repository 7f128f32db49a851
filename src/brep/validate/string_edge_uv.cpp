// String-edge fits and the sampled polyline method of uv curves.

#include "brep/validate/string_edge_uv.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/edge_uv_projection.h"
#include "brep/validate/point_list_inversion.h"
#include "brep/validate/uv_hermite_fit.h"
#include "brep/validate/uv_sample_prep.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/inversion/surface_point_lists.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/least_squares_fit.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Tolerance of the grouped polyline fit (uv units).
static const double POLYLINE_FIT_TOL = 1e-4;
// Most spans the sampled method cuts a conic into (its range in radians, one span each).
static const double MAX_SAMPLED_CONIC_SPANS = 10000.0;

// Callers reverse the uv curve under the same test on sense, so the swap here and that reversal
// must stay in step or the 3-D ends no longer match the curve.
static void set_ends(const double* pts, int n, int sense, double* ends)
{
    const double* first = pts;
    const double* last = pts + 3 * (n - 1);
    std::memcpy(ends, sense > 0 ? first : last, 3 * sizeof(double));
    std::memcpy(ends + 3, sense > 0 ? last : first, 3 * sizeof(double));
}

// Cuts the samples into groups of a steps, neighbours sharing one sample, fits each group with its
// own cubic and appends it to the poles and knots gathered so far. n should be a multiple of a
// plus 1, since (n - 1) / a drops any remainder: n = 51 with a = 10 gives five full groups.
int fit_uv_polyline_bspline(const double* uv, int n, int a, pcurve** out)
{
    *out = nullptr;
    // Has to come before the size check: two samples are too few for a group, so a straight line
    // is the only fit they can get.
    if (fit_uv_straight_line(uv, n, out) == 0) return 0;
    if (a < 4 || n < a + 1) return -1;
    // Pole count of the provisional Bezier: 10 for groups of 20, 8 for groups of 10, below the a +
    // 1 samples in both cases.
    const int cb = a > 11 ? 10 : a - 2;
    const int ngroups = (n - 1) / a;
    std::vector<double> poles, knots;
    double lp = 0, sp = 0;
    for (int g = 0; g < ngroups; g++) {
        const double* pts = uv + 2 * g * a;
        const int np = a + 1;
        std::vector<double> params(np);
        chord_params_with_deviation(np, pts, 2, params.data());
        const double L = params[np - 1];
        // Written as a negation so that a NaN length fails too. A group whose samples all coincide
        // has length 0 and could not be normalised by the division that follows.
        if (!(L > 0)) return -1;
        for (double& p : params) p /= L;
        std::vector<double> bez(2 * cb);
        double correction = 1, sq_error = 0;
        // Fitting and parameter correction alternate at most three times, ending early once the
        // reported correction is 1e-4 or less. The corrected params live on, because both the knot
        // adjustment and the final cubic fit use them.
        for (int step = 0; step < 3 && (step == 0 || correction > 1e-4); step++) {
            if (fit_bezier_poles_fixed_ends(pts, np, params.data(), 2, cb, bez.data()) != 0) return -1;
            correct_fit_params_bezier(bez.data(), cb, np, pts, 2, params.data(), &correction, &sq_error);
        }
        double breaks[110];
        int nbreaks = 0;
        find_bezier_cubic_splits(bez.data(), cb, POLYLINE_FIT_TOL, 2, &nbreaks, breaks);
        // Groups of 20 allow up to 17 breaks, groups of 10 up to 7; a shape that needs more fails
        // the whole fit.
        if (nbreaks > a - 3) return -1;
        adjust_fit_knots_to_params(&nbreaks, breaks, np, params.data());
        int nknots = 0;
        double* gk = nullptr;
        if (make_knot_vector_from_breaks(nbreaks, breaks, 3, 1, &nknots, &gk) != 0) return -1;
        // Knot vectors here hold npoles + degree - 1 values, so a cubic has two more knots than
        // poles and its end knots appear three times.
        const int npoles = nknots - 2;
        std::vector<double> gp(2 * (size_t)npoles);
        if (npoles < 2 || fit_bspline_poles_least_squares(np, pts, params.data(), 3, 2, nknots, gk, npoles, gp.data()) != 0) {
            std::free(gk);
            return -1;
        }
        const double l1 = std::hypot(gp[2] - gp[0], gp[3] - gp[1]);
        const double h1 = (gk[3] - gk[0]) * L;
        if (g == 0) {
            for (int i = 0; i < nknots; i++) knots.push_back(gk[i] * L);
            poles.assign(gp.begin(), gp.end());
        } else {
            const size_t np_res = poles.size() / 2;
            const double* q = &poles[2 * (np_res - 2)];
            const double* p1 = &gp[2];
            // The joint pole is compared with the point that divides the line between its two
            // neighbour poles in the ratio of the leg lengths lp and l1. With lp = 2 and l1 = 1
            // that point lies two thirds of the way from q to p1.
            const double f = lp / (l1 + lp);
            const double jx = q[0] + f * (p1[0] - q[0]), jy = q[1] + f * (p1[1] - q[1]);
            // Within 1e-4 the joint counts as smooth, so the shared pole goes and the triple knot
            // becomes a double one. Pole and knot must go together to keep the counts matched.
            // Otherwise both stay and the curve may have a corner there.
            if (std::hypot(gp[0] - jx, gp[1] - jy) < 1e-4) {
                poles.resize(poles.size() - 2);
                knots.pop_back();
            }
            const double T = knots.back();
            const double s = (lp > 0 && h1 > 0) ? l1 * sp * L / (lp * h1) : L;
            // The group's first three knots and its first pole repeat the joint already stored, so
            // they are skipped. That adds nknots - 3 knots and equally many poles, which preserves
            // the surplus of two knots tested after the loop.
            for (int i = 3; i < nknots; i++) knots.push_back(T + s * gk[i]);
            poles.insert(poles.end(), gp.begin() + 2, gp.end());
        }
        const size_t np_res = poles.size() / 2;
        lp = std::hypot(poles[2 * (np_res - 1)] - poles[2 * (np_res - 2)], poles[2 * (np_res - 1) + 1] - poles[2 * (np_res - 2) + 1]);
        sp = (gk[nknots - 1] - gk[nknots - 4]) * L;
        std::free(gk);
    }
    const int npoles = (int)poles.size() / 2;
    if ((int)knots.size() != npoles + 2) return -1;
    std::vector<double> p4(4 * (size_t)npoles);
    for (int i = 0; i < npoles; i++) {
        p4[4 * i] = poles[2 * i];
        p4[4 * i + 1] = poles[2 * i + 1];
        p4[4 * i + 2] = 0;
        p4[4 * i + 3] = 1;
    }
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {knots.front(), knots.back()};
    *out = create_pcurve(702, 3, npoles, p4.data(), knots.data(), origin, 0, extents, 0, 0, 0, 0, 0);
    return *out ? 0 : -1;
}

// Samples the string, inverts the samples onto the surface, cleans up the uv values at seams,
// poles and box sides, then fits a cubic. Only a fit with too many poles leads to another, denser
// round; a failed inversion or fit ends the search at once with -1.
int project_string_edge_to_uv(gco_data* entries, int surface_id, int curve_id, int sense, double* ends,
                              pcurve** out)
{
    *out = nullptr;
    if (entity_type(entries, curve_id) != GCO_STRING) return -1;
    const string* str = (const string*)entries[curve_id].data;
    const int nseg = (str->nsections > 0 && str->sections) ? str->sections[0].npoints - 1 : 0;
    if (nseg < 1) return -1;
    const int stype = entity_type(entries, surface_id);
    int closed_u = 0, closed_v = 0;
    double box[4] = {0, 0, 0, 0};
    // A failed closure query is treated as an open surface here, whereas
    // make_edge_uv_curve_sampled gives up on it.
    if (stype == GCO_PSURFACE) get_psurface_closed_condition((psurface*)entries[surface_id].data, &closed_u, &closed_v, box);
    else if (stype != GCO_PLANE && get_surface_closed_condition(entries, surface_id, &closed_u, &closed_v, box) != 0)
        closed_u = closed_v = 0;
    int uflag = 0, vflag = 0;
    get_gco_surface_degeneracy(entries, surface_id, &uflag, &vflag, box);
    // Snap distances follow the size of the uv box, for example 1e-3 for a width of 100. A
    // distance of 0 turns snapping off, as the comparisons in the loop are strict.
    double usnap = 1e-5 * (box[2] - box[0]);
    const double vsnap = 1e-5 * (box[3] - box[1]);
    if (stype == GCO_CYLINDER || stype == GCO_CONE) usnap = 1e-5;
    int level = 1, group = 20, level_step = 4;
    while (level < 50) {
        int n = group * level + 1;
        // The whole string: native parameters 0 .. nseg.
        std::vector<double> t(n), pts(3 * n), sdata(9 * n), uv(2 * n);
        // Steps are even in parameter, not in length, so a corner can fall between samples: three
        // segments and 21 samples give steps of 0.15, which pass from 0.9 to 1.05 over the corner
        // at 1.
        for (int i = 0; i < n; i++) t[i] = (double)nseg * i / (n - 1);
        eval_string_points(str, n, t.data(), 0, pts.data());
        const double chord = std::sqrt((pts[0] - pts[3 * (n - 1)]) * (pts[0] - pts[3 * (n - 1)]) +
                                       (pts[1] - pts[3 * (n - 1) + 1]) * (pts[1] - pts[3 * (n - 1) + 1]) +
                                       (pts[2] - pts[3 * (n - 1) + 2]) * (pts[2] - pts[3 * (n - 1) + 2]));
        if (chord <= 1e-6) {
            // The last sample moves next to the first because the steps after this read only the
            // first n points.
            std::memcpy(&pts[3], &pts[3 * (n - 1)], 3 * sizeof(double));
            n = 2;
        }
        // A short chord tightens the inversion: 0.0005 gives 5e-6. The two cases meet at 1e-5 for
        // a chord of 0.001.
        const double inv_tol = (chord > 1e-6 && chord < 0.001) ? 0.01 * chord : 1e-5;
        if (eval_surface_normals_along_points(pts.data(), n, entries, surface_id, inv_tol, sdata.data(), uv.data()) != 0)
            return -1;
        if (closed_u == 1 || closed_v == 1) unwrap_closed_surface_uv_points(uv.data(), n, closed_u, closed_v, box);
        if (uflag != 0 || vflag != 0) extrapolate_uv_run_ends_at_poles(n, inv_tol, uv.data(), uflag, vflag, box);
        for (int i = 0; i < n; i++) {
            double* p = &uv[2 * i];
            if (std::fabs(p[0] - box[0]) < usnap) p[0] = box[0];
            else if (std::fabs(p[0] - box[2]) < usnap) p[0] = box[2];
            if (std::fabs(p[1] - box[1]) < vsnap) p[1] = box[1];
            else if (std::fabs(p[1] - box[3]) < vsnap) p[1] = box[3];
        }
        pcurve* fit = nullptr;
        if (fit_uv_polyline_bspline(uv.data(), n, group, &fit) != 0) return -1;
        // At most 9 poles pass for 21 samples and 24 for 51. Two samples need the exemption, since
        // n / 2 is then 1 and no curve has fewer poles than that.
        if (fit->npoints < n / 2 || n == 2) {
            set_ends(pts.data(), n, sense, ends);
            if (sense <= 0) reverse_pcurve(&fit);
            *out = fit;
            return 0;
        }
        release_pcurve(&fit);
        // The first round has 21 samples in one group of 20. Levels 5, 10 and so on to 45 follow
        // in groups of 10, giving 51, 101 and finally 451 samples.
        level += level_step;
        level_step = 5;
        group = 10;
    }
    return -1;
}

// Takes four steps per span of the edge curve and joins the inverted samples by straight uv
// pieces. Nothing is fitted and the deviation between samples is not measured, so accuracy rests
// on the span division alone.
int make_edge_uv_curve_sampled(gco_data* entries, int surface_id, int curve_id, int sense, double* ends,
                               pcurve** out)
{
    *out = nullptr;
    int closed_u = 0, closed_v = 0, uflag = 0, vflag = 0;
    double box[4];
    if (get_surface_closed_condition(entries, surface_id, &closed_u, &closed_v, box) != 0) return -1;
    get_gco_surface_degeneracy(entries, surface_id, &uflag, &vflag, box);
    const int ctype = entity_type(entries, curve_id);
    std::vector<double> breaks;
    if (ctype == GCO_PCURVE || ctype == GCO_STRING) {
        int nb = 0;
        double* b = nullptr;
        if (get_edge_curve_breakpoints(entries, curve_id, 1, &nb, &b) != 0) return -1;
        breaks.assign(b, b + nb);
        std::free(b);
    } else if (ctype == GCO_CONIC) {
        double t0 = 0, t1 = 1;
        if (get_gco_curve_extents(entries, curve_id, &t0, &t1) != 0) return -1;
        // About one span per radian: a range that is not finite or would need more spans than
        // any sound conic (a damaged record) fails here rather than overflowing the span count.
        if (!(t1 - t0 <= MAX_SAMPLED_CONIC_SPANS)) return -1;
        // A full circle of 6.283 radians gives 7 spans and 29 samples. The added constant is just
        // under 1, so a range of exactly 2 stays at 2 spans; a range below 1e-5 truncates to 0 and
        // is raised to one span.
        int m = (int)(0.99999 + t1 - t0);
        if (m < 1) m = 1;
        for (int i = 0; i < m; i++) breaks.push_back(t0 + (t1 - t0) * i / m);
        // The end is stored as given, not computed, so the last sample falls exactly on it.
        breaks.push_back(t1);
    } else {
        return -1;
    }
    const int ns = (int)breaks.size() - 1;
    if (ns < 1) return -1;
    const int n = 4 * ns + 1;
    std::vector<double> t(n), cdata(6 * n), pts(3 * n), sdata(9 * n), uv(2 * n);
    for (int k = 0; k < ns; k++)
        for (int i = 0; i < 4; i++) t[4 * k + i] = breaks[k] + i / 4.0 * (breaks[k + 1] - breaks[k]);
    t[n - 1] = breaks[ns];
    if (eval_gco_curve_derivs(entries, curve_id, n, t.data(), 0, cdata.data()) != 0) return -1;
    // The evaluator spaces its output six doubles per point, while the inversion takes packed
    // triples.
    for (int i = 0; i < n; i++) std::memcpy(&pts[3 * i], &cdata[6 * i], 3 * sizeof(double));
    double inv_tol = 1e-6;
    // A small conic lowers the tolerance: hmajor of 0.0005 gives 5e-7, and from 0.001 upwards it
    // stays at 1e-6.
    if (ctype == GCO_CONIC) inv_tol = std::fmin(inv_tol, 0.001 * ((const conic*)entries[curve_id].data)->hmajor);
    else if (ctype == GCO_STRING) {
        const double* l = &pts[3 * (n - 1)];
        const double chord = std::sqrt((pts[0] - l[0]) * (pts[0] - l[0]) + (pts[1] - l[1]) * (pts[1] - l[1]) + (pts[2] - l[2]) * (pts[2] - l[2]));
        // A closed string has chord 0 and keeps 1e-6; without the second test its tolerance would
        // become 0.
        if (0.001 * chord < inv_tol && chord > 0) inv_tol = 0.001 * chord;
    }
    if (invert_point_list_on_surface(pts.data(), n, entries, surface_id, inv_tol, sdata.data(), uv.data()) != 0) return -1;
    if (closed_u == 1 || closed_v == 1) unwrap_closed_surface_uv_points(uv.data(), n, closed_u, closed_v, box);
    if (uflag != 0 || vflag != 0) snap_uv_points_to_boundary(uv.data(), n, uflag, vflag, box);
    std::vector<double> p4(4 * n), knots(n);
    for (int i = 0; i < n; i++) {
        p4[4 * i] = uv[2 * i];
        p4[4 * i + 1] = uv[2 * i + 1];
        p4[4 * i + 2] = 0;
        p4[4 * i + 3] = 1;
        // Degree 1 needs as many knots as poles. The curve passes sample i at parameter i, so
        // before any reversal break k of the edge lies at 4k: its parameter counts samples and is
        // not that of the edge curve.
        knots[i] = i;
    }
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, (double)(n - 1)};
    pcurve* line = create_pcurve(702, 1, n, p4.data(), knots.data(), origin, 0, extents, 0, 0, 0, 0, 0);
    if (!line) return -1;
    set_ends(pts.data(), n, sense, ends);
    if (sense <= 0) reverse_pcurve(&line);
    *out = line;
    return 0;
}
