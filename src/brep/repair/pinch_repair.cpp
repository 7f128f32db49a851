// Pinch point repair.
#include "brep/repair/pinch_repair.h"

#include "brep/validate/edge_interval.h"
#include "brep/validate/repair_entities.h"
#include "brep/repair/edge_edge_width.h"
#include "brep/repair/edge_spike_removal.h"
#include "brep/repair/face_pinch_split.h"
#include "brep/repair/face_self_intersection.h"
#include "brep/repair/segment_boxes.h"
#include "brep/repair/sliver_face_removal.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double pr_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// One pinch side: the entries that end and start at the pinch vertex.
struct pinch_side {
    // The a entry ends at the pinch and the b entry starts there, both in the loop's own direction
    // of travel. The _pos values count within the loop, the _run values over all loops of the
    // face.
    int a_edge = 0, a_pos = -1, a_run = -1;
    int b_edge = 0, b_pos = -1, b_run = -1;
    int domain = -1;
    // Set when both ends of one edge lie within tolerance of the point, so that this edge is its
    // own a and b entry.
    bool at_point = false;
};

// The entry (running position) of an id: an edge, or the first edge on that curve.
int pr_resolve(gco_block* block, const face* f, int id)
{
    // An edge id is looked up in the loops directly; any other id is taken as a curve id and
    // compared with the curve of each use.
    if (repair_entity_type(block, id) == GCO_EDGE) {
        int loop = -1, position = -1, index = -1;
        return find_edge_in_face_loops(f, id, &loop, &position, &index) == 0 ? index : -1;
    }
    // Uses without a positive edge id are passed over. If several edges share the curve, the
    // lowest running position wins.
    for (int k = 0; k < face_use_count(f); ++k) {
        const edge* e = f->edgeptr[k] > 0 ? (const edge*)repair_record(block, f->edgeptr[k], GCO_EDGE) : nullptr;
        if (e != nullptr && e->curvid == id) return k;
    }
    return -1;
}

void pr_domain_of(const face* f, int r, int* domain, int* position)
{
    // Running positions count through the loops one after another: with loops of 4 and 3 entries,
    // r = 5 passes the first loop and gives domain 1, position 1.
    int d = 0, first = 0;
    while (d < f->ndom && r >= first + f->nedges[d]) first += f->nedges[d++];
    *domain = d;
    *position = r - first;
}

// The pinch side at running position r. 0 or -1; *split is set when the edge was split.
int pr_make_side(gco_block* block, int face_id, int r, const double* p, double tol, pinch_side* side, bool* split)
{
    *split = false;
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    const int e_id = f->edgeptr[r];
    const edge* e = (const edge*)repair_record(block, e_id, GCO_EDGE);
    if (e == nullptr) return -1;
    const vertex* v0 = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
    const vertex* v1 = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
    if (v0 == nullptr || v1 == nullptr) return -1;
    const double d0 = pr_dist(p, v0->org), d1 = pr_dist(p, v1->org);
    int pos = 0;
    pr_domain_of(f, r, &side->domain, &pos);
    // Running position of the loop's first entry, which turns a neighbour's running position into
    // a position in this loop.
    const int first = r - pos;
    // Both ends are at the pinch, on a closed edge or a very short one, so there is nothing to
    // split and no neighbour to look for.
    if (d0 < tol && d1 < tol) {
        side->a_edge = side->b_edge = e_id;
        side->a_run = side->b_run = r;
        side->a_pos = side->b_pos = pos;
        side->at_point = true;
        return 0;
    }
    if (d0 < tol || d1 < tol) {
        // Here exactly one end is within tolerance. That vertex serves as the pinch vertex, and
        // the other entry is the edge's neighbour across it.
        const int v = d0 < tol ? e->vertid[0] : e->vertid[1];
        int nb = -1, loop = -1, npos = -1, nrun = -1;
        if (find_loop_neighbour_edge(block, face_id, e_id, v, &nb) != 0 ||
            find_edge_in_face_loops(f, nb, &loop, &npos, &nrun) != 0)
            return -1;
        // A use starts at v when v is the edge's first vertex and the use runs forward, or when v
        // is its second vertex and the use runs backward. With v = vertid[1] and direction -1 both
        // comparisons are false, hence equal, and the edge becomes the b entry.
        const bool starts = (v == e->vertid[0]) == (f->direction[r] > 0);
        if (starts) {
            side->b_edge = e_id, side->b_run = r, side->b_pos = pos;
            side->a_edge = nb, side->a_run = nrun, side->a_pos = nrun - first;
        } else {
            side->a_edge = e_id, side->a_run = r, side->a_pos = pos;
            side->b_edge = nb, side->b_run = nrun, side->b_pos = nrun - first;
        }
        return 0;
    }
    // The point lies away from both ends, so a vertex has to be made there first.
    if (split_edge_at_point(block, e_id, p, tol) != 0) return -1;
    // Fetched again to read the entries as the split left them. The halves are taken from r and r
    // + 1 in loop order, so the first one ends at the pinch and the second one starts there.
    f = (face*)repair_record(block, face_id, GCO_FACE);
    *split = true;
    side->a_edge = f->edgeptr[r], side->a_run = r, side->a_pos = pos;
    side->b_edge = f->edgeptr[r + 1], side->b_run = r + 1, side->b_pos = pos + 1;
    return 0;
}

