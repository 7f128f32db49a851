// Surface parameters and normals along point lists (walked inversions with seam and
// flip checks), and iso-line tests and snapping of uv lists.
#include "geom/eval/inversion/surface_point_lists.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/psurface_inversion_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
// Closure handling is always asked of the surface inversion here.
const int USE_CLOSURE = 1;
// A normal that turns over raises the point's squared distance to FLIP_RAISE times the one
// before it (to FLIP_BOUND when that was at most FLIP_SMALL), which forces a fresh inversion.
const double FLIP_RAISE = 1e5;
const double FLIP_SMALL = 1e-9;
const double FLIP_BOUND = 1.0;
// A squared distance this many times the previous one, and above the floor, is suspicious.
const double JUMP_RATIO_STRONG = 1e4;
const double JUMP_FLOOR_STRONG = 1e-6;
const double JUMP_RATIO_WEAK = 100.0;
const double JUMP_FLOOR_WEAK = 0.01;
// Extrapolation of the start guess from the two points before.
const double MIN_STEP2 = 1e-7;
const double MAX_STEP_RATIO = 2.0;
// A parameter step above this fraction of the range is a jump across a seam.
const double SEAM_JUMP_FRACTION = 0.25;
// The curve walk widens the parameter box by this fraction of its width on each side.
const double BOX_WIDENING = 0.05;
// The curve walk's acceptance of the first point: this fraction of the squared chord to the
// second point, or of 1 when that chord is longer than 1.
const double FIRST_POINT_FRACTION = 0.01;
// A B-spline list is started from an end point that the corner search finds at this many
// times the tolerance, when that end moves more than PSURFACE_END_MOVE times the tolerance.
const double PSURFACE_SEARCH_FACTOR = 10.0;
const double PSURFACE_END_MOVE = 100.0;

void normal_of(const double* result, double* n) { cross_product(result + 3, result + 6, n); }

int invert(const double* p, gco_data* entries, int gco_id, double tolerance, int use_start,
           double* result, double* uv)
{
    return invert_point_on_gco_surface(p, entries, gco_id, tolerance, use_start, USE_CLOSURE,
                                       result, uv);
}

// Prints the failure line and the point's location; returns -1.
int report_failure(const char* message, const double* p)
{
    print_error_msg("%s", message);
    print_error_msg("  at location %.9f %.9f %.9f\n", p[0], p[1], p[2]);
    return -1;
}

// Whether (u, v) lies in the box (u0, v0, u1, v1).
bool inside_box(const double* uv, const double* box)
{
    return uv[0] >= box[0] && uv[0] <= box[2] && uv[1] >= box[1] && uv[1] <= box[3];
}

// The flip and jump checks of one inverted point: a normal turned against n_prev (or a
// result the caller already found suspicious) raises the squared distance; a distance that
// jumps against *p2 (the one kept from the point before) is compared with a fresh inversion.
// *p2 receives the squared distance kept for the next point. With a (widened) parameter box,
// a fresh result outside it does not replace a result inside it: the inversion has found the
// point on the surface's extension beyond its box (a ruled surface carried on across its
// width meets the curve again, a thread one turn further on), not on the face. A normal
// also turns over between samples a quarter turn apart on a tight helix, so the raised
// distance alone does not tell a wrong sheet.
void check_point(const double* p, gco_data* entries, int gco_id, double tolerance,
                 const double* n_prev, bool flipped, const double* keep_box, double* p2,
                 double* result, double* uv)
{
    double d2 = sq_dist3(p, result);
    double n[3];
    normal_of(result, n);
    if (flipped || dot3(n, n_prev) < 0)
        d2 = *p2 <= FLIP_SMALL ? FLIP_BOUND : FLIP_RAISE * *p2;
    if ((d2 > JUMP_RATIO_STRONG * *p2 && d2 > JUMP_FLOOR_STRONG) ||
        (d2 > JUMP_RATIO_WEAK * *p2 && d2 > JUMP_FLOOR_WEAK)) {
        double best = d2, fresh[9], fresh_uv[2] = {uv[0], uv[1]};
        for (int k = 0; k < 9; k++)
            fresh[k] = result[k];
        if (reinvert_point_if_closer(p, entries, gco_id, tolerance, &best, fresh, fresh_uv) != 0)
            return;
        if (keep_box && inside_box(uv, keep_box) && !inside_box(fresh_uv, keep_box))
            return;
        for (int k = 0; k < 9; k++)
            result[k] = fresh[k];
        uv[0] = fresh_uv[0];
        uv[1] = fresh_uv[1];
        *p2 = best;
    } else {
        *p2 = d2;
    }
}

