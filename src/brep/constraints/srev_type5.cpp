// Surface-of-revolution type 5: S lying on a flat neighbour (a plane, or a tabulated cylinder
// with a straight generator) along a meridian, as a cylinder or cone on a table, or standing on
// it along the circle of an arc generator; two such neighbours at once (two planes, or a plane
// and an arc cylinder); the contact-line and contact-circle edge re-fixes and the echoes.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/plane_refixes.h"
#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/analytic_recognition.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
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

const double st5_two_pi = 6.283185307179586;

// Gives 0 for a negative id or a slot lacking header or data, which matches none of the types
// tested below.
int st5_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

// The flat neighbour's plane: a point and the unit normal. 0; 1 a tabulated cylinder whose
// generator is not a string (*gtype its kind); 2 a tabulated cylinder that gives no plane; 3
// another surface kind.
int st5_flat(gco_data* gco, int id, double* o, double* n, int* gtype)
{
    *gtype = 0;
    const int type = st5_type(gco, id);
    if (type == GCO_PLANE) {
        const plane* p = (const plane*)gco[id].data;
        copy3(p->org, o);
        // Fails when uvec and vvec are too nearly parallel to span a plane; the caller then sees
        // 2.
        return unit_cross_product(p->uvec, p->vvec, n, 1e-8) == 0 ? 0 : 2;
    }
    if (type != GCO_TCYLINDER) return 3;
    const tcylinder* t = (const tcylinder*)gco[id].data;
    *gtype = t->generator ? t->generator->curve_type : 0;
    if (*gtype != GCO_STRING) return 1;
    // The plane made from the cylinder is temporary and owned here, so its point and normal are
    // copied out before it is freed.
    void* rec = nullptr;
    if (tcyl_to_plane(t, &rec) != 0 || !rec) return 2;
    const plane* p = (const plane*)rec;
    copy3(p->org, o);
    const int r = unit_cross_product(p->uvec, p->vvec, n, 1e-8);
    free_flat_record(&rec);
    return r == 0 ? 0 : 2;
}

// n must have unit length. Its sign does not matter, because h changes sign with it: above the
// plane z = 0, the point (1, 2, 3) goes to (1, 2, 0) with either normal.
void st5_onto_plane(const double* o, const double* n, const double* p, double* out)
{
    const double h = diff_dot3(p, o, n);
    for (int k = 0; k < 3; k++) out[k] = p[k] - h * n[k];
}

// The line through the feet of a0 and a1 in the plane: point and unit direction. 0 or -1.
int st5_contact_line(const double* o, const double* n, const double* a0, const double* a1, double* p, double* d)
{
    double q[3];
    st5_onto_plane(o, n, a0, p);
    st5_onto_plane(o, n, a1, q);
    subtract_points(q, p, d);
    // Fails when the axis stands perpendicular to the plane, since both feet then fall on one
    // point and leave no direction.
    return normalise_vector(d);
}

// The generator's first section moved with the axis: each point by (1 - p) shift0 + p shift1, p
// its parameter on the new axis a0 - a1; then put back at the distance it had from the axis before
// the move, about the new axis in its own half-plane (the shear of a tilted axis would change that
// distance at second order, and S would no longer touch its neighbour). Each point keeps its own
// distance: on a cone it is not the axis ends' distance from the generator line, which is the
// radius times the cosine of the half-angle. 0 or -1.
int st5_carry_generator(string* g, const double* a0, const double* a1, const double* shift0, const double* shift1)
{
    if (g->nsections < 1) return -1;
    // a0 and a1 are the ends after the move, so the caller must write the new axis first; the old
    // one is recovered by taking the shifts off again.
    double old0[3], old1[3];
    subtract_points(a0, shift0, old0);
    subtract_points(a1, shift1, old1);
    for (int i = 0; i < g->sections[0].npoints; i++) {
        double* pt = g->sections[0].points[i];
        double foot[3], p = 0, dist = 0, radius = 0;
        // The radius is taken from the old axis and the point's old position, so it must be read
        // before the point moves. The next call overwrites foot and p, leaving p as the weight on
        // the new axis.
        project_point_to_line(old0, old1, pt, 3, foot, &p, &radius);
        project_point_to_line(a0, a1, pt, 3, foot, &p, &dist);
        // The weight blends the two end shifts: at p = 0.25, with the first end fixed and the
        // second moved by 0.2, the point moves by 0.05.
        for (int k = 0; k < 3; k++) pt[k] += (1 - p) * shift0[k] + p * shift1[k];
        // The point has moved, so its foot and distance are measured again before the radius is
        // restored.
        project_point_to_line(a0, a1, pt, 3, foot, &p, &dist);
        // A point on the axis has no radial direction, and dividing by its distance would fail, so
        // it keeps its blended position.
        if (dist > 1e-12)
            for (int k = 0; k < 3; k++) pt[k] = foot[k] + (pt[k] - foot[k]) * radius / dist;
    }
    return 0;
}

