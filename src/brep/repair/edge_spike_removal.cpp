// Edge spike removal.
#include "brep/repair/edge_spike_removal.h"

#include "brep/validate/edge_interval.h"
#include "brep/validate/repair_entities.h"
#include "brep/repair/edge_curve_trim.h"
#include "brep/repair/edge_edge_width.h"
#include "brep/validate/face_loop_edits.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/edge_split_kit.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Takes narrow folds out of a face's loop, where one edge use runs back along the use before or
// after it. fix_face_all_edge_edge_width picks entries by their width and calls remove_edge_spike,
// which samples the entry's curve, decides which loop neighbour it lies on and hands over to the
// full or the partial removal. Those two edit faces, edges and vertices of the block in place, so
// loop positions and widths taken before a removal no longer hold and are measured again before
// the next one.
const int SPIKE_TEMPORARY_EDGE_MIN = 50000;

double esr_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

face* esr_face(gco_block* block, int id) { return (face*)repair_record(block, id, GCO_FACE); }
edge* esr_edge(gco_block* block, int id) { return (edge*)repair_record(block, id, GCO_EDGE); }
vertex* esr_vertex(gco_block* block, int id) { return (vertex*)repair_record(block, id, GCO_VERTEX); }

// Start and end vertex of the use at entry k in loop order.
void esr_use_ends(const face* f, const edge* e, int k, int* start, int* end)
{
    // A missing direction array counts as every use running along its edge. With direction -1 and
    // vertid {4, 9} the use starts at 9 and ends at 4.
    const bool along = f->direction == nullptr || f->direction[k] > 0;
    *start = along ? e->vertid[0] : e->vertid[1];
    *end = along ? e->vertid[1] : e->vertid[0];
}

// How the samples lie along neighbour n: all near, with some foot inside.
struct spike_test {
    bool all_near = false;
    bool some_inside = false;
};

// Inverts the samples onto n's curve and stops at the first that fails, lies farther off than tol
// or has its foot outside the interval by more than g. For an interval 0 to 2, g is .002, so a
// foot at 2.001 still counts as near but not as inside. Both flags stay false when n has no record
// or no interval.
spike_test esr_test(gco_block* block, int n, const std::vector<double>& samples, double tol)
{
    spike_test r;
    const edge* e = esr_edge(block, n);
    double iv[2];
    if (e == nullptr || get_edge_curve_interval(block, n, iv) != 0) return r;
    const double r0 = std::min(iv[0], iv[1]), r1 = std::max(iv[0], iv[1]), g = .001 * (r1 - r0);
    r.all_near = true;
    for (size_t k = 0; k + 2 < samples.size(); k += 3) {
        double foot[3], t = 0, d = 0;
        if (invert_point_on_gco_curve(block->items, e->curvid, &samples[k], foot, &t, &d) != 0 || d > tol ||
            t < r0 - g || t > r1 + g) {
            r.all_near = false;
            return r;
        }
        if (t >= r0 && t <= r1) r.some_inside = true;
    }
    return r;
}

// Sets the other face of edge e from `from` to `to`.
void esr_refer(edge* e, int from, int to)
{
    // At most one slot changes, and nface is left alone.
    if (e->faceid[0] == from) e->faceid[0] = to;
    else if (e->faceid[1] == from) e->faceid[1] = to;
}

// The edge gives up face f.
void esr_give_up(edge* e, int f)
{
    // Slot 0 must hold the face that remains: with faceid {5, 8}, giving up 5 leaves {8, -1} and
    // giving up 8 leaves {5, -1}.
    if (e->faceid[0] == f) e->faceid[0] = e->faceid[1];
    e->faceid[1] = -1;
    e->nface = 1;
}

// Callers must tell the two negative results apart: -1 is an ordinary boundary edge without a
// second face, while -2 makes the removals refuse.
int esr_other_face(const edge* e, int f)
{
    if (e->faceid[0] == f) return e->nface > 1 ? e->faceid[1] : -1;
    if (e->faceid[1] == f) return e->faceid[0];
    return -2;   // the edge does not reference f
}

} // namespace

int delete_attributes_by_key(gco_data* entries, int id, int key)
{
    if (id <= 0 || entries[id].attributes == nullptr) return 0;
    int position = -1;
    // The search starts again after each deletion, so no position is carried across one. A
    // deletion that fails ends the loop, which would otherwise keep finding the same attribute.
    while (find_attribute(entries, id, key, &position) == 0)
        if (delete_attribute(entries, id, position) != 0) break;
    return 0;
}

