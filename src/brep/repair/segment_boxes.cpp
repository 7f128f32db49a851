// Segment boxes of edge curves and the closest-approach search between their pieces.
#include "brep/repair/segment_boxes.h"

#include "brep/fitting/bcurve_newton.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pcurves with more sample breaks than this are cut coarser.
const int SEGMENT_MAX_BREAKS = 200;
// Pieces per millimetre of polyline in the coarse cut.
const double SEGMENT_PIECES_PER_MM = 8;
// Number of equal parameter parts into which a piece is cut when its box first meets another.
const int SEGMENT_CHILDREN = 5;
// Limit of the bracketing search; a pair still undecided after that many steps gives no result.
const int SEGMENT_SEARCH_STEPS = 20;
// Plain regula falsi steps that decide a crossing once the foot has settled.
const int SEGMENT_CROSSING_STEPS = 3;

double seg_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Left squared so that comparisons need no root; callers compare it with squared tolerances or
// take the root themselves.
double seg_dist2(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Points and derivatives (6 doubles each) of the list's curve at native parameters.
int seg_eval(const segment_box_list* l, int count, const double* params, double* out)
{
    switch (l->curve_type) {
    case GCO_CONIC: return eval_conic_points_derivs((const conic*)l->curve, count, params, 0, out);
    case GCO_STRING: return eval_string_points_derivs((const string*)l->curve, count, params, 0, out);
    case GCO_PCURVE: return eval_pcurve_points_derivs((pcurve*)l->curve, count, params, 0, out);
    default: return -1;
    }
}

// The piece's box: the control polygon of the cubic Hermite arc through its ends (strings: the
// chord).
void seg_fill_box(segment_box& p, int curve_type)
{
    // The inner control points lie a third of the parameter length along the end derivatives. With
    // h = 3, both ends at 0 and derivatives 2 and -2, both come to 2 and the box reaches from 0 to
    // 2, although the ends alone would give no extent.
    const double h = p.t1 - p.t0;
    for (int k = 0; k < 3; ++k) {
        double lo = std::min(p.start[k], p.end[k]), hi = std::max(p.start[k], p.end[k]);
        if (curve_type != GCO_STRING) {
            const double c0 = p.start[k] + h / 3 * p.start[3 + k], c1 = p.end[k] - h / 3 * p.end[3 + k];
            lo = std::min(lo, std::min(c0, c1));
            hi = std::max(hi, std::max(c0, c1));
        }
        // Layout of the box: the three minima, then the three maxima.
        p.box[k] = lo;
        p.box[3 + k] = hi;
    }
}

segment_box_list* seg_new_list(void* curve, int curve_type, int count)
{
    // Zeroed memory makes children and result null from the start, so a list can be freed at any
    // stage of being filled.
    segment_box_list* l = (segment_box_list*)std::calloc(1, sizeof(segment_box_list));
    if (l == nullptr) return nullptr;
    // Room for at least one piece is requested, because a request for zero bytes may return null
    // and would look like a failure.
    l->pieces = (segment_box*)std::calloc((size_t)std::max(count, 1), sizeof(segment_box));
    if (l->pieces == nullptr) {
        std::free(l);
        return nullptr;
    }
    // The list only refers to the curve. The curve must outlive it and is not released with it.
    l->curve = curve;
    l->curve_type = curve_type;
    l->count = count;
    return l;
}

void seg_init_piece(segment_box& p, int level, double t0, double t1, int span)
{
    // Pieces built from the curve have level 1 and their children level 2; the pair search depends
    // on this. A span of -1 means none has been determined.
    p.level = level;
    p.t0 = t0;
    p.t1 = t1;
    p.knot_span = span;
    p.children = nullptr;
    p.result = nullptr;
}

// Projection of p onto the list's curve with tolerance tol; a pcurve by Newton steps from
// parameter `start`.
int seg_project(const segment_box_list* l, const double* p, double tol, double start, double* foot, double* u,
                double* d)
{
    if (l->curve_type == GCO_PCURVE) {
        *u = start;
        // The Newton steps begin at start, so on a pcurve with several near feet the start value
        // influences which one is found. Other curve types ignore it.
        return invert_point_on_bcurve_newton((pcurve*)l->curve, p, 1, tol, foot, u, d);
    }
    return invert_point_on_curve_tol(l->curve, l->curve_type, p, tol, foot, u, d);
}

// Clamps parameter u into [ib[0], ib[1]] and re-evaluates the foot and distance there.
int seg_clamp(const segment_box_list* l, const double* ib, const double* p, double* u, double* foot, double* d)
{
    double t;
    // A parameter already inside the interval leaves foot and distance untouched; otherwise the
    // nearer interval end takes over.
    if (*u < ib[0]) t = ib[0];
    else if (*u > ib[1]) t = ib[1];
    else return 0;
    double pd[6];
    if (seg_eval(l, 1, &t, pd) != 0) return -1;
    *u = t;
    // Only the position is copied; the derivative in the last three values is not needed for a
    // foot.
    std::memcpy(foot, pd, 3 * sizeof(double));
    *d = std::sqrt(seg_dist2(foot, p));
    return 0;
}

} // namespace