// Distance of p from the generator string.
int st5_generator_distance(const string* g, const double* p, double* e)
{
    double foot[3], t = 0;
    return invert_point_on_string(g, p, foot, &t, e);
}

// The angle on arc c of the point p, with the arc's range opened to the full turn centred on the
// side opposite its middle. 0 or -1.
int st5_angle_on_opened_arc(conic* c, const double* p, double* u)
{
    const double s0 = c->start_angle, s1 = c->end_angle;
    // m is the arc's middle plus half a turn, so the range runs half a turn to each side of the
    // middle. For an arc from 0 to 1 it is about -2.642 to 3.642, and a point just before the
    // start gets a small negative angle and not one near a full turn.
    const double m = (s0 + s1 + st5_two_pi) / 2;
    c->start_angle = m - st5_two_pi;
    c->end_angle = m;
    double foot[3], dist = 0;
    const int r = invert_point_on_conic_iter(c, p, foot, u, &dist);
    // The range is changed on the caller's own arc, so it is put back before the result is
    // returned, on failure too.
    c->start_angle = s0;
    c->end_angle = s1;
    return r;
}

// The contact point of a plane-standing arc: the arc's centre moved by its radius towards the
// plane (o, n).
void st5_contact_point(const conic* c, const double* o, const double* n, double* p)
{
    double k[3], x[3], y[3], z[3];
    conic_model_frame(c, k, x, y, z);
    // The side is chosen from the centre's height, so the step heads for the plane whichever way n
    // points. With the centre at height 3 and hmajor 3, the point lands at height 0. hmajor serves
    // as the radius, so the arc has to be circular.
    const double side = diff_dot3(k, o, n) >= 0 ? -1.0 : 1.0;
    for (int j = 0; j < 3; j++) p[j] = k[j] + side * c->hmajor * n[j];
}

// Re-fixes the edges towards neighbour with f; messages through printer; 0 or -1.
template <typename F>
int st5_refix(const face_data& fd, edge_data* edges, int srev, int neighbour, F f, int (*printer)(const char*, ...),
              bool print, const char* refix_msg, const char* location_msg,
              int (*location_printer)(const char*, ...) = nullptr)
{
    // A null printer keeps the shared routine quiet. Location messages go to location_printer if
    // one is given, otherwise to the same printer as the refix messages.
    return refix_shared_constraint_edges(fd, edges, srev, neighbour, f, print ? printer : nullptr, refix_msg,
                                         print ? (location_printer ? location_printer : printer) : nullptr,
                                         location_msg);
}

// The edges towards neighbour rebuilt as S's circle through the arc's contact point with the
// plane (o, n); word "" or "echo " names the fixer in the messages. 0 or -1.
int st5_refix_contact_circle(gco_data* gco, const face_data& fd, edge_data* edges, vertex_data* vertices, int srev,
                             int nid, conic* arc, const double* o, const double* n, const char* word)
{
    double p[3], u = 0;
    st5_contact_point(arc, o, n, p);
    if (st5_angle_on_opened_arc(arc, p, &u) != 0) {
        print_error_msg("Error in srev plane %stype5 cp iso definition\n", word);
        return -1;
    }
    const std::vector<int> list = shared_constraint_edges(fd, edges, srev, nid);
    int result = 0;
    // A failing edge does not stop the others; it only turns the result into -1.
    for (int ei : list)
        if (fix_srev_type5cp_curve(gco, srev, ei, u, edges, vertices) != 0) {
            print_error_msg("Error in refix of srev %stype5cp edge %d\n", word, edges[ei].edge_id);
            result = -1;
        }
    if (list.empty()) {
        print_error_msg("Error in location of srev %stype5cp constraint edge\n", word);
        return -1;
    }
    return result;
}

} // namespace

