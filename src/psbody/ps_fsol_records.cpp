// Work records of a massage pass and the point fixes: points moved onto the planes of their
// facets, triangle planes through their points, four-point facets kept or split, and the snap
// of a point that moved almost onto a neighbour.
#include "psbody/ps_fsol_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/message_printers.h"
#include "model/vector_helpers.h"

namespace {

// Moves `position` onto the facet record's plane.
void project_onto_facet(const massage_record& f, double* position)
{
    // The signed distance along the facet normal is taken off again, which is exact only for a
    // unit direction. For the plane z = 1 and the point (4, 5, 3), d is 2 and the point becomes
    // (4, 5, 1).
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (position[c] - f.position[c]) * f.direction[c];
    for (int c = 0; c < 3; ++c) position[c] -= d * f.direction[c];
}

double abs_cos(const massage_record& a, const massage_record& b) { return std::fabs(dot3(a.direction, b.direction)); }

// Keeps list and second the same length, because fix_point_facets reads second[k] as the flag of
// facet list[k]. A new use starts with flag 0.
void add_facet_use(massage_record& point, int facet)
{
    point.list.push_back(facet);
    point.second.push_back(0);
}

}  // namespace

// Expects unit vectors. Opposite normals count as parallel because of the inner fabs. The 5e-5
// used by callers here corresponds to an angle of about 0.01 radian, a little over half a degree.
bool normals_parallel(const double* a, const double* b, double tolerance)
{
    return std::fabs(std::fabs(dot3(a, b)) - 1.0) <= tolerance;
}

// Returns the index of the new point, or -1 with the old array intact. The array may move, so
// pointers into s->verts are stale after a call, and position must not point into that array.
int append_fsol_point(fsol* s, const double* position)
{
    void* grown = std::realloc(s->verts, sizeof(double[3]) * (s->nverts + 1));
    if (!grown) return -1;
    s->verts = static_cast<double (*)[3]>(grown);
    std::memcpy(s->verts[s->nverts], position, sizeof(double[3]));
    return s->nverts++;
}

// Returns the index of the new one-loop facet, or -1 with the facet count unchanged. The points
// are copied into a malloc'd array that the facet owns and that must be released with free.
// References into s->facets are stale afterwards.
int append_fsol_facet(fsol* s, const int* points, int count, const double* normal, int colour)
{
    int32_t* loops = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (count + 1)));
    if (!loops) return -1;
    void* grown = std::realloc(s->facets, sizeof(fsol_facet) * (s->nfacets + 1));
    if (!grown) {
        std::free(loops);
        return -1;
    }
    s->facets = static_cast<fsol_facet*>(grown);
    loops[0] = count;
    for (int i = 0; i < count; ++i) loops[i + 1] = points[i];
    fsol_facet& f = s->facets[s->nfacets];
    std::memcpy(f.normal, normal, sizeof(double[3]));
    f.nloops = 1;
    f.loops = loops;
    f.colour = colour;
    return s->nfacets++;
}

// Loops lie one after another, each as a count followed by its points. In {3, 10, 11, 12, 3, 20,
// 21, 22}, point 20 gives index 5, previous 22 and next 21, since neighbours wrap within their own
// loop. The first occurrence wins, and previous and next stay unset when -1 is returned.
int find_loop_point(const fsol_facet& f, int point, int* previous, int* next)
{
    if (!f.loops || f.nloops < 1) return -1;
    int pos = 0;
    for (int l = 0; l < f.nloops; ++l) {
        const int n = f.loops[pos];
        for (int i = 0; i < n; ++i) {
            if (f.loops[pos + 1 + i] != point) continue;
            if (previous) *previous = f.loops[pos + 1 + (i == 0 ? n - 1 : i - 1)];
            if (next) *next = f.loops[pos + 1 + (i == n - 1 ? 0 : i + 1)];
            return pos + 1 + i;
        }
        pos += n + 1;
    }
    return -1;
}

