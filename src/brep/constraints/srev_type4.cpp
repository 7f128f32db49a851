// Surface-of-revolution type 4: S made coaxial with a neighbour of parallel axis, its generator
// moved onto the neighbour's shared parallel circle (or a straight generator onto the
// neighbour's cone), and the shared edge rebuilt as S's parallel circle.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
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

// Returns the record only when the entity is a surface of revolution whose axis string has at
// least two points in its first section and which has a generator, because callers index axis
// points 0 and 1 and read the generator without further tests. The id must lie inside the entity
// table, as just its sign is tested here.
srevolution* st4_srev(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || !gco[id].data || gco[id].header->type != GCO_SREVOLUTION) return nullptr;
    srevolution* s = (srevolution*)gco[id].data;
    if (!s->axis || s->axis->nsections < 1 || s->axis->sections[0].npoints < 2 || !s->generator) return nullptr;
    return s;
}

// Axial position along unit n from q0 and the radial vector of p.
double st4_axial(const double* p, const double* q0, const double* n, double* radial)
{
    // n must be of unit length, or removing h times n would not leave a vector perpendicular to
    // the axis. With q0 at the origin and n = (0,0,1), p = (3,4,7) gives height 7 and radial
    // vector (3,4,0), so its radius is 5.
    const double h = diff_dot3(p, q0, n);
    for (int k = 0; k < 3; k++) radial[k] = p[k] - q0[k] - h * n[k];
    return h;
}

// Tangent of curve entity id near p. 0 or -1.
int st4_tangent(gco_data* gco, int id, const double* p, double* t)
{
    double foot[3], s = 0, dist = 0, d[6];
    // The nearest parameter is found first, then the curve is evaluated there. The first three
    // values of d are the point and the next three the derivative. The tangent is not normalised,
    // so callers must divide by its length.
    if (invert_point_on_gco_curve(gco, id, p, foot, &s, &dist) != 0) return -1;
    if (eval_gco_curve_derivs(gco, id, 1, &s, 0, d) != 0) return -1;
    copy3(d + 3, t);
    return 0;
}

} // namespace

