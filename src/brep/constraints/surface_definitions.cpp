// Surface definitions and prefix steps.
#include "brep/constraints/surface_definitions.h"

#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/srevolution_snap.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>

namespace {

// Returns a record's data when its header exists and carries the wanted type, otherwise null, so
// callers cast the result without a second type check. The id is tested against zero but not
// against the table's size, so it must be an index into gco.
void* sd_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return gco[id].data;
}

// The axis and directrix code below reads points[0] and points[1] directly and depends on this
// test having passed.
bool sd_line_string(const string* s)
{
    return s && s->nsections == 1 && s->sections && s->sections[0].npoints == 2;
}

// Appends seven doubles: the normal, the offset -n·p, then the point. With a unit normal, n·x +
// item[3] is the signed distance of x from the plane, which the prefix steps rely on. For n = (0,
// 0, 1) and point (5, 2, 3) the item is 0, 0, 1, -3, 5, 2, 3.
int add_plane_item(surface_definition* def, const double* n, const double* point)
{
    // A separate pointer takes the result because a failed realloc leaves the old block valid and
    // owned by def. A successful call may move the block, so earlier pointers into def->planes
    // become stale.
    double* grown = (double*)std::realloc(def->planes, sizeof(double) * 7 * (size_t)(def->nplanes + 1));
    if (!grown) return -1;
    def->planes = grown;
    double* item = def->planes + 7 * def->nplanes;
    for (int k = 0; k < 3; k++) {
        item[k] = n[k];
        item[4 + k] = point[k];
    }
    item[3] = -dot3(n, point);
    def->nplanes++;
    return 0;
}

int add_direction_item(surface_definition* def, const double* d)
{
    double* grown = (double*)std::realloc(def->directions, sizeof(double) * 3 * (size_t)(def->ndirections + 1));
    if (!grown) return -1;
    def->directions = grown;
    for (int k = 0; k < 3; k++) def->directions[3 * def->ndirections + k] = d[k];
    def->ndirections++;
    return 0;
}

// The vertex is held in the conic's own axes, so the orientation matrix must be applied to get the
// model centre. Code that changes orient must also recompute vertex, or the conic would move.
void conic_centre_frame(const conic* c, double* centre, double* x, double* y, double* n)
{
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(v, &c->orient[0][0], centre, x, y, n);
}

// Gives the conic the frame with normal n (its x axis turned into the plane), keeping its
// model centre. 0 or -1 (unchanged).
int set_conic_normal(conic* c, const double* n)
{
    double centre[3], x[3], y[3], k[3], nx[3], xp[3], yp[3];
    conic_centre_frame(c, centre, x, y, k);
    // Two cross products project the old x axis into the new plane. With n = (0, 0, 1) and x =
    // (0.8, 0, 0.6) they give (0, 1, 0) and then (1, 0, 0). An n parallel to x has no such
    // projection and returns -1.
    if (unit_cross_product(n, x, nx, 1e-12) != 0) return -1;
    if (unit_cross_product(nx, n, xp, 1e-12) != 0) return -1;
    cross_product(n, xp, yp);
    double local[3], m[9];
    // The model centre is expressed in the new axes before the conic is written, so a failure up
    // to here leaves it untouched.
    if (to_local_frame(centre, xp, yp, local, m) != 0) return -1;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) c->orient[i][j] = m[3 * i + j];
    c->vertex.x = local[0];
    c->vertex.y = local[1];
    c->vertex.z = local[2];
    return 0;
}