// Measures the points of all loops, inner ones too, against the plane through the first point of
// the first loop. A distance equal to the tolerance still passes. The result does not tell which
// facet failed.
int check_fsol_facet_planarity(const fsol* s, double tolerance)
{
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        if (!fc.loops || fc.nloops < 1 || fc.loops[0] < 1) continue;
        const double* origin = s->verts[fc.loops[1]];
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int n = fc.loops[pos];
            for (int i = 1; i <= n; ++i) {
                const double* p = s->verts[fc.loops[pos + i]];
                double d = 0;
                for (int c = 0; c < 3; ++c) d += (p[c] - origin[c]) * fc.normal[c];
                if (std::fabs(d) > tolerance) return -1;
            }
            pos += n + 1;
        }
    }
    return 0;
}

// Rebuilds both tables from the solid. Facet records get the points of all their loops in one flat
// list, and point records get the facets that use them. Positions are copies, so moving a record's
// point leaves s->verts at the starting position, which snap_moved_point relies on.
int build_massage_records(const fsol* s, massage_records& points, massage_records& facets)
{
    facets.assign(s->nfacets, massage_record{});
    points.assign(s->nverts, massage_record{});
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        massage_record& fr = facets[f];
        std::memcpy(fr.direction, fc.normal, sizeof(double[3]));
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int n = fc.loops[pos];
            for (int i = 1; i <= n; ++i) fr.list.push_back(fc.loops[pos + i]);
            pos += n + 1;
        }
        if (!fr.list.empty()) std::memcpy(fr.position, s->verts[fr.list[0]], sizeof(double[3]));
    }
    for (int p = 0; p < s->nverts; ++p) std::memcpy(points[p].position, s->verts[p], sizeof(double[3]));
    // Facets are visited in ascending order, so each point's list is ascending too. A point that
    // occurs twice in a facet's loops gets that facet twice.
    for (int f = 0; f < s->nfacets; ++f)
        for (int p : facets[f].list) add_facet_use(points[p], f);
    // A point without facets is reported but does not fail the build.
    for (int p = 0; p < s->nverts; ++p)
        if (points[p].list.empty()) print_error_msg("Error - point usage zero - point %d\n", p);
    // Reserves space for one entry per facet use of the facet's points. The vector itself stays
    // empty here.
    for (int f = 0; f < s->nfacets; ++f) {
        size_t room = 0;
        for (int p : facets[f].list) room += points[p].list.size();
        facets[f].second.reserve(room);
    }
    return 0;
}

// Swapping with empty temporaries gives the memory back, whereas clear() would keep the capacity.
void free_massage_records(massage_records& points, massage_records& facets)
{
    massage_records().swap(points);
    massage_records().swap(facets);
}

int triangle_normal(const double* p0, const double* p1, const double* p2, double* normal)
{
    double u[3], v[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = p0[c] - p1[c];
        v[c] = p0[c] - p2[c];
    }
    // Both edges are scaled to unit length first, so the cross product's length is the sine of the
    // angle at p0 and its 1e-8 limit does not depend on triangle size. Edges shorter than 1e-8 are
    // refused before the division.
    const double lu = std::sqrt(dot3(u, u));
    const double lv = std::sqrt(dot3(v, v));
    if (lu < 1e-8 || lv < 1e-8) return -1;
    for (int c = 0; c < 3; ++c) {
        u[c] /= lu;
        v[c] /= lv;
    }
    return unit_cross_product(u, v, normal, 1e-8) == 0 ? 0 : -1;
}

// Takes the plane from the current record positions, so it must run after a point has been moved.
// A failure leaves the old plane in place.
int define_triangle_facet(const massage_records& points, massage_record& facet)
{
    if (facet.list.size() < 3) return -1;
    double n[3];
    if (triangle_normal(points[facet.list[0]].position, points[facet.list[1]].position,
                        points[facet.list[2]].position, n) != 0)
        return -1;
    std::memcpy(facet.position, points[facet.list[0]].position, sizeof(double[3]));
    std::memcpy(facet.direction, n, sizeof(double[3]));
    return 0;
}

