/*
 * Cuts the pcurve of an edge at its corners, which are interior knots whose multiplicity equals
 * the degree, and cuts a closed curve in two. The division first trims the curve to its vertices,
 * drops tiny spans and smooths away corners whose legs are in line, and only then splits at the
 * corners that remain, from last to first. Each split appends three entries at *count and also
 * cuts the uv curves of the faces that use the edge, so the entry array must already have room for
 * them. The routines that fit curve ends to a vertex or trim short end spans work on their own and
 * are not part of the division.
 */
#include "brep/validate/edge_c0_division.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double dist3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double norm3(const double* a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The stored vector has one knot less at each end than the usual npoints + degree + 1, so an end
// knot has multiplicity equal to the degree. A cubic with 4 poles stores 6 knots, such as 0 0 0 1
// 1 1.
int stored_knot_count(const pcurve* c)
{
    return c->npoints + c->degree - 1;
}

// Distinct knot values and multiplicities of the curve (the stored vector, or the implicit
// uniform one of forms 's' and 'z').
struct knot_runs {
    std::vector<double> values;
    // Parallel to values. Code that edits the knots of a curve must make the same edit here,
    // because positions in the stored vector are summed from these counts.
    std::vector<int> mults;
};

// The arrays from the knot helpers are copied and freed here. False means fewer than two distinct
// knots, so there is no span to work on.
bool take_knot_runs(const pcurve* c, knot_runs* runs)
{
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    if (c->form == 'n' && c->knots) get_knot_multiplicities(c->knots, stored_knot_count(c), &nd, &values, &mults);
    else make_knot_values_and_mults(c->degree, c->npoints, &nd, &values, &mults);
    runs->values.assign(values, values + (values ? nd : 0));
    runs->mults.assign(mults, mults + (mults ? nd : 0));
    std::free(values);
    std::free(mults);
    return nd >= 2;
}

std::vector<double> c0_knots(const pcurve* c, const knot_runs& runs)
{
    std::vector<double> knots;
    // The first and last knots are skipped, since they have this multiplicity without being
    // corners. For degree 1 each simple interior knot counts as a corner.
    for (size_t i = 1; i + 1 < runs.values.size(); i++)
        if (runs.mults[i] == c->degree) knots.push_back(runs.values[i]);
    return knots;
}

// The parameter at which a closed curve is cut in two: the interior knot nearest the middle of
// the knot range, or the middle itself when there is none.
double closed_cut_param(const knot_runs& runs)
{
    const double t0 = runs.values.front(), tn = runs.values.back();
    double best = (t0 + tn) / 2, score = -1;
    for (size_t i = 1; i + 1 < runs.values.size(); i++) {
        // The product is largest in the middle of the range. For knots 0, 2, 5, 8 it is 12 at 2
        // and 15 at 5, so 5 is chosen. As score starts at -1, an interior knot wins over the plain
        // middle.
        const double t = runs.values[i], s = (t - t0) * (tn - t);
        if (s > score) {
            score = s;
            best = t;
        }
    }
    return best;
}

bool curve_closed(const pcurve* c, double* range)
{
    int closed = 0;
    get_pcurve_closed_condition(c, &closed, range);
    return closed != 0;
}

// Removes `count` control points from index `from` and `count` stored knots from index `at`.
void drop_poles_and_knots(pcurve* c, int from, int count, int at)
{
    std::memmove(c->points[from], c->points[from + count], sizeof(double) * 4 * (size_t)(c->npoints - from - count));
    // The knot count depends on npoints, so it must be taken before npoints is lowered.
    const int nk = stored_knot_count(c);
    std::memmove(c->knots + at, c->knots + at + count, sizeof(double) * (size_t)(nk - at - count));
    c->npoints = (int16_t)(c->npoints - count);
}

// Start position in the stored vector of distinct knot k.
int stored_start(const knot_runs& runs, int k)
{
    // With end multiplicity equal to the degree, the start position of a corner knot is also the
    // index of the pole at that corner. For a cubic with knots 0 0 0 1 1 1 2 2 2, knot 1 starts at
    // 3 and pole 3 is the corner.
    int b = 0;
    for (int i = 0; i < k; i++) b += runs.mults[i];
    return b;
}

