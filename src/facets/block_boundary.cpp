// Boundary polygon of a surface block: gathered from the ordered edge uses, cut free of
// self-crossings, turned anticlockwise and refined on the constant-u grid lines.
#include "facets/block_boundary.h"

#include "facets/boundary_polygons.h"
#include "facets/facet_work_records.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/uvspace/curve_on_surface_utils.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/ogl_fsurf.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns the sampled edge uses of a surface block into closed polygons in the (u, v) plane, then
// repairs and refines them in place. A boundary is assembled first; cutting, orienting and
// refining each work on the arrays the step before left behind. Points, marks and ids share one
// index, starts points into them, and edge_list holds two halves of nuses entries, the second
// indexing the edge records. Whatever shifts points must shift starts too, and whatever drops or
// reorders uses must do so in both halves. Refinement reads block->edge_list, so that must be the
// list the earlier steps rewrote.
const int BOUNDARY_GROWTH = 20;

// Room for at least `need` points in every per-point array (marks and ids one more).
int reserve_boundary_points(ogl_boundary* b, int need)
{
    // Capacity grows in steps of 20, so from 0 a need of 21 gives 40. Each array is stored as soon
    // as it has grown, and capacity is raised last: after a failure the boundary still owns valid
    // arrays and claims no more room than all three have.
    if (need <= b->capacity) return 0;
    int cap = b->capacity;
    while (cap < need) cap += BOUNDARY_GROWTH;
    double* p = static_cast<double*>(gco_realloc(b->points, sizeof(double) * 2 * static_cast<size_t>(cap)));
    if (!p) return -1;
    b->points = p;
    int32_t* m = static_cast<int32_t*>(gco_realloc(b->marks, sizeof(int32_t) * static_cast<size_t>(cap + 1)));
    if (!m) return -1;
    b->marks = m;
    int32_t* ids = static_cast<int32_t*>(gco_realloc(b->ids, sizeof(int32_t) * static_cast<size_t>(cap + 1)));
    if (!ids) return -1;
    b->ids = ids;
    b->capacity = cap;
    return 0;
}

double grid_span(const double* values, int n)
{
    return n > 0 ? values[n - 1] - values[0] : 0.0;
}

// End (exclusive) of the points of edge use j.
int use_end(const ogl_boundary* b, int j)
{
    // The start of the next use may be negated because it opens a loop, hence the absolute value;
    // the last use runs to the end of all points.
    return j + 1 < b->nuses ? std::abs(b->starts[j + 1]) : b->npoints;
}

// Drops uses from both halves of edge_list and from starts. The second half begins at nuses, so it
// has to move down as the count falls: with 4 uses and [1, 3) removed, the ids end up in slots 0
// and 1 and the record indices in slots 2 and 3.
void remove_uses(ogl_boundary* b, int32_t* edge_list, int from, int to)   // [from, to)
{
    int removed = to - from;
    if (removed <= 0) return;
    const int n = b->nuses;
    // Copies of both halves are taken first, because the compacted second half is written over
    // slots that the first half used to fill.
    std::vector<int32_t> ids(edge_list, edge_list + n), recs(edge_list + n, edge_list + 2 * n);
    ids.erase(ids.begin() + from, ids.begin() + to);
    recs.erase(recs.begin() + from, recs.begin() + to);
    const int m = n - removed;
    for (int k = 0; k < m; ++k) {
        edge_list[k] = ids[k];
        edge_list[m + k] = recs[k];
    }
    std::memmove(b->starts + from, b->starts + to, sizeof(int32_t) * static_cast<size_t>(n - to));
    b->nuses = m;
}

// Gives a recomputed start the sign of the old one, so a use that opens a loop keeps its negative
// mark; the magnitude is passed as a non-negative index.
int32_t with_sign_of(int32_t sign_source, int32_t magnitude)
{
    return sign_source < 0 ? -magnitude : magnitude;
}

