/*
 * Turns the edge uses of a surface block into closed (u, v) polygons, looks for crossing segments
 * within and between loops, and changes the edge records until a pass needs no repair. A pass
 * orients the uses, builds the polygon afresh and tests it; a repair inserts points of other uses
 * that lie on an edge, or resamples the crossing edges when nothing was inserted. The polygon is a
 * snapshot that no longer fits the records after a repair, so a pass stops at its first one. Store
 * indices of points chain the uses and tell a shared point from a crossing.
 */
#include "facets/boundary_polygons.h"

#include "brep/validate/seam_crossings.h"
#include "facets/edge_resampling.h"
#include "facets/facet_helpers.h"
#include "facets/facet_work_records.h"
#include "facets/segment_box_sweep.h"
#include "facets/surface_segments.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const int MAX_PASSES = 20;
// The counter of a use is raised before it is compared with this, so a use is resampled at counts
// 1 and 2 and refused at 3.
const int MAX_CORRECTIONS = 3;

double cross2(const double* a, const double* b)
{
    return a[0] * b[1] - a[1] * b[0];
}

// Exit point id of a use with the given step.
int exit_id(const ogl_edge_record& r, int step)
{
    return step > 0 ? r.point_ids[r.npoints - 1] : r.point_ids[0];
}

// Makes use b follow use a through a shared point id. 0, or -1 when they share none.
int link_ogl_edge_pair(const ogl_edge_record& a, int* step_a, const ogl_edge_record& b, int* step_b)
{
    // The first attempt keeps the step that a already has and the second reverses it, so a is
    // turned round only when its present exit point is no end of b. Both steps stay untouched on
    // -1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int step = attempt == 0 ? *step_a : -*step_a;
        int x = exit_id(a, step);
        if (b.point_ids[0] == x) {
            *step_b = 1;
        } else if (b.point_ids[b.npoints - 1] == x) {
            *step_b = -1;
        } else {
            continue;
        }
        *step_a = step;
        return 0;
    }
    return -1;
}

// One block's boundary polygon.
struct polygon {
    // starts holds the first polygon point of a use, negated for the first use of a loop, so
    // readers take the absolute value. offsets is where the block's side begins in the record's
    // uv.
    std::vector<int> recs, offsets, steps, firsts, starts;   // per use
    std::vector<double> uv;                                 // per point
    std::vector<int> ids;                                   // per point: store index
    std::vector<int> loop_first;                            // first point of each loop
    std::vector<int> loop_first_use;                        // first use of each loop
    int npoints = 0, nuses = 0;

    int loop_end(size_t l) const { return l + 1 < loop_first.size() ? loop_first[l + 1] - 1 : npoints - 1; }
    // Next point of a point within its loop.
    int next_in_loop(int p) const
    {
        for (size_t l = 0; l < loop_first.size(); ++l)
            if (p >= loop_first[l] && p <= loop_end(l)) return p == loop_end(l) ? loop_first[l] : p + 1;
        return p;
    }
    // The use holding a polygon point.
    int use_of(int p) const
    {
        // The use before the first one that starts beyond p holds it: with starts 0, 3, 6, point 4
        // gives use 1.
        for (int k = 1; k < nuses; ++k)
            if (std::abs(starts[k]) > p) return k - 1;
        return nuses - 1;
    }
};