int build_edge_segment_boxes(void* curve, int curve_type, segment_box_list** out)
{
    if (out == nullptr) return -1;
    *out = nullptr;
    if (curve == nullptr) return -1;
    segment_box_list* l = nullptr;
    if (curve_type == GCO_CONIC) {
        const conic* c = (const conic*)curve;
        // Each piece sweeps less than one radian: a quarter turn gives (int)2.57 = 2 pieces, a
        // full turn 7. The lower bound of 1 covers an end angle below the start angle.
        const int n = std::max((int)(1 + c->end_angle - c->start_angle), 1);
        l = seg_new_list(curve, curve_type, n);
        if (l == nullptr) return -1;
        std::vector<double> t((size_t)n + 1), pd(6 * ((size_t)n + 1));
        for (int i = 0; i <= n; ++i) t[(size_t)i] = c->start_angle + (c->end_angle - c->start_angle) * i / n;
        if (seg_eval(l, n + 1, t.data(), pd.data()) != 0) {
            free_edge_segment_boxes(&l);
            return -1;
        }
        for (int i = 0; i < n; ++i) {
            segment_box& p = l->pieces[i];
            seg_init_piece(p, 1, t[(size_t)i], t[(size_t)i + 1], -1);
            std::memcpy(p.start, &pd[6 * (size_t)i], sizeof p.start);
            // The end of one piece and the start of the next come from the same evaluated point,
            // so there is no gap between them.
            std::memcpy(p.end, &pd[6 * ((size_t)i + 1)], sizeof p.end);
            seg_fill_box(p, curve_type);
        }
    } else if (curve_type == GCO_STRING) {
        const string* s = (const string*)curve;
        // Only the first section is used, and it needs two points to have a segment at all.
        if (s->nsections < 1 || s->sections == nullptr || s->sections[0].npoints < 2) return -1;
        const int m = s->sections[0].npoints;
        l = seg_new_list(curve, curve_type, m - 1);
        if (l == nullptr) return -1;
        std::vector<double> t((size_t)m), pd(6 * (size_t)m);
        // A string's parameter is its point index, so segment i runs from i to i + 1 and m points
        // give m - 1 pieces.
        for (int i = 0; i < m; ++i) t[(size_t)i] = i;
        eval_string_points_derivs(s, m, t.data(), 0, pd.data());
        for (int i = 0; i + 1 < m; ++i) {
            segment_box& p = l->pieces[i];
            seg_init_piece(p, 1, i, i + 1, -1);
            std::memcpy(p.start, &pd[6 * (size_t)i], sizeof p.start);
            // The derivative of a straight piece is its own segment's, at both ends.
            std::memcpy(p.end, &pd[6 * ((size_t)i + 1)], 3 * sizeof(double));
            std::memcpy(p.end + 3, p.start + 3, 3 * sizeof(double));
            seg_fill_box(p, curve_type);
        }
    } else if (curve_type == GCO_PCURVE) {
        pcurve* c = (pcurve*)curve;
        // Pieces are cut at the samples cached on the pcurve; the cache is built here if it is
        // absent or too small, which changes the curve's aux data.
        if ((c->aux == nullptr || c->aux->nsamples < 2) && build_pcurve_sample_cache(c) != 0) return -1;
        if (c->aux == nullptr || c->aux->nsamples < 2) return -1;
        const int breaks = c->aux->nsamples;
        const double* tp = c->aux->params;
        const double* sp = c->aux->samples;
        std::vector<int> starts;
        int step = 1;
        // With few breaks, each interval between neighbouring samples becomes one piece.
        if (breaks <= SEGMENT_MAX_BREAKS) {
            for (int s = 0; s + 1 < breaks; ++s) starts.push_back(s);
        } else {
            double length = 0;
            // Sum of the chords between samples, which stands in for the curve's length.
            for (int s = 1; s < breaks; ++s) length += std::sqrt(seg_dist2(sp + 6 * (s - 1), sp + 6 * s));
            const int b = std::max((int)(length * units_factor * SEGMENT_PIECES_PER_MM), 1);
            // Number of sample intervals joined into one piece, at least 2. With 401 samples and a
            // length of 10 mm, b is 80 and step is 400 / 80 = 5, which gives 80 pieces.
            step = std::max((breaks - 1) / b, 2);
            for (int s = 0; s < breaks - 1; s += step) starts.push_back(s);
        }
        l = seg_new_list(curve, curve_type, (int)starts.size());
        if (l == nullptr) return -1;
        for (size_t i = 0; i < starts.size(); ++i) {
            // The last piece may be shorter: it ends at the final sample if step would lead past
            // it.
            const int s0 = starts[i], s1 = std::min(s0 + step, breaks - 1);
            segment_box& p = l->pieces[i];
            seg_init_piece(p, 1, tp[s0], tp[s1], -1);
            // A cached sample holds a point and its derivative, six values, so the ends of a piece
            // need no evaluation.
            std::memcpy(p.start, sp + 6 * s0, sizeof p.start);
            std::memcpy(p.end, sp + 6 * s1, sizeof p.end);
            seg_fill_box(p, curve_type);
        }
    } else {
        return -1;
    }
    *out = l;
    return 0;
}