// Replaces the edge's conic by the parallel circle of S at u, or at the u dictated by an end
// vertex that is already fixed, and moves the ends onto it. S must already have its new axis and
// generator, since the circle is taken from them. The curve keeps its entity id and only its
// record is swapped. Returns 0 or -1.
int fix_srev_type4_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices)
{
    if (!gco || edges[ei].edge_id < 0 || !gco[edges[ei].edge_id].header || gco[edges[ei].edge_id].header->type != GCO_EDGE)
        return -1;
    const edge* er = (const edge*)gco[edges[ei].edge_id].data;
    const int curve = er->curvid;
    if (curve < 0 || !gco[curve].header || !gco[curve].data) return -1;
    if (fix_solid_trace) print_debug_msg("srev type4 curve %d fix\n", curve);
    // The curve has to be held as a conic from here on, because its record is cast to one,
    // compared with the new circle and released as one.
    if (!edge_curve_to_conic(gco, curve)) {
        print_error_msg("Error - srev type4 curve %d is not conic \n", curve);
        return -1;
    }
    srevolution* s = st4_srev(gco, srev);
    if (!s) return -1;
    // The old record stays in the table until the new circle is complete: the tangent test below
    // still evaluates it through the curve id, and the new circle takes its sense from it.
    conic* old = (conic*)gco[curve].data;
    vertex* v[2];
    int kind[2];
    double uu[2] = {u, u};
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        v[k] = (vd.vertex_id >= 0 && gco[vd.vertex_id].header && gco[vd.vertex_id].header->type == GCO_VERTEX)
                   ? (vertex*)gco[vd.vertex_id].data
                   : nullptr;
        if (!v[k]) return -1;
        // kind is 0 for a free end, 1 for an end held by one curve that crosses this edge clearly,
        // and 2 for an end that must dictate the circle. It serves only to choose u; the later
        // move of the vertex depends on ctype.
        kind[k] = 0;
        if (vd.ctype == 1) {
            double tf[3], te[3];
            if (st4_tangent(gco, vd.fix_ref1, v[k]->org, tf) != 0 || st4_tangent(gco, curve, v[k]->org, te) != 0) {
                // Without both tangents the crossing angle is unknown, so the end is treated as
                // one that dictates the circle.
                kind[k] = 2;
            } else {
                const double ff = dot3(tf, tf), ee = dot3(te, te);
                // The vertex can slide along its holding curve only if that curve crosses the edge
                // at a fair angle. A crossing at 60 degrees has cosine 0.5 and gives kind 1; one
                // at 10 degrees has about 0.98 and gives kind 2, because nearly tangent curves
                // define their meeting point poorly. Tiny tangents also give kind 2.
                kind[k] = (ee > 1e-8 && ff > 1e-9 && std::fabs(dot3(tf, te)) / std::sqrt(ff * ee) < 0.9) ? 1 : 2;
            }
        } else if (vd.ctype != 0) {
            kind[k] = 2;
        }
        if (kind[k] == 2) {
            // The u of a dictating end is read off S at the vertex position. If the inversion
            // fails, uu keeps the u passed in.
            double ev[9], uv[2] = {0, 0};
            if (invert_point_on_gco_surface(v[k]->org, gco, srev, 1e-10, 0, 1, ev, uv) == 0) uu[k] = uv[0];
        }
    }
    // A dictating end overrides the requested u. Two that agree within 0.01 are averaged, so 0.400
    // and 0.406 give 0.403; with 0.40 and 0.50 the first end wins and 0.40 is used.
    double cu = u;
    if (kind[0] == 2 && kind[1] == 2)
        cu = std::fabs(uu[0] - uu[1]) < 0.01 ? 0.5 * (uu[0] + uu[1]) : uu[0];
    else if (kind[0] == 2)
        cu = uu[0];
    else if (kind[1] == 2)
        cu = uu[1];
    int ctype = 0;
    void* rec = nullptr;
    // The curve at constant u is a new record owned by this function until it goes into the table,
    // so each failure path after this has to release it.
    if (get_srevolution_iso_curve(s, 1, cu, 0, &ctype, &rec) != 0 || !rec) return -1;
    if (ctype != GCO_CONIC) {
        free_curve_record_of_type(rec, ctype);
        return -1;
    }
    conic* c = (conic*)rec;
    // The sense must match the old conic before the end angles are measured, since start and end
    // are angles along the new circle and a reversed one would describe the complementary arc.
    align_conic_sense(&c, old);
    double ang[2] = {0, 0};
    // The single vertex of a closed circle is visited once. A second pass would find it already
    // held by this very curve and try to constrain it again.
    const int nends = edges[ei].vert_index[0] == edges[ei].vert_index[1] ? 1 : 2;   // a closed circle: one vertex
    for (int k = 0; k < nends; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
        double foot[3], dist = 0;
        if (invert_point_on_conic_iter(c, v[k]->org, foot, &ang[k], &dist) != 0) {
            if (fix_solid_trace) print_debug_msg("srev type4 vertex shift Error\n");
            free_conic(&c);
            return -1;
        }
        // An end held by one other curve is solved onto that curve and S together. Just dropping
        // it on the circle, as is done for a free end, could pull it off the curve that holds it.
        if (vd.ctype == 1) {
            // The solve starts from the surface parameters of the foot on the new circle. If they
            // can't be found, it starts from the chosen u and v = 0.5.
            double ev[9], uv[2] = {cu, 0.5}, param = 0, x[3];
            if (invert_point_on_gco_surface(foot, gco, srev, 1e-10, 0, 1, ev, uv) != 0) {
                uv[0] = cu;
                uv[1] = 0.5;
            }
            copy3(foot, x);
            const int ft = vd.fix_ref1 >= 0 && gco[vd.fix_ref1].header ? gco[vd.fix_ref1].header->type : 0;
            if (move_vertex_onto_surface_curve(gco[vd.fix_ref1].data, ft, gco, srev, 1, uv, x, 1e-10, &param) != 0) {
                free_conic(&c);
                return -1;
            }
            if (fix_solid_trace) {
                print_debug_msg("srev type4 vertex %d constrained to %d and %d\n", vd.vertex_id, vd.fix_ref1, curve);
                print_debug_msg("srev type4 vertex %d shift ", vd.vertex_id);
                for (int j = 0; j < 3; j++) print_continue_msg(" %-.9f", x[j] - v[k]->org[j]);
                print_continue_msg(" \n");
            }
            copy3(x, v[k]->org);
            hold_vertex_on_curve(vd, curve, k);   // on both curves now
        } else if (vd.ctype <= 0) {
            if (fix_solid_trace) {
                print_debug_msg("srev type4 vertex %d shift ", vd.vertex_id);
                for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", foot[j] - v[k]->org[j]);
                print_continue_msg(" \n");
            }
            // A free end simply takes the nearest point on the new circle. An end with ctype above
            // 1 is not moved at all, and its distance from the circle is only traced.
            copy3(foot, v[k]->org);
        } else if (fix_solid_trace && dist > 1e-9) {
            print_debug_msg("srev type4 fixed vertex %d error %.9f", vd.vertex_id, dist);
        }
        // A free end is now held by this curve. A fixed end keeps its state: recording it as
        // held by one curve only would let a later re-fix move it off what fixes it.
        if (vd.ctype <= 0) {
            // Negative states count as free too, so they are brought to 0 before the hold is
            // recorded.
            vd.ctype = 0;
            hold_vertex_on_curve(vd, curve, k);
        }
    }
    // A closed circle (one vertex at both ends) keeps its full turn.
    if (edges[ei].vert_index[0] == edges[ei].vert_index[1]) ang[1] = ang[0] + 6.283185307179586;
    // The end angle must not be below the start, so an arc that passes angle zero gets a full turn
    // added: start 5.5 and end 0.7 become 5.5 and about 6.983.
    if (ang[0] > ang[1]) ang[1] += 6.283185307179586;
    c->start_angle = ang[0];
    c->end_angle = ang[1];
    if (fix_solid_trace && same_conic(old, c, 1e-8) != 1) {
        print_debug_msg("srev type4 original edge\n");
        print_gco_conic(old);
        print_debug_msg("srev type4 modded edge\n");
        print_gco_conic(c);
    }
    // Nothing reads the old conic after this point, so it is released and the table takes
    // ownership of the new one. The header type needs no change because the curve was already a
    // conic.
    free_conic(&old);
    gco[curve].data = c;
    return 0;
}

