#include "brep/validate/degenerate_sides.h"

#include "brep/validate/face_validation.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_alignment.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double pole_at(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

struct wrap_loop {
    int loop;
    int dir;          // +1 toward higher values of the closed coordinate
    double start;     // start in the other coordinate
    double start_k;   // start in the closed coordinate
    double level;     // the loop's area measure times dir: grows with the other coordinate
};

// Loops whose travel in coordinate k (0 u, 1 v) from the first curve's start to the last
// curve's end is one whole range.
std::vector<wrap_loop> find_wrap_loops(const face* f, int k, double range)
{
    std::vector<wrap_loop> out;
    for (int l = 0; l < f->ndom; l++) {
        const int n = f->nedges[l];
        if (n == 0) continue;
        const int first = face_loop_first_use(f, l);
        const pcurve* a = f->curvelist[first];
        const pcurve* b = f->curvelist[first + n - 1];
        if (!a || !b) continue;
        const double travel = pole_at(b, b->npoints - 1, k) - pole_at(a, 0, k);
        if (std::fabs(std::fabs(travel) - range) < .001 * range) {
            // Round v the measure sums 2 u dv, round u 2 v du: the mean height times the travel.
            double area = 0;
            if (k == 1) face_loop_uv_area(f, l, &area);
            else face_loop_area_dx(f, l, &area);
            const int dir = travel > 0 ? 1 : -1;
            out.push_back({l, dir, pole_at(a, 0, 1 - k), pole_at(a, 0, k), area * dir});
        }
    }
    return out;
}

// New loops of one vertex-loop entry each, in front of the existing ones.
int add_vertex_loops(face* f, gco_data* entries, int* count, const std::vector<std::pair<const double*, const double*>>& lines,
                     const std::vector<int>& messages)
{
    const int total = face_use_count(f), add = (int)lines.size();
    std::vector<int32_t> ids(add);
    std::vector<pcurve*> curves(add, nullptr);
    for (int i = 0; i < add; i++) {
        const double* uv = lines[i].first;
        double p[3];
        if (eval_gco_surface_points(entries, f->surfid, 1, uv, p) != 0) {
            print_error_msg("ERROR: Error %d in evaluation of suface with gco id %d", messages[i], f->surfid);
            for (pcurve*& c : curves) release_pcurve(&c);
            return -1;
        }
        create_uv_line_pcurve(lines[i].first[0], lines[i].first[1], lines[i].second[0], lines[i].second[1], &curves[i]);
        const int id = (*count)++;
        gco_data& e = entries[id];
        e.he_id = 0;
        e.mark = -1;
        e.header = create_entity_header(600, GCO_VERTEX, 1, 'm', 'y', 'y', 'g');
        e.data = create_vertex(VERTEX_EDGES, p, f->solid, 0, nullptr);
        ids[i] = -id;
    }
    int32_t* ep = (int32_t*)gco_realloc(f->edgeptr, sizeof(int32_t) * (total + add));
    if (ep) f->edgeptr = ep;
    int32_t* dp = (int32_t*)gco_realloc(f->direction, sizeof(int32_t) * (total + add));
    if (dp) f->direction = dp;
    pcurve** cp = (pcurve**)gco_realloc(f->curvelist, sizeof(pcurve*) * (total + add));
    if (cp) f->curvelist = cp;
    int32_t* np = (int32_t*)gco_realloc(f->nedges, sizeof(int32_t) * (f->ndom + add));
    if (np) f->nedges = np;
    if (!ep || !dp || !cp || !np) {
        for (pcurve*& c : curves) release_pcurve(&c);
        return -1;
    }
    for (int k = total - 1; k >= 0; k--) {
        f->edgeptr[k + add] = f->edgeptr[k];
        f->direction[k + add] = f->direction[k];
        f->curvelist[k + add] = f->curvelist[k];
    }
    for (int d = f->ndom - 1; d >= 0; d--) f->nedges[d + add] = f->nedges[d];
    for (int i = 0; i < add; i++) {
        f->edgeptr[i] = ids[i];
        f->direction[i] = 1;
        f->curvelist[i] = curves[i];
        f->nedges[i] = 1;
    }
    f->ndom += add;
    return 0;
}