// Moves each pole of the pcurve along the plane's normal into it (origin included).
void move_poles_onto_plane(pcurve* c, const double* item, const char* before, const char* after, double report)
{
    for (int i = 0; i < c->npoints; i++) {
        double p[3];
        for (int k = 0; k < 3; k++) p[k] = c->points[i][k] + c->origin[k];
        // The distance is measured at the pole plus the origin, while the correction goes to the
        // stored pole alone. On the plane z = 3, a pole at z = 1 with origin z = 2.5 gives off =
        // 0.5 and becomes 0.5, which is 3 in model space.
        const double off = dot3(item, p) + item[3];
        double old[3] = {c->points[i][0], c->points[i][1], c->points[i][2]};
        for (int k = 0; k < 3; k++) c->points[i][k] -= off * item[k];
        if (fix_solid_trace && std::fabs(off) > report) {
            print_debug_msg(before, old[0], old[1], old[2]);
            print_debug_msg(after, c->points[i][0], c->points[i][1], c->points[i][2]);
        }
    }
    if (c->aux) free_pcurve_aux(&c->aux);
}

// Keeps the first point and puts the second at dir from it, so a unit dir leaves the line one unit
// long whatever its former length.
void set_axis_end(string* axis, const double* dir)
{
    double* p0 = axis->sections[0].points[0];
    double* p1 = axis->sections[0].points[1];
    for (int k = 0; k < 3; k++) p1[k] = p0[k] + dir[k];
}

// End planes of a tabulated cylinder's curved generator: through each end, normal the end
// tangent crossed with the direction.
void add_end_planes(surface_definition* def, const double* ends6x2, const double* e)
{
    // Each end takes six doubles, the point and then its first derivative. An end whose tangent is
    // parallel to e has no such plane and is skipped.
    for (int end = 0; end < 2; end++) {
        const double* pd = ends6x2 + 6 * end;
        double n[3];
        if (unit_cross_product(pd + 3, e, n, 1e-12) == 0) add_plane_item(def, n, pd);
    }
}

} // namespace

// Takes the direction from pole 0 to the middle pole and finds the pole farthest from that line.
// If even that one is within tol the curve is straight; otherwise the line and that pole span a
// plane against which the poles are tested. out is written only for results 1 and 2. tol must be
// above zero, because a two-pole curve can have a residual of exactly 0 and has to pass the strict
// comparison.
int classify_pcurve_shape(const pcurve* c, double tol, double* out)
{
    if (!c || c->npoints < 2) return -1;
    const int n = c->npoints;
    auto rel = [c](int i, double* v) {
        for (int k = 0; k < 3; k++) v[k] = c->points[i][k] - c->points[0][k];
    };
    double m[3];
    // With four poles this is pole 2, with two poles pole 1. A middle pole that coincides with the
    // first, possible on a closed curve, gives no direction and ends as -1.
    rel(n > 2 ? n / 2 : 1, m);
    if (normalise_vector(m) != 0) return -1;
    double best_r2 = -1, best[3] = {0, 0, 0};
    for (int i = 1; i < n; i++) {
        double v[3];
        rel(i, v);
        const double a = dot3(v, m);
        double r[3];
        // Removing the part along m leaves the perpendicular offset. Poles (0, 0, 0), (1, 0, 0),
        // (2, 0, 0), (3, 1, 0) give m = (1, 0, 0) and a largest offset of (0, 1, 0), so the normal
        // below becomes (0, 0, 1).
        for (int k = 0; k < 3; k++) r[k] = v[k] - a * m[k];
        const double r2 = dot3(r, r);
        if (r2 > best_r2) {
            best_r2 = r2;
            copy3(r, best);
        }
    }
    if (best_r2 < tol * tol) {
        copy3(m, out);
        return 2;
    }
    const double r = std::sqrt(best_r2);
    double w[3] = {best[0] / r, best[1] / r, best[2] / r}, nn[3];
    if (unit_cross_product(m, w, nn, 1e-12) != 0) return -1;
    for (int i = 1; i < n; i++) {
        double v[3];
        rel(i, v);
        if (std::fabs(dot3(v, nn)) > tol) return 0;
    }
    double p0[3];
    // The origin cancelled out in the differences above but is needed for the offset, which is in
    // model space.
    for (int k = 0; k < 3; k++) p0[k] = c->points[0][k] + c->origin[k];
    copy3(nn, out);
    out[3] = -dot3(nn, p0);
    return 1;
}