bool pr_first_values(gco_block* block, int face_id, int key, int want, double* values)
{
    // n goes in as the room in values and must come back as want, so an attribute of another
    // length is refused.
    int position = -1, n = want;
    return find_attribute(block->items, face_id, key, &position) == 0 &&
           get_double_attribute_values(block->items, face_id, position, &n, values) == 0 && n == want;
}

// The two walks of one face.
void pr_walks(gco_block* block, int face_id, double tol, bool is_new)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr) return;
    const int solid = f->solid;
    const int uses = face_use_count(f);
    // Upper limit of repairs per pass, fixed before the first one changes the face: a face with 4
    // uses gets at most 16 steps. It ends the walk even if new measurements keep finding pinches.
    const int k = uses * uses;
    // Crossings are worked off first, then the narrow places. Each repair measures both kinds
    // again, so the second pass starts from the face as the first one left it.
    for (int pass = 0; pass < 2; ++pass) {
        const int key = pass == 0 ? FACE_SELF_INTERSECT_KEY : FACE_MIN_WIDTH_KEY;
        const int want = pass == 0 ? 5 : 9;
        for (int step = 0; step < k; ++step) {
            int position = -1;
            // The face is looked up at each step because a repair may have changed its entry.
            // Having no attribute left is the normal end of a pass.
            if (repair_record(block, face_id, GCO_FACE) == nullptr ||
                find_attribute(block->items, face_id, key, &position) != 0)
                break;
            double v[9];
            if (!pr_first_values(block, face_id, key, want, v)) continue;
            // Both records begin with the two ids. The point follows at index 2 in the five-value
            // crossing record and at index 3 in the nine-value width record.
            double point[3] = {v[pass == 0 ? 2 : 3], v[pass == 0 ? 3 : 4], v[pass == 0 ? 4 : 5]};
            if (pass == 0)
                print_info_msg(is_new ? "#AMSG00 New face %d has self intersect at %f, %f, %f\n"
                                      : "#AMSG00 Face %d has self intersect at %f, %f, %f\n",
                               face_id, point[0], point[1], point[2]);
            else
                print_info_msg(is_new ? "#AMSG00 New face %d has pinch point at %f, %f, %f\n"
                                      : "#AMSG00 Face %d has pinch point at %f, %f, %f\n",
                               face_id, point[0], point[1], point[2]);
            // Moves point in place, so the repair and the messages after it use the refined
            // position. If no better point is found, the measured one stays.
            refine_pinch_point(block, (int)v[0], (int)v[1], point);
            if (repair_face_pinch(block, face_id, (int)v[0], (int)v[1], point, tol) == 0) {
                print_info_msg("#AMSG00 Solid %d Face %d fixed at %f, %f, %f\n", solid, face_id, point[0], point[1],
                               point[2]);
                // Replaces the attributes just used. Without this the next step would find the
                // same pinch again and work with ids and positions from before the repair.
                reanalyse_face_self_intersections(block, face_id, tol);
            } else {
                print_info_msg("#AMSG00 Solid %d Face %d fix failed at %f, %f, %f\n", solid, face_id, point[0],
                               point[1], point[2]);
                // Ends only the current pass, since the unchanged attribute would lead to the same
                // attempt again; a failed crossing still lets the width pass run.
                break;
            }
        }
    }
}

} // namespace

