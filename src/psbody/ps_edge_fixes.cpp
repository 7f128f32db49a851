// Tolerant-modelling fixes of a gco solid before the kernel: edge uses that fold back on each
// other at a two-edge vertex, corner gaps that vertex tolerances must cover, spurs, and the
// collapse of two-edge sliver faces.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/fitting/edge_tolerance.h"
#include "brep/validate/edge_samples.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_vertex_fixes.h"

namespace {


// Repairs a gco solid in place where its edges, vertices and sliver faces do not quite meet. A
// "use" is a slot of a face's edgeptr and direction arrays; the uses of one domain lie together,
// so its first slot is the sum of the nedges before it. Gaps are measured by projecting points
// onto curves. check_vertex_edge_curve_tols_ps runs the corner check over all faces and only
// widens vertex tolerances, whereas fix_vertex_fold_back_ps moves a vertex and trims curves, and
// collapse_two_edge_face_ps rewires edges and faces. These two test first and write last.
double point_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// An edge use ends at V when V is the edge's end and the use runs forward, or its start and
// the use runs backward.
bool use_ends_at(const edge* e, int direction, int v)
{
    return (e->vertid[1] == v && direction > 0) || (e->vertid[0] == v && direction < 0);
}
// The mirror of use_ends_at. On an edge closed at V both hold, so callers have to decide which one
// they ask first; a direction of 0 satisfies neither.
bool use_starts_at(const edge* e, int direction, int v)
{
    return (e->vertid[0] == v && direction > 0) || (e->vertid[1] == v && direction < 0);
}

// The range may be stored descending, so the bounds are put in order here. On failure lo and hi
// are left as they were.
bool curve_range(gco_data* items, int curve_id, double* lo, double* hi)
{
    int closed = 0;
    double range[2];
    if (get_curve_closed_condition(&items[curve_id], &closed, range) != 0) return false;
    *lo = std::min(range[0], range[1]);
    *hi = std::max(range[0], range[1]);
    return true;
}

}  // namespace

// Returns the attribute's position in the list, which set_entity_attribute_doubles needs for
// writing back, or -1. A null name accepts any name under the key, and `last` takes the last match
// instead of the first. Without a match `value` is untouched, so callers preset it to their
// default.
int find_double_attribute_ps(gco_data* items, int gco_id, int key, const char* name, bool last, double* value)
{
    const attributes* list = items[gco_id].attributes;
    int found = -1;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        // Only attributes with at least one floating value count; a float is widened to double
        // below.
        if (a.key != key || a.nvalues < 1 || !a.values || (a.value_type != 'd' && a.value_type != 'f')) continue;
        if (name && std::strcmp(a.name, name) != 0) continue;
        found = i;
        if (value) *value = a.value_type == 'd' ? a.values[0].d : a.values[0].f;
        if (!last) break;
    }
    return found;
}

// Projects the vertex onto the curve of each of its edges and keeps the largest distance. Edges
// that are not live or cannot be projected are passed over, so 0 can also mean that nothing was
// measured.
double vertex_curve_distance_max_ps(gco_data* items, int vertex_id)
{
    const vertex* v = ps_live_record<vertex>(items, vertex_id, GCO_VERTEX);
    double worst = 0;
    for (int k = 0; v && k < v->ncurves; ++k) {
        const edge* e = ps_live_record<edge>(items, v->edgelist[k], GCO_EDGE);
        double foot[3], t = 0, d = 0;
        if (e && invert_point_on_gco_curve(items, e->curvid, v->org, foot, &t, &d) == 0) worst = std::max(worst, d);
    }
    return worst;
}

