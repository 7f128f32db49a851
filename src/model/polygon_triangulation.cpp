// Ear-cutting triangulation of planar facets with holes. The loop being cut is kept as
// parallel arrays of 2-D points and vertex indices; per vertex the unit direction of the
// edge leaving it, its convexity, its ear diagonal and whether another edge blocks that
// diagonal. Only the two vertices beside a cut are re-evaluated after it.
#include "model/polygon_triangulation.h"

#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const double CONVEX_TOLERANCE = 1e-4;        // cross product of unit edges counted as a left turn
const double MERGE_BOX_FRACTION = .001;      // near-coincident points: fraction of the loop box
const double MERGE_MIN_TOLERANCE = 1e-6;     // ... or this, for boxes wider than .001
const double ON_LINE_SQUARED = 1e-18;        // signed distance squared taken as zero
const double OFF_LINE_SQUARED = 1e-10;       // both ends clearly off the diagonal's line
const double PARALLEL_TOLERANCE = 1e-6;      // edge runs along the diagonal's line
const double AXIS_MIN_SQUARED = 1e-9;        // shortest usable axis of the projection frame
const double QUAD_COS_MARGIN = 1e-4;         // quadrilateral split: a clearly smaller turn
const double SPIKE_FRACTION = .01;           // spike and width tests: fraction of facet_tol
const double BRIDGE_RAY_START = -10000.0;    // leftmost crossing a bridge ray may take
const double BRIDGE_LEVEL_FRACTION = 1e-9;   // u difference, as a fraction of the loop's u
                                             // extent, within which points count as level

struct loop_state {
    std::vector<double> x, y;       // points
    std::vector<int> index;         // vertex indices
    std::vector<double> ex, ey;     // unit direction of the edge leaving each point
    std::vector<double> convexity;  // cross of arriving and leaving edge, 0 when not convex
    std::vector<double> diag_len, diag_x, diag_y;
    std::vector<char> blocked;

    int size() const { return static_cast<int>(x.size()); }
    int wrap(int k) const
    {
        int n = size();
        return ((k % n) + n) % n;
    }
};

void unit_direction(double dx, double dy, double* ux, double* uy)
{
    double len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
        *ux = dx / len;
        *uy = dy / len;
    } else {
        *ux = 0;
        *uy = 0;
    }
}

void compute_edge(loop_state& s, int k)
{
    int next = s.wrap(k + 1);
    unit_direction(s.x[next] - s.x[k], s.y[next] - s.y[k], &s.ex[k], &s.ey[k]);
}

void compute_convexity(loop_state& s, int k, double* longest)
{
    int prev = s.wrap(k - 1), next = s.wrap(k + 1);
    double c = s.ex[prev] * s.ey[k] - s.ey[prev] * s.ex[k];
    if (c > CONVEX_TOLERANCE) {
        s.convexity[k] = c;
        double dx = s.x[next] - s.x[prev], dy = s.y[next] - s.y[prev];
        s.diag_len[k] = std::sqrt(dx * dx + dy * dy);
        unit_direction(dx, dy, &s.diag_x[k], &s.diag_y[k]);
        if (s.diag_len[k] > *longest) *longest = s.diag_len[k];
    } else {
        s.convexity[k] = 0;
        s.diag_len[k] = 0;
    }
}

