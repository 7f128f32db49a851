/*
 * Checks and repairs the loops of one face in uv space. validate_solid_face drives the work: it
 * measures the signed area, turns the face round when the area is positive, and then takes a short
 * path for open surfaces or a longer one that splits edges and the face at the seams. The helpers
 * find the outer loop by a trapezoid sum over the uv curves, and keep ids, senses and curves in
 * step when a domain moves. A face that was turned round is turned back before returning, together
 * with the faces split from it.
 */
#include "brep/validate/face_validation.h"

#include "blockops/face_reversal.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/degenerate_sides.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/face_uv_area.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_alignment.h"
#include "brep/validate/seam_edge_split.h"
#include "brep/validate/seam_face_split.h"
#include "brep/validate/single_edge_domains.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/message_printers.h"

#include <cmath>
#include <cstdlib>

namespace {

double start_uv(const pcurve* c, int d) { return c->points[0][d] + c->origin[d]; }
double end_uv(const pcurve* c, int d) { return c->points[c->npoints - 1][d] + c->origin[d]; }

bool has_any_curve(const face* f)
{
    const int n = face_use_count(f);
    for (int k = 0; k < n; k++)
        if (f->curvelist[k]) return true;
    return false;
}

void free_all_curves(face* f)
{
    const int n = face_use_count(f);
    for (int k = 0; k < n; k++) release_pcurve(&f->curvelist[k]);
}

// Two separate tests, without an else, because measure_face_loops_uv starts with low above high:
// with low 10 and high 0, a first value of 4 has to become both.
void widen(double* lo, double* hi, double x)
{
    if (x < *lo) *lo = x;
    if (x > *hi) *hi = x;
}

// Walks one domain's uses for the loop measure. Returns true when a period jump was found;
// *measure holds the sum of the terms of the uses before it. Bounds are widened when given.
bool walk_domain(const face* f, int first, int n, int cu, int cv, const double* box, double* measure, double* bounds)
{
    *measure = 0;
    for (int k = first; k < first + n; k++) {
        const pcurve* cur = f->curvelist[k];
        // The first use is measured against the last one, so the sum covers the closing joint too.
        // When either curve is missing, the joint and the current curve are left out.
        const pcurve* prev = f->curvelist[k == first ? first + n - 1 : k - 1];
        if (!cur || !prev) continue;
        const double us = start_uv(cur, 0), vs = start_uv(cur, 1);
        const double up = end_uv(prev, 0), vp = end_uv(prev, 1);
        const bool jump = (cu && std::fabs(up - us) > .1 * (box[2] - box[0])) ||
                          (cv && std::fabs(vp - vs) > .1 * (box[3] - box[1]));
        if (jump) {
            if (bounds) {
                widen(&bounds[0], &bounds[1], us);
                widen(&bounds[2], &bounds[3], vs);
                widen(&bounds[0], &bounds[1], up);
                widen(&bounds[2], &bounds[3], vp);
            }
            return true;
        }
        if (bounds) {
            widen(&bounds[0], &bounds[1], us);
            widen(&bounds[2], &bounds[3], vs);
            widen(&bounds[0], &bounds[1], end_uv(cur, 0));
            widen(&bounds[2], &bounds[3], end_uv(cur, 1));
        }
        // The sum is twice the integral of v du: the chord across the joint plus the curve itself.
        // An anticlockwise loop comes out negative: the unit square gets (0 - 1)(1 + 1) = -2 from
        // its top edge and 0 from the other three.
        double a = 0;
        compute_pcurve_chord_area(cur, &a);
        *measure += (vs + vp) * (us - up) + a;
    }
    return false;
}

int domain_first(const face* f, int d)
{
    int c = 0;
    for (int i = 0; i < d; i++) c += f->nedges[i];
    return c;
}

// Moves domain d to the front, its uses first, the others after it in their order.
void move_domain_to_front(face* f, int d)
{
    if (d <= 0 || d >= f->ndom) return;
    const int first = domain_first(f, d), n = f->nedges[d];
    // Each use is rotated past the uses in front of it, so the order within both groups holds.
    // With uses a b before c d, the first round gives c a b d and the second c d a b. The next use
    // is still at first + r, because a round only rearranges slots up to its own.
    for (int r = 0; r < n; r++) {
        const int from = first + r, to = r;
        const int32_t id = f->edgeptr[from], sense = f->direction[from];
        pcurve* uv = f->curvelist[from];
        for (int k = from; k > to; k--) {
            f->edgeptr[k] = f->edgeptr[k - 1];
            f->direction[k] = f->direction[k - 1];
            f->curvelist[k] = f->curvelist[k - 1];
        }
        f->edgeptr[to] = id;
        f->direction[to] = sense;
        f->curvelist[to] = uv;
    }
    const int32_t count = f->nedges[d];
    for (int i = d; i > 0; i--) f->nedges[i] = f->nedges[i - 1];
    f->nedges[0] = count;
}

}  // namespace

