// Tabulated-cylinder arc fillets between two flat neighbours: the arc's centre placed at its
// radius from both (or midway between facing parallel planes), its direction the neighbours'
// common line, and the edges re-fixed on the two lines of contact.
#include "brep/constraints/tcyl_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Yields 0 for a negative id and for an entry without header or data, so one comparison with a GCO
// type also rejects a missing entity. The caller must keep the id inside the block.
int tfl_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

// Unit normal of a plane (tolerance tol), or -1.
int tfl_plane_normal(gco_data* gco, int id, double tol, double* n)
{
    if (tfl_type(gco, id) != GCO_PLANE) return -1;
    const plane* p = (const plane*)gco[id].data;
    return unit_cross_product(p->uvec, p->vvec, n, tol);
}

} // namespace

// Looks for a plane that both sets name as their perpendicular cap and whose normal agrees with
// dir, which is input as well as output. On success dir becomes that normal, turned to the sense
// dir had; when no common cap qualifies the result is -1 and dir is untouched.
int find_type13_plane_normal(gco_data* gco, const face_constraint_set* sets, int set1, int set2, double* dir)
{
    const face_constraint_set& a = sets[set1];
    const face_constraint_set& b = sets[set2];
    bool found = false;
    double best[3] = {0, 0, 0};
    for (int i = 0; i < a.nconstraint; i++) {
        if (a.constraints[i].type != CONSTRAINT_PERPENDICULAR_CAP) continue;
        for (int j = 0; j < b.nconstraint; j++) {
            if (b.constraints[j].type != CONSTRAINT_PERPENDICULAR_CAP || b.constraints[j].face_id != a.constraints[i].face_id)
                continue;
            double n[3];
            if (tfl_plane_normal(gco, sets[a.constraints[i].face_id].surf_gco_id, 1e-6, n) != 0) continue;
            const double c = dot3(n, dir);
            // A cosine within 1e-6 of 1 admits a tilt of about 0.0014 radians, so the search can
            // refine dir but not replace it by a different direction.
            if (std::fabs(std::fabs(c) - 1) > 1e-6) continue;
            if (c < 0)
                for (int k = 0; k < 3; k++) n[k] = -n[k];
            // Returning 0 here, not -1, makes fix_tcyl_2xtype6 carry on with the direction it
            // passed in instead of taking its fallback.
            if (found && dist3(n, best) > 1e-9) return 0;   // two planes disagree: dir unchanged
            copy3(n, best);
            found = true;
        }
    }
    if (!found) return -1;
    copy3(best, dir);
    return 0;
}