// The start (u, v) of point i >= 2, extrapolated from points i - 1 and i - 2 along the
// list, but held at the previous value across a seam and cut at the box sides.
void start_guess(const double* points, int i, const double* uv, const double* box, double* out)
{
    const double* a = points + 3 * (i - 2);
    const double* b = a + 3;
    const double* c = b + 3;
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double step2 = dot3(ab, ab);
    double ratio = step2 > MIN_STEP2 ? dot3(ab, bc) / step2 : 0.0;
    if (ratio > MAX_STEP_RATIO)
        ratio = MAX_STEP_RATIO;
    for (int d = 0; d < 2; d++) {
        const double prev = uv[2 * (i - 1) + d], prev2 = uv[2 * (i - 2) + d];
        const double lo = box[d], hi = box[d + 2];
        double x = prev;
        if (std::fabs(prev - prev2) < SEAM_JUMP_FRACTION * (hi - lo)) {
            x = prev + ratio * (prev - prev2);
            if (x > hi && prev <= hi)
                x = hi;
            else if (x < lo && prev >= lo)
                x = lo;
        }
        out[d] = x;
    }
}

// Whether a step from uv_from to uv_to leaves the (widened) box from inside it.
bool leaves_box(const double* uv_from, const double* uv_to, const double* box)
{
    for (int d = 0; d < 2; d++) {
        const bool was_inside = uv_from[d] >= box[d] && uv_from[d] <= box[d + 2];
        const bool is_outside = uv_to[d] < box[d] || uv_to[d] > box[d + 2];
        if (was_inside && is_outside)
            return true;
    }
    return false;
}

// Walks points first .. count - 1 (first >= 2) of a list whose earlier points are done.
int walk_rest(const double* points, int first, int count, gco_data* entries, int gco_id,
              double tolerance, const double* box, const double* wide_box, double* p2,
              double* results, double* uv)
{
    for (int i = first; i < count; i++) {
        start_guess(points, i, uv, box, uv + 2 * i);
        if (invert(points + 3 * i, entries, gco_id, tolerance, 1, results + 9 * i, uv + 2 * i) != 0) {
            char message[64];
            std::snprintf(message, sizeof message, "Error in defining normal of point %d of list\n", i);
            return report_failure(message, points + 3 * i);
        }
        const bool flipped = wide_box && leaves_box(uv + 2 * (i - 1), uv + 2 * i, wide_box);
        double n_prev[3];
        normal_of(results + 9 * (i - 1), n_prev);
        check_point(points + 3 * i, entries, gco_id, tolerance, n_prev, flipped, wide_box, p2,
                    results + 9 * i, uv + 2 * i);
    }
    return 0;
}
}  // namespace

int reinvert_point_if_closer(const double* point, gco_data* entries, int gco_id,
                             double tolerance, double* best_dist2, double* result, double* uv)
{
    double fresh[9], fresh_uv[2] = {uv[0], uv[1]};
    if (invert(point, entries, gco_id, tolerance, 0, fresh, fresh_uv) != 0)
        return -1;
    const double d2 = sq_dist3(point, fresh);
    if (!(d2 < *best_dist2))
        return -1;
    for (int k = 0; k < 9; k++)
        result[k] = fresh[k];
    uv[0] = fresh_uv[0];
    uv[1] = fresh_uv[1];
    *best_dist2 = d2;
    return 0;
}

