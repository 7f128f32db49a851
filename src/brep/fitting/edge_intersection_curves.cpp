// Edge curves on surface intersections.
#include "brep/fitting/edge_intersection_curves.h"

#include "brep/fitting/massage_fit.h"
#include "brep/fitting/plane_cone_section.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/edge_samples.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/uv_hermite_fit.h"
#include "geom/eval/base/analytic_recognition.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

template <class T> T* eic_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

int eic_type(gco_data* gco, int id) { return gco && id >= 0 && gco[id].header ? gco[id].header->type : 0; }

void eic_conic_frame(const conic* c, double* centre, double* x, double* y, double* n)
{
    // The vertex is stored in the conic's own rotated frame, so the matrix has to carry it back
    // into space to give the centre; write_section goes the other way.
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(v, &c->orient[0][0], centre, x, y, n);
}

} // namespace

// Puts a new record of another kind into a curve entry (the old one freed by its kind).
void replace_curve_record(gco_data* entry, int type, void* record)
{
    // The old kind is read from the header, so the header must still describe the old record here
    // and changes only after the release. The entry owns the new record from then on, and pointers
    // to the old one are dead.
    switch (entry->header->type) {
    case GCO_CONIC: {
        conic* c = (conic*)entry->data;
        free_conic(&c);
        break;
    }
    case GCO_STRING: {
        string* s = (string*)entry->data;
        free_string(&s);
        break;
    }
    case GCO_PCURVE: {
        pcurve* p = (pcurve*)entry->data;
        free_pcurve(&p);
        break;
    }
    default: break;
    }
    entry->data = record;
    entry->header->type = (int8_t)type;
}

namespace {

// Writes the section into the conic c: frame (u, v) about centre, half axes j, k.
int write_section(conic* c, const double* centre, double* u, double* v, double j, double k, double circle_tol)
{
    double local[3], m[9];
    if (to_local_frame(centre, u, v, local, m) != 0) return -1;
    for (int r = 0; r < 3; r++)
        for (int s = 0; s < 3; s++) c->orient[r][s] = m[3 * r + s];
    c->vertex.x = local[0];
    c->vertex.y = local[1];
    c->vertex.z = local[2];
    c->theta = 0.0;
    // Half axes within circle_tol of each other give form 'a' with radius j and hminor 0: 5 and
    // 5.00001 with a tolerance of 1e-4 make a circle.
    if (std::fabs(j - k) > circle_tol) {
        c->form = 'e';
        c->hmajor = j;
        c->hminor = k;
    } else {
        c->form = 'a';
        c->hmajor = j;
        c->hminor = 0.0;
    }
    return 0;
}

// Whole turns nearest to delta, in radians: 6.5 / 6.283 rounds to 1 and gives 6.283, while 3 gives
// 0.
double nearest_turns(double delta) { return std::round(delta / TWO_PI) * TWO_PI; }

// Re-anchors the conic's angles on the edge's vertices after its frame changed. srev_case:
// failures keep the widened range (srev) or restore the old angles (tcyl).
int reanchor_angles(gco_data* gco, conic* c, double s0, double e0, bool turned, bool srev_case, const edge* er)
{
    // Widens the range evenly on both sides to exactly one full turn, so that vertices beyond the
    // old arc's ends still lie within it: 0 to PI becomes -PI/2 to 3 PI/2.
    const double h = (s0 + TWO_PI - e0) / 2;
    c->start_angle = s0 - h;
    c->end_angle = e0 + h;
    const vertex* v0 = eic_record<vertex>(gco, er->vertid[0], GCO_VERTEX);
    const vertex* v1 = eic_record<vertex>(gco, er->vertid[1], GCO_VERTEX);
    double foot[3], a1 = 0, a2 = 0, dist;
    if (v0 && invert_point_on_conic(c, v0->org, foot, &a1, &dist) == 0) {
        double start = a1;
        // The foot's angle is fixed only up to whole turns. An unturned frame keeps the old
        // winding: with s0 = 7 and a foot at 0.7, one turn is added and the start becomes 6.983.
        if (!turned && std::fabs(s0 - a1) > PI) start += nearest_turns(s0 - a1);
        c->start_angle = start;
    } else if (!srev_case) {
        c->start_angle = s0;
    }
    // In a turned frame the old angles say nothing about the new ones, so the range spans just
    // under a turn from the new start before the second vertex is inverted.
    if (turned) c->end_angle = c->start_angle + 1.999 * PI;
    if (v1 && invert_point_on_conic(c, v1->org, foot, &a2, &dist) == 0) {
        double end = a2;
        if (!turned && std::fabs(e0 - a2) > PI) end += nearest_turns(e0 - a2);
        // The end must lie after the start; coinciding vertices give a full turn rather than an
        // empty arc. In the tcyl case surplus turns are then taken off: a sweep of 7 becomes
        // 0.717.
        if (end < c->start_angle + 1e-6) end += TWO_PI;
        if (!srev_case && end - c->start_angle > TWO_PI) end -= TWO_PI * std::trunc((end - c->start_angle - 0.001) / TWO_PI);
        c->end_angle = end;
    } else if (!srev_case) {
        c->end_angle = e0;
    }
    return 0;
}

} // namespace

