// Plane curve and vertex re-fixes.
#include "brep/constraints/plane_refixes.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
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
#include <cstdio>

namespace {

// Brings an edge curve and its two end vertices onto a plane, a straight line or a parallel circle
// of a surface of revolution, editing the records of the gco table in place. An edge fixer finds
// the curve of the edge, settles the ends, and then alters or replaces the curve. The vertex table
// is the shared state: an end that is moved gets the curve and end number that hold it, and the
// line fixers read that state to decide whether an end may still move. A failure can come after an
// end has moved, so -1 does not mean that nothing changed.
const double plr_two_pi = 6.283185307179586;

// The curve entity of the edge of e. 0 or -1.
int plr_edge_parts(gco_data* gco, const edge_data& e, int* curve)
{
    // The checks run in the order the data is followed: id, header, type, then record. The curve
    // id is written out before it is tested, so *curve may hold an unusable id after -1.
    if (!gco || e.edge_id < 0 || !gco[e.edge_id].header || gco[e.edge_id].header->type != GCO_EDGE) return -1;
    const edge* er = (const edge*)gco[e.edge_id].data;
    if (!er) return -1;
    *curve = er->curvid;
    if (*curve < 0 || !gco[*curve].header || !gco[*curve].data) return -1;
    return 0;
}

// Null for a negative id, an empty entry or another entity type, which the fixers turn into -1.
// The pointer leads to the live record, so writing to its org moves the vertex for whatever else
// refers to it.
vertex* plr_vertex(gco_data* gco, const vertex_data& vd)
{
    const int id = vd.vertex_id;
    if (id < 0 || !gco[id].header || gco[id].header->type != GCO_VERTEX) return nullptr;
    return (vertex*)gco[id].data;
}

// Tells under trace that a vertex already has a state, with the id in its first slot. It does not
// hold the caller back; whether the vertex moves is decided there.
void plr_warn_set(const vertex_data& vd)
{
    if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
}

// The label is itself a format that takes the id. The shift is printed as to minus from, so a
// caller must keep the old position or call this before it overwrites org.
void plr_trace_move(const char* label, int id, const double* from, const double* to)
{
    if (!fix_solid_trace) return;
    print_debug_msg(label, id);
    for (int k = 0; k < 3; k++) print_continue_msg(" %-.8f", to[k] - from[k]);
    print_continue_msg(" \n");
}

// Notes that end 0 or 1 of the curve now holds the vertex. The second slot is left alone;
// fix_plane_type6_curve fills it when another curve comes to hold the same vertex.
void plr_record(vertex_data& vd, int curve, int end)
{
    vd.ctype = 1;
    vd.fix_ref1 = curve;
    vd.fix_end1 = end;
}

// Moves every point of a string's first segment or a pcurve's control net through f (absolute
// coordinates, pcurve weights kept). -1 for another curve kind.
template <typename F>
int plr_move_points(gco_data* gco, int curve, F f)
{
    // Dropping points onto a plane or a line is an affine map, so applying it to the control
    // points applies it to the whole curve, and the weights can stay as they are.
    const int type = gco[curve].header->type;
    if (type == GCO_STRING) {
        string* s = (string*)gco[curve].data;
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
        for (int k = 0; k < 2; k++) f(s->sections[0].points[k]);
        return 0;
    }
    if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)gco[curve].data;
        for (int i = 0; i < c->npoints; i++) {
            double p[3];
            // Control points are stored relative to the origin of the pcurve, while f works in
            // absolute coordinates. With origin x 10 and stored x 2, f sees 12; if it answers 11,
            // then 1 is stored.
            for (int k = 0; k < 3; k++) p[k] = c->points[i][k] + c->origin[k];
            f(p);
            for (int k = 0; k < 3; k++) c->points[i][k] = p[k] - c->origin[k];
        }
        // The auxiliary data belongs to the control points as they were, so it is dropped once
        // they have moved.
        free_pcurve_aux(&c->aux);
        return 0;
    }
    return -1;
}

// Puts v at its foot on the line b + s l, which needs a unit l. With b at the origin, l = (1, 0,
// 0) and v = (3, 4, 0), s is 3 and v becomes (3, 0, 0).
void plr_onto_line(double* v, const double* b, const double* l)
{
    const double s = diff_dot3(v, b, l);
    for (int k = 0; k < 3; k++) v[k] = b[k] + s * l[k];
}