// The trapezoid sum of (x_i - x_i-1)(y_i-1 + y_i) with x the coordinate `along` (0 u, 1 v)
// and y the other, over 5 curve points for a trimmed or rational curve, else over the control
// polygon.
static int pcurve_trapezoid_sum(const pcurve* c, int along, double* area)
{
    *area = 0;
    if (!c || c->npoints < 1) return -1;
    const int x = along, y = 1 - along;
    // The control polygon of a trimmed curve also covers the part cut off, and that of a rational
    // curve ignores the weights, so these curves are sampled instead.
    if (c->trim == 1 || c->rational > 0) {
        double t0, t1;
        if (c->trim == 1) {
            t0 = c->extents[0];
            t1 = c->extents[1];
        } else if (c->knots) {
            t0 = c->knots[0];
            t1 = c->knots[c->npoints + c->degree - 2];
        } else {
            get_pcurve_extents(c, &t0, &t1);
        }
        double t[5], p[15];
        for (int i = 0; i < 5; i++) t[i] = t0 + (t1 - t0) * i / 4.0;
        if (eval_pcurve(c, 5, t, 0, p) != 0) return -1;
        for (int i = 1; i < 5; i++) *area += (p[3 * i + x] - p[3 * i - 3 + x]) * (p[3 * i - 3 + y] + p[3 * i + y]);
        return 0;
    }
    // The origin cancels in the differences of x but counts twice in the sums of y. From (0, 1) to
    // (2, 1) with a y origin of 3 this gives 2 * (1 + 1 + 6) = 16, twice the area of 8 under the
    // line at height 4.
    for (int i = 1; i < c->npoints; i++)
        *area += (c->points[i][x] - c->points[i - 1][x]) * (c->points[i - 1][y] + c->points[i][y] + 2 * c->origin[y]);
    return 0;
}

// Takes steps in u times sums of v. Around a closed anticlockwise polygon this is minus twice the
// area, the sign that walk_domain relies on.
int compute_pcurve_chord_area(const pcurve* c, double* area)
{
    return pcurve_trapezoid_sum(c, 0, area);
}

int compute_pcurve_uv_area(const pcurve* c, double* area)
{
    return pcurve_trapezoid_sum(c, 1, area);
}

// A domain that starts with a negative id or jumps across a period is taken at once and ends the
// search. Otherwise the domain with the most negative sum, the largest anticlockwise one, goes
// first; when no sum is negative the order stays.
int order_face_loops_outer_first(face* f, int closed_u, int closed_v, const double* box)
{
    if (f->ndom < 2) return 0;
    int chosen = -1, candidate = -1;
    double best = 0;
    for (int d = 0; d < f->ndom && chosen < 0; d++) {
        const int first = domain_first(f, d), n = f->nedges[d];
        if (n >= 1 && f->edgeptr[first] < 0) {
            chosen = d;
            break;
        }
        double m = 0;
        if (walk_domain(f, first, n, closed_u, closed_v, box, &m, nullptr)) {
            chosen = d;
            break;
        }
        if (m < 0 && (candidate < 0 || m < best)) {
            candidate = d;
            best = m;
        }
    }
    if (chosen < 0) chosen = candidate;
    if (chosen > 0) move_domain_to_front(f, chosen);
    return 0;
}