// Walks along one iso line of the surface (u kept for direction 1, v kept otherwise) to where it
// meets the curve: a pass takes the iso line's tangent at the current foot, crosses it with the
// curve and starts again from the crossing.
int move_vertex_onto_surface_curve(void* curve, int curve_type, gco_data* gco, int surf, int direction, double* uv,
                                   double* point, double tol, double* param)
{
    const int keep = direction == 1 ? 0 : 1;
    const double kept = uv[keep];
    for (int pass = 0; pass < 5; pass++) {
        double ev[9];
        if (invert_point_on_gco_surface(point, gco, surf, 0.01 * tol, 1, 1, ev, uv) != 0) return -1;
        // The inversion can change both parameters; putting the kept one back holds the point on
        // its iso line.
        uv[keep] = kept;
        double sd[9];
        if (eval_surface_point_derivs(gco, surf, 1, uv, sd) != 0) return -1;
        const double* dir = direction == 1 ? sd + 6 : sd + 3;
        double x[3] = {sd[0], sd[1], sd[2]};
        if (intersect_line_with_curve_step(curve, curve_type, sd, dir, x, tol, param) != 0) return -1;
        const double moved = sq_dist3(x, point);
        copy3(x, point);
        if (moved < tol * tol) return 0;
    }
    return 0;
}