// Does any edge away from vertex k cross the ear diagonal of k?
void compute_blocked(loop_state& s, int k)
{
    s.blocked[k] = 0;
    if (s.convexity[k] <= 0) return;
    const int n = s.size();
    const int before = s.wrap(k - 1), after = s.wrap(k + 1);
    const double ax = s.x[before], ay = s.y[before];
    const double ux = s.diag_x[k], uy = s.diag_y[k], len = s.diag_len[k];
    // The four edges around k (from k - 2 to k + 2) touch the diagonal's ends: edges
    // first_near .. first_near + 3, counted round the loop.
    const int first_near = s.wrap(k - 2);
    for (int i = 0; i < n; ++i) {
        const int from_near = i >= first_near ? i - first_near : i - first_near + n;
        if (from_near <= 3) continue;
        const int j = i + 1 < n ? i + 1 : 0;
        double si = (s.x[i] - ax) * uy - (s.y[i] - ay) * ux;
        double sj = (s.x[j] - ax) * uy - (s.y[j] - ay) * ux;
        if (si * si < ON_LINE_SQUARED) si = 0;
        if (sj * sj < ON_LINE_SQUARED) sj = 0;
        if (si * sj > 0) continue;
        bool both_off = si * si >= OFF_LINE_SQUARED && sj * sj >= OFF_LINE_SQUARED;
        bool other_ends = s.index[i] != s.index[before] && s.index[i] != s.index[after] &&
                          s.index[j] != s.index[before] && s.index[j] != s.index[after];
        if (!both_off && !other_ends) continue;
        double ti = (s.x[i] - ax) * ux + (s.y[i] - ay) * uy;
        double tj = (s.x[j] - ax) * ux + (s.y[j] - ay) * uy;
        if (std::fabs(si - sj) >= PARALLEL_TOLERANCE) {
            double t = ti - (tj - ti) * si / (sj - si);
            if (t >= 0 && t <= len) {
                s.blocked[k] = 1;
                return;
            }
        } else if (!((ti < 0 && tj < 0) || (ti > len && tj > len))) {
            s.blocked[k] = 1;
            return;
        }
    }
}

void erase_point(loop_state& s, int k)
{
    s.x.erase(s.x.begin() + k);
    s.y.erase(s.y.begin() + k);
    s.index.erase(s.index.begin() + k);
    s.ex.erase(s.ex.begin() + k);
    s.ey.erase(s.ey.begin() + k);
    s.convexity.erase(s.convexity.begin() + k);
    s.diag_len.erase(s.diag_len.begin() + k);
    s.diag_x.erase(s.diag_x.begin() + k);
    s.diag_y.erase(s.diag_y.begin() + k);
    s.blocked.erase(s.blocked.begin() + k);
}

void add_triangle(const loop_state& s, int a, int b, int c, std::vector<triangle_indices>& triangles)
{
    triangles.push_back({s.index[a], s.index[b], s.index[c]});
}

// Splits four points by the diagonal through the vertex of smallest turn.
void split_quadrilateral(const loop_state& s, std::vector<triangle_indices>& triangles)
{
    double cosines[4];   // turn cosine at P0 .. P3
    for (int k = 0; k < 4; ++k) {
        int prev = (k + 3) % 4;
        cosines[k] = s.ex[prev] * s.ex[k] + s.ey[prev] * s.ey[k];
    }
    const int order[4] = {1, 2, 3, 0};
    int best = 1;
    double best_cos = cosines[1] > -0.9999 ? cosines[1] : -1.0;
    for (int i = 1; i < 4; ++i) {
        int k = order[i];
        double c = cosines[k];
        if (c > best_cos + QUAD_COS_MARGIN || (c > best_cos && best_cos > 0.9) || (c > 0 && best_cos < 0)) {
            best = k;
            best_cos = c;
        }
    }
    if (best_cos < -0.99999) {
        best = 1;
        best_cos = cosines[1];
        for (int i = 1; i < 4; ++i)
            if (cosines[order[i]] > best_cos) {
                best = order[i];
                best_cos = cosines[order[i]];
            }
    }
    double largest = cosines[0], smallest = cosines[0];
    for (double c : cosines) {
        if (c > largest) largest = c;
        if (c < smallest) smallest = c;
    }
    if (largest < 1e-6 && smallest > -1e-6) best = 2;   // four right angles
    int b = best;
    add_triangle(s, (b + 2) % 4, (b + 3) % 4, b, triangles);
    add_triangle(s, b, (b + 1) % 4, (b + 2) % 4, triangles);
}

