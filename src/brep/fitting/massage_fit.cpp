// The massage fit family: one level frame shared by the five targets.
#include "brep/fitting/massage_fit.h"

#include "brep/fitting/bcurve_newton.h"
#include "brep/fitting/intersection_projection.h"
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/uv_sample_prep.h"
#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tolerance (model units) of the projection of a boundary row point onto the target edge curve
// outside the sweeps.
const double TARGET_PROJECTION_TOL = 1e-6;

// The kind selects the target of a point in find_target and what finish_level does with the
// result. The two curve kinds share their target: MK_CURVE passes on to the surface pair fit,
// MK_REFINED_CURVE writes the pcurve. The pair and intersection kinds differ in what they try when
// the intersection projection fails.
enum massage_kind { MK_CURVE, MK_REFINED_CURVE, MK_PAIR, MK_INTERSECTION, MK_PSURF };

// Inputs of one fit, passed unchanged through its levels; the pointers are borrowed. Only the
// fields of the kind in use are set: t0 to d1 (the target's range, the widened range, the end
// points and end derivatives) belong to MK_PSURF and have no meaning for the others.
struct massage_ctx {
    massage_kind kind;
    gco_data* gco = nullptr;
    int curve_id = -1, surf1 = -1, surf2 = -1, mode = MASSAGE_INTERSECTION;
    pcurve* pc = nullptr;
    psurface* ps = nullptr;
    int side = 0;
    pcurve* target = nullptr;
    int marked = -1;                 // psurface boundary: the surface the target was made on
    double t0 = 0, t1 = 0, lo = 0, hi = 0;
    double p0[3], p1[3], d0[3], d1[3];
    double tol = 0;
};

void massage_message(const char* text)
{
    if (fix_solid_trace) print_debug_msg("%s", text);
}

// Per-point projection state kept between sweeps.
struct point_state {
    // The pairs uv1 and uv2 belong to the feet on surf1 and surf2; uvs belongs to the foot on a
    // single surface, either the only one given or the marked one.
    double uv1[2] = {0, 0}, uv2[2] = {0, 0}, uvs[2] = {0, 0};
    double param = 0;     // psurface boundary: parameter on the target
    bool in_range = true; // psurface boundary: the parameter lies in [lo, hi]
};

// Distinct knots (closer than 1e-7 of the range count as one) and multiplicities.
void distinct_knots(const double* knots, int nk, std::vector<double>* values, std::vector<int>* mults)
{
    values->clear();
    mults->clear();
    const double range = knots[nk - 1] - knots[0];
    for (int i = 0; i < nk; i++) {
        // The comparison is with the first knot of the group, which is also the value kept, so a
        // chain of close knots cannot drift. Knots 0 0 0 1 2 2 2 give values 0, 1, 2 with
        // multiplicities 3, 1, 3.
        if (!values->empty() && knots[i] - values->back() <= 1e-7 * range) {
            mults->back()++;
            continue;
        }
        values->push_back(knots[i]);
        mults->push_back(1);
    }
}

// Extrapolated parameter on the target beyond its ends.
double extrapolated_param(const massage_ctx& c, const double* x)
{
    double r0[3], r1[3];
    subtract_points(x, c.p0, r0);
    subtract_points(x, c.p1, r1);
    const double n0 = dot3(c.d0, c.d0), n1 = dot3(c.d1, c.d1);
    // Each end is replaced by its tangent line: a and b are the parameter steps from the start and
    // from the end to the foot of x on that line. A zero derivative gives a step of 0.
    const double a = n0 > 0 ? dot3(r0, c.d0) / n0 : 0.0;
    const double b = n1 > 0 ? dot3(r1, c.d1) / n1 : 0.0;
    if (a < 0 && b <= 0) return c.t0 + a;
    if (b > 0 && a >= 0) return c.t1 + b;
    // Neither end is clearly passed, as with a = 0.3 and b = -0.6 for a point between them. The
    // value lies 5000 outside the widened range, so the caller's range test rejects it and the
    // point keeps its place.
    return std::fabs(b) > std::fabs(a) ? c.hi + 5000.0 : c.lo - 5000.0;
}