// Keeps the facet as one plane if its fourth point is close enough to the plane of the first
// three, otherwise cuts it into two triangles. Facet f keeps one triangle and the other is
// appended. The geometry is tested on s->verts, not on the record positions.
int define_quad_facet(fsol* s, massage_records& facets, massage_records& points, int f, double t)
{
    massage_record& fr = facets[f];
    if (fr.list.size() != 4) return -1;
    const int ids[4] = {fr.list[0], fr.list[1], fr.list[2], fr.list[3]};
    const double* q[4] = {s->verts[ids[0]], s->verts[ids[1]], s->verts[ids[2]], s->verts[ids[3]]};
    double n[3];
    if (triangle_normal(q[0], q[1], q[2], n) == 0) {
        double d = 0;
        for (int c = 0; c < 3; ++c) d += (q[3][c] - q[0][c]) * n[c];
        // With t = 0.01, a fourth point 0.015 off the plane is still accepted, while one at 0.02
        // leads to a split.
        if (std::fabs(d) < 2 * t) {
            std::memcpy(s->facets[f].normal, n, sizeof n);
            std::memcpy(fr.direction, n, sizeof n);
            std::memcpy(fr.position, q[0], sizeof(double[3]));
            return 0;
        }
    }
    // These are the unit edges running round the loop. The dot product of two successive edges is
    // near 1 where the boundary goes almost straight on, so the largest one marks the flattest
    // corner.
    double e[4][3];
    for (int c = 0; c < 3; ++c) {
        e[0][c] = q[0][c] - q[3][c];
        e[1][c] = q[1][c] - q[0][c];
        e[2][c] = q[2][c] - q[1][c];
        e[3][c] = q[3][c] - q[2][c];
    }
    for (auto& v : e) {
        const double len = std::sqrt(dot3(v, v));
        if (len < t) return -1;
        for (int c = 0; c < 3; ++c) v[c] /= len;
    }
    // Corners in the order s3, s0, s1, s2; the first maximum wins.
    const double dots[4] = {dot3(e[3], e[0]), dot3(e[0], e[1]), dot3(e[1], e[2]), dot3(e[2], e[3])};
    const int corner_of[4] = {3, 0, 1, 2};
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (dots[i] > dots[best]) best = i;
    const int corner = corner_of[best];
    int fresh[3], old[3], alone, diagonal[2];
    // The cut runs through the flattest corner, which keeps that corner from becoming the middle
    // of a sliver triangle. If s1 lies almost on the line from s0 to s2, the cut is s1-s3 and the
    // triangles are s1 s2 s3 and s3 s0 s1.
    if (corner == 1 || corner == 3) {
        fresh[0] = ids[1], fresh[1] = ids[2], fresh[2] = ids[3];
        old[0] = ids[3], old[1] = ids[0], old[2] = ids[1];
        alone = ids[2];
        diagonal[0] = ids[1], diagonal[1] = ids[3];
    } else {
        fresh[0] = ids[0], fresh[1] = ids[1], fresh[2] = ids[2];
        old[0] = ids[2], old[1] = ids[3], old[2] = ids[0];
        alone = ids[1];
        diagonal[0] = ids[0], diagonal[1] = ids[2];
    }
    // Both normals are formed before anything is changed, so a degenerate half leaves the facet
    // and its records as they were.
    double nf[3], no[3];
    if (triangle_normal(s->verts[fresh[0]], s->verts[fresh[1]], s->verts[fresh[2]], nf) != 0 ||
        triangle_normal(s->verts[old[0]], s->verts[old[1]], s->verts[old[2]], no) != 0)
        return -1;
    const int nt = append_fsol_facet(s, fresh, 3, nf, s->facets[f].colour);
    if (nt < 0) return -1;
    // This reference must be taken after the append, which may have moved the facet array.
    fsol_facet& of = s->facets[f];
    std::free(of.loops);
    of.loops = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 4));
    of.nloops = 1;
    of.loops[0] = 3;
    for (int i = 0; i < 3; ++i) of.loops[i + 1] = old[i];
    std::memcpy(of.normal, no, sizeof no);

    massage_record rec{};
    rec.list.assign(fresh, fresh + 3);
    std::memcpy(rec.position, points[fresh[0]].position, sizeof(double[3]));
    std::memcpy(rec.direction, nf, sizeof nf);
    if (static_cast<int>(facets.size()) <= nt) facets.resize(nt + 1);
    facets[nt] = rec;
    // The resize may have moved the records, so fr can no longer be used and the record is looked
    // up again.
    massage_record& ofr = facets[f];
    ofr.list.assign(old, old + 3);
    std::memcpy(ofr.position, points[old[0]].position, sizeof(double[3]));
    std::memcpy(ofr.direction, no, sizeof no);
    // The two ends of the cut now belong to both triangles and gain a use of nt. The point found
    // only in the new triangle has its use of f replaced in place, which keeps its flag in second
    // at the same index. The fourth point still belongs to f.
    for (int d : diagonal) add_facet_use(points[d], nt);
    auto& al = points[alone].list;
    auto it = std::find(al.begin(), al.end(), f);
    if (it != al.end()) *it = nt;
    return 0;
}