// Walks from V along one of its two curves, comparing it with the other, until the gap between
// them is smallest, then moves V there and trims both. Returns 0 when there is nothing to fix, -1
// when a record or an evaluation fails, and otherwise the sum of the two trim results. Nothing is
// written before step 7, so every earlier return leaves the model as it was.
int fix_vertex_fold_back_ps(gco_data* items, int face_id, int vertex_id, double /*tolerance*/)
{
    vertex* V = ps_live_record<vertex>(items, vertex_id, GCO_VERTEX);
    if (!V) return -1;
    // Only two curves are trimmed below; a third edge at V would be left ending at the old
    // position.
    if (V->ncurves != 2) return 0;
    const face* f = ps_live_record<face>(items, face_id, GCO_FACE);
    if (!f) return -1;
    // 1. The first forward use at V and its partner in the loop.
    int found = -1, partner = -1;
    bool ends = false;
    // The loop's step adds nedges[d] before d rises; swapping the two would add the wrong domain's
    // count.
    for (int d = 0, first = 0; d < f->ndom && found < 0; first += f->nedges[d], ++d) {
        const int last = first + f->nedges[d] - 1;
        for (int i = first; i <= last && found < 0; ++i) {
            const edge* e = f->edgeptr[i] > 0 ? ps_live_record<edge>(items, f->edgeptr[i], GCO_EDGE) : nullptr;
            if (!e) continue;
            const bool starts = use_starts_at(e, f->direction[i], vertex_id);
            // On an edge closed at V the start wins, so `ends` is true only for a use that ends
            // there and nothing else.
            ends = !starts && use_ends_at(e, f->direction[i], vertex_id);
            if (!starts && !ends) continue;
            found = i;
            // The partner is the use on V's side: the next one when this use ends at V, the
            // previous one when it starts there, wrapping within the domain. With slots 4 to 6, a
            // use in slot 6 that ends at V has slot 4 as its partner.
            auto step = [&](int j) { return ends ? (j == last ? first : j + 1) : (j == first ? last : j - 1); };
            partner = step(i);
            // A slot without an edge is stepped over once; two in a row end in the -1 below.
            if (f->edgeptr[partner] <= 0) partner = step(partner);
        }
    }
    if (found < 0 || partner < 0 || f->edgeptr[partner] <= 0) return -1;
    const edge* e1 = ps_live_record<edge>(items, f->edgeptr[found], GCO_EDGE);
    const edge* e2 = ps_live_record<edge>(items, f->edgeptr[partner], GCO_EDGE);
    if (!e1 || !e2) return -1;
    const int c1 = e1->curvid, c2 = e2->curvid;
    const int s1 = f->direction[found] < 0 ? -1 : 1, s2 = f->direction[partner] < 0 ? -1 : 1;
    // 2. V projected onto the partner's curve; the tangents compared there.
    double foot[3], t = 0, dist = 0;
    if (invert_point_on_gco_curve(items, c2, V->org, foot, &t, &dist) != 0) return -1;
    double ea[6], eb[6], c = 0, g0 = 0, q = 0;
    // The senses s1 and s2 turn the tangents into the directions of the uses, so c + 1 is near 0
    // when one use runs back along the other. g0 is the gap at V, the value that later gaps are
    // held against.
    if (compare_curve_tangents_at_param(items, c2, c1, t, s2, s1, ea, eb, &c, &g0, &q) != 0) return -1;
    // 3. Only uses that run back along each other.
    if (!(std::fabs(c + 1) < .0025 || (std::fabs(c + 1) < .1 && g0 < .005 / units_factor))) return 0;
    // 4. The step along the partner's curve, away from V.
    double lo2 = 0, hi2 = 0, lo1 = 0, hi1 = 0;
    if (!curve_range(items, c2, &lo2, &hi2) || !curve_range(items, c1, &lo1, &hi1)) return -1;
    // When the found use ends at V, the partner starts there and leaves V in its own direction;
    // otherwise it arrives at V and has to be walked backwards.
    const int sense = ends ? 1 : -1;
    // One step is 0.2 % of the range between V and the curve's end on that side, so s carries the
    // sign. With t = 0 on a range 0..10 walked upwards, s is .02 and the first walk reaches about
    // 2.
    const double s = s2 * sense > 0 ? .002 * (hi2 - t) : .002 * (lo2 - t);
    // 5. First walk: until the curves start to part.
    double previous = std::fabs(c + 1), previous_gap = g0, smallest = g0, best_q = 0, mid[3] = {0, 0, 0};
    int best = -1;
    bool fell = false;
    for (int i = 0; i < 100; ++i) {
        double g = 0, ci = 0, qi = 0;
        // The .1 puts the first sample just off V, where c and g0 were already measured.
        if (compare_curve_tangents_at_param(items, c2, c1, t + (i + .1) * s, s2, s1, ea, eb, &ci, &g, &qi) != 0) return -1;
        // The matching point has left the other curve's range, so there is no meeting point on it
        // to cut at.
        if (qi < lo1 || qi > hi1) return 0;
        if (g < previous_gap) fell = true;
        if (std::fabs(ci + 1) > previous) {
            // The curves part straight from V, in angle and in gap, so there is no better meeting
            // point further on.
            if (i == 0 && g > g0) return 0;
            best = i;
            best_q = qi;
            smallest = g;
            for (int k = 0; k < 3; ++k) mid[k] = .5 * (ea[k] + eb[k]);
            break;
        }
        if (previous > .1 && g > g0 && g > .01 / units_factor) return 0;
        previous = std::fabs(ci + 1);
        previous_gap = g;
    }
    // Within 100 steps the angle never began to open, so no end of the fold was found.
    if (best < 0) return 0;
    // 6. Second walk: on while the gap keeps falling.
    bool ended = false;
    // Goes on from the step where the first walk stopped, on the same step count, up to i = 199,
    // which is just under 40 % of the range.
    for (int i = best + 1; i < 200; ++i) {
        double g = 0, ci = 0, qi = 0;
        if (compare_curve_tangents_at_param(items, c2, c1, t + i * s, s2, s1, ea, eb, &ci, &g, &qi) != 0) return -1;
        // Written as a negation so that an equal gap, or one that is not a number, also ends the
        // walk.
        if (!(g < smallest)) {
            ended = true;
            break;
        }
        fell = true;
        smallest = g;
        best = i;
        best_q = qi;
        for (int k = 0; k < 3; ++k) mid[k] = .5 * (ea[k] + eb[k]);
    }
    // The smallest gap counts only if it was seen to rise again and had fallen somewhere before;
    // otherwise the walk merely ran out or never closed in.
    if (!ended || !fell) return 0;
    // 7. V to the meeting point; both curves cut there, keeping their parts away from V.
    std::memcpy(V->org, mid, sizeof mid);
    // Each curve is cut at its own parameter, best_q on c1 and the stepped value on c2. The last
    // argument is the end to drop: 0 when V is the edge's vertid[0], 1 otherwise.
    const int r1 = trim_gco_curve_at_parameter(items, c1, best_q, e1->vertid[0] == vertex_id ? 0 : 1);
    const int r2 = trim_gco_curve_at_parameter(items, c2, t + best * s, e2->vertid[0] == vertex_id ? 0 : 1);
    return r1 + r2;
}