int reanalyse_face_self_intersections(gco_block* block, int face_id, double tol)
{
    // Old results go first, so even a failure further down leaves no attributes that describe an
    // earlier shape of the face.
    delete_attributes_by_key(block->items, face_id, FACE_SELF_INTERSECT_KEY);
    delete_attributes_by_key(block->items, face_id, FACE_MIN_WIDTH_KEY);
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr) return 0;
    std::vector<segment_box_list*> lists;
    int rc = 0;
    // The first edge or curve that gives no boxes stops the loop, and the face is then not
    // measured at all.
    for (int k = 0; k < face_use_count(f) && rc == 0; ++k) {
        if (f->edgeptr[k] <= 0) continue;
        const edge* e = (const edge*)repair_record(block, f->edgeptr[k], GCO_EDGE);
        segment_box_list* l = nullptr;
        if (e == nullptr ||
            build_edge_segment_boxes(block->items[e->curvid].data, repair_entity_type(block, e->curvid), &l) != 0)
            rc = -1;
        else
            lists.push_back(l);
    }
    if (rc == 0) find_face_self_intersections(block, face_id, lists.data(), tol);
    // The lists are needed only during the measurement and are freed on success and failure alike.
    for (segment_box_list*& l : lists) free_edge_segment_boxes(&l);
    return rc;
}

int refine_pinch_point(gco_block* block, int curve1, int curve2, double* point)
{
    const int t1 = repair_entity_type(block, curve1), t2 = repair_entity_type(block, curve2);
    if (t1 < 0 || t2 < 0) return 0;
    // The tolerance is 1e-6 divided by the units factor: a factor of 1000 gives 1e-9. A factor
    // that is zero or negative counts as 1.
    const double t = 1e-6 / (units_factor > 0 ? units_factor : 1.0);
    // The search works on the copy q; the caller's point is overwritten only after both curves
    // have passed the range test.
    double q[3] = {point[0], point[1], point[2]}, pa = 0, lo = 0, hi = 0;
    if (intersect_curves_near_point(block->items[curve1].data, t1, block->items[curve2].data, t2, q, t, &pa) != 0)
        return 0;
    // An intersection beyond the end of curve 1 is dropped. The extents may come in descending
    // order, hence min and max.
    if (get_gco_curve_extents(block->items, curve1, &lo, &hi) != 0 || pa < std::min(lo, hi) || pa > std::max(lo, hi))
        return 0;
    double foot[3], pb = 0, d = 0;
    // The intersection gives a parameter on curve 1 only, so q is projected onto curve 2 to get
    // the parameter for the second range test.
    if (invert_point_on_curve_tol(block->items[curve2].data, t2, q, t, foot, &pb, &d) != 0) return 0;
    if (get_gco_curve_extents(block->items, curve2, &lo, &hi) != 0 || pb < std::min(lo, hi) || pb > std::max(lo, hi))
        return 0;
    point[0] = q[0], point[1] = q[1], point[2] = q[2];
    return 0;
}