// For a psurface boundary the stage picks the projection: the sweeps use Newton from the point's
// last parameter, the other two the general projection. Elsewhere it only changes the message
// text.
enum target_stage { STAGE_PINNED, STAGE_SWEEP, STAGE_MID };

// Target of point x for the routine. Writes t; *valid 0 when the point has no target it may
// move to (psurface boundary out of range, or a failed projection there): the point keeps
// its place and adds no error. 0, or -1 on a projection failure that ends the fit.
int find_target(massage_ctx& c, target_stage stage, const double* x, point_state* st, bool seeded, double* t, int* valid)
{
    *valid = 1;
    // Targets are found a hundred times finer than the fit tolerance, so that projection error
    // does not show up as fit error.
    const double ptol = c.tol * 0.01;
    switch (c.kind) {
    case MK_CURVE:
    case MK_REFINED_CURVE: {
        double param, dist;
        if (project_point_to_gco_curve(c.gco, c.curve_id, x, ptol, t, &param, &dist) != 0) {
            massage_message("Massage point pt to curve Error\n");
            return -1;
        }
        return 0;
    }
    case MK_PAIR:
    case MK_INTERSECTION: {
        // Without any surface the point is its own target: its error is zero, nothing moves and no
        // knots are asked for.
        if (c.surf1 < 0) {
            copy3(x, t);
            return 0;
        }
        if (c.surf2 < 0) {
            double ev[9];
            if (invert_point_on_gco_surface(x, c.gco, c.surf1, ptol, seeded ? 1 : 0, 1, ev, st->uvs) != 0) {
                massage_message("Massage point pt to surf Error\n");
                return -1;
            }
            copy3(ev, t);
            return 0;
        }
        double n1[3], n2[3];
        copy3(x, t);
        const int s = seeded ? 1 : 0;
        if (c.kind == MK_PAIR && c.mode == MASSAGE_MEAN) {
            if (project_point_to_two_surfaces_mean(c.gco, c.surf1, c.surf2, ptol, t, n1, n2, st->uv1, st->uv2, s) != 0) {
                massage_message("Massage point pt mean Error\n");
                return -1;
            }
            return 0;
        }
        // On failure this still leaves its best parameters in st, which the last fallback below
        // evaluates directly.
        if (project_point_to_surface_intersection(c.gco, c.surf1, c.surf2, ptol, t, n1, n2, st->uv1, st->uv2, s) == 0) return 0;
        if (c.kind == MK_PAIR) {
            // The failed projection has moved t, so the midpoint fallback must start again from x.
            copy3(x, t);
            if (project_point_to_two_surfaces_mean(c.gco, c.surf1, c.surf2, ptol, t, n1, n2, st->uv1, st->uv2, s) == 0) return 0;
            massage_message(stage == STAGE_PINNED ? "Massage point pt to intersection Error\n" : "Massage point pt intersection Error\n");
            return -1;
        }
        // The intersection kind takes the midpoint only if the two surface points lie within the
        // full fit tolerance, not the finer ptol; otherwise the whole fit ends.
        if (average_surface_points_at_params(c.gco, c.surf1, c.surf2, st->uv1, st->uv2, c.tol, t) == 0) return 0;
        massage_message("Massage point pt to intersection Error\n");
        return -1;
    }
    case MK_PSURF: {
        double foot[3], dist = 0, param = 0;
        int found;
        if (stage == STAGE_SWEEP) {
            found = invert_point_on_bcurve_newton(c.target, x, seeded ? 1 : 0, c.tol, foot, &st->param, &dist) == 0;
        } else {
            // A point of the row beyond an end of the edge must get a parameter beyond that end
            // (the foot on the extension, else the extrapolated one), so that it keeps its place
            // unless it lies within the widening margin: the nearest point within the target's
            // range, the end itself, would have it pulled onto the marked surface.
            found = project_point_to_pcurve(c.target, x, TARGET_PROJECTION_TOL, foot, &param, &dist) == 0;
            if (found && (param == c.t0 || param == c.t1) && dist > c.tol) found = false;
        }
        if (stage != STAGE_SWEEP) st->param = found ? param : extrapolated_param(c, x);
        else if (!found) st->param = extrapolated_param(c, x);
        // The range is the widened one, so a point slightly beyond an end of the target still gets
        // a target.
        st->in_range = st->param >= c.lo && st->param <= c.hi;
        if (!st->in_range) {
            *valid = 0;
            return 0;
        }
        if (c.marked >= 0) {
            // With a marked surface the target is the foot on that surface, not on the curve; the
            // curve parameter has only decided whether the point may move. This also holds when
            // the curve projection failed but the extrapolated parameter is in range.
            double ev[9];
            if (invert_point_on_gco_surface(x, c.gco, c.marked, c.tol * 0.01, seeded ? 1 : 0, 1, ev, st->uvs) != 0) {
                massage_message(stage == STAGE_PINNED ? "Massage point pt to surface Error\n" : "Massage point pt to surf Error\n");
                return -1;
            }
            copy3(ev, t);
            return 0;
        }
        // Without a marked surface a failed projection leaves no foot: nothing to move to.
        if (!found) {
            *valid = 0;
            return 0;
        }
        copy3(foot, t);
        return 0;
    }
    }
    return -1;
}

