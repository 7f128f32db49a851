// Parallel facet groups in the massage: connected facets whose normals are parallel are made
// coplanar pair by pair, the points they share are moved onto the common plane and keep the
// constraint that leaves on them (line, plane or over-constrained); points left off a facet
// they cannot move onto are flagged and freed from it (corner cut or a new point in the facet).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/vector_helpers.h"
#include "psbody/ps_fsol_records.h"

namespace {

bool listed(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Signed distance of a point record's position from a facet record's plane.
double plane_distance(const massage_record& f, const double* p)
{
    // The direction must be a unit vector for this to be a length. The value is positive on the
    // side the normal points to.
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (p[c] - f.position[c]) * f.direction[c];
    return d;
}

// Squared distance of q from the line through a with direction b - a (b - a not tiny).
double line_sq_dist3(const double* q, const double* a, const double* b)
{
    // The squared cross product over the squared line length gives the squared distance. For a =
    // (0,0,0), b = (2,0,0) and q = (5,3,0) it is 36 / 4 = 9, a distance of 3. If a and b coincide,
    // the distance from a is used.
    double u[3], v[3], x[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = b[c] - a[c];
        v[c] = q[c] - a[c];
    }
    cross_product(v, u, x);
    const double l = dot3(u, u);
    return l > 0 ? dot3(x, x) / l : dot3(v, v);
}

// Sets a point's position in its record and in the solid.
void place_point(massage_records& points, fsol* s, int p, const double* x)
{
    std::memcpy(points[p].position, x, sizeof(double[3]));
    // A record may have an index beyond the points of the solid, in which case only the record is
    // changed.
    if (p < s->nverts) std::memcpy(s->verts[p], x, sizeof(double[3]));
}

// Moves a facet record's plane point along `normal` onto the plane through `through`.
void move_plane_point(massage_record& f, const double* normal, const double* through)
{
    // `normal` must have unit length, otherwise the shift would miss the plane.
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (f.position[c] - through[c]) * normal[c];
    for (int c = 0; c < 3; ++c) f.position[c] -= d * normal[c];
}

// Keeps a recomputed normal on the side of the old one, since the order of the three points it
// came from says nothing about the facet's orientation.
void agree_with(double* n, const double* reference)
{
    if (dot3(n, reference) < 0)
        for (int c = 0; c < 3; ++c) n[c] = -n[c];
}

// One value serves the group search and the alignment, so a pair that was joined still passes the
// test later unless one of its normals has changed in between.
const double parallel_tol = 5e-5;

// Prints -1 in place of points that the facet does not have.
void warn_triangle_plane(const massage_records& points, const massage_records& facets, int f)
{
    const massage_record& fr = facets[f];
    print_warn_msg("Warning for definition of 3 point facet\n");
    print_warn_msg("massage_solid_3 facet %d, points %d %d %d\n", f, fr.list.size() > 0 ? fr.list[0] : -1,
                   fr.list.size() > 1 ? fr.list[1] : -1, fr.list.size() > 2 ? fr.list[2] : -1);
    for (int p : fr.list)
        print_warn_msg("   %f %f %f\n", points[p].position[0], points[p].position[1], points[p].position[2]);
}

// Moves a point by its signed distance x onto the plane with unit normal n, as far as its kind
// allows: 0 is free, 2 is held on a line along `direction`, 3 is held on a plane with normal
// `direction`, 5 is fixed. Returns 0 when the point was moved or is already within `a`, and -1
// when it cannot get there. The kind itself is left for the caller to update.
int move_point_to_plane(massage_records& points, int p, const double* n, double x, fsol* s, double a)
{
    massage_record& pr = points[p];
    // Upper limit for a slide along a line or within a plane. At a flat angle a tiny distance
    // would otherwise send the point far away.
    const double m = 1e-5 * scale_factor;
    double to[3];
    if (pr.kind == 0) {
        for (int c = 0; c < 3; ++c) to[c] = pr.position[c] - x * n[c];
        place_point(points, s, p, to);
        return 0;
    }
    if (pr.kind == 2) {
        // Sliding along the line by x / c changes the distance by x. With x = .002 and c = .5 the
        // point slides .004. A line almost parallel to the plane cannot reach it, so there the
        // distance alone decides.
        const double c = dot3(pr.direction, n);
        if (std::fabs(c) >= .001 && std::fabs(x / c) <= m) {
            for (int k = 0; k < 3; ++k) to[k] = pr.position[k] - (x / c) * pr.direction[k];
            place_point(points, s, p, to);
            return 0;
        }
        return std::fabs(x) <= a ? 0 : -1;
    }
    if (pr.kind == 3) {
        const double c = dot3(pr.direction, n);
        if (std::fabs(c) <= .999995) {
            // `c` is the cosine between the two planes' normals, so the root is the sine. A
            // distance of .003 at c = .8 needs a slide of .003 / .6 = .005. The direction w lies
            // in the point's own plane, square to the line where both planes meet, which makes it
            // the shortest way.
            const double y = x / std::sqrt(1 - c * c);
            if (std::fabs(y) > m) return -1;
            double u[3], w[3];
            if (unit_cross_product(n, pr.direction, u, a) != 0 || unit_cross_product(pr.direction, u, w, a) != 0)
                return -1;
            for (int k = 0; k < 3; ++k) to[k] = pr.position[k] - y * w[k];
            place_point(points, s, p, to);
            return 0;
        }
        return std::fabs(x) <= a ? 0 : -1;
    }
    if (pr.kind == 5) return std::fabs(x) <= a ? 0 : -1;
    return 0;
}

// Small facets can be rebuilt from their points, so they only get their point count as kind and
// are redefined at the end of process_parallel_facets. In a larger facet the point is flagged in
// `second`, at the same index as the facet in `list`, and freed later.
void mark_point_off_facet(massage_records& points, massage_records& facets, int f, int p)
{
    massage_record& fr = facets[f];
    if (fr.list.size() == 3 || fr.list.size() == 4) {
        fr.kind = static_cast<int>(fr.list.size());
        return;
    }
    massage_record& pr = points[p];
    for (size_t k = 0; k < pr.list.size(); ++k)
        if (pr.list[k] == f) pr.second[k] = 1;
}

// The order of the result matters, because callers take the first two points as the ends of the
// common line. With two shared points `key` comes first. With three or more the pair farthest
// apart leads, which gives the steadiest direction, and `key` may then be at any index.
void shared_facet_points(const massage_records& points, const massage_records& facets, int f1, int f2, int key,
                         std::vector<int>& out)
{
    out.clear();
    for (int p : facets[f1].list)
        if (listed(facets[f2].list, p) && !listed(out, p)) out.push_back(p);
    if (out.size() == 2) {
        if (out[0] != key) std::swap(out[0], out[1]);
    } else if (out.size() >= 3) {
        size_t bi = 0, bj = 1;
        double best = -1;
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size(); ++j) {
                const double d = sq_dist3(points[out[i]].position, points[out[j]].position);
                if (d > best) best = d, bi = i, bj = j;
            }
        const int pi = out[bi], pj = out[bj];
        std::vector<int> rest;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != bi && i != bj) rest.push_back(out[i]);
        out.assign({pi, pj});
        out.insert(out.end(), rest.begin(), rest.end());
    }
}

