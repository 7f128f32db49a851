// Sliver widths by sampling one side of the face and projecting onto the opposite side.
#include "brep/repair/face_sliver_width.h"

#include "brep/validate/edge_interval.h"
#include "brep/validate/repair_entities.h"
#include "brep/validate/face_edge_angles.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/short_edges.h"
#include "geom/eval/base/curve_eval.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Angles below this pick the walking corner.
const double SLIVER_CORNER_LIMIT = 1.57;

// The curve of the edge at loop entry i, or -1.
int sliver_entry_curve(gco_block* block, const face* f, int i)
{
    const edge* e = (const edge*)repair_record(block, f->edgeptr[i], GCO_EDGE);
    return e ? e->curvid : -1;
}

// Ordered interval of the edge at loop entry i; 0 or -1.
int sliver_entry_interval(gco_block* block, const face* f, int i, double* lo, double* hi)
{
    double t[2];
    // Zero and negative entries fail here before an interval is asked for. The ends come back
    // sorted, so the caller has to take the direction of travel from the face.
    if (f->edgeptr[i] <= 0 || get_edge_curve_interval(block, f->edgeptr[i], t) != 0) return -1;
    *lo = std::min(t[0], t[1]);
    *hi = std::max(t[0], t[1]);
    return 0;
}

// Number of samples along a curve of the given type over a parameter length.
int sliver_sample_count(gco_block* block, int curve_id, double length)
{
    const int type = repair_entity_type(block, curve_id);
    // Five samples per unit of parameter and five more: a length of 6.283 gives 31 + 5 = 36, the
    // fraction being cut off.
    if (type == GCO_CONIC) return (int)(5 * std::fabs(length)) + 5;
    if (type == GCO_STRING) return 5;
    if (type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)block->items[curve_id].data;
        // Follows the number of points: 12 give 15 samples, and from 97 on the cap of 100 holds.
        return std::min(c->npoints + 3, 100);
    }
    return 10;
}

} // namespace

int find_nearer_loop_edge(gco_block* block, int face_id, int a, int d, int b, const double* p,
                          const int* short_flags, double tol, double* best, int* entry)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || d < 0 || d >= f->ndom || best == nullptr || entry == nullptr) return 0;
    const int first = face_loop_first_use(f, d), last = first + f->nedges[d] - 1;
    const int curve_a = sliver_entry_curve(block, f, a);
    int result = 0, k = b;
    // The walk begins with the entry before b, not with b. *best comes in as the distance to beat,
    // and a hit does not end the walk unless it is below tol, as a nearer edge may follow.
    for (int step = 0; step < f->nedges[d]; ++step) {
        int prev = -1;
        if (find_previous_loop_edge(f, k, d, first, last, &prev) != 0) break;
        k = prev;
        if (short_flags[k]) break;   // a short entry holds the walk where it is
        // Edges are compared by curve, not by entry, so another use of A's own edge cannot pass as
        // the opposite side at distance zero.
        const int curve_k = sliver_entry_curve(block, f, k);
        if (curve_k < 0 || curve_k == curve_a) continue;
        double lo = 0, hi = 0, foot[3], u = 0, g = 0;
        if (sliver_entry_interval(block, f, k, &lo, &hi) != 0) continue;
        if (invert_point_on_curve_in_arc(block->items, curve_k, p, foot, &u, &g) != 0) continue;
        if (u > lo && u < hi && g < *best) {
            *best = g;
            *entry = k;
            result = 1;
            if (g < tol) break;
        }
    }
    return result;
}