void free_edge_segment_boxes(segment_box_list** list)
{
    if (list == nullptr || *list == nullptr) return;
    segment_box_list* l = *list;
    for (int i = 0; i < l->count; ++i) {
        // Children form a list of their own, so this call goes down the levels; null children
        // return at once.
        free_edge_segment_boxes(&l->pieces[i].children);
        std::free(l->pieces[i].result);
    }
    std::free(l->pieces);
    std::free(l);
    *list = nullptr;
}

int segment_boxes_overlap(const segment_box* s, const segment_box* t, const double* ia, const double* ib, double tol)
{
    // The boxes may be up to tol apart on each axis: a maximum of 1.0 and a minimum of 1.05 still
    // meet at tol = 0.1.
    for (int k = 0; k < 3; ++k)
        if (s->box[k] > t->box[3 + k] + tol || t->box[k] - tol > s->box[3 + k]) return 0;
    // Pieces outside the wanted parameter intervals are ruled out too. Both intervals must be
    // ascending, and ranges that merely touch still pass.
    if (ia[0] > s->t1 || s->t0 > ia[1]) return 0;
    if (ib[0] > t->t1 || t->t0 > ib[1]) return 0;
    return 1;
}

int subdivide_segment_box(segment_box_list* list, int index)
{
    segment_box& p = list->pieces[index];
    // A piece is cut once and keeps its children, so later comparisons with other pieces reuse
    // them.
    if (p.children != nullptr) return 0;
    segment_box_list* kids = seg_new_list(list->curve, list->curve_type, SEGMENT_CHILDREN);
    if (kids == nullptr) return -1;
    double t[SEGMENT_CHILDREN + 1], pd[6 * (SEGMENT_CHILDREN + 1)];
    for (int i = 0; i <= SEGMENT_CHILDREN; ++i) t[i] = p.t0 + (p.t1 - p.t0) * i / SEGMENT_CHILDREN;
    // Sets the last parameter exactly, so rounding in the formula cannot leave the children short
    // of the parent's end.
    t[SEGMENT_CHILDREN] = p.t1;
    int rc;
    pcurve* pc = list->curve_type == GCO_PCURVE ? (pcurve*)list->curve : nullptr;
    int span = p.knot_span;
    if (pc != nullptr && pc->form == 'n') {
        // Spans are searched per parameter (a coarse piece may cross knots); the span at the
        // second parameter is kept on the piece.
        int hints[SEGMENT_CHILDREN + 1];
        rc = eval_pcurve_derivs_at_params(pc, SEGMENT_CHILDREN + 1, t, 0, hints, 0, pd);
        if (rc == 0) span = hints[1];
    } else {
        rc = seg_eval(list, SEGMENT_CHILDREN + 1, t, pd);
    }
    // On failure the piece has not been touched yet and may be tried again.
    if (rc != 0) {
        free_edge_segment_boxes(&kids);
        return -1;
    }
    p.knot_span = span;
    for (int i = 0; i < SEGMENT_CHILDREN; ++i) {
        segment_box& c = kids->pieces[i];
        seg_init_piece(c, p.level + 1, t[i], t[i + 1], span);
        std::memcpy(c.start, pd + 6 * i, sizeof c.start);
        std::memcpy(c.end, pd + 6 * (i + 1), sizeof c.end);
        // At a string's corner the evaluated derivative may belong to the neighbouring segment, so
        // the child keeps that of its start.
        if (list->curve_type == GCO_STRING) std::memcpy(c.end + 3, c.start + 3, 3 * sizeof(double));
        seg_fill_box(c, list->curve_type);
    }
    // The parent's box is replaced by the union of its children's boxes, which rest on more
    // evaluated points. Later overlap tests use this new box.
    for (int k = 0; k < 3; ++k) {
        p.box[k] = kids->pieces[0].box[k];
        p.box[3 + k] = kids->pieces[0].box[3 + k];
        for (int i = 1; i < SEGMENT_CHILDREN; ++i) {
            p.box[k] = std::min(p.box[k], kids->pieces[i].box[k]);
            p.box[3 + k] = std::max(p.box[3 + k], kids->pieces[i].box[3 + k]);
        }
    }
    // Attached only after all children are filled, so non-null children are complete ones.
    p.children = kids;
    return 0;
}