// Distance of (px, py) from the line through a and b, and the parameter of its foot
// (0 at a, 1 at b); false when a and b coincide.
bool project_to_line_2d(double px, double py, double ax, double ay, double bx, double by, double* dist, double* t)
{
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    if (len2 <= 0) return false;
    *t = ((px - ax) * dx + (py - ay) * dy) / len2;
    double fx = ax + *t * dx - px, fy = ay + *t * dy - py;
    *dist = std::sqrt(fx * fx + fy * fy);
    return true;
}

bool loop_has_width(const loop_state& s, double tol)
{
    int n = s.size(), far = 0;
    double far2 = -1;
    for (int k = 1; k < n; ++k) {
        double dx = s.x[k] - s.x[0], dy = s.y[k] - s.y[0];
        if (dx * dx + dy * dy > far2) {
            far2 = dx * dx + dy * dy;
            far = k;
        }
    }
    if (far2 < tol * tol * 1e-4) return false;
    for (int k = 1; k < n; ++k) {
        if (k == far) continue;
        double dist = 0, t = 0;
        if (project_to_line_2d(s.x[k], s.y[k], s.x[0], s.y[0], s.x[far], s.y[far], &dist, &t) &&
            dist > tol * SPIKE_FRACTION)
            return true;
    }
    return false;
}

// Removes points lying on the line between their neighbours and not beyond the previous one.
int remove_spikes(loop_state& s, double tol)
{
    int removed = 0;
    int k = 0;
    double prev_x = s.x.back(), prev_y = s.y.back();
    while (k < s.size() && s.size() > 0) {
        int next = (k + 1) % s.size();
        double dist = 0, t = 0;
        bool on_line = next != k &&
                       project_to_line_2d(s.x[k], s.y[k], s.x[next], s.y[next], prev_x, prev_y, &dist, &t) &&
                       dist <= tol * SPIKE_FRACTION && t <= 1;
        if (on_line) {
            erase_point(s, k);
            ++removed;
            continue;
        }
        prev_x = s.x[k];
        prev_y = s.y[k];
        ++k;
    }
    return removed;
}

void report_uncut_loop(const loop_state& s, bool spike_not_reduced)
{
    if (std::getenv("DEBUG_FIX_SOLID")) {
        if (spike_not_reduced) print_info_msg("Spike found but npts not reduced");
        for (int k = 0; k < s.size(); ++k) {
            int next = (k + 1) % s.size();
            print_info_msg("INSERT LINE : X %.6f Y %.6f Z 0.0, X %.6f Y%.6f\n", s.x[k], s.y[k], s.x[next], s.y[next]);
        }
    }
    print_error_msg("Error in triangulation - cannot find valid cut\n");
}

// Merges near-coincident points and drops repeated indices. Returns the points left.
int clean_loop(loop_state& s)
{
    int n = s.size();
    if (n == 0) return 0;
    double xmin = s.x[0], xmax = s.x[0], ymin = s.y[0], ymax = s.y[0];
    for (int k = 1; k < n; ++k) {
        xmin = std::fmin(xmin, s.x[k]);
        xmax = std::fmax(xmax, s.x[k]);
        ymin = std::fmin(ymin, s.y[k]);
        ymax = std::fmax(ymax, s.y[k]);
    }
    double width = xmax - xmin, height = ymax - ymin;
    double tol_x = width > MERGE_BOX_FRACTION ? MERGE_MIN_TOLERANCE : width * MERGE_BOX_FRACTION;
    double tol_y = height > MERGE_BOX_FRACTION ? MERGE_MIN_TOLERANCE : height * MERGE_BOX_FRACTION;
    for (int j = 1; j < n; ++j) {
        for (int k = 0; k < j; ++k) {
            double dx = s.x[j] - s.x[k], dy = s.y[j] - s.y[k];
            if (dx * dx < tol_x * tol_x && dy * dy < tol_y * tol_y) {
                s.x[j] = s.x[k];
                s.y[j] = s.y[k];
                s.index[j] = s.index[k];
                break;
            }
        }
    }
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        if (kept > 0 && s.index[k] == s.index[kept - 1]) continue;
        s.x[kept] = s.x[k];
        s.y[kept] = s.y[k];
        s.index[kept] = s.index[k];
        ++kept;
    }
    if (kept > 1 && s.index[kept - 1] == s.index[0]) --kept;
    s.x.resize(kept);
    s.y.resize(kept);
    s.index.resize(kept);
    return kept;
}