// Moves the point to the nearest point on the line where planes a and b meet. The third equation
// fixes its coordinate along that line: for planes x = 1 and y = 2, the point (1.1, 1.9, 5) goes
// to (1, 2, 5). Nearly parallel planes give no usable line, so the point is projected onto a
// alone.
int fix_point_on_two_planes(const massage_records& facets, int a, int b, massage_record& point)
{
    const massage_record& fa = facets[a];
    const massage_record& fb = facets[b];
    double d[3];
    if (unit_cross_product(fa.direction, fb.direction, d, 1e-6) != 0) {
        project_onto_facet(fa, point.position);
        return 0;
    }
    // Equations in priority order B, A, d (ties go to the earlier one here).
    const double* vec[3] = {fb.direction, fa.direction, d};
    const double rhs[3] = {dot3(fb.direction, fb.position), dot3(fa.direction, fa.position), dot3(d, point.position)};
    int order[3];
    // Orders the rows for elimination: the largest x coefficient goes first, then the larger y
    // coefficient of the remaining two. The strict comparisons keep the priority order on ties.
    int first = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(vec[i][0]) > std::fabs(vec[first][0])) first = i;
    int rest[2], k = 0;
    for (int i = 0; i < 3; ++i)
        if (i != first) rest[k++] = i;
    order[0] = first;
    if (std::fabs(vec[rest[1]][1]) > std::fabs(vec[rest[0]][1])) std::swap(rest[0], rest[1]);
    order[1] = rest[0];
    order[2] = rest[1];
    double m[12];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r * 4 + c] = vec[order[r]][c];
        m[r * 4 + 3] = rhs[order[r]];
    }
    double x[3];
    const int rc = solve_linear_system(m, 3, x);
    if (rc == 0) std::memcpy(point.position, x, sizeof x);
    return rc;
}

