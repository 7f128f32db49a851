// Face boundary self-intersections and minimum widths from the segment box engine.
#include "brep/repair/face_self_intersection.h"

#include "brep/validate/repair_entities.h"
#include "brep/repair/segment_boxes.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Serves twice in find_shared_end_separation: as the number of bisection steps and as the number
// of tries for a usable midpoint within one step. Five full halvings narrow a bracket to 1/32 of
// its width.
const int SELF_BISECTIONS = 5;
// Results this close (fraction of the interval) to a shared end are not reported.
const double SHARED_END_BAND = .02;
// Share of each edge's parameter length left out at a shared vertex that cannot be analysed.
const double SHARED_END_MARGIN = .05;

double fsi_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double fsi_dist(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(fsi_dot(d, d));
}

// Point and derivative at the list's start (side 1) or end (-1), with its parameter.
void fsi_list_end(const segment_box_list* l, int side, const double** pd, double* t)
{
    // The pointer handed out reaches into the list's own piece: three coordinates, then the
    // derivative from index 3 on. The derivative follows increasing parameter at both ends, so at
    // side -1 it points out of the curve and callers must account for the sign.
    if (side > 0) {
        *pd = l->pieces[0].start;
        *t = l->pieces[0].t0;
    } else {
        *pd = l->pieces[l->count - 1].end;
        *t = l->pieces[l->count - 1].t1;
    }
}

// Needs at least one piece, and takes the pieces to be ordered by parameter.
double fsi_range_lo(const segment_box_list* l) { return l->pieces[0].t0; }
double fsi_range_hi(const segment_box_list* l) { return l->pieces[l->count - 1].t1; }

bool fsi_within(double w, const double* iv, double margin)
{
    // The interval may come in either direction, so it is sorted first. The margin is in parameter
    // units, not a fraction.
    const double lo = std::min(iv[0], iv[1]), hi = std::max(iv[0], iv[1]);
    return w >= lo - margin && w <= hi + margin;
}

// The first point of A's pieces, walking away from the shared end, farther than tol from B:
// kind 2 there. 1 when found.
int fsi_walk_pieces(segment_box_list* a, segment_box_list* b, int side, double tol, double* t_a, double* t_b)
{
    const double e = 1e-5 * tol;
    for (int k = 0; k < a->count; ++k) {
        // Only piece ends are tested. From side -1 the end of the last piece is the shared end
        // itself, so the walk begins one piece earlier: with 4 pieces it tests the ends of 2, 1,
        // 0.
        const int i = side > 0 ? k : a->count - 2 - k;
        if (i < 0) break;
        const segment_box& p = a->pieces[i];
        double foot[3], u = 0, d = 0;
        // A failed projection only passes over this point; the walk goes on to the next piece.
        if (project_to_segment_curve(b, p.end, e, foot, &u, &d) != 0) continue;
        if (d > tol) {
            *t_a = p.t1;
            *t_b = u;
            return 1;
        }
    }
    return 0;
}

// The face's attribute positions with the key and the given number of values, in order.
bool fsi_attribute_values(gco_block* block, int face_id, int position, int want, double* values)
{
    // The count goes in as the wanted number and must come back unchanged, so an attribute of
    // another length is passed over instead of being read as this layout.
    int n = want;
    return get_double_attribute_values(block->items, face_id, position, &n, values) == 0 && n == want;
}