// l is a point on the contact line and t its unit direction. The whole refix happens in
// fix_edge_onto_line; the last argument labels this caller.
int fix_srev_type5_curve(gco_data* gco, int ei, const double* l, const double* t, edge_data* edges,
                         vertex_data* vertices)
{
    return fix_edge_onto_line(gco, ei, l, t, edges, vertices, "srev type5");
}

// Does the same work as fix_srev_type5_curve under another label, for contacts with two neighbours
// at once.
int fix_srev_2xtype5_curve(gco_data* gco, int srev, int ei, const double* l, const double* t, edge_data* edges,
                           vertex_data* vertices)
{
    (void)srev;
    return fix_edge_onto_line(gco, ei, l, t, edges, vertices, "srev 2xtype5");
}

// Rebuilds the edge as the circle that S sweeps at the generator angle u. S must already have its
// final axis and arc. The edge's curve has to be a conic, or a pcurve that can be turned into an
// arc, because the new circle takes its sense from it.
int fix_srev_type5cp_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices)
{
    const srevolution* s = srev_with_axis(gco, srev);
    const int eid = edges[ei].edge_id;
    if (!s || st5_type(gco, eid) != GCO_EDGE) return -1;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    if (!st5_type(gco, curve)) return -1;
    if (fix_solid_trace) print_debug_msg("srev type5cp curve %d fix\n", curve);
    // An edge stored as a pcurve is first replaced by an arc fitted within 0.001. If that fails,
    // the check below rejects the curve.
    if (gco[curve].header->type == GCO_PCURVE) {
        conic* arc = nullptr;
        if (convert_pcurve_to_arc((const pcurve*)gco[curve].data, .001, &arc) == 0 && arc)
            replace_curve_entity_record(gco, curve, arc, GCO_CONIC);
    }
    if (gco[curve].header->type != GCO_CONIC) {
        print_error_msg("Error - type5cp curve %d is not conic \n", curve);
        return -1;
    }
    int itype = 0;
    void* rec = nullptr;
    if (get_srevolution_iso_curve(s, 1, u, 0, &itype, &rec) != 0 || !rec || itype != GCO_CONIC) {
        free_curve_record_of_type(rec, itype);
        return -1;
    }
    conic* c = (conic*)rec;
    const conic* old = (const conic*)gco[curve].data;
    // The circle is given the old arc's sense before angles are measured on it, since reversing it
    // later would invalidate them. old points into the entity's present record and is used only
    // before that record is replaced.
    align_conic_sense(&c, old);
    // A closed circle has the same vertex at both ends, so a single pass settles it and angle[1]
    // stays 0.
    const bool closed = edges[ei].vert_index[0] == edges[ei].vert_index[1];
    double angle[2] = {0, 0};
    for (int k = 0; k < (closed ? 1 : 2); k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        vertex* v = st5_type(gco, vd.vertex_id) == GCO_VERTEX ? (vertex*)gco[vd.vertex_id].data : nullptr;
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
        double foot[3], dist = 0;
        if (!v || invert_point_on_conic_iter(c, v->org, foot, &angle[k], &dist) != 0) {
            free_conic(&c);
            print_error_msg("srev type5cp vertex shift Error\n");
            return -1;
        }
        // On a closed circle a foot this close to the zero angle is snapped to exactly 0 and
        // evaluated again, so that the vertex coincides with the point at that angle.
        if (closed && std::fabs(angle[k]) < 1e-4) {
            angle[k] = 0;
            eval_conic_points(c, 1, &angle[k], 0, foot);
        }
        if (fix_solid_trace) {
            print_debug_msg("srev type5cp vertex %d shift ", vd.vertex_id);
            for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", foot[j] - v->org[j]);
            print_continue_msg(" \n");
        }
        // The vertex goes to its foot even when another curve holds it already; that case is only
        // traced. The hold is then recorded for this curve and this end.
        copy3(foot, v->org);
        vd.ctype = 1;
        vd.fix_ref1 = curve;
        vd.fix_end1 = k;
    }
    // The circle is handed over here and not freed afterwards, unlike on the error exit in the
    // loop.
    finish_circle_refix(gco, curve, c, angle[0], angle[1], closed, "srev type5cp");
    return 0;
}