// Tells whether a constrained point can still reach a plane with normal n: its kind 2 or 3 if so,
// 5 if not. A line fails when it runs nearly within the plane, a plane when it is nearly parallel.
// With .05 and .95 that is a line less than about 3 degrees from the plane, or normals less than
// about 18 degrees apart. A free point would also give 5, so callers sort those out first.
int classify_against(const massage_record& pr, const double* n, double low, double high)
{
    const double c = std::fabs(dot3(n, pr.direction));
    if (pr.kind == 2) return c < low ? 5 : 2;
    if (pr.kind == 3) return c > high ? 5 : 3;
    return 5;
}

// Gives 0 for a point already within `a` of the plane, otherwise the class from above.
int classify_point_for_facet(const massage_records& points, const massage_records& facets, int f, int p, double a)
{
    if (std::fabs(plane_distance(facets[f], points[p].position)) <= a) return 0;
    return classify_against(points[p], facets[f].direction, .05, .95);
}

// Gives a facet a new plane through the points that cannot move to its present one. A triangle is
// always redefined. A larger facet keeps its plane when all points are on it, or when none is
// constrained, since free points can be moved to it later. Returns non-zero when no usable set of
// three points is found.
int refit_facet_plane(massage_records& points, massage_records& facets, fsol* s, int f)
{
    massage_record& fr = facets[f];
    if (fr.list.size() == 3) {
        const int r = define_triangle_facet(points, fr);
        if (r != 0) warn_triangle_plane(points, facets, f);
        fr.kind = 3;
        return r;
    }
    if (fr.list.empty()) return 0;
    bool off = false;
    for (int p : fr.list)
        if (std::fabs(plane_distance(fr, points[p].position)) > 5e-10 * scale_factor) off = true;
    if (!off) return 0;
    const size_t n = fr.list.size();
    std::vector<int> cls(n, 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const massage_record& pr = points[fr.list[i]];
        if (pr.kind == 0) continue;
        // Kinds 2 and 3 count as movable if their angle to the plane is good enough. Other
        // constrained points are taken as fixed, and class 5 marks the points that the new plane
        // must respect first.
        cls[i] = pr.kind == 2 || pr.kind == 3 ? classify_against(pr, fr.direction, .1, .9) : 5;
        any = true;
    }
    if (!any) return 0;
    auto pos = [&](size_t i) { return points[fr.list[i]].position; };
    std::vector<size_t> five;
    for (size_t i = 0; i < n; ++i)
        if (cls[i] == 5) five.push_back(i);
    std::vector<size_t> anchors;
    // With more than three fixed points the widest triangle is sought: a start point, the one
    // farthest from it, then the one farthest from the line through both. This keeps small
    // position errors from tilting the plane.
    if (five.size() > 3) {
        const size_t c = cls[0] == 5 ? 0 : five[0];
        size_t d = c;
        double best = -1;
        for (size_t i : five) {
            const double v = sq_dist3(pos(i), pos(c));
            if (v > best) best = v, d = i;
        }
        // Squared distances below 1e-8 mean points closer than 1e-4, too near to give a direction.
        if (sq_dist3(pos(d), pos(c)) < 1e-8) return -1;
        size_t e = c;
        best = -1;
        for (size_t i : five) {
            if (i == c || i == d) continue;
            const double v = line_sq_dist3(pos(i), pos(c), pos(d));
            if (v > best) best = v, e = i;
        }
        // The fixed points all lie nearly on one line, so any point of the facet may serve as the
        // third.
        if (best < 1e-8) {
            best = -1;
            for (size_t i = 0; i < n; ++i) {
                if (i == c || i == d) continue;
                const double v = line_sq_dist3(pos(i), pos(c), pos(d));
                if (v > best) best = v, e = i;
            }
        }
        anchors = {c, d, e};
    } else if (five.size() == 3) {
        anchors = five;
    } else {
        anchors = five;
        if (cls[0] != 5) anchors.push_back(0);
        // Constrained points count three times in the squared distance. One at squared distance 9
        // weighs 27 and wins over a free one at 20.
        auto weight = [&](size_t i) { return cls[i] != 0 ? 3.0 : 1.0; };
        if (anchors.size() == 1) {
            size_t far = anchors[0];
            double best = -1;
            for (size_t i = 0; i < n; ++i) {
                const double v = weight(i) * sq_dist3(pos(i), pos(anchors[0]));
                if (v > best) best = v, far = i;
            }
            if (far != anchors[0]) anchors.push_back(far);
        }
        if (anchors.size() == 2) {
            if (sq_dist3(pos(anchors[0]), pos(anchors[1])) < 1e-8) return -1;
            size_t far = anchors[0];
            double best = -1;
            for (size_t i = 0; i < n; ++i) {
                if (i == anchors[0] || i == anchors[1]) continue;
                const double v = weight(i) * line_sq_dist3(pos(i), pos(anchors[0]), pos(anchors[1]));
                if (v > best) best = v, far = i;
            }
            if (best >= 0) anchors.push_back(far);
        }
        if (anchors.size() < 3) return -1;
    }
    double nn[3];
    // If the three points give no normal, the old plane stays and the facet counts as handled.
    if (triangle_normal(pos(anchors[0]), pos(anchors[1]), pos(anchors[2]), nn) != 0) return 0;
    agree_with(nn, fr.direction);
    std::memcpy(fr.direction, nn, sizeof nn);
    // The facet's plane point is taken from its first point. If that point was not one of the
    // three, it is first projected onto the new plane, otherwise the stored plane would be shifted
    // off the anchors.
    if (std::find(anchors.begin(), anchors.end(), size_t{0}) == anchors.end()) {
        double x[3];
        std::memcpy(x, pos(0), sizeof x);
        double d = 0;
        for (int c = 0; c < 3; ++c) d += (x[c] - pos(anchors[0])[c]) * nn[c];
        for (int c = 0; c < 3; ++c) x[c] -= d * nn[c];
        place_point(points, s, fr.list[0], x);
    }
    std::memcpy(fr.position, pos(0), sizeof(double[3]));
    return 0;
}