int measure_face_loops_uv(face* f, int cu, int cv, int du, int dv, const double* box, int* needs)
{
    *needs = 1;
    double bounds[4] = {box[2], box[0], box[3], box[1]};  // low u, high u, low v, high v
    int chosen = -1;
    bool first_negative = false;
    for (int d = 0; d < f->ndom && chosen < 0; d++) {
        const int first = domain_first(f, d), n = f->nedges[d];
        if (n >= 1 && f->edgeptr[first] < 0) {
            chosen = d;
            break;
        }
        if (n == 0) continue;
        double m = 0;
        if (walk_domain(f, first, n, cu, cv, box, &m, bounds)) {
            chosen = d;
        } else if (m < 0) {
            // An anticlockwise domain ends the search, so the bounds cover only the domains walked
            // up to this one.
            chosen = d;
            first_negative = d == 0;
        }
    }
    // Only a first domain that is anticlockwise and has no jump clears the flag. The range tests
    // below can set it again from the bounds of that domain.
    if (chosen == 0 && first_negative) *needs = 0;
    // On a surface closed both ways, loops that are all holes have no outer bound, and an empty
    // domain in front stands for the whole surface. Its count is 0, so the lists of uses need no
    // change.
    if (chosen < 0 && cu && cv) {
        for (int d = 0; d < f->ndom && chosen < 0; d++)
            if (f->nedges[d] == 0) chosen = d;
        if (chosen < 0) {
            int32_t* counts = (int32_t*)realloc(f->nedges, sizeof(int32_t) * (f->ndom + 1));
            // When realloc fails the old array is still valid and f->nedges still points to it.
            if (!counts) return -1;
            f->nedges = counts;
            for (int i = f->ndom; i > 0; i--) f->nedges[i] = f->nedges[i - 1];
            f->nedges[0] = 0;
            f->ndom++;
            chosen = 0;
        }
    }
    const double lu = bounds[0], hu = bounds[1], lv = bounds[2], hv = bounds[3];
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    if (((du & 1) && lu < umin) || ((du & 2) && hu > umax) || ((dv & 1) && lv < vmin) || ((dv & 2) && hv > vmax))
        *needs = 1;
    // The range crosses a seam line when it reaches more than .01 past it on both sides: in 0 to
    // 10, a range of 9 to 11 crosses 10, while 0 to 5 only touches 0 and passes.
    if (cu && ((lu < umin - .01 && hu > umin + .01) || (lu < umax - .01 && hu > umax + .01) ||
               hu - lu > .9999 * (umax - umin)))
        *needs = 1;
    if (cv && ((lv < vmin - .01 && hv > vmin + .01) || (lv < vmax - .01 && hv > vmax + .01) ||
               hv - lv > .9999 * (vmax - vmin)))
        *needs = 1;
    if (f->ndom >= 2 && chosen > 0) move_domain_to_front(f, chosen);
    return 0;
}

// Handles domains of a single use with a negative id whose point lies on a degenerate side. Such a
// domain goes when a real edge of another domain starts or ends on the same side, because the
// loops then reach that side without it; elsewhere it stays.
int process_face_vertex_loops(face* f, const double* box, int du, int dv)
{
    for (int d = 0; d < f->ndom;) {
        const int first = domain_first(f, d);
        const pcurve* c = f->nedges[d] == 1 ? f->curvelist[first] : nullptr;
        if (!c || f->edgeptr[first] >= 0) {
            d++;
            continue;
        }
        const double su = start_uv(c, 0), sv = start_uv(c, 1);
        int coord = -1;
        double value = 0;
        if (((du & 1) && std::fabs(su - box[0]) < .001) || ((du & 2) && std::fabs(su - box[2]) < .001)) {
            coord = 0;
            value = su;
        } else if (((dv & 1) && std::fabs(sv - box[1]) < .001) || ((dv & 2) && std::fabs(sv - box[3]) < .001)) {
            coord = 1;
            value = sv;
        }
        bool reached = false;
        if (coord >= 0) {
            int c0 = 0;
            for (int e = 0; e < f->ndom && !reached; e++) {
                for (int k = c0; k < c0 + f->nedges[e] && e != d && !reached; k++) {
                    const pcurve* g = f->curvelist[k];
                    if (f->edgeptr[k] > 0 && g &&
                        (std::fabs(start_uv(g, coord) - value) < .001 || std::fabs(end_uv(g, coord) - value) < .001))
                        reached = true;
                }
                c0 += f->nedges[e];
            }
        }
        // After a removal the next domain has moved to index d, so d is not advanced.
        if (reached) remove_face_domain(d, f);
        else d++;
    }
    return 0;
}