// Spans shorter than 5e-6 of the knot range between two corner knots go. True when a span went.
bool remove_sliver_spans(pcurve* c, knot_runs* runs)
{
    const int p = c->degree;
    bool changed = false;
    const double range = runs->values.back() - runs->values.front();
    for (int k = 1; k < (int)runs->values.size();) {
        const int nd = (int)runs->values.size();
        // Both ends of the span must have full multiplicity, so that it is a separate piece with
        // its own p + 1 poles. The last remaining span is kept however short it is.
        if (!(runs->mults[k] == p && runs->mults[k - 1] == p && runs->values[k] - runs->values[k - 1] < 5e-6 * range) ||
            c->npoints <= p + 1) {
            k++;
            continue;
        }
        changed = true;
        if (k == 1) {
            // The start pole and start knot stay, while the p poles after it and the second knot
            // go. A cubic with poles 0 to 6 keeps 0, 4, 5, 6. k stays at 1 so that the new first
            // span is tested as well.
            drop_poles_and_knots(c, 1, p, p);
            runs->values.erase(runs->values.begin() + 1);
            runs->mults.erase(runs->mults.begin() + 1);
            k = 1;
        } else if (k == nd - 1) {
            const int n = c->npoints;
            // The end pole must survive, so it is copied over the corner pole before the last p
            // poles are cut off.
            std::memcpy(c->points[n - 1 - p], c->points[n - 1], sizeof(double) * 4);
            const int at = stored_start(*runs, k - 1);
            // The last pole moved down over the p before it; the stored copies of t(c-2) go.
            const int nk = stored_knot_count(c);
            std::memmove(c->knots + at, c->knots + at + p, sizeof(double) * (size_t)(nk - at - p));
            c->npoints = (int16_t)(n - p);
            runs->values.erase(runs->values.begin() + k - 1);
            runs->mults.erase(runs->mults.begin() + k - 1);
        } else {
            const int b = stored_start(*runs, k - 1);
            // The two corners become one at the mean of their knots, for example 4 and 4.0001
            // become 4.00005. The poles from the first corner up to the second are dropped, so the
            // second corner's pole remains. k is not advanced, because a new pair now stands
            // there.
            for (int j = 0; j < p; j++) c->knots[b + j] = (c->knots[b + j] + c->knots[b + p + j]) / 2;
            runs->values[k - 1] = c->knots[b];
            std::memmove(c->points[b], c->points[b + p], sizeof(double) * 4 * (size_t)(c->npoints - b - p));
            const int nk = stored_knot_count(c);
            std::memmove(c->knots + b + p, c->knots + b + 2 * p, sizeof(double) * (size_t)(nk - b - 2 * p));
            c->npoints = (int16_t)(c->npoints - p);
            runs->values.erase(runs->values.begin() + k);
            runs->mults.erase(runs->mults.begin() + k);
        }
    }
    if (changed) free_pcurve_aux(&c->aux);
    return changed;
}

// Position of the edge in the face's uses: the last occurrence, or the first when `first`.
int edge_position(const face* f, int edge_id, bool first, int* loop)
{
    // k counts uses across the loops, so the result indexes edgeptr and curvelist directly. When
    // the edge is not found, the result is -1 and *loop is not set.
    int found = -1, k = 0;
    for (int d = 0; d < f->ndom; d++)
        for (int j = 0; j < f->nedges[d]; j++, k++)
            if (f->edgeptr[k] == edge_id && (found < 0 || !first)) {
                found = k;
                *loop = d;
            }
    return found;
}

// Returns a pointer into the entry, which keeps ownership. Null means that the id is not a filled
// edge or that its curve is of another type.
pcurve* edge_pcurve(gco_data* entries, int edge_id, int* curve_id)
{
    if (edge_id < 1 || !entries[edge_id].header || entries[edge_id].header->type != GCO_EDGE || !entries[edge_id].data)
        return nullptr;
    const int cid = ((const edge*)entries[edge_id].data)->curvid;
    if (cid < 1 || !entries[cid].header || entries[cid].header->type != GCO_PCURVE || !entries[cid].data)
        return nullptr;
    *curve_id = cid;
    return (pcurve*)entries[cid].data;
}

}  // namespace