// A degenerate edge found in a loop walk: inserted before the use at `at`, along the line
// (u0, v0) to (u1, v1).
struct side_edge {
    int at;
    double line[4];
};

double span_of(const pcurve* c, int k)
{
    double lo = pole_at(c, 0, k), hi = lo;
    for (int i = 1; i < c->npoints; i++) {
        lo = std::min(lo, pole_at(c, i, k));
        hi = std::max(hi, pole_at(c, i, k));
    }
    return hi - lo;
}

// Closes the gaps of the face's loops at the degenerate sides k = min and k = max of the box
// (k 0: the u sides, walked along v; k 1: the v sides, walked along u) with degenerate edges.
// The edges run toward lower v on u = umin and higher v on u = umax, toward higher u on
// v = vmin and lower u on v = vmax. *sides: how many sides received an edge. 0, or -1 after
// its message.
int close_degenerate_domain(face* f, const double* box, int flag, int closed_other, int k, int surface_id, int* sides)
{
    *sides = 0;
    const int j = 1 - k;
    const double kmin = box[k], kmax = box[k + 2], range_k = kmax - kmin, range_j = box[j + 2] - box[j];
    const double m = std::min(.001 * range_k, 1e-4), Q = std::min(.001 * range_j, .001);
    const double c = closed_other ? range_j : 0;
    // Direction along the min side (the max side runs the other way).
    const double along_min = k == 0 ? -1 : 1;
    bool used_side[2] = {false, false};
    bool again = true;
    for (int pass = 0; pass < 10 && again; pass++) {
        again = false;
        for (int l = 0; l < f->ndom; l++) {
            const int n = f->nedges[l], first = face_loop_first_use(f, l);
            if (n == 0 || (n == 1 && f->edgeptr[first] < 0)) continue;
            std::vector<side_edge> found;
            bool side_taken[2] = {false, false};
            for (int i = 0; i < n; i++) {
                const pcurve* cur = f->curvelist[first + i];
                const pcurve* prev = f->curvelist[first + (i + n - 1) % n];
                if (!cur || !prev) continue;
                const int pn = prev->npoints;
                double o = pole_at(prev, pn - 1, k), e = pole_at(prev, pn - 1, j);
                double t = pn > 1 && pole_at(prev, pn - 1, k) > pole_at(prev, pn - 2, k) ? 1 : -1;
                double L = pole_at(cur, 0, k), F = pole_at(cur, 0, j);
                double M = cur->npoints > 1 && pole_at(cur, 1, k) > pole_at(cur, 0, k) ? 1 : -1;
                if ((flag & 1) && t < 0 && M > 0) {
                    if (std::fabs(o - kmin) < m) o = kmin;
                    if (std::fabs(L - kmin) < m) L = kmin;
                }
                if ((flag & 2) && t > 0 && M < 0) {
                    if (std::fabs(o - kmax) < m) o = kmax;
                    if (std::fabs(L - kmax) < m) L = kmax;
                }
                const double R = std::fabs(e - F);
                if (R <= Q) continue;
                const double V = .1 * range_k;
                const double X = std::max(.2 * std::max(span_of(prev, j), span_of(cur, j)), .025);
                const double wide = .01 * std::max(span_of(prev, k), span_of(cur, k));
                const double W = wide > V ? wide : m;
                if (std::fabs(o - L) < W) {
                    if ((flag & 1) && std::fabs(o - kmin) < W && std::fabs(L - kmin) < W && std::fabs(L - kmin) > m) {
                        o = L = kmin;
                        t = -1;
                        M = 1;
                    } else if ((flag & 2) && std::fabs(o - kmax) < W && std::fabs(L - kmax) < W &&
                               std::fabs(L - kmax) > m) {
                        o = L = kmax;
                        t = 1;
                        M = -1;
                    }
                }
                if (std::fabs(o - L) > m && R > X) {
                    // Arriving at a degenerate side and leaving it: an end at the side carries
                    // the other, when that one lies near it.
                    const bool at_min = (flag & 1) && t < 0 && M > 0, at_max = (flag & 2) && t > 0 && M < 0;
                    const double side = at_min ? kmin : kmax;
                    if (at_min || at_max) {
                        if (std::fabs(o - side) < m && std::fabs(L - side) < V) L = o;
                        else if (std::fabs(L - side) < m && std::fabs(o - side) < V) o = L;
                    }
                }
                if (std::fabs(o - L) <= m) {
                    const bool min_side = (flag & 1) && t < 0 && M > 0 && std::fabs(o - kmin) <= m;
                    const bool max_side = (flag & 2) && t > 0 && M < 0 && std::fabs(o - kmax) <= m;
                    if (min_side || max_side) {
                        const int s = min_side ? 0 : 1;
                        const double dir = min_side ? along_min : -along_min;
                        double to = F;
                        // The line runs its side's way: across the period when the start lies
                        // the other way.
                        if ((to - e) * dir <= 0) to += dir * c;
                        if (std::fabs(to - e) < 1e-6) continue;
                        if (side_taken[s]) {
                            again = true;
                            continue;
                        }
                        side_taken[s] = true;
                        const double at = min_side ? kmin : kmax;
                        // The gap before the loop's first curve closes at the loop's end.
                        side_edge se{first + (i == 0 ? n : i), {0, 0, 0, 0}};
                        se.line[k] = at;
                        se.line[j] = e;
                        se.line[2 + k] = at;
                        se.line[2 + j] = to;
                        found.push_back(se);
                        continue;
                    }
                    if (std::fabs(R - c) > Q && R > X) {
                        print_warn_msg("WARN : Unable to process surface domain for surface id %d", surface_id);
                        return -1;
                    }
                    continue;
                }
                if (R > X && (k == 1 || std::fabs(o - L) > 10 * m || std::fabs(R - c) > 5 * Q)) {
                    print_warn_msg("WARN : Unable to process surface domain for surface id %d", surface_id);
                    return -1;
                }
            }
            // Inserted from the last gap back, so that earlier positions stay put.
            std::sort(found.begin(), found.end(), [](const side_edge& a, const side_edge& b) { return a.at < b.at; });
            for (size_t q = found.size(); q-- > 0;) {
                const side_edge& se = found[q];
                if (insert_face_curvelist_entries(f, 1, 0, se.at, 0, se.line, nullptr) != 0) return -1;
                used_side[std::fabs(se.line[k] - kmin) <= m ? 0 : 1] = true;
            }
        }
    }
    *sides = (used_side[0] ? 1 : 0) + (used_side[1] ? 1 : 0);
    return 0;
}