// With a single shared point only the offset of the plane changes and its normal stays. With none
// there is nothing to fit to, which gives -1.
int fit_facet_to_shared_points(massage_records& points, massage_records& facets, fsol* s, int f,
                               const std::vector<int>& shared)
{
    if (shared.size() >= 2) return refit_facet_plane(points, facets, s, f) != 0 ? -1 : 0;
    if (shared.size() == 1) {
        move_plane_point(facets[f], facets[f].direction, points[shared[0]].position);
        return 0;
    }
    return -1;
}

// Puts a point on the line through o along d and updates its constraint. A free point goes to the
// foot of the perpendicular and stays free. A point already held on a line is refused, and a fixed
// one is left where it is with result 0.
int move_point_to_line(massage_records& points, int p, const double* o, const double* d, fsol* s, double b)
{
    massage_record& pr = points[p];
    const double f = dot3(d, d);
    if (f < b) return -1;
    double foot[3], rel[3];
    for (int c = 0; c < 3; ++c) rel[c] = pr.position[c] - o[c];
    const double t = dot3(rel, d) / f;
    for (int c = 0; c < 3; ++c) foot[c] = o[c] + d[c] * t;
    if (pr.kind == 0) {
        place_point(points, s, p, foot);
        return 0;
    }
    if (pr.kind == 2) {
        print_warn_msg("Warning - reconstruct needed for pvec\n");
        return -1;
    }
    if (pr.kind == 3) {
        const double v = dot3(d, pr.direction);
        const double w = dot3(rel, pr.direction);
        // The line crosses the point's own plane, so only the crossing satisfies both and the
        // point becomes fixed. For o at the origin, d = (.6,0,.8) and the plane z = 2, w / v is 2
        // / .8 = 2.5 and the point goes to (1.5,0,2).
        if (std::fabs(v) >= b) {
            for (int c = 0; c < 3; ++c) pr.position[c] = o[c] + d[c] * w / v;
            pr.kind = 5;
            return 0;
        }
        // The line is parallel to the point's plane. At a distance the two never meet; if the line
        // lies in the plane, the point goes to the foot and is from then on held on that line.
        if (std::fabs(w) >= b) {
            print_info_msg(" No solution for point to line movement\n");
            return -1;
        }
        place_point(points, s, p, foot);
        pr.kind = 2;
        std::memcpy(pr.direction, d, sizeof(double[3]));
        return 0;
    }
    return 0;
}