// Returns -1 when extending the curve to x would nearly stop it or turn it back. The test compares
// the end speed with the change of speed that the end curvature brings over the extension, using
// the first three poles at that end. Weights and interior knots are not considered.
int check_pcurve_end_extension(const pcurve* c, double x)
{
    const int p = c->degree, n = c->npoints;
    if (p < 3 || n < 3) return 0;
    double s0, s1;
    get_pcurve_extents(c, &s0, &s1);
    if (s1 <= s0) return 0;
    double over;
    const double *P0, *P1, *P2;
    if (x < s0) {
        P0 = c->points[0]; P1 = c->points[1]; P2 = c->points[2];
        over = s0 - x;
    } else if (x > s1) {
        P0 = c->points[n - 1]; P1 = c->points[n - 2]; P2 = c->points[n - 3];
        over = x - s1;
    } else {
        return 0;
    }
    double d[3], leg[3];
    for (int i = 0; i < 3; i++) {
        d[i] = P2[i] - 2 * P1[i] + P0[i];
        leg[i] = P0[i] - P1[i];
    }
    // leg points outwards and d is the bend. When they do not oppose each other, the extension
    // does not slow down and is accepted.
    if (d[0] * leg[0] + d[1] * leg[1] + d[2] * leg[2] >= 0) return 0;
    // Both sides are scaled by the parameter range. With degree 3, a range of 1 and |d| = |leg| =
    // 1, an extension of 0.5 gives 3, which exceeds 2.85 and is refused; 0.4 gives 2.4 and passes.
    const double e = norm3(d) * p * (p - 1) * over / (s1 - s0);
    return e > .95 * p * norm3(leg) ? -1 : 0;
}

// Visits each edge at the vertex and lengthens its curve where the vertex projects beyond the end
// that belongs to it. A curve that already reaches the vertex is left alone.
int fit_vertex_edge_ends(gco_data* entries, int vertex_id)
{
    if (vertex_id < 1 || !entries[vertex_id].header || entries[vertex_id].header->type != GCO_VERTEX ||
        !entries[vertex_id].data)
        return 0;
    const vertex* v = (const vertex*)entries[vertex_id].data;
    int result = 0;
    for (int i = 0; i < v->ncurves; i++) {
        const int eid = v->edgelist[i];
        if (eid < 1 || !entries[eid].header || entries[eid].header->type != GCO_EDGE || !entries[eid].data) continue;
        const edge* e = (const edge*)entries[eid].data;
        const int cid = e->curvid;
        double foot[3], t = 0, dist = 0, t0, t1;
        if (invert_point_on_gco_curve(entries, cid, v->org, foot, &t, &dist) != 0) continue;
        if (get_gco_curve_extents(entries, cid, &t0, &t1) != 0) continue;
        // Brings the inverted parameter into the terms of the extents, so that it can be compared
        // with t0 and t1.
        t = extents_parameter(entries, cid, t);
        pcurve* pc = entries[cid].header->type == GCO_PCURVE ? (pcurve*)entries[cid].data : nullptr;
        if (e->vertid[0] == vertex_id && t < t0) {
            // The curve is extended by twice the missing length, so the vertex ends up inside the
            // range. With t0 = 0 and t = -0.1 the new start is -0.2.
            const double x = 2 * t - t0;
            // When the extension would turn back, the end of the pcurve is set to the vertex
            // instead.
            if (pc && check_pcurve_end_extension(pc, x) != 0) result = set_pcurve_end_point(pc, v->org, 0);
            else result = set_gco_curve_extents(entries, cid, x, t1);
        } else if (e->vertid[1] == vertex_id && t > t1) {
            const double x = 2 * t - t1;
            if (pc && check_pcurve_end_extension(pc, x) != 0) result = set_pcurve_end_point(pc, v->org, 1);
            else result = set_gco_curve_extents(entries, cid, t0, x);
        }
    }
    return result;
}