// Tries the plain intersection first and falls back to two planes plus a helper plane when two of
// the three are parallel. Position is also an input, because the helper plane passes through it,
// and it is written only on success. Facets may be marked kind 3 even if the call then fails.
int intersect_point_planes(massage_records& facets, const massage_records& points, int a, int b, int c,
                           double* position, int point)
{
    const int ids[3] = {a, b, c};
    double out[3];
    if (intersect_three_planes(facets[a].position, facets[a].direction, facets[b].position, facets[b].direction,
                               facets[c].position, facets[c].direction, out) == 0) {
        std::memcpy(position, out, sizeof out);
        return 0;
    }
    const bool ab = normals_parallel(facets[a].direction, facets[b].direction, 5e-5);
    const bool ac = normals_parallel(facets[a].direction, facets[c].direction, 5e-5);
    const bool bc = normals_parallel(facets[b].direction, facets[c].direction, 5e-5);
    if (!ab && !ac && !bc) return -1;
    // With a parallel to both others, no second independent plane is left to intersect.
    if (ab && ac) return -1;
    int x, y, z;
    if (ab)
        x = ids[0], y = ids[1], z = ids[2];
    else if (ac)
        x = ids[0], y = ids[2], z = ids[1];
    else
        x = ids[1], y = ids[2], z = ids[0];
    int u, v;
    // Of the parallel pair x and y, one is dropped and the other becomes u. A triangle is the one
    // to give way, since its plane can be formed again from its points. It is marked kind 3 here,
    // but its plane is not recomputed.
    if (facets[x].list.size() == 3) {
        facets[x].kind = 3;
        u = y, v = z;
    } else {
        if (facets[y].list.size() == 3) facets[y].kind = 3;
        u = x, v = z;
    }
    const double* pp = points[point].position;
    double w[3];
    // When the pair is not quite parallel, the helper plane is built from an edge direction, from
    // this point to another point shared by x and y. Its normal w is perpendicular to that edge
    // and to x's normal, so the point stays in the plane through its old position that contains
    // both directions.
    if (std::fabs(abs_cos(facets[x], facets[y]) - 1.0) >= 1e-7) {
        int shared = -1;
        for (int q : facets[x].list)
            if (q != point && std::find(facets[y].list.begin(), facets[y].list.end(), q) != facets[y].list.end()) {
                shared = q;
                break;
            }
        if (shared >= 0) {
            double e[3];
            for (int k = 0; k < 3; ++k) e[k] = points[shared].position[k] - pp[k];
            const double len = std::sqrt(dot3(e, e));
            if (len > 1e-7) {
                for (double& k : e) k /= len;
                if (unit_cross_product(facets[x].direction, e, w, 1e-7) == 0 &&
                    std::fabs(dot3(w, facets[u].direction) - 1.0) > 5e-5 &&
                    std::fabs(dot3(w, facets[v].direction) - 1.0) > 5e-5) {
                    if (intersect_three_planes(facets[u].position, facets[u].direction, facets[v].position,
                                               facets[v].direction, position, w, out) != 0)
                        return -1;
                    std::memcpy(position, out, sizeof out);
                    return 0;
                }
            }
        }
    }
    // Without a usable shared edge, w is the direction of the line where u and v meet. The result
    // is then the point on that line nearest to the old position.
    if (unit_cross_product(facets[u].direction, facets[v].direction, w, 1e-7) != 0) return -1;
    if (intersect_three_planes(facets[u].position, facets[u].direction, facets[v].position, facets[v].direction,
                               position, w, out) != 0)
        return -1;
    std::memcpy(position, out, sizeof out);
    return 0;
}

namespace {

// A triangle takes a plane through its points (kind 3), a four-point facet is marked for the
// keep-or-split step (kind 4). -1 when the triangle's plane cannot be formed.
int redefine_small_facet(const massage_records& points, massage_record& fr)
{
    if (fr.list.size() == 3) {
        if (define_triangle_facet(points, fr) != 0) {
            print_warn_msg("Warning - p3 in fix point facets\n");
            return -1;
        }
        fr.kind = 3;
    } else if (fr.list.size() == 4) {
        // The facet is only marked and its plane stays as it is. Larger facets are not touched at
        // all.
        fr.kind = 4;
    }
    return 0;
}

}  // namespace

int fix_point_facets(massage_records& facets, massage_records& points, int point)
{
    massage_record& pr = points[point];
    // Only facets flagged 1 in second decide this. If none of them has more than four points, the
    // point stays put and just the flagged facets are redefined.
    bool small = true;
    for (size_t k = 0; k < pr.list.size(); ++k)
        if (pr.second[k] == 1 && facets[pr.list[k]].list.size() > 4) small = false;
    int result = 0;
    if (small) {
        for (size_t k = 0; k < pr.list.size(); ++k) {
            if (pr.second[k] != 1) continue;
            if (redefine_small_facet(points, facets[pr.list[k]]) != 0) result = -1;
        }
        return result;
    }
    int large = -1, nlarge = 0;
    for (int f : pr.list)
        if (facets[f].list.size() > 4) {
            ++nlarge;
            large = f;
        }
    // From here all facets of the point count, flagged or not. The point can be projected onto one
    // large facet, but a second one would be left off its plane.
    if (nlarge != 1) return -1;
    project_onto_facet(facets[large], pr.position);
    // The point has moved, so every small facet around it needs updating, whatever its flag. The
    // loop goes on after a failure so that the remaining triangles still get their planes.
    for (int f : pr.list) {
        if (redefine_small_facet(points, facets[f]) != 0) result = -1;
    }
    return result;
}

