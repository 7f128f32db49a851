// Surface fixes of the faces pass: small end patches of psurfaces, generator ends on the axis
// of a surface of revolution, and swept-surface ranges widened to their faces.
#include "brep/repair/faces_pass_fixes.h"

#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

namespace {

// Margin of a widened range, as a fraction of the face's width in that direction.
const double FACE_RANGE_MARGIN = 5e-5;

double patch_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The distinct values of a knot vector: the first and every later one above its predecessor.
std::vector<double> patch_distinct_knots(const double* k, int n)
{
    // Repeated knots collapse to one value: 0 0 0 1 2 2 2 gives 0 1 2.
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        if (out.empty() || k[i] > out.back()) out.push_back(k[i]);
    return out;
}

// One direction of the small-patch test: v (rows) when along_v, else u (columns).
void patch_direction(psurface* s, double t, bool along_v)
{
    const int p = along_v ? s->degree_v : s->degree_u;
    const int lines = along_v ? s->nrows : s->ncols, across = along_v ? s->ncols : s->nrows;
    // With p + 1 pole lines there is a single span, and cutting off an end patch would leave
    // nothing.
    if (lines <= p + 1) return;
    const double* V = along_v ? s->vknots : s->uknots;
    // Index of the last of lines + p - 1 knots. Six lines of degree 3 have eight, for example 0 0
    // 0 1 2 3 3 3, so L = 7. The knot p places in from either end, V[3] = 1 or V[4] = 2, is the
    // inner border of the end patch.
    const int L = lines + p - 2;
    const std::vector<double> ws = along_v ? patch_distinct_knots(s->uknots, s->ncols + s->degree_u - 1)
                                           : patch_distinct_knots(s->vknots, s->nrows + s->degree_v - 1);
    // The poles are read row by row from rows[0] as one block, so this relies on all rows lying
    // next to each other in memory.
    auto pole = [&](int line, int k) -> const double* {
        return along_v ? s->rows[0][line * s->ncols + k] : s->rows[0][k * s->ncols + line];
    };
    auto eval = [&](double w, double x, double* out) {
        const double uv[2] = {along_v ? w : x, along_v ? x : w};
        return eval_psurface_points(s, 1, uv, out);
    };
    double lo = V[0], hi = V[L];
    bool small_any = false;
    for (int side = 0; side < 2; ++side) {
        const int b = side == 0 ? 0 : L, e = side == 0 ? 1 : -1;
        const double sw = V[b + e * p] - V[b];
        // For the knots 0 0 0 1 2 3 3 3, sw is 1 at the start and -1 at the end, so V[b] + sw
        // points inwards from both. h is the end span over the two outer spans, here 1/2, which
        // lets the two outer pole lines lie up to 2t apart.
        const double h = p > 1 ? sw / (V[b + e * (p + 1)] - V[b]) : 1.0;
        const int boundary = side == 0 ? 0 : lines - 1, neighbour = side == 0 ? 1 : lines - 2;
        bool small = true;
        for (int k = 0; k < across && small; ++k) {
            const double* a = pole(boundary, k);
            const double* c = pole(neighbour, k);
            small = patch_distance(a, c) * std::fabs(h) <= t;
        }
        // The pole test is a first filter; the surface itself is then checked at the distinct
        // knots of the other direction. The middle of the patch is probed as well, so a strip that
        // bulges out and returns is not taken for small. A failed evaluation gives no verdict.
        for (size_t i = 0; i < ws.size() && small; ++i) {
            double q0[3], q1[3], q2[3];
            if (eval(ws[i], V[b], q0) != 0 || eval(ws[i], V[b] + sw / 2, q1) != 0 || eval(ws[i], V[b] + sw, q2) != 0)
                continue;
            if (patch_distance(q2, q0) > t || patch_distance(q1, q0) > t) small = false;
        }
        if (small) {
            // The surface must be wider than the tolerance somewhere along the direction.
            const double R = V[L] - V[0];
            bool wide = false;
            for (size_t i = 0; i < ws.size() && !wide; ++i) {
                double q0[3], q1[3], q2[3];
                if (eval(ws[i], V[b], q0) != 0 || eval(ws[i], V[b] + R / 2, q1) != 0 || eval(ws[i], V[b] + R, q2) != 0)
                    continue;
                wide = patch_distance(q2, q0) > t || patch_distance(q1, q0) > t;
            }
            small = wide;
        }
        if (small) {
            small_any = true;
            // Only the new limit is noted here. Trimming waits until both ends have been judged,
            // since V still points into the knots of s.
            if (side == 0) lo = V[b + e * p];
            else hi = V[b + e * p];
        }
    }
    if (!small_any) return;
    if (along_v) trim_psurface_v(s, lo, hi);
    else trim_psurface_u(s, lo, hi);
}

// The generator's end points and, per end, whether it lies within tol of the axis (moved onto
// it where the generator allows). 0, or -1 after the evaluation error.
int srev_ends_to_axis(srevolution* s, double tol, bool* near_any, double* ends)
{
    const double params[2] = {0.0, 1.0};
    *near_any = false;
    // Both ends are evaluated in one call, three coordinates each, and ends keeps these positions
    // even if an end is moved below.
    if (!s->generator || !s->axis || s->axis->nsections < 1 || s->axis->sections[0].npoints < 2 ||
        eval_generator_curve(s->generator, 2, params, 1, ends) != 0) {
        print_error_msg("Error in evaluation of srev generator curve\n");
        return -1;
    }
    const double* A = s->axis->sections[0].points[0];
    const double* B = s->axis->sections[0].points[1];
    for (int i = 0; i < 2; ++i) {
        double foot[3], t = 0, d = 0;
        project_point_to_line(A, B, ends + 3 * i, 3, foot, &t, &d);
        if (!(d < tol)) continue;
        *near_any = true;
        generator* g = s->generator;
        // The end already counts as near at this point, whatever the kind of generator. A trimmed
        // pcurve or a curve of another type is therefore reported near although it is not moved.
        if (g->curve_type == GCO_STRING) {
            string* str = (string*)g->curve;
            if (str->nsections < 1) continue;
            string_section& sec = str->sections[i == 0 ? 0 : str->nsections - 1];
            double* pt = sec.points[i == 0 ? 0 : sec.npoints - 1];
            for (int k = 0; k < 3; ++k) pt[k] = foot[k];
        } else if (g->curve_type == GCO_PCURVE) {
            pcurve* c = (pcurve*)g->curve;
            if (c->trim != 0) continue;
            double* pt = c->points[i == 0 ? 0 : c->npoints - 1];
            // Points are stored relative to the curve's origin: with origin (10, 0, 0), a foot at
            // (12, 0, 5) is stored as (2, 0, 5). The aux data is freed so that nothing in it
            // outlives the old shape.
            for (int k = 0; k < 3; ++k) pt[k] = foot[k] - c->origin[k];
            free_pcurve_aux(&c->aux);
        }
    }
    free_srevolution_aux(&s->aux);
    return 0;
}

// The period-limited range of one direction: lo, hi from the box and the surface's box, with
// the period limit on a closed direction. 0 nothing moved, 1 set, 2 no fit within a period.
int face_range_direction(const double* P, const double* B, int d, bool closed, double* lo, double* hi)
{
    // P and B hold u low, v low, u high, v high, so d and d + 2 are the two ends of one direction.
    const double m = FACE_RANGE_MARGIN * (B[d + 2] - B[d]);
    const bool move_lo = B[d] < P[d], move_hi = B[d + 2] > P[d + 2];
    if (!move_lo && !move_hi) return 0;
    *lo = move_lo ? B[d] - m : P[d];
    *hi = move_hi ? B[d + 2] + m : P[d + 2];
    const double period = P[d + 2] - P[d], width = B[d + 2] - B[d];
    // Take P from 0 to 1 and B from -.2 to .7: lo becomes -.200045 and hi stays 1, more than one
    // period apart. The range then follows the face instead, -.200045 to .700045. A face exactly
    // as wide as the period gets one period from its lower end, without margin; a wider one cannot
    // fit and gives 2.
    if (closed && *hi - *lo > period) {
        if (period - 2 * m > width) {
            *lo = B[d] - m;
            *hi = B[d + 2] + m;
        } else if (period >= width) {
            *lo = B[d];
            *hi = B[d] + period;
        } else {
            return 2;
        }
    }
    return 1;
}

}  // namespace