// Cuts off the first or last span when it stays within length of the curve's end. The curve is
// trimmed first so that its outer knots are those of the range in use.
int trim_degenerate_end_spans(pcurve** address, double length)
{
    if (apply_pcurve_trim_extents(address) != 0) return -1;
    pcurve* c = *address;
    const int p = c->degree, n = c->npoints;
    if (n <= p + 1 || c->form != 'n' || !c->knots) return 0;
    double ends[6];
    if (get_pcurve_end_points(c, ends) != 0) return -1;
    // The inner knot of the first and of the last span, then the middles of these spans. For a
    // cubic with stored knots 0 0 0 1 2 2 2 they are 1, 1, 0.5 and 1.5.
    const double params[4] = {c->knots[p], c->knots[n - 2], (c->knots[0] + c->knots[p]) / 2,
                              (c->knots[n - 2] + c->knots[n - 1]) / 2};
    double pts[12];
    if (eval_pcurve(c, 4, params, 0, pts) != 0) return -1;
    for (int side = 0; side < 2; side++) {
        const double* end = ends + 3 * side;
        // The middle is tested as well as the inner knot, because a span can swing out and come
        // back close to the end.
        if (!(dist3(end, pts + 3 * side) < length && dist3(end, pts + 3 * (2 + side)) < length)) continue;
        // The trim works through the address, so the curve is read again for each side and after a
        // failure.
        c = *address;
        const double old = c->extents[side];
        c->trim = 1;
        c->extents[side] = params[side];
        if (apply_pcurve_trim_extents(address) != 0) {
            c = *address;
            // The cut was refused, so the former extent is put back and applied.
            c->extents[side] = old;
            apply_pcurve_trim_extents(address);
        }
    }
    return 0;
}

// Removes the corner pole and one copy of the corner knot where the two legs at the corner are in
// line. The shape stays within tolerance, but the parameters after the corner are rescaled, so the
// caller has to renew the extents.
void remove_g1_c0_knots(pcurve* c, double tolerance)
{
    const int p = c->degree;
    if (p < 2 || c->form != 'n' || !c->knots) return;
    knot_runs runs;
    if (!take_knot_runs(c, &runs)) return;
    bool changed = false;
    // pos is the stored position of knot i and, at a corner, also the index of its pole. It has to
    // follow each removal.
    int pos = runs.mults[0];
    for (size_t i = 1; i + 1 < runs.values.size(); i++) {
        const int cpos = pos;
        if (runs.mults[i] == p && cpos >= 1 && cpos + 1 < c->npoints) {
            const double* Q = c->points[cpos];
            const double* A = c->points[cpos - 1];
            const double* B = c->points[cpos + 1];
            double f[3], g[3];
            for (int k = 0; k < 3; k++) {
                f[k] = Q[k] - A[k];
                g[k] = B[k] - Q[k];
            }
            const double H = norm3(f), I = norm3(g);
            if (H > 0) {
                const double J = H / (H + I);
                double dev2 = 0;
                for (int k = 0; k < 3; k++) {
                    // Distance from the corner pole to the point that divides A to B in the ratio
                    // of the leg lengths. For A = 0, Q = 1, B = 3 on a line, J is 1/3, the point
                    // is 1 and the deviation is 0.
                    const double dk = (f[k] + g[k]) * J - f[k];
                    dev2 += dk * dk;
                }
                // In a rational curve the corner weight must lie on the same straight
                // interpolation; otherwise dropping the pole would change the shape.
                const bool weights_ok =
                    c->rational <= 0 || std::fabs(A[3] + J * (B[3] - A[3]) - Q[3]) < 1e-8;
                if (dev2 < tolerance * tolerance && weights_ok) {
                    const double ti = runs.values[i];
                    // Scales the parameters after the corner so that the speed is equal on both
                    // sides, which makes one knot copy redundant. Legs of 1 and 2 over spans of
                    // length 1 give M = 2, and the second span becomes 2 long.
                    const double M = (I / H) * (ti - runs.values[i - 1]) / (runs.values[i + 1] - ti);
                    for (size_t j = i + 1; j < runs.values.size(); j++) runs.values[j] = ti + (runs.values[j] - ti) * M;
                    const int nk = stored_knot_count(c);
                    const double base = c->knots[cpos];
                    std::memmove(c->points[cpos], c->points[cpos + 1], sizeof(double) * 4 * (size_t)(c->npoints - cpos - 1));
                    std::memmove(c->knots + cpos + 1, c->knots + cpos + 2, sizeof(double) * (size_t)(nk - cpos - 2));
                    c->npoints = (int16_t)(c->npoints - 1);
                    // Copies of the corner knot equal base and do not move; later knots are
                    // stretched away from it just as in runs.
                    for (int j = cpos + 1; j < stored_knot_count(c); j++) c->knots[j] = base + (c->knots[j] - base) * M;
                    // The multiplicity is now below the degree, so c0_knots no longer reports this
                    // knot, and the sum in pos stays right.
                    runs.mults[i]--;
                    changed = true;
                }
            }
        }
        pos += runs.mults[i];
    }
    if (changed) free_pcurve_aux(&c->aux);
}