// Removes the points s1 + 1 .. s2 of the boundary in favour of one crossing point at s1 + 1.
void cut_boundary_at(ogl_boundary* b, int32_t* edge_list, int s1, int s2, const double* crossing)
{
    // The net loss of points, as one of those removed is replaced by the crossing. For s1 = 2 and
    // s2 = 5, points 3 to 5 become one point at 3, r is 2, and old point 6 moves to 4.
    const int r = s2 - s1 - 1;
    b->points[2 * (s1 + 1)] = crossing[0];
    b->points[2 * (s1 + 1) + 1] = crossing[1];
    if (r > 0) {
        const int tail = b->npoints - s2 - 1;
        std::memmove(b->points + 2 * (s1 + 2), b->points + 2 * (s2 + 1), sizeof(double) * 2 * static_cast<size_t>(tail));
        std::memmove(b->marks + s1 + 2, b->marks + s2 + 1, sizeof(int32_t) * static_cast<size_t>(tail));
        std::memmove(b->ids + s1 + 2, b->ids + s2 + 1, sizeof(int32_t) * static_cast<size_t>(tail));
        b->npoints -= r;
    }
    // m is the first use starting after s1, q the first starting after s2; the uses from m up to q
    // began inside the removed stretch. The search begins at 1 because use 0 starts at point 0,
    // which is never removed.
    int m = -1;
    for (int j = 1; j < b->nuses; ++j)
        if (std::abs(b->starts[j]) > s1) {
            m = j;
            break;
        }
    if (m < 0) return;
    int q = -1;
    for (int j = m; j < b->nuses; ++j)
        if (std::abs(b->starts[j]) > s2) {
            q = j;
            break;
        }
    auto lower_from = [&](int from) {
        for (int j = from; j < b->nuses; ++j)
            b->starts[j] = with_sign_of(b->starts[j], std::abs(b->starts[j]) - r);
    };
    // No use began in the removed stretch, so the later starts just move down by r.
    if (q == m) {
        lower_from(m);
    } else if (q == m + 1) {
        // The one use that began in the stretch now begins at the crossing point.
        b->starts[m] = with_sign_of(b->starts[m], s1 + 1);
        lower_from(m + 1);
    } else {
        // Several uses began in the stretch. The first is kept and starts at the crossing, the
        // others have lost their points and go; with q still -1 they reach to the end of the list.
        // The uses after them then sit from m + 1 on and are lowered by r.
        int end = q < 0 ? b->nuses : q;
        remove_uses(b, edge_list, m + 1, end);
        b->starts[m] = with_sign_of(b->starts[m], s1 + 1);
        lower_from(m + 1);
    }
}

}  // namespace

// Clears the fields without freeing anything, so it is meant for a boundary that owns no arrays;
// the assembling functions call it first as well.
void init_ogl_boundary(ogl_boundary* b)
{
    std::memset(b, 0, sizeof *b);
}

void free_ogl_boundary(ogl_boundary* b)
{
    std::free(b->points);
    std::free(b->marks);
    std::free(b->ids);
    std::free(b->starts);
    // Null pointers and zero counts make the boundary reusable and a second free harmless.
    init_ogl_boundary(b);
}

// Searches back from k for the mark that opens its loop and forward for the one that opens the
// next. Without such marks it falls back to point 0 and the last point.
void ogl_boundary_loop_of(const int32_t* marks, int npoints, int k, int* first, int* last)
{
    int f = 0;
    for (int i = k; i >= 0; --i)
        if (marks[i] < 0) {
            f = i;
            break;
        }
    int l = npoints - 1;
    for (int i = k + 1; i < npoints; ++i)
        if (marks[i] < 0) {
            l = i - 1;
            break;
        }
    *first = f;
    *last = l;
}

void find_ogl_grid_range(const ogl_surface_block* block, const double* seg, int* iu0, int* iu1, int* jv0, int* jv1)
{
    auto range = [](const double* values, int n, double a, double b, int* lo, int* hi) {
        double mn = a < b ? a : b, mx = a < b ? b : a;
        *lo = 0;
        for (int i = 1; i < n; ++i)
            if (values[i] < mn) *lo = i;
        *hi = n - 1;
        for (int i = 1; i < n; ++i)
            if (values[i] > mx) {
                *hi = i;
                break;
            }
    };
    range(block->uvals, block->nuvals, seg[0], seg[2], iu0, iu1);
    range(block->vvals, block->nvvals, seg[1], seg[3], jv0, jv1);
}