// Moves S until it touches the flat neighbour along a line: the axis first, then the generator
// with it, then the shared edges onto the contact line. An arc generator goes to fix_srev_type5cp,
// and other generators that are not strings are refused.
int fix_srev_type5(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    if (!s) return -1;
    double o[3], n[3];
    int gtype = 0;
    const int flat = st5_flat(gco, nid, o, n, &gtype);
    if (flat == 1) {
        if (fix_solid_trace) print_debug_msg("srev-tcyl type 5 fix required for curve type %d\n", gtype);
        return -1;
    }
    if (flat == 2) {
        if (fix_solid_trace) print_debug_msg("Error in srev-tcyl type 5 fix tcyl\n");
        return -1;
    }
    if (flat == 3) {
        print_error_msg("Error - missing srev type 5 solution required for surface type %d\n", st5_type(gco, nid));
        return -1;
    }
    if (s->generator->curve_type == GCO_CONIC) return fix_srev_type5cp(gco, row, sets, srev, ci, faces, edges, vertices);
    if (s->generator->curve_type != GCO_STRING) {
        if (fix_solid_trace) print_debug_msg("srev-plane type 5 fix required for curve type %d\n", s->generator->curve_type);
        return -1;
    }
    string* g = (string*)s->generator->curve;
    double(*ax)[3] = s->axis->sections[0].points;
    // e is the perpendicular distance from an axis end to the generator line, and so the height
    // that end needs above the plane. On a cone of half-angle 30 degrees with radius 2 at that end
    // it is about 1.732, not 2. It must be measured before the axis moves.
    double e[2], feet[2][3], now[2][3], shift[2][3];
    for (int k = 0; k < 2; k++)
        if (st5_generator_distance(g, ax[k], &e[k]) != 0) return -1;
    // The side is decided at the first end and used for both, so the moved axis cannot end up
    // crossing the plane.
    const double side = diff_dot3(ax[0], o, n) >= 0 ? 1.0 : -1.0;
    for (int k = 0; k < 2; k++) {
        // The ends move only along the normal, so these feet are also the feet of the moved axis
        // and can serve for the contact line below.
        st5_onto_plane(o, n, ax[k], feet[k]);
        for (int j = 0; j < 3; j++) {
            now[k][j] = feet[k][j] + side * e[k] * n[j];
            shift[k][j] = now[k][j] - ax[k][j];
        }
    }
    if (fix_solid_trace) {
        print_debug_msg("String axis shift:-\n");
        for (int j = 0; j < 3; j++) print_continue_msg("a %-.8f  b %-.8f : ", shift[0][j], shift[1][j]);
        print_continue_msg(" \n");
    }
    // The new ends must be in place before the generator is carried, because st5_carry_generator
    // takes them as the moved axis.
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    if (st5_carry_generator(g, ax[0], ax[1], shift[0], shift[1]) != 0) return -1;
    // Dropped once axis and generator are both final, so that nothing kept from the old shape is
    // used when the edges are rebuilt.
    free_srevolution_aux(&s->aux);
    double lp[3], ld[3];
    // The contact line is the projection of the axis onto the plane.
    copy3(feet[0], lp);
    subtract_points(feet[1], feet[0], ld);
    if (normalise_vector(ld) != 0) return -1;
    return st5_refix(
        faces[row], edges, srev, nid, [&](int ei) { return fix_srev_type5_curve(gco, ei, lp, ld, edges, vertices); },
        print_error_msg, true, "Error in refix of srev type5 edge %d\n", "Error in location of srev type5 constraint edge\n",
        print_debug_msg);
}