int edge_division_room(gco_data* entries, int edge_id)
{
    int cid = 0;
    // An edge without a pcurve needs no room, since the division leaves it untouched.
    const pcurve* c = edge_pcurve(entries, edge_id, &cid);
    if (!c) return 0;
    // One split per distinct knot at most, and one for a closed curve: three entries each.
    return 3 * (c->npoints + c->degree + 2);
}

// The part of the curve after t goes to entry n, the new vertex to n + 1 and the new edge to n +
// 2, while edge_id keeps the part before t. These three entries must be free.
int split_edge_at_curve_param(gco_data* entries, int* count, int edge_id, double t)
{
    const int n = *count;
    if (edge_id < 1 || !entries[edge_id].header || entries[edge_id].header->type != GCO_EDGE) return -1;
    edge* e = (edge*)entries[edge_id].data;
    if (split_edge_curve_at_param(entries, e->curvid, n, t) != 0) return -1;
    double point[3];
    const gco_data& half = entries[n];
    if (half.header->type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)half.data;
        // The second part starts at its first pole, which is stored relative to the origin. This
        // point becomes the new vertex.
        for (int k = 0; k < 3; k++) point[k] = c->points[0][k] + c->origin[k];
    } else {
        double ends[6];
        if (get_gco_curve_end_points(entries, n, ends) != 0) return -1;
        for (int k = 0; k < 3; k++) point[k] = ends[k];
    }
    if (create_split_edge_and_vertex(entries, edge_id, n, point, n + 2, n + 1) != 0) return -1;
    e = (edge*)entries[edge_id].data;
    for (int side = 0; side < 2 && side < e->nface; side++) {
        const int fid = e->faceid[side];
        if (fid < 0) continue;
        face* f = face_of_entry(entries, fid);
        if (!f) continue;
        // A seam edge lists its face twice: the second listing takes the other use.
        const bool twice = side == 1 && e->faceid[0] == fid;
        int loop = -1;
        const int pos = edge_position(f, edge_id, twice, &loop);
        if (pos < 0) continue;
        pcurve* uv = f->curvelist ? f->curvelist[pos] : nullptr;
        if (!uv) {
            // There is no uv curve to cut, so the loop only receives a place for the new edge.
            if (insert_face_edge_slot(f, loop, pos, n + 2) != 0) return -1;
            continue;
        }
        double s = 0;
        if (sample_face_edge_curve_points(entries, f->surfid, uv, point, &s) != 0) return -1;
        double s0, s1;
        get_pcurve_extents(uv, &s0, &s1);
        // The cut is kept away from the ends so that both uv parts have length. On a range from 0
        // to 1, a parameter of 0 becomes 0.0001.
        if (s - s0 < 1e-6 * (s1 - s0)) s = s0 + 1e-4 * (s1 - s0);
        if (s1 - s < 1e-6 * (s1 - s0)) s = s1 - 1e-4 * (s1 - s0);
        if (split_face_edge_pcurve(entries, fid, loop, pos, s, n + 2) != 0) return -1;
    }
    *count += 3;
    return 0;
}

