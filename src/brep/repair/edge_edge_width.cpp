// Edge-edge widths from samples of the use projected onto its neighbours.
#include "brep/repair/edge_edge_width.h"

#include "brep/validate/edge_interval.h"
#include "brep/validate/repair_entities.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The edge of the entry before k in the domain [first, last], past one degenerate entry and
// wrapping; 0 when there is none.
int eew_previous_edge(const face* f, int k, int first, int last)
{
    // In a domain of entries 4 to 7 the entry before 4 is 7, or 6 when entry 7 is degenerate (0).
    // A second degenerate entry in a row gives 0.
    int p = k > first ? k - 1 : last;
    if (f->edgeptr[p] == 0) p = p > first ? p - 1 : last;
    return f->edgeptr[p] > 0 ? f->edgeptr[p] : 0;
}

int eew_next_edge(const face* f, int k, int first, int last)
{
    // The mirror of eew_previous_edge: wraps from last to first and steps over a single degenerate
    // entry.
    int q = k < last ? k + 1 : first;
    if (f->edgeptr[q] == 0) q = q < last ? q + 1 : first;
    return f->edgeptr[q] > 0 ? f->edgeptr[q] : 0;
}

int eew_interval(gco_block* block, int edge_id, double* lo, double* hi)
{
    double t[2];
    // The interval may come in falling order; callers rely on lo <= hi for their range tests.
    if (get_edge_curve_interval(block, edge_id, t) != 0) return -1;
    *lo = std::min(t[0], t[1]);
    *hi = std::max(t[0], t[1]);
    return 0;
}

double eew_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

// Searches the face's domains for the edge and returns the edge that meets it in the loop at the
// given vertex. -1 when the vertex is not an end of the edge or no neighbour is found.
int find_loop_neighbour_edge(gco_block* block, int face_id, int edge_id, int vertex_id, int* neighbour)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    if (f == nullptr || e == nullptr || neighbour == nullptr) return -1;
    int end;
    // An edge that starts and ends at the same vertex is treated as meeting it at its start.
    if (e->vertid[0] == vertex_id) end = 0;
    else if (e->vertid[1] == vertex_id) end = 1;
    else return -1;
    int first = 0;
    // The domains lie one after the other in edgeptr, so first advances by the length of each.
    for (int d = 0; d < f->ndom; ++d) {
        const int count = f->nedges[d];
        if (count < 1) return -1;
        const int last = first + count - 1;
        // An edge that makes up a whole loop is its own neighbour; measure_edge_edge_width skips
        // that case.
        if (count == 1) {
            if (f->edgeptr[first] == edge_id) {
                *neighbour = edge_id;
                return 0;
            }
        } else {
            for (int k = first; k <= last; ++k) {
                if (f->edgeptr[k] != edge_id) continue;
                // Without a direction array each use counts as forward.
                const int dir = f->direction ? f->direction[k] : 1;
                // The loop enters a forward edge at vertid[0] and a reversed one at vertid[1]. At
                // the entered vertex the neighbour is the previous entry, at the other one the
                // next.
                const bool at_start = (end == 0 && dir > 0) || (end == 1 && dir < 0);
                const int n = at_start ? eew_previous_edge(f, k, first, last) : eew_next_edge(f, k, first, last);
                if (n > 0) {
                    *neighbour = n;
                    return 0;
                }
                // Leaves only this domain; a use of the same edge in a later domain is still
                // tried.
                break;
            }
        }
        first = last + 1;
    }
    return -1;
}

