#include "brep/validate/degenerate_sides.h"

#include "brep/validate/face_validation.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cmath>
#include <vector>

namespace {

double pole_at(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

struct wrap_loop {
    int loop;
    int dir;        // +1 toward higher values of the closed coordinate
    double start;   // start in the other coordinate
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
        if (std::fabs(std::fabs(travel) - range) < .001 * range)
            out.push_back({l, travel > 0 ? 1 : -1, pole_at(a, 0, 1 - k)});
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

// The shared steps of both twins; k is the closed coordinate the wrap loops travel in (1 v
// for the u sides, 0 u for the v sides).
int process_sides(int flag, face* f, gco_data* entries, int* count, bool u_sides)
{
    int cu = 0, cv = 0;
    double box[4];
    if (get_surface_closed_condition(entries, f->surfid, &cu, &cv, box) != 0) return -1;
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
        const wrap_loop* low = &wraps[0];
        const wrap_loop* high = &wraps[0];
        for (const wrap_loop& w : wraps) {
            if (w.start < low->start) low = &w;
            if (w.start > high->start) high = &w;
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
        double a0 = 0;
        face_loop_area_dx(f, 0, &a0);
        if (f->ndom <= 1 || a0 < 0) return 0;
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

int face_loop_area_dx(const face* f, int loop, double* area)
{
    *area = 0;
    if (loop < 0 || loop >= f->ndom) return -1;
    const int first = face_loop_first_use(f, loop);
    for (int i = first; i < first + f->nedges[loop]; i++) {
        double a = 0;
        if (f->curvelist[i] && compute_pcurve_chord_area(f->curvelist[i], &a) == 0) *area += a;
    }
    return 0;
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
