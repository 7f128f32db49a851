// Start parameters of B-spline surface inversion: the guess from the cached iso curves and
// the guess from the control net of (nearly) bilinear surfaces.
#include "geom/eval/inversion/psurface_inversion_start.h"

#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/psurface_sample_cache.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/inversion/psurface_inversion_eval.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <cmath>
#include <vector>

namespace {

// A guess within 0.05 mm ends the refinement.
const double GOOD_GUESS_MM = 0.05;
const double MIN_UNITS_FACTOR = 0.001;
// Tolerance of the projections on iso curves.
const double ISO_PROJECTION_TOL = 1e-4;
// Curve parameters are accepted up to 1 % of the knot range beyond either end.
const double WINDOW_FRACTION = 0.01;
// Start value of the best and alternative distances, and the level below which a distance
// counts as found.
const double NO_DISTANCE = 100000.0;
const double FOUND_DISTANCE = 90000.0;
const int REFINE_CYCLES = 3;
// Net guess: squared distance start and acceptance level (1000 model units), squared segment
// length of a point-like segment, and the margin of the column segments.
const double NET_NONE2 = 1e7;
const double NET_FOUND2 = 1e6;
const double NET_SHORT2 = 1e-9;
const double NET_MARGIN = 0.001;

// Projection of the point on an iso curve.
int project_on_iso_curve(pcurve* c, const double* p, double* foot, double* t, double* d)
{
    return project_point_to_pcurve(c, p, ISO_PROJECTION_TOL, foot, t, d);
}

// Estimate of the point's foot on a cached iso curve from its samples; *span is 0 or more
// when the estimate counts.
int estimate_on_iso_curve(pcurve* c, const double* p, double* foot, double* t, double* d,
                          int* span)
{
    return guess_pcurve_parameter_of_point(c, p, ISO_PROJECTION_TOL, foot, t, d, span);
}

// The guess under construction.
struct iso_guess {
    const double* point;
    psurface* s;
    double win[2][2];      // accepted parameter windows of u and v
    int closed[2];
    double half_range[2];  // half the box range per direction
    double best = NO_DISTANCE, alt = NO_DISTANCE;
    double cand[2] = {0, 0}, alt_cand[2] = {0, 0};
    int source = 0, alt_source = 0;
};

bool in_window(const iso_guess& g, int dir, double t)
{
    return t >= g.win[dir][0] && t <= g.win[dir][1];
}

// One family of cached iso curves: fam 0 constant u (curves along v), 1 constant v.
void scan_family(iso_guess* g, int fam, int count, const double* params, pcurve** curves)
{
    const int other = 1 - fam;
    bool have_prev = false;
    double prev_foot[3] = {0, 0, 0}, prev_iso = 0.0, prev_t = 0.0;
    for (int i = 0; i < count; i++) {
        if (!curves[i])
            continue;
        double foot[3], t, d;
        int span;
        const bool counted = estimate_on_iso_curve(curves[i], g->point, foot, &t, &d, &span) == 0 &&
                             span >= 0;
        if (!counted) {
            have_prev = false;
            continue;
        }
        if (d < g->best && in_window(*g, other, t)) {
            g->best = d;
            g->cand[fam] = params[i];
            g->cand[other] = t;
            g->source = fam + 1;
        } else if (d < g->alt) {
            g->alt = d;
            g->alt_cand[fam] = params[i];
            g->alt_cand[other] = t;
            g->alt_source = fam + 1;
        }
        double keep_foot[3] = {foot[0], foot[1], foot[2]}, keep_t = t;
        if (have_prev) {
            double chord[3], rel[3];
            subtract_points(foot, prev_foot, chord);
            subtract_points(g->point, prev_foot, rel);
            const double A = dot3(chord, chord), B = dot3(rel, chord);
            if (B > 0 && A > B) {
                double lfoot[3], w, ld;
                project_point_to_line(prev_foot, foot, g->point, 3, lfoot, &w, &ld);
                if (w > 0 && w < 1 && ld < g->best) {
                    const double iso = prev_iso + (params[i] - prev_iso) * w;
                    const double along = prev_t + (t - prev_t) * w;
                    if (g->closed[other] && std::fabs(t - prev_t) > g->half_range[other]) {
                        // The two feet lie across the seam: their chord means nothing, the iso
                        // curve between them is asked instead.
                        pcurve* c = nullptr;
                        if (get_nsurface_iso_pcurve(g->s, fam + 1, iso, 0, &c) == 0) {
                            double f2[3], t2, d2;
                            const int rc = project_on_iso_curve(c, g->point, f2, &t2, &d2);
                            if (rc == 0 && in_window(*g, other, t2) && d2 < g->best) {
                                g->best = d2;
                                g->cand[fam] = iso;
                                g->cand[other] = t2;
                            }
                            if (rc == 0) {
                                keep_foot[0] = f2[0];
                                keep_foot[1] = f2[1];
                                keep_foot[2] = f2[2];
                                keep_t = t2;
                            }
                            free_pcurve(&c);
                        }
                    } else {
                        double uv[2], at[3], dd;
                        uv[fam] = iso;
                        uv[other] = along;
                        if (eval_psurface_points(g->s, 1, uv, at) == 0)
                            distance_between_points(at, g->point, &dd);
                        else
                            dd = 10.0 * g->best;
                        if (dd < g->best) {
                            g->best = dd;
                            g->cand[0] = uv[0];
                            g->cand[1] = uv[1];
                            g->source = fam + 1;
                        }
                    }
                }
            }
        }
        have_prev = true;
        prev_foot[0] = keep_foot[0];
        prev_foot[1] = keep_foot[1];
        prev_foot[2] = keep_foot[2];
        prev_iso = params[i];
        prev_t = keep_t;
    }
}

// One refinement cycle from a candidate of source fam + 1 (found on an iso curve of constant
// parameter fam): the point is projected on the iso curve of the other direction through the
// candidate. 1 when the cycles are to go on, else 0.
int refine_once(iso_guess* g, double good)
{
    const int fam = g->source - 1;
    const int other = 1 - fam;
    // The iso curve through the candidate that runs in direction fam: constant `other`.
    pcurve* c = nullptr;
    if (get_nsurface_iso_pcurve(g->s, other + 1, g->cand[other], 0, &c) != 0)
        return 1;
    double foot[3], t, d;
    if (project_on_iso_curve(c, g->point, foot, &t, &d) != 0) {
        free_pcurve(&c);
        return 1;
    }
    int go_on = 0;
    if (d < g->best) {
        const double lo = g->win[fam][0], hi = g->win[fam][1];
        if (t < lo || t > hi) {
            t = t < lo ? lo : hi;
            double at[3];
            if (eval_pcurve(c, 1, &t, 0, at) == 0)
                distance_between_points(at, g->point, &d);
        }
        if (d < g->best && in_window(*g, fam, t)) {
            g->cand[fam] = t;
            g->best = d;
            g->source = other + 1;
            go_on = g->best < good ? 0 : 1;
        }
    }
    free_pcurve(&c);
    if (g->closed[fam]) {
        // Across a seam the other coordinate may have to jump: one cross projection.
        if (get_nsurface_iso_pcurve(g->s, fam + 1, t, 0, &c) == 0) {
            double f2[3], t2, d2;
            if (project_on_iso_curve(c, g->point, f2, &t2, &d2) == 0 && d2 < g->best &&
                in_window(*g, other, t2)) {
                g->cand[fam] = t;
                g->cand[other] = t2;
                g->best = d2;
            }
            free_pcurve(&c);
        }
    }
    return go_on;
}

}   // namespace

