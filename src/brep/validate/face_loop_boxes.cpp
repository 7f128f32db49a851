// Loop uv boxes and the period alignment of loops that run around a closed surface.

#include "brep/validate/face_loop_boxes.h"

#include "brep/validate/loop_walk.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>


// Grows a box stored as (umin, vmin, umax, vmax); it must already hold a point or an inverted
// range.
static void widen(double* box, double u, double v)
{
    box[0] = std::min(box[0], u);
    box[1] = std::min(box[1], v);
    box[2] = std::max(box[2], u);
    box[3] = std::max(box[3], v);
}

int get_face_loop_uv_box(const face* f, int domain, double* box)
{
    if (!f || domain < 0 || domain >= f->ndom || !f->curvelist) return -1;
    const int first = face_loop_first_use(f, domain), count = f->nedges[domain];
    bool started = false;
    for (int i = first; i < first + count; i++) {
        const pcurve* c = f->curvelist[i];
        if (!c || c->npoints < 1) continue;
        // The first usable curve seeds the box with one point, so whatever the caller left in it
        // has no influence.
        if (!started) {
            const double u = c->origin[0] + c->points[0][0], v = c->origin[1] + c->points[0][1];
            box[0] = box[2] = u;
            box[1] = box[3] = v;
            started = true;
        }
        if (c->rational > 0) {
            double params[11], pts[33];
            // Samples at 0, 0.1 up to 1 are used as they come, without adding the origin; an
            // extreme between two samples can be missed slightly.
            for (int k = 0; k <= 10; k++) params[k] = k / 10.0;
            if (eval_pcurve(c, 11, params, 1, pts) != 0) continue;
            for (int k = 0; k <= 10; k++) widen(box, pts[3 * k], pts[3 * k + 1]);
        } else {
            for (int k = 0; k < c->npoints; k++) widen(box, c->origin[0] + c->points[k][0], c->origin[1] + c->points[k][1]);
        }
    }
    return started ? 0 : -1;
}

// Loop extent from the control points plus origin (umin, vmin, umax, vmax).
static void loop_extent(const face* f, int loop, double* box)
{
    // Starts inverted, so a loop without uv curves keeps min above max. The later test for lying
    // between the two bands then holds for it, and it is not moved.
    box[0] = box[1] = 1e300;
    box[2] = box[3] = -1e300;
    const int first = face_loop_first_use(f, loop);
    for (int i = first; i < first + f->nedges[loop]; i++) {
        const pcurve* c = f->curvelist[i];
        if (!c) continue;
        for (int k = 0; k < c->npoints; k++) widen(box, c->origin[0] + c->points[k][0], c->origin[1] + c->points[k][1]);
    }
}

// Shifts the curve origins and the stored extent together, so that later comparisons see the new
// place.
static void move_loop(face* f, int loop, int d, double shift, double* box)
{
    const int first = face_loop_first_use(f, loop);
    for (int i = first; i < first + f->nedges[loop]; i++)
        if (f->curvelist[i]) f->curvelist[i]->origin[d] += shift;
    box[d] += shift;
    box[d + 2] += shift;
}

// Finds the two loops that run around the surface in opposite senses, puts one above the other
// within a single period, then brings the remaining loops between them.
int align_face_loops_by_period(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    int cu = 0, cv = 0, uflag = 0, vflag = 0;
    double box[4];
    if (get_face_surface_shape(entries, f->surfid, &cu, &cv, &uflag, &vflag, box) != 0) return -1;
    if (cu != 1 && cv != 1) return 0;
    if (!f->curvelist) return 0;
    std::vector<int> code(f->ndom, 0);
    bool any = false;
    for (int l = 0; l < f->ndom; l++) {
        code[l] = align_face_loop_uv_curves(f, l, cu, cv, uflag, vflag, box);
        if (code[l] != 0) any = true;
    }
    if (!any) return 0;
    std::vector<double> ext(4 * (size_t)f->ndom);
    int around_u = 0, around_v = 0, fwd = -1, bwd = -1;
    for (int l = 0; l < f->ndom; l++) {
        loop_extent(f, l, &ext[4 * l]);
        if (code[l] == 1 || code[l] == 2) {
            // Codes 1 and 2 mark loops around u and v, so d is the matching coordinate. A loop
            // whose last end lies below its first start runs backwards and gets a negative code: u
            // from 6.28 to 0 turns 1 into -1.
            const int first = face_loop_first_use(f, l), last = first + f->nedges[l] - 1;
            const pcurve* a = f->curvelist[first];
            const pcurve* b = f->curvelist[last];
            const int d = code[l] - 1;
            if (a && b && a->origin[d] + a->points[0][d] > b->origin[d] + b->points[b->npoints - 1][d]) code[l] = -code[l];
        }
        if (code[l] == 1 || code[l] == -1) around_u++;
        if (code[l] == 2 || code[l] == -2) around_v++;
        if (code[l] > 0) fwd = l;
        if (code[l] < 0) bwd = l;
    }
    if (around_u > 0 && around_v > 0) return -1;
    // d: the direction in which the loops are stacked (v for loops around u).
    int d;
    // Bands need exactly two such loops; with any other number nothing is moved.
    if (around_u == 2) d = 1;
    else if (around_v == 2) d = 0;
    else return 0;
    if (fwd < 0 || bwd < 0) return -1;
    // The period in the stacking direction, or 0 when the surface is not closed there, as with
    // loops around a cylinder. Neither order test below can then hold, so nothing moves.
    const double P = (d == 1 ? cv : cu) == 1 ? box[d + 2] - box[d] : 0;
    // Loops around u: F below B in v. Loops around v: B left of F in u.
    const int lower = d == 1 ? fwd : bwd, upper = d == 1 ? bwd : fwd;
    double* L = &ext[4 * lower];
    double* U = &ext[4 * upper];
    bool in_order = false;
    // In order means U lies above L and both together span less than a period. Otherwise U is
    // raised by one period if that achieves it: with P = 6.28, L at 4 and U at 1, U moves to 7.28.
    if (U[d] > L[d + 2] && L[d] > U[d + 2] - P) in_order = true;
    else if (U[d + 2] < L[d] && L[d + 2] < U[d] + P) {
        move_loop(f, upper, d, P, U);
        in_order = true;
    }
    if (!in_order || f->ndom <= 2 || !(P > 0)) return 0;
    for (int l = 0; l < f->ndom; l++) {
        if (l == lower || l == upper) continue;
        double* A = &ext[4 * l];
        if (A[d] > L[d + 2] && A[d + 2] < U[d]) continue;
        if (A[d] < L[d]) {
            // The smallest number of periods that lifts the loop's lower bound strictly above that
            // of L: L at 7, A at 1 and P = 2 give m = 4 and A at 9. The loop moves if it then fits
            // strictly between the bands, else it stays.
            const double m = 1 + std::floor((L[d] - A[d]) / P);
            if (L[d + 2] < A[d] + m * P && A[d + 2] + m * P < U[d]) move_loop(f, l, d, m * P, A);
        } else if (A[d + 2] > U[d + 2]) {
            // Mirror case for a loop reaching above U: an upper bound of 10 against 7 with P = 2
            // gives m = 2 and moves it to 8 - 2 = 6.
            const double m = 1 + std::floor((A[d + 2] - U[d + 2]) / P);
            if (A[d + 2] - m * P < U[d] && L[d + 2] < A[d] - m * P) move_loop(f, l, d, -m * P, A);
        }
    }
    return 0;
}