int replace_edge_curve_by_iso(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    (void)vertices;
    const edge* er = eic_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    const int surf = ed.surf_id[0];
    double ends[6];
    pcurve* uvc = nullptr;
    if (make_edge_uv_curve(gco, surf, er->curvid, 1, ends, &uvc) != 0 || !uvc) return -1;
    // More than two points mean that the edge is no straight line in parameter space, so no iso
    // curve can stand in for it.
    if (uvc->npoints > 2) {
        free_pcurve(&uvc);
        return -1;
    }
    const double ua = uvc->points[0][0] + uvc->origin[0], va = uvc->points[0][1] + uvc->origin[1];
    const double ub = uvc->points[uvc->npoints - 1][0] + uvc->origin[0], vb = uvc->points[uvc->npoints - 1][1] + uvc->origin[1];
    free_pcurve(&uvc);
    int direction = 0;
    double iso = 0, uv[2][2];
    // One parameter must change more than ten times as much as the other. Ends (0.50, 0) and
    // (0.52, 1) differ by 0.02 and 1, so u is taken as constant at the mean, 0.51.
    if (std::fabs(va - vb) > 10 * std::fabs(ua - ub)) {
        direction = 1;
        iso = 0.5 * (ua + ub);
        uv[0][0] = iso, uv[0][1] = va, uv[1][0] = iso, uv[1][1] = vb;
    } else if (std::fabs(ua - ub) > 10 * std::fabs(va - vb)) {
        direction = 2;
        iso = 0.5 * (va + vb);
        uv[0][0] = ua, uv[0][1] = iso, uv[1][0] = ub, uv[1][1] = iso;
    } else {
        return -1;
    }
    for (int k = 0; k < 2; k++) {
        vertex* v = eic_record<vertex>(gco, er->vertid[k], GCO_VERTEX);
        double p[3];
        if (!v || eval_gco_surface_points(gco, surf, 1, uv[k], p) != 0) return -1;
        if (dist3(p, v->org) <= tol) continue;
        // The vertex may move only when exactly two curves meet there: it then slides along the
        // other edge's curve and stays on it. With more curves one crossing could not keep them
        // all connected.
        if (v->ncurves != 2) return -1;
        const int other_edge = v->edgelist[0] == ed.edge_id ? v->edgelist[1] : v->edgelist[0];
        const edge* oe = eic_record<edge>(gco, other_edge, GCO_EDGE);
        if (!oe) return -1;
        const int ot = eic_type(gco, oe->curvid);
        double param = 0;
        if (move_vertex_onto_surface_curve(gco[oe->curvid].data, ot, gco, surf, direction, uv[k], p, 1e-8, &param) != 0)
            return -1;
        double q[3];
        if (eval_gco_surface_points(gco, surf, 1, uv[k], q) != 0) return -1;
        copy3(q, v->org);
    }
    int kind = 0;
    void* iso_curve = nullptr;
    if (get_surface_iso_curve(gco, surf, direction, iso, 0, &kind, &iso_curve) != 0 || !iso_curve) return -1;
    replace_curve_record(&gco[er->curvid], kind, iso_curve);
    const int free_index = direction == 1 ? 1 : 0;
    const double a = uv[0][free_index], b = uv[1][free_index];
    // The extents are given in ascending order, so a decreasing run is set up forwards and then
    // reversed to lead from the first vertex to the second.
    const int r = set_gco_curve_extents(gco, er->curvid, std::min(a, b), std::max(a, b));
    if (r == 0 && a > b) reverse_gco_curve(&gco[er->curvid]);
    return r;
}