// Works out the new axis first, then moves the generator relative to the neighbour's axis, stores
// the axis, and last rebuilds the shared edges from the changed surface. Returns -1 if the
// geometry can't be used, no shared edge is found or an edge fails; the remaining shared edges are
// still tried after one fails.
int fix_srev_type4(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    if (con.iso_type == 2) return fix_srev_type4v(gco, row, sets, srev, ci, faces, edges, vertices);
    srevolution* s = st4_srev(gco, srev);
    srevolution* n = st4_srev(gco, con.surf_gco_id);
    if (!s || !n) return -1;
    // sp and np are copies of the axis end points, so sp still holds the old axis for the trace
    // after the record has been overwritten.
    double sp[6], sd[3], np[6], nd[3];
    if (get_string_line(s->axis, sp, sd) != 0 || get_string_line(n->axis, np, nd) != 0) return -1;
    const double* q0 = np;
    // Each axis point of S drops perpendicularly onto the neighbour's axis, which keeps its height
    // and removes the sideways offset. With the neighbour on the z axis, (0.1,0,2) and (0.1,0,5)
    // become (0,0,2) and (0,0,5).
    double na[2][3];
    for (int k = 0; k < 2; k++) {
        const double t = diff_dot3(sp + 3 * k, q0, nd);
        for (int j = 0; j < 3; j++) na[k][j] = q0[j] + t * nd[j];
    }
    // Shifting a straight generator can change the parameter at which it meets the shared circle.
    // When that happens the new parameter is kept here and replaces the iso value stored on the
    // edge.
    double shift_iso = -1;
    bool have_shift_iso = false;
    generator* g = s->generator;
    // Here the surfaces share a parallel circle, found at generator parameter value2 on the
    // neighbour and value1 on S. The neighbour's circle is the target: w is its height along the
    // axis and b its radius.
    if (con.iso_type == 1) {
        double gp[3], rad[3];
        if (eval_generator_curve(n->generator, 1, &con.value2, 0, gp) != 0) return -1;
        const double w = st4_axial(gp, q0, nd, rad);
        const double b = std::sqrt(dot3(rad, rad));
        if (g->curve_type == GCO_CONIC) {
            conic* c = (conic*)g->curve;
            double h3[3], r[3];
            if (eval_conic_points(c, 1, &con.value1, 0, h3) != 0) return -1;
            // Height and radius of S's own contact point are measured from the neighbour's axis,
            // the same reference as w and b, so the differences are directly the shift needed.
            const double h = st4_axial(h3, q0, nd, r);
            const double cr = std::sqrt(dot3(r, r));
            double centre[3], x[3], y[3], z[3];
            conic_model_frame(c, centre, x, y, z);
            const bool moves = std::fabs(h - w) > 1e-8 || std::fabs(cr - b) > 1e-8;
            if (fix_solid_trace && moves) {
                print_debug_msg("Srev type4 conic org shift\n");
                print_debug_msg("from %-.9f  %-.9f %-.9f\n", centre[0], centre[1], centre[2]);
            }
            // A contact point on the axis has no radial direction to move along, so the fix fails
            // before the conic is touched.
            if (normalise_vector(r) != 0) return -1;
            // The conic moves rigidly within its meridian plane. With h = 2, cr = 5, w = 2.1 and b
            // = 4.8, the centre goes 0.1 along the axis and 0.2 inwards, which brings the contact
            // point onto the target circle.
            for (int k = 0; k < 3; k++) centre[k] += nd[k] * (w - h) + r[k] * (b - cr);
            double local[3], m[9];
            // The conic stores its centre in its own rotated frame, so the moved centre is
            // converted back and the orientation matrix and local vertex are written together.
            if (to_local_frame(centre, x, y, local, m) != 0) return -1;
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 3; k++) c->orient[i][k] = m[3 * i + k];
            c->vertex.x = local[0];
            c->vertex.y = local[1];
            c->vertex.z = local[2];
            if (fix_solid_trace && moves) print_debug_msg("to   %-.9f  %-.9f %-.9f\n", centre[0], centre[1], centre[2]);
        } else if (g->curve_type == GCO_STRING) {
            string* str = (string*)g->curve;
            if (str->nsections < 1 || str->sections[0].npoints < 2) return -1;
            double* s0 = str->sections[0].points[0];
            double* s1 = str->sections[0].points[1];
            double r0[3], r1[3];
            const double t0 = st4_axial(s0, q0, nd, r0);
            const double t1 = st4_axial(s1, q0, nd, r1);
            double e0 = std::sqrt(dot3(r0, r0));
            const double e1 = std::sqrt(dot3(r1, r1));
            double a0[3];
            copy3(s0, a0);
            // A first point on the axis, as at the apex of a cone, has no usable radial direction.
            // It borrows that of the second point and is taken as lying exactly on the axis.
            if (e0 < 1e-6) {
                copy3(r1, r0);
                for (int k = 0; k < 3; k++) a0[k] = q0[k] + t0 * nd[k];
                e0 = 0;
            }
            if (normalise_vector(r0) != 0) return -1;
            double s1p[3], dd[3], target[3], foot[3], par = 0, dist = 0;
            // The second point is turned into the meridian half-plane of the first with its height
            // and radius unchanged, and the target is the point where the shared circle cuts that
            // same half-plane. The projection that follows is then a planar problem.
            for (int k = 0; k < 3; k++) {
                s1p[k] = q0[k] + nd[k] * t1 + r0[k] * e1;
                dd[k] = s1p[k] - a0[k];
                target[k] = q0[k] + nd[k] * w + r0[k] * b;
            }
            // If the two points coincide there is no line to project on. The generator is then
            // left alone and the iso value stored on the edge is used.
            if (normalise_vector(dd) == 0) {
                project_point_to_line(a0, s1p, target, 3, foot, &par, &dist);
                double sh[3];
                // The shift runs from the foot to the target and so is perpendicular to the line:
                // it carries the generator through the target circle without changing its slope.
                // For a vertical line at radius 5 and a target at radius 4.8, both points move 0.2
                // inwards.
                subtract_points(target, foot, sh);
                const double from[6] = {s0[0], s0[1], s0[2], s1[0], s1[1], s1[2]};
                // An end within 1e-5 of the axis stays where it is, so that a cone keeps its apex
                // on the axis. The line then turns about that end instead of moving parallel.
                if (e0 > 1e-5)
                    for (int k = 0; k < 3; k++) s0[k] += sh[k];
                if (e1 > 1e-5)
                    for (int k = 0; k < 3; k++) s1[k] += sh[k];
                if (fix_solid_trace && (std::fabs(sh[0]) > 1e-8 || std::fabs(sh[1]) > 1e-8 || std::fabs(sh[2]) > 1e-8)) {
                    print_debug_msg("srev type4 generator string mods\n");
                    print_debug_msg("from %-.8f %-.8f %-.8f  %-.8f %-.8f %-.8f\n", from[0], from[1], from[2], from[3],
                                    from[4], from[5]);
                    print_debug_msg("to   %-.8f %-.8f %-.8f  %-.8f %-.8f %-.8f\n", s0[0], s0[1], s0[2], s1[0], s1[1],
                                    s1[2]);
                }
                shift_iso = par;
                have_shift_iso = true;
            }
        }
    } else if (g->curve_type == n->generator->curve_type) {
        if (g->curve_type == GCO_CONIC && fix_solid_trace) print_debug_msg("Srev type4 conic iso v required\n");
        if (g->curve_type == GCO_PCURVE && fix_solid_trace) print_debug_msg("Srev type4 pcurve iso v required\n");
        if (g->curve_type == GCO_STRING) {
            string* a = (string*)g->curve;
            const string* b = (const string*)n->generator->curve;
            if (a->nsections >= 1 && a->sections[0].npoints >= 2 && b->nsections >= 1 && b->sections[0].npoints >= 2) {
                double ra[3], rb[3];
                const double p0 = st4_axial(b->sections[0].points[0], q0, nd, ra);
                const double p1 = st4_axial(b->sections[0].points[1], q0, nd, rb);
                const double rr0 = std::sqrt(dot3(ra, ra)), rr1 = std::sqrt(dot3(rb, rb));
                // The radius is expressed below as a function of height, which needs a neighbour
                // line that rises along the axis. A flat one would mean dividing by almost zero.
                if (std::fabs(p1 - p0) >= 1e-4) {
                    for (int k = 0; k < 2; k++) {
                        double* pt = a->sections[0].points[k];
                        double rv[3];
                        const double q = st4_axial(pt, q0, nd, rv);
                        const double rho = std::sqrt(dot3(rv, rv));
                        // Radius of the neighbour's cone at the height of this point, extended
                        // linearly beyond its ends. A line from radius 2 at height 0 to radius 4
                        // at height 10 gives 3 at height 5.
                        const double r = (q - p0) * (rr1 - rr0) / (p1 - p0) + rr0;
                        // A point exactly on the axis has no radial vector to scale, so it is left
                        // there.
                        if (rho <= 0) continue;
                        if (fix_solid_trace) print_debug_msg("srev type4 iso v orig string pt %.9f %.9f %.9f\n", pt[0], pt[1], pt[2]);
                        // Height and direction around the axis are kept and only the radius
                        // changes, from rho to r.
                        for (int j = 0; j < 3; j++) pt[j] = q0[j] + q * nd[j] + rv[j] * r / rho;
                        if (fix_solid_trace) print_debug_msg("srev type4 iso v new  string pt %.9f %.9f %.9f\n", pt[0], pt[1], pt[2]);
                    }
                }
            }
        }
    }
    // The two axis points are read as six consecutive numbers. The comparison decides only whether
    // a trace is printed; the new axis is stored either way.
    double* ax = &s->axis->sections[0].points[0][0];
    bool moved = false;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++)
            if (std::fabs(ax[3 * k + j] - na[k][j]) > 1e-8) moved = true;
    if (fix_solid_trace && moved) {
        print_debug_msg("srev type4 modded axis \n");
        print_debug_msg("from %-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", sp[0], sp[1], sp[2], sp[3], sp[4], sp[5]);
        print_debug_msg("to   %-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", na[0][0], na[0][1], na[0][2], na[1][0], na[1][1],
                        na[1][2]);
    }
    copy3(na[0], s->axis->sections[0].points[0]);
    copy3(na[1], s->axis->sections[0].points[1]);
    // The auxiliary data belongs to the surface as it was before the move, so it is dropped before
    // the edges below evaluate S again.
    free_srevolution_aux(&s->aux);
    int found = 0, result = 0;
    const face_data& f = faces[row];
    for (int k = 0; k < f.nedges; k++) {
        const int ei = f.edge_index ? f.edge_index[k] : -1;
        if (ei < 0) continue;
        // Finds which side of the edge S is on; the other side must be the neighbour named by the
        // constraint. Several edges can match, and each is handled.
        const int own = edges[ei].surf_id[0] == srev ? 0 : 1;
        if (edges[ei].surf_id[1 - own] != con.surf_gco_id) continue;
        found = 1;
        // Only iso type 1 has a parallel circle to rebuild. For other types reaching this point,
        // finding the shared edge is enough.
        if (con.iso_type != 1) continue;
        const double iso = have_shift_iso ? shift_iso : edges[ei].iso_value[own];
        if (fix_srev_type4_curve(gco, srev, ei, iso, edges, vertices) != 0) {
            if (fix_solid_trace) print_debug_msg("Error in refix of srev type4 edge %d\n", edges[ei].edge_id);
            result = -1;
        }
    }
    if (!found) {
        print_error_msg("Error in location of srev type4 constraint edge\n");
        return -1;
    }
    return result;
}