// Crossings are kept apart by their point, while widths are kept one per pair of curves, with the
// smallest winning. Results of other kinds write nothing.
void fsi_report(gco_block* block, int face_id, segment_result* r, int curve_a, int curve_b, double tol)
{
    if (r->kind == 1) {
        // Starts above tol so that a face without any such attribute yet gets its first one.
        double last = 10 * tol;
        int position = -1;
        while (find_next_attribute(block->items, face_id, FACE_SELF_INTERSECT_KEY, &position) == 0) {
            double v[5];
            if (!fsi_attribute_values(block, face_id, position, 5, v)) continue;
            last = fsi_dist(v + 2, r->point_a);
            // Leaving here keeps the distance below tol, which suppresses the addition: the
            // crossing is already recorded, whichever curves found it.
            if (last < tol) break;
        }
        if (last > tol) {
            const double v[5] = {(double)curve_a, (double)curve_b, r->point_a[0], r->point_a[1], r->point_a[2]};
            add_double_array_attribute(block->items, face_id, FACE_SELF_INTERSECT_KEY, "FACE_SELF_INTERSECT", 5, v);
        }
    } else if (r->kind == 2) {
        int position = -1;
        while (find_next_attribute(block->items, face_id, FACE_MIN_WIDTH_KEY, &position) == 0) {
            double v[9];
            if (!fsi_attribute_values(block, face_id, position, 9, v)) continue;
            const int a = (int)v[0], b = (int)v[1];
            // The pair matches in either order, since the curves may have been stored the other
            // way round.
            if (!((a == curve_a && b == curve_b) || (a == curve_b && b == curve_a))) continue;
            // A recorded width only shrinks: with .03 stored, a new .02 replaces the width and
            // both points, while .05 changes nothing.
            if (v[2] > r->width) {
                v[2] = r->width;
                std::memcpy(v + 3, r->point_a, 3 * sizeof(double));
                std::memcpy(v + 6, r->point_b, 3 * sizeof(double));
                set_entity_attribute_doubles(block->items, face_id, position, 9, v);
            }
            // Leaves after the first matching pair even when nothing was updated, so no second
            // attribute is added for it.
            return;
        }
        // Layout: both curve ids, the width at index 2, the point on A from 3, the point on B from
        // 6. The search above relies on the same order.
        double v[9] = {(double)curve_a, (double)curve_b, r->width};
        std::memcpy(v + 3, r->point_a, 3 * sizeof(double));
        std::memcpy(v + 6, r->point_b, 3 * sizeof(double));
        add_double_array_attribute(block->items, face_id, FACE_MIN_WIDTH_KEY, "FACE_MIN_WIDTH", 9, v);
    }
}

void fsi_store_list(segment_box_list* a, const int* flags, const double* ia, const double* ib, gco_block* block,
                    int face_id, int curve_a, int curve_b, double tol)
{
    if (a == nullptr) return;
    const double la = std::fabs(ia[1] - ia[0]), lb = std::fabs(ib[1] - ib[0]);
    for (int i = 0; i < a->count; ++i) {
        segment_box& p = a->pieces[i];
        // A piece without a result may have been subdivided, so its children are searched. A null
        // child list ends the recursion at the top of the function.
        if (p.result == nullptr) {
            fsi_store_list(p.children, flags, ia, ib, block, face_id, curve_a, curve_b, tol);
            continue;
        }
        segment_result* r = p.result;
        // -1 marks a result not yet handled. The same list of A is used against several curves,
        // and this keeps results of earlier pairs from being reported again under the wrong curve.
        if (r->reported != -1) continue;
        // Marked before the shared-end filter below, so a result dropped there is not taken up
        // again with a later curve.
        r->reported = curve_b;
        // A near contact at the end of A's interval has no later piece of A to take it up: it is
        // the closest approach there, as one at the interval's start is, so that a pinch at a
        // vertex is seen whichever way the edge curves that meet there run.
        if (r->kind == 3 && std::fabs(r->t_a - ia[1]) <= 1e-12 * std::max(1.0, la)) r->kind = 2;
        // The interval here is the one already narrowed at the shared vertices. With A running
        // from 0 to 10 and its start shared, a result at .1 is dropped and one at .3 is kept.
        if ((flags[0] && std::fabs(r->t_a - ia[0]) < SHARED_END_BAND * la) ||
            (flags[1] && std::fabs(r->t_a - ia[1]) < SHARED_END_BAND * la) ||
            (flags[2] && std::fabs(r->t_b - ib[0]) < SHARED_END_BAND * lb) ||
            (flags[3] && std::fabs(r->t_b - ib[1]) < SHARED_END_BAND * lb))
            continue;
        fsi_report(block, face_id, r, curve_a, curve_b, tol);
    }
}