// Kind of a line end point: free points and points on a plane parallel to `normal` go onto the
// line `s`; anything else is over-constrained.
void hold_on_line(massage_record& pr, const double* normal, const double* s, double a)
{
    if (pr.kind == 0 || (pr.kind == 3 && normals_parallel(pr.direction, normal, a))) {
        pr.kind = 2;
        std::memcpy(pr.direction, s, sizeof(double[3]));
    } else {
        pr.kind = 5;
    }
}

// Keeps the planes of fa and fb distinct and turns fb so that it contains the line through the
// first two shared points. Facet fa is not changed. The third point of the new plane is the one
// farthest from that line. Further shared points are then moved onto the line, which lies in both
// planes.
int tilt_facet_about_edge(massage_records& points, massage_records& facets, fsol* s, int fa, int fb,
                          std::vector<int>& shared, double a, double b)
{
    if (shared.size() < 2) return -1;
    const double* l0 = points[shared[0]].position;
    const double* l1 = points[shared[1]].position;
    double dir[3];
    for (int c = 0; c < 3; ++c) dir[c] = l1[c] - l0[c];
    if (normalise_vector(dir) != 0) return -1;
    massage_record& br = facets[fb];
    int far = -1;
    double best = -1;
    for (int q : br.list) {
        if (q == shared[0] || q == shared[1]) continue;
        const int k = points[q].kind;
        // The weights apply to squared distances and favour points that can no longer move: fixed
        // ones count ten times, other constrained ones three times.
        const double w = k == 5 ? 10 : (k != 0 ? 3 : 1);
        const double v = w * line_sq_dist3(points[q].position, l0, l1);
        if (v > best) best = v, far = q;
    }
    double nn[3];
    if (far < 0 || triangle_normal(l0, l1, points[far].position, nn) != 0) {
        double u[3];
        // Without a usable third point, the double cross product takes the old normal and removes
        // its part along the edge, which is the smallest turn that brings the edge into the plane.
        // Its sign comes out reversed, and agree_with puts that right.
        if (unit_cross_product(br.direction, dir, u, a) != 0 || unit_cross_product(u, dir, nn, a) != 0) return -1;
    }
    agree_with(nn, br.direction);
    std::memcpy(br.direction, nn, sizeof nn);
    move_plane_point(br, nn, l0);
    hold_on_line(points[shared[0]], facets[fa].direction, dir, a);
    hold_on_line(points[shared[1]], facets[fa].direction, dir, a);
    double origin[3];
    // A copy, so that the line stays the same while the records of further points are being moved.
    std::memcpy(origin, l0, sizeof origin);
    for (size_t i = 2; i < shared.size(); ++i)
        if (move_point_to_line(points, shared[i], origin, dir, s, b) != 0) return -1;
    return 0;
}

// For two facets that meet at one point and keep their own planes: fb is shifted through `key`
// without turning. The point may then move only along the line where the two planes meet, or is
// fixed if there is no such line or it was already constrained otherwise.
void pass_facet_through_point(massage_records& points, massage_records& facets, int fa, int fb, int key, double a)
{
    massage_record& br = facets[fb];
    massage_record& kr = points[key];
    const bool first_is_key = !br.list.empty() && br.list[0] == key;
    if (first_is_key)
        std::memcpy(br.position, kr.position, sizeof(double[3]));
    else
        move_plane_point(br, br.direction, kr.position);
    double w[3];
    if (unit_cross_product(facets[fa].direction, br.direction, w, a) == 0 &&
        (kr.kind == 0 || (kr.kind == 3 && normals_parallel(kr.direction, facets[fa].direction, a)))) {
        kr.kind = 2;
        std::memcpy(kr.direction, w, sizeof w);
    } else {
        kr.kind = 5;
    }
    // The shift has moved the plane point of fb, so its first point follows and is held on the
    // plane of fb.
    if (!first_is_key && !br.list.empty()) {
        massage_record& first = points[br.list[0]];
        std::memcpy(first.position, br.position, sizeof(double[3]));
        first.kind = 3;
        std::memcpy(first.direction, br.direction, sizeof(double[3]));
    }
}

// Gives fb the plane of fa, keeping its own orientation: an opposite normal becomes the negative
// of fa's. Facets that share an edge and face opposite ways are reported. The solid's normal is
// written at once, if fb exists there.
int make_facet_coplanar(massage_records& points, massage_records& facets, fsol* s, int fa, int fb, int key,
                        const std::vector<int>& shared, double a, double b)
{
    massage_record& ar = facets[fa];
    massage_record& br = facets[fb];
    if (dot3(ar.direction, br.direction) < 0) {
        for (int c = 0; c < 3; ++c) br.direction[c] = -ar.direction[c];
        if (shared.size() >= 2) print_warn_msg("Warning for facet normal reversal\n");
    } else {
        std::memcpy(br.direction, ar.direction, sizeof(double[3]));
    }
    if (fb < s->nfacets) std::memcpy(s->facets[fb].normal, br.direction, sizeof(double[3]));
    move_plane_point(br, ar.direction, ar.position);
    // The first two shared points and `key` were already moved onto fa by
    // align_parallel_facet_pair, so only the others are left.
    for (size_t i = 2; i < shared.size(); ++i) {
        if (shared[i] == key) continue;
        const double x = plane_distance(ar, points[shared[i]].position);
        if (move_point_to_plane(points, shared[i], ar.direction, x, s, b) != 0) return -1;
    }
    // Adds the common plane to the constraints of the shared points. A free point is now held on
    // the plane, one held on a parallel plane stays so, and any further constraint fixes the
    // point.
    for (int p : shared) {
        massage_record& pr = points[p];
        if (pr.kind == 0) {
            pr.kind = 3;
            std::memcpy(pr.direction, ar.direction, sizeof(double[3]));
        } else if (pr.kind == 3) {
            if (!normals_parallel(pr.direction, ar.direction, a)) pr.kind = 5;
        } else {
            pr.kind = 5;
        }
    }
    return 0;
}