// Curve point at parameter t from the arrays.
int curve_point(const double* points, const double* weights, int ncp, int p, const double* knots, int rational, double t,
                double* out)
{
    return eval_nurbs_curve_derivs(points, ncp, p, knots, rational, weights, 3, 0, t, out);
}

// Writes the fitted points into pc as offsets from its origin. When the count has grown, new point
// and knot arrays replace the old ones; otherwise only coordinates are overwritten, and knots and
// weights stay. With form_a a grown curve also takes its first point as the new origin. The degree
// only sizes the knot vector (ncp + degree - 1) and is not stored.
int write_pcurve(pcurve* pc, bool form_a, int ncp, int degree, const double* knots, const double* points, const double* weights)
{
    if (ncp > pc->npoints) {
        // Both arrays are allocated before anything in pc changes, so a failed allocation leaves
        // the curve as it was.
        double(*pts)[4] = (double(*)[4])std::malloc(sizeof(double[4]) * (size_t)ncp);
        double* kn = (double*)std::malloc(sizeof(double) * (size_t)(ncp + degree - 1));
        if (!pts || !kn) {
            std::free(pts);
            std::free(kn);
            return -1;
        }
        if (form_a) copy3(points, pc->origin);
        for (int i = 0; i < ncp; i++) {
            for (int k = 0; k < 3; k++) pts[i][k] = points[3 * i + k] - pc->origin[k];
            pts[i][3] = weights[i];
        }
        std::memcpy(kn, knots, sizeof(double) * (size_t)(ncp + degree - 1));
        std::free(pc->points);
        std::free(pc->knots);
        pc->points = pts;
        pc->knots = kn;
        pc->npoints = (int16_t)ncp;
    } else {
        for (int i = 0; i < ncp && i < pc->npoints; i++)
            for (int k = 0; k < 3; k++) pc->points[i][k] = points[3 * i + k] - pc->origin[k];
    }
    // The auxiliary data was made for the old points and must not outlive them.
    if (pc->aux) free_pcurve_aux(&pc->aux);
    return 0;
}

// Number of knots to add to a span whose error is e; 0 means it is met, including e equal to tol.
// The curve ladder is slower to refine: with tol 0.01 an error of 0.15 is 15 times the tolerance
// and gives 2 knots there, but 3 on the other ladder.
int ladder_count(bool curve_ladder, double e, double tol)
{
    if (curve_ladder) {
        if (e > tol * 5000) return 10;
        if (e > tol * 500) return 5;
        if (e > tol * 25) return 3;
        if (e > tol * 5) return 2;
    } else {
        if (e > tol * 1000) return 10;
        if (e > tol * 100) return 5;
        if (e > tol * 10) return 3;
        if (e > tol * 4) return 2;
    }
    return e > tol ? 1 : 0;
}

int run_level(massage_ctx& c, int ncp, int degree, double* knots, double* points, double* weights, int rational, int level);