int check_face_uv_loop_connectivity(face* f, int closed_u, int closed_v, const double* box)
{
    for (int dir = 0; dir < 2; dir++) {
        if ((dir == 0 && !closed_u) || (dir == 1 && !closed_v)) continue;
        const double lo = box[dir], hi = box[dir + 2], period = hi - lo;
        int first = 0;
        for (int d = 0; d < f->ndom; first += f->nedges[d], d++) {
            const int n = f->nedges[d];
            if (n == 0 || !f->curvelist[first]) continue;
            double e = end_uv(f->curvelist[first], dir), sum = 0;
            bool shifted = false;
            for (int k = first + 1; k < first + n; k++) {
                pcurve* c = f->curvelist[k];
                if (!c) continue;
                const double s = start_uv(c, dir);
                if (std::fabs(std::fabs(s - e) - period) < .001) {
                    // The control points move here and the origin stays. With period 10, a curve
                    // starting at 0 after one ending at 10 is moved by 10. e is then read from the
                    // moved curve, so the shift carries on to the curves after it.
                    for (int i = 0; i < c->npoints; i++) c->points[i][dir] += e - s;
                    shifted = true;
                }
                sum += (e + end_uv(c, dir)) / 2;
                e = end_uv(c, dir);
            }
            // An end a full period away from the start means that the loop still winds around the
            // surface. The call stops there, and curves shifted before that point keep their new
            // place.
            if (std::fabs(std::fabs(start_uv(f->curvelist[first], dir) - e) - period) < .001) {
                print_error_msg("Error - disconnected face edges\n");
                return -1;
            }
            if (!shifted) continue;
            const double m = sum / n;
            const double shift = m < lo ? period : (m > hi ? -period : 0);
            if (shift == 0) continue;
            for (int k = first; k < first + n; k++)
                if (f->curvelist[k])
                    for (int i = 0; i < f->curvelist[k]->npoints; i++) f->curvelist[k]->points[i][dir] += shift;
        }
    }
    return 0;
}

int process_face_degenerate_edges(face* f, int du, int dv, gco_data* entries, int* count)
{
    const int total = face_use_count(f);
    // One missing curve makes the call do nothing and return 0, with no message.
    for (int k = 0; k < total; k++)
        if (!f->curvelist[k]) return 0;
    int r = 0;
    // A side degenerate in u is a line of constant u and runs along v, hence the crossed names.
    if (du) r += process_degenerate_edges_v(du, f, entries, count);
    if (dv) r += process_degenerate_edges_u(dv, f, entries, count);
    return r;
}