// Flattens the block's loops into P, replacing what it held. Three uses of 4 points give 9 polygon
// points with starts 0, 3 and 6; a second loop then begins at 9 and its first use has start -9.
// Returns -1 when the uses cannot be oriented.
int build_face_boundary_polygon(const ogl_surface_block& b, int bi, const ogl_edge_record* edges, polygon* P)
{
    int nuses = 0;
    for (int l = 0; l < b.nbounds; ++l) nuses += b.nedges[l];
    P->nuses = nuses;
    P->recs.assign(nuses, 0);
    P->offsets.assign(nuses, 0);
    P->steps.assign(nuses, 0);
    P->firsts.assign(nuses, 0);
    if (orient_ogl_block_edges(&b, bi, nuses, edges, P->recs.data(), P->offsets.data(), P->steps.data(),
                               P->firsts.data()) != 0)
        return -1;
    P->uv.clear();
    P->ids.clear();
    P->starts.assign(nuses, 0);
    P->loop_first.clear();
    P->loop_first_use.clear();
    int u = 0;
    for (int l = 0; l < b.nbounds; ++l) {
        if (b.nedges[l] <= 0) continue;
        P->loop_first.push_back(static_cast<int>(P->ids.size()));
        P->loop_first_use.push_back(u);
        for (int k = 0; k < b.nedges[l]; ++k, ++u) {
            const ogl_edge_record& r = edges[P->recs[u]];
            int start = static_cast<int>(P->ids.size());
            P->starts[u] = k == 0 ? -start : start;
            // The last point of a use is left out because the following use, or the first use of
            // the loop, supplies it as its own first point. With step -1 the walk begins at the
            // record's end, so uv and ids come out in loop order.
            for (int q = 0, p = P->firsts[u]; q < r.npoints - 1; ++q, p += P->steps[u]) {
                P->uv.push_back(r.uv[P->offsets[u] + 2 * p]);
                P->uv.push_back(r.uv[P->offsets[u] + 2 * p + 1]);
                P->ids.push_back(r.point_ids[p]);
            }
        }
    }
    P->npoints = static_cast<int>(P->ids.size());
    return 0;
}

// Inserts into each edge use the points of the block's other uses that lie on its curve.
// 0 when points were inserted, 1 when there was none to insert, -1 on failure.
int add_overlapping_edge_points(gco_data* entries, ogl_surface_block* blocks, int bi, const polygon& P,
                                ogl_edge_record* edges, int pass, ogl_point_store* store)
{
    const double tol = facet_tol;
    int n = P.nuses;
    std::vector<double> t0(n), t1(n);
    for (int v = 0; v < n; ++v)
        if (get_gco_curve_extents(entries, edges[P.recs[v]].curve_id, &t0[v], &t1[v]) != 0) return -1;
    // The search is finished for the whole polygon before the first insertion, so it reads the
    // records that P was built from.
    std::vector<std::vector<double>> found(n);
    for (int u = 0; u < n; ++u) {
        const ogl_edge_record& r = edges[P.recs[u]];
        // The use before u in its loop, cyclically.
        int loop = 0;
        for (size_t l = 0; l < P.loop_first_use.size(); ++l)
            if (P.loop_first_use[l] <= u) loop = static_cast<int>(l);
        int lf = P.loop_first_use[loop];
        int ll = loop + 1 < static_cast<int>(P.loop_first_use.size()) ? P.loop_first_use[loop + 1] - 1 : n - 1;
        int before = u == lf ? ll : u - 1;
        for (int q = 0, p = P.firsts[u]; q < r.npoints - 1; ++q, p += P.steps[u]) {
            const double* X = store->points + 3 * r.point_ids[p];
            for (int v = 0; v < n; ++v) {
                // The first point of u is also the end of the use before it and would be found
                // there needlessly. The last point of u is not visited, so the use after it needs
                // no such test.
                if (v == u || (q == 0 && v == before)) continue;
                double foot[3], param, dist;
                if (invert_point_on_gco_curve(entries, edges[P.recs[v]].curve_id, X, foot, &param, &dist) != 0) continue;
                if (param >= t0[v] && param <= t1[v] && dist < tol) found[v].push_back(param);
            }
        }
    }
    bool any = false;
    for (int v = 0; v < n; ++v) {
        ogl_edge_record& r = edges[P.recs[v]];
        if (!found[v].empty()) {
            sort_doubles_ascending(found[v].data(), static_cast<int>(found[v].size()));
            int before = r.npoints;
            if (insert_edge_points(entries, blocks, bi, edges, P.recs[v], static_cast<int>(found[v].size()),
                                   found[v].data(), store) != 0) {
                print_error_msg("Error in fsol edge add\n");
                return -1;
            }
            // Growth of the record counts, not the parameters handed over, because the accepted
            // range includes the curve's own ends. Otherwise the caller could start another pass
            // with nothing changed.
            any = any || r.npoints > before;
        } else if (pass == 0) {
            int m = r.npoints;
            // Holds the (u, v) of the first and last point on side 0, then on side 1. With m = 5,
            // side 1 begins at index 10 and its last point is at 18 and 19.
            double ends[8];
            for (int k = 0; k < 2; ++k) {
                ends[4 * k] = r.uv[2 * m * k];
                ends[4 * k + 1] = r.uv[2 * m * k + 1];
                ends[4 * k + 2] = r.uv[2 * m * k + 2 * m - 2];
                ends[4 * k + 3] = r.uv[2 * m * k + 2 * m - 1];
            }
            fix_curve_points_to_plane(entries, &r, ends, store);
        }
    }
    return any ? 0 : 1;
}