// Loops that none of them runs round the closed coordinate bound the face (and hold no pole)
// when a loop runs clockwise and no loop anticlockwise encloses more than the largest
// clockwise one.
bool loops_bound_face(const face* f)
{
    double most_negative = 0, most_positive = 0;
    for (int l = 0; l < f->ndom; l++) {
        double a = 0;
        face_loop_area_dx(f, l, &a);
        most_negative = std::min(most_negative, a);
        most_positive = std::max(most_positive, a);
    }
    return most_negative < 0 && !(most_positive > -most_negative);
}

// The shared steps of both twins; k is the closed coordinate the wrap loops travel in (1 v
// for the u sides, 0 u for the v sides).
int process_sides(int flag, face* f, gco_data* entries, int* count, bool u_sides)
{
    int cu = 0, cv = 0;
    double box[4];
    if (get_surface_closed_condition(entries, f->surfid, &cu, &cv, box) != 0) return -1;
    int sides = 0;
    if (close_degenerate_domain(f, box, flag, u_sides ? cv : cu, u_sides ? 0 : 1, f->surfid, &sides) != 0) {
        const double corner[2] = {box[2], box[1]};
        double p[3] = {0, 0, 0};
        eval_gco_surface_points(entries, f->surfid, 1, corner, p);
        print_warn_msg("WARN : ... Problem at %f %f %f", p[0], p[1], p[2]);
        return -1;
    }
    if (sides > 0) {
        align_face_pcurves_across_seam(f, entries);
        if (sides == 2) return 0;
    }
    if (!cu && !cv) return 0;
    if (rebuild_vertex_loop_uv_curves(entries, f, box, u_sides ? 1 : 2) != 0) return -1;
    const int k = u_sides ? 1 : 0;
    std::vector<wrap_loop> wraps = find_wrap_loops(f, k, box[k + 2] - box[k]);
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    // Lines of the vertex loops along the pole sides (max side first).
    const double max_u[4] = {umax, vmin, umax, vmax}, min_u[4] = {umin, vmax, umin, vmin};
    const double max_v[4] = {umax, vmax, umin, vmax}, min_v[4] = {umin, vmin, umax, vmin};
    const double* max_line = u_sides ? max_u : max_v;
    const double* min_line = u_sides ? min_u : min_v;
    std::vector<std::pair<const double*, const double*>> lines;
    std::vector<int> messages;
    if (!wraps.empty()) {
        // Loops that start where the first one does are ordered by their start in the other
        // coordinate; a loop starting elsewhere by its area measure.
        const double same = .001 * (box[k + 2] - box[k]);
        auto aligned = [&](const wrap_loop& w) { return std::fabs(w.start_k - wraps[0].start_k) <= same; };
        auto below = [&](const wrap_loop& a, const wrap_loop& b) {
            return aligned(a) && aligned(b) ? a.start < b.start : a.level < b.level;
        };
        const wrap_loop* low = &wraps[0];
        const wrap_loop* high = &wraps[0];
        for (const wrap_loop& w : wraps) {
            if (below(w, *low)) low = &w;
            if (below(*high, w)) high = &w;
        }
        // For the u sides a loop toward higher v closes the face on its max side; for the v
        // sides the directions are the other way round.
        const int up = u_sides ? 1 : -1;
        if ((flag == 2 && low->dir == up) || (flag == 1 && high->dir == -up)) {
            print_warn_msg("WARN : Unable to process degenerate surface edges for surface id %d", f->surfid);
            return -1;
        }
        if (high->dir == up && low->dir == -up) return 0;
        if (high->dir == -up && (flag & 2)) {
            lines.push_back({max_line, max_line + 2});
            messages.push_back(1);
        }
        if (low->dir == up && (flag & 1)) {
            lines.push_back({min_line, min_line + 2});
            messages.push_back(2);
        }
    } else {
        if (sides > 0) return 0;
        if (u_sides && cu && cv) {
            if (loops_bound_face(f)) return 0;
        } else {
            // A face whose first loop runs clockwise is bounded; so is one whose holes come
            // first (STEP does not oblige the outer bound to lead), found by the areas.
            double a0 = 0;
            face_loop_area_dx(f, 0, &a0);
            if (f->ndom <= 1 || a0 < 0 || loops_bound_face(f)) return 0;
        }
        if (flag != 3) {
            print_warn_msg("WARN : Unable to process degenerate surface edges for surf id %d", f->surfid);
            return -1;
        }
        lines.push_back({max_line, max_line + 2});
        lines.push_back({min_line, min_line + 2});
        messages = {1, 2};
    }
    if (lines.empty()) return 0;
    return add_vertex_loops(f, entries, count, lines, messages);
}

}  // namespace