int guess_psurface_params_from_iso_samples(const double* point, psurface* s, double* u, double* v,
                                           double* dist)
{
    const double good = units_factor > MIN_UNITS_FACTOR ? GOOD_GUESS_MM / units_factor : GOOD_GUESS_MM;
    if (!s->aux && build_psurface_sample_cache(s) != 0)
        return -1;
    const psurface_aux* aux = s->aux;
    int closed_u = 0, closed_v = 0, degen_u = 0, degen_v = 0;
    double cbox[4], box[4];
    get_psurface_closed_condition(s, &closed_u, &closed_v, cbox);
    get_psurface_degeneracy(s, &degen_u, &degen_v, box);

    iso_guess g;
    g.point = point;
    g.s = s;
    const double* values[2] = {aux->uvalues, aux->vvalues};
    const int counts[2] = {aux->nu, aux->nv};
    for (int d = 0; d < 2; d++) {
        const double first = values[d][0], last = values[d][counts[d] - 1];
        g.win[d][0] = (1 + WINDOW_FRACTION) * first - WINDOW_FRACTION * last;
        g.win[d][1] = (1 + WINDOW_FRACTION) * last - WINDOW_FRACTION * first;
        g.half_range[d] = 0.5 * (box[d + 2] - box[d]);
    }
    g.closed[0] = closed_u;
    g.closed[1] = closed_v;
    const int nsu = aux->nusamples;
    const int nsv = aux->nvsamples;
    scan_family(&g, 0, nsu, aux->usamples, aux->ucurves);
    scan_family(&g, 1, nsv, aux->vsamples, aux->vcurves);
    if (g.best > FOUND_DISTANCE && g.alt < FOUND_DISTANCE) {
        g.best = g.alt;
        g.cand[0] = g.alt_cand[0];
        g.cand[1] = g.alt_cand[1];
        g.source = g.alt_source;
    }
    if (g.source == 0)
        return -1;
    // Keep the guess off a collapsed side, where the iteration has no direction to go.
    const double* samples[2] = {aux->usamples, aux->vsamples};
    const int nsamples[2] = {nsu, nsv};
    const int degen[2] = {degen_u, degen_v};
    for (int d = 0; d < 2; d++) {
        if ((degen[d] & 1) && g.cand[d] < samples[d][0])
            g.cand[d] = samples[d][0];
        else if ((degen[d] & 2) && g.cand[d] > samples[d][nsamples[d] - 1])
            g.cand[d] = samples[d][nsamples[d] - 1];
    }
    for (int cycle = 0; cycle < REFINE_CYCLES; cycle++)
        if (!refine_once(&g, good))
            break;
    *u = g.cand[0];
    *v = g.cand[1];
    *dist = g.best;
    return 0;
}