// Samples more densely the edges of a surface of revolution whose chords stray from it.
int check_srev_edges(gco_data* entries, ogl_surface_block* blocks, int bi, ogl_edge_record* edges,
                     ogl_point_store* store)
{
    ogl_surface_block& b = blocks[bi];
    const double tol = facet_tol;
    int nuses = 0;
    for (int l = 0; l < b.nbounds; ++l) nuses += b.nedges[l];
    // The cast is not tested, so the caller has to make sure that the block lies on a surface of
    // revolution.
    const srevolution* s = static_cast<const srevolution*>(entries[b.surface_id].data);
    bool strays = false;
    for (int u = 0; u < nuses && !strays; ++u) {
        const ogl_edge_record& r = edges[b.edge_list[nuses + u]];
        int m = r.target_npoints > 0 ? r.target_npoints : r.npoints;
        if (m < 2) continue;
        int off = r.block[0] == bi ? 0 : 2 * r.npoints;
        for (int k = 1; k < m && !strays; ++k) {
            double mid[2] = {0.5 * (r.uv[off + 2 * k - 2] + r.uv[off + 2 * k]),
                             0.5 * (r.uv[off + 2 * k - 1] + r.uv[off + 2 * k + 1])};
            double S[3];
            if (eval_srevolution_points(s, 1, mid, S) != 0) {
                print_error_msg("Error in evaluation of srev check point\n");
                return -1;
            }
            const double* a = store->points + 3 * r.point_ids[k - 1];
            const double* c = store->points + 3 * r.point_ids[k];
            double M[3] = {0.5 * (a[0] + c[0]), 0.5 * (a[1] + c[1]), 0.5 * (a[2] + c[2])};
            double d2 = (S[0] - M[0]) * (S[0] - M[0]) + (S[1] - M[1]) * (S[1] - M[1]) + (S[2] - M[2]) * (S[2] - M[2]);
            double foot[3], t, dist;
            project_point_to_line(a, c, S, 3, foot, &t, &dist);
            // S is the surface point at the chord's middle in (u, v). Its distance from the
            // chord's line has to count, since a point that has merely slid along the chord is no
            // bulge: with tol 0.01, one that is 0.05 along and 0.002 aside does not stray.
            strays = d2 > 2 * tol * tol && dist > 1.5 * tol;
        }
    }
    if (strays) {
        for (int u = 0; u < nuses; ++u) {
            int ri = b.edge_list[nuses + u];
            ogl_edge_record& r = edges[ri];
            int n = r.npoints;
            if (n >= 25 || !entries[r.curve_id].header || entries[r.curve_id].header->type == GCO_STRING) continue;
            // Coarse edges get the larger value: 9 for 2 points, 5 for 3, 3 for 4 to 9, 2 for 10
            // to 15 and 1 for 16 to 24.
            int m = n <= 2 ? 9 : n == 3 ? 5 : n <= 9 ? 3 : n <= 15 ? 2 : 1;
            if (increase_edge_definition(entries, m, edges, ri, store) != 0) return -1;
            // The edge also bounds the block on its other side, so that block's segments are
            // computed too where its nuvals is 0 and it is no plane.
            int other = r.block[0] == bi ? r.block[1] : r.block[0];
            if (other >= 0 && blocks[other].surface_type != GCO_PLANE && blocks[other].nuvals == 0 &&
                calc_face_surface_segments(entries, other, blocks, tol) != 0)
                return -1;
        }
    }
    if (b.nuvals == 0) return calc_face_surface_segments(entries, bi, blocks, tol);
    return 0;
}

