// Pair tests and pairings of free edges between the same vertices before they are merged.

#include "brep/repair/sew_merge_select.h"

#include "brep/repair/sew_common.h"
#include "brep/repair/sew_curve_measures.h"
#include "brep/repair/sew_edge_merge.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The offset reported before any measurement, in tolerances.
const double SELECT_NO_OFFSET = 100;
// Vertex projections of the pair test, as a fraction of the tolerance.
const double SELECT_END_PROJECT_FRACTION = .05;
// Offsets up to these multiples of the tolerance are worth a trace line.
const double SELECT_TRACE_END_RATIO = 5;   // end gaps: squared 25 tol^2
const double SELECT_TRACE_OFFSET_RATIO = 5;
// Limit of the unit cross products of the side vectors.
const double SELECT_CROSS_LIMIT = 1e-12;

double select_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Start point, start tangent, end point, end tangent (12 doubles) of an edge's curve at its
// normalised ends. 0 or -1.
int select_edge_ends(gco_data* entries, int edge_id, double* ends)
{
    const edge* e = sew_edge(entries, edge_id);
    if (!e) return -1;
    // Each parameter yields six doubles, point then tangent. Offsets 3 and 9 of the result are
    // therefore the start and end tangents that select_find_partners compares.
    const double params[2] = {0, 1};
    return eval_gco_curve_derivs(entries, e->curvid, 2, params, 1, ends);
}

void select_negate(double* v)
{
    for (int k = 0; k < 3; ++k) v[k] = -v[k];
}

int select_curve(gco_data* entries, int edge_id)
{
    const edge* e = sew_edge(entries, edge_id);
    return e ? e->curvid : -1;
}

// Samples (6 doubles each) of the edge's curve into `samples`; 0 or the sampling's code.
int select_sample_edge(gco_data* entries, int edge_id, std::vector<double>& samples)
{
    // The sampler hands over an allocated array. It is copied into the vector and released here,
    // so callers own nothing but the vector.
    double* raw = nullptr;
    int n = 0;
    const int rc = sample_curve_points(entries, select_curve(entries, edge_id), &raw, &n);
    if (rc != 0) return rc;
    samples.assign(raw, raw + 6 * (size_t)n);
    std::free(raw);
    return 0;
}

// Largest distance of the samples from the edge's curve.
double select_offset(gco_data* entries, const std::vector<double>& samples, int edge_id, double tol)
{
    double d = 0;
    max_points_to_curve_distance(samples.data(), (int)(samples.size() / 6), entries, select_curve(entries, edge_id),
                                 tol, &d);
    return d;
}

// The partners of edge i among the later edges not yet done: candidates by their end tangents
// (closed edges, dirs null: the same way round or the other way; else by the directions
// relative to the first edge, tangents already turned), kept when i's samples lie within tol of
// their curve; each partner is marked done. 0 or the sampling's code.
int select_find_partners(gco_data* entries, const int* group, const int* dirs, int count, int i,
                         const std::vector<double>& ends, double tol, std::vector<char>& done, std::vector<int>& partners,
                         std::vector<int>& partner_dirs, std::vector<double>& offsets)
{
    // Edge i is sampled once and the samples serve every candidate j.
    std::vector<double> samples;
    const int rc = select_sample_edge(entries, group[i], samples);
    if (rc != 0) return rc;
    const double* si = &ends[12 * i];
    for (int j = i + 1; j < count; ++j) {
        if (done[j]) continue;
        const double* sj = &ends[12 * j];
        int dir = 0;
        if (dirs == nullptr) {
            // A curve that runs the other way starts where i ends, with its tangent reversed. Its
            // negated start tangent is therefore compared with i's end tangent, and its negated
            // end tangent with i's start.
            const double neg_start[3] = {-sj[3], -sj[4], -sj[5]}, neg_end[3] = {-sj[9], -sj[10], -sj[11]};
            if (vectors_nearly_parallel(si + 9, sj + 9) && vectors_nearly_parallel(si + 3, sj + 3))
                dir = 1;
            else if (vectors_nearly_parallel(si + 9, neg_start) && vectors_nearly_parallel(si + 3, neg_end))
                dir = -1;
        } else if (dirs[i] * dirs[j] > 0) {
            // The caller has already turned the tangents into the group's common direction, so
            // none is negated here. Edges of equal direction are compared start with start; for
            // opposite ones, i's start meets j's end.
            if (vectors_nearly_parallel(si + 9, sj + 9) && vectors_nearly_parallel(si + 3, sj + 3)) dir = dirs[j];
        } else if (vectors_nearly_parallel(si + 3, sj + 9) && vectors_nearly_parallel(si + 9, sj + 3)) {
            dir = dirs[j];
        }
        // The tangent test comes first because it needs only the stored ends, while the distance
        // needs a measurement of all samples.
        if (dir == 0) continue;
        const double d = select_offset(entries, samples, group[j], tol);
        if (!(d < tol)) continue;
        // Marking j at once keeps it from being taken again, either as a partner of a later edge
        // or as the start of its own search.
        done[j] = 1;
        partners.push_back(j);
        partner_dirs.push_back(dir);
        offsets.push_back(d);
    }
    return 0;
}

}  // namespace