int recalc_plane_srev_edge_conic(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    (void)vertices;
    const edge* er = eic_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    int pl_id = ed.surf_id[0], sr_id = ed.surf_id[1];
    if (eic_type(gco, pl_id) != GCO_PLANE) std::swap(pl_id, sr_id);
    const plane* pl = eic_record<plane>(gco, pl_id, GCO_PLANE);
    const srevolution* s = eic_record<srevolution>(gco, sr_id, GCO_SREVOLUTION);
    conic* c = eic_record<conic>(gco, er->curvid, GCO_CONIC);
    if (!pl || !s || !c || !s->generator || s->generator->curve_type != GCO_STRING) return -1;
    void* record = nullptr;
    int type = 0, sense = 0;
    if (srev_to_analytic_surface(s, 5e-5, &record, &type, &sense) != 0 || !record) return -1;
    double a[3], d[3], r0 = 0, half = 0;
    if (type == GCO_CYLINDER) {
        // The recognised record is only a carrier: axis point, direction, radius and opening angle
        // are copied out before its release. A cylinder leaves half at 0.
        cylinder* cy = (cylinder*)record;
        copy3(cy->point, a), copy3(cy->axis, d), r0 = cy->radius;
        free_cylinder(&cy);
    } else if (type == GCO_CONE) {
        cone* co = (cone*)record;
        copy3(co->point, a), copy3(co->axis, d), r0 = co->radius, half = co->cone_angle;
        free_cone(&co);
    } else {
        if (type == GCO_SPHERE) {
            sphere* sp = (sphere*)record;
            free_sphere(&sp);
        } else if (type == GCO_TORUS) {
            torus* to = (torus*)record;
            free_torus(&to);
        }
        return -1;
    }
    double centre0[3], cx[3], cy[3], cn[3], n[3];
    eic_conic_frame(c, centre0, cx, cy, cn);
    if (unit_cross_product(pl->uvec, pl->vvec, n, tol) != 0) return -1;
    // n is turned to the side of the old conic's normal, so that the section is described in the
    // sense in which the old angles grow.
    if (dot3(n, cn) < 0)
        for (int k = 0; k < 3; k++) n[k] = -n[k];
    // The cone's axis turned with its opening angle so that both describe the same cone.
    if (dot3(d, cn) < 0) {
        for (int k = 0; k < 3; k++) d[k] = -d[k];
        half = -half;
    }
    double centre[3], u[3], v[3], j = 0, kk = 0;
    double pdir[3];
    cross_product(d, n, pdir);
    const int res = plane_cone_section(a, d, r0, half, n, pl->org, cx, pl->vvec, cy, tol, centre, u, v, &j, &kk);
    if (res == 1) return 0;
    if (res != 0) return -1;
    // With the plane square to the axis the cross product vanishes, and the old x axis serves as
    // the direction instead.
    if (normalise_vector(pdir) != 0) copy3(cx, pdir);
    if (dot3(pdir, cy) < 0)
        for (int k = 0; k < 3; k++) pdir[k] = -pdir[k];
    // A cosine below 0.99, more than about 8 degrees off the old y axis, counts as turned; whole
    // turns are then no longer matched to the old angles.
    const bool turned = std::fabs(std::fabs(dot3(pdir, cy)) - 1.0) > 0.01;
    const double s0 = c->start_angle, e0 = c->end_angle;
    if (write_section(c, centre, u, v, j, kk, tol) != 0) return -1;
    return reanchor_angles(gco, c, s0, e0, turned, true, er);
}