// Segments of one loop in the order closing segment, then 0, 1, ..: first point of each.
std::vector<int> loop_segments(const polygon& P, size_t l)
{
    std::vector<int> out{P.loop_end(l)};
    for (int p = P.loop_first[l]; p < P.loop_end(l); ++p) out.push_back(p);
    return out;
}

// Tests the segments that start at points a and b. The last point of a loop starts its closing
// segment.
bool cross_at(const polygon& P, int a, int b)
{
    int a1 = P.next_in_loop(a), b1 = P.next_in_loop(b);
    const double* A0 = &P.uv[2 * a];
    const double* B0 = &P.uv[2 * b];
    double dA[2] = {P.uv[2 * a1] - A0[0], P.uv[2 * a1 + 1] - A0[1]};
    double dB[2] = {P.uv[2 * b1] - B0[0], P.uv[2 * b1 + 1] - B0[1]};
    return segments_cross(A0, dA, B0, dB);
}

// Box of a segment or of a loop in (u, v), widened as the segment sweep widens its boxes.
struct uv_box {
    double lo_u = HUGE_VAL, hi_u = -HUGE_VAL, lo_v = HUGE_VAL, hi_v = -HUGE_VAL;

    void add(const double* p)
    {
        lo_u = std::fmin(lo_u, p[0]);
        hi_u = std::fmax(hi_u, p[0]);
        lo_v = std::fmin(lo_v, p[1]);
        hi_v = std::fmax(hi_v, p[1]);
    }
    void widen()
    {
        const double slack = crossing_box_slack(lo_u, hi_u, lo_v, hi_v);
        lo_u -= slack;
        hi_u += slack;
        lo_v -= slack;
        hi_v += slack;
    }
    bool meets(const uv_box& o) const
    {
        return !(o.lo_u > hi_u || o.hi_u < lo_u || o.lo_v > hi_v || o.hi_v < lo_v);
    }
};

// The first crossing between the segments of two different loops: loops i < j in order,
// each loop's segments in the order of loop_segments. Only pairs of segments whose boxes
// meet are tested, which leaves the order of the tested pairs as it was. True with the
// first points of the two segments in *a_out and *b_out.
bool find_loop_pair_crossing(const polygon& P, int* a_out, int* b_out)
{
    // Boxes narrow the work in three steps: loop against loop, a segment against the other loop,
    // then segment against segment.
    const size_t nloops = P.loop_first.size();
    std::vector<std::vector<int>> segments(nloops);
    std::vector<uv_box> segment_boxes(static_cast<size_t>(P.npoints)), loop_boxes(nloops);
    for (size_t l = 0; l < nloops; ++l) {
        segments[l] = loop_segments(P, l);
        const int first = P.loop_first[l], last = P.loop_end(l);
        for (int p = first; p <= last; ++p) {
            uv_box& box = segment_boxes[p];
            box.add(&P.uv[2 * p]);
            box.add(&P.uv[2 * (p == last ? first : p + 1)]);
            box.widen();
            loop_boxes[l].add(&P.uv[2 * p]);
        }
        loop_boxes[l].widen();
    }
    std::vector<int> near_i, near_j;
    for (size_t i = 0; i < nloops; ++i)
        for (size_t j = i + 1; j < nloops; ++j) {
            if (!loop_boxes[i].meets(loop_boxes[j])) continue;
            near_i.clear();
            near_j.clear();
            for (int a : segments[i])
                if (segment_boxes[a].meets(loop_boxes[j])) near_i.push_back(a);
            for (int b : segments[j])
                if (segment_boxes[b].meets(loop_boxes[i])) near_j.push_back(b);
            for (int a : near_i)
                for (int b : near_j)
                    if (segment_boxes[a].meets(segment_boxes[b]) && cross_at(P, a, b)) {
                        *a_out = a;
                        *b_out = b;
                        return true;
                    }
        }
    return false;
}

}  // namespace

