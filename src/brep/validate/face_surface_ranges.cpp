/*
 * Fits the range of the surface under a face to the uv extents of the face's loops. On a closed
 * surface the loops are first moved by whole periods until they are continuous and lie in the
 * surface's box; each closed direction is then trimmed to the face or, when the face covers nearly
 * the whole period, loses its seam edges. An open direction that the face reaches the end of is
 * pushed slightly further out instead. The entries are edited in place, so the face is looked up
 * again by id after calls that may change it.
 */
#include "brep/validate/face_surface_ranges.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>

namespace {

// Start (end 0) or end (end 1) of a uv curve in direction dir (0 u, 1 v).
double uv_end(const pcurve* c, int end, int dir)
{
    const int k = end == 0 ? 0 : c->npoints - 1;
    return c->points[k][dir] + c->origin[dir];
}

void move_loop(face* f, int first, int n, int dir, double shift, bool edges_only)
{
    // With edges_only set, uses with id 0 or below stay where they are; align_winding_loops turns
    // it off so that the degenerate uses go along with their loop.
    for (int k = first; k < first + n; k++)
        if (f->curvelist[k] && (!edges_only || f->edgeptr[k] > 0)) f->curvelist[k]->origin[dir] += shift;
}

// The inside/above/below verdict of one loop in direction dir: 0 inside, 1 above, -1 below,
// 2 when no use said anything.
int loop_verdict(const face* f, int first, int n, int dir, double lo, double hi, double margin)
{
    int verdict = 2;
    for (int k = first; k < first + n; k++) {
        const pcurve* c = f->curvelist[k];
        if (f->edgeptr[k] <= 0 || !c) continue;
        const double s = uv_end(c, 0, dir), e = uv_end(c, 1, dir), m = (s + e) / 2;
        // One value inside the box by more than the margin settles the loop as inside. The mean of
        // the ends catches a curve that crosses the box with both ends outside: in 0 to 10, ends
        // of -4 and 12 give 4.
        for (double x : {s, e, m})
            if (x > lo + margin && x < hi - margin) return 0;
        // The last use found outside decides. A value within the margin of a border says nothing,
        // so a loop lying on the border alone ends with 2 and is not moved.
        if (s > hi + margin) verdict = 1;
        else if (s < lo - margin) verdict = -1;
        else if (e > hi + margin) verdict = 1;
        else if (e < lo - margin) verdict = -1;
        else if (m > hi + margin) verdict = 1;
        else if (m < lo - margin) verdict = -1;
    }
    return verdict;
}

// Moves every loop found outside the box by a period. Each loop is examined, not only those up
// to the first one inside: STEP may list a hole before the outer bound, and an outer bound a
// period off the hole leaves the hole outside the face.
void bring_loops_inside(face* f, int dir, const double* box)
{
    const double lo = box[dir], hi = box[dir + 2], period = hi - lo, margin = .001 * period;
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        const int verdict = loop_verdict(f, first, n, dir, lo, hi, margin);
        if (verdict == -1) move_loop(f, first, n, dir, period, true);
        if (verdict == 1) move_loop(f, first, n, dir, -period, true);
    }
}

// A loop winding once around a surface closed in both directions: its first curve's start F and
// its last curve's end A.
void align_winding_loops(face* f, const double* box)
{
    const double pu = box[2] - box[0], pv = box[3] - box[1];
    // g is the winding loop that runs towards the higher parameter, m the one that runs back; last
    // tells which way the last such loop winds, 1 for u and 2 for v.
    int g = -1, m = -1, last = 0;
    double ga[2] = {0, 0}, ma[2] = {0, 0};
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        if (n < 1 || !f->curvelist[first] || !f->curvelist[first + n - 1]) continue;
        const pcurve* cf = f->curvelist[first];
        const pcurve* ca = f->curvelist[first + n - 1];
        const double A[2] = {uv_end(ca, 1, 0), uv_end(ca, 1, 1)}, F[2] = {uv_end(cf, 0, 0), uv_end(cf, 0, 1)};
        if (std::fabs(std::fabs(A[0] - F[0]) - pu) < 1e-5) {
            if (A[0] > F[0] && (g < 0 || A[1] < ga[1])) { g = d; ga[0] = A[0]; ga[1] = A[1]; }
            if (A[0] < F[0] && (m < 0 || A[1] > ma[1])) { m = d; ma[0] = A[0]; ma[1] = A[1]; }
            last = 1;
        } else if (std::fabs(std::fabs(A[1] - F[1]) - pv) < 1e-5) {
            if (A[1] > F[1] && (g < 0 || A[0] > ga[0])) { g = d; ga[0] = A[0]; ga[1] = A[1]; }
            if (A[1] < F[1] && (m < 0 || A[0] < ma[0])) { m = d; ma[0] = A[0]; ma[1] = A[1]; }
            last = 2;
        }
    }
    if (g < 0 || m < 0) return;
    // The band has to run from the forward loop up to the backward one. With a v period of 6, a
    // forward loop at 5 and a backward one at 1, the backward loop goes to 7 and the band is 5 to
    // 7.
    if (last == 1 && ga[1] > ma[1]) move_loop(f, face_loop_first_use(f, m), f->nedges[m], 1, pv, false);
    if (last == 2 && ma[0] > ga[0]) move_loop(f, face_loop_first_use(f, g), f->nedges[g], 0, pu, false);
}