// Sum of one area form over the loop's uv curves; curves whose term fails are skipped.
static int sum_loop_curve_terms(const face* f, int loop, int (*term)(const pcurve*, double*), double* area)
{
    *area = 0;
    if (loop < 0 || loop >= f->ndom) return -1;
    const int first = face_loop_first_use(f, loop);
    for (int i = first; i < first + f->nedges[loop]; i++) {
        double a = 0;
        if (f->curvelist[i] && term(f->curvelist[i], &a) == 0) *area += a;
    }
    return 0;
}

int face_loop_area_dx(const face* f, int loop, double* area)
{
    return sum_loop_curve_terms(f, loop, compute_pcurve_chord_area, area);
}

int face_loop_uv_area(const face* f, int loop, double* area)
{
    return sum_loop_curve_terms(f, loop, compute_pcurve_uv_area, area);
}

int rebuild_vertex_loop_uv_curves(gco_data* entries, face* f, const double* box, int direction)
{
    const double corners[4] = {box[0], box[1], box[2], box[3]};
    double p[6];
    if (eval_gco_surface_points(entries, f->surfid, 2, corners, p) != 0) {
        print_error_msg("Error in processing vertex loop domain surface id %d", f->surfid);
        return -1;
    }
    for (int l = 0; l < f->ndom; l++) {
        const int i = face_loop_first_use(f, l);
        if (f->nedges[l] != 1 || f->edgeptr[i] >= 0) continue;
        const int vid = -f->edgeptr[i];
        if (!entries[vid].header || entries[vid].header->type != GCO_VERTEX || !entries[vid].data) continue;
        const double* o = ((const vertex*)entries[vid].data)->org;
        double d = 0, t = 0;
        for (int j = 0; j < 3; j++) {
            d += (o[j] - p[j]) * (o[j] - p[j]);
            t += (o[j] - p[3 + j]) * (o[j] - p[3 + j]);
        }
        const int k = direction == 1 ? 0 : 1;
        bool min_side = d < t;
        if (std::fabs(d - t) < .05 * (d + t) && f->curvelist[i]) {
            const double s = pole_at(f->curvelist[i], 0, k);
            min_side = std::fabs(s - box[k]) <= std::fabs(s - box[k + 2]);
        }
        release_pcurve(&f->curvelist[i]);
        if (direction == 1) {
            if (min_side) create_uv_line_pcurve(box[0], box[3], box[0], box[1], &f->curvelist[i]);
            else create_uv_line_pcurve(box[2], box[1], box[2], box[3], &f->curvelist[i]);
        } else {
            if (min_side) create_uv_line_pcurve(box[0], box[1], box[2], box[1], &f->curvelist[i]);
            else create_uv_line_pcurve(box[2], box[3], box[0], box[3], &f->curvelist[i]);
        }
    }
    return 0;
}