// Adds the generator's plane first and the unit axis direction last; apply_srev_axis_prefix reads
// them as plane 0 and direction 0. A pcurve that is neither straight nor planar, or is degenerate,
// adds the direction alone with shape 0, and the prefix step then returns -1 for it.
int srev_surface_definition(gco_data* gco, int surf, double tol, surface_definition* def, int* pcurve_shape)
{
    srevolution* s = (srevolution*)sd_record(gco, surf, GCO_SREVOLUTION);
    if (!s || !sd_line_string(s->axis) || !s->generator || !s->generator->curve) return -1;
    const double* a0 = s->axis->sections[0].points[0];
    double a[3];
    subtract_points(s->axis->sections[0].points[1], a0, a);
    if (normalise_vector(a) != 0) return -1;
    *pcurve_shape = 0;
    const generator* g = s->generator;
    if (g->curve_type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)g->curve;
        double shape[4], p0[3];
        for (int k = 0; k < 3; k++) p0[k] = c->points[0][k] + c->origin[k];
        const int kind = classify_pcurve_shape(c, tol, shape);
        if (kind == 1) {
            if (add_plane_item(def, shape, p0) != 0) return -1;
            *pcurve_shape = 1;
        } else if (kind == 2) {
            double n[3], off[3];
            subtract_points(p0, a0, off);
            // A straight generator and the axis span the wanted plane. When they are parallel, the
            // offset from the axis start is used instead: an axis along z through the origin and a
            // generator along z through (5, 0, 0) give the normal (0, 1, 0). A generator lying on
            // the axis fails both and returns -1.
            if (unit_cross_product(shape, a, n, 1e-12) != 0 && unit_cross_product(shape, off, n, 1e-12) != 0) return -1;
            if (add_plane_item(def, n, p0) != 0) return -1;
            *pcurve_shape = 2;
        }
    } else if (g->curve_type == GCO_STRING) {
        const string* str = (const string*)g->curve;
        if (!str->sections || str->sections[0].npoints < 2) return -1;
        const double* g0 = str->sections[0].points[0];
        const double* g1 = str->sections[0].points[1];
        double d[3], off[3], n[3], mid[3];
        subtract_points(g1, g0, d);
        subtract_points(g0, a0, off);
        if (unit_cross_product(d, a, n, 1e-12) != 0 && unit_cross_product(d, off, n, 1e-12) != 0) return -1;
        for (int k = 0; k < 3; k++) mid[k] = 0.5 * (g0[k] + g1[k]);
        // The plane passes through G0 and its midpoint alike (both on the generator line).
        if (add_plane_item(def, n, mid) != 0) return -1;
    } else if (g->curve_type == GCO_CONIC) {
        double centre[3], x[3], y[3], n[3];
        conic_centre_frame((const conic*)g->curve, centre, x, y, n);
        if (add_plane_item(def, n, centre) != 0) return -1;
    } else {
        return -1;
    }
    return add_direction_item(def, a);
}