// A's interval between the parameters of its edge's vertices on its curve.
void fsi_vertex_interval(gco_block* block, const edge* e, const segment_box_list* l, double* iv)
{
    // The full range of the list is the fallback: an end keeps it when its vertex cannot be read
    // or cannot be inverted on the curve.
    iv[0] = fsi_range_lo(l);
    iv[1] = fsi_range_hi(l);
    for (int k = 0; k < 2; ++k) {
        const vertex* v = (const vertex*)repair_record(block, e->vertid[k], GCO_VERTEX);
        double foot[3], t = 0, d = 0;
        if (v != nullptr && invert_point_on_gco_curve(block->items, e->curvid, v->org, foot, &t, &d) == 0) iv[k] = t;
    }
}

} // namespace

int find_shared_end_crossing(segment_box_list* a, segment_box_list* b, const double* pa, const double* ta,
                             const double* pb, const double* tb, double tol, double* t_a, double* t_b, int* kind)
{
    *kind = 0;
    double u = 0, v = 0, x[3];
    // u and v are multiples of the two tangent vectors, not lengths. No crossing, or one that is
    // not at positive multiples of both, leaves kind 0 and is not a failure.
    if (intersect_3d_lines_point_dir(pa, ta, pb, tb, &u, &v, x) != 1 || u <= 0 || v <= 0) return 0;
    // Converts the multiples to distances: a tangent of length 2 with u = .5 puts the crossing 1
    // away from A's end. When both distances are under half of tol, there is nothing worth cutting
    // off.
    const double lu = u * std::sqrt(fsi_dot(ta, ta)), lv = v * std::sqrt(fsi_dot(tb, tb));
    if (lu < tol / 2 && lv < tol / 2) return 0;
    double fa[3], fb[3], sa = 0, sb = 0, da = 0, db = 0;
    if (project_to_segment_curve(a, x, 1e-4, fa, &sa, &da) != 0) return -1;
    if (project_to_segment_curve(b, x, 1e-4, fb, &sb, &db) != 0) return -1;
    // The feet must lie strictly inside both ranges. A foot clamped to an end would not move the
    // interval, so such a case returns 0 with kind still 0.
    if (sa > fsi_range_lo(a) && sa < fsi_range_hi(a) && sb > fsi_range_lo(b) && sb < fsi_range_hi(b) && da < tol &&
        db < tol) {
        *kind = 2;
        *t_a = sa;
        *t_b = sb;
    }
    return 0;
}

int find_string_shared_end_separation(segment_box_list* a, segment_box_list* b, int side_a, double tol,
                                      const double* ib, double* t_a, double* t_b, int* kind)
{
    if (a->curve_type != GCO_STRING || b->curve_type != GCO_STRING) return -1;
    const double e = 1e-5 * tol;
    // From side -1 the end piece is taken backwards, so that shared is the common vertex and q the
    // piece's other end.
    const segment_box& p = side_a > 0 ? a->pieces[0] : a->pieces[a->count - 1];
    const double* shared = side_a > 0 ? p.start : p.end;
    const double* q = side_a > 0 ? p.end : p.start;
    double foot[3], w = 0, g = 0;
    if (project_to_segment_curve(b, q, e, foot, &w, &g) != 0) return -1;
    // Refused when q projects outside B's interval, widened by a thousandth, or when it lies on B,
    // because g is the divisor below.
    if (!fsi_within(w, ib, .001 * std::fabs(ib[1] - ib[0])) || g == 0) return -1;
    // Takes the distance from B to grow in proportion along the chord, starting from zero at the
    // shared point. With tol .01 and g = .5, f is .0202, about 2% of the piece.
    const double f = 1.01 * tol / g;
    *t_a = side_a > 0 ? p.t0 + f * (p.t1 - p.t0) : p.t1 - f * (p.t1 - p.t0);
    const double x[3] = {shared[0] + f * (q[0] - shared[0]), shared[1] + f * (q[1] - shared[1]),
                         shared[2] + f * (q[2] - shared[2])};
    double u = 0, d = 0;
    // B's parameter comes from projecting the new point, not from scaling w, as B may have other
    // pieces and parameter speeds there.
    if (project_to_segment_curve(b, x, e, foot, &u, &d) != 0) return -1;
    *t_b = u;
    *kind = 2;
    return 0;
}