// Estimates how far V lies from the corner where the curves of two consecutive uses really meet
// and, if V's tolerance does not reach that far, records one that does. Returns 0 also when the
// corner needs nothing or cannot be judged; -1 means a missing record, a failed evaluation or a
// failed write.
int check_vertex_corner_gap_ps(gco_data* items, int face_id, int use, int next_use)
{
    const face* f = ps_live_record<face>(items, face_id, GCO_FACE);
    if (!f) return -1;
    const edge* e1 = ps_live_record<edge>(items, f->edgeptr[use], GCO_EDGE);
    const edge* e2 = ps_live_record<edge>(items, f->edgeptr[next_use], GCO_EDGE);
    if (!e1 || !e2) return -1;
    const int d1 = f->direction[use] < 0 ? -1 : 1, d2 = f->direction[next_use] < 0 ? -1 : 1;
    // V is taken as the end of the first use; that next_use starts there is the caller's
    // responsibility.
    const int v_id = d1 > 0 ? e1->vertid[1] : e1->vertid[0];
    const vertex* V = ps_live_record<vertex>(items, v_id, GCO_VERTEX);
    if (!V) return -1;
    // The largest gap treated here. Only gaps between a * 1e-5 and a are acted on, so with
    // units_factor 1 that is 1e-6 to .1.
    const double a = .1 / units_factor;
    gco_data& k1 = items[e1->curvid];
    gco_data& k2 = items[e2->curvid];
    // 1. V onto both curves, their tangent lines there and where they cross.
    double foot1[3], foot2[3], t1 = 0, t2 = 0, dist = 0;
    if (invert_point_on_gco_curve(items, e1->curvid, V->org, foot1, &t1, &dist) != 0) return -1;
    if (invert_point_on_gco_curve(items, e2->curvid, V->org, foot2, &t2, &dist) != 0) return -1;
    double p1[6], p2[6];
    // Each result holds the point first and the derivative from index 3, which is the tangent used
    // below.
    if (eval_gco_curve_derivs(items, e1->curvid, 1, &t1, 0, p1) != 0) return -1;
    if (eval_gco_curve_derivs(items, e2->curvid, 1, &t2, 0, p2) != 0) return -1;
    double l1 = 0, l2 = 0, corner[3];
    double d = 0;
    // l1 and l2 are positions along the tangents, signed by the curves' own directions. The corner
    // has to lie behind V on the first use and ahead of it on the second: with both directions 1,
    // l1 = -.02 and l2 = .03 pass, while l1 = .02 gives 0.
    if (intersect_3d_lines_point_dir(foot1, p1 + 3, foot2, p2 + 3, &l1, &l2, corner) == 1) {
        // 2. A corner the uses would have to run past does not count.
        if ((l1 >= 0 && d1 > 0) || (l1 <= 0 && d1 < 0) || (l2 <= 0 && d2 > 0) || (l2 >= 0 && d2 < 0)) return 0;
        d = point_distance(V->org, corner);
        // Near V the crossing of the tangents is good enough. Further off than a tenth of `a` the
        // curves may bend, so the real intersection is searched for, starting from V.
        if (d > a * .1) {
            double x[3] = {V->org[0], V->org[1], V->org[2]}, at = 0, span[2];
            if (intersect_curves_near_point(k1.data, k1.header->type, k2.data, k2.header->type, x, a * 1e-6, &at) != 0)
                return 0;
            if (compute_edge_curve_length(items, f->edgeptr[use], span) != 0) return 0;
            const double middle = .5 * (span[0] + span[1]);
            if (!(at > std::min(middle, span[1]) && at < std::max(middle, span[1]))) return 0;
            // The search has moved x from V to the intersection, so this replaces the estimate
            // made with the tangents.
            d = point_distance(V->org, x);
        }
    } else {
        // 3. Parallel tangents: only curves that run on into each other.
        const double* u1 = p1 + 3;
        const double* u2 = p2 + 3;
        // The product is positive when both uses head the same way through V, and these need no
        // tolerance. Only uses that turn back on each other go on from here.
        if (d1 * d2 * (u1[0] * u2[0] + u1[1] * u2[1] + u1[2] * u2[2]) > 0) return 0;
        d = point_distance(V->org, foot1);
        // V practically lies on the first curve, so there is no gap to cover.
        if (d < 1e-11) return 0;
        double span[2];
        if (compute_edge_curve_length(items, f->edgeptr[use], span) != 0) return -1;
        if (d1 > 0) std::swap(span[0], span[1]);
        bool found = false;
        for (int i = 0; i < 10 && !found; ++i) {
            const double at = span[0] + i * .05 * (span[1] - span[0]);
            double x[3], near[3], tn = 0, dn = 0;
            if (eval_gco_curve(items, e2->curvid, 1, &at, 0, x) != 0) return -1;
            if (invert_point_on_gco_curve(items, e1->curvid, x, near, &tn, &dn) != 0 || dn <= a) continue;
            found = true;
            double meet = 0;
            if (intersect_curves_near_point(k1.data, k1.header->type, k2.data, k2.header->type, x, a * 1e-6, &meet) != 0)
                return 0;
            if (!(meet > std::min(at, span[1]) && meet < std::max(at, span[1]))) return 0;
            d = point_distance(V->org, x);
        }
        if (!found) return 0;
    }
    // 4. Only a gap the vertex tolerances do not cover yet.
    if (!(a * 1e-5 < d && d < a)) return 0;
    double vt = 0, curve_tol = 0, mult = 0;
    const int vt_at = find_double_attribute_ps(items, v_id, 5002, nullptr, false, &vt);
    // The tolerance is a divisor in D / vt below, so a zero or tiny one is first raised to 1e-9 on
    // the vertex itself.
    if (vt_at >= 0 && vt < 1e-9) {
        vt = 1e-9;
        set_entity_attribute_doubles(items, v_id, vt_at, 1, &vt);
    }
    if (find_double_attribute_ps(items, v_id, 5004, nullptr, false, &curve_tol) >= 0 && vt_at >= 0 && vt < curve_tol)
        vt = curve_tol;
    const int mult_at = find_double_attribute_ps(items, v_id, 155002, "VERTEX_TOL_MULT", false, &mult);
    // Without a multiplier the tolerance stands alone; with one their product has to exceed d.
    if (vt_at >= 0 && ((mult_at < 0 && vt > d) || (mult_at >= 0 && mult * vt > d))) return 0;
    // 5. The tolerance (or its multiplier) made to cover 1.01 d.
    const double D = 1.01 * d;
    // With no tolerance D becomes the tolerance; otherwise the existing one is kept and a
    // multiplier makes up the difference. For d = .02 and a tolerance of .01, D is .0202 and the
    // multiplier 2.02.
    if (vt_at < 0) return add_double_attribute(items, v_id, 5002, "VERTEX_TOL", D) == 0 ? 0 : -1;
    if (mult_at < 0) return add_double_attribute(items, v_id, 155002, "VERTEX_TOL_MULT", D / vt) == 0 ? 0 : -1;
    // The multiplier is only ever raised, so a vertex with several corners ends up with what the
    // widest of them needs.
    if (mult < D / vt) {
        const double raised = D / vt;
        set_entity_attribute_doubles(items, v_id, mult_at, 1, &raised);
    }
    return 0;
}