// A curved generator with a usable plane gives that plane, up to two end planes and the unit
// direction e. A straight one gives just the plane holding the line and e, with no direction. The
// generator's plane has to come first because apply_tcyl_vector_prefix uses plane 0.
int tcyl_surface_definition(gco_data* gco, int surf, double tol, surface_definition* def, int* pcurve_shape)
{
    tcylinder* t = (tcylinder*)sd_record(gco, surf, GCO_TCYLINDER);
    if (!t || !t->directrix || t->directrix->curve_type != GCO_STRING || !sd_line_string((string*)t->directrix->curve) ||
        !t->generator || !t->generator->curve)
        return -1;
    const string* dir = (const string*)t->directrix->curve;
    double e[3];
    subtract_points(dir->sections[0].points[1], dir->sections[0].points[0], e);
    if (normalise_vector(e) != 0) return -1;
    *pcurve_shape = 0;
    const generator* g = t->generator;
    const double ends[2] = {0.0, 1.0};
    if (g->curve_type == GCO_PCURVE) {
        pcurve* c = (pcurve*)g->curve;
        double shape[4], p0[3];
        for (int k = 0; k < 3; k++) p0[k] = c->points[0][k] + c->origin[k];
        const int kind = classify_pcurve_shape(c, tol, shape);
        if (kind == 1) {
            if (add_plane_item(def, shape, p0) != 0) return -1;
            double pd[12];
            // The end planes are extras: if the evaluation at parameters 0 and 1 fails, the
            // definition still goes on with the generator's plane and the direction.
            if (eval_pcurve_points_derivs(c, 2, ends, 1, pd) == 0) add_end_planes(def, pd, e);
            *pcurve_shape = 1;
            return add_direction_item(def, e);
        }
        if (kind == 2) {
            double n[3];
            if (unit_cross_product(shape, e, n, 1e-12) != 0) return -1;
            *pcurve_shape = 2;
            return add_plane_item(def, n, p0);
        }
        // A pcurve without a usable shape is not an error here: nothing is added and the shape
        // stays 0.
        return 0;
    }
    if (g->curve_type == GCO_STRING) {
        const string* str = (const string*)g->curve;
        if (!str->sections || str->sections[0].npoints < 2) return -1;
        const double* g0 = str->sections[0].points[0];
        const double* g1 = str->sections[0].points[1];
        double d[3], n[3], mid[3];
        subtract_points(g1, g0, d);
        if (unit_cross_product(d, e, n, 1e-12) != 0) return -1;
        for (int k = 0; k < 3; k++) mid[k] = 0.5 * (g0[k] + g1[k]);
        return add_plane_item(def, n, mid);
    }
    if (g->curve_type == GCO_CONIC) {
        const conic* c = (const conic*)g->curve;
        double centre[3], x[3], y[3], n[3];
        conic_centre_frame(c, centre, x, y, n);
        if (add_plane_item(def, n, centre) != 0) return -1;
        double pd[12];
        if (eval_conic_points_derivs(c, 2, ends, 1, pd) == 0) add_end_planes(def, pd, e);
        return add_direction_item(def, e);
    }
    return -1;
}

int plane_surface_definition(gco_data* gco, int surf, double tol, surface_definition* def)
{
    (void)tol;
    plane* p = (plane*)sd_record(gco, surf, GCO_PLANE);
    double n[3];
    // The normal comes from the frame vectors and not from the stored a, b, c, so coefficients
    // that disagree with the frame do not enter the definition.
    if (!p || unit_cross_product(p->uvec, p->vvec, n, 1e-12) != 0) return -1;
    return add_plane_item(def, n, p->org);
}

void save_line_trace(const string* s, line_trace* saved)
{
    for (int e = 0; e < 2; e++)
        for (int k = 0; k < 3; k++) saved->points[3 * e + k] = s->sections[0].points[e][k];
}

void trace_line_change(const char* word, const line_trace* saved, const string* s)
{
    if (!fix_solid_trace) return;
    const double* now0 = s->sections[0].points[0];
    const double* now1 = s->sections[0].points[1];
    bool moved = false;
    for (int k = 0; k < 3; k++)
        if (std::fabs(now0[k] - saved->points[k]) > 1e-9 || std::fabs(now1[k] - saved->points[3 + k]) > 1e-9) moved = true;
    if (!moved) return;
    const double* o = saved->points;
    print_info_msg("original %s\n   %-.9f, %-.9f, %-.9f   %-.9f, %-.9f, %-.9f\n", word, o[0], o[1], o[2], o[3], o[4], o[5]);
    print_info_msg("modded %s\n   %-.9f, %-.9f, %-.9f   %-.9f, %-.9f, %-.9f\n", word, now0[0], now0[1], now0[2], now1[0],
                   now1[1], now1[2]);
}