void size_work_arrays(loop_state& s)
{
    size_t n = s.x.size();
    s.ex.assign(n, 0);
    s.ey.assign(n, 0);
    s.convexity.assign(n, 0);
    s.diag_len.assign(n, 0);
    s.diag_x.assign(n, 0);
    s.diag_y.assign(n, 0);
    s.blocked.assign(n, 0);
}

// Chooses the vertex to cut: convex, not blocked, its neighbours staying convex, and with
// the shortest ear diagonal. -1 when there is none.
int choose_ear(const loop_state& s, double longest)
{
    int best = -1;
    double best_len = 2 * longest;
    for (int k = 0; k < s.size(); ++k) {
        if (s.convexity[k] <= 0 || s.blocked[k] || s.diag_len[k] >= best_len) continue;
        int before = s.wrap(k - 1), after = s.wrap(k + 1);
        int before2 = s.wrap(k - 2), after2 = s.wrap(k + 2);
        bool before_convex = s.convexity[before] > 0, after_convex = s.convexity[after] > 0;
        if (before_convex || after_convex) {
            double wx = 0, wy = 0;
            unit_direction(s.x[before] - s.x[after], s.y[before] - s.y[after], &wx, &wy);
            if (after_convex && s.index[before] != s.index[after2] && !(wx * s.ey[after] - wy * s.ex[after] < -CONVEX_TOLERANCE))
                continue;
            if (before_convex && s.index[after] != s.index[before2] &&
                !(wx * s.ey[before2] - wy * s.ex[before2] > CONVEX_TOLERANCE))
                continue;
        }
        best = k;
        best_len = s.diag_len[k];
    }
    return best;
}

}  // namespace

int triangulate_loop(int n, std::vector<double>& points, std::vector<int>& indices,
                     std::vector<triangle_indices>& triangles)
{
    loop_state s;
    s.x.resize(n);
    s.y.resize(n);
    s.index.assign(indices.begin(), indices.begin() + n);
    for (int k = 0; k < n; ++k) {
        s.x[k] = points[2 * k];
        s.y[k] = points[2 * k + 1];
    }
    for (;;) {
        n = clean_loop(s);
        if (n < 3) return 0;
        size_work_arrays(s);
        if (n == 3) {
            add_triangle(s, 0, 1, 2, triangles);
            return 0;
        }
        for (int k = 0; k < n; ++k) compute_edge(s, k);
        if (n == 4) {
            split_quadrilateral(s, triangles);
            return 0;
        }
        double longest = 0;
        for (int k = 0; k < n; ++k) compute_convexity(s, k, &longest);
        for (int k = 0; k < n; ++k) compute_blocked(s, k);

        bool finished = false;
        for (int cuts = 0; cuts < n - 2 && s.size() >= 5; ++cuts) {
            int k = choose_ear(s, longest);
            if (k < 0) break;
            int m = s.size();
            add_triangle(s, s.wrap(k - 1), k, s.wrap(k + 1), triangles);
            // A spike beside the cut: its tip and the repeated point after it go without a triangle.
            int tip = -1;
            if (k < m - 2 && s.index[s.wrap(k - 2)] == s.index[s.wrap(k + 1)]) tip = s.wrap(k - 1);
            else if (k < m - 3 && s.index[s.wrap(k - 1)] == s.index[s.wrap(k + 2)]) tip = s.wrap(k + 1);
            int first_removed = k;
            int removed = 1;
            if (tip >= 0) {
                first_removed = tip == s.wrap(k - 1) ? s.wrap(k - 1) : k;
                removed = 3;
            }
            int before_old = s.wrap(first_removed - 1);
            std::vector<int> gone;
            for (int r = 0; r < removed; ++r) gone.push_back(s.wrap(first_removed + r));
            int shift = 0;
            for (int g : gone)
                if (g < before_old) ++shift;
            std::sort(gone.begin(), gone.end());
            for (size_t r = gone.size(); r-- > 0;) erase_point(s, gone[r]);
            if (s.size() == 4) {
                for (int j = 0; j < 4; ++j) compute_edge(s, j);
                split_quadrilateral(s, triangles);
                finished = true;
                break;
            }
            if (s.size() == 3) {
                add_triangle(s, 0, 1, 2, triangles);
                finished = true;
                break;
            }
            if (s.size() < 3) {
                finished = true;
                break;
            }
            int before = before_old - shift;
            int at = s.wrap(before + 1);
            compute_edge(s, s.wrap(before - 1));
            compute_edge(s, before);
            compute_convexity(s, before, &longest);
            compute_convexity(s, at, &longest);
            compute_blocked(s, before);
            compute_blocked(s, at);
        }
        if (finished) return 0;
        if (s.size() < 5) {
            // Fewer than five left without a cut count: take what the short paths give.
            continue;
        }

        // No valid cut: drop an area-free remainder, else try again without its spikes.
        if (!loop_has_width(s, facet_tol)) return 0;
        int before_count = s.size();
        int removed = remove_spikes(s, facet_tol);
        if (removed > 0 && s.size() == 0) return 0;
        if (s.size() < before_count) continue;
        report_uncut_loop(s, removed > 0);
        return -1;
    }
}