// Stands S upright on the plane: the axis is turned along the normal, the arc's plane is turned to
// contain that direction, and the arc is moved until it touches. The contact circle is rebuilt
// last, from the corrected surface.
int fix_srev_type5cp(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                     edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    if (!s) return -1;
    double o[3], n[3];
    int gtype = 0;
    if (st5_flat(gco, nid, o, n, &gtype) != 0) {
        print_error_msg("Error - srev type 5 cp plane not found\n");
        return -1;
    }
    if (s->generator->curve_type != GCO_CONIC) {
        print_error_msg("Error srev-plane type 5 cp conic not found\n");
        return -1;
    }
    double(*ax)[3] = s->axis->sections[0].points;
    double ad[3];
    subtract_points(ax[1], ax[0], ad);
    // The normal is made to agree with the axis, so the new second end stays on the same side of
    // the first.
    if (dot3(ad, n) < 0)
        for (int k = 0; k < 3; k++) n[k] = -n[k];
    double a1[3];
    const double along = dot3(ad, n);
    // The first end stays and the second goes straight above it. An axis from (0, 0, 0) to (0.1,
    // 0, 10) over a plane with normal z ends at (0, 0, 10).
    for (int k = 0; k < 3; k++) a1[k] = ax[0][k] + along * n[k];
    if (fix_solid_trace) print_debug_msg("srev type5 cp original axis point %-.8f %-.8f %-.8f\n", ax[1][0], ax[1][1], ax[1][2]);
    copy3(a1, ax[1]);
    if (fix_solid_trace) print_debug_msg("srev type5 cp modded axis point %-.8f %-.8f %-.8f\n", ax[1][0], ax[1][1], ax[1][2]);
    conic* arc = (conic*)s->generator->curve;
    double k[3], x[3], y[3], z[3], w[3];
    conic_model_frame(arc, k, x, y, z);
    // The first two products strip from z its part along n, so the arc's plane contains the axis
    // direction. The last two strip from x its part along the new z, leaving a right-handed frame
    // as near the old one as possible. z has to be settled first. A z parallel to n makes the
    // first product fail.
    if (unit_cross_product(n, z, w, 1e-8) != 0 || unit_cross_product(w, n, z, 1e-8) != 0 ||
        unit_cross_product(z, x, y, 1e-8) != 0 || unit_cross_product(y, z, x, 1e-8) != 0) {
        print_error_msg("Error in srev type 5 cp vector correction\n");
        return -1;
    }
    const double h = diff_dot3(k, o, n);
    // The centre needs to stand one radius from the plane on the side where it is already. With
    // radius 3, a height of 2.9 moves it by 0.1 along n, and a height of -3.2 by 0.2.
    const double want = h >= 0 ? arc->hmajor : -arc->hmajor;
    double c[3];
    for (int j = 0; j < 3; j++) c[j] = k[j] + (want - h) * n[j];
    if (fix_solid_trace) {
        print_debug_msg("srev type5 cp original conic\n");
        print_gco_conic(arc);
    }
    if (place_conic_frame(arc, c, x, y) != 0) return -1;
    free_srevolution_aux(&s->aux);
    if (fix_solid_trace) {
        print_debug_msg("srev type5 cp modded conic\n");
        print_gco_conic(arc);
    }
    // n may have been flipped above, but the contact point does not depend on its sign. The arc
    // passed on is the one just placed.
    return st5_refix_contact_circle(gco, faces[row], edges, vertices, srev, nid, arc, o, n, "");
}