// Leaves v alone and writes v minus its foot to off. The test is made per coordinate and not on
// the length, so an offset of (0.9 t, 0.9 t, 0) still counts as on the line.
bool plr_off_line(const double* v, const double* b, const double* l, double t, double* off)
{
    double f[3];
    copy3(v, f);
    plr_onto_line(f, b, l);
    bool out = false;
    for (int k = 0; k < 3; k++) {
        off[k] = v[k] - f[k];
        if (std::fabs(off[k]) > t) out = true;
    }
    return out;
}

} // namespace

int fix_plane_type1_2_curve(gco_data* gco, int plane_id, int ei, edge_data* edges, vertex_data* vertices)
{
    if (!gco || plane_id < 0 || !gco[plane_id].header || gco[plane_id].header->type != GCO_PLANE) return -1;
    const plane* pl = (const plane*)gco[plane_id].data;
    double n[3];
    // The normal comes from the frame vectors; parallel or zero ones give -1 while nothing has
    // been moved yet.
    if (unit_cross_product(pl->uvec, pl->vvec, n, 1e-8) != 0) return -1;
    int curve = -1;
    if (plr_edge_parts(gco, edges[ei], &curve) != 0) return -1;
    // Drops a point along the unit normal. For n = (0, 0, 1) and a plane at z = 2, a point at z =
    // 2.3 has s = 0.3 and lands at z = 2.
    auto into_plane = [&](double* v) {
        const double s = diff_dot3(v, pl->org, n);
        for (int k = 0; k < 3; k++) v[k] -= s * n[k];
    };
    vertex* ends[2];
    // The ends go first, because a string takes over their new positions and a conic gets its
    // angles from them. Unlike in fix_edge_onto_line, an end is moved and recorded again whatever
    // state it had.
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        ends[k] = plr_vertex(gco, vd);
        if (!ends[k]) return -1;
        plr_warn_set(vd);
        double old[3];
        copy3(ends[k]->org, old);
        into_plane(ends[k]->org);
        plr_trace_move("plane type1 vertex %d shift", vd.vertex_id, old, ends[k]->org);
        plr_record(vd, curve, k);
    }
    if (fix_solid_trace) print_debug_msg("plane type1 curve %d fix\n", curve);
    const int type = gco[curve].header->type;
    if (type == GCO_STRING) {
        string* s = (string*)gco[curve].data;
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
        // The string takes the vertex positions instead of having its own points projected, so
        // curve and vertices agree exactly even if they were slightly apart before.
        copy3(ends[0]->org, s->sections[0].points[0]);
        copy3(ends[1]->org, s->sections[0].points[1]);
        return 0;
    }
    if (type == GCO_PCURVE) return plr_move_points(gco, curve, into_plane);
    if (type != GCO_CONIC) return -1;
    conic* c = (conic*)gco[curve].data;
    if (fix_solid_trace) {
        print_debug_msg("plane type 1/2 edge original conic :-\n");
        print_gco_conic(c);
    }
    double centre[3], x[3], y[3], z[3], zn[3], yn[3], xn[3];
    const double sv[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(sv, &c->orient[0][0], centre, x, y, z);
    // Of the normal and its opposite, the one on the side of the conic's axis is taken, so the
    // curve keeps its turning sense. With n = (0, 0, 1) and an axis near (0, 0, -1), zn is (0, 0,
    // -1).
    for (int k = 0; k < 3; k++) zn[k] = dot3(n, z) >= 0 ? n[k] : -n[k];
    // The two products give the old x axis dropped into the plane, which keeps angle zero close to
    // where it was. An x axis along the normal leaves no such direction and gives -1.
    if (unit_cross_product(zn, x, yn, 1e-8) != 0 || unit_cross_product(yn, zn, xn, 1e-8) != 0) return -1;
    into_plane(centre);
    double local[3], m[9];
    // The record holds the centre in its own rotated frame and not in model coordinates, so a new
    // orient needs a new vertex as well; writing one without the other would displace the conic.
    if (to_local_frame(centre, xn, yn, local, m) != 0) return -1;
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) c->orient[r][k] = m[3 * r + k];
    c->vertex.x = local[0];
    c->vertex.y = local[1];
    c->vertex.z = local[2];
    double foot[3], a = 0, b = 0, dist = 0;
    // The angles are measured on the conic as it now lies, so its frame has to be written before
    // this point.
    if (invert_point_on_conic_iter(c, ends[0]->org, foot, &a, &dist) != 0) return -1;
    if (invert_point_on_conic_iter(c, ends[1]->org, foot, &b, &dist) != 0) return -1;
    // One vertex at both ends means a full turn, which two equal angles could not tell from an
    // empty arc. Otherwise the end must not lie below the start: a = 5.5 and b = 0.8 give b =
    // 7.083, a sweep of 1.583 through angle zero.
    if (vertices[edges[ei].vert_index[0]].vertex_id == vertices[edges[ei].vert_index[1]].vertex_id)
        b = a + plr_two_pi;
    else if (a > b)
        b += plr_two_pi;
    c->start_angle = a;
    c->end_angle = b;
    if (fix_solid_trace) {
        print_debug_msg("plane type 1/2 edge modded conic :-\n");
        print_gco_conic(c);
    }
    return 0;
}