bool face_has_curve_gap(const face* f, bool any)
{
    const int n = face_use_count(f);
    if (!f->curvelist || n < 1) return true;
    if (!any) return f->curvelist[0] == nullptr;
    for (int k = 0; k < n; k++)
        if (!f->curvelist[k]) return true;
    return false;
}

// The trim interval of one closed direction: the face's extent with a margin, keeping an end of
// the range that the face comes close to.
void closed_trim_interval(const double* box, const double* fbox, int dir, double first_margin, double* lo,
                          double* hi)
{
    // In a box from 0 to 100 with a margin of .001, a face from 30 to 60 gives 29.9 to 60.1, while
    // one from 2 to 60 keeps 0 as its low end because it starts within 5% of it.
    const double umin = box[dir], umax = box[dir + 2], period = umax - umin;
    const double fmin = fbox[dir], fmax = fbox[dir + 2];
    *lo = (fmin - umin > .05 * period || umin > fmin) ? fmin - first_margin * period : umin;
    *hi = (umax - fmax > .05 * period || fmax > umax) ? fmax + first_margin * period : umax;
    // Keeping both ends would leave the surface closed, so the interval shrinks to the face: for a
    // face from 0 to 98 the first step gives 0 to 100 and this one 0 to 98.1.
    if (*hi - *lo > .999 * period) {
        *lo = std::max(fmin - .001 * period, umin);
        *hi = std::min(fmax + .001 * period, umax);
    }
}

// Up to three passes, each taking out the first edge used twice in one loop.
int remove_face_seam_edges(gco_data* entries, int face_id)
{
    bool found = true;
    for (int pass = 0; pass < 3 && found; pass++) {
        found = false;
        // Fetched again in each pass, since taking out an edge may change the entries; a face that
        // is gone ends the work with 0.
        face* f = face_of_entry(entries, face_id);
        if (!f) return 0;
        int seam = 0;
        for (int d = 0; d < f->ndom && !seam; d++) {
            const int first = face_loop_first_use(f, d), n = f->nedges[d];
            for (int i = 0; i < n && !seam; i++) {
                const int id = f->edgeptr[first + i];
                // Degenerate uses share the id 0 and would otherwise pass for an edge used twice.
                if (id <= 0) continue;
                for (int j = i + 1; j < n; j++)
                    if (f->edgeptr[first + j] == id) {
                        seam = id;
                        break;
                    }
            }
        }
        if (!seam) break;
        found = true;
        if (process_double_edge_vertices(entries, seam) != 0) {
            print_error_msg("Error in removal of seam edge\n");
            return -1;
        }
    }
    return 0;
}

int fit_closed_face(gco_data* entries, int face_id, bool psurface_face)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const int sid = f->surfid;
    const gco_data& se = entries[sid];
    const bool is_psurface = se.header && se.header->type == GCO_PSURFACE;
    if (is_psurface != psurface_face || f->ndom < 1) return 0;
    int cu = 0, cv = 0;
    double box[4];
    if (get_surface_closed_condition(entries, sid, &cu, &cv, box) != 0 || (!cu && !cv)) return 0;
    if (face_has_curve_gap(f, psurface_face)) {
        if (make_face_simple_curvelist(entries, face_id) != 0) {
            print_error_msg("Error in processing closed face surface %d edges\n", sid);
            return -1;
        }
        f = face_of_entry(entries, face_id);
    }
    align_face_loops_across_seam(f, cu, cv, box);
    double fbox[4];
    if (get_face_uv_extents(f, fbox) != 0) return -1;
    for (int dir = 0; dir < 2; dir++) {
        if (!(dir == 0 ? cu : cv)) continue;
        const double period = box[dir + 2] - box[dir];
        // The extents were taken once, after the alignment, and both directions are judged by
        // them. With a period of 100, an extent of 98 gets the surface trimmed and one of 99.5 has
        // its seam edges removed.
        if (.99 * period > fbox[dir + 2] - fbox[dir]) {
            double lo, hi;
            closed_trim_interval(box, fbox, dir, dir == 0 ? .001 : .01, &lo, &hi);
            const int r = dir == 0 ? trim_gco_surface_u_range(entries, sid, lo, hi)
                                   : trim_gco_surface_v_range(entries, sid, lo, hi);
            if (r != 0) return -1;
        } else if (remove_face_seam_edges(entries, face_id) != 0) {
            return -1;
        }
    }
    f = face_of_entry(entries, face_id);
    if (f) {
        const int n = face_use_count(f);
        for (int k = 0; f->curvelist && k < n; k++) release_pcurve(&f->curvelist[k]);
    }
    return 0;
}

}  // namespace