int guess_psurface_params_from_net(const double* point, psurface* s, double* u, double* v)
{
    const int n = s->ncols, m = s->nrows, du = s->degree_u, dv = s->degree_v;
    inversion_knot_arrays k;
    const bool bilinear = du <= 1 && dv <= 1;
    if (s->rational > 0 || (!bilinear && (n < 3 * du || m < 3 * dv)) ||
        prepare_inversion_knot_arrays(s, &k) != 0) {
        double dist;
        return guess_psurface_params_from_iso_samples(point, s, u, v, &dist);
    }
    const double* ku = k.ku;
    const double* kv = k.kv;
    const double p[3] = {point[0] - s->origin[0], point[1] - s->origin[1], point[2] - s->origin[2]};
    auto pole = [&](int j, int c) { return s->rows[j][c]; };
    // Fraction of p's projection on the segment a -> b; -1 for a point-like segment.
    auto fraction = [&](const double* a, const double* b) {
        double ab[3], ap[3];
        subtract_points(b, a, ab);
        subtract_points(p, a, ap);
        const double l2 = dot3(ab, ab);
        return l2 <= NET_SHORT2 ? -1.0 : dot3(ap, ab) / l2;
    };
    std::vector<int> cu(n * m, -1), cv(n * m, -1);
    std::vector<double> su(n * m, 0.0), sv(n * m, 0.0);
    for (int j = 0; j < m; j++)
        for (int c = 0; c + 1 < n; c++) {
            const double f = fraction(pole(j, c), pole(j, c + 1));
            const int i = j * n + c;
            cu[i] = f < 0 ? 0 : f > 1 ? 2 : 1;
            su[i] = f < 0 ? 0.0 : f > 1 ? 1.0 : f;
        }
    for (int j = 0; j + 1 < m; j++)
        for (int c = 0; c < n; c++) {
            const double f = fraction(pole(j, c), pole(j + 1, c));
            const int i = j * n + c;
            cv[i] = f < -NET_MARGIN ? 0 : f > 1 + NET_MARGIN ? 2 : 1;
            sv[i] = f < 0 ? 0.0 : f > 1 ? 1.0 : f;
        }
    double b = NET_NONE2;
    auto consider = [&](const double* q, double uu, double vv) {
        double d[3];
        subtract_points(q, p, d);
        const double d2 = dot3(d, d);
        if (d2 < b) {
            b = d2;
            *u = uu;
            *v = vv;
        }
    };
    auto along = [](const double* a, const double* bb, double t, double* q) {
        for (int i = 0; i < 3; i++)
            q[i] = a[i] + t * (bb[i] - a[i]);
    };
    auto u_at = [&](int c, double t) { return ku[c] * (1 - t) + ku[c + du] * t; };
    auto v_at = [&](int j, double t) { return kv[j] * (1 - t) + kv[j + dv] * t; };
    double q[3];
    // Inside a cell: the bilinear blend of its four poles.
    for (int j = 0; j + 1 < m; j++)
        for (int c = 0; c + 1 < n; c++) {
            const int i = j * n + c;
            if (!(cu[i] == 1 || cu[i + n] == 1) || !(cv[i] == 1 || cv[i + 1] == 1))
                continue;
            const double w[4] = {(1 - su[i]) * (1 - sv[i]), su[i] * (1 - sv[i + 1]),
                                 (1 - su[i + n]) * sv[i], su[i + n] * sv[i + 1]};
            const double sum = w[0] + w[1] + w[2] + w[3];
            if (sum <= 0.0)
                continue;
            const double* corner[4] = {pole(j, c), pole(j, c + 1), pole(j + 1, c), pole(j + 1, c + 1)};
            for (int x = 0; x < 3; x++)
                q[x] = (w[0] * corner[0][x] + w[1] * corner[1][x] + w[2] * corner[2][x] +
                        w[3] * corner[3][x]) / sum;
            const double s_ = (cu[i] == 1 && cu[i + n] == 1) ? 0.5 * (su[i] + su[i + n])
                              : cu[i] == 1 ? su[i] : su[i + n];
            const double t_ = (cv[i] == 1 && cv[i + 1] == 1) ? 0.5 * (sv[i] + sv[i + 1])
                              : cv[i] == 1 ? sv[i] : sv[i + 1];
            consider(q, u_at(c, s_), v_at(j, t_));
        }
    // On a row between two cells, and on the bottom and top rows.
    for (int j = 0; j + 2 < m; j++)
        for (int c = 0; c + 1 < n; c++) {
            const int i = j * n + c, r = (j + 1) * n + c;
            if (cv[i] == 2 && cv[i + 1] == 2 && cv[r] == 0 && cv[r + 1] == 0 && cu[r] == 1) {
                along(pole(j + 1, c), pole(j + 1, c + 1), su[r], q);
                consider(q, u_at(c, su[r]), 0.5 * (kv[j] + kv[j + dv]));
            }
        }
    for (int c = 0; c + 1 < n; c++) {
        if ((cv[c] == 0 || cv[c + 1] == 0) && cu[c] == 1) {
            along(pole(0, c), pole(0, c + 1), su[c], q);
            consider(q, u_at(c, su[c]), kv[0]);
        }
        const int i = (m - 2) * n + c, r = (m - 1) * n + c;
        if ((cv[i] == 2 || cv[i + 1] == 2) && cu[r] == 1) {
            along(pole(m - 1, c), pole(m - 1, c + 1), su[r], q);
            consider(q, u_at(c, su[r]), kv[m - 1]);
        }
    }
    // On a column between two cells, and on the left and right columns.
    for (int j = 0; j + 1 < m; j++)
        for (int c = 0; c + 2 < n; c++) {
            const int i = j * n + c, r = (j + 1) * n + c;
            if (cu[i] == 2 && cu[r] == 2 && cu[i + 1] == 0 && cu[r + 1] == 0 && cv[i + 1] == 1) {
                along(pole(j, c + 1), pole(j + 1, c + 1), sv[i + 1], q);
                consider(q, 0.5 * (ku[c] + ku[c + du]), v_at(j, sv[i + 1]));
            }
        }
    for (int j = 0; j + 1 < m; j++) {
        const int i = j * n;
        if ((cu[i] == 0 || cu[i + n] == 0) && cv[i] == 1) {
            along(pole(j, 0), pole(j + 1, 0), sv[i], q);
            consider(q, ku[0], v_at(j, sv[i]));
        }
        const int l = j * n + n - 2, r = j * n + n - 1;
        if ((cu[l] == 2 || cu[l + n] == 2) && cv[r] == 1) {
            along(pole(j, n - 1), pole(j + 1, n - 1), sv[r], q);
            consider(q, ku[n - 1], v_at(j, sv[r]));
        }
    }
    // At an interior pole that every segment around it points away from.
    for (int j = 1; j + 1 < m; j++)
        for (int c = 1; c + 1 < n; c++) {
            const int i = j * n + c;
            if (cu[i - 1] == 2 && cv[i - n] == 2 && cu[i] == 0 && cv[i] == 0)
                consider(pole(j, c), 0.5 * (ku[c] + ku[c + du]), 0.5 * (kv[j] + kv[j + dv]));
        }
    // Nothing near the net's cells and edges: the nearest pole.
    if (b > NET_FOUND2) {
        for (int j = 0; j < m; j++)
            for (int c = 0; c < n; c++) {
                const double uu = c < n - 1 ? 0.5 * (ku[c] + ku[c + du]) : 0.5 * (ku[n - 1] + ku[n + du - 2]);
                const double vv = j < m - 1 ? 0.5 * (kv[j] + kv[j + dv]) : 0.5 * (kv[m - 1] + kv[m + dv - 2]);
                consider(pole(j, c), uu, vv);
            }
    }
    return b < NET_FOUND2 ? 0 : -1;
}