int edge_runs_along_next_edge(gco_block* block, int face_id, int r, double tol)
{
    // A negative position stands for no use and is answered with 0, not with a failure.
    if (r < 0) return 0;
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || r >= face_use_count(f) || f->edgeptr[r] <= 0) return -1;
    const int e_id = f->edgeptr[r];
    const edge* e = (const edge*)repair_record(block, e_id, GCO_EDGE);
    double iv[2];
    if (e == nullptr || get_edge_curve_interval(block, e_id, iv) != 0) return -1;
    const int d = f->direction[r];
    // Turns the interval round for a reversed use, so that samples run in loop direction. span and
    // c then become negative together and the formulas below still hold.
    if (d < 0) std::swap(iv[0], iv[1]);
    // Samples keep a thousandth of the span away from both ends, where the edge meets its
    // neighbours anyway. For the interval 10 to 0 they run from 9.99 to 0.01.
    const double span = iv[1] - iv[0], c = .001 * span;
    int m = 10;
    // The sample count follows the shape: a conic spanning 1.57 gets (int)(15.7 + 2) = 17 and a
    // short one at least 5, while a pcurve gets three more than its control points.
    switch (repair_entity_type(block, e->curvid)) {
    case GCO_CONIC: m = std::max(5, (int)(10 * std::fabs(span) + 2)); break;
    case GCO_STRING: m = 5; break;
    case GCO_PCURVE: m = ((const pcurve*)block->items[e->curvid].data)->npoints + 3; break;
    default: break;
    }
    std::vector<double> params((size_t)m), pts(3 * (size_t)m);
    for (int k = 0; k < m; ++k) params[(size_t)k] = iv[0] + c + k * (span - 2 * c) / std::max(m - 1, 1);
    if (eval_gco_curve(block->items, e->curvid, m, params.data(), 0, pts.data()) != 0) return -1;
    // The vertex where the use ends in loop direction; the neighbour across it is the next edge.
    const int end = d > 0 ? e->vertid[1] : e->vertid[0];
    int nb = -1;
    double nv[2];
    // A loop of one edge has no other edge to run along, and a neighbour without an interval
    // cannot be compared. Both give 0.
    if (find_loop_neighbour_edge(block, face_id, e_id, end, &nb) != 0 || nb == e_id ||
        get_edge_curve_interval(block, nb, nv) != 0)
        return 0;
    const edge* ne = (const edge*)repair_record(block, nb, GCO_EDGE);
    // Feet may overshoot the neighbour's interval by a ten-thousandth of its length, which absorbs
    // rounding at its ends.
    const double lo = std::min(nv[0], nv[1]), hi = std::max(nv[0], nv[1]), g = 1e-4 * (hi - lo);
    int counted = 0;
    double largest = 0;
    for (int k = 0; k < m; ++k) {
        double foot[3], t = 0, dist = 0;
        // Samples that cannot be projected, or whose foot lies off the neighbour, count neither
        // for nor against; the majority test at the end makes up for them.
        if (invert_point_on_gco_curve(block->items, ne->curvid, &pts[3 * (size_t)k], foot, &t, &dist) != 0) continue;
        if (t < lo - g || t > hi + g) continue;
        // One sample that is too far decides the matter: largest now exceeds tol, so the result is
        // 0 however many samples were counted before.
        if (dist > tol) {
            largest = dist;
            break;
        }
        ++counted;
        largest = std::max(largest, dist);
    }
    // More than half of all samples must lie close: with m = 5 at least 3, with m = 17 at least 9.
    return (counted > m / 2 && largest < tol) ? 1 : 0;
}

int repair_face_pinch(gco_block* block, int face_id, int id1, int id2, const double* point, double tol)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr) return -1;
    int r1 = pr_resolve(block, f, id1), r2 = pr_resolve(block, f, id2);
    if (r1 < 0 || r2 < 0) return -1;
    // With r1 the lower position, a split at r1 can only move r2 upwards, which the next steps
    // rely on.
    if (r1 > r2) std::swap(r1, r2);
    pinch_side s1, s2;
    bool split1 = false, split2 = false;
    if (pr_make_side(block, face_id, r1, point, tol, &s1, &split1) != 0) return -1;
    // The second half of the split edge takes position r1 + 1, so an r2 of 5 becomes 6.
    if (split1) ++r2;
    if (pr_make_side(block, face_id, r2, point, tol, &s2, &split2) != 0) return -1;
    if (split2) {
        // The second split moves entries behind r2. Side 1 can have one there: if its b entry
        // opens the loop, its a entry is the loop's last.
        for (int* run : {&s1.a_run, &s1.b_run})
            if (*run > r2) ++*run;
        // Positions count within one loop, so they shift only if the split edge lies in the same
        // loop as side 1.
        if (s1.domain == s2.domain)
            for (int* pos : {&s1.a_pos, &s1.b_pos})
                if (*pos > s2.a_pos) ++*pos;
    }
    // The same incoming edge on both sides means both ids lead to one vertex, and there is no
    // pinch between two places.
    if (s1.a_edge == s2.a_edge) return -1;
    gco_data* entries = block->items;
    f = (face*)entries[face_id].data;
    // A pinch between two different loops is handed to the loop join, and its result is passed on.
    // All cases below have both sides in one loop.
    if (s1.domain != s2.domain)
        return join_face_loops_at_pinch(entries, face_id, s1.domain, s2.domain, s1.a_edge, s1.a_pos, s1.a_run, s1.b_edge,
                                        s1.b_pos, s1.b_run, s2.a_edge, s2.a_pos, s2.a_run, s2.b_edge, s2.b_pos,
                                        s2.b_run, tol);
    // Only two edges lie between the sides: the loop leaves along s1.b_edge and comes back along
    // s2.a_edge. If they run along each other they form a sliver, which is merged away rather than
    // split off.
    if (s2.a_pos == s1.b_pos + 1) {
        if (edge_runs_along_next_edge(block, face_id, s1.b_run, tol) == 1) {
            if (merge_sliver_edges(block->items, s1.b_edge, s2.a_edge, face_id, tol) == 0) return 0;
            // After a failed merge the split below is tried only if the solid's topology still
            // passes the check.
            if (check_brep_topology(block->items, f->solid) != 0) return -1;
        }
    } else if (s1.a_pos == s2.b_pos) {
        // A single edge leads from side 2 round to side 1. If it is short, deleting it closes the
        // pinch; otherwise the face is split as usual.
        if (is_short_edge(block->items, s1.a_edge, tol) == 1) return delete_short_edge_checked(block, s1.a_edge, tol);
    } else if (s1.b_pos == s2.a_pos) {
        // The mirrored case, with a single edge leading from side 1 to side 2.
        if (is_short_edge(block->items, s1.b_edge, tol) == 1) return delete_short_edge_checked(block, s1.b_edge, tol);
    }
    f = (face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr) return -1;
    if (s1.domain == 0) {
        // For an edge lying wholly at the pinch the outer loop is left as it is and 0 is returned.
        if (s1.at_point || s2.at_point) return 0;
        return split_face_at_outer_loop_pinch(block, f->solid, face_id, s1.a_edge, s2.a_edge, s1.a_pos, s1.b_pos,
                                              s2.a_pos, s2.b_pos, tol);
    }
    return split_face_at_inner_loop_pinch(block, f->solid, face_id, s1.domain, s1.a_edge, s2.a_edge, s1.a_pos, s1.b_pos,
                                          s2.a_pos, s2.b_pos, tol);
}