int assemble_ogl_boundary(const ogl_surface_block* block, int block_index, const ogl_edge_record* edges,
                          ogl_boundary* b)
{
    init_ogl_boundary(b);
    int nuses = 0;
    for (int l = 0; l < block->nbounds; ++l) nuses += block->nedges[l];
    // A block without edge uses yields an empty boundary and counts as success.
    if (nuses <= 0) return 0;
    std::vector<int> recs(nuses), offsets(nuses), steps(nuses), firsts(nuses);
    if (orient_ogl_block_edges(block, block_index, nuses, edges, recs.data(), offsets.data(), steps.data(),
                               firsts.data()) != 0)
        return -1;
    int total = 0;
    for (int u = 0; u < nuses; ++u) total += edges[recs[u]].npoints;
    b->starts = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * static_cast<size_t>(nuses)));
    // The loops below write at most one point per sample, so they never exceed total and need no
    // check of their own; the rest is spare room for later insertions.
    if (!b->starts || reserve_boundary_points(b, 2 * total + 2) != 0) {
        free_ogl_boundary(b);
        return -1;
    }
    b->nuses = nuses;

    const double bu = block->nuvals > 0 ? 0.1 * grid_span(block->uvals, block->nuvals) : 0.1;
    const double cv = block->nvvals > 0 ? 0.1 * grid_span(block->vvals, block->nvvals) : 0.1;
    const bool plane = block->surface_type == GCO_PLANE;
    int n = 0;
    double area = 0;
    for (int l = 0, u = 0; l < block->nbounds; ++l) {
        const int loop_first = n;
        int prev_kind = 0;   // 0 neither, 1 constant u, 2 constant v
        bool have_prev = false;
        double pu = 0, pv = 0, fu = 0, fv = 0;
        for (int k = 0; k < block->nedges[l]; ++k, ++u) {
            const ogl_edge_record& r = edges[recs[u]];
            const double* uv = r.uv + offsets[u];
            const int first = firsts[u], step = steps[u], count = r.npoints;
            auto at = [&](int q, int c) { return uv[2 * (first + q * step) + c]; };
            bool cu = true, cvv = true;
            for (int q = 1; q < count; ++q) {
                // Within 1e-5 of bu, a millionth of the u span, the use counts as running along a
                // constant-u line; likewise in v.
                if (std::fabs(at(q, 0) - at(0, 0)) > 1e-5 * bu) cu = false;
                if (std::fabs(at(q, 1) - at(0, 1)) > 1e-5 * cv) cvv = false;
            }
            // A use constant in both directions has shrunk to a point and is treated like a
            // general curve.
            int kind = cu && cvv ? 0 : cu ? 1 : cvv ? 2 : 0;
            if (k > 0 && n > loop_first) {
                // Decides whether this use's first point replaces the last point of the previous
                // use. After a constant-u use the u gap must be a thousand times smaller, since
                // replacing its end would otherwise tilt the line; the same holds in v. With a u
                // span of 10, bu is 1, so a gap of 0.5 joins after a general use but not after a
                // constant-u one. A wider gap keeps both points, and a segment bridges it. On a
                // plane the ends are joined whatever the gap.
                double du = at(0, 0) - b->points[2 * (n - 1)], dv = at(0, 1) - b->points[2 * (n - 1) + 1];
                bool back;
                if (plane) back = true;
                else if (prev_kind == 0) back = std::fabs(du) < bu && std::fabs(dv) < cv;
                else if (prev_kind == 1) back = std::fabs(du) < bu / 1000 && std::fabs(dv) < cv;
                else back = std::fabs(du) < bu && std::fabs(dv) < cv / 1000;
                if (back) --n;
            }
            // Only the first use of a loop is negated; for the very first loop this is -0, so its
            // start carries no visible sign.
            b->starts[u] = k == 0 ? -n : n;
            for (int q = 0; q < count; ++q) {
                double x = at(q, 0), y = at(q, 1);
                // Area is summed over every sample, including those the thinning below leaves out
                // and those replaced at a join.
                if (have_prev) area += (x - pu) * (y + pv);
                else {
                    fu = x;
                    fv = y;
                    have_prev = true;
                }
                pu = x;
                pv = y;
                // A constant-u or constant-v use is straight in the parameter plane, so its two
                // ends are enough.
                if (kind != 0 && q != 0 && q != count - 1) continue;
                b->points[2 * n] = x;
                b->points[2 * n + 1] = y;
                b->marks[n] = 1;
                b->ids[n] = r.point_ids ? r.point_ids[first + q * step] : -1;
                ++n;
            }
            prev_kind = kind;
        }
        // Closes the loop's area sum from its last sample back to its first.
        if (have_prev) area += (fu - pu) * (fv + pv);
        // The closing point repeats the first one and is dropped, which leaves at least one point
        // in the loop.
        if (n - 1 > loop_first && std::fabs(b->points[2 * (n - 1)] - b->points[2 * loop_first]) < bu &&
            std::fabs(b->points[2 * (n - 1) + 1] - b->points[2 * loop_first + 1]) < cv)
            --n;
        if (n > loop_first) b->marks[loop_first] = -1;
    }
    b->npoints = n;
    b->area = area;
    return 0;
}