// S is the spike at i, N its neighbour, C the tip they share, W and Q their far ends. W is merged
// into Q and both uses leave this face; then S replaces N in N's other face, stays as a one-face
// edge or is deleted. The lookups that can refuse come before the first change, since nothing is
// rolled back later.
int remove_full_edge_spike(gco_block* block, int face_id, int i, int n, int rn, int corner)
{
    face* f = esr_face(block, face_id);
    if (f == nullptr || i < 0 || i >= face_use_count(f) || rn < 0 || rn >= face_use_count(f)) return -1;
    const int s_id = f->edgeptr[i];
    edge* s = esr_edge(block, s_id);
    edge* ne = esr_edge(block, n);
    if (s == nullptr || ne == nullptr || corner < 0 || corner > 1) return -1;
    // Read while both uses are still in the loop. A positive product means that the curves run
    // opposite ways, since the loop goes out along one and back along the other; a negative one
    // means that they run the same way.
    const int p = f->direction[rn] * f->direction[i];
    const int fn = esr_other_face(ne, face_id), fs = esr_other_face(s, face_id);
    if (fn == -2 || fs == -2) return -1;
    int rfn = -1;
    face* fnf = fn >= 0 ? esr_face(block, fn) : nullptr;
    if (fn >= 0) {
        int loop = -1, position = -1;
        if (fnf == nullptr || find_edge_in_face_loops(fnf, n, &loop, &position, &rfn) != 0) return -1;
    }
    const int c_id = ne->vertid[corner];
    vertex* c = esr_vertex(block, c_id);
    if (c == nullptr) return -1;
    int w_id = s->vertid[0] == c_id ? s->vertid[1] : s->vertid[0];
    const int q_id = ne->vertid[1 - corner];
    // The tip goes when S and N are its only edges; the other faces of S and N then lose the
    // deleted edges only when they are one face, so differing faces refuse the removal here,
    // before anything has changed.
    int tip_edges = 0;
    // Apart from N, a count of 1 is S alone, so nothing else would hold the tip.
    for (int k = 0; k < c->ncurves; ++k)
        if (c->edgelist[k] != n) ++tip_edges;
    const bool tip_goes = tip_edges == 1;
    if (tip_goes && fs != fn) return -1;
    remove_vertex_edge(c, n);
    if (tip_goes) {
        remove_vertex_edge(c, s_id);
        delete_entity(block->items, c_id);
    }
    vertex* q = esr_vertex(block, q_id);
    vertex* w = esr_vertex(block, w_id);
    if (q != nullptr) remove_vertex_edge(q, n);
    if (tip_goes && w != nullptr) remove_vertex_edge(w, s_id);
    // Nothing is merged when the far ends are already one vertex or when neither has an edge left.
    if (q != nullptr && w != nullptr && q_id != w_id && q->ncurves + w->ncurves > 0) {
        for (int k = 0; k < w->ncurves; ++k) {
            const int e_id = w->edgelist[k];
            add_edge_to_vertex(block->items, q_id, e_id);
            edge* e = esr_edge(block, e_id);
            if (e == nullptr) continue;
            // Both ends are tested because a closed edge names W twice. With W = 9 and Q = 7, an
            // edge {9, 9} becomes {7, 7}. Q keeps its position.
            for (int end = 0; end < 2; ++end)
                if (e->vertid[end] == w_id) e->vertid[end] = q_id;
        }
        delete_entity(block->items, w_id);
        w_id = q_id;
    }
    f = esr_face(block, face_id);
    if (remove_edge_from_face_loops(f, s_id) != 0 || remove_edge_from_face_loops(f, n) != 0) return -1;
    if (tip_goes) {
        // S and N share their second face here, as checked above, so that face has to drop both
        // uses before the edges are deleted.
        if (fs == fn && fs >= 0) {
            face* g = esr_face(block, fs);
            if (g == nullptr || remove_edge_from_face_loops(g, s_id) != 0 || remove_edge_from_face_loops(g, n) != 0)
                return -1;
        }
        delete_entity(block->items, n);
        delete_entity(block->items, s_id);
        return 0;
    }
    if (fnf != nullptr) {
        fnf->edgeptr[rfn] = s_id;
        // Say S and N both have +1 in this face and N has -1 in fn. S's curve runs against N's, so
        // the entry must become +1 for fn's loop to pass it the same way round.
        if (p > 0) fnf->direction[rfn] = -fnf->direction[rfn];
        esr_refer(s, face_id, fn);
        delete_entity(block->items, n);
        return 0;
    }
    // N had no face beyond this one, so no loop takes S over; S stays as a boundary edge of its
    // remaining face.
    if (s->nface == 2) {
        esr_give_up(s, face_id);
        delete_entity(block->items, n);
        return 0;
    }
    remove_vertex_edge(esr_vertex(block, c_id), s_id);
    delete_entity(block->items, n);
    delete_entity(block->items, s_id);
    return 0;
}