// Puts the vertices of edge ei and then its curve on the line through p along d. d must have unit
// length, since offsets along the line are plain dot products. A vertex's ctype decides how it may
// move: a free one drops to the line, a singly held one goes where its curve crosses the line, the
// rest stay. Only string and pcurve geometry can be rewritten; another kind gives -1.
int fix_tcyl_2x_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges, vertex_data* vertices,
                      const char* label)
{
    if (tfl_type(gco, edges[ei].edge_id) != GCO_EDGE) return -1;
    const int curve = ((const edge*)gco[edges[ei].edge_id].data)->curvid;
    if (tfl_type(gco, curve) == 0) return -1;
    // Gives the foot of the perpendicular from x. With p (0,0,5) and d (1,0,0), x (2,3,4) has s =
    // 2 and lands on (2,0,5). The offset is computed before out is written, so x and out may be
    // the same array, as the calls for the curve points below need.
    auto onto = [&](const double* x, double* out) {
        const double s = diff_dot3(x, p, d);
        for (int k = 0; k < 3; k++) out[k] = p[k] + s * d[k];
    };
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        if (tfl_type(gco, vd.vertex_id) != GCO_VERTEX) return -1;
        vertex* v = (vertex*)gco[vd.vertex_id].data;
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
        double f[3];
        onto(v->org, f);
        auto trace_shift = [&](const double* to) {
            if (!fix_solid_trace) return;
            print_debug_msg("tcyl 2x%s vertex %d shift ", label, vd.vertex_id);
            for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", to[j] - v->org[j]);
            print_continue_msg(" \n");
        };
        if (vd.ctype == 0) {
            trace_shift(f);
            copy3(f, v->org);
            vd.ctype = 1;
            vd.fix_ref1 = curve;
            vd.fix_end1 = k;
        } else if (vd.ctype == 1) {
            // Dropping this vertex to f would take it off the curve that already holds it, so that
            // curve's tangent near the vertex is intersected with the new line instead. der
            // receives the point first and the tangent after it.
            double foot[3], s = 0, dist = 0, der[6];
            if (invert_point_on_gco_curve(gco, vd.fix_ref1, v->org, foot, &s, &dist) != 0 ||
                eval_gco_curve_derivs(gco, vd.fix_ref1, 1, &s, 0, der) != 0) {
                if (fix_solid_trace) print_debug_msg("tcyl 2x%s vertex %d calc Error\n", label, vd.vertex_id);
                continue;
            }
            double t[3], t1 = 0, t2 = 0, x[3];
            copy3(der + 3, t);
            const bool unit = normalise_vector(t) == 0;
            // The cosine must be below 0.95, a crossing angle above roughly 18 degrees, because
            // the meeting point of nearly parallel lines runs far along them for a tiny error. On
            // a curved holder the result lies on its tangent, so it is a first-order position.
            if (unit && std::fabs(1 - std::fabs(dot3(t, d))) > 0.05 && intersect_3d_lines_point_dir(p, d, der, t, &t1, &t2, x) == 1) {
                trace_shift(x);
                copy3(x, v->org);
            } else if (fix_solid_trace) {
                if (dist < 1e-9)
                    print_debug_msg("tcyl 2x%s vertex %d ok\n", label, vd.vertex_id);
                else
                    print_debug_msg("tcyl 2x%s vertex %d error %.8f\n", label, vd.vertex_id, dist);
            }
            // From here the vertex counts as held by two curves, even if it was not moved, and a
            // later call of this function will only measure it.
            vd.ctype = 3;
            vd.fix_ref2 = curve;
            vd.fix_end2 = k;
        } else if (fix_solid_trace) {
            double off[3];
            for (int j = 0; j < 3; j++) off[j] = v->org[j] - f[j];
            if (dot3(off, off) > 1e-17) {
                print_debug_msg("tcyl 2x%s vertex %d error ", label, vd.vertex_id);
                for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", off[j]);
                print_continue_msg(" \n");
            } else {
                print_debug_msg("tcyl 2x%s vertex %d ok\n", label, vd.vertex_id);
            }
        }
    }
    if (fix_solid_trace) print_debug_msg("tcyl 2x%s curve %d fix\n", label, curve);
    const int type = gco[curve].header->type;
    if (type == GCO_STRING) {
        string* s = (string*)gco[curve].data;
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
        for (int k = 0; k < 2; k++) onto(s->sections[0].points[k], s->sections[0].points[k]);
        return 0;
    }
    if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)gco[curve].data;
        for (int i = 0; i < c->npoints; i++) {
            double x[3];
            // Pcurve points are stored relative to origin, so each is made absolute, projected and
            // made relative again; origin itself stays.
            for (int k = 0; k < 3; k++) x[k] = c->points[i][k] + c->origin[k];
            onto(x, x);
            for (int k = 0; k < 3; k++) c->points[i][k] = x[k] - c->origin[k];
        }
        free_pcurve_aux(&c->aux);
        return 0;
    }
    return -1;
}

int fix_tcyl_2xtype6_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges, vertex_data* vertices)
{
    return fix_tcyl_2x_curve(gco, ei, p, d, edges, vertices, "type6");
}