int assemble_ogl_whole_surface_boundary(const double* box, ogl_boundary* b)
{
    init_ogl_boundary(b);
    const int corners = 4;
    if (reserve_boundary_points(b, corners) != 0) {
        free_ogl_boundary(b);
        return -1;
    }
    // The corners run anticlockwise. For the box 0, 0, 2, 1 only the top side from (2, 1) to (0,
    // 1) contributes, -2 * (1 + 1) = -4, which is minus twice the enclosed area.
    const double loop[corners][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    double area = 0;
    for (int k = 0; k < corners; ++k) {
        const double* from = loop[(k + corners - 1) % corners];
        b->points[2 * k] = loop[k][0];
        b->points[2 * k + 1] = loop[k][1];
        b->marks[k] = k == 0 ? -1 : 1;
        b->ids[k] = -1;
        area += (loop[k][0] - from[0]) * (loop[k][1] + from[1]);
    }
    b->npoints = corners;
    b->area = area;
    return 0;
}

void cut_ogl_boundary_loops(ogl_boundary* b, int /*nbounds*/, int32_t* edge_list)
{
    // Every cut shifts points and may drop uses, so the scan starts again from the first loop
    // until a full pass finds no crossing.
    for (bool again = true; again;) {
        again = false;
        for (int first = 0; first < b->npoints && !again;) {
            int f = 0, last = 0;
            ogl_boundary_loop_of(b->marks, b->npoints, first, &f, &last);
            const int n = last - first + 1;
            int a = 0, c = 0;
            // In a loop of three points any two segments share an end, so the test starts at four.
            if (n >= 4 && find_loop_crossing(b->points + 2 * first, n, &a, &c) == -1) {
                int s1 = first + a, s2 = first + c;
                if (s1 > s2) std::swap(s1, s2);
                const double* A0 = b->points + 2 * s1;
                const double* A1 = b->points + 2 * (s1 + 1);
                const double* B0 = b->points + 2 * s2;
                // The segment that leaves the loop's last point closes it, so it ends at the first
                // point.
                const double* B1 = b->points + 2 * (s2 == last ? first : s2 + 1);
                double r = 0, s = 0, x[2];
                // Without a single intersection point, as for nearly parallel segments, the
                // midpoint of the shorter segment stands in for the crossing.
                if (intersect_2d_lines(A0, A1, B0, B1, &r, &s, &x[0], &x[1]) != 1) {
                    double la = std::hypot(A1[0] - A0[0], A1[1] - A0[1]), lb = std::hypot(B1[0] - B0[0], B1[1] - B0[1]);
                    const double* P = la <= lb ? A0 : B0;
                    const double* Q = la <= lb ? A1 : B1;
                    x[0] = 0.5 * (P[0] + Q[0]);
                    x[1] = 0.5 * (P[1] + Q[1]);
                }
                cut_boundary_at(b, edge_list, s1, s2, x);
                again = true;
                break;
            }
            first = last + 1;
        }
    }
}

// Turns each loop round while its first point stays put, so the marks need no change: point i
// moves to first + last + 1 - i.
void reverse_ogl_boundary_loops(ogl_boundary* b, int32_t* edge_list)
{
    const int nuses = b->nuses;
    for (int first = 0; first < b->npoints;) {
        int f = 0, last = 0;
        ogl_boundary_loop_of(b->marks, b->npoints, first, &f, &last);
        for (int i = first + 1, j = last; i < j; ++i, --j) {
            std::swap(b->points[2 * i], b->points[2 * j]);
            std::swap(b->points[2 * i + 1], b->points[2 * j + 1]);
            std::swap(b->ids[i], b->ids[j]);
        }
        // The loop's edge uses.
        int u0 = -1, u1 = -1;
        for (int j = 0; j < nuses; ++j) {
            int s = std::abs(b->starts[j]);
            if (s >= first && s <= last) {
                if (u0 < 0) u0 = j;
                u1 = j;
            }
        }
        if (u0 >= 0) {
            for (int i = u0 + 1, j = u1; i < j; ++i, --j) std::swap(b->starts[i], b->starts[j]);
            // A reversed use starts where it used to end, which is the old start of the use after
            // it. That is why the starts from u0 + 1 on are swapped among themselves, while
            // edge_list is swapped from u0. With points 0 to 5 and starts 0, 1, 4, the new starts
            // are 0, 2, 5: the old last use, through 4, 5 and 0, now runs through 0, 1 and 2.
            for (int j = u0 + 1; j <= u1; ++j) b->starts[j] = first + last + 1 - b->starts[j];
            for (int i = u0, j = u1; i < j; ++i, --j) {
                std::swap(edge_list[i], edge_list[j]);
                std::swap(edge_list[nuses + i], edge_list[nuses + j]);
            }
        }
        first = last + 1;
    }
}

int orient_ogl_boundary(ogl_boundary* b, int32_t* edge_list)
{
    // The sign tested is the one from assembly; neither cutting nor reversing recomputes the area.
    // An area of zero leaves the loops as they are.
    if (b->area > 0) {
        reverse_ogl_boundary_loops(b, edge_list);
        return -1;
    }
    return 1;
}

int refine_ogl_boundary_at_u_lines(gco_data* entries, const ogl_surface_block* block, const ogl_edge_record* edges,
                                   double tolerance, ogl_boundary* b)
{
    if (block->nuvals < 2 || block->nvvals < 1) return 0;
    const double eu = 1e-6 * grid_span(block->uvals, block->nuvals);
    const double ev = 1e-6 * grid_span(block->vvals, block->nvvals);
    const int32_t* edge_list = block->edge_list;
    for (int j = 0; j < b->nuses; ++j) {
        int start = std::abs(b->starts[j]);
        // The count is taken before anything is inserted, so the loop visits just the original
        // segments of the use.
        int k = use_end(b, j) - start;
        int rec = edge_list[b->nuses + j];
        // A single remaining point from a longer record means the use was thinned to a straight
        // parameter line or cut short; its segment is left alone.
        if (k == 1 && edges && rec >= 0 && edges[rec].npoints > 2) continue;
        int p = start;
        for (int q = 0; q < k; ++q) {
            int first = 0, last = 0;
            // The loop is looked up anew for each segment because insertions move its end.
            ogl_boundary_loop_of(b->marks, b->npoints, p, &first, &last);
            const int next = p == last ? first : p + 1;
            // The ends are copied, since growing the arrays may move them and inserting shifts
            // their contents.
            const double A[2] = {b->points[2 * p], b->points[2 * p + 1]};
            const double B[2] = {b->points[2 * next], b->points[2 * next + 1]};
            int inserted = 0;
            // Segments that run along a grid direction are not refined.
            if (std::fabs(B[0] - A[0]) > eu && std::fabs(B[1] - A[1]) > ev) {
                double seg[4] = {A[0], A[1], B[0], B[1]};
                int G = 0, F = 0, jv0 = 0, jv1 = 0;
                find_ogl_grid_range(block, seg, &G, &F, &jv0, &jv1);
                const double* uvals = block->uvals;
                // Lines closer to an end than one hundredth of the smaller outer grid cell are
                // skipped, so no tiny segments arise.
                double H = 0.01 * std::fmin(uvals[G + 1 <= block->nuvals - 1 ? G + 1 : G] - uvals[G],
                                            uvals[F] - uvals[F > 0 ? F - 1 : F]);
                double ends3[6];
                bool ends_done = false, ends_ok = false;
                if (G < F && std::fabs(B[0] - A[0]) > H) {
                    const bool up = B[0] >= A[0];
                    for (int c = 0; c <= F - G; ++c) {
                        const int line = up ? G + c : F - c;
                        const double U = uvals[line];
                        double lo = std::fmin(A[0], B[0]), hi = std::fmax(A[0], B[0]);
                        if (!(U > lo && U < hi) || std::fabs(U - A[0]) <= H || std::fabs(U - B[0]) <= H) continue;
                        // The 3-D ends are evaluated once, and only when a line qualifies; if that
                        // fails the segment stays as it is.
                        if (!ends_done) {
                            ends_done = true;
                            ends_ok = eval_gco_surface_points(entries, block->surface_id, 2, seg, ends3) == 0;
                        }
                        if (!ends_ok) break;
                        double s = (U - A[0]) / (B[0] - A[0]);
                        double uv[2] = {U, A[1] + s * (B[1] - A[1])};
                        double P[3], foot[3], t = 0, d = 0;
                        if (eval_gco_surface_points(entries, block->surface_id, 1, uv, P) != 0) continue;
                        project_point_to_line(ends3, ends3 + 3, P, 3, foot, &t, &d);
                        // The surface point must lie far enough from the chord, and its foot
                        // strictly between the ends. For a tolerance of 0.1, a distance of 0.03
                        // adds a point and 0.02 does not.
                        if (!(d > 0.25 * tolerance && t > 0 && t < 1)) continue;
                        double X[3] = {foot[0], foot[1], foot[2]};
                        double dir[3] = {ends3[3] - ends3[0], ends3[4] - ends3[1], ends3[5] - ends3[2]};
                        double vprime = uv[1];
                        bool good = true;
                        // Three passes slide v along the line U towards the chord: the chord point
                        // is inverted to get v, u is put back to U, and the tangent at that
                        // surface point is met with the chord for the next point to invert. If
                        // they do not meet, the surface point is projected onto the chord instead.
                        // A failed evaluation gives up this line only.
                        for (int pass = 0; pass < 3 && good; ++pass) {
                            double on[9], guess[2] = {U, vprime};
                            if (invert_point_on_gco_surface(X, entries, block->surface_id, 1e-5, 1, 0, on, guess) != 0) {
                                good = false;
                                break;
                            }
                            vprime = guess[1];
                            double at[2] = {U, vprime}, der[9];
                            if (eval_surface_point_derivs(entries, block->surface_id, 1, at, der) != 0) {
                                good = false;
                                break;
                            }
                            double t1 = 0, t2 = 0, x[3];
                            if (intersect_3d_lines_point_dir(ends3, dir, der, der + 6, &t1, &t2, x) == 1) {
                                X[0] = x[0];
                                X[1] = x[1];
                                X[2] = x[2];
                            } else {
                                double f[3], tt = 0, dd = 0;
                                project_point_to_line(ends3, ends3 + 3, der, 3, f, &tt, &dd);
                                X[0] = f[0];
                                X[1] = f[1];
                                X[2] = f[2];
                            }
                        }
                        if (!good) continue;
                        if (reserve_boundary_points(b, b->npoints + 1) != 0) return -1;
                        // After the loop's last point this index is just before the next loop, and
                        // the mark of 1 keeps the new point in the current one.
                        const int at_index = p + 1 + inserted;
                        const int tail = b->npoints - at_index;
                        std::memmove(b->points + 2 * (at_index + 1), b->points + 2 * at_index,
                                     sizeof(double) * 2 * static_cast<size_t>(tail));
                        std::memmove(b->marks + at_index + 1, b->marks + at_index, sizeof(int32_t) * static_cast<size_t>(tail));
                        std::memmove(b->ids + at_index + 1, b->ids + at_index, sizeof(int32_t) * static_cast<size_t>(tail));
                        b->points[2 * at_index] = U;
                        b->points[2 * at_index + 1] = vprime;
                        b->marks[at_index] = 1;
                        b->ids[at_index] = -1;
                        ++b->npoints;
                        // The starts of later uses move up by one and keep their signs; the
                        // current use simply grows.
                        for (int m = j + 1; m < b->nuses; ++m) b->starts[m] = with_sign_of(b->starts[m], std::abs(b->starts[m]) + 1);
                        ++inserted;
                    }
                }
            }
            // Steps over the new points, so the halves of a split segment are not refined again.
            p += 1 + inserted;
        }
    }
    return 0;
}