// Puts S in contact with two neighbours at once. Two planes are solved here; a plane with an arc
// cylinder goes to fix_srev_2xtype5_b, and two arc cylinders are refused. list holds the positions
// of the two constraints in this row.
int fix_srev_2xtype5(gco_data* gco, int row, face_constraint_set* sets, int srev, const int* list, face_data* faces,
                     edge_data* edges, vertex_data* vertices)
{
    srevolution* s = srev_with_axis(gco, srev);
    if (!s) return -1;
    int ids[2], kinds[2];   // 0 a plane, 1 an arc cylinder
    double o[2][3], n[2][3];
    for (int i = 0; i < 2; i++) {
        ids[i] = sets[row].constraints[list[i]].surf_gco_id;
        int gtype = 0;
        const int flat = st5_flat(gco, ids[i], o[i], n[i], &gtype);
        if (flat == 0) {
            kinds[i] = 0;
        } else if (flat == 1 && gtype == GCO_CONIC &&
                   ((const conic*)((const tcylinder*)gco[ids[i]].data)->generator->curve)->form == 'a') {
            kinds[i] = 1;
        } else {
            if (fix_solid_trace) print_info_msg("2xtype5 for unsupported surface types required\n");
            return -1;
        }
    }
    if (kinds[0] == 1 && kinds[1] == 1) {
        if (fix_solid_trace) print_info_msg("2xtype5 for unsupported tcyl types required\n");
        return -1;
    }
    // This comes before the generator check because the mixed case also accepts a pcurve generator
    // that is straight.
    if (kinds[0] != kinds[1]) return fix_srev_2xtype5_b(gco, row, sets, srev, list, faces, edges, vertices);
    if (s->generator->curve_type != GCO_STRING) {
        if (fix_solid_trace)
            print_info_msg("srev-plane 2xtype 5 fix required for curve type %d\n", s->generator->curve_type);
        return -1;
    }
    string* g = (string*)s->generator->curve;
    double(*ax)[3] = s->axis->sections[0].points;
    double shift[2][3], radii[2];
    // Each axis end is solved by itself: it must stand at distance e from both planes, on the
    // sides where it is now. The shift is a mix of the two normals, so nothing moves along the
    // line where the planes meet.
    for (int k = 0; k < 2; k++) {
        double& e = radii[k];
        if (st5_generator_distance(g, ax[k], &e) != 0) return -1;
        const double h1 = diff_dot3(ax[k], o[0], n[0]), h2 = diff_dot3(ax[k], o[1], n[1]);
        const double s1 = h1 >= 0 ? 1 : -1, s2 = h2 >= 0 ? 1 : -1;
        // c is the cosine between the normals once both are turned towards the axis end.
        double c = s1 * s2 * dot3(n[0], n[1]);
        if (c > 1) c = 1;
        // 1 - c * c is the squared sine of the angle between the planes and the divisor below;
        // under 1e-6, about 0.001 radian, the planes count as parallel.
        if (1 - c * c < 1e-6) {
            if (fix_solid_trace) print_info_msg("srev 2xtype5 parallel planes required\n");
            return -1;
        }
        // These solve two equations, one for each height. For perpendicular planes c is 0; with e
        // 2, h1 1.9 and h2 -2.3, x1 is 0.1 and x2 is 0.3, which brings the heights to 2 and -2.
        const double x1 = s1 * (e - s1 * h1 - c * (e - s2 * h2)) / (1 - c * c);
        const double x2 = s2 * (e - s2 * h2 - c * (e - s1 * h1)) / (1 - c * c);
        for (int j = 0; j < 3; j++) shift[k][j] = x1 * n[0][j] + x2 * n[1][j];
    }
    if (fix_solid_trace) {
        print_info_msg("srev 2xtype5 string axis shift:- ");
        for (int k = 0; k < 2; k++)
            for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", shift[k][j]);
        print_continue_msg(" \n");
    }
    // The axis is moved first, as st5_carry_generator expects the new ends together with their
    // shifts.
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++) ax[k][j] += shift[k][j];
    if (st5_carry_generator(g, ax[0], ax[1], shift[0], shift[1]) != 0) return -1;
    free_srevolution_aux(&s->aux);
    int result = 0;
    for (int i = 0; i < 2; i++) {
        double lp[3], ld[3];
        if (st5_contact_line(o[i], n[i], ax[0], ax[1], lp, ld) != 0) return -1;
        // A failed refix on one plane still lets the other plane's edges be done; the result then
        // reports -1.
        if (st5_refix(
                faces[row], edges, srev, ids[i],
                [&](int ei) { return fix_srev_2xtype5_curve(gco, srev, ei, lp, ld, edges, vertices); }, print_info_msg,
                fix_solid_trace != 0, "Error in refix of srev 2xtype5 edge %d\n",
                "Error in location of srev 2xtype5 constraint edge\n") != 0)
            result = -1;
    }
    return result;
}