// side is -1 when N comes before S in the loop and 1 when it comes after. N is split at x, its tip
// end moves to S's far vertex, and S and the covered piece leave this loop; in N's other face the
// covered piece becomes S. The split parameters in both faces are found before the first change,
// so a failure there leaves the model as it was.
int remove_partial_edge_spike(gco_block* block, int face_id, int i, int n, int side, int domain, int rn, int corner,
                              const double* x)
{
    face* f = esr_face(block, face_id);
    if (f == nullptr || i < 0 || i >= face_use_count(f) || rn < 0 || rn >= face_use_count(f)) return -1;
    const int s_id = f->edgeptr[i];
    edge* s = esr_edge(block, s_id);
    edge* ne = esr_edge(block, n);
    if (s == nullptr || ne == nullptr) return -1;
    const int ds = f->direction[i], dn = f->direction[rn];
    const int fn = esr_other_face(ne, face_id);
    if (fn == -2 || esr_other_face(s, face_id) == -2) return -1;
    if (f->curvelist == nullptr || f->curvelist[rn] == nullptr) return -1;
    double tf = 0, tfn = 0;
    if (sample_face_edge_curve_points(block->items, f->surfid, f->curvelist[rn], x, &tf) != 0) return -1;
    face* g = fn >= 0 ? esr_face(block, fn) : nullptr;
    int gdom = -1, gpos = -1, rfn = -1;
    if (fn >= 0) {
        if (g == nullptr || find_edge_in_face_loops(g, n, &gdom, &gpos, &rfn) != 0) return -1;
        if (g->curvelist == nullptr || g->curvelist[rfn] == nullptr) return -1;
        if (sample_face_edge_curve_points(block->items, g->surfid, g->curvelist[rfn], x, &tfn) != 0) return -1;
    }
    // The covered piece needs an id that no other entry of this face has, because it is removed by
    // id below. With 120 as the largest entry the id is 50000, with 50010 it is 50011.
    int temp = SPIKE_TEMPORARY_EDGE_MIN;
    for (int k = 0; k < face_use_count(f); ++k) temp = std::max(temp, f->edgeptr[k] + 1);
    if (split_face_edge_pcurve(block->items, face_id, domain, rn, tf, temp) != 0) return -1;
    f = esr_face(block, face_id);
    // The piece at the tip has to carry temp: entry rn + 1 when N comes before S, entry rn when it
    // comes after.
    if ((side < 0 && dn < 0) || (side > 0 && dn > 0)) std::swap(f->edgeptr[rn], f->edgeptr[rn + 1]);
    const int c_id = ne->vertid[corner];
    int s_start, s_end;
    // The split added an entry at rn, so a spike behind it has moved up by one: with rn 3,
    // position 4 is now 5.
    esr_use_ends(f, s, i < rn ? i : (i > rn ? i + 1 : i), &s_start, &s_end);
    const int e_far = side < 0 ? s_end : s_start;
    vertex* c = esr_vertex(block, c_id);
    if (c != nullptr) remove_vertex_edge(c, n);
    // The new end vertex must be in place before the trim, which cuts the curve to the edge's
    // vertices.
    ne->vertid[corner] = e_far;
    add_edge_to_vertex(block->items, e_far, n);
    trim_edge_curve_to_vertices(block, n);
    f = esr_face(block, face_id);
    if (remove_edge_from_face_loops(f, s_id) != 0 || remove_edge_from_face_loops(f, temp) != 0) return -1;
    s = esr_edge(block, s_id);
    // Four cases, by whether S and N have another face. S moves to fn when there is one, keeps
    // just its own second face when N had none, and is deleted when neither had one.
    if (s->nface == 2 && fn >= 0) {
        esr_refer(s, face_id, fn);
    } else if (s->nface == 2) {
        esr_give_up(s, face_id);
        return 0;
    } else if (fn >= 0) {
        s->faceid[0] = fn;
    } else {
        c = esr_vertex(block, c_id);
        // N has already left the tip, so a count of 1 is S alone and the vertex goes with it.
        if (c != nullptr && c->ncurves == 1) delete_entity(block->items, c_id);
        else if (c != nullptr) remove_vertex_edge(c, s_id);
        const int other = s->vertid[0] == c_id ? s->vertid[1] : s->vertid[0];
        vertex* o = esr_vertex(block, other);
        if (o != nullptr && o->ncurves == 1) delete_entity(block->items, other);
        else if (o != nullptr) remove_vertex_edge(o, s_id);
        delete_entity(block->items, s_id);
        return 0;
    }
    if (split_face_edge_pcurve(block->items, fn, gdom, rfn, tfn, s_id) != 0) return -1;
    g = esr_face(block, fn);
    if ((side < 0 && dn < 0) || (side > 0 && dn > 0)) std::swap(g->edgeptr[rfn], g->edgeptr[rfn + 1]);
    // Equal signs in the first loop mean that S runs against N, so its entry cannot keep the sign
    // of N's use. S may sit on either side of the split, hence the search for its id.
    if (dn * ds > 0) {
        const int at = g->edgeptr[rfn] == s_id ? rfn : rfn + 1;
        g->direction[at] = -g->direction[at];
    }
    return 0;
}