// Works in two passes: the first collects multipliers from every corner of every face, the second
// multiplies them into the tolerances. A vertex belongs to several faces, so the second pass has
// to wait until all are done. The multipliers stay on the vertices, so a second run on the same
// solid would widen them again.
int check_vertex_edge_curve_tols_ps(gco_data* items, int solid_id)
{
    // The record is asked for by its own type, so closed and open breps are both accepted.
    const brep* solid = ps_live_record<brep>(items, solid_id, items[solid_id].header ? items[solid_id].header->type : 0);
    if (!solid) return 0;
    int result = 0, lowest = solid_id, highest = solid_id, nfaces = 0;
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        const face* f = ps_live_record<face>(items, solid->faceid[k], GCO_FACE);
        if (!f) continue;
        for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], ++d) {
            const int last = first + f->nedges[d] - 1;
            for (int i = first; i <= last; ++i) {
                const edge* e = f->edgeptr[i] > 0 ? ps_live_record<edge>(items, f->edgeptr[i], GCO_EDGE) : nullptr;
                if (!e) continue;
                for (int v : {e->vertid[0], e->vertid[1]}) {
                    // Only the span of vertex ids is kept, not a list, so the second pass visits
                    // each live vertex in that span once however many edges share it.
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                }
                int next = -1;
                if (find_next_loop_edge(f, i, d, first, last, &next) != 0 || next < 0) continue;
                // A failed corner is remembered in the result, but the remaining corners are still
                // checked.
                if (check_vertex_corner_gap_ps(items, solid->faceid[k], i, next) != 0) result = -1;
            }
        }
    }
    for (int v = lowest; v <= highest; ++v) {
        if (!ps_live_record<vertex>(items, v, GCO_VERTEX)) continue;
        double vt = 0, mult = 0;
        const int vt_at = find_double_attribute_ps(items, v, 5002, nullptr, false, &vt);
        // Vertices that lack a positive tolerance or a positive multiplier keep what they have.
        if (vt_at < 0 || vt <= 0) continue;
        if (find_double_attribute_ps(items, v, 155002, "VERTEX_TOL_MULT", false, &mult) < 0 || mult <= 0) continue;
        const double widened = vt * mult;
        set_entity_attribute_doubles(items, v, vt_at, 1, &widened);
    }
    return result;
}