int process_degenerate_edges_v(int a, face* f, gco_data* entries, int* count)
{
    return process_sides(a, f, entries, count, true);
}

int process_degenerate_edges_u(int b, face* f, gco_data* entries, int* count)
{
    return process_sides(b, f, entries, count, false);
}

int insert_face_curvelist_entries(face* f, int insert_first, int insert_second, int first_position,
                                  int second_position, const double* first_line, const double* second_line)
{
    const int add = (insert_first ? 1 : 0) + (insert_second ? 1 : 0);
    if (add == 0) return 0;
    const int total = face_use_count(f);
    pcurve* lines[2] = {nullptr, nullptr};
    if (insert_first && !create_uv_line_pcurve(first_line[0], first_line[1], first_line[2], first_line[3], &lines[0]))
        return -1;
    if (insert_second &&
        !create_uv_line_pcurve(second_line[0], second_line[1], second_line[2], second_line[3], &lines[1])) {
        release_pcurve(&lines[0]);
        return -1;
    }
    int32_t* ep = (int32_t*)gco_realloc(f->edgeptr, sizeof(int32_t) * (total + add));
    if (ep) f->edgeptr = ep;
    int32_t* dp = (int32_t*)gco_realloc(f->direction, sizeof(int32_t) * (total + add));
    if (dp) f->direction = dp;
    pcurve** cp = (pcurve**)gco_realloc(f->curvelist, sizeof(pcurve*) * (total + add));
    if (cp) f->curvelist = cp;
    if (!ep || !dp || !cp) {
        release_pcurve(&lines[0]);
        release_pcurve(&lines[1]);
        return -1;
    }
    int used = total;
    auto insert_at = [&](int pos, pcurve* line) {
        for (int k = used; k > pos; k--) {
            f->edgeptr[k] = f->edgeptr[k - 1];
            f->direction[k] = f->direction[k - 1];
            f->curvelist[k] = f->curvelist[k - 1];
        }
        f->edgeptr[pos] = 0;
        f->direction[pos] = 1;
        f->curvelist[pos] = line;
        used++;
        // The loop holding the position gains the entry (a position at a loop's end joins it).
        int start = 0;
        for (int d = 0; d < f->ndom; d++) {
            if (pos <= start + f->nedges[d]) {
                f->nedges[d]++;
                return;
            }
            start += f->nedges[d];
        }
        if (f->ndom > 0) f->nedges[f->ndom - 1]++;
    };
    if (insert_first) {
        insert_at(first_position, lines[0]);
        if (second_position > first_position) second_position++;
    }
    if (insert_second) insert_at(second_position, lines[1]);
    return 0;
}