// Ends a fit whose last level asked for no more knots. The curve kind hands its arrays and its
// level to the surface pair fit, so both share one level limit. The pcurve kinds write their curve
// even when result is -1, and then return that -1.
int finish_level(massage_ctx& c, int ncp, int degree, double* knots, double* points, double* weights, int rational, int level,
                 int result)
{
    switch (c.kind) {
    case MK_CURVE:
        return massage_pcurve_to_surface_pair(c.gco, c.surf1, c.surf2, c.pc, c.tol, ncp, degree, knots, points, weights,
                                              rational, level, c.mode);
    case MK_REFINED_CURVE:
        return write_pcurve(c.pc, true, ncp, degree, knots, points, weights) == 0 ? result : -1;
    case MK_PAIR:
    case MK_INTERSECTION:
        return write_pcurve(c.pc, false, ncp, degree, knots, points, weights) == 0 ? result : -1;
    case MK_PSURF: {
        // Sides 1 and 2 run along v and are matched against the v knots and the row count, sides 3
        // and 4 against u.
        const bool cols = c.side == 1 || c.side == 2;
        const double* sk = cols ? c.ps->vknots : c.ps->uknots;
        const int scount = cols ? c.ps->nrows : c.ps->ncols;
        const int snk = scount + (cols ? c.ps->degree_v : c.ps->degree_u) - 1;
        std::vector<double> added;
        const double span = knots[ncp + degree - 2] - knots[0];
        // Both knot vectors are walked together from the first interior knot; a fitted knot
        // without a partner in the surface is one to insert. With degree 3, surface knots 0 0 0 .5
        // 1 1 1 and fitted knots 0 0 0 .25 .5 1 1 1 give .25 alone, which agrees with 6 - 5
        // points.
        int si = degree;
        for (int i = degree; i <= ncp - 2; i++) {
            if (sk && si < snk && std::fabs(knots[i] - sk[si]) <= 1e-9 * span) {
                si++;
                continue;
            }
            added.push_back(knots[i]);
        }
        // Each inserted knot adds one row or column, so the number of knots must equal the growth
        // in points.
        if ((int)added.size() != ncp - scount && fix_solid_trace) print_error_msg("Add knots to surface inconsistency Error\n");
        return fix_psurf_to_points(c.ps, c.side, points, weights, ncp, added.data(), (int)added.size());
    }
    }
    return -1;
}