// Solves A0 + t dA = B0 + s dB by cross products, so t is the position along A and s along B. For
// A from (0, 0) along (2, 0) and B from (1, -1) along (0, 2), k is 4 and both positions are 0.5.
// With B starting at (1, 0), s is 0 and t is 0.5, which still counts as a crossing.
bool segments_cross(const double* A0, const double* dA, const double* B0, const double* dB)
{
    double k = cross2(dA, dB);
    double aa = dA[0] * dA[0] + dA[1] * dA[1], bb = dB[0] * dB[0] + dB[1] * dB[1];
    // Compares the squared sine of the angle with 1e-10, so directions within about 1e-5 radian of
    // parallel are rejected whatever the lengths. The negated form also turns away zero-length
    // segments before the division by k.
    if (!(k * k > 1e-10 * aa * bb)) return false;
    double d[2] = {B0[0] - A0[0], B0[1] - A0[1]};
    double s = cross2(d, dA) / k;
    double t = cross2(d, dB) / k;
    if (s < 0 || s > 1 || t < 0 || t > 1) return false;
    // Segments that meet end to end have both positions within 1e-6 of 0 or 1 and are no crossing.
    return (t > 1e-6 && t < 0.999999) || (s > 1e-6 && s < 0.999999);
}

int find_loop_crossing(const double* pts, int n, int* first, int* second)
{
    if (n < 4) return 0;
    // Segment i joins point i and point (i + 1) % n; neighbouring segments are never tested.
    // The first crossing is the one a pass over the segments i = 0, 1, .. meets first, each
    // tested against the closing segment n - 1 and then against k = i + 2, i + 3, ..
    auto seg = [&](int i, double* d) {
        int j = (i + 1) % n;
        d[0] = pts[2 * j] - pts[2 * i];
        d[1] = pts[2 * j + 1] - pts[2 * i + 1];
    };
    // Puts the closing segment ahead of the other partners of i: with n = 8 the pair (2, 7) ranks
    // as (2, -1) and comes before (2, 4).
    auto rank = [&](int i, int k) { return std::make_pair(i, k == n - 1 ? -1 : k); };
    bool found = false;
    std::pair<int, int> best;
    // The callback returns true to keep the sweep going, because a pair met later can still have a
    // lower rank than the best so far.
    sweep_overlapping_segments(pts, n, n, [&](int i, int k) {
        if (k - i < 2 || (i == 0 && k == n - 1)) return true;
        double dA[2], dB[2];
        seg(i, dA);
        seg(k, dB);
        if (!segments_cross(pts + 2 * i, dA, pts + 2 * k, dB)) return true;
        if (!found || rank(i, k) < rank(best.first, best.second)) best = {i, k};
        found = true;
        return true;
    });
    // A sweep given up on a hostile loop still reports the crossing it met first.
    if (!found) return 0;
    *first = best.first;
    *second = best.second;
    return -1;
}