// The first two points become the ends of the common line, and the others are moved onto it.
int constrain_edge_points(massage_records& points, massage_records& facets, fsol* s, int fa,
                          const std::vector<int>& shared, const double* dir, double a, double b)
{
    for (size_t i = 0; i < 2 && i < shared.size(); ++i) hold_on_line(points[shared[i]], facets[fa].direction, dir, a);
    if (shared.empty()) return 0;
    double origin[3];
    std::memcpy(origin, points[shared[0]].position, sizeof origin);
    for (size_t i = 2; i < shared.size(); ++i)
        if (move_point_to_line(points, shared[i], origin, dir, s, b) != 0) return -1;
    return 0;
}

// Follows up the constrained points of fb after its plane has changed. Movable ones are moved onto
// the new plane. Those that cannot move, or fail to, are marked when they are more than `b` off.
// The classes were found against the old plane.
int recheck_facet_points(massage_records& points, massage_records& facets, fsol* s, int fb,
                         const std::vector<int>& collected, const std::vector<int>& classes, double b)
{
    bool failed = false;
    for (size_t i = 0; i < collected.size(); ++i) {
        const int p = collected[i];
        const double x = plane_distance(facets[fb], points[p].position);
        const int c = classes[i];
        if (c == 2 || c == 3) {
            if (move_point_to_plane(points, p, facets[fb].direction, x, s, b) == 0) continue;
        } else if (c == 5) {
            // A facet of up to four points can be rebuilt from its points later, so its count is
            // noted as its kind.
            if (facets[fb].list.size() < 5) facets[fb].kind = static_cast<int>(facets[fb].list.size());
        } else {
            failed = true;
            continue;
        }
        if (std::fabs(x) > b) mark_point_off_facet(points, facets, fb, p);
    }
    return failed ? -1 : 0;
}

// Handles a pair in which constrained points stand in the way of a simple alignment. If all shared
// and constrained points fit fa, fb becomes coplanar with it. If they fit fb, that plane is kept,
// turned only about a shared edge. Otherwise fb gets a new plane through two shared points and a
// far third one. May add a point to `shared`.
int adjust_facet_plane(massage_records& points, massage_records& facets, fsol* s, int fa, int fb, int key,
                       std::vector<int>& shared, double a, double b)
{
    // Collects the constrained points of fb that fa does not share, each once, with their ability
    // to move onto fb.
    std::vector<int> collected, classes;
    for (int p : facets[fb].list) {
        if (listed(shared, p) || points[p].kind == 0 || listed(collected, p)) continue;
        collected.push_back(p);
        classes.push_back(classify_against(points[p], facets[fb].direction, .05, .95));
    }
    auto off = [&](int f) {
        for (int p : shared)
            if (std::fabs(plane_distance(facets[f], points[p].position)) > b) return true;
        for (int p : collected)
            if (std::fabs(plane_distance(facets[f], points[p].position)) > b) return true;
        return false;
    };
    const bool off_a = off(fa);
    const bool off_b = off(fb);
    if (!off_a) return make_facet_coplanar(points, facets, s, fa, fb, key, shared, a, b) != 0 ? -1 : 0;
    if (!off_b) {
        if (shared.size() > 1 && tilt_facet_about_edge(points, facets, s, fa, fb, shared, a, b) != 0) return -1;
        // The plane of fb now rests on these points, so later alignments must not move them.
        for (int p : collected) points[p].kind = 5;
        return 0;
    }
    if (shared.empty()) return -1;
    const double* l0 = points[shared[0]].position;
    double dir[3], w[3];
    // One shared point gives no line, so a second is taken from fb. Points that cannot move count
    // in full, others with a tenth of their squared distance: one at squared distance 4 wins over
    // an ordinary one at 30, which counts 3.
    if (shared.size() < 2) {
        int o = -1;
        double best = -1;
        for (size_t i = 0; i < collected.size(); ++i) {
            if (classes[i] != 5) continue;
            const double v = sq_dist3(points[collected[i]].position, l0);
            if (v > best) best = v, o = collected[i];
        }
        for (int q : facets[fb].list) {
            const double v = .1 * sq_dist3(points[q].position, l0);
            if (v > best) best = v, o = q;
        }
        if (o < 0) return -1;
        shared.push_back(o);
        l0 = points[shared[0]].position;
    }
    for (int c = 0; c < 3; ++c) dir[c] = points[shared[1]].position[c] - l0[c];
    // `w` lies in the plane of fb, square to the edge, so `across` measures how far a point is
    // from the edge within the facet.
    if (normalise_vector(dir) != 0 || unit_cross_product(facets[fb].direction, dir, w, a) != 0) return -1;
    int o = -1;
    double best = -1;
    auto across = [&](int q) {
        double r[3];
        for (int c = 0; c < 3; ++c) r[c] = points[q].position[c] - l0[c];
        return std::fabs(dot3(r, w));
    };
    for (size_t i = 0; i < collected.size(); ++i) {
        if (classes[i] != 5) continue;
        const double v = across(collected[i]);
        if (v > best) best = v, o = collected[i];
    }
    for (int q : facets[fb].list) {
        const double v = .1 * across(q);
        if (v > best) best = v, o = q;
    }
    double nn[3];
    if (o < 0 || triangle_normal(l0, points[shared[1]].position, points[o].position, nn) != 0) return -1;
    massage_record& br = facets[fb];
    // The cosine limit of 5e-4 below 1 corresponds to a turn of about 1.8 degrees. The new normal
    // is used all the same.
    if (std::fabs(1 - std::fabs(dot3(nn, br.direction))) > 5e-4) print_warn_msg("Warning - adjust2 normal change\n");
    agree_with(nn, br.direction);
    std::memcpy(br.direction, nn, sizeof nn);
    move_plane_point(br, nn, l0);
    // The first point is neither shared nor constrained here, so it can simply follow the plane
    // point.
    if (!br.list.empty() && !listed(shared, br.list[0]) && !listed(collected, br.list[0]))
        std::memcpy(points[br.list[0]].position, br.position, sizeof(double[3]));
    if (constrain_edge_points(points, facets, s, fa, shared, dir, a, b) != 0) return -1;
    return recheck_facet_points(points, facets, s, fb, collected, classes, b);
}