int find_shared_end_separation(segment_box_list* a, segment_box_list* b, int side_a, double tol, const double* ib,
                               double* t_a, double* t_b, int* kind)
{
    const double e = 1e-5 * tol, margin = .001 * std::fabs(ib[1] - ib[0]);
    const double* pd = nullptr;
    double t_shared = 0, foot[3], u = 0, d = 0;
    fsi_list_end(a, side_a, &pd, &t_shared);
    // A failure here leaves kind as the caller set it, while later failures return -1 with kind 1.
    // analyse_shared_vertex_ends uses that difference to decide whether walking the pieces is
    // worthwhile.
    if (project_to_segment_curve(b, pd, e, foot, &u, &d) != 0) return -1;
    *kind = 1;
    // near_t is the last parameter found within tol of B and far_t one found beyond it; the
    // bisection at the end works between the two.
    double near_t = t_shared;
    if (d > tol) {
        *t_a = t_shared;
        *t_b = u;
        return 0;
    }
    double t_other = 0;
    fsi_list_end(a, -side_a, &pd, &t_other);
    if (project_to_segment_curve(b, pd, e, foot, &u, &d) != 0) return -1;
    // A's other end has to project onto B's interval; otherwise this direction is given up and the
    // caller tries B against A.
    if (!fsi_within(u, ib, margin)) return -1;
    bool have_far = false;
    double far_t = 0, far_u = 0;
    // The other end serves as the far side of the bracket if no sample nearer to the shared end
    // replaces it.
    if (d >= tol) {
        have_far = true;
        far_t = t_other;
        far_u = u;
    }
    // Walk inward from the shared end.
    const int n = a->count;
    // With several pieces the inner joints are the samples. A single piece has none, so it is
    // sampled at .2, .4, .6 and .8 of its range, from side -1 in the reverse order.
    const int steps = n >= 2 ? n - 1 : 4;
    for (int k = 0; k < steps; ++k) {
        double t = 0, point[6];
        if (n >= 2) {
            const segment_box& p = side_a > 0 ? a->pieces[k] : a->pieces[n - 1 - k];
            t = side_a > 0 ? p.t1 : p.t0;
            std::memcpy(point, side_a > 0 ? p.end : p.start, 3 * sizeof(double));
        } else {
            const segment_box& p = a->pieces[0];
            const double f = side_a > 0 ? .2 * (k + 1) : .2 * (4 - k);
            t = p.t0 + f * (p.t1 - p.t0);
            // When the curve cannot be evaluated, the point at the same fraction of the chord
            // stands in for it.
            if (eval_segment_curve(a, t, point) != 0) {
                for (int c = 0; c < 3; ++c) point[c] = p.start[c] + f * (p.end[c] - p.start[c]);
            }
        }
        if (project_to_segment_curve(b, point, e, foot, &u, &d) != 0) continue;
        // The first sample beyond tol ends the walk, so the bracket reaches back only to the last
        // sample within tol.
        if (d > tol) {
            have_far = true;
            far_t = t;
            far_u = u;
            break;
        }
        near_t = t;
    }
    // No tested point left the tolerance, so A counts as running along B. The two parameters are
    // not set in this case, and callers must not read them.
    if (!have_far) {
        *kind = 3;
        return 0;
    }
    // Example: a bracket from .2 to .4 is .00625 wide after five plain halvings.
    for (int h = 0; h < SELF_BISECTIONS; ++h) {
        double mid = .5 * (far_t + near_t), point[6];
        bool ok = false;
        for (int tries = 0; tries < SELF_BISECTIONS; ++tries) {
            if (eval_segment_curve(a, mid, point) == 0 && project_to_segment_curve(b, point, e, foot, &u, &d) == 0) {
                ok = true;
                break;
            }
            // A midpoint that cannot be evaluated or projected is moved halfway towards the near
            // side, then tried again.
            mid = .5 * (mid + near_t);
        }
        // Giving up early is harmless to the result: far_t and far_u still hold a matching pair
        // from an earlier test.
        if (!ok) break;
        if (d >= tol) {
            far_t = mid;
            far_u = u;
        } else {
            near_t = mid;
        }
    }
    *t_a = far_t;
    *t_b = far_u;
    *kind = 2;
    return 0;
}