// One level of the fit: find where each control point has most influence, put the points at full
// knots on their targets, sweep the others until the curve meets its targets there, then test
// between those places. Spans that miss get knots and the next level runs on the refined copy;
// otherwise finish_level stores the result. The arrays passed in are changed in place. A return of
// -1 can mean a failed projection or a tolerance not met.
int run_level(massage_ctx& c, int ncp, int degree, double* knots, double* points, double* weights, int rational, int level)
{
    level++;
    if ((c.kind == MK_CURVE || c.kind == MK_REFINED_CURVE) && c.pc && c.pc->trim == 1) {
        pcurve* local = c.pc;
        if (trim_pcurve_to_range(&local) != 0) return -1;
    }
    const int p = degree, nk = ncp + degree - 1;
    if (ncp < 2 || p < 1 || !knots) return -1;
    std::vector<double> v;
    std::vector<int> mult;
    distinct_knots(knots, nk, &v, &mult);
    const int m = (int)v.size();
    // For each control point, the largest value of its basis function and the parameter where it
    // occurs, sampled at nine places inside each span. The curve is compared with its target at
    // these parameters, one per control point.
    std::vector<double> peak((size_t)ncp, 0.0), peak_t((size_t)ncp, 0.0);
    std::vector<double> basis((size_t)p + 1);
    for (int i = 1; i < m; i++)
        for (int k = 1; k <= 9; k++) {
            const double t = v[i - 1] + k * (v[i] - v[i - 1]) / 10.0;
            int first = 0;
            if (eval_bspline_basis(nk, p, knots, t, 0, basis.data(), &first) != 0) return -1;
            for (int r = 0; r <= p; r++) {
                const int j = first + r;
                if (j >= 0 && j < ncp && basis[r] > peak[j]) {
                    peak[j] = basis[r];
                    peak_t[j] = t;
                }
            }
        }
    std::vector<point_state> st((size_t)ncp);
    std::vector<bool> pinned((size_t)ncp, false);
    int running = 0;
    for (int i = 0; i < m; i++) {
        // At a knot of multiplicity p the curve passes through a control point, whose index is the
        // number of knots before it. With degree 3 and knots 0 0 0 1 1 1 2 2 2 these are points 0,
        // 3 and 6. Such a point goes straight to its target, and its peak of 1 keeps the sweeps
        // from moving it.
        if (mult[i] == p && running < ncp) {
            const int j = i == m - 1 ? ncp - 1 : running;
            pinned[j] = true;
            peak[j] = 1.0;
            peak_t[j] = v[i];
            double t[3];
            int valid = 1;
            point_state pst;
            if (find_target(c, STAGE_PINNED, points + 3 * j, &pst, false, t, &valid) != 0) return -1;
            if (c.kind == MK_PSURF) st[j].param = pst.param;
            if (valid) copy3(t, points + 3 * j);
        }
        running += mult[i];
    }
    // The knots do not change within a level, so the basis values at the peak parameters are
    // computed once and used by all sweeps.
    std::vector<double> rows((size_t)ncp * (p + 1));
    std::vector<int> firsts((size_t)ncp);
    for (int j = 0; j < ncp; j++)
        if (eval_bspline_basis(nk, p, knots, peak_t[j], 0, &rows[(size_t)j * (p + 1)], &firsts[j]) != 0) return -1;
    std::vector<double> err((size_t)ncp), dir((size_t)ncp * 3);
    bool seeded = false;
    for (int sweep = 0; sweep < 100; sweep++) {
        // All errors are measured before any point moves, because the step of a point depends on
        // the errors of its neighbours in the same state.
        for (int j = 0; j < ncp; j++) {
            const double* row = &rows[(size_t)j * (p + 1)];
            double cpt[3] = {0, 0, 0}, wsum = 0.0;
            for (int k = 0; k <= p; k++) {
                const int idx = firsts[j] + k;
                const double w = rational ? weights[idx] * row[k] : row[k];
                for (int a = 0; a < 3; a++) cpt[a] += w * points[3 * idx + a];
                wsum += w;
            }
            if (rational && wsum != 0.0)
                for (int a = 0; a < 3; a++) cpt[a] /= wsum;
            bool seed = seeded;
            // In a long row each first projection starts from the result of the point before it;
            // only point 0 starts without a seed. Shorter rows make the whole first sweep
            // unseeded. From the second sweep on, each point starts from its own last result.
            if (sweep == 0 && ncp > 20 && j > 0 && c.kind != MK_PSURF) {
                st[j].uv1[0] = st[j - 1].uv1[0], st[j].uv1[1] = st[j - 1].uv1[1];
                st[j].uv2[0] = st[j - 1].uv2[0], st[j].uv2[1] = st[j - 1].uv2[1];
                st[j].uvs[0] = st[j - 1].uvs[0], st[j].uvs[1] = st[j - 1].uvs[1];
                seeded = seed = true;
            }
            double t[3];
            int valid = 1;
            if (find_target(c, STAGE_SWEEP, cpt, &st[j], seed, t, &valid) != 0) return -1;
            double d[3] = {0, 0, 0};
            double e = 0.0;
            if (valid) {
                subtract_points(cpt, t, d);
                e = std::sqrt(dot3(d, d));
                if (e > c.tol * 0.001)
                    for (int a = 0; a < 3; a++) d[a] /= e;
            }
            err[j] = e;
            copy3(d, &dir[3 * (size_t)j]);
        }
        seeded = true;
        double largest = 0.0;
        for (int j = 0; j < ncp; j++) {
            // Leaves out points fixed at full knots (peak 1), points with almost no influence, and
            // errors too small to matter; the last test also keeps the divisions by err[j] below
            // away from zero.
            if (!(peak[j] > 1e-4 && peak[j] < 0.9999) || !(err[j] > c.tol * 1e-4)) continue;
            const double* row = &rows[(size_t)j * (p + 1)];
            int h = 0;
            for (int k = 1; k <= p; k++)
                if (row[k] > row[h]) h = k;
            double b = row[h];
            const double* dj = &dir[3 * (size_t)j];
            // Neighbours that are off in a similar direction will pull the curve the same way, so
            // their share goes into the divisor to avoid overshooting. With basis values 1/6, 2/3,
            // 1/6 a point alone moves 1.5 times its error; with two neighbours equally far off b
            // is 1 and it moves exactly its error.
            if (h > 0 && j > 0 && dot3(&dir[3 * (size_t)(j - 1)], dj) > 0.1) b += err[j - 1] / err[j] * row[h - 1];
            if (h < p && j < ncp - 1 && dot3(&dir[3 * (size_t)(j + 1)], dj) > 0.1) b += err[j + 1] / err[j] * row[h + 1];
            const double step = err[j] / b;
            const int idx = firsts[j] + h;
            for (int a = 0; a < 3; a++) points[3 * idx + a] -= step * dj[a];
            if (step > largest) largest = step;
        }
        // Settled once no control point moved by more than a tenth of the tolerance; otherwise the
        // sweeps end after 100 rounds and the test below judges what was reached.
        if (!(largest > c.tol * 0.1)) break;
    }
    if ((c.kind == MK_PAIR || c.kind == MK_INTERSECTION) && c.surf1 >= 0 && c.surf2 >= 0) {
        // Continuous parameter runs across the seams of closed surfaces.
        const int surfs[2] = {c.surf1, c.surf2};
        for (int s = 0; s < 2; s++) {
            int uc = 0, vc = 0;
            double box[4];
            if (get_surface_closed_condition(c.gco, surfs[s], &uc, &vc, box) != 0 || (!uc && !vc)) continue;
            std::vector<double> run((size_t)ncp * 2);
            for (int j = 0; j < ncp; j++) {
                const double* uv = s == 0 ? st[j].uv1 : st[j].uv2;
                run[2 * j] = uv[0], run[2 * j + 1] = uv[1];
            }
            // The test below averages the parameters of neighbouring points for its start values.
            // On a period of 1, 0.95 and 0.05 would average to 0.5, on the far side; unwrapped to
            // 0.95 and 1.05 they give 1.0, at the seam.
            unwrap_closed_surface_uv_points(run.data(), ncp, uc, vc, box);
            for (int j = 0; j < ncp; j++) {
                double* uv = s == 0 ? st[j].uv1 : st[j].uv2;
                uv[0] = run[2 * j], uv[1] = run[2 * j + 1];
            }
        }
    }
    // Refinement test at the mid parameters of neighbouring points.
    int result = 0;
    // Entry j holds the knots wanted between v[j - 1] and v[j]; entry 0 is not used.
    std::vector<int> counts((size_t)m, 0);
    const bool curve_ladder = c.kind == MK_CURVE || c.kind == MK_REFINED_CURVE;
    for (int k = 1; k < ncp; k++) {
        const double t = 0.5 * (peak_t[k - 1] + peak_t[k]);
        double mpt[3], tgt[3];
        if (curve_point(points, weights, ncp, p, knots, rational, t, mpt) != 0) return -1;
        point_state mid;
        for (int a = 0; a < 2; a++) {
            mid.uv1[a] = 0.5 * (st[k - 1].uv1[a] + st[k].uv1[a]);
            mid.uv2[a] = 0.5 * (st[k - 1].uv2[a] + st[k].uv2[a]);
            mid.uvs[a] = 0.5 * (st[k - 1].uvs[a] + st[k].uvs[a]);
        }
        bool seed = true;
        if (c.kind == MK_PSURF) {
            // A point out of range has no foot on the marked surface, so its uvs cannot be
            // averaged in. The neighbour in range supplies the start value alone; with neither in
            // range the projection starts unseeded.
            const bool a_in = st[k - 1].in_range, b_in = st[k].in_range;
            if (a_in && !b_in) mid.uvs[0] = st[k - 1].uvs[0], mid.uvs[1] = st[k - 1].uvs[1];
            if (b_in && !a_in) mid.uvs[0] = st[k].uvs[0], mid.uvs[1] = st[k].uvs[1];
            seed = a_in || b_in;
        }
        int valid = 1;
        if (find_target(c, STAGE_MID, mpt, &mid, seed, tgt, &valid) != 0) return -1;
        int j = 1;
        while (j < m && !(v[j] > t)) j++;
        if (j >= m) j = m - 1;
        if (c.kind == MK_PSURF && valid && (mid.param < c.t0 || mid.param > c.t1)) {
            // The widening margin: knots only at the first two levels, the result unchanged.
            const double e = dist3(mpt, tgt);
            if (e > c.tol && level < 3) {
                // Samples in the same span add up here, instead of the largest request winning as
                // it does below: two samples just over tolerance give 2 knots, two beyond 100
                // times the tolerance give 8.
                const int n = e > c.tol * 100 ? 4 : 1;
                if (counts[j] < 2 * n) counts[j] += n;
            }
            continue;
        }
        if (!valid) {
            // No target for this sample: it counts as not met.
            if (c.kind == MK_PSURF && mid.in_range) {
                result = -1;
                if (counts[j] < 1) counts[j] = 1;
            }
            continue;
        }
        const double e = dist3(mpt, tgt);
        if (e > c.tol) {
            result = -1;
            const int n = ladder_count(curve_ladder, e, c.tol);
            if (n > counts[j]) {
                counts[j] = n;
                // The neighbouring spans get one knot as well, so that refinement does not stop
                // abruptly at the bad span. The first and the last span get none in this way.
                if (j > 2 && counts[j - 1] == 0) counts[j - 1] = 1;
                if (j < m - 2 && counts[j + 1] == 0) counts[j + 1] = 1;
            }
        }
    }
    std::vector<double> added;
    const double dlim = 1e-6 * (v[m - 1] - v[0]);
    for (int j = 1; j < m; j++) {
        int cnt = counts[j];
        if (cnt <= 0) continue;
        const double len = v[j] - v[j - 1];
        // Keeps the pair and intersection fits from splitting spans without end: a span of 3.5 x
        // dlim that wants 5 knots gets 3, and one no longer than dlim gets none. This can leave no
        // knots to add while result is -1.
        if ((c.kind == MK_PAIR || c.kind == MK_INTERSECTION) && len / (cnt + 1) < dlim) cnt = len > dlim ? (int)(len / dlim) : 0;
        // The knots divide the span evenly: three in a span from 0 to 1 fall at .25, .5 and .75.
        for (int i = 1; i <= cnt; i++) added.push_back(v[j - 1] + i * len / (cnt + 1));
    }
    if (added.empty()) return finish_level(c, ncp, degree, knots, points, weights, rational, level, result);
    const int nn = (int)added.size();
    // Refinement goes on freely below level 6, and up to level 9 only while the new knots number
    // fewer than half the distinct ones. When it stops here finish_level is not reached, so
    // neither the pcurve nor the psurface receives the points.
    if (!(level < 6 || (nn < m / 2 && level < 10))) return result;
    std::vector<double> pts((size_t)(ncp + nn) * 3), wts((size_t)(ncp + nn), 1.0), kns((size_t)(nk + nn + 1));
    std::memcpy(pts.data(), points, sizeof(double) * 3 * (size_t)ncp);
    if (rational) std::memcpy(wts.data(), weights, sizeof(double) * (size_t)ncp);
    std::memcpy(kns.data(), knots, sizeof(double) * (size_t)nk);
    int n = ncp;
    // Knot insertion keeps the curve's shape and adds one control point per knot, so the next
    // level starts from the curve reached here.
    for (double t : added) insert_bspline_knot(pts.data(), &n, p, kns.data(), rational, wts.data(), 3, t, 1);
    // The curve fit refines on its own chain, which writes the pcurve when no knot is added.
    if (c.kind == MK_CURVE)
        return massage_refined_pcurve_to_curve(c.gco, c.curve_id, c.pc, c.tol, n, degree, kns.data(), pts.data(),
                                               wts.data(), rational, level);
    return run_level(c, n, degree, kns.data(), pts.data(), wts.data(), rational, level);
}

} // namespace