int recalc_plane_tcyl_edge_conic(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    (void)vertices;
    const edge* er = eic_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    int pl_id = ed.surf_id[0], tc_id = ed.surf_id[1];
    if (eic_type(gco, pl_id) != GCO_PLANE) std::swap(pl_id, tc_id);
    const plane* pl = eic_record<plane>(gco, pl_id, GCO_PLANE);
    const tcylinder* t = eic_record<tcylinder>(gco, tc_id, GCO_TCYLINDER);
    if (!pl || !t || !t->generator || t->generator->curve_type != GCO_CONIC) return -1;
    const conic* arc = (const conic*)t->generator->curve;
    if (arc->form != 'a' || !t->directrix || t->directrix->curve_type != GCO_STRING) return -1;
    const string* dir = (const string*)t->directrix->curve;
    if (dir->nsections < 1 || dir->sections[0].npoints < 2) return -1;
    double a[3], ax[3], ay[3], an[3], d[3];
    eic_conic_frame(arc, a, ax, ay, an);
    // The arc's centre is moved by the directrix's first point, which gives a point on the
    // cylinder's axis.
    for (int k = 0; k < 3; k++) a[k] += dir->sections[0].points[0][k];
    subtract_points(dir->sections[0].points[1], dir->sections[0].points[0], d);
    if (normalise_vector(d) != 0 || normalise_vector(an) != 0) copy3(an, d);
    // The surface is a circular cylinder only when the extrusion runs along the arc's normal; a
    // slanted one is refused.
    if (std::fabs(std::fabs(dot3(d, an)) - 1.0) > tol) return -1;
    const int ctype = eic_type(gco, er->curvid);
    conic* c = nullptr;
    conic* recognised = nullptr;
    if (ctype == GCO_CONIC) {
        c = (conic*)gco[er->curvid].data;
    } else if (ctype == GCO_PCURVE) {
        // The recognised arc is a separate record, and the entity keeps its pcurve until the arc's
        // angles are set. The failure exits below therefore release the arc; with an original
        // conic the pointer stays null.
        if (convert_pcurve_to_arc((const pcurve*)gco[er->curvid].data, 0.01, &recognised) != 0 || !recognised) return -1;
        c = recognised;
    } else {
        return -1;
    }
    if (fix_solid_trace) {
        print_debug_msg("Original curve id %d", er->curvid);
        print_edge_curve_debug(gco, er->curvid);
    }
    double n[3];
    if (unit_cross_product(pl->uvec, pl->vvec, n, tol) != 0) {
        free_conic(&recognised);
        return -1;
    }
    if (dot3(n, d) < 0)
        for (int k = 0; k < 3; k++) n[k] = -n[k];
    double centre[3], u[3], v[3], j = 0, kk = 0, pdir[3];
    // The opening angle 0 makes the section that of a cylinder with the arc's radius.
    const int res = plane_cone_section(a, d, arc->hmajor, 0.0, n, pl->org, ax, pl->vvec, ay, tol, centre, u, v, &j, &kk);
    if (res != 0) {
        free_conic(&recognised);
        return res == 1 ? 0 : -1;
    }
    cross_product(d, n, pdir);
    if (normalise_vector(pdir) != 0) copy3(ax, pdir);
    if (dot3(pdir, ay) < 0)
        for (int k = 0; k < 3; k++) pdir[k] = -pdir[k];
    double c0[3], cxx[3], cyy[3], cnn[3];
    eic_conic_frame(c, c0, cxx, cyy, cnn);
    const bool circle = std::fabs(j - kk) <= tol;
    if (circle) {
        // A circle has no axes of its own, so the old x direction is kept, projected into the new
        // plane: v is n x old x, then u is v x n. The second product needs the new v, so the order
        // matters.
        if (dot3(n, cnn) < 0)
            for (int k = 0; k < 3; k++) n[k] = -n[k];
        double nv[3], nu[3];
        if (unit_cross_product(n, cxx, nv, 1e-12) == 0) copy3(nv, v);
        if (unit_cross_product(v, n, nu, 1e-12) == 0) copy3(nu, u);
    } else if (dot3(n, cnn) < 0) {
        // Reversing u alone flips the frame's normal u x v, which lets the ellipse run in the old
        // conic's sense.
        for (int k = 0; k < 3; k++) u[k] = -u[k];
    }
    const bool turned = !circle && std::fabs(std::fabs(dot3(pdir, ay)) - 1.0) > 0.01;
    const double s0 = c->start_angle, e0 = c->end_angle;
    if (write_section(c, centre, u, v, j, kk, tol) != 0) {
        free_conic(&recognised);
        return -1;
    }
    reanchor_angles(gco, c, s0, e0, turned, false, er);
    if (recognised) replace_curve_record(&gco[er->curvid], GCO_CONIC, recognised);
    if (fix_solid_trace) {
        print_debug_msg("Recalculated conic");
        print_edge_curve_debug(gco, er->curvid);
    }
    return 0;
}

int curve_tangent_near(gco_data* gco, int id, const double* p, double* tangent)
{
    double foot[3], t = 0, dist = 0, d[6];
    if (invert_point_on_gco_curve(gco, id, p, foot, &t, &dist) != 0) return -1;
    if (eval_gco_curve_derivs(gco, id, 1, &t, 0, d) != 0) return -1;
    copy3(d + 3, tangent);
    return 0;
}

int turn_edge_curve_into_pcurve(gco_data* gco, int curve)
{
    const int ctype = eic_type(gco, curve);
    if (ctype == GCO_PCURVE) return 0;
    if (ctype != GCO_CONIC && ctype != GCO_STRING) return -1;
    pcurve* pc = nullptr;
    const int r = ctype == GCO_CONIC ? convert_conic_to_pcurve((const conic*)gco[curve].data, &pc)
                                     : convert_string_to_pcurve((const string*)gco[curve].data, &pc);
    if (r != 0 || !pc) return -1;
    // The entity is converted in place: pointers to its former conic or string record must not be
    // used after this.
    replace_curve_record(&gco[curve], GCO_PCURVE, pc);
    return 0;
}