int segment_boxes_may_approach(const segment_box_list* a, int ia, const segment_box_list* b, int ib)
{
    const segment_box& pa = a->pieces[ia];
    const segment_box& pb = b->pieces[ib];
    const double *P0 = pa.start, *P1 = pa.end, *T0 = pa.start + 3, *T1 = pa.end + 3;
    const double *Q0 = pb.start, *Q1 = pb.end, *U0 = pb.start + 3, *U1 = pb.end + 3;
    auto diff_dot = [](const double* x, const double* y, const double* d) {
        return (x[0] - y[0]) * d[0] + (x[1] - y[1]) * d[1] + (x[2] - y[2]) * d[2];
    };
    auto same_sign = [](double v0, double v1, double v2, double v3) {
        // Strict on purpose: a zero product means an end lies level with the other piece's end,
        // and then the pair must not be ruled out.
        return (v0 > 0 && v1 > 0 && v2 > 0 && v3 > 0) || (v0 < 0 && v1 < 0 && v2 < 0 && v3 < 0);
    };
    // Tests whether both ends of A lie on the same side of the planes across B's two ends. For B
    // from x = 0 to 1 and A from 3 to 4, both heading along x, the products are 3, 2, 4 and 3: A
    // lies wholly past B.
    const bool b_side = same_sign(diff_dot(P0, Q0, U0), diff_dot(P0, Q1, U1), diff_dot(P1, Q0, U0), diff_dot(P1, Q1, U1));
    const bool a_side = same_sign(diff_dot(Q0, P0, T0), diff_dot(Q0, P1, T1), diff_dot(Q1, P0, T0), diff_dot(Q1, P1, T1));
    // The pair is dropped only if each piece lies past the other; one side alone is not enough.
    return (b_side && a_side) ? 0 : 1;
}