// Moves point p onto facet f's plane; on failure the facet is refitted or the point marked, as
// the pair alignment asks. 1 when the alignment must stop (returning 0), else 0.
int settle_shared_point(massage_records& points, massage_records& facets, fsol* s, int fa, int fb, int p,
                        const std::vector<int>& shared, double h, bool a_then_b)
{
    const double x = plane_distance(facets[fa], points[p].position);
    if (move_point_to_plane(points, p, facets[fa].direction, x, s, h) == 0) return 0;
    // Kind 1 means that other facets have already been aligned to this plane. It may no longer
    // change, so the point has to give way.
    if (facets[fa].kind == 1) {
        mark_point_off_facet(points, facets, fa, p);
        return 0;
    }
    if (facets[fa].kind != 0) return 0;
    if (fit_facet_to_shared_points(points, facets, s, fa, shared) == 0) return 0;
    // Neither the point nor the plane of fa could be adapted. A facet of three or four points is
    // then left to be redefined from its points, fa being tried first only if `a_then_b` is set;
    // failing that, the point is marked.
    const size_t na = facets[fa].list.size(), nb = facets[fb].list.size();
    if (a_then_b && (na == 3 || na == 4))
        facets[fa].kind = static_cast<int>(na);
    else if (nb == 3 || nb == 4)
        facets[fb].kind = static_cast<int>(nb);
    else
        mark_point_off_facet(points, facets, fa, p);
    return 1;
}

// Aligns fb to fa, which meet at point `key`. The shared points are put on fa first, then the
// flags below decide between one common plane, two planes through a common line or point, and a
// plane fitted around fixed points. Facets that are not parallel are left alone with result 0.
int align_parallel_facet_pair(massage_records& points, massage_records& facets, fsol* s, int fa, int fb, int key,
                              int* parallel)
{
    const double h = .9e-9 * scale_factor;
    if (!normals_parallel(facets[fa].direction, facets[fb].direction, parallel_tol)) {
        *parallel = 0;
        return 0;
    }
    *parallel = 1;
    std::vector<int> shared;
    const std::vector<int> neighbours = facets[fb].second;
    // Facets of kind 1 have their final plane. Free points that fb shares with them are put on
    // that plane and held there before fb is touched, so that aligning fb cannot pull them off
    // again.
    for (int nf : neighbours) {
        if (nf == fa || facets[nf].kind != 1) continue;
        shared_facet_points(points, facets, fb, nf, key, shared);
        for (int p : shared) {
            if (points[p].kind != 0) continue;
            const double x = plane_distance(facets[nf], points[p].position);
            if (move_point_to_plane(points, p, facets[nf].direction, x, s, h) != 0)
                print_warn_msg("Warning in parallel processing for facets %d %d\n", fb, nf);
            points[p].kind = 3;
            std::memcpy(points[p].direction, facets[nf].direction, sizeof(double[3]));
        }
    }
    std::vector<int> common;
    shared_facet_points(points, facets, fa, fb, key, common);
    const size_t k = common.size();
    if (settle_shared_point(points, facets, s, fa, fb, key, common, h, true) != 0) return 0;

    // `g` is the largest gap that the difference of the two normals opens up at a point of fb,
    // measured from `key`. A tiny angle can matter on a large facet and not on a small one.
    double g = 0;
    int e_flag = 0, m_flag = 0;
    for (int q : facets[fb].list) {
        if (q == key) continue;
        double r[3];
        for (int c = 0; c < 3; ++c) r[c] = points[q].position[c] - points[key].position[c];
        g = std::max(g, std::fabs(dot3(r, facets[fa].direction) - dot3(r, facets[fb].direction)));
        // Only shared points with a constraint matter here. The flags note whether one of them is
        // off fb, or off fa, and unable to move there.
        if (points[q].kind == 0 || !listed(common, q)) continue;
        if (classify_point_for_facet(points, facets, fb, q, h) == 5) e_flag = 2;
        if (classify_point_for_facet(points, facets, fa, q, h) == 5) m_flag = 2;
    }
    // The outcome is 1 for coplanar, 2 for fitting around fixed points, and 0 for keeping two
    // planes. Without fixed points in the way, a gap of 5e-7 x scale makes the facets coplanar,
    // while 3e-6 x scale keeps them apart.
    if (m_flag == 0) {
        if (g < 1e-6 * scale_factor)
            m_flag = 1;
        else if (e_flag == 2)
            m_flag = 2;
    }
    int result = 0;
    bool done = false;
    if (k >= 2) {
        for (size_t i = 0; i < 2; ++i) {
            if (common[i] == key) continue;
            if (settle_shared_point(points, facets, s, fa, fb, common[i], common, h, false) != 0) return 0;
        }
        if (k > 1 && m_flag == 0) {
            // `g` is at least 1e-6 x scale here, because a smaller gap has set the flag to 1. The
            // quotient therefore stays at or below .5, and there is no division by zero. If the
            // turn about the edge fails, the facets are made coplanar instead.
            const double a = .5e-6 * scale_factor / g;
            if (tilt_facet_about_edge(points, facets, s, fa, fb, common, a, h) != 0 &&
                make_facet_coplanar(points, facets, s, fa, fb, key, common, a, h) != 0)
                result = -1;
            done = true;
        }
    }
    if (!done) {
        if (k != 1 || m_flag != 0) {
            if (m_flag == 1 && make_facet_coplanar(points, facets, s, fa, fb, key, common, parallel_tol, h) != 0)
                result = -1;
            if (m_flag == 2 && adjust_facet_plane(points, facets, s, fa, fb, key, common, parallel_tol, h) != 0)
                result = -1;
        } else {
            pass_facet_through_point(points, facets, fa, fb, key, parallel_tol);
        }
    }
    // Kind 1 freezes a plane for later pairs. If fb was given kind 3 or 4 on the way it keeps it,
    // so that it is redefined from its points at the end.
    if (facets[fa].kind == 0) facets[fa].kind = 1;
    if (result == 0 && facets[fb].kind == 0) facets[fb].kind = 1;
    return result;
}