void save_conic_trace(const conic* c, conic_trace* saved)
{
    // The vertex is in the conic's own axes, so turning the frame can alter it even when the model
    // centre stays put. The traced origin is this local value.
    saved->vertex[0] = c->vertex.x;
    saved->vertex[1] = c->vertex.y;
    saved->vertex[2] = c->vertex.z;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) saved->orient[3 * i + j] = c->orient[i][j];
    saved->hmajor = c->hmajor;
}

void trace_conic_change(const char* word, const conic_trace* saved, const conic* c)
{
    if (!fix_solid_trace) return;
    conic_trace now;
    save_conic_trace(c, &now);
    bool moved = std::fabs(now.hmajor - saved->hmajor) > 1e-9;
    for (int k = 0; k < 3; k++) moved = moved || std::fabs(now.vertex[k] - saved->vertex[k]) > 1e-9;
    for (int k = 0; k < 9; k++) moved = moved || std::fabs(now.orient[k] - saved->orient[k]) > 1e-9;
    if (!moved) return;
    print_info_msg("%s start origin %-.9f %-.9f %-.9f  radius %.9f\n", word, saved->vertex[0], saved->vertex[1],
                   saved->vertex[2], saved->hmajor);
    for (int i = 0; i < 3; i++)
        print_info_msg("conic orient start %-.9f %-.9f %-.9f\n", saved->orient[3 * i], saved->orient[3 * i + 1],
                       saved->orient[3 * i + 2]);
    print_info_msg("%s modded origin %-.9f %-.9f %-.9f  radius %.9f\n", word, now.vertex[0], now.vertex[1], now.vertex[2],
                   now.hmajor);
    for (int i = 0; i < 3; i++)
        print_info_msg("conic orient modded %-.9f %-.9f %-.9f\n", now.orient[3 * i], now.orient[3 * i + 1],
                       now.orient[3 * i + 2]);
}

// The checks come before the first change, so a -1 leaves the surface untouched. The generator and
// axis are then corrected, the auxiliary data is dropped, and the snap runs last because it needs
// the corrected geometry.
int apply_srev_axis_prefix(gco_data* gco, int surf, double tol, const surface_definition* def, int pcurve_shape)
{
    srevolution* s = (srevolution*)sd_record(gco, surf, GCO_SREVOLUTION);
    if (!s || !sd_line_string(s->axis) || !def || def->nplanes < 1 || !s->generator || !s->generator->curve) return -1;
    const int kind = s->generator->curve_type;
    if (kind != GCO_PCURVE && kind != GCO_STRING && kind != GCO_CONIC) return -1;
    if (kind == GCO_PCURVE && pcurve_shape != 1 && pcurve_shape != 2) return -1;
    if (def->ndirections < 1) return -1;
    const double* item = def->planes;
    const double* a = def->directions;
    line_trace axis_before;
    save_line_trace(s->axis, &axis_before);
    if (kind == GCO_PCURVE) {
        move_poles_onto_plane((pcurve*)s->generator->curve, item, "srev pcurve start point %-.9f, %-.9f, %-.9f\n",
                              "           modded point %-.9f, %-.9f, %-.9f\n", 1e-9);
        set_axis_end(s->axis, a);
    } else if (kind == GCO_STRING) {
        set_axis_end(s->axis, a);
    } else {
        conic* c = (conic*)s->generator->curve;
        conic_trace conic_before;
        save_conic_trace(c, &conic_before);
        double centre[3], x[3], y[3], k[3];
        conic_centre_frame(c, centre, x, y, k);
        // When the axis is already perpendicular to the normal within 1e-7, the remaining tilt is
        // taken out of the conic: (a × k) × a is k less its part along a, so the conic's plane
        // then contains the axis direction. Otherwise the definition's plane supplies the normal.
        // k is replaced only after the conic has accepted the new normal, so it keeps matching the
        // conic.
        if (std::fabs(dot3(a, k)) < 1e-7) {
            double ak[3], n[3];
            cross_product(a, k, ak);
            if (unit_cross_product(ak, a, n, 1e-12) == 0 && set_conic_normal(c, n) == 0) copy3(n, k);
        } else {
            double probe[3];
            if (unit_cross_product(item, x, probe, 1e-12) == 0 && set_conic_normal(c, item) == 0) copy3(item, k);
        }
        set_axis_end(s->axis, a);
        double* p0 = s->axis->sections[0].points[0];
        double* p1 = s->axis->sections[0].points[1];
        double d0[3], d1[3];
        subtract_points(p0, centre, d0);
        subtract_points(p1, centre, d1);
        const double h0 = dot3(d0, k), h1 = dot3(d1, k);
        // Both ends move or neither does, and only after set_axis_end has fixed p1. With h0 = h1 =
        // 0.002 and k = (0, 0, 1) both points drop by 0.002 in z and the direction stays a. With
        // tol a tenth of the repair tolerance, the limit is the full tolerance.
        if (std::fabs(h0) <= 10 * tol && std::fabs(h1) <= 10 * tol)
            for (int m = 0; m < 3; m++) {
                p0[m] -= h0 * k[m];
                p1[m] -= h1 * k[m];
            }
        trace_conic_change("srev conic", &conic_before, c);
    }
    trace_line_change("srev axis", &axis_before, s->axis);
    free_srevolution_aux(&s->aux);
    int uflags[2] = {0, 0}, vflags[2] = {0, 0};
    double box[4];
    // A failed snap shows up in the trace but not in the return value. The axis and conic traces
    // were written earlier, so they do not include what the snap changes.
    if (snap_srevolution_generator_to_axis(s, 10 * tol, uflags, vflags, box) != 0 && fix_solid_trace)
        print_debug_msg("Error in surface degeneracy constraint for surface %d\n", surf);
    return 0;
}