int fix_edge_onto_line(gco_data* gco, int ei, const double* b, const double* l, edge_data* edges,
                       vertex_data* vertices, const char* name)
{
    int curve = -1;
    if (plr_edge_parts(gco, edges[ei], &curve) != 0) return -1;
    char label[96];
    // The doubled percent sign comes out as a single one, so the label is again a format, in which
    // plr_trace_move fills in the vertex id.
    std::snprintf(label, sizeof label, "%s vertex %%d shift", name);
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        vertex* v = plr_vertex(gco, vd);
        if (!v) return -1;
        plr_warn_set(vd);
        // A vertex fixed on a curve and a surface, or on surfaces, stays where it is fixed.
        if (vd.ctype >= 2) continue;
        double old[3];
        copy3(v->org, old);
        plr_onto_line(v->org, b, l);
        plr_trace_move(label, vd.vertex_id, old, v->org);
        plr_record(vd, curve, k);
    }
    if (fix_solid_trace) print_debug_msg("%s curve %d fix\n", name, curve);
    // The curve goes onto the line even when an end was left where it was fixed. A conic cannot be
    // handled by moving points and gives -1 here, after its ends have been dealt with.
    return plr_move_points(gco, curve, [&](double* v) { plr_onto_line(v, b, l); });
}

int fix_plane_type5_curve(gco_data* gco, int ei, const double* b, const double* l, edge_data* edges,
                          vertex_data* vertices)
{
    return fix_edge_onto_line(gco, ei, b, l, edges, vertices, "plane type5");
}