// Solves contact with a plane P and an arc cylinder K. The contact line on K is fixed by the angle
// stored in its constraint, and S's axis is placed so that its distances to that line and to P are
// equal. The caller must have checked that the other neighbour is an arc cylinder, as its
// generator is cast to a conic unchecked.
int fix_srev_2xtype5_b(gco_data* gco, int row, face_constraint_set* sets, int srev, const int* list, face_data* faces,
                       edge_data* edges, vertex_data* vertices)
{
    srevolution* s = srev_with_axis(gco, srev);
    if (!s) return -1;
    int pi = -1, ki = -1;
    double o[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    for (int i = 0; i < 2; i++) {
        int gtype = 0;
        double oo[3], nn[3];
        // A neighbour that gives no plane is taken to be K. If both or neither give one, an index
        // stays at -1 and the function stops below.
        if (st5_flat(gco, sets[row].constraints[list[i]].surf_gco_id, oo, nn, &gtype) == 0) {
            pi = i;
            copy3(oo, o);
            copy3(nn, n);
        } else {
            ki = i;
        }
    }
    if (pi < 0 || ki < 0) return -1;
    // A pcurve that is straight within 1e-5 is replaced for good by a string, as the code below
    // rewrites end points. The old record is freed only after the conversion has succeeded.
    if (s->generator->curve_type == GCO_PCURVE) {
        string* line = nullptr;
        if (convert_pcurve_to_line((const pcurve*)s->generator->curve, 1e-5, &line) != 0 || !line) return -1;
        pcurve* old = (pcurve*)s->generator->curve;
        free_pcurve(&old);
        s->generator->curve = line;
        s->generator->curve_type = GCO_STRING;
    }
    if (s->generator->curve_type != GCO_STRING) return -1;
    string* g = (string*)s->generator->curve;
    if (g->nsections < 1 || g->sections[0].npoints < 2) return -1;
    const surface_constraint& kc = sets[row].constraints[list[ki]];
    const tcylinder* kt = (const tcylinder*)gco[kc.surf_gco_id].data;
    const conic* karc = (const conic*)kt->generator->curve;
    double kcentre[3], kx[3], ky[3], kn[3], kd[3], s0 = 0, s1 = 0;
    conic_model_frame(karc, kcentre, kx, ky, kn);
    if (get_tcylinder_direction(kt, kd, &s0, &s1) != 0) return -1;
    double cdir[3];
    // The direction from K's axis to its contact line: value2 is an angle in the frame of K's arc,
    // so 0 gives kx and a quarter turn gives ky.
    for (int j = 0; j < 3; j++) cdir[j] = std::cos(kc.value2) * kx[j] + std::sin(kc.value2) * ky[j];
    double(*ax)[3] = s->axis->sections[0].points;
    double old_axis[2][3], now[2][3], q[2][3], total = 0;
    for (int k = 0; k < 2; k++) {
        // The old ends are kept because the generator's stations and radial directions are
        // measured about them after the axis has been overwritten.
        copy3(ax[k], old_axis[k]);
        double f[3];
        const double t = diff_dot3(ax[k], kcentre, kd);
        for (int j = 0; j < 3; j++) {
            f[j] = kcentre[j] + t * kd[j];
            // q is the point on K's contact line level with this axis end, measured along K's
            // direction.
            q[k][j] = f[j] + karc->hmajor * cdir[j];
        }
        const double hp = diff_dot3(q[k], o, n);
        // sp is the side of P on which q lies. sq is 1 when the axis end lies beyond q, outside K,
        // and -1 when it lies on the inner side.
        const double sp = hp >= 0 ? 1 : -1, sq = diff_dot3(ax[k], q[k], cdir) >= 0 ? 1 : -1;
        // The new end sits at distance r from q along cdir and must also stand at height r over P,
        // so r = sp * hp / denom. With hp 4, both signs 1 and a dot product of -0.6, denom is 1.6
        // and r is 2.5; the height is then 4 - 1.5 = 2.5. A zero denom means the height grows as
        // fast as r, and no r satisfies both.
        const double denom = 1 - sq * sp * dot3(n, cdir);
        if (std::fabs(denom) < 1e-12) return -1;
        const double y = sp * hp / denom * sq;
        for (int j = 0; j < 3; j++) {
            now[k][j] = q[k][j] + y * cdir[j];
            total += std::fabs(now[k][j] - ax[k][j]);
        }
    }
    if (fix_solid_trace && total > 1e-5) {
        print_info_msg("srev 2xtype5 b string axis shift:- ");
        for (int k = 0; k < 2; k++)
            print_continue_msg("\n %-.8f %-.8f %-.8f", now[k][0] - ax[k][0], now[k][1] - ax[k][1], now[k][2] - ax[k][2]);
        print_continue_msg(" \n");
    }
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    // The generator ends keep their stations and radial directions about the axis as it was,
    // now about the moved axis, at the height of their foot above P (S touches P there).
    double gtotal = 0, gnew[2][3];
    for (int k = 0; k < 2; k++) {
        double* gp = g->sections[0].points[k];
        double foot[3], t = 0, dist = 0, radial[3], nf[3];
        project_point_to_line(old_axis[0], old_axis[1], gp, 3, foot, &t, &dist);
        subtract_points(gp, foot, radial);
        if (normalise_vector(radial) != 0) return -1;
        // t is a fraction of the axis length, so the same fraction along the moved axis gives the
        // new station.
        for (int j = 0; j < 3; j++) nf[j] = ax[0][j] + t * (ax[1][j] - ax[0][j]);
        // The radial direction made perpendicular to the moved axis.
        double nd[3];
        subtract_points(ax[1], ax[0], nd);
        if (normalise_vector(nd) != 0) return -1;
        // Turning the axis leaves the old radial direction slightly tilted; its part along the new
        // axis is removed and its length restored. It fails if nothing is left across the axis.
        const double along = dot3(radial, nd);
        for (int j = 0; j < 3; j++) radial[j] -= along * nd[j];
        if (normalise_vector(radial) != 0) return -1;
        const double r = std::fabs(diff_dot3(nf, o, n));
        for (int j = 0; j < 3; j++) {
            gnew[k][j] = nf[j] + r * radial[j];
            gtotal += std::fabs(gnew[k][j] - gp[j]);
        }
    }
    if (fix_solid_trace && gtotal > 1e-5) {
        print_info_msg("srev 2xtype5 b string generator shift:- ");
        for (int k = 0; k < 2; k++) {
            const double* gp = g->sections[0].points[k];
            print_continue_msg("\n %-.8f %-.8f %-.8f", gnew[k][0] - gp[0], gnew[k][1] - gp[1], gnew[k][2] - gp[2]);
        }
        print_continue_msg(" \n");
    }
    // Written only after the trace, which still needs the old points to print the shift.
    copy3(gnew[0], g->sections[0].points[0]);
    copy3(gnew[1], g->sections[0].points[1]);
    free_srevolution_aux(&s->aux);
    int result = 0;
    for (int i = 0; i < 2; i++) {
        const int nid = sets[row].constraints[list[i]].surf_gco_id;
        double lp[3], ld[3];
        // On P the contact line is the projection of the moved axis. On K it runs through the two
        // q points, which were fixed by the stored angle and did not move with the axis.
        if (i == pi) {
            if (st5_contact_line(o, n, ax[0], ax[1], lp, ld) != 0) return -1;
        } else {
            copy3(q[0], lp);
            subtract_points(q[1], q[0], ld);
            if (normalise_vector(ld) != 0) return -1;
        }
        if (st5_refix(
                faces[row], edges, srev, nid,
                [&](int ei) { return fix_srev_2xtype5_curve(gco, srev, ei, lp, ld, edges, vertices); }, print_info_msg,
                fix_solid_trace != 0, "Error in refix of srev 2xtype5 edge %d\n",
                "Error in location of srev 2xtype5 constraint edge\n") != 0)
            result = -1;
    }
    return result;
}

// Leaves S as it stands and only brings the shared edges onto its contact with the plane. Unlike
// fix_srev_type5 it accepts only a plane as neighbour. An arc generator goes to
// fix_srev_echo_type5cp.
int fix_srev_echo_type5(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    const srevolution* s = srev_with_axis(gco, srev);
    if (!s) return -1;
    if (st5_type(gco, nid) != GCO_PLANE) {
        if (fix_solid_trace) print_info_msg("Error - missing srev echo type 5 solution for surface type %d\n", st5_type(gco, nid));
        return -1;
    }
    if (s->generator->curve_type == GCO_CONIC) return fix_srev_echo_type5cp(gco, row, sets, srev, ci, faces, edges, vertices);
    if (s->generator->curve_type != GCO_STRING) {
        if (fix_solid_trace) print_info_msg("srev-plane type 5 echo required for curve type %d\n", s->generator->curve_type);
        return -1;
    }
    double o[3], n[3], lp[3], ld[3];
    int gtype = 0;
    if (st5_flat(gco, nid, o, n, &gtype) != 0) return -1;
    // The line comes from the present axis, so S must already touch the plane for the edges to lie
    // on both surfaces.
    if (st5_contact_line(o, n, s->axis->sections[0].points[0], s->axis->sections[0].points[1], lp, ld) != 0) return -1;
    return st5_refix(
        faces[row], edges, srev, nid, [&](int ei) { return fix_srev_type5_curve(gco, ei, lp, ld, edges, vertices); },
        print_info_msg, true, "Error in refix of srev echo type5 edge %d\n",
        "Error in location of srevecho type5 constraint edge\n");
}

// The echo for an arc generator: neither axis nor arc is moved, and only the contact circles are
// rebuilt from the arc as it stands.
int fix_srev_echo_type5cp(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                          edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    const srevolution* s = srev_with_axis(gco, srev);
    double o[3], n[3];
    int gtype = 0;
    if (!s || st5_type(gco, nid) != GCO_PLANE || st5_flat(gco, nid, o, n, &gtype) != 0) {
        print_error_msg("Error - srev echo type 5 cp plane not found\n");
        return -1;
    }
    if (s->generator->curve_type != GCO_CONIC) {
        print_error_msg("Error srev-plane echo type 5 cp conic not found\n");
        return -1;
    }
    // The arc is passed as writable because its angle range is opened for a moment while the
    // contact angle is found, and then restored.
    conic* arc = (conic*)s->generator->curve;
    return st5_refix_contact_circle(gco, faces[row], edges, vertices, srev, nid, arc, o, n, "echo ");
}