// Applies what the definition holds: the direction to the directrix, plane 0 to the generator. A
// null def, or one without items, changes no geometry but still releases the auxiliary data and
// returns 0.
int apply_tcyl_vector_prefix(gco_data* gco, int surf, double tol, const surface_definition* def, int pcurve_shape)
{
    (void)tol;
    tcylinder* t = (tcylinder*)sd_record(gco, surf, GCO_TCYLINDER);
    if (!t || !t->directrix || t->directrix->curve_type != GCO_STRING || !sd_line_string((string*)t->directrix->curve) ||
        !t->generator || !t->generator->curve)
        return -1;
    const int kind = t->generator->curve_type;
    if (kind != GCO_PCURVE && kind != GCO_STRING && kind != GCO_CONIC) return -1;
    string* dir = (string*)t->directrix->curve;
    double* d0 = dir->sections[0].points[0];
    double* d1 = dir->sections[0].points[1];
    line_trace dir_before;
    save_line_trace(dir, &dir_before);
    if (def && def->ndirections >= 1) {
        const double* e = def->directions;
        // The length is taken before d0 is overwritten. Keeping just the part of d0 along e puts
        // the directrix on the line through the model origin: with e = (0, 0, 1), (0.1, 0, 2) and
        // (0.1, 0, 7) become (0, 0, 2) and (0, 0, 7). e must point from the first point towards
        // the second, or the directrix is reversed.
        const double len = dist3(d0, d1);
        const double s0 = dot3(e, d0);
        for (int k = 0; k < 3; k++) {
            d0[k] = s0 * e[k];
            d1[k] = d0[k] + len * e[k];
        }
    }
    const double* item = def && def->nplanes >= 1 ? def->planes : nullptr;
    if (kind == GCO_PCURVE) {
        if ((pcurve_shape == 1 || pcurve_shape == 2) && item) {
            move_poles_onto_plane((pcurve*)t->generator->curve, item, "pcurve start point %-.8f, %-.8f, %-.8f\n",
                                  "       modded point %-.8f, %-.8f, %-.8f\n", -1.0);
            if (pcurve_shape == 2)
                for (double* p : {d0, d1}) {
                    const double off = dot3(item, p) + item[3];
                    for (int k = 0; k < 3; k++) p[k] -= off * item[k];
                }
        }
    } else if (kind == GCO_STRING && item) {
        string* g = (string*)t->generator->curve;
        line_trace gen_before;
        save_line_trace(g, &gen_before);
        for (int e = 0; e < 2 && e < g->sections[0].npoints; e++) {
            double* p = g->sections[0].points[e];
            double q[3];
            // The plane is tested at the sum of the generator point and the directrix start, and
            // the correction goes to the generator point.
            for (int k = 0; k < 3; k++) q[k] = p[k] + d0[k];
            const double off = dot3(item, q) + item[3];
            for (int k = 0; k < 3; k++) p[k] -= off * item[k];
        }
        const double* g0 = g->sections[0].points[0];
        // The generator must be settled first, since g0 enters here. d0 + g0 is then already in
        // the plane, so in effect d1 moves and turns the direction into it. With the plane y = 0
        // and d0 and g0 at the origin, d1 = (0, 0.01, 5) becomes (0, 0, 5).
        for (double* p : {d0, d1}) {
            double q[3];
            for (int k = 0; k < 3; k++) q[k] = p[k] + g0[k];
            const double off = dot3(item, q) + item[3];
            for (int k = 0; k < 3; k++) p[k] -= off * item[k];
        }
        trace_line_change("tcyl generator", &gen_before, g);
    } else if (kind == GCO_CONIC && item) {
        conic* c = (conic*)t->generator->curve;
        conic_trace before;
        save_conic_trace(c, &before);
        // The result is not tested: a conic that cannot take the normal stays as it was, and the
        // trace then finds no change.
        set_conic_normal(c, item);
        trace_conic_change("tcyl conic", &before, c);
    }
    trace_line_change("tcyl vector", &dir_before, dir);
    free_tcylinder_aux(&t->aux);
    return 0;
}