int fix_plane_type6_curve(gco_data* gco, int ei, const double* p, const double* l, edge_data* edges,
                          vertex_data* vertices)
{
    int curve = -1;
    if (plr_edge_parts(gco, edges[ei], &curve) != 0) return -1;
    int result = 0;
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        vertex* v = plr_vertex(gco, vd);
        if (!v) return -1;
        plr_warn_set(vd);
        double off[3];
        // A free end goes to its foot on the line. An end that this same curve already holds in
        // state 1 matches none of the branches, so when both ends are one vertex the second pass
        // leaves it where the first put it.
        if (vd.ctype <= 0) {
            double old[3];
            copy3(v->org, old);
            plr_onto_line(v->org, p, l);
            plr_trace_move("plane type6 vertex %d shift ", vd.vertex_id, old, v->org);
            plr_record(vd, curve, k);
        } else if (vd.ctype == 1 && vd.fix_ref1 != curve) {
            // Another curve holds this end, so it must go to where that curve crosses the line.
            // Starting from the vertex, up to three steps take the foot of g on the curve and make
            // the crossing of the tangent there with the line the next g, much as Newton's method
            // does.
            double g[3], f[3];
            copy3(v->org, g);
            copy3(v->org, f);
            plr_onto_line(f, p, l);
            const double d = dist3(v->org, f);
            bool taken = true;
            for (int step = 0; step < 3; step++) {
                double foot[3], s = 0, dist = 0, der[6];
                if (invert_point_on_gco_curve(gco, vd.fix_ref1, g, foot, &s, &dist) != 0 ||
                    eval_gco_curve_derivs(gco, vd.fix_ref1, 1, &s, 0, der) != 0) {
                    // When a step cannot be made, the end is still accepted if the vertex was
                    // within 1e-8 of the line to begin with; d is measured from its old place and
                    // not from g. So d = 1e-9 passes and d = 0.01 does not.
                    taken = d <= 1e-8;
                    break;
                }
                const double tt = dot3(der + 3, der + 3);
                if (!(tt > 0) || std::fabs(std::fabs(dot3(der + 3, l) / tt) - 1.0) <= 0.05) {
                    taken = d <= 1e-8;
                    break;
                }
                double t[3], t1 = 0, t2 = 0, x[3];
                const double len = std::sqrt(tt);
                for (int j = 0; j < 3; j++) t[j] = der[3 + j] / len;
                if (intersect_3d_lines_point_dir(der, t, p, l, &t1, &t2, x) != 1) {
                    taken = d <= 1e-8;
                    break;
                }
                copy3(x, g);
            }
            if (taken) {
                if (fix_solid_trace && (std::fabs(g[0] - v->org[0]) > 1e-8 || std::fabs(g[1] - v->org[1]) > 1e-8 ||
                                        std::fabs(g[2] - v->org[2]) > 1e-8))
                    print_debug_msg("plane type6 curve fixed vertex %d shift %.8f %.8f %.8f\n", vd.vertex_id,
                                    g[0] - v->org[0], g[1] - v->org[1], g[2] - v->org[2]);
                copy3(g, v->org);
                // State 3 is an end held by two curves: the first slot keeps the earlier curve and
                // this one goes into the second. The line fixers leave such a vertex in place from
                // now on.
                vd.ctype = 3;
                vd.fix_ref2 = curve;
                vd.fix_end2 = k;
                if (fix_solid_trace && plr_off_line(v->org, p, l, 1e-9, off))
                    print_debug_msg("plane type6 curve fixed vertex %d err %.9f %.9f %.9f\n", vd.vertex_id, off[0], off[1],
                                    off[2]);
            } else {
                if (fix_solid_trace && plr_off_line(v->org, p, l, 1e-9, off)) {
                    print_debug_msg("plane type6 curve fixed vertex %d with no intersect\n", vd.vertex_id);
                    print_debug_msg("            err %.10f %.10f %.10f\n", off[0], off[1], off[2]);
                }
                // The failure is remembered and not returned at once, so the other end and the
                // curve are still treated.
                result = -1;
            }
        } else if (vd.ctype >= 2) {
            if (fix_solid_trace && plr_off_line(v->org, p, l, 1e-9, off))
                print_debug_msg("plane type6 fixed vertex %d err %.10f %.10f %.10f\n", vd.vertex_id, off[0], off[1], off[2]);
        }
    }
    if (fix_solid_trace) print_debug_msg("plane type6 curve %d fix\n", curve);
    if (plr_move_points(gco, curve, [&](double* v) { plr_onto_line(v, p, l); }) != 0) return -1;
    if (gco[curve].header->type == GCO_PCURVE) {
        pcurve* c = (pcurve*)gco[curve].data;
        // With its control points on one line the curve is straight whatever its positive weights,
        // so unit weights lose no shape and the pcurve can be marked non-rational.
        for (int i = 0; i < c->npoints; i++) c->points[i][3] = 1.0;
        c->rational = 0;
    }
    return result;
}