// Fits the points to the curve first. If that needs no new knots, the surface pair fit follows
// with surf1, surf2 and mode; once knots are added, the refined chain takes over without the
// surfaces and writes the pcurve itself.
int massage_pcurve_to_curve(gco_data* gco, int curve_id, int surf1, int surf2, pcurve* pc, double tol, int ncp,
                            int degree, double* knots, double* points, double* weights, int rational, int level, int mode)
{
    massage_ctx c;
    c.kind = MK_CURVE;
    c.gco = gco;
    c.curve_id = curve_id;
    c.surf1 = surf1;
    c.surf2 = surf2;
    c.mode = mode;
    c.pc = pc;
    c.tol = tol;
    return run_level(c, ncp, degree, knots, points, weights, rational, level);
}

// Entered with the level already reached, so its refinements count against the same limit as the
// levels before it.
int massage_refined_pcurve_to_curve(gco_data* gco, int curve_id, pcurve* pc, double tol, int ncp, int degree,
                                    double* knots, double* points, double* weights, int rational, int level)
{
    massage_ctx c;
    c.kind = MK_REFINED_CURVE;
    c.gco = gco;
    c.curve_id = curve_id;
    c.pc = pc;
    c.tol = tol;
    return run_level(c, ncp, degree, knots, points, weights, rational, level);
}