// Finds the walking direction in two stages: a first guess from the order of the parameters in
// end_params, then, for loops of three or more uses, a chain through shared point ids that
// overrules the guess. Record indices come from the second half of edge_list, which begins at
// nuses.
int orient_ogl_block_edges(const ogl_surface_block* b, int bi, int nuses, const ogl_edge_record* edges, int* recs,
                           int* offsets, int* steps, int* firsts)
{
    for (int u = 0; u < nuses; ++u) {
        int ri = b->edge_list[nuses + u];
        const ogl_edge_record& r = edges[ri];
        int side;
        if (r.block[0] == bi) {
            side = 0;
        } else if (r.block[1] == bi) {
            side = 1;
        } else {
            print_error_msg("Sorting error - face data %d incorrectly", bi);
            print_continue_msg(" aligned with edges %d\n", ri);
            return -1;
        }
        recs[u] = ri;
        offsets[u] = side == 0 ? 0 : 2 * r.npoints;
        steps[u] = r.end_params[2 * side + 1] > r.end_params[2 * side] ? 1 : -1;
    }
    for (int l = 0, u0 = 0; l < b->nbounds; u0 += b->nedges[l], ++l) {
        int n = b->nedges[l];
        // Two uses may share both their end points, and then the ids cannot tell a direction, so
        // short loops keep the steps from the parameters.
        if (n < 3) continue;
        bool continuous = link_ogl_edge_pair(edges[recs[u0]], &steps[u0], edges[recs[u0 + 1]], &steps[u0 + 1]) == 0;
        for (int k = u0 + 2; continuous && k < u0 + n; ++k) {
            int settled = steps[k - 1], next = steps[k];
            // The link routine may reverse the copy without touching the settled step. A link that
            // works only with the previous use reversed breaks the chain, because that use is
            // already joined to its own predecessor.
            int copy = settled;
            if (link_ogl_edge_pair(edges[recs[k - 1]], &copy, edges[recs[k]], &next) != 0 || copy != settled) {
                continuous = false;
                break;
            }
            if (next != steps[k])
                print_error_msg("it discrepancy curve %d face %d\n", edges[recs[k]].curve_id, bi);
            steps[k] = next;
        }
        if (!continuous) {
            print_error_msg("  Error on boundary of surface with gco id %d ", b->surface_id);
            print_continue_msg(" - constituent edges non-continuous\n");
            return -1;
        }
    }
    for (int u = 0; u < nuses; ++u) firsts[u] = steps[u] > 0 ? 0 : edges[recs[u]].npoints - 1;
    return 0;
}

