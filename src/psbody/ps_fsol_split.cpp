// Points of a facetted solid that a massage pass cannot place: freeing a point from a facet it
// is held off (a corner cut off as a triangle, or a new point put into the facet), and the
// split of a point whose facets lie on four or more planes into one corner point per corner of
// its ring of facets.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/vector_helpers.h"
#include "psbody/ps_fsol_records.h"

namespace {

// Signed distance of P's new position from the work plane of F, positive on the side the normal
// points to. It is a true length only while the record's direction has unit length.
double point_facet_distance(const massage_records& points, const massage_records& facets, int p, int f)
{
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (points[p].position[c] - facets[f].position[c]) * facets[f].direction[c];
    return d;
}

// Plane coordinates in facet F's frame (see the crossing tests).
struct facet_frame {
    double origin[3];
    double axis[3];
    // Facet normal x axis, so it lies in the facet's plane, and with a unit normal it is as long
    // as the axis.
    double side[3];
    // Squared length of the axis; the divisor in frame_coords, so it must be positive before
    // coordinates are taken.
    double scale;
    bool valid;
};

// Builds the frame from the first loop and the solid's own vertices, not from the work positions.
// The result keeps valid = false when there is no usable loop or the axis has no length.
facet_frame make_facet_frame(const fsol* s, int f)
{
    facet_frame fr{};
    const fsol_facet& fc = s->facets[f];
    if (!fc.loops || fc.nloops < 1 || fc.loops[0] < 2) return fr;
    const int n = fc.loops[0];
    const int first = fc.loops[1];
    // Takes a point about halfway round the loop, which gives a longer axis than a direct
    // neighbour usually would: with n = 4 this is loops[3], the corner opposite the first.
    int axis_point = fc.loops[1 + (n + 2) / 2 - 1];
    // A loop can pass through its first point again; an axis to that same point would have zero
    // length, so another point is looked for.
    if (axis_point == first) {
        axis_point = -1;
        for (int i = 1; i < n - 1; ++i)
            if (fc.loops[1 + i] != first) {
                axis_point = fc.loops[1 + i];
                break;
            }
        if (axis_point < 0) return fr;
    }
    std::memcpy(fr.origin, s->verts[first], sizeof fr.origin);
    for (int c = 0; c < 3; ++c) fr.axis[c] = s->verts[axis_point][c] - fr.origin[c];
    const double* nf = fc.normal;
    cross_product(nf, fr.axis, fr.side);
    fr.scale = dot3(fr.axis, fr.axis);
    fr.valid = fr.scale > 0;
    return fr;
}

// Projects x onto the facet plane and measures in units of the axis length: the origin maps to (0,
// 0) and the axis point to (1, 0). With an axis of length 2, a point 2 along and 1 aside gives (1,
// 0.5). Any offset along the normal drops out.
void frame_coords(const facet_frame& fr, const double* x, double* uv)
{
    double r[3];
    for (int c = 0; c < 3; ++c) r[c] = x[c] - fr.origin[c];
    uv[0] = dot3(fr.axis, r) / fr.scale;
    uv[1] = dot3(fr.side, r) / fr.scale;
}

bool segments_cross(const double* a, const double* b, const double* c, const double* d)
{
    const double d1[2] = {b[0] - a[0], b[1] - a[1]};
    const double d2[2] = {d[0] - c[0], d[1] - c[1]};
    double t1 = 0, t2 = 0, x[2];
    // Any result other than 1 counts as no crossing.
    if (intersect_2d_lines_point_dir(a, d1, c, d2, &t1, &t2, x) != 1) return false;
    // Both parameters must fall within their segments, widened by 1e-5 at each end, so segments
    // that merely touch at an end count as crossing. That is why callers have to skip the edges
    // that share an end with the tested segment.
    return t1 > -1e-5 && t1 < 1.00001 && t2 > -1e-5 && t2 < 1.00001;
}

// 1 when segment (u, v) in frame coordinates crosses an edge of F touching neither skip point.
bool segment_crosses_edges(const fsol* s, int f, const facet_frame& fr, const double* u, const double* v, int skip1,
                           int skip2)
{
    const fsol_facet& fc = s->facets[f];
    // Index of the current loop's count entry; the loop's points follow it directly.
    int pos = 0;
    for (int l = 0; l < fc.nloops; ++l) {
        const int n = fc.loops[pos];
        for (int i = 0; i < n; ++i) {
            // The edge ending at the first point starts at the last one, which closes the loop.
            const int p = fc.loops[pos + 1 + (i == 0 ? n - 1 : i - 1)];
            const int q = fc.loops[pos + 1 + i];
            if (p == skip1 || q == skip1 || p == skip2 || q == skip2) continue;
            double a[2], b[2];
            frame_coords(fr, s->verts[p], a);
            frame_coords(fr, s->verts[q], b);
            if (segments_cross(u, v, a, b)) return true;
        }
        pos += n + 1;
    }
    return false;
}

// Returns -1 when the segment a-b meets an edge that uses neither a nor b, else 0, also when no
// frame could be built. It does not tell whether the diagonal runs inside the facet; the caller
// settles that by the direction of the corner.
int diagonal_crosses_facet(const fsol* s, int f, int a, int b)
{
    const facet_frame fr = make_facet_frame(s, f);
    if (!fr.valid) return 0;
    double ua[2], ub[2];
    frame_coords(fr, s->verts[a], ua);
    frame_coords(fr, s->verts[b], ub);
    return segment_crosses_edges(s, f, fr, ua, ub, a, b) ? -1 : 0;
}

int segments_cross_facet(const fsol* s, int f, int a, int b, const double* c)
{
    const facet_frame fr = make_facet_frame(s, f);
    if (!fr.valid) return 0;
    double ua[2], ub[2], uc[2];
    frame_coords(fr, s->verts[a], ua);
    frame_coords(fr, s->verts[b], ub);
    frame_coords(fr, c, uc);
    // Only edges at a are skipped here, so the edge from P to b is still tested against a-c; the
    // second half does the same with b. The -1 matches no point index.
    if (segment_crosses_edges(s, f, fr, ua, uc, a, -1)) return -1;
    if (segment_crosses_edges(s, f, fr, uc, ub, b, -1)) return -1;
    return 0;
}

// Grows both arrays together so that they stay parallel; the 0 flag says the point lies on the
// plane of f.
void add_use(massage_record& r, int f)
{
    r.list.push_back(f);
    r.second.push_back(0);
}

// Changes a single entry because the lists hold one entry per use, and further uses of the same
// index must survive. Without a match the vector stays as it is.
void replace_first(std::vector<int>& v, int from, int to)
{
    auto it = std::find(v.begin(), v.end(), from);
    if (it != v.end()) *it = to;
}

// Record for a new triangle with kind 3; its direction is still zero and has to be filled by the
// caller.
massage_record triangle_record(const massage_records& points, int p0, int p1, int p2, int plane_point)
{
    massage_record r{};
    r.kind = 3;
    r.list = {p0, p1, p2};
    r.second.reserve(3);
    std::memcpy(r.position, points[plane_point].position, sizeof r.position);
    return r;
}

void put_facet_record(massage_records& facets, int index, massage_record&& rec)
{
    // Records are addressed by facet index, so the array must reach that index. Growing it can
    // move the records, so no reference into facets may be held across this call.
    if (static_cast<int>(facets.size()) <= index) facets.resize(index + 1);
    facets[index] = std::move(rec);
}

// Cuts P out of F along a-b, where a comes before P in the loop and b after it. The triangle P, b,
// a keeps the turning sense of a, P, b, so its side b-a runs against the new side a-b of F, as
// between neighbouring facets.
int cut_facet_corner(fsol* s, massage_records& facets, massage_records& points, int p, int a, int b, int f)
{
    massage_record rec = triangle_record(points, p, b, a, p);
    // Tested before anything is changed, so a corner too flat for a normal leaves the solid and
    // the records as they were.
    if (triangle_normal(points[p].position, points[b].position, points[a].position, rec.direction) != 0) return -1;
    const int tri[3] = {p, b, a};
    const int t = append_fsol_facet(s, tri, 3, rec.direction, s->facets[f].colour);
    if (t < 0) return -1;
    put_facet_record(facets, t, std::move(rec));
    replace_first(points[p].list, f, t);
    // Fetched only after the append, which may have moved the facet array.
    fsol_facet& fc = s->facets[f];
    const int at = find_loop_point(fc, p, nullptr, nullptr);
    if (at >= 0) {
        const int length = facet_loop_length(fc.loops, fc.nloops);
        int start = 0;  // the count entry of P's loop
        for (int l = 0, pos = 0; l < fc.nloops; ++l) {
            if (at > pos && at <= pos + fc.loops[pos]) start = pos;
            pos += fc.loops[pos] + 1;
        }
        // Closes the gap over P's entry, then lowers the count of its loop. With P = 8, the array
        // {4, 7, 8, 9, 5} has at = 2, moves two entries and becomes {3, 7, 9, 5}.
        std::memmove(fc.loops + at, fc.loops + at + 1, sizeof(int32_t) * (length - at - 1));
        fc.loops[start]--;
    }
    auto& fl = facets[f].list;
    auto it = std::find(fl.begin(), fl.end(), p);
    if (it != fl.end()) fl.erase(it);
    // a and b remain in F and gain the triangle as a further use, while P has merely exchanged F
    // for it.
    add_use(points[a], t);
    add_use(points[b], t);
    return 0;
}

// Puts a new point at c into F in place of P and closes the gap with the triangles P-n-a and
// P-b-n. F then runs a, n, b, and P is no longer held by its plane.
int insert_facet_point(fsol* s, massage_records& facets, massage_records& points, int p, int a, int b, int at,
                       const double* c, int f)
{
    const int n = s->nverts;
    // The indices are fixed in advance so that the records can be complete before the solid
    // changes; the appends below must return exactly these values.
    const int t1 = s->nfacets, t2 = t1 + 1;
    massage_record nrec{};
    std::memcpy(nrec.position, c, sizeof nrec.position);
    nrec.list = {f, t1, t2};
    nrec.second = {0, 0, 0};
    massage_record r1 = triangle_record(points, p, n, a, p);
    massage_record r2 = triangle_record(points, p, b, n, p);
    if (triangle_normal(points[p].position, c, points[a].position, r1.direction) != 0 ||
        triangle_normal(points[p].position, points[b].position, c, r2.direction) != 0)
        return -1;
    if (append_fsol_point(s, c) != n) return -1;
    const int tri1[3] = {p, n, a};
    const int tri2[3] = {p, b, n};
    const int colour = s->facets[f].colour;
    if (append_fsol_facet(s, tri1, 3, r1.direction, colour) != t1) {
        // Takes the appended point back, so the solid again has as many points as there are valid
        // uses for.
        s->nverts--;
        return -1;
    }
    if (append_fsol_facet(s, tri2, 3, r2.direction, colour) != t2) {
        // The first triangle's loop array has to be released here, because lowering the count
        // drops the facet that owns it.
        std::free(s->facets[t1].loops);
        s->nfacets--;
        s->nverts--;
        return -1;
    }
    if (static_cast<int>(points.size()) <= n) points.resize(n + 1);
    points[n] = std::move(nrec);
    put_facet_record(facets, t1, std::move(r1));
    put_facet_record(facets, t2, std::move(r2));
    // P leaves F but joins two triangles: one takes over the old entry, the other is added, so P
    // ends with one use more.
    replace_first(points[p].list, f, t1);
    add_use(points[p], t2);
    // One point replaces another, so the loop array keeps its length and its counts.
    s->facets[f].loops[at] = n;
    replace_first(facets[f].list, p, n);
    add_use(points[a], t1);
    add_use(points[b], t2);
    return 0;
}

}  // namespace