// Answers 1 when the pair may be merged and 0 when the ends agree but the curves lie too far
// apart. Otherwise it returns a sewing code, and offset then still holds the preset 100 tol unless
// the distance had been measured.
int check_sew_edge_pair(gco_data* entries, const int* pair, double tol, double* offset)
{
    *offset = SELECT_NO_OFFSET * tol;
    const edge* a = sew_edge(entries, pair[0]);
    const edge* b = sew_edge(entries, pair[1]);
    if (!a || !b) return SEW_NOT_MERGED;
    // Two closed edges on one vertex satisfy both tests. They count as running the same way, so
    // their tangents are compared unturned.
    const bool same = b->vertid[0] == a->vertid[0] && b->vertid[1] == a->vertid[1];
    const bool crossed = b->vertid[0] == a->vertid[1] && b->vertid[1] == a->vertid[0];
    if (!same && !crossed) return SEW_NOT_MERGED;
    for (int k = 0; k < 2; ++k) {
        const vertex* v = sew_vertex(entries, a->vertid[k]);
        if (!v) return SEW_CURVE_FAILED;
        double on_a[6], on_b[6], foot[3], pa = 0, pb = 0, d = 0;
        const double t = SELECT_END_PROJECT_FRACTION * tol;
        // The vertex is projected onto both curves, and each is evaluated at its own foot. The
        // parameters come from the projection, so the flag is 0 here, against 1 for the normalised
        // ends in select_edge_ends.
        if (project_point_to_gco_curve(entries, a->curvid, v->org, t, foot, &pa, &d) != 0 ||
            project_point_to_gco_curve(entries, b->curvid, v->org, t, foot, &pb, &d) != 0 ||
            eval_gco_curve_derivs(entries, a->curvid, 1, &pa, 0, on_a) != 0 ||
            eval_gco_curve_derivs(entries, b->curvid, 1, &pb, 0, on_b) != 0)
            return SEW_CURVE_FAILED;
        // With crossed vertices B runs against A, so its tangent is turned before the two are
        // compared.
        if (!same) select_negate(on_b + 3);
        const double q = (on_a[0] - on_b[0]) * (on_a[0] - on_b[0]) + (on_a[1] - on_b[1]) * (on_a[1] - on_b[1]) +
                         (on_a[2] - on_b[2]) * (on_a[2] - on_b[2]);
        // Squares are compared, so the root is needed only for the trace. With tol .01, a gap of
        // .03 gives .0009, above .0001 but below .0025: refused with a trace line. A gap of .06 is
        // refused silently.
        if (q > tol * tol) {
            if (q < SELECT_TRACE_END_RATIO * SELECT_TRACE_END_RATIO * tol * tol)
                sew_trace("Merge offset distance %f for edges %d, %d\n", std::sqrt(q), pair[0], pair[1]);
            return SEW_NOT_MERGED;
        }
        // Only a coarse check: tangents more than 90 degrees apart are refused, and the distance
        // of the samples decides the rest.
        if (select_dot(on_a + 3, on_b + 3) < 0) return SEW_NOT_MERGED;
    }
    std::vector<double> samples;
    const int rc = select_sample_edge(entries, pair[0], samples);
    if (rc != 0) return rc;
    const double d = select_offset(entries, samples, pair[1], tol);
    *offset = d;
    if (d < tol) return 1;
    if (d < SELECT_TRACE_OFFSET_RATIO * tol)
        sew_trace("Merge offset distance %f for edges %d, %d\n", d, pair[0], pair[1]);
    return 0;
}