// Walks along piece A and watches the product of A's tangent with the vector to the foot on B.
// While it is positive the distance shrinks, so a change from plus to minus brackets the closest
// approach. The result is -1 only if an evaluation or projection fails; finding nothing is 0 with
// kind 0, and the other outputs then stay unset.
int intersect_segment_boxes(segment_box_list* a, int pa, segment_box_list* b, int pb, const double* ia,
                            const double* ib, double tol, double* t_a, double* t_b, double* point_a,
                            double* point_b, double* width, int* kind)
{
    *kind = 0;
    if (segment_boxes_may_approach(a, pa, b, pb) == 0) return 0;
    const segment_box& sa = a->pieces[pa];
    const segment_box& sb = b->pieces[pb];
    // Projections are far finer than tol, so their error hardly affects the comparisons with tol.
    const double e = 1e-5 * tol;
    // Ranges that only touch, which the overlap test lets through, give no result here.
    if (ia[0] >= sa.t1 || sa.t0 >= ia[1]) return 0;
    // Kind 1 is a crossing, with a distance of practically zero; kind 2 is an approach within
    // tolerance; kind 3 is one at the end of the A piece while the curves are still closing.
    auto answer = [&](int k, double s, double u, const double* p, const double* f, double w) {
        *kind = k;
        *t_a = s;
        *t_b = u;
        std::memcpy(point_a, p, 3 * sizeof(double));
        std::memcpy(point_b, f, 3 * sizeof(double));
        *width = w;
        return 0;
    };
    const double b_mid = .5 * (sb.t0 + sb.t1);
    // Start of the piece within interval A.
    const double s0 = std::max(sa.t0, ia[0]);
    double p0[6];
    // If the interval does not cut the piece, its stored end is reused. For strings this also
    // keeps the derivative of the piece's own segment.
    if (ia[0] <= sa.t0) std::memcpy(p0, sa.start, sizeof p0);
    else if (seg_eval(a, 1, &s0, p0) != 0) return -1;
    double f0[3], u = 0, d = 0;
    if (seg_project(b, p0, e, b_mid, f0, &u, &d) != 0) return -1;
    // A foot within tolerance and inside interval B settles the pair at once, even if the curves
    // come closer further on.
    if (d < tol && ib[0] <= u && u <= ib[1]) return answer(d < 1e-13 ? 1 : 2, s0, u, p0, f0, d);
    const double fp[3] = {f0[0] - p0[0], f0[1] - p0[1], f0[2] - p0[2]};
    // Taken before the clamp below, because a foot moved to the interval's end would no longer be
    // perpendicular to B and could change the sign.
    double D = seg_dot(fp, p0 + 3);
    if (D < 0) return 0;   // B lies behind
    if (seg_clamp(b, ib, p0, &u, f0, &d) != 0) return -1;
    if (d < 1e-13) return answer(1, s0, u, p0, f0, d);
    // End of the piece within interval A.
    const double s1 = std::min(sa.t1, ia[1]);
    double p1[6];
    if (ia[1] >= sa.t1) std::memcpy(p1, sa.end, sizeof p1);
    else if (seg_eval(a, 1, &s1, p1) != 0) return -1;
    double f1[3], u1 = 0, d1 = 0;
    if (seg_project(b, p1, e, b_mid, f1, &u1, &d1) != 0) return -1;
    const double fq[3] = {f1[0] - p1[0], f1[1] - p1[1], f1[2] - p1[2]};
    // The same product at the far end, again from the unclamped foot.
    double Q = seg_dot(fq, p1 + 3);
    if (seg_clamp(b, ib, p1, &u1, f1, &d1) != 0) return -1;
    if (d1 < 1e-13) return answer(1, s1, u1, p1, f1, d1);
    // Still closing at the far end, or level at both ends as with parallel lines: the far end then
    // stands for the piece, and no search inside is needed.
    if (Q > 0 || (Q == 0 && D == 0)) {
        if (d1 < tol) return answer(3, s1, u1, p1, f1, d1);
        return 0;
    }
    // The closest approach lies inside the piece.
    if ((sb.t1 < u && sb.t1 < u1) || (sb.t0 > u && sb.t0 > u1)) return 0;
    // S and R bracket the sign change, with D the product at S and Q the one at R. u_lo and u_hi
    // are the feet on B there, and their middle starts the next projection.
    double S = sa.t0, R = sa.t1, u_lo = u, u_hi = u1;
    double prev_foot[3] = {f1[0], f1[1], f1[2]};
    for (int step = 1; step <= SEGMENT_SEARCH_STEPS; ++step) {
        // Three quarters regula falsi and one quarter midpoint, so the bracket does not stick to
        // one end. For S = 0, R = 1, D = 3, Q = -1 this gives .75 * .75 + .25 * .5 = .6875. D - Q
        // cannot be zero, as D is not negative, Q is not positive and both being zero was dealt
        // with above.
        const double s = .75 * (S + D / (D - Q) * (R - S)) + .25 * (S + R) / 2;
        double p[6], f[3], us = 0, w = 0;
        if (seg_eval(a, 1, &s, p) != 0) return -1;
        if (seg_project(b, p, e, .5 * (u_lo + u_hi), f, &us, &w) != 0) return -1;
        if (seg_clamp(b, ib, p, &us, f, &w) != 0) return -1;
        // Inside the piece a crossing is accepted at 1e-8, wider than the 1e-13 at the ends, since
        // the search only closes in on it.
        if (w < 1e-8) return answer(1, s, us, p, f, w);
        const double fg[3] = {f[0] - p[0], f[1] - p[1], f[2] - p[2]};
        const double g = seg_dot(fg, p + 3);
        // The foot is still ahead, so the closest approach lies beyond s and the lower end of the
        // bracket moves up.
        if (g > 0) {
            S = s;
            D = g;
            u_lo = us;
        } else if (g < 0) {
            R = s;
            Q = g;
            u_hi = us;
        } else {
            // The product is exactly zero, so s is the closest approach itself and the distance
            // decides.
            if (w <= tol) return answer(2, s, us, p, f, w);
            return 0;
        }
        // The first three steps are never judged by distance or foot movement, because the bracket
        // is still wide then. From the seventh step on, a distance above tol ends the search.
        if (step >= 4) {
            if (step > 6 && w > tol) return 0;
            // Settled means the foot moved by less than a hundredth of tol, as the comparison is
            // between squares.
            if (seg_dist2(f, prev_foot) < 1e-4 * tol * tol) {
                if (w > tol) return 0;
                // The foot has settled (it does not move at all on a straight B), but the blended
                // step leaves the point on A short of a crossing: a few plain regula falsi steps
                // on the bracket decide between a crossing and a closest approach.
                double best_s = s, best_u = us, best_w = w, best_p[3] = {p[0], p[1], p[2]}, best_f[3] = {f[0], f[1], f[2]};
                for (int k = 0; k < SEGMENT_CROSSING_STEPS && D != Q; ++k) {
                    const double r = S + D / (D - Q) * (R - S);
                    double pr[6], fr[3], ur = 0, wr = 0;
                    // A failure in these extra steps is no error: the best point found so far is
                    // still reported.
                    if (seg_eval(a, 1, &r, pr) != 0 || seg_project(b, pr, e, .5 * (u_lo + u_hi), fr, &ur, &wr) != 0 ||
                        seg_clamp(b, ib, pr, &ur, fr, &wr) != 0)
                        break;
                    if (wr < 1e-8) return answer(1, r, ur, pr, fr, wr);
                    // Keeps the nearest point seen, since a later step need not be closer than an
                    // earlier one.
                    if (wr < best_w) {
                        best_s = r, best_u = ur, best_w = wr;
                        std::memcpy(best_p, pr, sizeof best_p);
                        std::memcpy(best_f, fr, sizeof best_f);
                    }
                    const double fgr[3] = {fr[0] - pr[0], fr[1] - pr[1], fr[2] - pr[2]};
                    const double gr = seg_dot(fgr, pr + 3);
                    if (gr > 0) S = r, D = gr;
                    else if (gr < 0) R = r, Q = gr;
                    else break;
                }
                return answer(2, best_s, best_u, best_p, best_f, best_w);
            }
        }
        std::memcpy(prev_foot, f, sizeof prev_foot);
    }
    return 0;
}