int pcurve_fit_arrays(const pcurve* pc, std::vector<double>& points, std::vector<double>& weights,
                      std::vector<double>& knots)
{
    const int n = pc->npoints;
    points.assign((size_t)n * 3, 0.0);
    weights.assign((size_t)n, 1.0);
    knots.assign(pc->knots, pc->knots + n + pc->degree - 1);
    int rational = 0;
    for (int i = 0; i < n; i++) {
        // The fit works on absolute points, so the origin is added back. Weights count as rational
        // only when they differ: a curve with weight 2 throughout gives 0.
        for (int k = 0; k < 3; k++) points[3 * (size_t)i + k] = pc->points[i][k] + pc->origin[k];
        weights[i] = pc->points[i][3];
        if (std::fabs(weights[i] - weights[0]) > 1e-7) rational = 1;
    }
    return rational;
}

int fix_edge_curve_to_intersection(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    const edge* er = eic_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    const int curve = er->curvid;
    const int t0 = eic_type(gco, ed.surf_id[0]), t1 = eic_type(gco, ed.surf_id[1]);
    if (eic_type(gco, curve) == GCO_CONIC && (t0 == GCO_PLANE || t1 == GCO_PLANE)) {
        // One of the two types is the plane's, so the smaller code can name the other surface. A
        // zero from either recalculation, even with the conic left unchanged, ends the work;
        // otherwise the general fit follows.
        const int smaller = std::min(t0, t1);
        if (smaller == GCO_TCYLINDER && recalc_plane_tcyl_edge_conic(gco, tol, ed, vertices) == 0) return 0;
        if (smaller == GCO_SREVOLUTION && recalc_plane_srev_edge_conic(gco, tol, ed, vertices) == 0) return 0;
    }
    if (turn_edge_curve_into_pcurve(gco, curve) != 0) return -1;
    int result = -1;
    // A pass that finds the edge's range pins the ends and is the last one. Without a range the
    // whole curve is fitted first, and the second pass tries again to get the range from the
    // fitted curve.
    for (int pass = 0; pass < 2; pass++) {
        pcurve* pc = (pcurve*)gco[curve].data;
        double range[2];
        bool pin = false;
        if (compute_edge_curve_length(gco, ed.edge_id, range) == 0 && range[1] > range[0]) {
            double s = 0, e = 0;
            get_pcurve_extents(pc, &s, &e);
            if (range[0] < e && range[1] > s) {
                pc->extents[0] = range[0];
                pc->extents[1] = range[1];
                pc->trim = 1;
                pin = true;
            }
        }
        // Trimming gets the pointer's address and may hand back another record, so the entity is
        // updated, and the point count is read only afterwards.
        if (trim_pcurve_to_range(&pc) != 0) return -1;
        gco[curve].data = pc;
        const int n = pc->npoints;
        std::vector<double> pts, w, knots;
        const int rational = pcurve_fit_arrays(pc, pts, w, knots);
        // The first and last points go onto the vertices before the fit, so that it starts from
        // ends that agree with the edge's vertices.
        if (pin) {
            const vertex* v0 = eic_record<vertex>(gco, er->vertid[0], GCO_VERTEX);
            const vertex* v1 = eic_record<vertex>(gco, er->vertid[1], GCO_VERTEX);
            if (v0) copy3(v0->org, &pts[0]);
            if (v1) copy3(v1->org, &pts[3 * (size_t)(n - 1)]);
        }
        result = massage_pcurve_to_intersection(gco, ed.surf_id[0], ed.surf_id[1], pc, tol, n, pc->degree, knots.data(),
                                                pts.data(), w.data(), rational, 0);
        if (pc->aux) free_pcurve_aux(&pc->aux);
        if (pin) break;
    }
    return result;
}