// Puts an edge on the parallel circle of S at exactly u, whatever curve type it had. Unlike the
// type 4 routine, it lets no fixed vertex change u: both ends go to the nearest point on the
// circle and are marked as held by this curve, replacing an earlier hold. The label is used in
// messages.
int fix_edge_onto_parallel_circle(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices,
                                  const char* label)
{
    if (!gco || edges[ei].edge_id < 0 || !gco[edges[ei].edge_id].header || gco[edges[ei].edge_id].header->type != GCO_EDGE)
        return -1;
    const edge* er = (const edge*)gco[edges[ei].edge_id].data;
    const int curve = er->curvid;
    if (curve < 0 || !gco[curve].header || !gco[curve].data) return -1;
    if (fix_solid_trace) print_debug_msg("%s curve %d fix\n", label, curve);
    srevolution* s = st4_srev(gco, srev);
    if (!s) return -1;
    int ctype = 0;
    void* rec = nullptr;
    if (get_srevolution_iso_curve(s, 1, u, 0, &ctype, &rec) != 0 || !rec) return -1;
    if (ctype != GCO_CONIC) {
        free_curve_record_of_type(rec, ctype);
        return -1;
    }
    conic* c = (conic*)rec;
    vertex* v[2];
    // Both vertices are checked before anything is changed, so a failure here leaves the edge and
    // its ends as they were.
    for (int k = 0; k < 2; k++) {
        const int id = vertices[edges[ei].vert_index[k]].vertex_id;
        v[k] = id >= 0 && gco[id].header && gco[id].header->type == GCO_VERTEX ? (vertex*)gco[id].data : nullptr;
        if (!v[k]) {
            free_conic(&c);
            return -1;
        }
    }
    const int otype = gco[curve].header->type;
    if (otype != GCO_CONIC) {
        const vertex_data& vd = vertices[edges[ei].vert_index[0]];
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
    }
    // The circle is oriented from the old curve and the start vertex, so this must come before the
    // vertices move and the old record is released.
    if (orient_circle_like_edge(gco, &c, curve, v[0]->org) != 0) {
        print_error_msg("Error - srev type6 curve %d comparison \n", curve);
        free_conic(&c);
        return -1;
    }
    double ang[2] = {0, 0};
    const bool closed = edges[ei].vert_index[0] == edges[ei].vert_index[1];
    for (int k = 0; k < (closed ? 1 : 2); k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        double foot[3], dist = 0;
        if (invert_point_on_conic_iter(c, v[k]->org, foot, &ang[k], &dist) != 0) {
            print_error_msg("%s vertex shift Error\n", label);
            free_conic(&c);
            return -1;
        }
        if (fix_solid_trace) {
            print_debug_msg("%s vertex %d shift ", label, vd.vertex_id);
            for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", foot[j] - v[k]->org[j]);
            print_continue_msg(" \n");
        }
        copy3(foot, v[k]->org);
        // State 1 with fix_ref1 means held by one curve, and fix_end1 notes which end of that
        // curve the vertex is. For a closed circle this is end 0.
        vd.ctype = 1;
        vd.fix_ref1 = curve;
        vd.fix_end1 = k;
    }
    // A closed circle (one vertex at both ends) keeps its full turn.
    if (closed) ang[1] = ang[0] + 6.283185307179586;
    if (ang[1] < ang[0]) ang[1] += 6.283185307179586;
    c->start_angle = ang[0];
    c->end_angle = ang[1];
    if (fix_solid_trace && (otype != GCO_CONIC || same_conic((const conic*)gco[curve].data, c, 1e-8) != 1)) {
        print_debug_msg("%s original edge\n", label);
        if (otype == GCO_CONIC) print_gco_conic((const conic*)gco[curve].data);
        print_debug_msg("%s modded edge\n", label);
        print_gco_conic(c);
    }
    // The old record is released while the header still tells its type, since that type selects
    // the matching free function. Only then is the entity turned into a conic.
    if (otype == GCO_CONIC) {
        conic* o = (conic*)gco[curve].data;
        free_conic(&o);
    } else if (otype == GCO_STRING) {
        string* o = (string*)gco[curve].data;
        free_string(&o);
    } else if (otype == GCO_PCURVE) {
        pcurve* o = (pcurve*)gco[curve].data;
        free_pcurve(&o);
    }
    gco[curve].data = c;
    gco[curve].header->type = GCO_CONIC;
    return 0;
}