// Also the second stage of the curve fit, which passes its level on. With surf1 negative the
// points stay and are just written; with only surf2 negative they go to the foot on surf1.
int massage_pcurve_to_surface_pair(gco_data* gco, int surf1, int surf2, pcurve* pc, double tol, int ncp, int degree,
                                   double* knots, double* points, double* weights, int rational, int level, int mode)
{
    massage_ctx c;
    c.kind = MK_PAIR;
    c.gco = gco;
    c.surf1 = surf1;
    c.surf2 = surf2;
    c.mode = mode;
    c.pc = pc;
    c.tol = tol;
    return run_level(c, ncp, degree, knots, points, weights, rational, level);
}

int massage_pcurve_to_intersection(gco_data* gco, int surf1, int surf2, pcurve* pc, double tol, int ncp, int degree,
                                   double* knots, double* points, double* weights, int rational, int level)
{
    massage_ctx c;
    c.kind = MK_INTERSECTION;
    c.gco = gco;
    c.surf1 = surf1;
    c.surf2 = surf2;
    c.pc = pc;
    c.tol = tol;
    const int r = run_level(c, ncp, degree, knots, points, weights, rational, level);
    // Done here as well because a fit that fails or runs out of levels never reaches write_pcurve,
    // which frees this data otherwise.
    if (pc && pc->aux) free_pcurve_aux(&pc->aux);
    return r;
}