int divide_edge_curve_at_c0_knots(gco_data* entries, int* count, int edge_id, int* replaced)
{
    int cid = 0;
    pcurve* c = edge_pcurve(entries, edge_id, &cid);
    if (!c) return 0;
    knot_runs runs;
    if (!take_knot_runs(c, &runs)) return 0;
    // Without corners an open curve is left as it is, and a closed one is cut once.
    if (c0_knots(c, runs).empty()) {
        double range[2];
        if (!curve_closed(c, range)) return 0;
        *replaced = 1;
        return split_edge_at_curve_param(entries, count, edge_id, closed_cut_param(runs));
    }
    const edge* e = (const edge*)entries[edge_id].data;
    // With one vertex at both ends, the two projections could not tell the start from the end, so
    // the curve is trimmed only between different vertices.
    if (e->vertid[0] != e->vertid[1]) {
        const int va = e->vertid[0], vb = e->vertid[1];
        if (va < 1 || vb < 1 || !entries[va].data || !entries[vb].data) return -1;
        double foot[3], ta, tb, dist;
        if (invert_point_on_pcurve(c, ((const vertex*)entries[va].data)->org, foot, &ta, &dist) != 0) return -1;
        if (invert_point_on_pcurve(c, ((const vertex*)entries[vb].data)->org, foot, &tb, &dist) != 0) return -1;
        double s0, s1;
        get_pcurve_extents(c, &s0, &s1);
        if (ta > s0 || s1 > tb) {
            c->trim = 1;
            c->extents[0] = ta;
            c->extents[1] = tb;
        }
    }
    if (c->trim) {
        *replaced = 1;
        // The trim may put a new curve into the entry, so both c and the knot runs have to be read
        // again.
        pcurve** slot = (pcurve**)&entries[cid].data;
        if (trim_pcurve_to_range(slot) != 0) return -1;
        c = *slot;
        if (!take_knot_runs(c, &runs)) return -1;
    }
    if (c->form == 'n' && remove_sliver_spans(c, &runs)) *replaced = 1;
    // The removal returns nothing, so a changed knot count is the sign that it did something.
    const int before = c->form == 'n' ? stored_knot_count(c) : 0;
    remove_g1_c0_knots(c, pstolmodel > 0 && pstolmodel < 100 ? 1e-4 : 1e-8);
    if (c->form == 'n' && stored_knot_count(c) != before) {
        if (!take_knot_runs(c, &runs)) return -1;
        *replaced = 1;
        // The rescaling has moved the last knot, and extents from before would no longer match the
        // range.
        c->extents[0] = c->knots[0];
        c->extents[1] = c->knots[stored_knot_count(c) - 1];
    }
    const std::vector<double> corners = c0_knots(c, runs);
    // From last to first, because edge_id keeps the part before each cut. With corners 1, 2, 3,
    // the cut at 3 leaves 1 and 2 on the edge; starting at 1 would move them to another edge.
    for (size_t i = corners.size(); i-- > 0;) {
        *replaced = 1;
        if (split_edge_at_curve_param(entries, count, edge_id, corners[i]) != 0) return -1;
    }
    c = (pcurve*)entries[cid].data;
    double range[2];
    if (curve_closed(c, range)) {
        double t = closed_cut_param(runs);
        const double s0 = range[0], s1 = range[1];
        // runs still describes the curve before the splits, so t may lie near an end of the
        // remaining piece or outside it. On a range from 0 to 4 only 1 to 3 is accepted, and 3.5
        // becomes 2.
        if (t - s0 < .25 * (s1 - s0) || t - s0 > .75 * (s1 - s0)) t = (s0 + s1) / 2;
        *replaced = 1;
        if (split_edge_at_curve_param(entries, count, edge_id, t) != 0) return -1;
    }
    return 0;
}