int fix_srev_type6_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices)
{
    return fix_edge_onto_parallel_circle(gco, srev, ei, u, edges, vertices, "srev type6");
}

// Makes S coaxial with a tcylinder whose generator is a circular arc, then shifts S's generator so
// that its point at value1 lies at the arc's radius, and finally rebuilds the shared edges as
// parallel circles. The axis has to move first because the radius is measured from it.
int fix_srev_type6(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    const int ntype = con.surf_gco_id >= 0 && gco[con.surf_gco_id].header ? gco[con.surf_gco_id].header->type : 0;
    if (ntype != GCO_TCYLINDER || !gco[con.surf_gco_id].data) {
        print_error_msg("Error - srev type6 surface type %d\n", ntype);
        return -1;
    }
    tcylinder* n = (tcylinder*)gco[con.surf_gco_id].data;
    const int gtype = n->generator ? n->generator->curve_type : 0;
    if (gtype != GCO_CONIC || !n->generator->curve) {
        print_error_msg("Error - srev-tcyl type 6 curve type %d\n", gtype);
        return -1;
    }
    srevolution* s = st4_srev(gco, srev);
    double sp[6], sd[3], nd[3], s0 = 0, s1 = 0;
    if (!s || get_string_line(s->axis, sp, sd) != 0 || get_tcylinder_direction(n, nd, &s0, &s1) != 0) return -1;
    const conic* arc = (const conic*)n->generator->curve;
    double q0[3], x[3], y[3], z[3], q1[3];
    // The cylinder's axis is the line through the arc centre along the cylinder direction; q1 is a
    // second point on it for the projection.
    conic_model_frame(arc, q0, x, y, z);
    for (int k = 0; k < 3; k++) q1[k] = q0[k] + nd[k];
    double moved[6];
    for (int k = 0; k < 2; k++) {
        double foot[3], t = 0, dist = 0;
        project_point_to_line(q0, q1, sp + 3 * k, 3, foot, &t, &dist);
        for (int j = 0; j < 3; j++) moved[3 * k + j] = foot[j] - sp[3 * k + j];
        copy3(foot, s->axis->sections[0].points[k]);
    }
    free_srevolution_aux(&s->aux);
    if (fix_solid_trace)
        print_debug_msg("srev type6 axis shift\n%-.8f %-.8f %-.8f %-.8f %-.8f %-.8f\n", moved[0], moved[1], moved[2], moved[3],
                        moved[4], moved[5]);
    double g[3], f[3], t = 0, rho = 0;
    if (eval_generator_curve(s->generator, 1, &con.value1, 0, g) != 0) return -1;
    // rho is the distance of the contact point from the axis just moved, not from the original
    // one.
    project_point_to_line(s->axis->sections[0].points[0], s->axis->sections[0].points[1], g, 3, f, &t, &rho);
    const double r = arc->hmajor;
    if (std::fabs(rho - r) > 1e-9) {
        double dir[3];
        subtract_points(g, f, dir);
        if (normalise_vector(dir) != 0) return -1;
        double shift[3];
        // With rho = 4.9 and r = 5 the generator moves 0.1 outwards. The whole curve gets the same
        // shift, so its shape and parametrisation stay, and value1 still names the contact point
        // when the edges are rebuilt below.
        for (int k = 0; k < 3; k++) shift[k] = (r - rho) * dir[k];
        generator* gen = s->generator;
        if (gen->curve_type == GCO_CONIC) {
            conic* c = (conic*)gen->curve;
            double cc[3], cx[3], cy[3], cz[3], local[3], m[9];
            conic_model_frame(c, cc, cx, cy, cz);
            for (int k = 0; k < 3; k++) cc[k] += shift[k];
            // As the conic stores its centre in its own frame, the shifted centre has to be
            // converted back into orientation and local vertex.
            if (to_local_frame(cc, cx, cy, local, m) != 0) return -1;
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 3; k++) c->orient[i][k] = m[3 * i + k];
            c->vertex.x = local[0];
            c->vertex.y = local[1];
            c->vertex.z = local[2];
        } else if (gen->curve_type == GCO_STRING) {
            string* str = (string*)gen->curve;
            if (str->nsections < 1) return -1;
            for (int i = 0; i < str->sections[0].npoints; i++)
                for (int k = 0; k < 3; k++) str->sections[0].points[i][k] += shift[k];
        } else if (gen->curve_type == GCO_PCURVE) {
            pcurve* p = (pcurve*)gen->curve;
            // Moving the origin is enough to translate a pcurve; its auxiliary data is dropped
            // because it belongs to the old position.
            for (int k = 0; k < 3; k++) p->origin[k] += shift[k];
            free_pcurve_aux(&p->aux);
        } else {
            return -1;
        }
        // The data was dropped once after the axis move, but S has been evaluated and its
        // generator changed since, so it is dropped again before the edges use it.
        free_srevolution_aux(&s->aux);
    }
    return refix_shared_constraint_edges(
        faces[row], edges, srev, con.surf_gco_id,
        [&](int ei) { return fix_srev_type6_curve(gco, srev, ei, con.value1, edges, vertices); }, print_error_msg,
        "Error in refix of srev type6 edge %d\n", print_error_msg, "Error in location of srev type6 constraint edge\n");
}