int fix_plane_type6s_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices)
{
    int curve = -1;
    if (plr_edge_parts(gco, edges[ei], &curve) != 0) return -1;
    if (fix_solid_trace) print_debug_msg("plane type6s curve %d fix\n", curve);
    // The edge curve is made a conic before anything else, so its frame can be read below and its
    // entry already suits the circle that replaces its data at the end.
    if (!edge_curve_to_conic(gco, curve)) {
        print_error_msg("Error - curve %d is not conic \n", curve);
        return -1;
    }
    if (srev < 0 || !gco[srev].header || gco[srev].header->type != GCO_SREVOLUTION) return -1;
    int ctype = 0;
    void* rec = nullptr;
    // The circle comes as a new record, to be freed on the ways out until the curve entry takes it
    // over.
    if (get_srevolution_iso_curve((const srevolution*)gco[srev].data, 1, u, 0, &ctype, &rec) != 0 || !rec) return -1;
    if (ctype != GCO_CONIC) {
        free_curve_record_of_type(rec, ctype);
        return -1;
    }
    conic* c = (conic*)rec;
    conic* o = (conic*)gco[curve].data;
    double oc[3], ox[3], oy[3], on[3], cc[3], cx[3], cy[3], cn[3];
    const double ov[3] = {o->vertex.x, o->vertex.y, o->vertex.z};
    apply_matrix_to_vector(ov, &o->orient[0][0], oc, ox, oy, on);
    double cv[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(cv, &c->orient[0][0], cc, cx, cy, cn);
    // The circle has to turn the same way as the old edge, or the trim would cover the
    // complementary arc. Its frame is read again afterwards because the reversal changes it.
    if (dot3(cn, on) < 0) {
        reverse_conic(&c);
        const double rv[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
        apply_matrix_to_vector(rv, &c->orient[0][0], cc, cx, cy, cn);
    }
    double yn[3], xn[3];
    // Turns angle zero of the circle towards the x axis of the old edge. If no frame comes out,
    // the circle keeps its own, and the angles below are measured on whichever frame it has.
    if (unit_cross_product(cn, ox, yn, 1e-8) == 0 && unit_cross_product(yn, cn, xn, 1e-8) == 0) {
        double local[3], m[9];
        if (to_local_frame(cc, xn, yn, local, m) == 0) {
            for (int r = 0; r < 3; r++)
                for (int k = 0; k < 3; k++) c->orient[r][k] = m[3 * r + k];
            c->vertex.x = local[0];
            c->vertex.y = local[1];
            c->vertex.z = local[2];
        }
    }
    const bool closed = vertices[edges[ei].vert_index[0]].vertex_id == vertices[edges[ei].vert_index[1]].vertex_id;
    double ang[2] = {0, 0};
    // A closed edge has a single vertex, so one pass settles it and sets both angles; a second
    // would move and record the same vertex again.
    for (int k = 0; k < (closed ? 1 : 2); k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        vertex* v = plr_vertex(gco, vd);
        double foot[3], dist = 0;
        if (!v || invert_point_on_conic_iter(c, v->org, foot, &ang[k], &dist) != 0) {
            if (fix_solid_trace) print_debug_msg("plane type6s vertex shift Error\n");
            free_conic(&c);
            return -1;
        }
        if (closed) {
            // A closed edge that starts within 1e-4 of angle zero is snapped to it, and the foot
            // is evaluated again so that the vertex sits on the new start. An angle of 0.00003
            // gives the range 0 to 2 pi.
            if (std::fabs(ang[0]) < 1e-4) {
                ang[0] = 0;
                eval_conic_points(c, 1, &ang[0], 0, foot);
            }
            ang[1] = ang[0] + plr_two_pi;
        }
        plr_warn_set(vd);
        plr_trace_move("plane type6s vertex %d shift ", vd.vertex_id, v->org, foot);
        copy3(foot, v->org);
        plr_record(vd, curve, k);
    }
    // The range has to rise: 6.0 and 0.5 become 6.0 and 6.783.
    if (ang[0] > ang[1]) ang[1] += plr_two_pi;
    c->start_angle = ang[0];
    c->end_angle = ang[1];
    if (same_conic(o, c, 1e-8) != 1 && fix_solid_trace) {
        print_debug_msg("plane type6s original edge\n");
        print_gco_conic(o);
        print_debug_msg("plane type6s modded edge\n");
        print_gco_conic(c);
    }
    // The old record goes only now, since its frame was needed above and a failure had to leave it
    // in place.
    free_conic(&o);
    gco[curve].data = c;
    return 0;
}

int make_plane_through_three_points(const double* p0, const double* p1, const double* p2, plane** out)
{
    *out = nullptr;
    double u[3], w[3], n[3], un[3];
    subtract_points(p1, p0, u);
    subtract_points(p2, p0, w);
    if (normalise_vector(u) != 0) return -1;
    // The product un = w x n makes un x w point along n again, so frame and equation agree on the
    // sense. For (0, 0, 0), (1, 0, 0) and (0, 2, 0), w is (0, 2, 0), n is (0, 0, 1) and un is (1,
    // 0, 0).
    if (unit_cross_product(u, w, n, 1e-8) != 0 || unit_cross_product(w, n, un, 1e-8) != 0) return -1;
    const double d = -dot3(n, p0);
    double org[3], wv[3];
    copy3(p0, org);
    copy3(w, wv);
    *out = create_plane(PLANE_FRAME, n[0], n[1], n[2], d, org, un, wv);
    return *out ? 0 : -1;
}