int apply_plane_prefix(gco_data* gco, int surf, const surface_definition* def)
{
    plane* p = (plane*)sd_record(gco, surf, GCO_PLANE);
    // A missing plane record is -1, while a missing definition or another number of planes is 0
    // with nothing done.
    if (!p || !def || def->nplanes != 1) return p ? 0 : -1;
    const double* n = def->planes;
    const double d = def->planes[3];
    // Form the new frame before changing anything.
    double v[3], u[3];
    // v is n × uvec, and u is v × n, the old uvec projected into the plane. With n = (0, 0, 1) and
    // uvec = (1, 0, 0.01) this gives v = (0, 1, 0) and u = (1, 0, 0), a unit frame with u × v = n.
    // The old vvec does not enter.
    if (unit_cross_product(n, p->uvec, v, 1e-6) != 0) return -1;
    if (unit_cross_product(v, n, u, 1e-6) != 0) return -1;
    const double old[4] = {p->a, p->b, p->c, p->d};
    // The origin slides along the normal, the shortest way onto the plane: with n = (0, 0, 1), d =
    // -3 and org z = 3.004, off is 0.004 and z becomes 3.
    const double off = dot3(n, p->org) + d;
    for (int k = 0; k < 3; k++) p->org[k] -= n[k] * off;
    p->a = n[0];
    p->b = n[1];
    p->c = n[2];
    p->d = d;
    copy3(u, p->uvec);
    copy3(v, p->vvec);
    const double now[4] = {p->a, p->b, p->c, p->d};
    bool changed = false;
    for (int k = 0; k < 4; k++) changed = changed || std::fabs(now[k] - old[k]) > 1e-10;
    if (changed && fix_solid_trace) {
        print_debug_msg(" Plane %d\n", surf);
        print_debug_msg(" Plane fixes a %-.9f to %-.9f\n", old[0], now[0]);
        print_debug_msg("             b %-.9f to %-.9f\n", old[1], now[1]);
        print_debug_msg("             c %-.9f to %-.9f\n", old[2], now[2]);
        print_debug_msg("             d %-.9f to %-.9f\n", old[3], now[3]);
    }
    return 0;
}