int fix_pinched_face(gco_block* block, int face_id, double tol)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr) return -1;
    brep* s = (brep*)repair_record(block, f->solid, repair_entity_type(block, f->solid));
    if (s == nullptr) return -1;
    // faceid is one flat array over all shells, so k keeps counting across them: with shells of 6
    // and 4 faces, the third face of the second shell has d = 8.
    int d = -1, shell = -1, k = 0;
    for (int sh = 0; sh < s->nshells && d < 0; ++sh)
        for (int i = 0; i < s->nfaces[sh]; ++i, ++k)
            if (s->faceid[k] == face_id) {
                d = k;
                shell = sh;
                break;
            }
    if (d < 0) return -1;
    // Face count of the shell before any repair; growth beyond it reveals the faces made by
    // splits.
    const int c0 = s->nfaces[shell];
    int position = -1;
    // Measures only if neither kind of attribute is present, so results from an earlier
    // measurement are used as they are.
    if (find_attribute(block->items, face_id, FACE_SELF_INTERSECT_KEY, &position) != 0 &&
        find_attribute(block->items, face_id, FACE_MIN_WIDTH_KEY, &position) != 0)
        reanalyse_face_self_intersections(block, face_id, tol);
    bool built = false;
    if (face_use_count(f) > 0 && (f->curvelist == nullptr || f->curvelist[0] == nullptr)) {
        if (make_face_simple_curvelist(block->items, face_id) != 0) {
            print_error_msg("Failure to create simple face edge curves - cannot proceed\n");
            return -1;
        }
        // Remembers that the curves were made here, so that curves the face already had are not
        // freed at the end.
        built = true;
    }
    pr_walks(block, face_id, tol, false);
    // New faces are expected directly behind the original in faceid. With c0 = 6 and a count of 7,
    // extra = 1 handles the new face and extra = 2 stops. The count is read afresh each round, so
    // faces split off from new faces get their turn too.
    for (int extra = 1;; ++extra) {
        s = (brep*)repair_record(block, f->solid, repair_entity_type(block, f->solid));
        if (s == nullptr || s->nfaces[shell] <= c0 + extra - 1) break;
        const int nf = s->faceid[d + extra];
        reanalyse_face_self_intersections(block, nf, tol);
        pr_walks(block, nf, tol, true);
    }
    f = (face*)repair_record(block, face_id, GCO_FACE);
    // Frees the curves but not the array that holds them. The result is 0 even if a pinch could
    // not be repaired; only the messages tell.
    if (built && f != nullptr && f->curvelist != nullptr)
        for (int i = 0; i < face_use_count(f); ++i) free_pcurve(&f->curvelist[i]);
    return 0;
}