// Refits the arc cylinder tc between the two flat neighbours picked by list. It collects a normal
// and a point for each, derives the common direction, squares the arc's frame to it, solves for
// the centre and finally re-fixes the edges on both contact lines. T is written only after the
// geometric checks have passed; a -1 from the edge loop comes after T has changed.
int fix_tcyl_2xtype6(gco_data* gco, int row, face_constraint_set* sets, int tc, const int* list, face_data* faces,
                     edge_data* edges, vertex_data* vertices)
{
    if (tfl_type(gco, tc) != GCO_TCYLINDER) return -1;
    tcylinder* t = (tcylinder*)gco[tc].data;
    double dt[3], s0 = 0, s1 = 0;
    if (get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    if (fix_solid_trace)
        print_debug_msg("tcyl 2xtype6 original vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt[0], dt[1], dt[2], t->low_bound,
                        t->high_bound);
    double n[2][3], p[2][3];
    bool failed = false;
    int nid[2];
    for (int k = 0; k < 2; k++) {
        nid[k] = sets[row].constraints[list[k]].surf_gco_id;
        const int ty = tfl_type(gco, nid[k]);
        if (ty == GCO_PLANE) {
            const plane* pl = (const plane*)gco[nid[k]].data;
            if (unit_cross_product(pl->uvec, pl->vvec, n[k], 1e-4) != 0) failed = true;
            copy3(pl->org, p[k]);
        } else if (ty == GCO_TCYLINDER && ((const tcylinder*)gco[nid[k]].data)->generator &&
                   ((const tcylinder*)gco[nid[k]].data)->generator->curve_type == GCO_STRING) {
            const tcylinder* nt = (const tcylinder*)gco[nid[k]].data;
            const string* g = (const string*)nt->generator->curve;
            double nd[3], a = 0, b = 0, gl[3];
            if (!g || g->nsections < 1 || g->sections[0].npoints < 2 || get_tcylinder_direction(nt, nd, &a, &b) != 0) {
                failed = true;
                continue;
            }
            subtract_points(g->sections[0].points[1], g->sections[0].points[0], gl);
            if (unit_cross_product(gl, nd, n[k], 1e-4) != 0) failed = true;
            copy3(g->sections[0].points[0], p[k]);
        } else {
            if (fix_solid_trace) print_debug_msg("2xtype6 other than plane required\n");
            failed = true;
        }
    }
    const generator* gen = t->generator;
    if (!gen || gen->curve_type != GCO_CONIC || !gen->curve) {
        if (fix_solid_trace) print_debug_msg("2xtype6 other than tcyl conic required\n");
        return -1;
    }
    conic* arc = (conic*)gen->curve;
    if (arc->form != 'a') {
        if (fix_solid_trace) print_debug_msg("2xtype6 other than tcyl conic arc required\n");
        return -1;
    }
    if (failed) return -1;
    double c[3], x[3], y[3], z[3];
    const double sv[3] = {arc->vertex.x, arc->vertex.y, arc->vertex.z};
    // The stored vertex is in the conic's own frame; this gives the centre c and the axes in model
    // space. to_local_frame makes the reverse step further down.
    apply_matrix_to_vector(sv, &arc->orient[0][0], c, x, y, z);
    if (fix_solid_trace)
        print_debug_msg("tcyl 2xtype6 orig conic %-.8f %-.8f %-.8f, %-.8f %-.8f %-8.f\n", c[0], c[1], c[2], arc->hmajor,
                        arc->start_angle, arc->end_angle);
    double a[3];
    if (unit_cross_product(n[0], n[1], a, 1e-4) != 0) {
        // Parallel neighbours: the direction comes from a plane perpendicular to both of them,
        // searched in the two neighbours' own constraint sets.
        copy3(dt, a);
        const int f1 = sets[row].constraints[list[0]].face_id, f2 = sets[row].constraints[list[1]].face_id;
        if (find_type13_plane_normal(gco, sets, f1, f2, a) != 0) {
            double w[3];
            // Last resort: crossing twice with n[0] strips from dt its component along the normal,
            // leaving the old direction laid into the plane.
            if (unit_cross_product(n[0], dt, w, 1e-4) != 0 || unit_cross_product(w, n[0], a, 1e-4) != 0) return -1;
        }
    }
    const double cd = dot3(dt, a);
    if (std::fabs(std::fabs(cd) - 1) > 1e-4) {
        if (fix_solid_trace) print_debug_msg("2xtype6 tcyl vector mismatch required\n");
        return -1;
    }
    double d[3];
    // Keeps T's old sense, so the bounds s0 and s1 handed on below still run the same way.
    for (int k = 0; k < 3; k++) d[k] = cd > 0 ? a[k] : -a[k];
    const double e = dot3(d, z);
    if (std::fabs(std::fabs(e) - 1) > 1e-4) {
        if (fix_solid_trace) print_debug_msg("2xtype6 conic orient mismatch required\n");
        return -1;
    }
    // The arc's normal keeps its own sense, which may be opposite to d; otherwise the sweep from
    // start_angle to end_angle would reverse. x is then rebuilt close to its old direction, so
    // that the angles keep their reference.
    for (int k = 0; k < 3; k++) z[k] = e > 0 ? d[k] : -d[k];
    if (unit_cross_product(z, x, y, 1e-4) != 0 || unit_cross_product(y, z, x, 1e-4) != 0) {
        if (fix_solid_trace) print_debug_msg("2xtype6 conic vector processing error\n");
        return -1;
    }
    // q and r2 are the centre's signed distances from the two planes. The flips below make both
    // non-negative, so that each normal points from its plane towards the centre.
    double q = diff_dot3(c, p[0], n[0]), r2 = diff_dot3(c, p[1], n[1]);
    if (q < 0) {
        q = -q;
        for (int k = 0; k < 3; k++) n[0][k] = -n[0][k];
    }
    if (r2 < 0) {
        r2 = -r2;
        for (int k = 0; k < 3; k++) n[1][k] = -n[1][k];
    }
    const double r = arc->hmajor, v = r - q;
    double w = dot3(n[0], n[1]);
    // Rounding can push the dot product of two unit vectors just past 1, which would make xx, the
    // squared sine of the angle between the planes, negative.
    w = w > 1 ? 1 : (w < -1 ? -1 : w);
    const double xx = 1 - w * w;
    double newc[3], radius = r;
    if (xx < 1e-5) {
        // Between these limits the planes are neither parallel enough for the midway rule nor open
        // enough for the division by xx, so the case is refused.
        if (xx > 1e-7) {
            if (fix_solid_trace) print_debug_msg("tcyl 2xtype6 almost parallel planes required\n");
            return -1;
        }
        // With both normals pointing to the centre, w > 0 means that both planes lie on the same
        // side of it, which is accepted only when they coincide.
        if (w > 0 && std::fabs(q - r2) > 1e-10) {
            if (fix_solid_trace) print_debug_msg("tcyl 2xtype6 almost equal planes required\n");
            return -1;
        }
        // For facing planes the centre goes midway and the radius follows from the gap: q = 2 and
        // r2 = 4 give yy = 3, a move of 1 along n[0] and radius 3. The other branch keeps the old
        // radius.
        const double yy = 0.5 * (q + r2);
        for (int k = 0; k < 3; k++) newc[k] = c[k] + (yy - q) * n[0][k];
        radius = yy;
    } else {
        // Solves for the move whose component along n[0] is r - q and along n[1] is r - r2. With r
        // = 5, q = r2 = 4 and w = 0.5, xx is 0.75 and both factors are 2/3; along each normal the
        // move is then 2/3 + 1/3 = 1, bringing both distances to 5.
        const double yy = (r - r2 - w * v) / xx, vv = (v - w * (r - r2)) / xx;
        for (int k = 0; k < 3; k++) newc[k] = c[k] + yy * n[1][k] + vv * n[0][k];
    }
    double local[3], m[9];
    if (to_local_frame(newc, x, y, local, m) != 0) return -1;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) arc->orient[i][k] = m[3 * i + k];
    arc->vertex.x = local[0];
    arc->vertex.y = local[1];
    arc->vertex.z = local[2];
    arc->hmajor = radius;
    set_tcylinder_direction(t, d, s0, s1);
    free_tcylinder_aux(&t->aux);
    if (fix_solid_trace) {
        print_debug_msg("tcyl 2xtype6 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d[0], d[1], d[2], t->low_bound, t->high_bound);
        print_debug_msg("tcyl 2xtype6 reset conic %-.8f %-.8f %-.8f, %-.8f %-.8f %-8.f\n", newc[0], newc[1], newc[2], radius,
                        arc->start_angle, arc->end_angle);
    }
    int result = 0;
    const face_data& fd = faces[row];
    for (int k = 0; k < 2; k++) {
        double f[3];
        // Each normal points from its plane to the centre, so stepping back by the radius gives
        // the tangent point; with d it defines the contact line.
        for (int j = 0; j < 3; j++) f[j] = newc[j] - radius * n[k][j];
        int found = 0;
        for (int i = 0; i < fd.nedges; i++) {
            const int ei = fd.edge_index ? fd.edge_index[i] : -1;
            if (ei < 0) continue;
            const int other = edges[ei].surf_id[0] == tc ? edges[ei].surf_id[1] : edges[ei].surf_id[0];
            if (other != nid[k]) continue;
            found = 1;
            if (fix_tcyl_2xtype6_curve(gco, ei, f, d, edges, vertices) != 0) {
                print_error_msg("Error in refix of srev 2xtype5 edge %d\n", edges[ei].edge_id);
                result = -1;
            }
        }
        // Each neighbour must share at least one edge with T. A miss marks the call as failed, but
        // the second neighbour is still handled.
        if (!found) {
            print_error_msg("Error in location of srev 2xtype5 constraint edge\n");
            result = -1;
        }
    }
    return result;
}

namespace {

void tfl_trace_vec(const char* label, const double* d, const tcylinder* t)
{
    if (fix_solid_trace) print_debug_msg(label, d[0], d[1], d[2], t->low_bound, t->high_bound);
}

// Moves T's generator by s: a conic by its model centre (traced), a pcurve by its origin; a
// string generator is refused (-1).
int tfl_shift_generator(tcylinder* t, const double* s)
{
    const generator* g = t->generator;
    if (g->curve_type == GCO_CONIC) {
        double c[3], x[3], y[3], z[3];
        conic_model_frame((const conic*)g->curve, c, x, y, z);
        if (fix_solid_trace) print_debug_msg("tcyl type6 start conic org %-.8f %-.8f %-.8f\n", c[0], c[1], c[2]);
        for (int k = 0; k < 3; k++) c[k] += s[k];
        if (place_conic_frame((conic*)g->curve, c, x, y) != 0) return -1;
        if (fix_solid_trace) print_debug_msg("tcyl type6 modded conic org %-.8f %-.8f %-.8f\n", c[0], c[1], c[2]);
    } else if (g->curve_type == GCO_PCURVE) {
        pcurve* p = (pcurve*)g->curve;
        for (int k = 0; k < 3; k++) p->origin[k] += s[k];
        free_pcurve_aux(&p->aux);
    } else {
        return -1;
    }
    free_tcylinder_aux(&t->aux);
    return 0;
}

} // namespace

// Makes T touch one neighbour along a line. For a plane or a tabulated cylinder it turns T to
// direction d, takes the generator point x at con.value1, finds its foot f on the neighbour and
// shifts the generator by f - x. A surface of revolution is left to fix_tcyl_type6_srev. The
// shared edges then go onto the line through f along d.
int fix_tcyl_type6(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    if (tfl_type(gco, tc) != GCO_TCYLINDER) return -1;
    tcylinder* t = (tcylinder*)gco[tc].data;
    double dt[3], s0 = 0, s1 = 0, d[3], x[3], f[3];
    if (!t->generator || !t->generator->curve || get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    const int ntype = tfl_type(gco, con.surf_gco_id);
    int result = 0;
    if (ntype == GCO_PLANE) {
        const plane* pl = (const plane*)gco[con.surf_gco_id].data;
        double n[3], w[3];
        tfl_trace_vec("tcyl type6 orig vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt, t);
        // The two products remove from dt its part along n: with n (0,0,1) and dt (0.8,0,0.6), w
        // is (0,-1,0) and d is (1,0,0). T's sense is kept; a dt along n has no such projection and
        // fails.
        if (unit_cross_product(pl->uvec, pl->vvec, n, 1e-8) != 0 || unit_cross_product(dt, n, w, 1e-8) != 0 ||
            unit_cross_product(n, w, d, 1e-8) != 0)
            return -1;
        if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
        tfl_trace_vec("tcyl type6 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d, t);
        if (eval_generator_curve(t->generator, 1, &con.value1, 0, x) != 0) return -1;
        const double off = diff_dot3(x, pl->org, n);
        for (int k = 0; k < 3; k++) f[k] = x[k] - off * n[k];
    } else if (ntype == GCO_TCYLINDER) {
        const tcylinder* nt = (const tcylinder*)gco[con.surf_gco_id].data;
        double dn[3], a = 0, b = 0;
        const int gtype = nt->generator && nt->generator->curve ? nt->generator->curve_type : 0;
        // Only a flat or an arc neighbour defines the ruling: anything else is refused here,
        // before T changes.
        if ((gtype != GCO_STRING && gtype != GCO_CONIC) || get_tcylinder_direction(nt, dn, &a, &b) != 0) return -1;
        if (gtype == GCO_STRING) {
            const string* g = (const string*)nt->generator->curve;
            if (g->nsections < 1 || g->sections[0].npoints < 2) return -1;
            const double* q1 = g->sections[0].points[0];
            double e[3], fn[3], w[3], tf[3];
            subtract_points(g->sections[0].points[1], q1, e);
            tfl_trace_vec("tcyl type6 orig vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt, t);
            if (normalise_vector(e) != 0 || unit_cross_product(e, dn, fn, 1e-8) != 0 || unit_cross_product(fn, e, w, 1e-8) != 0 ||
                unit_cross_product(dt, fn, tf, 1e-8) != 0 || unit_cross_product(fn, tf, d, 1e-8) != 0)
                return -1;
            if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
            tfl_trace_vec("tcyl type6 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d, t);
            if (eval_generator_curve(t->generator, 1, &con.value1, 0, x) != 0) return -1;
            const double se = diff_dot3(x, q1, e), sw = diff_dot3(x, q1, w);
            for (int k = 0; k < 3; k++) f[k] = q1[k] + se * e[k] + sw * w[k];
        } else {
            double c[3], cx[3], cy[3], zn[3];
            conic_model_frame((const conic*)nt->generator->curve, c, cx, cy, zn);
            // The plane of the neighbour's arc must be square to T's direction, to about 1.4e-4
            // radians, before the neighbour's own direction is adopted.
            if (std::fabs(std::fabs(dot3(zn, dt)) - 1) > 1e-8) {
                if (fix_solid_trace) print_debug_msg("Error in processing ot tcyl type6t conic\n");
                return -1;
            }
            for (int k = 0; k < 3; k++) d[k] = dot3(dn, dt) < 0 ? -dn[k] : dn[k];
            tfl_trace_vec("tcyl type6 orig vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt, t);
            if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
            tfl_trace_vec("tcyl type6 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d, t);
            if (eval_generator_curve(t->generator, 1, &con.value1, 0, x) != 0) return -1;
            double ev[9], uv[2] = {0, 0};
            if (invert_point_on_gco_surface(x, gco, con.surf_gco_id, 1e-8, 0, 1, ev, uv) != 0) return -1;
            copy3(ev, f);
        }
    } else if (ntype == GCO_SREVOLUTION) {
        // This call moves T's generator itself and fills f and d. Copying f to x makes the shift s
        // zero, and the generator is not moved a second time.
        if (fix_tcyl_type6_srev(gco, row, sets, tc, ci, f, d) != 0) return -1;
        copy3(f, x);
    } else {
        return -1;
    }
    double s[3];
    subtract_points(f, x, s);
    // A refused shift, as for a string generator, sets the result to -1, yet the edges are still
    // re-fixed.
    if (ntype != GCO_SREVOLUTION && tfl_shift_generator(t, s) != 0) result = -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, tc, con.surf_gco_id);
    if (list.empty()) {
        print_error_msg("Error in location of tcyl type6 constraint edge\n");
        return -1;
    }
    for (int ei : list)
        if (fix_tcyl_type6_curve(gco, ei, f, d, edges, vertices) != 0)
            print_error_msg("Error in refix of tcyl type6 edge %d\n", edges[ei].edge_id);
    return result;
}