// Rebuilds the shared edges from S as it stands, without touching its axis or generator. The
// tcylinder must still have a conic generator, as for the full type 6 fix.
int fix_srev_echo_type6(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    const int ntype = con.surf_gco_id >= 0 && gco[con.surf_gco_id].header ? gco[con.surf_gco_id].header->type : 0;
    if (ntype != GCO_TCYLINDER || !gco[con.surf_gco_id].data) {
        print_error_msg("Error - srev echo type6 surface type %d\n", ntype);
        return -1;
    }
    const tcylinder* n = (const tcylinder*)gco[con.surf_gco_id].data;
    const int gtype = n->generator ? n->generator->curve_type : 0;
    if (gtype != GCO_CONIC) {
        print_error_msg("Error - srev-tcyl type 6 curve type %d\n", gtype);
        return -1;
    }
    return refix_shared_constraint_edges(
        faces[row], edges, srev, con.surf_gco_id,
        [&](int ei) { return fix_srev_type6_curve(gco, srev, ei, con.value1, edges, vertices); }, print_error_msg,
        "Error in refix of srev echo type6 edge %d\n", print_error_msg, "Error in location of srev echo type6 constraint edge\n");
}

// Projects both end vertices onto the unchanged surface and then rebuilds the edge's curve between
// them. It handles straight edges and conics that are parallel circles; pcurves and other conics
// return -1. Earlier holds on the vertices are replaced by a hold on this curve.
int fix_type7_curve_on_srev(gco_data* gco, int x, int ei, edge_data* edges, vertex_data* vertices, const char* word)
{
    srevolution* s = st4_srev(gco, x);
    if (!s || edges[ei].edge_id < 0 || !gco[edges[ei].edge_id].header || gco[edges[ei].edge_id].header->type != GCO_EDGE)
        return -1;
    const int curve = ((const edge*)gco[edges[ei].edge_id].data)->curvid;
    if (curve < 0 || !gco[curve].header || !gco[curve].data) return -1;
    const int ctype = gco[curve].header->type;
    // e tells which surface parameter is constant along the edge: 1 for u, a parallel circle; 2
    // for v, a straight line along the generator; 0 for neither. uv[e - 1] is then the constant
    // one.
    int e = 0;
    double ap[6], ad[3];
    if (get_string_line(s->axis, ap, ad) != 0) return -1;
    if (ctype == GCO_STRING) {
        e = s->generator->curve_type == GCO_STRING ? 2 : 0;
    } else if (ctype == GCO_CONIC) {
        double cc[3], cx[3], cy[3], cn[3];
        conic_model_frame((const conic*)gco[curve].data, cc, cx, cy, cn);
        // A conic whose plane normal is parallel to the axis is taken as a parallel circle. The
        // inner absolute value accepts a normal pointing either way, so a dot product of -1 counts
        // as well as 1.
        e = std::fabs(std::fabs(dot3(cn, ad)) - 1) < 1e-7 ? 1 : 0;
    }
    int result = 0;
    double iso = 0;
    vertex* v[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        const int id = vd.vertex_id;
        v[k] = id >= 0 && gco[id].header && gco[id].header->type == GCO_VERTEX ? (vertex*)gco[id].data : nullptr;
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
        double ev[9], uv[2] = {0, 0}, p[3];
        if (!v[k] || invert_point_on_gco_surface(v[k]->org, gco, x, 1e-8, 0, 1, ev, uv) != 0) {
            result = -1;
            continue;
        }
        // The first end fixes the constant parameter and the second is forced to the same value.
        // With u = 0.30 and 0.31 at the ends, both are placed at 0.30, so one parallel can pass
        // through them.
        if (e == 1 || e == 2) {
            if (k == 0) {
                iso = uv[e - 1];
            } else {
                uv[e - 1] = iso;
            }
        }
        // The point is evaluated afresh from uv because the second end's parameter may just have
        // been replaced, and the point found by the inversion would no longer match it.
        if (eval_gco_surface_points(gco, x, 1, uv, p) != 0) {
            result = -1;
            continue;
        }
        if (fix_solid_trace) {
            print_debug_msg("%s type7 vertex %d shift ", word, vd.vertex_id);
            for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", p[j] - v[k]->org[j]);
            print_continue_msg(" \n");
        }
        copy3(p, v[k]->org);
        vd.ctype = 1;
        vd.fix_ref1 = curve;
        vd.fix_end1 = k;
    }
    // Both ends are tried before giving up, and the curve record is not changed if either failed.
    if (result != 0) return -1;
    if (fix_solid_trace) print_debug_msg("%s type7 curve %d fix\n", word, curve);
    if (ctype == GCO_STRING) {
        string* str = (string*)gco[curve].data;
        if (str->nsections < 1 || str->sections[0].npoints < 2) return -1;
        // A straight edge needs no iso curve: its end points are copied from the vertices, which
        // already lie on S.
        copy3(v[0]->org, str->sections[0].points[0]);
        copy3(v[1]->org, str->sections[0].points[1]);
        return 0;
    }
    if (ctype == GCO_PCURVE) {
        print_error_msg("Error in support for %s type7 curve \n", word);
        return -1;
    }
    if (ctype != GCO_CONIC) return -1;
    if (e != 1) {
        print_error_msg("Error in support for %s type7 non iso conic curve\n", word);
        return -1;
    }
    int itype = 0;
    void* rec = nullptr;
    // The parallel is taken at the u shared by both ends, so the vertices already lie on it and
    // only their angles are still needed.
    if (get_srevolution_iso_curve(s, 1, iso, 0, &itype, &rec) != 0 || !rec) return -1;
    if (itype != GCO_CONIC) {
        if (itype == GCO_PCURVE) {
            pcurve* p = (pcurve*)rec;
            free_pcurve(&p);
        } else if (itype == GCO_STRING) {
            string* p = (string*)rec;
            free_string(&p);
        }
        print_error_msg("Error in support for %s type7 iso %s curve type\n", word, word[0] == 't' ? "u" : "v");
        return -1;
    }
    conic* c = (conic*)rec;
    conic* old = (conic*)gco[curve].data;
    // Done before the angles are measured, so that start to end follows the same way round as the
    // old conic.
    align_conic_sense(&c, old);
    double foot[3], a = 0, b = 0, dist = 0;
    if (invert_point_on_conic_iter(c, v[0]->org, foot, &a, &dist) != 0 || invert_point_on_conic_iter(c, v[1]->org, foot, &b, &dist) != 0) {
        free_conic(&c);
        return -1;
    }
    if (edges[ei].vert_index[0] == edges[ei].vert_index[1]) b = a + 6.283185307179586;   // a closed circle
    if (a > b) b += 6.283185307179586;
    c->start_angle = a;
    c->end_angle = b;
    if (fix_solid_trace) {
        print_debug_msg("%s type 7 iso u edge original conic :-\n", word);
        print_gco_conic(old);
        print_debug_msg("%s type 7 iso u edge modified conic :-\n", word);
        print_gco_conic(c);
    }
    free_conic(&old);
    gco[curve].data = c;
    return 0;
}