int eval_surface_normals_along_points(const double* points, int count, gco_data* entries,
                                      int gco_id, double tolerance, double* results,
                                      double* uv)
{
    if (count < 1)
        return -1;
    if (count == 1) {
        if (invert(points, entries, gco_id, tolerance, 0, results, uv) != 0)
            return report_failure("Error in defining normal of only point of list\n", points);
        return 0;
    }
    // The second point is done first and without a guess: the first point of an edge often
    // sits on a seam or a pole, where a fresh inversion may pick either side.
    if (invert(points + 3, entries, gco_id, tolerance, 0, results + 9, uv + 2) != 0)
        return report_failure("Error in defining normal of first point of list\n", points + 3);
    double p2 = sq_dist3(points + 3, results + 9);
    uv[0] = uv[2];
    uv[1] = uv[3];
    if (invert(points, entries, gco_id, tolerance, 1, results, uv) != 0)
        return report_failure("Error in defining normal of 1st point of list\n", points);
    double n_second[3];
    normal_of(results + 9, n_second);
    check_point(points, entries, gco_id, tolerance, n_second, false, nullptr, &p2, results, uv);

    double box[4];
    get_surface_param_range(entries, gco_id, box);
    return walk_rest(points, 2, count, entries, gco_id, tolerance, box, nullptr, &p2, results, uv);
}

int eval_surface_normals_along_curve(const double* points, int count, gco_data* entries,
                                     int gco_id, double tolerance,
                                     const double* reference_normal, double* results,
                                     double* uv)
{
    if (count < 1)
        return -1;
    double box[4], wide[4];
    get_surface_param_range(entries, gco_id, box);
    bool clamped[2] = {false, false};
    for (int d = 0; d < 2; d++) {
        const double margin = BOX_WIDENING * (box[d + 2] - box[d]);
        wide[d] = box[d] - margin;
        wide[d + 2] = box[d + 2] + margin;
        if (uv[d] < wide[d]) {
            uv[d] = wide[d];
            clamped[d] = true;
        } else if (uv[d] > wide[d + 2]) {
            uv[d] = wide[d + 2];
            clamped[d] = true;
        }
    }
    const double start[2] = {uv[0], uv[1]};
    if (invert(points, entries, gco_id, tolerance, 1, results, uv) != 0)
        return report_failure("Error in defining normal of start point of list\n", points);
    if (count == 1)
        return 0;

    const double chord2 = sq_dist3(points, points + 3);
    const double accept = chord2 < 1.0 ? FIRST_POINT_FRACTION * chord2 : FIRST_POINT_FRACTION;
    double d2 = sq_dist3(points, results);
    bool outside = false;
    for (int d = 0; d < 2; d++)
        if (!clamped[d] && (uv[d] < wide[d] || uv[d] > wide[d + 2]))
            outside = true;
    if (d2 > accept || outside) {
        if (invert(points, entries, gco_id, tolerance, 0, results, uv) != 0) {
            // Back to the guided result; the fresh attempt may have left anything behind.
            uv[0] = start[0];
            uv[1] = start[1];
            invert(points, entries, gco_id, tolerance, 1, results, uv);
        } else {
            d2 = sq_dist3(points, results);
        }
    }
    double n[3];
    normal_of(results, n);
    double p2 = d2;
    if (dot3(n, reference_normal) < 0) {
        p2 = d2 <= FLIP_SMALL ? FLIP_BOUND : FLIP_RAISE * d2;
        reinvert_point_if_closer(points, entries, gco_id, tolerance, &p2, results, uv);
    }

    uv[2] = uv[0];
    uv[3] = uv[1];
    if (invert(points + 3, entries, gco_id, tolerance, 1, results + 9, uv + 2) != 0)
        return report_failure("Error in defining normal of second point of list\n", points + 3);
    normal_of(results, n);
    check_point(points + 3, entries, gco_id, tolerance, n, leaves_box(uv, uv + 2, wide), wide, &p2,
                results + 9, uv + 2);
    return walk_rest(points, 2, count, entries, gco_id, tolerance, box, wide, &p2, results, uv);
}