// Only a surface of form 'n' with both knot vectors is looked at, as the test reads knots and
// poles directly. The u direction is tested on what the v trim left.
void avoid_psurface_small_patches(psurface* s, double tol)
{
    if (!s || s->form != 'n' || !s->uknots || !s->vknots) return;
    patch_direction(s, tol, true);
    patch_direction(s, tol, false);
}

int move_srev_generator_ends_to_axis(srevolution* s, double tol)
{
    bool near = false;
    double ends[6];
    return s ? srev_ends_to_axis(s, tol, &near, ends) : -1;
}

int fix_srev_face_generator_at_axis(gco_data* entries, int face_id, double tol)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    const face* f = (const face*)entries[face_id].data;
    if (entity_type(entries, f->surfid) != GCO_SREVOLUTION || !entries[f->surfid].data) return -1;
    srevolution* s = (srevolution*)entries[f->surfid].data;
    bool near = false;
    double ends[6];
    if (srev_ends_to_axis(s, tol, &near, ends) != 0) return -1;
    // With an end near the axis there is nothing more to do. What remains are generators whose
    // chord meets the axis strictly between its ends, so that the surface runs through the axis;
    // these are cut to the u range that the face uses.
    if (near) return 0;
    const double* A = s->axis->sections[0].points[0];
    const double* B = s->axis->sections[0].points[1];
    const double chord[3] = {ends[3] - ends[0], ends[4] - ends[1], ends[5] - ends[2]};
    const double axis[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    double t1 = 0, t2 = 0, x[3];
    if (intersect_3d_lines_point_dir(ends, chord, A, axis, &t1, &t2, x) == 1 && t1 > 0 && t1 < 1) {
        double box[4];
        if (get_face_uv_extents(f, box) == 0) trim_srevolution_u_range(s, box[0], box[2]);
    }
    return 0;
}