int create_non_overlapping_boundary(gco_data* entries, ogl_surface_block* blocks, int nblocks, ogl_edge_record* edges,
                                    ogl_point_store* store)
{
    int result = 0;
    for (int bi = 0; bi < nblocks; ++bi) {
        if (blocks[bi].surface_type == GCO_SREVOLUTION) check_srev_edges(entries, blocks, bi, edges, store);
        std::vector<int> counters;
        int failures = 0;
        bool clean = false;
        double problem[3] = {0, 0, 0};
        // A pass begins by assuming the block clean and a repair withdraws that, so a block
        // repaired in the twentieth pass is still reported as failed.
        for (int pass = 0; pass < MAX_PASSES && !clean && failures < MAX_CORRECTIONS; ++pass) {
            clean = true;
            polygon P;
            if (build_face_boundary_polygon(blocks[bi], bi, edges, &P) != 0) return -1;
            if (counters.empty()) counters.assign(P.nuses, 0);
            // Repairs one crossing of segments starting at points a and b.
            auto repair = [&](int a, int b) {
                clean = false;
                // Copied before the insertions below change the store, and kept for the message
                // should the block fail.
                for (int k = 0; k < 3; ++k) problem[k] = store->points[3 * P.ids[a] + k];
                int r = add_overlapping_edge_points(entries, blocks, bi, P, edges, pass, store);
                if (r == 0) return;   // points inserted: the next pass checks again
                // Reached when nothing was inserted or the insertion failed; both lead to
                // resampling. When a and b lie on the same use, its counter rises twice per
                // repair: from 0 it goes to 1 and 2, which allows one resampling, then to 3 and 4,
                // which gives the block up.
                int ua = P.use_of(a), ub = P.use_of(b);
                bool may_a = ++counters[ua] < MAX_CORRECTIONS, may_b = ++counters[ub] < MAX_CORRECTIONS;
                if (!may_a && !may_b) {
                    failures = MAX_CORRECTIONS;
                    return;
                }
                bool single = false;
                // On the first pass, a crossing beside the point shared by two consecutive uses
                // resamples just the use whose segment touches that point. With starts 0, 3, 6, a
                // = 2 and b = 4 pick use 0, since segment 2 runs into point 3; a = 1 and b = 3
                // pick use 1.
                if (pass == 0 && may_a && may_b && ub == ua + 1) {
                    if (a + 1 == std::abs(P.starts[ub])) {
                        correct_overlapping_edge(entries, blocks, bi, edges, P.recs[ua], store);
                        single = true;
                    } else if (b == std::abs(P.starts[ub])) {
                        correct_overlapping_edge(entries, blocks, bi, edges, P.recs[ub], store);
                        single = true;
                    }
                }
                if (!single) {
                    if (may_a) correct_overlapping_edge(entries, blocks, bi, edges, P.recs[ua], store);
                    // Both uses can refer to the same record, which is then resampled once for the
                    // crossing.
                    if (may_b && P.recs[ub] != P.recs[ua]) correct_overlapping_edge(entries, blocks, bi, edges, P.recs[ub], store);
                }
            };
            bool repaired = false;
            for (size_t l = 0; l < P.loop_first.size() && !repaired; ++l) {
                int f = P.loop_first[l], n = P.loop_end(l) - f + 1;
                int i1 = 0, i2 = 0;
                if (find_loop_crossing(&P.uv[2 * f], n, &i1, &i2) != 0) {
                    int a = f + i1, b = f + i2;
                    int a1 = P.next_in_loop(a), b1 = P.next_in_loop(b);
                    // The polygon can hold one store point twice, for instance along an edge used
                    // twice, so the ids are compared and not the positions in the polygon.
                    // Segments that have such a point in common are not repaired.
                    bool shared = P.ids[a] == P.ids[b] || P.ids[a] == P.ids[b1] || P.ids[a1] == P.ids[b] ||
                                  P.ids[a1] == P.ids[b1];
                    if (!shared) {
                        repair(a, b);
                        repaired = true;
                    }
                } else if (P.npoints == P.nuses) {
                    // For a single loop the sum is minus twice the enclosed area when it runs
                    // counter-clockwise: the unit square gives -2. Zero or more therefore means a
                    // clockwise loop or no area, and points of other uses are then tried on the
                    // edges.
                    double sum = 0;
                    for (int p = 0; p < P.npoints; ++p) {
                        int q = p == 0 ? P.npoints - 1 : p - 1;
                        sum += (P.uv[2 * p] - P.uv[2 * q]) * (P.uv[2 * p + 1] + P.uv[2 * q + 1]);
                    }
                    if (sum >= 0 && add_overlapping_edge_points(entries, blocks, bi, P, edges, pass, store) < 0) {
                        print_warn_msg("Warning for face with incorrect rotation\n");
                        print_warn_msg("Attempt to correct edge definition has failed on ");
                        print_warn_msg("surface with %s %d\n", system_label, entries[blocks[bi].surface_id].he_id);
                    }
                }
            }
            // Loops are tested against each other only if no repair has been made in this pass,
            // since P would be out of date.
            int a = 0, b = 0;
            if (!repaired && find_loop_pair_crossing(P, &a, &b)) repair(a, b);
        }
        if (!clean) {
            result = -1;
            const char* label = (system_label[0] == '\0' || std::strlen(system_label) > 20) ? "orig id" : system_label;
            print_error_msg("  Error in creating non-overlapping boundary for face");
            print_continue_msg(" on surface with %s %d\n", label, entries[blocks[bi].surface_id].he_id);
            print_error_msg("  Coords of point on problem boundary x %f y %f z %f\n \n", problem[0], problem[1],
                            problem[2]);
            print_error_msg("Solid not processed\n");
        }
    }
    return result;
}