// Two sides start at one corner: A advances through the outer loop from entry w and is sampled,
// while B starts at the entry before it and receives the projections. find_nearer_loop_edge moves
// B backwards, and the walk ends when both reach the same entry. On -1, *width may already hold
// part of a measurement.
int measure_face_sliver_width(gco_block* block, int face_id, int w, double tol, double* width)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || width == nullptr || f->ndom < 1 || f->nedges == nullptr || f->edgeptr == nullptr) return -1;
    *width = 0;
    int found = 0;
    const int n = face_use_count(f);
    const int n0 = f->nedges[0];
    if (n < 1 || n0 < 1) return -1;
    std::vector<int> short_flags((size_t)n, 0);
    bool all_edges = true, all_short = true;
    for (int i = 0; i < n; ++i) {
        if (f->edgeptr[i] <= 0) {
            short_flags[(size_t)i] = 1;
            all_edges = false;
            continue;
        }
        short_flags[(size_t)i] = is_short_edge(block->items, f->edgeptr[i], tol) != 0 ? 1 : 0;
        if (!short_flags[(size_t)i]) all_short = false;
    }
    // With every edge short, the flags would rule out every corner and stop B's walk at its first
    // step, so they are cleared and all edges take part.
    if (all_edges && all_short) std::fill(short_flags.begin(), short_flags.end(), 0);

    // The corner to walk from.
    if (w > 0 && f->ndom > 1 && w >= n0) w = -1;
    if (w < 0) {
        // Starting at the limit means that a corner is chosen only when sharper than it. If none
        // is, the walk starts at the first entry, or at the second when the first is no edge.
        double smallest = SLIVER_CORNER_LIMIT;
        for (int i = 0; i < n0; ++i) {
            if (short_flags[(size_t)i]) continue;
            double angle = 0;
            int opens = 0;
            if (compute_face_edge_angle(block->items, face_id, i, tol, &angle, &opens) != 0) continue;
            if (opens) {
                *width = 2 * tol;
                return 0;
            }
            if (angle < smallest) {
                smallest = angle;
                w = i;
            }
        }
        if (w < 0) w = f->edgeptr[0] <= 0 ? 1 : 0;
    } else if (w >= n || f->edgeptr[w] <= 0) {
        return -1;
    }
    if (w >= n || f->edgeptr[w] <= 0) return -1;

    int ea = w, eb = -1;
    if (find_previous_loop_edge(f, w, 0, 0, n0 - 1, &eb) != 0) return -1;
    // A short edge at the corner is stepped over on either side. With two entries there is no
    // third to move to, so both stay.
    if (n > 2) {
        if (short_flags[(size_t)ea] && find_next_loop_edge(f, ea, 0, 0, n0 - 1, &ea) != 0) return -1;
        if (short_flags[(size_t)eb] && find_previous_loop_edge(f, eb, 0, 0, n0 - 1, &eb) != 0) return -1;
    }
    int bd = 0;   // the domain B walks in
    // An outer loop of one edge has no opposite side within itself. Without a second loop the face
    // counts as wide; otherwise B walks in domain 1, whose entries begin at index n0.
    if (n0 == 1) {
        if (f->ndom == 1) {
            *width = 2 * tol;
            return 0;
        }
        bd = 1;
        eb = n0;
        if (f->edgeptr[eb] == 0) {
            if (f->nedges[1] < 2 || f->edgeptr[eb + 1] <= 0) return -1;
            eb = eb + 1;
        } else if (f->edgeptr[eb] < 0) {
            const vertex* v = (const vertex*)repair_record(block, -f->edgeptr[eb], GCO_VERTEX);
            if (v == nullptr) return -1;
            double foot[3], u = 0, g = 0;
            const int curve_a = sliver_entry_curve(block, f, ea);
            // For an inner loop that is a single vertex, the width is the distance from it to the
            // outer edge's curve; a failed projection counts as wide.
            if (curve_a < 0 || invert_point_on_curve_in_arc(block->items, curve_a, v->org, foot, &u, &g) != 0)
                g = 2 * tol;
            *width = g;
            return 0;
        }
    }

    for (int step = 0; step < n0 && ea != eb; ++step) {
        double alo = 0, ahi = 0, blo = 0, bhi = 0;
        if (sliver_entry_interval(block, f, ea, &alo, &ahi) != 0) return -1;
        if (sliver_entry_interval(block, f, eb, &blo, &bhi) != 0) return -1;
        double t0 = alo, t1 = ahi;
        if (f->direction && f->direction[ea] < 0) std::swap(t0, t1);   // samples run in loop order
        const int curve_a = sliver_entry_curve(block, f, ea);
        int curve_b = sliver_entry_curve(block, f, eb);
        if (curve_a < 0 || curve_b < 0) return -1;
        const double len = t1 - t0;
        const int m = std::max(sliver_sample_count(block, curve_a, len), 2);
        std::vector<double> params((size_t)m), points(3 * (size_t)m);
        // Samples stay a thousandth of the length away from both ends, where a foot could fall on
        // an interval end and be rejected. From 0 to 10 with m = 5 they are .01, 2.505, 5, 7.495
        // and 9.99. On a reversed edge len is negative and the same formula runs downwards.
        for (int i = 0; i < m; ++i) params[(size_t)i] = t0 + .001 * len + i * (len - .002 * len) / (m - 1);
        if (eval_gco_curve(block->items, curve_a, m, params.data(), 0, points.data()) != 0) return -1;
        for (int i = 0; i < m; ++i) {
            const double* p = &points[3 * (size_t)i];
            double foot[3], u = 0, g = 0;
            const bool inside = invert_point_on_curve_in_arc(block->items, curve_b, p, foot, &u, &g) == 0 &&
                                u > blo && u < bhi;
            if (inside) {
                // Being far from the current B edge does not yet prove the face wide, as a nearer
                // edge may lie further along. When one is found, B stays on it for the samples
                // that follow, so its curve and interval are reloaded.
                if (g > tol) {
                    double best = g;
                    int k = -1;
                    if (find_nearer_loop_edge(block, face_id, ea, bd, eb, p, short_flags.data(), tol, &best, &k) == 1) {
                        eb = k;
                        g = best;
                        curve_b = sliver_entry_curve(block, f, eb);
                        if (curve_b < 0 || sliver_entry_interval(block, f, eb, &blo, &bhi) != 0) return -1;
                    }
                }
                *width = std::max(*width, g);
                if (g > tol) {
                    *width = 2 * tol;
                    return 0;
                }
                found = 1;
            } else {
                // B's edge does not reach this sample, so any foot nearer than this large start
                // value will do, and B moves there. If none is found, the sample adds nothing to
                // the width.
                double best = 100000;
                int k = -1;
                if (find_nearer_loop_edge(block, face_id, ea, bd, eb, p, short_flags.data(), tol, &best, &k) == 1) {
                    *width = std::max(*width, best);
                    if (best > tol) {
                        *width = 2 * tol;
                        return 0;
                    }
                    eb = k;
                    curve_b = sliver_entry_curve(block, f, eb);
                    if (curve_b < 0 || sliver_entry_interval(block, f, eb, &blo, &bhi) != 0) return -1;
                    found = 1;
                }
            }
        }
        // On to the next entry of the outer loop that is not short.
        int next = ea;
        bool moved = false;
        for (int k = 0; k < n0; ++k) {
            if (find_next_loop_edge(f, next, 0, 0, n0 - 1, &next) != 0) break;
            moved = true;
            // Stopping at eb even when it is short lets the outer loop see that the sides have
            // met.
            if (!short_flags[(size_t)next] || next == eb) break;
        }
        if (!moved) break;
        ea = next;
    }
    // Without a measured sample the width would still be 0 and pass for a perfect sliver, so it is
    // reported as wide.
    if (!found) *width = 2 * tol;
    return 0;
}