// Puts the points shared with triangle ft onto the plane of fa. The triangle itself is not changed
// here; the caller redefines it from the moved points afterwards.
int align_triangle_neighbour(massage_records& points, massage_records& facets, fsol* s, int fa, int ft, int key)
{
    const double h = .9e-9 * scale_factor;
    std::vector<int> shared;
    shared_facet_points(points, facets, fa, ft, key, shared);
    std::vector<double> noted(shared.size(), 0);
    const double e = plane_distance(facets[fa], points[key].position);
    if (move_point_to_plane(points, key, facets[fa].direction, e, s, h) != 0) {
        // The plane of fa is not yet frozen, so it is fitted to the shared points instead. Success
        // freezes it, and the other points are not moved in this call.
        if (facets[fa].kind != 1) {
            const int r = fit_facet_to_shared_points(points, facets, s, fa, shared);
            if (r != 0)
                mark_point_off_facet(points, facets, fa, key);
            else
                facets[fa].kind = 1;
            return r;
        }
        mark_point_off_facet(points, facets, fa, key);
    }
    for (size_t i = 0; i < shared.size(); ++i) {
        const int p = shared[i];
        if (p == key) {
            noted[i] = e;
            continue;
        }
        noted[i] = plane_distance(facets[fa], points[p].position);
        if (move_point_to_plane(points, p, facets[fa].direction, noted[i], s, h) != 0)
            mark_point_off_facet(points, facets, fa, p);
    }
    for (size_t i = 0; i < shared.size(); ++i) {
        massage_record& pr = points[shared[i]];
        if (pr.kind == 0) {
            pr.kind = 3;
            std::memcpy(pr.direction, facets[fa].direction, sizeof(double[3]));
        } else if (pr.kind == 3) {
            if (!normals_parallel(pr.direction, facets[fa].direction, parallel_tol)) pr.kind = 5;
        } else if (pr.kind == 2) {
            // A point held on a line keeps that constraint only if it was already on the plane of
            // fa before the move and its line runs within that plane. Otherwise line and plane
            // together fix it.
            if (std::fabs(noted[i]) > h || std::fabs(dot3(pr.direction, facets[fa].direction)) > parallel_tol)
                pr.kind = 5;
        } else {
            pr.kind = 5;
        }
    }
    return 0;
}

// Visits the neighbours that the group search linked to `member`, point by point. Neighbours of
// kind 0 are aligned as a pair, triangles are adapted and redefined each time one of their points
// may have moved, and those of kind 1 are finished. A non-zero sum means that some step failed.
int align_parallel_neighbours(massage_records& points, massage_records& facets, fsol* s, int member)
{
    int result = 0;
    const std::vector<int> pts = facets[member].list;
    for (int p : pts) {
        const std::vector<int> around = points[p].list;
        for (int c : around) {
            if (!listed(facets[member].second, c)) continue;
            if (facets[c].kind == 0) {
                int parallel = 0;
                result += align_parallel_facet_pair(points, facets, s, member, c, p, &parallel);
            } else if (facets[c].kind == 3) {
                const int r = align_triangle_neighbour(points, facets, s, member, c, p);
                if (define_triangle_facet(points, facets[c]) != 0) {
                    print_warn_msg("Warning in redefinition of 3 point facet\n");
                    result = -1;
                } else {
                    result += r;
                }
            }
        }
    }
    return result;
}