// Tries the remedies in order: corner cut, new point near the old corner, then a new point at the
// projection of P onto the plane. Nothing is done when P is already within t of the plane.
int free_overconstrained_point(fsol* s, massage_records& facets, massage_records& points, int p, int f, double t)
{
    const double x = point_facet_distance(points, facets, p, f);
    if (std::fabs(x) < t) return 0;
    int a = -1, b = -1;
    const int at = find_loop_point(s->facets[f], p, &a, &b);
    if (at < 0) return -1;
    double e1[3], e2[3], c[3], v[3], cand[3];
    const double* pp = s->verts[p];
    for (int k = 0; k < 3; ++k) {
        e1[k] = pp[k] - s->verts[a][k];
        e2[k] = s->verts[b][k] - pp[k];
    }
    if (unit_cross_product(e1, e2, c, t) == 0) {
        // A cross product along the normal means a convex corner, and only there can a-b cut P
        // off. For a = (0,0), P = (1,0), b = (1,1) the sides (1,0) and (0,1) give +z.
        if (dot3(c, s->facets[f].normal) > 0) {
            if (diagonal_crosses_facet(s, f, a, b) == 0 && cut_facet_corner(s, facets, points, p, a, b, f) == 0)
                return 0;
            // At a convex corner the way into the facet leads from P towards the middle of a and
            // b; at a reflex corner, below, it leads away from that middle.
            for (int k = 0; k < 3; ++k) v[k] = (s->verts[a][k] + s->verts[b][k]) / 2 - s->verts[p][k];
        } else {
            for (int k = 0; k < 3; ++k) v[k] = s->verts[p][k] - (s->verts[a][k] + s->verts[b][k]) / 2;
        }
        for (int tries = 0; tries < 10; ++tries) {
            // Halving comes before use, so the first candidate lies at half of v and the tenth at
            // 1/1024 of it. If v has length 4, the candidates lie 2, 1, 0.5 and so on from P, ever
            // less likely to cross another edge.
            for (double& k : v) k /= 2;
            for (int k = 0; k < 3; ++k) cand[k] = s->verts[p][k] + v[k];
            if (segments_cross_facet(s, f, a, b, cand) == 0 &&
                insert_facet_point(s, facets, points, p, a, b, at, cand, f) == 0)
                return 0;
        }
    }
    // Last resort when a and b are in line with P or no candidate fitted: the foot of P's new
    // position on the plane. With x = 0.2 it lies 0.2 against the normal. No crossing test is made
    // for it.
    for (int k = 0; k < 3; ++k) cand[k] = points[p].position[k] - x * facets[f].direction[k];
    return insert_facet_point(s, facets, points, p, a, b, at, cand, f);
}