int merge_closed_sew_edges(gco_data* entries, const int* group, int count, double tol)
{
    std::vector<double> ends(12 * (size_t)count);
    // All ends are evaluated before the first merge, because a merge may replace the curve of one
    // edge and frees the other edge.
    for (int i = 0; i < count; ++i)
        if (select_edge_ends(entries, group[i], &ends[12 * i]) != 0) return SEW_CURVE_FAILED;
    std::vector<char> done(count, 0);
    for (int i = 0; i < count; ++i) {
        if (done[i]) continue;
        std::vector<int> partners, partner_dirs;
        std::vector<double> offsets;
        const int rc = select_find_partners(entries, group, nullptr, count, i, ends, tol, done, partners, partner_dirs,
                                            offsets);
        if (rc != 0) return rc;
        // With several partners the tangents and distances do not tell which edge belongs to
        // which, so the call stops. Pairs merged in earlier rounds stay merged.
        if (partners.size() > 1) return SEW_NOT_MERGED;
        if (partners.size() == 1) {
            // merge_sew_edges uses only the product of the two directions, so the first can be
            // fixed at 1 and the partner's relative direction carries the sign.
            const int pair[2] = {group[i], group[partners[0]]}, dirs[2] = {1, partner_dirs[0]};
            merge_sew_edges(entries, pair, dirs, offsets[0], tol);
            done[i] = 1;
        }
    }
    return 0;
}

// Pairs edges that coincide within tolerance by how their faces leave the edge. For each edge a
// side vector is built, square to the face normal and the edge tangent, and edges whose side
// vectors enclose the smallest angle are merged first.
int check_merge_edges_offset(gco_data* entries, const int* group, const int* dirs, int count, double tol)
{
    if (count < 2) return 0;
    std::vector<double> pt(3 * (size_t)count), tangent(3 * (size_t)count), side(3 * (size_t)count);
    double mid[6];
    const double half = .5;
    // The middle of the first edge is the common place of comparison. It is projected onto the
    // other curves, so the side vectors are taken at nearly the same point although the curves may
    // be parametrised differently.
    if (eval_gco_curve_derivs(entries, select_curve(entries, group[0]), 1, &half, 1, mid) != 0) return SEW_CURVE_FAILED;
    for (int k = 0; k < 3; ++k) pt[k] = mid[k], tangent[k] = mid[3 + k];
    for (int i = 1; i < count; ++i) {
        double foot[3], param = 0, d = 0, at[6];
        const int curve = select_curve(entries, group[i]);
        if (project_point_to_gco_curve(entries, curve, mid, tol, foot, &param, &d) != 0 ||
            eval_gco_curve_derivs(entries, curve, 1, &param, 0, at) != 0)
            return SEW_CURVE_FAILED;
        for (int k = 0; k < 3; ++k) pt[3 * i + k] = at[k], tangent[3 * i + k] = at[3 + k];
    }
    // All side vectors are finished before any merge starts, so a failure in this loop leaves the
    // entries unchanged.
    for (int i = 0; i < count; ++i) {
        const edge* e = sew_edge(entries, group[i]);
        const face* f = e ? sew_face(entries, e->faceid[0]) : nullptr;
        if (!f) return SEW_TOO_MANY_BODIES;
        int loop = -1, position = -1, index = -1;
        // The tangent is turned to the way the face's loop uses the edge. The sign of the side
        // vector then depends on the face and not on how the curve happens to run.
        if (find_edge_in_face_loops(f, group[i], &loop, &position, &index) == 0 && f->direction[index] < 0)
            select_negate(&tangent[3 * i]);
        // The inversion answers the foot point with its u and v derivatives.
        double uv[2] = {0, 0}, d[9], normal[3];
        // The derivatives at d + 3 and d + 6 span the tangent plane. Where they are parallel or
        // vanish there is no normal, and the group is given up.
        if (invert_point_on_gco_surface(&pt[3 * i], entries, f->surfid, tol, 0, 1, d, uv) != 0 ||
            unit_cross_product(d + 3, d + 6, normal, SELECT_CROSS_LIMIT) != 0 ||
            unit_cross_product(normal, &tangent[3 * i], &side[3 * i], SELECT_CROSS_LIMIT) != 0)
            return SEW_TOO_MANY_BODIES;
    }
    std::vector<int> left(group, group + count), left_dirs(dirs, dirs + count);
    std::vector<double> left_side(side);
    // Each round merges the first remaining edge with its best match and removes both. With an odd
    // count the last edge is left unmerged and the result is still 0.
    while (left.size() >= 2) {
        // The largest dot product of unit vectors is the smallest angle; on a tie the earlier edge
        // stays. With side vectors at 0, 30, 150 and 200 degrees, the first pairs with the one at
        // 30 (.87 against -.87 and -.94), then 150 pairs with 200.
        size_t best = 1;
        for (size_t j = 2; j < left.size(); ++j)
            if (select_dot(&left_side[0], &left_side[3 * j]) > select_dot(&left_side[0], &left_side[3 * best])) best = j;
        std::vector<double> samples;
        int rc = select_sample_edge(entries, left[0], samples);
        if (rc != 0) return rc;
        // This offset does not decide whether the pair is merged. It only tells merge_sew_edges
        // whether to take the simpler curve or to rebuild it.
        const double d = select_offset(entries, samples, left[best], tol);
        const int pair[2] = {left[0], left[best]}, pair_dirs[2] = {left_dirs[0], left_dirs[best]};
        rc = merge_sew_edges(entries, pair, pair_dirs, d, tol);
        if (rc != 0) return rc;
        // The partner is erased before the front element, since removing the front first would
        // shift best by one. The three arrays must stay in step, with three doubles per edge in
        // left_side.
        left.erase(left.begin() + best);
        left_dirs.erase(left_dirs.begin() + best);
        left_side.erase(left_side.begin() + 3 * best, left_side.begin() + 3 * best + 3);
        left.erase(left.begin());
        left_dirs.erase(left_dirs.begin());
        left_side.erase(left_side.begin(), left_side.begin() + 3);
    }
    return 0;
}