int fix_srev_type7_curve(gco_data* gco, int x, int ei, edge_data* edges, vertex_data* vertices)
{
    return fix_type7_curve_on_srev(gco, x, ei, edges, vertices, "srev");
}

// Turns S into a cylinder that matches the tcylinder: its axis is projected onto the arc's axis
// and its straight generator is set parallel to it at the arc's radius. The shared edges are then
// refitted on the result. Returns -1 if an edge fails or none is found.
int fix_srev_type7t(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    const int ntype = con.surf_gco_id >= 0 && gco[con.surf_gco_id].header ? gco[con.surf_gco_id].header->type : 0;
    srevolution* s = st4_srev(gco, srev);
    if (!s || ntype != GCO_TCYLINDER || !gco[con.surf_gco_id].data) return -1;
    {
        const tcylinder* n = (const tcylinder*)gco[con.surf_gco_id].data;
        if (s->generator->curve_type != GCO_STRING || !n->generator || n->generator->curve_type != GCO_CONIC) {
            print_error_msg("Error in srev type7t generator curves\n");
            return -1;
        }
        string* g = (string*)s->generator->curve;
        // Exactly one section with two points is required, because both points are rewritten one
        // by one and further points would be left on the old shape.
        if (!g || g->nsections != 1 || g->sections[0].npoints != 2) {
            print_error_msg("Error in srev type7t generator curve\n");
            return -1;
        }
        if (fix_solid_trace) {
            print_debug_msg("srev type7t original axis \n");
            const double(*p)[3] = s->axis->sections[0].points;
            print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2]);
            print_debug_msg("srev type7t original generator \n");
            const double(*q)[3] = g->sections[0].points;
            print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", q[0][0], q[0][1], q[0][2], q[1][0], q[1][1], q[1][2]);
        }
        const conic* arc = (const conic*)n->generator->curve;
        double q0[3], x[3], y[3], z[3], nd[3], s0 = 0, s1 = 0, q1[3];
        if (get_tcylinder_direction(n, nd, &s0, &s1) != 0) return -1;
        conic_model_frame(arc, q0, x, y, z);
        for (int k = 0; k < 3; k++) q1[k] = q0[k] + nd[k];
        for (int k = 0; k < 2; k++) {
            double foot[3], t = 0, dist = 0;
            project_point_to_line(q0, q1, s->axis->sections[0].points[k], 3, foot, &t, &dist);
            copy3(foot, s->axis->sections[0].points[k]);
        }
        // These pointers look into the axis record, which has already been moved, so the feet
        // computed next lie on the new axis.
        double* a0 = s->axis->sections[0].points[0];
        double* a1 = s->axis->sections[0].points[1];
        double feet[2][3], r[3], t = 0, dist = 0;
        for (int k = 0; k < 2; k++) project_point_to_line(a0, a1, g->sections[0].points[k], 3, feet[k], &t, &dist);
        subtract_points(g->sections[0].points[0], feet[0], r);
        // Fails when the first generator point lies on the axis, as there is then no direction in
        // which to place the line.
        if (normalise_vector(r) != 0) return -1;
        // Both points use the radial direction of the first, so the line lies in one meridian
        // plane. About the z axis with radius 3, points (3,0,0) and (3.1,0.1,8) become (3,0,0) and
        // (3,0,8): heights stay, and tilt and twist disappear.
        for (int k = 0; k < 2; k++)
            for (int j = 0; j < 3; j++) g->sections[0].points[k][j] = feet[k][j] + arc->hmajor * r[j];
        // Dropped before the shared edges are refitted, since they invert and evaluate points on
        // the changed surface.
        free_srevolution_aux(&s->aux);
        if (fix_solid_trace) {
            print_debug_msg("srev type7t modded axis \n");
            print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", a0[0], a0[1], a0[2], a1[0], a1[1], a1[2]);
            print_debug_msg("srev type7t modded generator \n");
            const double(*q)[3] = g->sections[0].points;
            print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", q[0][0], q[0][1], q[0][2], q[1][0], q[1][1], q[1][2]);
        }
        int found = 0, result = 0;
        const face_data& fd = faces[row];
        for (int k = 0; k < fd.nedges; k++) {
            const int ei = fd.edge_index ? fd.edge_index[k] : -1;
            if (ei < 0) continue;
            // Only edges with the tcylinder on their other side belong to this constraint. A
            // failed edge is remembered in result while the rest are still processed.
            const int own = edges[ei].surf_id[0] == srev ? 0 : 1;
            if (edges[ei].surf_id[1 - own] != con.surf_gco_id) continue;
            found = 1;
            if (fix_srev_type7_curve(gco, srev, ei, edges, vertices) != 0) {
                print_error_msg("Error in refix of srev type7t edge %d\n", edges[ei].edge_id);
                result = -1;
            }
        }
        if (!found) {
            print_error_msg("Error in location of srev type7t constraint edge\n");
            return -1;
        }
        return result;
    }
}