int classify_uv_points_isoparametric(const double* uv, int count, const double* box,
                                     double u_tolerance, double v_tolerance, int* on_umin,
                                     int* on_umax, int* on_vmin, int* on_vmax, int* constant_u,
                                     int* constant_v, double* value)
{
    const double tol[2] = {u_tolerance, v_tolerance};
    int on_low[2] = {1, 1}, on_high[2] = {1, 1};
    for (int i = 0; i < count; i++)
        for (int d = 0; d < 2; d++) {
            if (std::fabs(uv[2 * i + d] - box[d]) > tol[d]) on_low[d] = 0;
            if (std::fabs(uv[2 * i + d] - box[d + 2]) > tol[d]) on_high[d] = 0;
        }
    *on_umin = on_low[0];
    *on_umax = on_high[0];
    *on_vmin = on_low[1];
    *on_vmax = on_high[1];
    *constant_u = *constant_v = 0;
    *value = 0.0;
    if (on_low[0] || on_high[0] || on_low[1] || on_high[1]) {
        *value = on_low[0] * box[0] + on_high[0] * box[2] + on_low[1] * box[1] + on_high[1] * box[3];
        return 0;
    }
    double constant_value[2] = {0.0, 0.0};
    int constant[2] = {0, 0};
    for (int d = 0; d < 2 && count > 0; d++) {
        const double first = uv[d];
        constant[d] = 1;
        double sum = 0.0;
        for (int i = 0; i < count; i++) {
            if (std::fabs(uv[2 * i + d] - first) > 2 * tol[d]) constant[d] = 0;
            sum += uv[2 * i + d];
        }
        if (!constant[d])
            continue;
        const double mean = sum / count;
        constant_value[d] = mean;
        for (int i = 0; i < count; i++)
            if (std::fabs(uv[2 * i + d] - mean) > tol[d])
                constant_value[d] = first;
    }
    *constant_u = constant[0];
    *constant_v = constant[1];
    if (constant[0])
        *value = constant_value[0];
    else if (constant[1])
        *value = constant_value[1];
    return 0;
}

namespace {
// Whether the surface at the uv list with coordinate d set to value lies within tolerance of
// the points: 1 yes, 0 no, -1 when the evaluation fails.
int iso_list_fits(gco_data* entries, int gco_id, const double* points, const double* uv,
                  int count, double tolerance, int d, double value)
{
    std::vector<double> moved(uv, uv + 2 * count);
    for (int i = 0; i < count; i++)
        moved[2 * i + d] = value;
    std::vector<double> on_surface(3 * count);
    if (eval_gco_surface_points(entries, gco_id, count, moved.data(), on_surface.data()) != 0)
        return -1;
    const double tol2 = tolerance * tolerance;
    for (int i = 0; i < count; i++)
        if (sq_dist3(points + 3 * i, &on_surface[3 * i]) > tol2)
            return 0;
    return 1;
}
}  // namespace

int try_snap_uv_points_to_box_edge(gco_data* entries, int gco_id, const double* points,
                                   const double* uv, int count, double tolerance,
                                   const double* box, int* kind, double* value)
{
    if (*kind != UV_ISO_CONSTANT_U && *kind != UV_ISO_CONSTANT_V)
        return 0;
    const int d = *kind == UV_ISO_CONSTANT_U ? 0 : 1;
    const bool to_low = std::fabs(*value - box[d + 2]) > std::fabs(*value - box[d]);
    const double side = to_low ? box[d] : box[d + 2];
    const int fits = iso_list_fits(entries, gco_id, points, uv, count, tolerance, d, side);
    if (fits < 0)
        return -1;
    if (fits) {
        *value = side;
        *kind = d == 0 ? (to_low ? UV_ISO_UMIN : UV_ISO_UMAX) : (to_low ? UV_ISO_VMIN : UV_ISO_VMAX);
    }
    return 0;
}