int intersect_segment_box_with_list(segment_box_list* a, int index, segment_box_list* b, const double* ia,
                                    const double* ib, double tol)
{
    segment_box& pa = a->pieces[index];
    // A piece holds at most one result, and the first one found ends its search.
    if (pa.result != nullptr) return 0;
    for (int i = 0; i < b->count && pa.result == nullptr; ++i) {
        segment_box& pb = b->pieces[i];
        if (!segment_boxes_overlap(&pa, &pb, ia, ib, tol)) continue;
        // Level 1 pieces are cut only when their boxes meet, so pieces far from everything cost no
        // evaluations.
        if (pa.level == 1 && subdivide_segment_box(a, index) != 0) return -1;
        if (pb.level == 1 && subdivide_segment_box(b, i) != 0) return -1;
        if (pa.children != nullptr && pb.children != nullptr) {
            // Results from this call are stored on the children. The level 1 piece itself stays
            // without one, so its loop goes on through the rest of b.
            if (intersect_segment_box_lists(pa.children, pb.children, ia, ib, tol) != 0) return -1;
        } else if (pa.level == 2 && pb.level == 2) {
            double ta = 0, tb = 0, qa[3], qb[3], w = 0;
            int kind = 0;
            // A pair that cannot be evaluated is passed over and the remaining pieces are still
            // tried.
            if (intersect_segment_boxes(a, index, b, i, ia, ib, tol, &ta, &tb, qa, qb, &w, &kind) != 0) continue;
            if (kind < 1 || kind > 3) continue;
            // The found parameters may miss the intervals by 1e-6 to allow for rounding.
            if (ta < ia[0] - 1e-6 || ta > ia[1] + 1e-6 || tb < ib[0] - 1e-6 || tb > ib[1] + 1e-6) continue;
            segment_result* r = (segment_result*)std::calloc(1, sizeof(segment_result));
            if (r == nullptr) return -1;
            r->kind = kind;
            std::memcpy(r->point_a, qa, sizeof qa);
            std::memcpy(r->point_b, qb, sizeof qb);
            r->width = w;
            r->reported = -1;
            r->t_a = ta;
            r->t_b = tb;
            // The piece now owns the result, which is freed together with its list.
            pa.result = r;
        }
    }
    return 0;
}

int intersect_segment_box_lists(segment_box_list* a, segment_box_list* b, const double* ia, const double* ib,
                                double tol)
{
    if (a == nullptr || b == nullptr) return -1;
    int rc = 0;
    for (int i = 0; i < a->count; ++i) {
        if (a->pieces[i].result != nullptr) continue;
        // A failure is remembered but does not stop the loop, so the other pieces still get their
        // results even when -1 is returned.
        if (intersect_segment_box_with_list(a, i, b, ia, ib, tol) != 0) rc = -1;
    }
    return rc;
}

int eval_segment_curve(const segment_box_list* list, double t, double* out)
{
    if (list == nullptr) return -1;
    // out receives six values, the point and then the derivative, at a native parameter of the
    // curve.
    return seg_eval(list, 1, &t, out);
}

int project_to_segment_curve(const segment_box_list* list, const double* p, double tol, double* foot, double* param,
                             double* dist)
{
    if (list == nullptr) return -1;
    // Takes no start value, so unlike the search above a pcurve also goes through the general
    // inversion here. The foot is not limited to any interval.
    return invert_point_on_curve_tol(list->curve, list->curve_type, p, tol, foot, param, dist);
}