namespace {

using facet_frame = polygon_loops;

// Maps the facet's loops into 2-D: x along the axis d from the first outer vertex, y along
// N x d, both scaled by 1 / |d|^2, so a loop anticlockwise about N stays anticlockwise.
// false when the facet has fewer than three points, a bad index or no usable axis.
bool project_facet(const double* verts, int nverts, const double normal[3], int nloops, const int* loops,
                   facet_frame& frame)
{
    if (nloops < 1 || !loops) return false;
    int pos = 0, total = 0;
    for (int l = 0; l < nloops; ++l) {
        int count = loops[pos];
        if (count < 0) return false;
        frame.loop_start.push_back(total);
        frame.loop_count.push_back(count);
        for (int k = 1; k <= count; ++k) {
            int v = loops[pos + k];
            if (v < 0 || v >= nverts) return false;
            frame.indices.push_back(v);
        }
        total += count;
        pos += count + 1;
    }
    if (total < 3 || frame.loop_count[0] < 1) return false;
    const int* outer = frame.indices.data();
    const int m = frame.loop_count[0];
    auto vertex = [&](int v) { return verts + 3 * static_cast<size_t>(v); };
    const double* origin = vertex(outer[0]);
    auto axis_squared = [&](int v) {
        const double* p = vertex(v);
        double dx = p[0] - origin[0], dy = p[1] - origin[1], dz = p[2] - origin[2];
        return dx * dx + dy * dy + dz * dz;
    };
    int axis = -1;
    if (nloops <= 1 && m <= 3) {
        if (m < 3) return false;
        axis = outer[1] != outer[0] ? outer[1] : outer[2];
        frame.indices.resize(3);
        frame.loop_count[0] = 3;
    } else {
        axis = outer[(m + 2) / 2 - 1];
        if (axis == outer[0]) {
            for (int k = 1; k < m; ++k)
                if (outer[k] != outer[0]) {
                    axis = outer[k];
                    break;
                }
        }
        if (axis_squared(axis) < AXIS_MIN_SQUARED) {
            int tried = axis;
            axis = -1;
            for (int k = 1; k < m; ++k)
                if (outer[k] != outer[0] && outer[k] != tried) {
                    axis = outer[k];
                    break;
                }
            if (axis < 0 || axis_squared(axis) < AXIS_MIN_SQUARED) return false;
        }
    }
    const double* a = vertex(axis);
    double d[3] = {a[0] - origin[0], a[1] - origin[1], a[2] - origin[2]};
    double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double nd[3] = {normal[1] * d[2] - normal[2] * d[1], normal[2] * d[0] - normal[0] * d[2],
                    normal[0] * d[1] - normal[1] * d[0]};
    double scale = d2 > 0 ? 1.0 / d2 : 0.0;   // a collapsed triangle keeps its indices only
    for (int v : frame.indices) {
        const double* p = vertex(v);
        double r[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        frame.points.push_back((d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) * scale);
        frame.points.push_back((nd[0] * r[0] + nd[1] * r[1] + nd[2] * r[2]) * scale);
    }
    return true;
}

// Where a bridge point stands more than once in the merged loop (the end of earlier
// bridges), the new bridge must leave it from the occurrence whose corner, between its
// leaving and its arriving edge, holds the direction towards the hole's point (mx_h, my_h):
// spliced in at another occurrence, the bridges cross at the shared point and the loop can
// no longer be cut. The occurrences' corners share the full turn at the point, so one of
// them holds the direction; failing that (points that coincide), the last occurrence with
// `last_fallback`, else the one found.
int bridge_point_occurrence(const std::vector<double>& mx, const std::vector<double>& my, const std::vector<int>& mi,
                            int found, double mx_h, double my_h, bool last_fallback)
{
    const int len = static_cast<int>(mx.size());
    int last = found, repeats = 0;
    for (int k = 0; k < len; ++k)
        if (mi[k] == mi[found] && k != found) {
            ++repeats;
            if (k > last) last = k;
        }
    if (repeats == 0) return found;
    for (int k = 0; k < len; ++k) {
        if (mi[k] != mi[found]) continue;
        const int prev = k == 0 ? len - 1 : k - 1, next = k + 1 == len ? 0 : k + 1;
        const double x = mx[k], y = my[k];
        const double dx = mx_h - x, dy = my_h - y;
        // Turn of the direction from the leaving edge and from the arriving edge reversed.
        const double from_next = (mx[next] - x) * dy - (my[next] - y) * dx;
        const double from_prev = (mx[prev] - x) * dy - (my[prev] - y) * dx;
        // A left turn prev -> k -> next: the corner is convex.
        const bool convex = (x - mx[prev]) * (my[next] - y) - (y - my[prev]) * (mx[next] - x) > 0;
        const bool inside = convex ? from_next > 0 && from_prev < 0 : from_next > 0 || from_prev < 0;
        if (inside) return k;
    }
    return last_fallback ? last : found;
}

}  // namespace

void join_polygon_holes(polygon_loops& frame, bool level_edge_rule)
{
    const int nloops = static_cast<int>(frame.loop_count.size());
    std::vector<double> mx, my;   // merged loop
    std::vector<int> mi;
    for (int k = 0; k < frame.loop_count[0]; ++k) {
        mx.push_back(frame.points[2 * k]);
        my.push_back(frame.points[2 * k + 1]);
        mi.push_back(frame.indices[k]);
    }
    std::vector<int> leftmost(nloops, 0);
    for (int h = 1; h < nloops; ++h) {
        int start = frame.loop_start[h];
        for (int k = 1; k < frame.loop_count[h]; ++k)
            if (frame.points[2 * (start + k)] < frame.points[2 * (start + leftmost[h])]) leftmost[h] = k;
    }
    std::vector<char> joined(nloops, 0);
    for (int round = 1; round < nloops; ++round) {
        int hole = -1;
        for (int h = 1; h < nloops; ++h) {
            if (joined[h] || frame.loop_count[h] == 0) continue;
            double x = frame.points[2 * (frame.loop_start[h] + leftmost[h])];
            if (hole < 0 || x < frame.points[2 * (frame.loop_start[hole] + leftmost[hole])]) hole = h;
        }
        if (hole < 0) break;
        joined[hole] = 1;
        const int start = frame.loop_start[hole], count = frame.loop_count[hole], mpos = leftmost[hole];
        const double Mx = frame.points[2 * (start + mpos)], My = frame.points[2 * (start + mpos) + 1];

        // The edge of the merged loop that the leftward ray from M meets first.
        const int len = static_cast<int>(mx.size());
        double best = BRIDGE_RAY_START;
        int chosen = -1;   // position of the chosen edge's current point
        for (int cur = 0; cur < len; ++cur) {
            int prev = cur == 0 ? len - 1 : cur - 1;
            if ((my[cur] - My) * (my[prev] - My) > 0) continue;
            double cx;
            if (std::fabs(my[cur] - my[prev]) < PARALLEL_TOLERANCE) {
                if (level_edge_rule && mx[prev] < Mx && mx[cur] < Mx)
                    cx = std::fmax(mx[prev], mx[cur]);
                else if (level_edge_rule && mx[prev] > Mx && mx[cur] > Mx)
                    cx = std::fmin(mx[prev], mx[cur]);
                else
                    cx = std::fabs(my[prev] - My) < std::fabs(my[cur] - My) ? mx[prev] : mx[cur];
            }
            else
                cx = mx[prev] + (mx[cur] - mx[prev]) * (My - my[prev]) / (my[cur] - my[prev]);
            if (!(cx < Mx)) continue;
            bool reverse = false;
            if (chosen >= 0) {
                int cprev = chosen == 0 ? len - 1 : chosen - 1;
                reverse = mi[prev] == mi[chosen] && mi[cur] == mi[cprev];
            }
            if (reverse) {
                bool downward = my[prev] > my[cur];
                bool take = downward && (cx > best || (cx == best && chosen != 0));
                if (!take) continue;
            } else if (!(cx > best)) {
                continue;
            }
            best = cx;
            chosen = cur;
        }
        int bridge;
        if (chosen < 0) {
            // The hole lies outside the outer loop: bridge from its nearest merged point.
            bridge = 0;
            double nearest = -1;
            for (int k = 0; k < len; ++k) {
                double d2 = (mx[k] - Mx) * (mx[k] - Mx) + (my[k] - My) * (my[k] - My);
                if (nearest < 0 || d2 < nearest) {
                    nearest = d2;
                    bridge = k;
                }
            }
        } else {
            // Points level with the hole's point in u (holes stacked in a column) lie on
            // the ray's vertical, not between the ray and the bridge: a bridge to one of
            // them would run along the column through the holes not yet joined.
            double lo = mx[0], hi = mx[0];
            for (int k = 1; k < len; ++k) {
                lo = std::fmin(lo, mx[k]);
                hi = std::fmax(hi, mx[k]);
            }
            const double level_u = BRIDGE_LEVEL_FRACTION * (hi - lo);
            const double Ix = best;
            int cprev = chosen == 0 ? len - 1 : chosen - 1;
            const bool level = std::fabs(my[cprev] - my[chosen]) <= PARALLEL_TOLERANCE;
            // The edge's previous point is the bridge end only above the ray. Below it, the
            // ray meets the edge at its current point, where the loop touches the ray from
            // below: that point is the one seen from M, and a bridge to the point below would
            // cross the loop's next edge.
            if (mx[cprev] < Mx && my[cprev] >= My && !(level_edge_rule && level)) {
                bridge = cprev;
                const double Px = mx[cprev];
                double Py = my[cprev];
                for (int q = 0; q < len; ++q) {
                    if (Px < mx[q] && mx[q] < Mx - level_u && My < my[q] && my[q] < Py &&
                        (mx[q] - Ix) * (Py - My) > (my[q] - My) * (Px - Ix)) {
                        bridge = q;
                        Py = my[q];
                    }
                }
            } else {
                bridge = chosen;
                const double Px = mx[chosen];
                double Py = my[chosen];
                for (int q = 0; q < len; ++q) {
                    if (Px < mx[q] && mx[q] < Mx - level_u && Py < my[q] && my[q] < My &&
                        (mx[q] - Ix) * (My - Py) > (My - my[q]) * (Px - Ix)) {
                        bridge = q;
                        Py = my[q];
                    }
                }
            }
        }
        bridge = bridge_point_occurrence(mx, my, mi, bridge, Mx, My, level_edge_rule);
        // After the bridge end: M, the hole round to M again, and the bridge end again.
        std::vector<double> ix, iy;
        std::vector<int> ii;
        for (int r = 0; r <= count; ++r) {
            int k = start + (mpos + r) % count;
            ix.push_back(frame.points[2 * k]);
            iy.push_back(frame.points[2 * k + 1]);
            ii.push_back(frame.indices[k]);
        }
        ix.push_back(mx[bridge]);
        iy.push_back(my[bridge]);
        ii.push_back(mi[bridge]);
        mx.insert(mx.begin() + bridge + 1, ix.begin(), ix.end());
        my.insert(my.begin() + bridge + 1, iy.begin(), iy.end());
        mi.insert(mi.begin() + bridge + 1, ii.begin(), ii.end());
    }
    frame.points.clear();
    for (size_t k = 0; k < mx.size(); ++k) {
        frame.points.push_back(mx[k]);
        frame.points.push_back(my[k]);
    }
    frame.indices = mi;
    frame.loop_start.assign(1, 0);
    frame.loop_count.assign(1, static_cast<int>(mi.size()));
}

int triangulate_facet(const double* verts, int nverts, const double normal[3], int nloops, const int* loops,
                      std::vector<triangle_indices>& triangles)
{
    facet_frame frame;
    if (!verts || !project_facet(verts, nverts, normal, nloops, loops, frame)) return 1;
    if (frame.loop_count.size() > 1) join_polygon_holes(frame, false);
    int n = frame.loop_count[0];
    return triangulate_loop(n, frame.points, frame.indices, triangles) == 0 ? 0 : -1;
}

int triangulate_polygon(fsol* solid, int* dropped)
{
    if (dropped) *dropped = 0;
    if (!solid || !solid->facets) return 0;
    bool all_triangles = true;
    for (int f = 0; f < solid->nfacets && all_triangles; ++f) {
        const fsol_facet& facet = solid->facets[f];
        if (facet.nloops > 1 || (facet.nloops == 1 && (!facet.loops || facet.loops[0] != 3))) all_triangles = false;
    }
    if (all_triangles) return 0;

    struct made_triangle {
        triangle_indices corners;
        int source;
    };
    std::vector<made_triangle> made;
    bool failed = false;
    const double* verts = solid->verts ? &solid->verts[0][0] : nullptr;
    for (int f = 0; f < solid->nfacets; ++f) {
        const fsol_facet& facet = solid->facets[f];
        std::vector<triangle_indices> triangles;
        int result = triangulate_facet(verts, solid->nverts, facet.normal, facet.nloops, facet.loops, triangles);
        if (result < 0) {
            failed = true;
            continue;
        }
        if (result > 0 && dropped) ++*dropped;
        for (const triangle_indices& t : triangles) made.push_back({t, f});
    }
    if (failed) {
        if (error_count >= 0) ++error_count;
        return -1;
    }
    fsol_facet* facets = static_cast<fsol_facet*>(gco_calloc(made.empty() ? 1 : made.size(), sizeof(fsol_facet)));
    if (!facets) return -1;
    for (size_t t = 0; t < made.size(); ++t) {
        facets[t].loops = static_cast<int32_t*>(gco_malloc(4 * sizeof(int32_t)));
        if (!facets[t].loops) {
            for (size_t k = 0; k < t; ++k) std::free(facets[k].loops);
            std::free(facets);
            return -1;
        }
        const fsol_facet& source = solid->facets[made[t].source];
        std::memcpy(facets[t].normal, source.normal, sizeof source.normal);
        facets[t].colour = source.colour;
        facets[t].nloops = 1;
        facets[t].loops[0] = 3;
        for (int c = 0; c < 3; ++c) facets[t].loops[c + 1] = made[t].corners[c];
    }
    for (int f = 0; f < solid->nfacets; ++f) std::free(solid->facets[f].loops);
    std::free(solid->facets);
    solid->facets = facets;
    solid->nfacets = static_cast<int32_t>(made.size());
    return 0;
}