int validate_solid_face(gco_data* entries, int face_id, int* lowest_id, int* count, int limit, int* n_new,
                        std::vector<int32_t>* new_ids)
{
    *n_new = 0;
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    int cu = 0, cv = 0, du = 0, dv = 0;
    double box[4] = {0, 0, 0, 0}, dbox[4];
    // A closure that cannot be had is treated as open in both directions, which leads to the short
    // path.
    if (get_surface_closed_condition(entries, f->surfid, &cu, &cv, box) != 0) cu = cv = 0;
    get_gco_surface_degeneracy(entries, f->surfid, &du, &dv, dbox);
    double area = 0;
    const int area_result = calc_face_uv_area(entries, face_id, &area);
    f = face_of_entry(entries, face_id);
    bool reversed = false;
    auto reverse = [&]() {
        face* g = face_of_entry(entries, face_id);
        reverse_gco_face(&g);
    };
    // The steps below work on a face with a negative area, so a face with a positive one is turned
    // round for their duration. Each return after this point has to undo it.
    if (area_result == 0 && area > 0) {
        reverse();
        reversed = true;
    }
    int result = area_result;
    f = face_of_entry(entries, face_id);

    if (!cu && !cv) {
        bool degenerate_done = false;
        if (area_result == 0) {
            if (du || dv) {
                result = process_face_degenerate_edges(face_of_entry(entries, face_id), du, dv, entries, count);
                degenerate_done = result == 0;
            }
            if (split_single_edge_domains(entries, face_id, count) != 0) result = -1;
        }
        if (reversed) reverse();
        // Once the degenerate sides went through, a failed split of single edge domains does not
        // stop the ordering of the loops, but its -1 is still returned.
        if (result != 0 && !degenerate_done) return result;
        f = face_of_entry(entries, face_id);
        if (f->ndom <= 1) return result;
        const bool had = has_any_curve(f);
        if (!had && make_face_simple_curvelist(entries, face_id) != 0) return result;
        f = face_of_entry(entries, face_id);
        order_face_loops_outer_first(f, 0, 0, box);
        if (!had) free_all_curves(f);
        return result;
    }

    bool built = false;
    if (!has_any_curve(f)) {
        if (make_face_simple_curvelist(entries, face_id) != 0) {
            print_error_msg("Error in creating 2D edges for face %d\n", face_id);
            if (reversed) reverse();
            return -1;
        }
        built = true;
        f = face_of_entry(entries, face_id);
    }
    int needs = 1;
    // After a failed area result is already nonzero, so the seam steps are passed over and only
    // the vertex loops and single edge domains are treated.
    if (area_result == 0) {
        align_face_pcurves_across_seam(f, entries);
        if (measure_face_loops_uv(f, cu, cv, du, dv, box, &needs) != 0) result = -1;
        if (result == 0 && !needs) {
            if (split_single_edge_domains(entries, face_id, count) != 0) result = -1;
            if (reversed) reverse();
            return result;
        }
    }
    if (process_face_vertex_loops(f, box, du, dv) != 0)
        print_error_msg("Error in processing for vertex loops face %d\n", face_id);
    if (result == 0 && (du || dv)) result = process_face_degenerate_edges(f, du, dv, entries, count);
    if (result == 0) {
        // Low, middle and high lines with u and v in turn: a box of 0 to 6 in u and 0 to 2 in v
        // gives 0, 0, 3, 1, 6, 2.
        const double lines[6] = {box[0], box[1], (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, box[2], box[3]};
        // The edges are cut at the seam lines first, then the uv curves are prepared, then the
        // face is split; each step runs only when the ones before it succeeded.
        if (cu && split_face_edges_at_seam(entries, face_id, count, limit, 1, lines) != 0) result = -1;
        if (result == 0 && cv && split_face_edges_at_seam(entries, face_id, count, limit, 2, lines) != 0) result = -1;
        if (result == 0 && prepare_closed_face_uv_curves(entries, face_id, count, cu, cv, box) != 0) result = -1;
        if (result == 0 &&
            split_seam_faces(entries, face_id, lowest_id, count, limit, cu, cv, box, n_new, new_ids) != 0)
            result = -1;
        // The split may have deleted the face (a sliver of one short closed edge): nothing to check.
        face* split = face_of_entry(entries, face_id);
        if (result == 0 && split && check_face_uv_loop_connectivity(split, cu, cv, box) != 0) result = -1;
    } else if (split_single_edge_domains(entries, face_id, count) != 0) {
        result = -1;
    }
    f = face_of_entry(entries, face_id);
    // Curves that were on the face beforehand are kept, and so are those of a face that was split.
    if (built && *n_new == 0 && f) free_all_curves(f);
    if (reversed) {
        reverse();
        // The new faces were cut from the turned face, so they are turned back too. Their ids are
        // the last ones in the list: with 7 ids of which 2 are new, indices 5 and 6.
        for (int i = 0; i < *n_new; i++) {
            face* g = face_of_entry(entries, (*new_ids)[new_ids->size() - *n_new + i]);
            reverse_gco_face(&g);
        }
    }
    return result;
}