// Tells whether a short edge at V merely runs back along its neighbour: 1 for a spur, 0 for no or
// undecided, -1 when the use does not touch V at all. `position` counts within the domain and
// `use` within the whole face, so their difference is the domain's first slot.
int is_spur_along_neighbour_ps(gco_data* items, const face* f, int domain, int position, int use, int vertex_id,
                               double chord)
{
    const edge* e = ps_live_record<edge>(items, f->edgeptr[use], GCO_EDGE);
    if (!e) return 0;
    const bool ends = use_ends_at(e, f->direction[use], vertex_id);
    if (!ends && !use_starts_at(e, f->direction[use], vertex_id)) return -1;
    // 1. The neighbouring use at V, round the domain.
    const int n = f->nedges[domain], first = use - position;
    // In a domain of 4 uses, position 3 ending at V wraps to 0, and position 0 starting at V wraps
    // to 3. The added n - 1 keeps the remainder from going negative.
    const int neighbour = first + (ends ? (position + 1) % n : (position + n - 1) % n);
    const edge* ne = f->edgeptr[neighbour] > 0 ? ps_live_record<edge>(items, f->edgeptr[neighbour], GCO_EDGE) : nullptr;
    if (!ne) return 0;
    const vertex* a = ps_live_record<vertex>(items, ne->vertid[0], GCO_VERTEX);
    const vertex* b = ps_live_record<vertex>(items, ne->vertid[1], GCO_VERTEX);
    // 2. A neighbour too short to tell.
    if (!a || !b || point_distance(a->org, b->org) < 20 * chord) return 0;
    // 3. The short edge's far vertex on the neighbour's curve: a spur.
    const vertex* far = ps_live_record<vertex>(items, e->vertid[0] == vertex_id ? e->vertid[1] : e->vertid[0], GCO_VERTEX);
    double foot[3], t = 0, dist = 0;
    if (!far || invert_point_on_gco_curve(items, ne->curvid, far->org, foot, &t, &dist) != 0) return 0;
    // The limit scales with the short edge: for a chord of .05 the far vertex may lie .0005 off
    // the neighbour's curve, and the neighbour had to be at least 1.0 long.
    return dist <= chord * .01 ? 1 : 0;
}