int shared_point_count(const massage_record& r, const massage_record& c)
{
    int n = 0;
    for (int p : r.list)
        if (listed(c.list, p)) ++n;
    return n;
}

// A parallel triangle only joins R's neighbours (and waits for a plane through its points);
// any other parallel facet joins the group and the neighbour lists both ways.
void join_parallel_facet(massage_records& facets, std::vector<int>& group, int r, int c)
{
    if (facets[c].list.size() == 3) {
        facets[c].kind = 3;
        facets[r].second.push_back(c);
    } else {
        group.push_back(c);
        facets[r].second.push_back(c);
        facets[c].second.push_back(r);
    }
}

// Adds the unvisited parallel facets that share at least two points with r. Called for each member
// while the group grows, it reaches all facets connected through such steps.
void collect_edge_parallel_facets(massage_records& points, massage_records& facets, std::vector<int>& group, int r)
{
    const std::vector<int> pts = facets[r].list;
    for (int p : pts) {
        const std::vector<int> around = points[p].list;
        for (int c : around) {
            if (c == r || listed(facets[c].second, r) || listed(group, c) || facets[c].kind != 0) continue;
            if (shared_point_count(facets[r], facets[c]) <= 1) continue;
            if (!normals_parallel(facets[r].direction, facets[c].direction, parallel_tol)) continue;
            join_parallel_facet(facets, group, r, c);
        }
    }
}

// Adds parallel facets that touch r at exactly one point. Facets already in the group that touch r
// are linked as neighbours if they are not yet, so that align_parallel_neighbours visits them from
// r as well.
void collect_vertex_parallel_facets(massage_records& points, massage_records& facets, std::vector<int>& group, int r)
{
    const size_t before = group.size();
    const std::vector<int> pts = facets[r].list;
    for (int p : pts) {
        const std::vector<int> around = points[p].list;
        for (int c : around) {
            if (c == r || listed(facets[c].second, r) || facets[c].kind != 0) continue;
            if (listed(group, c)) {
                facets[r].second.push_back(c);
                if (facets[c].list.size() != 3) facets[c].second.push_back(r);
                continue;
            }
            if (shared_point_count(facets[r], facets[c]) != 1) continue;
            if (!normals_parallel(facets[r].direction, facets[c].direction, parallel_tol)) continue;
            join_parallel_facet(facets, group, r, c);
        }
    }
    // Facets found at a single point can have parallel neighbours along their own edges, so the
    // edge search runs again for the new members, including those it adds itself.
    for (size_t m = before > 0 ? before - 1 : 0; m < group.size(); ++m)
        collect_edge_parallel_facets(points, facets, group, group[m]);
}

}  // namespace

// Each facet of kind 0 starts a group, which is completed before any plane is changed, because
// moving points would alter the normals that the search compares. Marked points and small facets
// are dealt with after all groups, once the large planes are settled. The result is 0 or a
// negative value if any step failed.
int process_parallel_facets(massage_records& points, massage_records& facets, fsol* s, double t)
{
    int result = 0;
    const int nf = static_cast<int>(facets.size());
    for (int i = 0; i < nf; ++i) {
        if (facets[i].kind != 0) continue;
        std::vector<int> group{i};
        for (size_t m = 0; m < group.size(); ++m) collect_edge_parallel_facets(points, facets, group, group[m]);
        for (size_t m = 0; m < group.size(); ++m) collect_vertex_parallel_facets(points, facets, group, group[m]);
        // The first facet provides the plane that the others are aligned to, so it is fitted to
        // its constrained points before its neighbours follow it.
        if (!facets[i].second.empty()) result += refit_facet_plane(points, facets, s, i);
        for (size_t m = 0; m < group.size(); ++m) result += align_parallel_neighbours(points, facets, s, group[m]);
    }
    // The sizes are read anew in each step, so records added while points are being freed are
    // visited too.
    for (size_t p = 0; p < points.size(); ++p) {
        for (size_t k = 0; k < points[p].list.size(); ++k) {
            if (points[p].second[k] != 1) continue;
            if (free_overconstrained_point(s, facets, points, static_cast<int>(p), points[p].list[k], t) != 0) {
                print_warn_msg("Warning for free of over constrained point\n");
                result = -1;
            }
        }
    }
    // Triangles and quads come last, as they take their planes from points that the steps above
    // may still have moved.
    for (size_t f = 0; f < facets.size(); ++f) {
        if (facets[f].kind == 3) {
            if (define_triangle_facet(points, facets[f]) != 0) {
                warn_triangle_plane(points, facets, static_cast<int>(f));
                result = -1;
            }
        } else if (facets[f].kind == 4) {
            if (define_quad_facet(s, facets, points, static_cast<int>(f), t) != 0) {
                print_warn_msg("Warning for definition of 4 point facet\n");
                result = -1;
            }
            // Kind 4 is cleared, because massage_fsol_pass would take it as a quad still to be
            // defined.
            facets[f].kind = 3;
        }
    }
    return result;
}