// The point must have at least three facets. A cosine below .99 means more than about 8 degrees
// between two planes. Planes closer than that meet at a point that can lie far away, so then the
// facet fix is tried first and the intersection is the fallback.
int fix_point_on_three_planes(massage_records& facets, massage_records& points, int point)
{
    massage_record& pr = points[point];
    const int a = pr.list[0], b = pr.list[1], c = pr.list[2];
    const bool apart = abs_cos(facets[a], facets[b]) < .99 && abs_cos(facets[a], facets[c]) < .99 &&
                       abs_cos(facets[b], facets[c]) < .99;
    if (apart) {
        if (intersect_point_planes(facets, points, a, b, c, pr.position, point) == 0) return 0;
        return fix_point_facets(facets, points, point);
    }
    if (fix_point_facets(facets, points, point) == 0) return 0;
    return intersect_point_planes(facets, points, a, b, c, points[point].position, point);
}

// Picks up to three main planes to hold the point, large facets first, and lets the small facets
// adapt to the new position. If the point has only triangles, main stays empty and the point does
// not move.
int fix_point_on_main_planes(massage_records& facets, massage_records& points, int point)
{
    massage_record& pr = points[point];
    std::vector<int> main;
    for (int f : pr.list)
        if (facets[f].list.size() > 4 && std::find(main.begin(), main.end(), f) == main.end()) main.push_back(f);
    // Four-point facets fill the places left by larger ones, but only if they are more than about
    // 8 degrees from each plane already chosen.
    for (int f : pr.list) {
        if (main.size() >= 3) break;
        if (facets[f].list.size() < 4 || std::find(main.begin(), main.end(), f) != main.end()) continue;
        bool parallel = false;
        for (int m : main)
            if (abs_cos(facets[f], facets[m]) > .99) parallel = true;
        if (!parallel) main.push_back(f);
    }
    bool moved = false;  // set when the point was projected, skipping the intersection
    double x[3];
    std::memcpy(x, pr.position, sizeof x);
    // One main plane needs a partner, and the facet least parallel to it is taken. If even that
    // one has a cosine of .99 or more, the surroundings are almost flat and a projection is
    // enough.
    if (main.size() == 1) {
        int best = -1;
        double low = 2;
        for (int f : pr.list) {
            if (f == main[0]) continue;
            const double c = abs_cos(facets[f], facets[main[0]]);
            if (c < low) low = c, best = f;
        }
        if (best < 0) return -1;
        if (!(low < .99)) {
            project_onto_facet(facets[main[0]], pr.position);
            moved = true;
        } else {
            main.push_back(best);
        }
    }
    if (!moved && main.size() == 2) {
        double d[3];
        if (unit_cross_product(facets[main[0]].direction, facets[main[1]].direction, d, 1e-7) != 0) {
            project_onto_facet(facets[main[0]], pr.position);
            moved = true;
        } else {
            // The third plane should cross the line of the two main planes as steeply as possible,
            // so the facet whose normal is closest to the line direction d wins. At .01 or less
            // even that facet runs almost along the line, and the nearest point on the line is
            // used.
            int best = -1;
            double high = -1;
            for (int f : pr.list) {
                if (f == main[0] || f == main[1]) continue;
                const double c = std::fabs(dot3(d, facets[f].direction));
                if (c > high) high = c, best = f;
            }
            if (best < 0) return -1;
            if (high > .01) {
                main.push_back(best);
                if (intersect_point_planes(facets, points, main[0], main[1], main[2], x, point) != 0) return -1;
            } else {
                double out[3];
                if (intersect_three_planes(facets[main[0]].position, facets[main[0]].direction,
                                           facets[main[1]].position, facets[main[1]].direction, pr.position, d,
                                           out) != 0)
                    return -1;
                std::memcpy(x, out, sizeof out);
            }
        }
    } else if (!moved && main.size() >= 3) {
        if (intersect_point_planes(facets, points, main[0], main[1], main[2], x, point) != 0) return -1;
    }
    if (!moved && !main.empty()) {
        // Refuses an intersection that moves the point by 0.1 or more: a move of 0.05 gives .0025
        // and passes, 0.2 gives .04 and fails. Written as a negated comparison, it also rejects
        // NaN. Projected points do not go through this check.
        if (!(sq_dist3(pr.position, x) < .01)) return -1;
        std::memcpy(pr.position, x, sizeof x);
    }
    // Runs after the move so that the triangles get planes through the new position. Main planes
    // are skipped because the point was fitted to them.
    for (int f : pr.list) {
        if (std::find(main.begin(), main.end(), f) != main.end()) continue;
        massage_record& fr = facets[f];
        if (fr.list.size() == 3) {
            if (define_triangle_facet(points, fr) != 0) return -1;
            fr.kind = 3;
        } else if (fr.list.size() == 4) {
            fr.kind = 4;
        }
    }
    return 0;
}