int extend_srev_range_to_face(gco_data* entries, int face_id)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    const face* f = (const face*)entries[face_id].data;
    if (entity_type(entries, f->surfid) != GCO_SREVOLUTION || !entries[f->surfid].data) return -1;
    srevolution* s = (srevolution*)entries[f->surfid].data;
    double P[4], B[4], closed_box[4];
    if (get_face_uv_extents(f, B) != 0) return -1;
    get_srevolution_param_range(s, P);
    int cu = 0, cv = 0;
    get_srevolution_closed_condition(s, &cu, &cv, closed_box);
    const bool string_generator = s->generator && s->generator->curve_type == GCO_STRING;
    double lo = 0, hi = 0;
    // A string generator is exempt from the period limit in u even when the surface is closed
    // there, so its range may grow beyond one period.
    const int ru = face_range_direction(P, B, 0, cu && !string_generator, &lo, &hi);
    if (ru == 1 && trim_srevolution_u_range(s, lo, hi) != 0) return -1;
    const int rv = face_range_direction(P, B, 1, cv != 0, &lo, &hi);
    if (rv == 0 && ru != 1) return 0;
    if (rv == 2) return 0;
    if (rv == 1 && trim_srevolution_v_range(s, lo, hi) != 0) return -1;
    free_srevolution_aux(&s->aux);
    return 1;
}

int extend_tcyl_range_to_face(gco_data* entries, int face_id)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    const face* f = (const face*)entries[face_id].data;
    if (entity_type(entries, f->surfid) != GCO_TCYLINDER || !entries[f->surfid].data) return -1;
    tcylinder* s = (tcylinder*)entries[f->surfid].data;
    double P[4], B[4], closed_box[4];
    if (get_face_uv_extents(f, B) != 0) return -1;
    get_tcylinder_param_range(s, P);
    int cu = 0;
    get_tcylinder_closed_condition(s, &cu, closed_box);
    double lo = 0, hi = 0;
    // A face wider than the closed u period gives 2: u then keeps its range, and v may still be
    // widened.
    const int ru = face_range_direction(P, B, 0, cu != 0, &lo, &hi);
    if (ru == 1 && trim_tcylinder_u_range(s, lo, hi) != 0) return -1;
    // v is passed as not closed, so the period limit does not apply and the answer is 0 or 1,
    // which is why no case 2 is handled here.
    const int rv = face_range_direction(P, B, 1, false, &lo, &hi);
    if (rv == 0 && ru != 1) return 0;
    if (rv == 1 && trim_tcylinder_v_range(s, lo, hi) != 0) return -1;
    free_tcylinder_aux(&s->aux);
    return 1;
}