int remove_edge_spike(gco_block* block, int face_id, int position, double tol)
{
    const face* f = esr_face(block, face_id);
    if (f == nullptr || position < 0 || position >= face_use_count(f) || f->edgeptr[position] <= 0) return -1;
    const int s_id = f->edgeptr[position];
    const int d = f->direction[position];
    const edge* s = esr_edge(block, s_id);
    if (s == nullptr) return -1;
    int n0 = -1, n1 = -1;
    if (find_loop_neighbour_edge(block, face_id, s_id, s->vertid[0], &n0) != 0 ||
        find_loop_neighbour_edge(block, face_id, s_id, s->vertid[1], &n1) != 0)
        return -1;
    // From here n0 is the neighbour at the start of the use in loop order and n1 the one at its
    // end. The interval is turned too, which makes span negative and lets the samples run in loop
    // order.
    if (d < 0) std::swap(n0, n1);
    double iv[2];
    if (get_edge_curve_interval(block, s_id, iv) != 0) return -1;
    if (d < 0) std::swap(iv[0], iv[1]);
    // The samples keep a thousandth of the span clear of both ends, where the curve meets its
    // neighbours anyway. For 0 to 1 they run from .001 to .999.
    const double span = iv[1] - iv[0], c = .001 * span;
    int m = 10;
    switch (repair_entity_type(block, s->curvid)) {
    // The count grows with the parameter span: a span of 3 gives 17 samples.
    case GCO_CONIC: m = (int)(5 * std::fabs(span) + 2); break;
    case GCO_STRING: m = 5; break;
    case GCO_PCURVE: m = ((const pcurve*)block->items[s->curvid].data)->npoints + 3; break;
    default: break;
    }
    // The spacing below divides by m - 1.
    m = std::max(m, 2);
    std::vector<double> params((size_t)m), samples(3 * (size_t)m);
    for (int k = 0; k < m; ++k) params[(size_t)k] = iv[0] + c + k * (span - 2 * c) / (m - 1);
    if (eval_gco_curve(block->items, s->curvid, m, params.data(), 0, samples.data()) != 0) return -1;
    double length = 0;
    for (int k = 1; k < m; ++k) length += esr_dist(&samples[3 * (size_t)(k - 1)], &samples[3 * (size_t)k]);
    if (length < tol) return delete_short_edge_checked(block, s_id, tol);
    const spike_test t0 = esr_test(block, n0, samples, tol);
    // A neighbour that is near with a foot inside wins at once, n0 before n1. Nearness alone, with
    // all feet in the slack beyond the interval, counts only when the other neighbour is not near;
    // two such neighbours are a tie and leave side at 0.
    int side = 0;
    if (t0.all_near && t0.some_inside) {
        side = -1;
    } else {
        const spike_test t1 = esr_test(block, n1, samples, tol);
        if (t1.all_near && t1.some_inside) side = 1;
        else if (t1.all_near) side = t0.all_near ? 0 : 1;
        else side = t0.all_near ? -1 : 0;
    }
    if (side == 0) return 0;
    const int nb = side < 0 ? n0 : n1;
    int loop = -1, pos = -1, rn = -1;
    if (find_edge_in_face_loops(f, nb, &loop, &pos, &rn) != 0) return -1;
    const edge* ne = esr_edge(block, nb);
    if (ne == nullptr) return -1;
    int s_start, s_end, n_start, n_end;
    esr_use_ends(f, s, position, &s_start, &s_end);
    esr_use_ends(f, ne, rn, &n_start, &n_end);
    const bool n_forward = f->direction[rn] > 0;
    int corner, e_id, q_id;
    // The tip is the end of N next to S: N's last vertex in loop order when N comes first, its
    // first vertex when it comes after. e_id and q_id are the ends of S and N away from the tip.
    if (side < 0) {
        corner = n_forward ? 1 : 0;
        e_id = s_end;
        q_id = n_start;
    } else {
        corner = n_forward ? 0 : 1;
        e_id = s_start;
        q_id = n_end;
    }
    const vertex* ev = esr_vertex(block, e_id);
    const vertex* qv = esr_vertex(block, q_id);
    if (ev == nullptr || qv == nullptr) return -1;
    const double eq = esr_dist(ev->org, qv->org);
    bool full = eq < tol;
    // The far ends may be more than tol apart just because S lies beside N. With tol .01, an end
    // .009 sideways and .008 along gives eq of about .012, but its foot is .008 from Q, so the
    // overlap counts as full.
    if (!full && eq < 2 * tol) {
        double foot[3], t = 0, dd = 0;
        full = invert_point_on_gco_curve(block->items, ne->curvid, ev->org, foot, &t, &dd) == 0 &&
               esr_dist(foot, qv->org) < tol;
    }
    if (full) return remove_full_edge_spike(block, face_id, position, nb, rn, corner);
    // Samples run in loop order, so the one nearest S's far end is the last when N comes before S
    // and the first when N comes after.
    const double* x = side < 0 ? &samples[3 * (size_t)(m - 1)] : &samples[0];
    const double xp[3] = {x[0], x[1], x[2]};
    return remove_partial_edge_spike(block, face_id, position, nb, side, loop, rn, corner, xp);
}