int try_snap_uv_points_to_iso_line(gco_data* entries, int gco_id, const double* points,
                                   const double* uv, int count, double tolerance, int kind,
                                   double value)
{
    int d;
    switch (kind) {
    case UV_ISO_UMIN:
    case UV_ISO_UMAX:
    case UV_ISO_CONSTANT_U: d = 0; break;
    case UV_ISO_VMIN:
    case UV_ISO_VMAX:
    case UV_ISO_CONSTANT_V: d = 1; break;
    default: return -1;
    }
    return iso_list_fits(entries, gco_id, points, uv, count, tolerance, d, value) == 1 ? 0 : -1;
}

namespace {
bool differ_by_more_than(const double* a, const double* b, double limit)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > limit)
            return true;
    return false;
}

// Writes the found first point and walks the rest of the list as a curve from it.
int walk_from_found_start(const double* points, int count, gco_data* entries, int gco_id,
                          double tolerance, const double* found, const double* found_uv,
                          double* results, double* uv)
{
    for (int k = 0; k < 9; k++)
        results[k] = found[k];
    uv[0] = found_uv[0];
    uv[1] = found_uv[1];
    double reference[3];
    normal_of(found, reference);
    uv[2] = uv[0];
    uv[3] = uv[1];
    return eval_surface_normals_along_curve(points + 3, count - 1, entries, gco_id, tolerance,
                                            reference, results + 9, uv + 2);
}
}  // namespace

int eval_psurface_normals_along_points(const double* points, int count, gco_data* entries,
                                       int gco_id, double tolerance, double* results,
                                       double* uv)
{
    const gco_data& e = entries[gco_id];
    if (count < 2 || !e.header || e.header->type != GCO_PSURFACE || !e.data)
        return -1;
    psurface* s = (psurface*)e.data;
    if (s->form != 'n')
        return -1;
    int closed_u, closed_v, degen_u, degen_v;
    double box[4];
    get_psurface_closed_condition(s, &closed_u, &closed_v, box);
    if (closed_u || closed_v)
        return -1;
    get_psurface_degeneracy(s, &degen_u, &degen_v, box);
    if (degen_u || degen_v)
        return -1;

    inversion_knot_arrays knots;
    if (prepare_inversion_knot_arrays(s, &knots) != 0)
        return -1;
    const double search_tol = PSURFACE_SEARCH_FACTOR * tolerance;
    const double move = PSURFACE_END_MOVE * tolerance;
    double found[9], found_uv[2] = {0.0, 0.0};
    if (differ_by_more_than(points, points + 3, move) &&
        find_psurface_point_from_corners(points, s, search_tol, 0, 0, 0, 0, 0, box, found, found_uv,
                                         &knots) == 0)
        return walk_from_found_start(points, count, entries, gco_id, tolerance, found, found_uv,
                                     results, uv);
    const double* last = points + 3 * (count - 1);
    if (!differ_by_more_than(last, last - 3, move) ||
        find_psurface_point_from_corners(last, s, search_tol, 0, 0, 0, 0, 0, box, found, found_uv,
                                         &knots) != 0)
        return -1;
    // Walk the list backwards from its last point, then put the results in the given order.
    std::vector<double> reversed(3 * count);
    for (int i = 0; i < count; i++)
        for (int k = 0; k < 3; k++)
            reversed[3 * i + k] = points[3 * (count - 1 - i) + k];
    if (walk_from_found_start(reversed.data(), count, entries, gco_id, tolerance, found, found_uv,
                              results, uv) != 0)
        return -1;
    for (int i = 0, j = count - 1; i < j; i++, j--) {
        for (int k = 0; k < 9; k++)
            std::swap(results[9 * i + k], results[9 * j + k]);
        std::swap(uv[2 * i], uv[2 * j]);
        std::swap(uv[2 * i + 1], uv[2 * j + 1]);
    }
    return 0;
}