int massage_psurf_boundary_to_curve(gco_data* gco, psurface* ps, int side, pcurve* target, double tol, int ncp,
                                    int degree, double* knots, double* points, double* weights, int rational, int level)
{
    if (!ps || !target || side < 1 || side > 4) return -1;
    massage_ctx c;
    c.kind = MK_PSURF;
    c.gco = gco;
    c.ps = ps;
    c.side = side;
    c.target = target;
    c.tol = tol;
    c.marked = (target->proj_mark == 1012 && target->proj_surf >= 0) ? target->proj_surf : -1;
    get_pcurve_extents(target, &c.t0, &c.t1);
    // Widens the target's range by a twentieth at each end: 0 to 2 becomes -0.1 to 2.1. Boundary
    // points in this margin still get a target, but a miss there does not make the fit fail.
    c.lo = 1.05 * c.t0 - 0.05 * c.t1;
    c.hi = 1.05 * c.t1 - 0.05 * c.t0;
    const double ends[2] = {0.0, 1.0};
    // For each end the position comes first and then the first derivative. Both are needed before
    // run_level, since extrapolated_param reads them.
    double pd[12];
    if (eval_pcurve_nurbs_points_derivs(target, 2, ends, 1, pd) != 0) return -1;
    copy3(pd, c.p0);
    copy3(pd + 3, c.d0);
    copy3(pd + 6, c.p1);
    copy3(pd + 9, c.d1);
    return run_level(c, ncp, degree, knots, points, weights, rational, level);
}