int merge_sew_edge_group(gco_data* entries, const int* group, const int* dirs, int count, double tol)
{
    std::vector<double> ends(12 * (size_t)count);
    for (int i = 0; i < count; ++i) {
        if (select_edge_ends(entries, group[i], &ends[12 * i]) != 0) return SEW_CURVE_FAILED;
        // Only the tangents are turned; start and end keep their places. That is why
        // select_find_partners compares start with end for edges of opposite direction.
        if (dirs[i] < 0) {
            select_negate(&ends[12 * i + 3]);
            select_negate(&ends[12 * i + 9]);
        }
    }
    std::vector<char> done(count, 0);
    for (int i = 0; i < count; ++i) {
        if (done[i]) continue;
        std::vector<int> partners, partner_dirs;
        std::vector<double> offsets;
        const int rc = select_find_partners(entries, group, dirs, count, i, ends, tol, done, partners, partner_dirs,
                                            offsets);
        if (rc != 0) return rc;
        // A single partner leaves no choice, so the pair is merged directly with the offset
        // already measured.
        if (partners.size() == 1) {
            const int pair[2] = {group[i], group[partners[0]]}, pair_dirs[2] = {dirs[i], partner_dirs[0]};
            const int merged = merge_sew_edges(entries, pair, pair_dirs, offsets[0], tol);
            if (merged != 0) return merged;
            done[i] = 1;
        } else if (partners.size() > 1) {
            // The edge goes first and its partners follow with their directions in the same order,
            // as check_merge_edges_offset takes its reference point from the first entry.
            std::vector<int> sub = {group[i]}, sub_dirs = {dirs[i]};
            for (size_t j = 0; j < partners.size(); ++j) sub.push_back(group[partners[j]]), sub_dirs.push_back(partner_dirs[j]);
            // The cluster's pairing ends the call, and its code becomes the result of the whole
            // group.
            return check_merge_edges_offset(entries, sub.data(), sub_dirs.data(), (int)sub.size(), tol);
        }
    }
    // Edges without a partner stay free and are not an error.
    return 0;
}