// Samples use l of the face and measures how closely the samples follow the neighbour edge at each
// end. The result is the smaller of the two end widths, so a narrow strip at one end is enough; 2
// * tol stands for an end that is not narrow.
int measure_edge_edge_width(gco_block* block, int face_id, int l, double tol, double* width)
{
    if (width == nullptr) return -1;
    *width = 0;
    // A negative use index is no error: the width stays 0.
    if (l < 0) return 0;
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || l >= face_use_count(f) || f->edgeptr[l] <= 0) return -1;
    const int e_id = f->edgeptr[l];
    const edge* e = (const edge*)repair_record(block, e_id, GCO_EDGE);
    if (e == nullptr) return -1;
    double t[2];
    if (get_edge_curve_interval(block, e_id, t) != 0) return -1;
    // Swapped so that the samples run in loop direction; len is then negative for a rising
    // interval, which is why the conic case takes its absolute value.
    if (f->direction && f->direction[l] < 0) std::swap(t[0], t[1]);
    const double len = t[1] - t[0];
    int m = 10;
    switch (repair_entity_type(block, e->curvid)) {
    // About ten samples per radian: a full circle gets 64, an arc of .2 the minimum of 5.
    case GCO_CONIC: m = std::max((int)(10 * std::fabs(len)) + 2, 5); break;
    case GCO_STRING: m = 5; break;
    case GCO_PCURVE: m = std::min(((const pcurve*)block->items[e->curvid].data)->npoints + 3, 100); break;
    default: break;
    }
    m = std::max(m, 2);
    std::vector<double> params((size_t)m), points(3 * (size_t)m), gaps((size_t)m), feet(3 * (size_t)m);
    // The samples keep .1% away from both ends, where the edge meets its neighbours at the
    // vertices and the gap says nothing: 0 to 1 with m = 5 gives .001, .2505, .5, .7495 and .999.
    for (int i = 0; i < m; ++i) params[(size_t)i] = t[0] + .001 * len + i * (len - .002 * len) / (m - 1);
    if (eval_gco_curve(block->items, e->curvid, m, params.data(), 0, points.data()) != 0) return -1;
    const int n_entries = face_use_count(f);
    double end_width[2];
    for (int end = 0; end < 2; ++end) {
        double& w = end_width[end];
        // Counts as not narrow until the tests below prove otherwise; each continue before w is
        // cleared leaves this value.
        w = 2 * tol;
        int nb = -1;
        if (find_loop_neighbour_edge(block, face_id, e_id, e->vertid[end], &nb) != 0 || nb == e_id) continue;
        const edge* ne = (const edge*)repair_record(block, nb, GCO_EDGE);
        double lo = 0, hi = 0;
        if (ne == nullptr || eew_interval(block, nb, &lo, &hi) != 0) continue;
        // A foot may pass the end of the neighbour by .1% of its interval, so that rounding at the
        // shared vertex does not reject a sample.
        const double margin = .001 * (hi - lo);
        w = 0;
        bool inside = false, wide = false;
        for (int i = 0; i < m; ++i) {
            double s = 0, g = 0;
            // One sample that cannot be projected, lies further than tol away or falls beyond the
            // neighbour's interval settles this end as wide.
            if (invert_point_on_gco_curve(block->items, ne->curvid, &points[3 * (size_t)i], &feet[3 * (size_t)i], &s,
                                          &g) != 0 ||
                g > tol || s < lo - margin || s > hi + margin) {
                wide = true;
                break;
            }
            // At least one foot must lie strictly within the neighbour; feet that all sit in the
            // end margins do not show two edges running side by side.
            if (s > lo && s < hi) inside = true;
            // Gaps and feet are kept per sample for the test against the other edges below.
            gaps[(size_t)i] = g;
            w = std::max(w, g);
        }
        if (wide || !inside) {
            w = 2 * tol;
            continue;
        }
        if (w >= tol) continue;
        // Another edge of the face between the use and its neighbour makes it no spike.
        for (int u = 0; u < n_entries && w < tol; ++u) {
            const int other = f->edgeptr[u];
            // The use itself, degenerate entries and the neighbour cannot lie between the two.
            if (u == l || other <= 0 || other == nb) continue;
            const edge* oe = (const edge*)repair_record(block, other, GCO_EDGE);
            double olo = 0, ohi = 0;
            if (oe == nullptr || eew_interval(block, other, &olo, &ohi) != 0) continue;
            for (int i = 0; i < m; ++i) {
                double foot[3], s = 0, d = 0;
                if (invert_point_on_gco_curve(block->items, oe->curvid, &points[3 * (size_t)i], foot, &s, &d) != 0)
                    continue;
                // The other edge lies between when its foot is nearer to the sample than the
                // neighbour is and also nearer to the neighbour's foot: with a gap of .01, a foot
                // .004 from the one and .006 from the other qualifies. Setting w to 2 * tol also
                // ends the loop over the uses.
                if (s >= olo && s <= ohi && d < gaps[(size_t)i] && eew_dist(foot, &feet[3 * (size_t)i]) < gaps[(size_t)i]) {
                    w = 2 * tol;
                    break;
                }
            }
        }
    }
    *width = std::min(end_width[0], end_width[1]);
    return 0;
}