// Counts the different plane directions at the point. Parallel facets count as one even when they
// are offset. With one direction the call fails, with four or more the point is only marked kind
// 5, and with two or three it is moved to the intersection.
int classify_point_planes(massage_records& facets, massage_records& points, const fsol*, int point)
{
    massage_record& pr = points[point];
    std::vector<int> planes;
    for (int f : pr.list) {
        bool seen = false;
        for (int q : planes)
            if (normals_parallel(facets[f].direction, facets[q].direction, 5e-5)) seen = true;
        if (!seen) planes.push_back(f);
    }
    if (planes.size() <= 1) return -1;
    if (planes.size() >= 4) {
        pr.kind = 5;
        return 0;
    }
    if (planes.size() == 3)
        return intersect_point_planes(facets, points, planes[0], planes[1], planes[2], pr.position, point);
    if (pr.list.size() < 2) return -1;
    // With two directions, a facet parallel to one of them serves as the third plane, so
    // intersect_point_planes can use its parallel-pair handling. For the list {4, 9, 2} with 2
    // parallel to 4, planes is {4, 9} and third becomes 2.
    int third = pr.list[1];
    if (third == planes[1]) {
        if (pr.list.size() < 3) return -1;
        third = pr.list[2];
    }
    return intersect_point_planes(facets, points, planes[0], planes[1], third, points[point].position, point);
}

// Returns 0 when the point keeps its new position. A result of -1 means either that it was put on
// a neighbour or that a facet index or loop lookup failed, in which case the position is
// unchanged.
int snap_moved_point(const fsol* s, massage_records& points, int point, double squared_move)
{
    massage_record& pr = points[point];
    const double* o = s->verts[point];
    for (int f : pr.list) {
        int q = -1, r = -1;
        if (f < 0 || f >= s->nfacets || find_loop_point(s->facets[f], point, &q, &r) < 0) return -1;
        for (int nb : {q, r}) {
            const double* v = s->verts[nb];
            double along = 0;
            for (int c = 0; c < 3; ++c) along += (pr.position[c] - o[c]) * (v[c] - o[c]);
            // Snaps when the move is longer than about 0.95 of the edge and goes towards the
            // neighbour's side. For an edge of length 1, a squared move of .92 snaps and .88 does
            // not. The first neighbour that meets this wins.
            if (.9 * sq_dist3(v, o) < squared_move && along > 0) {
                std::memcpy(pr.position, v, sizeof(double[3]));
                return -1;
            }
        }
    }
    return 0;
}