namespace {

// One corner on a facet of the fan: entry is the fan index whose closing made it; side is 0 for
// the facet's own corner, -1 when it lies towards the facet's previous point and +1 towards its
// next point.
struct corner_use {
    int entry;
    int side;
};

enum { FAN_OPEN, FAN_CLOSED };

// Links the facets round a point through shared edges: the one before j leaves the point along the
// edge by which j arrives. With (prev, next) pairs (1,2), (2,3), (3,1), entry 1 follows entry 0,
// and entry 0 follows entry 2. An entry without a partner on either side gives -1.
int order_point_fan(int n, const std::vector<int>& prev, const std::vector<int>& next, std::vector<int>& succ,
                    std::vector<int>& pred)
{
    succ.assign(n, -1);
    pred.assign(n, -1);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            if (prev[j] >= 0 && next[k] == prev[j]) {
                pred[j] = k;
                succ[k] = j;
                break;
            }
    for (int j = 0; j < n; ++j)
        if (pred[j] < 0 || succ[j] < 0) {
            print_warn_msg("Warning in facet ordering definition\n");
            return -1;
        }
    return 0;
}

}  // namespace

// Shrinks the ring of facets round P step by step. A chosen facet gets the corner where its plane
// meets those of its two neighbours, then leaves the ring, and the neighbours become adjacent. The
// last three share one corner or leave a small triangle. Only then are points created and P
// replaced in the loops.
int split_type5_point(massage_records& facets, massage_records& points, fsol* s, int p)
{
    // A copy, because P's list is rebuilt at the end and the record array may move when points are
    // added.
    const std::vector<int> fan = points[p].list;
    const int n = static_cast<int>(fan.size());
    std::vector<int> prev(n, -1), next(n, -1), succ, pred;
    for (int j = 0; j < n; ++j) {
        const int f = fan[j];
        // A facet that is out of range or does not contain P keeps -1 here and makes the ordering
        // below fail.
        if (f >= 0 && f < s->nfacets) find_loop_point(s->facets[f], p, &prev[j], &next[j]);
    }
    if (order_point_fan(n, prev, next, succ, pred) != 0) return -1;
    for (int j = 0; j < n; ++j)
        if (prev[j] < 0 || next[j] < 0 || prev[j] >= static_cast<int>(points.size()) ||
            next[j] >= static_cast<int>(points.size()))
            return -1;

    // Corners closer than b are treated as one; a corner further than m from its starting position
    // is rejected. Both follow the model scale: 1e-8 and 1e-4 for a scale_factor of 1.
    const double b = 1e-8 * scale_factor;
    const double m = 1e-4 * scale_factor;
    std::vector<std::array<double, 3>> prevpos(n), nextpos(n), x(n);
    for (int j = 0; j < n; ++j) {
        std::memcpy(prevpos[j].data(), points[prev[j]].position, sizeof(double[3]));
        std::memcpy(nextpos[j].data(), points[next[j]].position, sizeof(double[3]));
    }
    std::vector<int> state(n, FAN_OPEN), merge(n, -1), own_corner(n, 0);
    std::vector<double> dp(n, 0), dn(n, 0);
    std::vector<std::vector<corner_use>> corners(n);
    // Points into the record array, so it may be used only until new points are appended.
    const double* pp = points[p].position;
    int open = n;
    for (int step = 0; step < n && open >= 4; ++step) {
        for (int j = 0; j < n; ++j) {
            if (state[j] != FAN_OPEN) continue;
            // The solver reads the position it is given, and the neighbours change from step to
            // step, so each open corner starts again from P.
            std::memcpy(x[j].data(), pp, sizeof(double[3]));
            if (intersect_point_planes(facets, points, fan[j], fan[pred[j]], fan[succ[j]], x[j].data(), p) != 0 ||
                dist3(x[j].data(), pp) > m) {
                const massage_record& fr = facets[fan[j]];
                double d = 0;
                for (int c = 0; c < 3; ++c) d += (pp[c] - fr.position[c]) * fr.direction[c];
                // Without a usable intersection the corner becomes the foot of P on the facet's
                // own plane. The check after it only warns when a neighbouring plane is missed;
                // the corner is used all the same.
                for (int c = 0; c < 3; ++c) x[j][c] = pp[c] - d * fr.direction[c];
                for (int side : {pred[j], succ[j]}) {
                    const massage_record& o = facets[fan[side]];
                    double e = 0;
                    for (int c = 0; c < 3; ++c) e += (x[j][c] - o.position[c]) * o.direction[c];
                    if (std::fabs(e) > .1 * b) {
                        print_warn_msg("Warning for 3 parallel facet intersection point\n");
                        break;
                    }
                }
            }
        }
        for (int j = 0; j < n; ++j) {
            if (state[j] != FAN_OPEN) continue;
            merge[j] = -1;
            for (int k = 0; k < n; ++k)
                if (state[k] == FAN_CLOSED && dist3(x[j].data(), x[k].data()) < b) {
                    merge[j] = k;
                    // Copies the position of the closed corner exactly, so that the distances
                    // below do not differ by rounding.
                    x[j] = x[k];
                    break;
                }
        }
        for (int j = 0; j < n; ++j) {
            if (state[j] != FAN_OPEN) continue;
            dp[j] = dist3(prevpos[j].data(), x[j].data());
            dn[j] = dist3(nextpos[j].data(), x[j].data());
        }
        int chosen = -1;
        double best = -b;
        for (int j = 0; j < n; ++j) {
            if (state[j] != FAN_OPEN) continue;
            // The corner of j must be reached first on both of its edges, coming from the outer
            // ends; otherwise a neighbour's corner would have to be cut before it. The .01 * b
            // lets ties pass.
            if (dp[j] < dn[pred[j]] + .01 * b && dn[j] < dp[succ[j]] + .01 * b) {
                // Sum of the leads on the two edges: distances 4 against 5 and 3 against 3.5 give
                // 1.5. The largest lead is closed first. Since best starts at -b, a tie with a
                // slightly negative sum can still be chosen.
                const double gain = (dn[pred[j]] - dp[j]) + (dp[succ[j]] - dn[j]);
                if (gain > best) best = gain, chosen = j;
            }
        }
        if (chosen < 0) {
            double low = 100000;
            for (int j = 0; j < n; ++j) {
                if (state[j] != FAN_OPEN) continue;
                const bool prev_side = dp[j] < dn[pred[j]] + .01 * b;
                const bool next_side = dn[j] < dp[succ[j]] + .01 * b;
                if (!prev_side && !next_side) continue;
                // No entry leads on both edges, so the one leading on one edge and falling behind
                // least on the other is taken: an excess of 0.2 wins over 0.5.
                const double excess = prev_side ? dn[j] - dp[succ[j]] : dp[j] - dn[pred[j]];
                if (excess < low) low = excess, chosen = j;
            }
        }
        if (chosen < 0) break;
        const int j = chosen;
        state[j] = FAN_CLOSED;
        own_corner[j] = 1;
        // The corner belongs to three facets. The order of these entries matters: for either side,
        // earlier ones lie further out from P, and the loop rebuilding relies on that.
        corners[j].push_back({j, 0});
        corners[pred[j]].push_back({j, +1});
        corners[succ[j]].push_back({j, -1});
        succ[pred[j]] = succ[j];
        pred[succ[j]] = pred[j];
        // The edge between the two new neighbours now starts at this corner, so later distances
        // are measured from it and not from the old loop point.
        nextpos[pred[j]] = x[j];
        prevpos[succ[j]] = x[j];
        --open;
    }

    // The latest entry on a side is the innermost corner there, the one next to the part of the
    // ring still open.
    auto last_with_side = [&](int j, int side) {
        for (auto it = corners[j].rbegin(); it != corners[j].rend(); ++it)
            if (it->side == side) return it->entry;
        return -1;
    };
    // Vertices of a closing triangle: a corner entry (>= 0) or a point (stored as -2 - point).
    int tri[3] = {0, 0, 0};
    bool triangle = false;
    std::vector<int> rest;
    for (int j = 0; j < n; ++j)
        if (state[j] == FAN_OPEN) rest.push_back(j);
    if (open == 3) {
        if (rest.size() < 3) {
            print_warn_msg("Warning at identification of remaining 3 fix facets\n");
            return -1;
        }
        const int r0 = rest[0], r1 = rest[1], r2 = rest[2];
        std::array<double, 3> start{};
        std::memcpy(start.data(), pp, sizeof(double[3]));
        for (int r : {r0, r1, r2}) {
            int k = last_with_side(r, +1);
            if (k < 0) k = last_with_side(r, -1);
            if (k >= 0) {
                // Starts at a corner already cut next to the remaining facets, if there is one,
                // since the ring may have moved away from P; m is then measured from there.
                start = x[k];
                break;
            }
        }
        x[r0] = start;
        if (intersect_point_planes(facets, points, fan[r0], fan[r1], fan[r2], x[r0].data(), p) == 0 &&
            dist3(x[r0].data(), start.data()) <= m) {
            merge[r0] = -1;
            for (int k = 0; k < n; ++k)
                if (state[k] == FAN_CLOSED && dist3(x[k].data(), x[r0].data()) < b) {
                    x[r0] = x[k];
                    // Points at the end of the merge chain where one exists, so that no link has
                    // to pass through a merged corner.
                    merge[r0] = merge[k] >= 0 ? merge[k] : k;
                    break;
                }
            own_corner[r0] = 1;
            for (int r : {r1, r2}) {
                // The other two facets refer to the corner of the first and get none of their own,
                // so one point is created for the three.
                merge[r] = merge[r0] >= 0 ? merge[r0] : r0;
                x[r] = x[r0];
            }
            for (int r : {r0, r1, r2}) corners[r].push_back({r0, 0});
        } else {
            triangle = true;
            const int rs[3] = {r0, r1, r2};
            for (int i = 0; i < 3; ++i) {
                const int k = last_with_side(rs[i], -1);
                // Point 0 is stored as -2 and point 5 as -7, which keeps both apart from corner
                // entries and from -1; the same formula turns them back.
                tri[i] = k >= 0 ? k : -2 - prev[rs[i]];
            }
        }
    } else if (open == 2 || open == 1) {
        if (static_cast<int>(rest.size()) < open) {
            print_warn_msg("Warning at identification of remaining 2 fix facets\n");
            return -1;
        }
        for (int j : rest) {
            const int k = last_with_side(j, -1);
            if (k >= 0) {
                merge[j] = k;
                x[j] = x[k];
            }
        }
    }

    // One point per corner of its own: P itself first, then new points.
    std::vector<int> point_of(n, -1);
    bool first = true;
    for (int j = 0; j < n; ++j) {
        if (!own_corner[j] || merge[j] >= 0) continue;
        if (first) {
            // Record and solid both get the new position, so P is the same in either. Reusing P
            // avoids leaving an unused point behind.
            std::memcpy(points[p].position, x[j].data(), sizeof(double[3]));
            std::memcpy(s->verts[p], x[j].data(), sizeof(double[3]));
            point_of[j] = p;
            first = false;
        } else {
            const int q = append_fsol_point(s, x[j].data());
            if (q < 0) return -1;
            if (static_cast<int>(points.size()) <= q) points.resize(q + 1);
            massage_record rec{};
            std::memcpy(rec.position, x[j].data(), sizeof rec.position);
            rec.list.reserve(n);
            points[q] = std::move(rec);
            point_of[j] = q;
        }
    }
    // Follows the merge links to an entry that has a point: with merge[5] = 2 and a point at entry
    // 2, corner 5 yields that point. The guard ends the walk if the links should form a circle;
    // then, or at a dead end, the result is -1.
    auto corner_point = [&](int k) {
        for (int guard = 0; guard <= n && k >= 0; ++guard) {
            if (point_of[k] >= 0) return point_of[k];
            k = merge[k];
        }
        return -1;
    };
    std::vector<int> new_list;
    // Uses of P are gathered apart, as its old list still holds the whole fan; other points get
    // theirs directly.
    auto add_to = [&](int q, int f) {
        if (q == p)
            new_list.push_back(f);
        else
            points[q].list.push_back(f), points[q].second.push_back(0);
    };
    for (int j = 0; j < n; ++j) {
        const int f = fan[j];
        std::vector<int> seq;
        // Order along the loop from the previous to the next point: corners on the previous side
        // as they were cut, then the own corner, then those on the next side in reverse. Entries
        // 4(-1), 1(+1), 5(-1), 2(+1) give 4, 5, 2, 1.
        for (const corner_use& c : corners[j])
            if (c.side <= 0) seq.push_back(corner_point(c.entry));
        for (auto it = corners[j].rbegin(); it != corners[j].rend(); ++it)
            if (it->side > 0) seq.push_back(corner_point(it->entry));
        // Merged corners yield the same point side by side and collapse here. A repeat further
        // apart would make the loop touch itself, so it is refused below.
        seq.erase(std::unique(seq.begin(), seq.end()), seq.end());
        for (size_t i = 0; i < seq.size(); ++i)
            for (size_t k = i + 1; k < seq.size(); ++k)
                if (seq[i] == seq[k]) {
                    print_warn_msg("Warning at facet reconstruction - loop defined\n");
                    return -1;
                }
        if (seq.empty()) {
            print_warn_msg("Warning for facet reconstruction - no points defined\n");
            return -1;
        }
        for (int q : seq)
            if (q < 0 || q >= s->nverts) {
                print_warn_msg("Warning for type 5 solution\n");
                return -1;
            }
        fsol_facet& fc = s->facets[f];
        const int at = find_loop_point(fc, p, nullptr, nullptr);
        if (seq.size() == 1) {
            const int q = seq[0];
            if (q == p) {
                new_list.push_back(f);
                continue;
            }
            if (at < 0) {
                print_warn_msg("Warning for facet reconstruction - point not found\n");
                return -1;
            }
            add_to(q, f);
            replace_first(facets[f].list, p, q);
            fc.loops[at] = q;
            continue;
        }
        if (at < 0) {
            print_warn_msg("Warning for facet reconstruction - point not found\n");
            return -1;
        }
        const int length = facet_loop_length(fc.loops, fc.nloops);
        // P's single entry gives way to the whole sequence: {4, 7, 8, 9, 5} with P = 8 and the
        // sequence 8, 12 becomes {5, 7, 8, 12, 9, 5}.
        const int extra = static_cast<int>(seq.size()) - 1;
        int32_t* grown = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (length + extra)));
        if (!grown) return -1;
        int count_at = 0;
        for (int l = 0, pos = 0; l < fc.nloops; ++l) {
            if (at > pos && at <= pos + fc.loops[pos]) count_at = pos;
            pos += fc.loops[pos] + 1;
        }
        std::memcpy(grown, fc.loops, sizeof(int32_t) * at);
        for (size_t i = 0; i < seq.size(); ++i) grown[at + i] = seq[i];
        std::memcpy(grown + at + seq.size(), fc.loops + at + 1, sizeof(int32_t) * (length - at - 1));
        // The count entry lies before P's entry and was copied with the head of the array, so it
        // is corrected in the new array.
        grown[count_at] += extra;
        std::free(fc.loops);
        fc.loops = grown;
        // The record lists points without counts, so P's place has to be searched for separately
        // before the same replacement.
        auto& fl = facets[f].list;
        auto it = std::find(fl.begin(), fl.end(), p);
        if (it != fl.end()) {
            const size_t where = it - fl.begin();
            fl.erase(it);
            fl.insert(fl.begin() + where, seq.begin(), seq.end());
        }
        for (int q : seq) add_to(q, f);
    }
    if (triangle) {
        int v[3];
        for (int i = 0; i < 3; ++i) v[i] = tri[i] >= 0 ? corner_point(tri[i]) : -2 - tri[i];
        for (int q : v)
            if (q < 0 || q >= s->nverts) {
                print_warn_msg("Warning for type 5 solution\n");
                return -1;
            }
        const int loop[3] = {v[1], v[0], v[2]};
        massage_record rec{};
        if (triangle_normal(s->verts[loop[0]], s->verts[loop[1]], s->verts[loop[2]], rec.direction) != 0) return -1;
        const int t = append_fsol_facet(s, loop, 3, rec.direction, s->facets[fan[rest[0]]].colour);
        if (t < 0) return -1;
        rec.list.assign(loop, loop + 3);
        std::memcpy(rec.position, s->verts[loop[0]], sizeof rec.position);
        if (static_cast<int>(facets.size()) <= t) facets.resize(t + 1);
        facets[t] = std::move(rec);
        for (int q : loop) add_to(q, t);
    }
    // Must come last, since both the facet loop and the closing triangle add to new_list. The
    // flags restart at 0 in equal number.
    points[p].list = new_list;
    points[p].second.assign(new_list.size(), 0);
    return 0;
}