int fix_face_all_edge_edge_width(gco_block* block, int face_id, int n, double* values, double tol)
{
    bool narrow = false;
    if (n > 0) {
        // A pass stops at its first successful removal, because the entries behind it shift and
        // the remaining values no longer match their positions.
        for (int pass = 0;; ++pass) {
            bool fixed = false;
            for (int c = 0; c < n; ++c) {
                const face* f = esr_face(block, face_id);
                if (f == nullptr || c >= face_use_count(f)) break;
                const double v = values[c];
                // The negated test also skips a NaN width. The limit is slightly above tol, while
                // the measuring below keeps just widths under tol.
                if (!(v >= 0 && v < 1.001 * tol)) continue;
                const int e_id = f->edgeptr[c];
                print_info_msg("#AMSG00 Face %d edge %d has edge-edge width value %f\n", face_id, e_id, v);
                if (remove_edge_spike(block, face_id, c, tol) == 0) {
                    const face* g = esr_face(block, face_id);
                    print_info_msg("#AMSG00 Solid %d Face %d Edge %d Edge Spike FIXED\n", g ? g->solid : -1, face_id, e_id);
                    fixed = true;
                    n = g ? face_use_count(g) : 0;
                    break;
                }
            }
            if (n <= 1) {
                narrow = false;
                break;
            }
            narrow = false;
            const face* f = esr_face(block, face_id);
            for (int k = 0; k < n; ++k) {
                // 2 tol marks an entry as wide, also where it holds no edge or cannot be measured,
                // so a later pass leaves it alone.
                values[k] = 2 * tol;
                double w = 0;
                if (f != nullptr && f->edgeptr[k] > 0 && measure_edge_edge_width(block, face_id, k, tol, &w) == 0 &&
                    w < tol) {
                    values[k] = w;
                    narrow = true;
                }
            }
            // Another pass needs a removal in this one and a narrow entry left over; comparing the
            // pass count with n bounds the repetition.
            if (!(fixed && narrow && pass + 1 < n)) break;
        }
    }
    // When the face no longer exists there is no entity to hold the attribute.
    if (repair_record(block, face_id, GCO_FACE) == nullptr) return 0;
    // The old array goes first even when nothing is narrow any more or n is 0, so outdated widths
    // do not stay on the face.
    delete_attributes_by_key(block->items, face_id, FACE_EDGE_EDGE_WIDTH_ATTR);
    if (narrow) {
        const face* f = esr_face(block, face_id);
        print_info_msg("FACE_EDGE_EDGE_WIDTH added to face %d\n", face_id);
        for (int k = 0; k < n; ++k)
            if (values[k] < tol) print_info_msg("  width %f located on edge %d edge id %d\n", values[k], k, f->edgeptr[k]);
        add_double_array_attribute(block->items, face_id, FACE_EDGE_EDGE_WIDTH_ATTR, "FACE_EDGE_EDGE_WIDTH", n, values);
    }
    return 0;
}