namespace {

// Samples of an edge for the collapse: parameters between its vertices, or along the knots of
// a pcurve.
bool collapse_samples(gco_data* items, const edge* e, std::vector<double>* params, double* start, double* end)
{
    gco_data& ce = items[e->curvid];
    double lo = 0, hi = 0;
    if (!curve_range(items, e->curvid, &lo, &hi)) return false;
    const vertex* v0 = ps_live_record<vertex>(items, e->vertid[0], GCO_VERTEX);
    const vertex* v1 = ps_live_record<vertex>(items, e->vertid[1], GCO_VERTEX);
    double foot[3], d = 0;
    *start = lo;
    *end = hi;
    // The failed projection may have left something in start, so the curve's own bound is put
    // back; a missing vertex falls back in the same way.
    if (!v0 || invert_point_on_gco_curve(items, e->curvid, v0->org, foot, start, &d) != 0) *start = lo;
    if (!v1 || invert_point_on_gco_curve(items, e->curvid, v1->org, foot, end, &d) != 0) *end = hi;
    std::vector<double> knots;
    int extra = 10;
    if (ce.header->type == GCO_PCURVE) {
        const pcurve* pc = static_cast<pcurve*>(ce.data);
        if (pc->degree < 1 || pc->npoints <= pc->degree) return false;
        int n = 0;
        double* values = nullptr;
        // Stored knots are used only for form 'n'; otherwise a knot vector is made from the degree
        // and the point count. Either way `values` is an allocated array that is copied and freed
        // below.
        if (pc->form == 'n' && pc->knots) {
            get_distinct_knots(pc->knots, pc->npoints + pc->degree - 1, pc->degree, &n, &values);
        } else {
            int* mults = nullptr;
            make_knot_values_and_mults(pc->degree, pc->npoints, &n, &values, &mults);
            std::free(mults);
        }
        if (!values || n < 2) {
            std::free(values);
            return false;
        }
        knots.assign(values, values + n);
        std::free(values);
        // Each knot span of a pcurve is cut into degree + 1 steps, while other curves get 10 steps
        // between the two vertices.
        extra = pc->degree + 1;
    } else {
        knots = {*start, *end};
    }
    const int n = static_cast<int>(knots.size()) - 1;
    // Sampling starts a ten-thousandth of the first span inside the end and stops as far before
    // the other end. Two knots 0 and 1 with 10 steps give .0001, about .0334, .1001 and so on to
    // about .9000, then .9666 and .9999, 13 samples in all.
    const double p0 = .9999 * knots[0] + 1e-4 * knots[1];
    params->push_back(p0);
    params->push_back(p0 + (knots[1] - p0) / (3.0 * extra));
    double at = p0, h = 0;
    for (int j = 1; j <= n; ++j) {
        h = j == 1 ? (knots[1] - p0) / extra : (knots[j] - knots[j - 1]) / extra;
        for (int k = 0; k < extra - 1; ++k) {
            at += h;
            params->push_back(at);
        }
        // At inner knots the position is set to the knot itself, so rounding from the repeated
        // additions does not build up. In the last span the final step is cut to two thirds, which
        // mirrors the extra sample near the start.
        at = j == n ? at + .666 * h : knots[j];
        params->push_back(at);
    }
    params->push_back(.9999 * knots[n] + 1e-4 * knots[n - 1]);
    return true;
}

// Every sample of edge `e` between its vertices lies within g of the other edge's curve.
bool samples_within(gco_data* items, const edge* e, const edge* other, double g)
{
    std::vector<double> params;
    double start = 0, end = 0;
    if (!collapse_samples(items, e, &params, &start, &end)) return false;
    gco_data& oc = items[other->curvid];
    for (double p : params) {
        // A pcurve is sampled over its whole knot range, so samples beyond the vertices are
        // dropped. The edge may run against its curve, hence min and max.
        if (p < std::min(start, end) || p > std::max(start, end)) continue;
        double x[3], foot[3], t = 0, d = 0;
        if (eval_gco_curve(items, e->curvid, 1, &p, 0, x) != 0) return false;
        if (invert_point_on_curve_tol(oc.data, oc.header->type, x, scale_factor * 1e-9, foot, &t, &d) != 0) return false;
        // One sample too far off, or one that cannot be evaluated, is enough to refuse the
        // collapse.
        if (d > g) return false;
    }
    return true;
}

}  // namespace