int analyse_shared_vertex_ends(segment_box_list* a, segment_box_list* b, int side_a, int side_b, double tol,
                               const double* ia, const double* ib, double* t_a, double* t_b, int* kind)
{
    *kind = 0;
    const double *pa = nullptr, *pb = nullptr;
    double ta0 = 0, tb0 = 0;
    fsi_list_end(a, side_a, &pa, &ta0);
    fsi_list_end(b, side_b, &pb, &tb0);
    // Turns the product of the derivatives into that of the directions leaving the vertex. Where
    // A's end runs smoothly into B's start, the derivatives agree but s is -1, so the product is
    // negative and the ends count as leaving in opposite directions.
    const double s = side_a * side_b;
    if (s * fsi_dot(pa + 3, pb + 3) <= 0) {
        // The gap between the two ends. If they coincide exactly, both products below are zero and
        // no crossing is looked for.
        const double ab[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const double ba[3] = {-ab[0], -ab[1], -ab[2]};
        if (s * fsi_dot(ab, pa + 3) > 1e-6 && s * fsi_dot(ba, pb + 3) > 1e-6)
            find_shared_end_crossing(a, b, pa, pa + 3, pb, pb + 3, tol, t_a, t_b, kind);
        // A failed crossing search is not passed on; kind is still 0 then, and the caller applies
        // its margin.
        return 0;
    }
    if (a->curve_type == GCO_STRING && b->curve_type == GCO_STRING) {
        if (find_string_shared_end_separation(a, b, side_a, tol, ib, t_a, t_b, kind) == 0) return 0;
        // With the roles exchanged, the output parameters are exchanged too, so t_a still belongs
        // to A.
        if (find_string_shared_end_separation(b, a, side_b, tol, ia, t_b, t_a, kind) == 0) return 0;
    }
    *kind = 0;
    // Kept apart from *kind because their values are needed after a failed call.
    int k1 = 0, k2 = 0;
    if (find_shared_end_separation(a, b, side_a, tol, ib, t_a, t_b, &k1) == 0) {
        *kind = k1;
        return 0;
    }
    if (find_shared_end_separation(b, a, side_b, tol, ia, t_b, t_a, &k2) == 0) {
        *kind = k2;
        return 0;
    }
    // Reached only when both directions failed. k1 of 1 then means that A's shared end was within
    // tol of B but a later step failed, so plain piece ends are tried instead.
    if (k1 == 1 && fsi_walk_pieces(a, b, side_a, tol, t_a, t_b)) {
        *kind = 2;
        return 0;
    }
    if (k2 == 1 && fsi_walk_pieces(b, a, side_b, tol, t_b, t_a)) {
        *kind = 2;
        return 0;
    }
    return -1;
}

int store_face_intersection_results(segment_box_list* a, const int* flags, const double* ia, const double* ib,
                                    gco_block* block, int face_id, int curve_a, int curve_b, double tol)
{
    fsi_store_list(a, flags, ia, ib, block, face_id, curve_a, curve_b, tol);
    return 0;
}

int find_face_self_intersections(gco_block* block, int face_id, segment_box_list** lists, double tol)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || lists == nullptr) return 0;
    const int n = face_use_count(f);
    if (n < 2) return 0;
    int ka = -1;
    for (int i = 0; i < n; ++i) {
        // Entries that are not positive are no edge uses and have no place in lists. ka advances
        // before the null checks below, so an edge left out still takes up its index.
        if (f->edgeptr[i] <= 0) continue;
        ++ka;
        segment_box_list* la = lists[ka];
        const edge* ea = (const edge*)repair_record(block, f->edgeptr[i], GCO_EDGE);
        if (la == nullptr || ea == nullptr || la->count < 1) continue;
        double va[2];
        fsi_vertex_interval(block, ea, la, va);
        int kb = ka;
        // Starting after i visits each pair once and never compares a use with itself.
        for (int j = i + 1; j < n; ++j) {
            if (f->edgeptr[j] <= 0) continue;
            ++kb;
            segment_box_list* lb = lists[kb];
            const edge* eb = (const edge*)repair_record(block, f->edgeptr[j], GCO_EDGE);
            if (lb == nullptr || eb == nullptr || lb->count < 1) continue;
            // A fresh copy for each pair, because the narrowing below depends on the partner.
            double ia[2] = {va[0], va[1]}, ib[2];
            fsi_vertex_interval(block, eb, lb, ib);
            // Taken from the full intervals, before any narrowing, and signed. For an interval
            // from 0 to 10 the margin is .5.
            const double ma = SHARED_END_MARGIN * (ia[1] - ia[0]), mb = SHARED_END_MARGIN * (ib[1] - ib[0]);
            int flags[4] = {0, 0, 0, 0};
            bool skip = false;
            double t_a = 0, t_b = 0;
            int kind = 0;
            if (ea->vertid[0] == eb->vertid[0]) {
                flags[0] = flags[2] = 1;
                const int rc = analyse_shared_vertex_ends(la, lb, 1, 1, tol, ia, ib, &t_a, &t_b, &kind);
                // A curve running along its neighbour would give contacts all the way, so the pair
                // is left out. Kind 2 starts the comparison at the separation; kinds 0 and 1 and
                // failures fall back to the margin.
                if (rc == 0 && kind == 3) skip = true;
                else if (rc == 0 && kind == 2) ia[0] = t_a, ib[0] = t_b;
                else ia[0] += ma, ib[0] += mb;
            } else if (ea->vertid[0] == eb->vertid[1]) {
                flags[0] = flags[3] = 1;
                const int rc = analyse_shared_vertex_ends(la, lb, 1, -1, tol, ia, ib, &t_a, &t_b, &kind);
                if (rc == 0 && kind == 3) skip = true;
                else if (rc == 0 && kind == 2) ia[0] = t_a, ib[1] = t_b;
                else ia[0] += ma, ib[1] -= mb;
            }
            // Narrowing can use up B's interval, and then nothing is left to compare.
            if (skip || ib[0] > ib[1]) continue;
            // Tested separately from A's start, since two edges can share both vertices. This
            // second analysis receives the intervals as already narrowed at the first.
            if (ea->vertid[1] == eb->vertid[1]) {
                flags[1] = flags[3] = 1;
                const int rc = analyse_shared_vertex_ends(la, lb, -1, -1, tol, ia, ib, &t_a, &t_b, &kind);
                if (rc == 0 && kind == 3) skip = true;
                else if (rc == 0 && kind == 2) ia[1] = t_a, ib[1] = t_b;
                else ia[1] -= ma, ib[1] -= mb;
            } else if (ea->vertid[1] == eb->vertid[0]) {
                flags[1] = flags[2] = 1;
                const int rc = analyse_shared_vertex_ends(la, lb, -1, 1, tol, ia, ib, &t_a, &t_b, &kind);
                if (rc == 0 && kind == 3) skip = true;
                else if (rc == 0 && kind == 2) ia[1] = t_a, ib[0] = t_b;
                else ia[1] -= ma, ib[0] += mb;
            }
            if (skip || ib[0] > ib[1]) continue;
            // Leaves its results on the pieces of la, where the next call collects them. They have
            // to be stored before la meets another curve, because they are reported under eb's
            // curve id.
            intersect_segment_box_lists(la, lb, ia, ib, tol);
            store_face_intersection_results(la, flags, ia, ib, block, face_id, ea->curvid, eb->curvid, tol);
        }
    }
    return 0;
}