// Frees the pcurves only when the search built them itself; a list that the face already had
// belongs to the face and stays.
void free_split_domain_work(face* f, int built)
{
    if (!built || f == nullptr || f->curvelist == nullptr) return;
    for (int i = 0; i < face_use_count(f); ++i) free_pcurve(&f->curvelist[i]);
}

// Looks in the first domain for a vertex the loop passes twice, where it can be cut into two
// loops. Returns 1 with the vertex and an edge of each part, 0 when there is no such place, and -1
// on failure. The outputs are set only with the result 1.
int find_face_split_domains(gco_block* block, int face_id, int* edge1, int* edge2, int* vertex_id)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || f->ndom < 1) return -1;
    const int n = f->nedges[0];
    if (n < 2) return 0;
    struct listed {
        int entry, start;
    };
    // The start vertex of each use in loop direction. Degenerate entries are left out, so entry
    // keeps the position in edgeptr.
    std::vector<listed> uses;
    for (int k = 0; k < n; ++k) {
        const edge* e = f->edgeptr[k] > 0 ? (const edge*)repair_record(block, f->edgeptr[k], GCO_EDGE) : nullptr;
        if (e != nullptr) uses.push_back({k, f->direction[k] > 0 ? e->vertid[0] : e->vertid[1]});
    }
    if (uses.size() < 2) return 0;
    int mode = 1;
    double sign = 1;
    int built = 0, result = 0;
    bool prepared = false;
    int closed_u = 0, closed_v = 0;
    double box[4] = {0, 0, 0, 0};
    for (size_t h = 1; h < uses.size() && result == 0; ++h) {
        for (size_t u = 0; u < h && result == 0; ++u) {
            if (uses[u].start != uses[h].start) continue;
            // The edges by which the loop arrives at the vertex on its two visits; the first use
            // is preceded by the last one.
            const int bh = f->edgeptr[uses[h - 1].entry];
            const int bu = f->edgeptr[uses[u == 0 ? uses.size() - 1 : u - 1].entry];
            const int au = f->edgeptr[uses[u].entry], ah = f->edgeptr[uses[h].entry];
            // An edge belonging to both visits, such as one walked out and back, does not separate
            // two loops, so the pair is passed over.
            if (bh == bu || bh == au || ah == bu || ah == au) continue;
            // The uv curves are needed only once a candidate vertex turns up, and are then
            // prepared a single time for all pairs.
            if (!prepared) {
                if (f->curvelist == nullptr || f->curvelist[0] == nullptr) {
                    if (make_face_simple_curvelist(block->items, face_id) != 0) return -1;
                    // Fetched again after the call that builds the list on this face.
                    f = (face*)repair_record(block, face_id, GCO_FACE);
                    built = 1;
                }
                if (get_surface_closed_condition(block->items, f->surfid, &closed_u, &closed_v, box) != 0) {
                    free_split_domain_work(f, built);
                    return -1;
                }
                int uflag = 0, vflag = 0;
                double dbox[4];
                get_gco_surface_degeneracy(block->items, f->surfid, &uflag, &vflag, dbox);
                if ((closed_u || closed_v) && align_face_loop_uv_curves(f, 0, closed_u, closed_v, uflag, vflag, box) == 2) {
                    // Round a closed loop the sum of x dy is minus the sum of y dx, so the sign of
                    // -1 gives the areas the same orientation in both modes.
                    mode = 2;
                    sign = -1;
                }
                prepared = true;
            }
            // Sub-loop 1: entries u .. h - 1; sub-loop 2: h .. n - 1 and 0 .. u - 1.
            double area[2] = {0, 0};
            int first_edge[2] = {0, 0};
            bool seam[2] = {false, false};
            for (int sub = 0; sub < 2; ++sub) {
                // The entries of this part in loop order, degenerate ones included, because these
                // can have a uv curve that adds to the area.
                std::vector<int> run;
                if (sub == 0) {
                    for (int k = uses[u].entry; k < uses[h].entry; ++k) run.push_back(k);
                } else {
                    for (int k = uses[h].entry; k < n; ++k) run.push_back(k);
                    for (int k = 0; k < uses[u].entry; ++k) run.push_back(k);
                }
                double s0[2] = {0, 0}, e[2] = {0, 0};
                bool any = false;
                for (int k : run) {
                    const pcurve* c = f->curvelist ? f->curvelist[k] : nullptr;
                    if (c == nullptr || c->npoints < 1) continue;
                    double a = 0;
                    if (integrate_pcurve_area(c, mode, &a) == 0) area[sub] += sign * a;
                    // Control points are relative to the origin; the first and last of them serve
                    // as the ends of the curve.
                    const double st[2] = {c->points[0][0] + c->origin[0], c->points[0][1] + c->origin[1]};
                    const double en[2] = {c->points[c->npoints - 1][0] + c->origin[0],
                                          c->points[c->npoints - 1][1] + c->origin[1]};
                    if (!any) {
                        s0[0] = st[0], s0[1] = st[1];
                        first_edge[sub] = f->edgeptr[k];
                        any = true;
                    } else {
                        // Bridges the gap between two curves with a straight chord, counted as
                        // twice the area under it: from (0, 1) to (2, 3) mode 1 adds 2 * 4 = 8.
                        area[sub] += sign * (mode == 1 ? (st[0] - e[0]) * (st[1] + e[1]) : (st[1] - e[1]) * (st[0] + e[0]));
                    }
                    e[0] = en[0], e[1] = en[1];
                }
                if (!any) continue;
                // Ends more than half a period apart mean that the part runs round the closed
                // surface and does not close in uv: over u from 0 to 6.28, a start at 0 and an end
                // at 6.28. No closing chord is added then.
                if ((closed_u && std::fabs(s0[0] - e[0]) > .5 * (box[2] - box[0])) ||
                    (closed_v && std::fabs(s0[1] - e[1]) > .5 * (box[3] - box[1])))
                    seam[sub] = true;
                else
                    area[sub] += sign * (mode == 1 ? (s0[0] - e[0]) * (s0[1] + e[1]) : (s0[1] - e[1]) * (s0[0] + e[0]));
            }
            // A part without any curve, or whose first curve belongs to a degenerate entry, has no
            // edge to report.
            if (first_edge[0] == 0 || first_edge[1] == 0) continue;
            // Two closed parts must turn the same way: areas -3 and -2 are accepted, 5 and -2 are
            // not, as one would then be a hole in the other. Where one part runs round the
            // surface, the other must have a negative area. edge1 belongs to the part that starts
            // at use h, edge2 to the one that starts at use u.
            if ((seam[1] && area[0] < 0) || (seam[0] && area[1] < 0) || (!seam[0] && !seam[1] && area[0] * area[1] > 0)) {
                *edge1 = first_edge[1];
                *edge2 = first_edge[0];
                *vertex_id = uses[h].start;
                // Ends both loops through their conditions, so the first pair that qualifies is
                // the one returned.
                result = 1;
            }
        }
    }
    // Reached with and without a find, so that uv curves built for the search do not stay on the
    // face.
    free_split_domain_work(f, built);
    return result;
}