// Removes a face bounded by just two edges that lie on each other within tolerance: edge B stays,
// A is dropped, and the face beyond A is joined to B. Every test comes before the first write in
// step 3, so a face that does not qualify is left untouched. Nothing is returned, so a caller has
// to look at the shell to see whether the face went.
void collapse_two_edge_face_ps(gco_block* block, int solid_id, int face_id, int pstolmodel_value)
{
    gco_data* items = block->items;
    face* F = ps_live_record<face>(items, face_id, GCO_FACE);
    if (!F || F->ndom != 1 || F->nedges[0] != 2 || F->edgeptr[0] <= 0 || F->edgeptr[1] <= 0) return;
    const int a_id = F->edgeptr[0], b_id = F->edgeptr[1];
    edge* A = ps_live_record<edge>(items, a_id, GCO_EDGE);
    edge* B = ps_live_record<edge>(items, b_id, GCO_EDGE);
    if (!A || !B) return;
    // 1. The gap the two edges may leave.
    const double f = pstolmodel_value >= 2 ? pstolmodel_value : 1.5;
    double ta = 0, tb = 0;
    // The last tolerance attribute on the edge counts. Without one the value stays 0 and the floor
    // of scale_factor * 1e-8 takes over.
    find_double_attribute_ps(items, a_id, 5001, nullptr, true, &ta);
    find_double_attribute_ps(items, b_id, 5001, nullptr, true, &tb);
    // The two allowances add up because each curve may be off by its own. With f = 1.5 and
    // tolerances .01 and .02, G is .045; a vertex tolerance of .04 then lifts it to .06.
    double G = std::max(f * ta, scale_factor * 1e-8) + std::max(f * tb, scale_factor * 1e-8);
    for (int v : {B->vertid[0], B->vertid[1]}) {
        double vt = 0;
        if (find_double_attribute_ps(items, v, 5002, nullptr, false, &vt) >= 0) G = std::max(G, f * vt);
    }
    // 2. Each edge along the other's curve.
    if (!samples_within(items, A, B, G) || !samples_within(items, B, A, G)) return;
    // 3. A's other face takes B in A's place.
    const int K_id = A->faceid[0] == face_id ? A->faceid[1] : A->faceid[0];
    // Without a live face beyond A there is nothing to take over B, so the sliver stays.
    face* K = K_id >= 0 ? ps_live_record<face>(items, K_id, GCO_FACE) : nullptr;
    if (!K) return;
    int uses = 0, in_k = -1;
    for (int d = 0; d < K->ndom; ++d) uses += K->nedges[d];
    for (int u = 0; u < uses && in_k < 0; ++u)
        if (K->edgeptr[u] == a_id) in_k = u;
    if (in_k < 0) return;
    // B has to run through K the way A did. If F runs A and B both forward, from P to Q and back,
    // and K uses A at -1, from Q to P, the result is +1: B forward, also from Q to P.
    K->direction[in_k] = -(F->direction[1] * K->direction[in_k] * F->direction[0]);
    K->edgeptr[in_k] = b_id;
    // B's record has to name K where it named F, in keeping with K's new edge list.
    for (int j = 0; j < 2; ++j)
        if (B->faceid[j] == face_id) B->faceid[j] = K_id;
    // 4. B's tolerance measured against both surfaces.
    double span[2];
    if (compute_edge_curve_length(items, b_id, span) == 0) {
        int cls = 0, form1 = 0, form2 = 0;
        double iso1 = 0, iso2 = 0, gap = 0, gap1 = 0, gap2 = 0, boxes[8];
        if (compute_edge_tolerance(block, B->curvid, F->surfid, K->surfid, span, &cls, &form1, &form2, &iso1, &iso2, &gap,
                                   &gap1, &gap2, boxes) == 0) {
            // The tolerance routine was given the whole block, so the item array is fetched anew
            // before it is used again.
            items = block->items;
            const double widened = 1.1 * std::max(gap1, gap2);
            // The search starts before the first attribute and moves `at` on, so every 5001 entry
            // of B gets the value and a reader taking the first or the last sees the same.
            for (int at = -1; find_next_attribute(items, b_id, 5001, &at) == 0;)
                set_entity_attribute_doubles(items, b_id, at, 1, &widened);
        }
    }
    items = block->items;
    // 5. K's curves and surface range follow.
    if (make_face_curvelist(items, K_id) == 0) extend_surface_to_face_uv_range(items, K_id);
    // 6. A leaves the vertices, which move to where their curves meet.
    B = ps_live_record<edge>(items, b_id, GCO_EDGE);
    for (int v_id : {B->vertid[0], B->vertid[1]}) {
        vertex* v = ps_live_record<vertex>(items, v_id, GCO_VERTEX);
        if (!v) continue;
        // Closes up the list in place; `kept` never passes k, so no unread entry is overwritten. A
        // has to be gone before the vertex is moved and measured, since its curve would otherwise
        // still count.
        int kept = 0;
        for (int k = 0; k < v->ncurves; ++k)
            if (v->edgelist[k] != a_id) v->edgelist[kept++] = v->edgelist[k];
        v->ncurves = kept;
        double vt = 0;
        const int vt_at = find_double_attribute_ps(items, v_id, 5002, nullptr, false, &vt);
        if (fix_vertex_position_from_edges(items, v_id, vt_at >= 0 ? .01 * vt : 1e-6) == 0 && vt_at >= 0) {
            // The old tolerance is replaced, not only raised: the vertex has moved, and 1.1 times
            // its largest distance to the remaining curves is what it needs now.
            const double widened = 1.1 * vertex_curve_distance_max_ps(items, v_id);
            set_entity_attribute_doubles(items, v_id, vt_at, 1, &widened);
        }
        // A closed B has the same vertex at both ends, which needs handling only once.
        if (B->vertid[1] == B->vertid[0]) break;
    }
    // 7. F leaves its shell.
    brep* solid = ps_live_record<brep>(items, solid_id, items[solid_id].header ? items[solid_id].header->type : 0);
    if (!solid) return;
    int start = 0;
    for (int s = 0; s < solid->nshells; ++s) {
        for (int k = start; k < start + solid->nfaces[s]; ++k) {
            if (solid->faceid[k] != face_id) continue;
            int total = 0;
            // Faces of all shells share one array, so the entries of later shells have to move
            // down too. The total is taken before the count drops: with 6 faces and k = 2, 3
            // entries move.
            for (int t = 0; t < solid->nshells; ++t) total += solid->nfaces[t];
            std::memmove(solid->faceid + k, solid->faceid + k + 1, sizeof(solid->faceid[0]) * static_cast<size_t>(total - k - 1));
            // Only the list entry goes; the face's own record is left in the block.
            --solid->nfaces[s];
            return;
        }
        start += solid->nfaces[s];
    }
}