int align_face_loops_across_seam(face* f, int closed_u, int closed_v, const double* box)
{
    if (!f || !f->curvelist || (!closed_u && !closed_v)) return 0;
    const double period[2] = {box[2] - box[0], box[3] - box[1]};
    const int closed[2] = {closed_u, closed_v};
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        if (n < 2 || !f->curvelist[first + n - 1]) continue;
        // The chain starts from the end of the last curve, so the first curve is joined to it too.
        // A loop that winds once therefore moves as a whole: with period 10 and curves 0 to 5 and
        // 5 to 10, the first goes to 10 to 15 and the second follows to 15 to 20.
        // bring_loops_inside then takes the loop back to 0 to 10, which is why it has to run
        // afterwards.
        double ref[2] = {uv_end(f->curvelist[first + n - 1], 1, 0), uv_end(f->curvelist[first + n - 1], 1, 1)};
        for (int k = first; k < first + n; k++) {
            pcurve* c = f->curvelist[k];
            if (!c) continue;
            for (int dir = 0; dir < 2; dir++) {
                const double jump = ref[dir] - uv_end(c, 0, dir);
                // Adding the jump itself, not the nominal period, closes the joint up to rounding.
                // Jumps of another size are left as they are.
                if (closed[dir] && std::fabs(std::fabs(jump) - period[dir]) < 1e-5) c->origin[dir] += jump;
            }
            ref[0] = uv_end(c, 1, 0);
            ref[1] = uv_end(c, 1, 1);
        }
    }
    if (closed_u) bring_loops_inside(f, 0, box);
    if (closed_v) bring_loops_inside(f, 1, box);
    // This comes last because it may put a loop a period above the box, and bring_loops_inside
    // would take it back.
    if (closed_u && closed_v) align_winding_loops(f, box);
    return 0;
}

int fit_closed_face_surface(gco_data* entries, int face_id)
{
    return fit_closed_face(entries, face_id, false);
}

int fit_closed_psurface_face(gco_data* entries, int face_id)
{
    return fit_closed_face(entries, face_id, true);
}

int extend_face_surface_range(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const int sid = f->surfid;
    int du = 0, dv = 0, cu = 0, cv = 0;
    double box[4], fbox[4];
    get_gco_surface_degeneracy(entries, sid, &du, &dv, box);
    if (get_surface_closed_condition(entries, sid, &cu, &cv, box) != 0) return -1;
    if (get_face_uv_extents(f, fbox) != 0) return -1;
    int result = 0;
    for (int dir = 0; dir < 2; dir++) {
        if (dir == 0 ? cu : cv) continue;
        const int flags = dir == 0 ? du : dv;
        const double smin = box[dir], smax = box[dir + 2];
        const double tol = (smax - smin) * (dir == 0 ? 1e-8 : 2e-7);
        const double margin = (fbox[dir + 2] - fbox[dir]) * 5e-5;
        double lo = smin, hi = smax;
        bool moved = false;
        // Flags 1 and 3 mark the low side as degenerate, 2 and 3 the high side, and such a side is
        // not moved. For a range of 0 to 1 and a face from 0 to .5, the low end goes to -.000025
        // and the high end stays at 1.
        if (flags != 1 && flags != 3 && fbox[dir] < smin + tol) {
            lo = fbox[dir] - margin;
            moved = true;
        }
        if (flags != 2 && flags != 3 && fbox[dir + 2] > smax - tol) {
            hi = fbox[dir + 2] + margin;
            moved = true;
        }
        if (!moved) continue;
        result = 1;
        const int r = dir == 0 ? trim_gco_surface_u_range_keep_poles(entries, sid, lo, hi)
                               : trim_gco_surface_v_range_keep_poles(entries, sid, lo, hi);
        if (r != 0) return -1;
    }
    return result;
}
