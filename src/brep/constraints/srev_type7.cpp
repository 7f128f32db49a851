// Surface-of-revolution type 7 with a surface-of-revolution neighbour: the joints of a pipe
// bend (arc generator) and a straight pipe (line generator) whose axes are perpendicular. The
// bend's axis is turned perpendicular to the pipe's and its tube centre put on the pipe's axis,
// or the pipe's axis is laid tangent to the bend's centre circle at the bend's radius; the
// shared edge becomes the straight pipe's parallel circle at the joint.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// In the two cases solved here, one surface of revolution is fitted to a neighbour that is only
// read. The generators' curve types choose the case. Each case corrects the axis first, then the
// generator as measured from the corrected axis, then frees the aux data. Both finish by finding
// the joint's parameter on the straight generator and handing it to st7_refix_circles, which has
// fix_srev_type7cs_curve rebuild the curve of each shared edge and place its vertices. Results go
// straight into the gco records; 0 means success and -1 failure.
const double st7_two_pi = 6.283185307179586;

// The generator string when it is one section of two points, else null.
string* st7_line_generator(const srevolution* s)
{
    if (s->generator->curve_type != GCO_STRING) return nullptr;
    string* g = (string*)s->generator->curve;
    return g->nsections == 1 && g->sections[0].npoints == 2 ? g : nullptr;
}

void st7_trace_pair(const double* p, const double* q)
{
    print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p[0], p[1], p[2], q[0], q[1], q[2]);
}

bool st7_moved(const double* a, const double* b)
{
    // Compares coordinate by coordinate, not by distance. The limit agrees with the traces, which
    // print eight decimals.
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > 1e-8) return true;
    return false;
}

// Foot of p on the line through a along unit d.
void st7_foot(const double* a, const double* d, const double* p, double* foot)
{
    // The signed distance along d is used without dividing by d's length. With a at the origin, d
    // = (0,0,1) and p = (3,0,4), t is 4 and the foot (0,0,4); a d of length 2 would give t = 8 and
    // a foot at height 16.
    const double t = diff_dot3(p, a, d);
    for (int k = 0; k < 3; k++) foot[k] = a[k] + t * d[k];
}

// Re-fixes every constraint edge towards neighbour as the parallel circle of x at u. The
// messages name the fixer; 0, or -1 (a failed re-fix, no edge).
int st7_refix_circles(gco_data* gco, int row, int srev, int neighbour, int x, double u, face_data* faces,
                      edge_data* edges, vertex_data* vertices, const char* name, bool errors)
{
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, srev, neighbour);
    int result = 0;
    // One failed edge does not stop the others from being tried, but the result stays -1.
    for (int ei : list) {
        if (fix_srev_type7cs_curve(gco, x, ei, u, edges, vertices) != 0) {
            if (errors)
                print_error_msg("Error in refix of %s edge %d\n", name, edges[ei].edge_id);
            else if (fix_solid_trace)
                print_info_msg("Error in refix of %s edge %d\n", name, edges[ei].edge_id);
            result = -1;
        }
    }
    if (list.empty()) {
        if (errors)
            print_error_msg("Error in location of %s constraint edge\n", name);
        else if (fix_solid_trace)
            print_info_msg("Error in location of %s constraint edge\n", name);
        return -1;
    }
    return result;
}

} // namespace

// Gives f, the foot of p on the line through l along b, then q, the foot of that f on the line
// through p along a; q needs f first. When a and b are unit and perpendicular, q to f is the
// common perpendicular of the two lines. With p = (2,0,3), a = (1,0,0), l = (0,5,0), b = (0,0,1):
// f = (0,5,3), q = (0,0,3), and the axes are 5 apart.
int project_point_to_line_and_offset(const double* p, const double* a, const double* l, const double* b, double* q,
                                     double* f)
{
    st7_foot(l, b, p, f);
    st7_foot(p, a, f, q);
    return 0;
}

int fix_srev_type7(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    // An id below zero or an entry without header or data gives type 0, so gco is not indexed or
    // read through null here.
    const int ntype = nid >= 0 && gco[nid].header && gco[nid].data ? gco[nid].header->type : 0;
    if (ntype == GCO_TCYLINDER) return fix_srev_type7t(gco, row, sets, srev, ci, faces, edges, vertices);
    const srevolution* s = srev_with_axis(gco, srev);
    const srevolution* n = srev_with_axis(gco, nid);
    if (s && n) {
        const int sg = s->generator->curve_type, ng = n->generator->curve_type;
        // Only mixed pairs are handled: a conic against a string moves the bend, a string against
        // a conic moves the straight pipe. Two conics or two strings fall through to the error.
        if (sg == GCO_CONIC && ng == GCO_STRING) return fix_srev_type7c(gco, row, sets, srev, ci, faces, edges, vertices);
        if (sg == GCO_STRING && ng == GCO_CONIC) return fix_srev_type7s(gco, row, sets, srev, ci, faces, edges, vertices);
    }
    print_error_msg("Error in srev type7 surfaces or generator curves\n");
    return -1;
}

// Moves the bend srev onto the straight pipe it meets. The axis is turned about its point nearest
// the pipe, the arc's centre is put at the distance between the axes, and the arc takes the pipe's
// radius. The joint circle is then cut from the pipe, whose shape stays as it was.
int fix_srev_type7c(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    const srevolution* n = srev_with_axis(gco, nid);
    if (!s || !n) return -1;
    if (n->generator->curve_type != GCO_STRING || s->generator->curve_type != GCO_CONIC) {
        if (fix_solid_trace) print_info_msg("Error in srev type7c generator curves\n");
        return -1;
    }
    const string* ng = st7_line_generator(n);
    if (!ng) {
        if (fix_solid_trace) print_info_msg("Error in srev type7c generator curve\n");
        return -1;
    }
    double spts[6], a[3], npts[6], b[3], q[3], f[3];
    if (get_string_line(s->axis, spts, a) != 0 || get_string_line(n->axis, npts, b) != 0) return -1;
    project_point_to_line_and_offset(spts, a, npts, b, q, f);
    double l[3];
    // b x (a x b) is a without its part along b, so a becomes perpendicular to b and keeps its
    // sense. With b = (0,0,1) and a leaning from x towards z, l is (0,-1,0) and a becomes (1,0,0).
    // Parallel axes leave no direction to keep.
    if (unit_cross_product(a, b, l, 1e-5) != 0 || unit_cross_product(b, l, a, 1e-5) != 0) return -1;
    double now[2][3];
    // The old axis points are dropped onto the turned line through q, so the axis keeps roughly
    // its former extent.
    for (int k = 0; k < 2; k++) st7_foot(q, a, spts + 3 * k, now[k]);
    // The first q and f came from the tilted axis. Repeated with perpendicular directions, they
    // are the ends of the common perpendicular, so their distance can serve as the bend radius.
    project_point_to_line_and_offset(now[0], a, npts, b, q, f);
    double(*ax)[3] = s->axis->sections[0].points;
    if (fix_solid_trace) {
        print_info_msg("srev type7c original axis \n");
        st7_trace_pair(ax[0], ax[1]);
    }
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    if (fix_solid_trace) {
        print_info_msg("srev type7c modded axis \n");
        st7_trace_pair(ax[0], ax[1]);
    }
    conic* arc = (conic*)s->generator->curve;
    double c[3], x[3], y[3], z[3], pfoot[3];
    conic_model_frame(arc, c, x, y, z);
    st7_foot(now[0], a, c, pfoot);
    // d is the radius of the centre circle as the arc stands, measured from the new axis; m is the
    // radius that circle needs to touch the pipe's axis.
    const double d = dist3(c, pfoot), m = dist3(q, f);
    // d divides below, and a centre lying on the axis gives no radial direction to scale.
    if (d < 1e-12) return -1;
    if (std::fabs(d - m) > .01 && fix_solid_trace)
        print_info_msg("type7c surface fix - offset change from %.8f to %.8f\n", d, m);
    double centre[3];
    // The arc keeps its own angular position around the axis and is not moved to f; its centre
    // circle passes through f when revolved. With d = 5 and m = 5.2 the radial offset is scaled by
    // 1.04.
    for (int k = 0; k < 3; k++) centre[k] = q[k] + (c[k] - pfoot[k]) * m / d;
    double gfoot[3], gt = 0, radius = 0;
    // The distance from f, a point on the pipe's axis, to the pipe's generator line is the pipe's
    // radius, which becomes the arc's.
    project_point_to_line(ng->sections[0].points[0], ng->sections[0].points[1], f, 3, gfoot, &gt, &radius);
    if (std::fabs(radius - arc->hmajor) > .001 && fix_solid_trace)
        print_info_msg("type7c surface fix - radius change from %.8f to %.8f\n", arc->hmajor, radius);
    double w[3], lw[3], nz[3], ny[3], nx[3];
    subtract_points(q, centre, w);
    // w points from the new centre to the axis. nz is z without its part along w, so the arc's
    // plane contains that direction; nx is x without its part along nz. Old senses survive, so the
    // arc is tilted as little as needed and not flipped.
    if (unit_cross_product(z, w, lw, 1e-5) != 0 || unit_cross_product(w, lw, nz, 1e-5) != 0 ||
        unit_cross_product(nz, x, ny, 1e-5) != 0 || unit_cross_product(ny, nz, nx, 1e-5) != 0)
        return -1;
    if (fix_solid_trace) {
        print_info_msg("srev type7c original conic \n");
        print_gco_conic(arc);
    }
    if (place_conic_frame(arc, centre, nx, ny) != 0) return -1;
    arc->hmajor = radius;
    free_srevolution_aux(&s->aux);
    if (fix_solid_trace) {
        print_info_msg("srev type7c modded conic \n");
        print_gco_conic(arc);
    }
    // F's parameter on N's generator line is that of the joint's circle on N.
    double foot[3], u = 0, dist = 0;
    if (invert_point_on_string(ng, f, foot, &u, &dist) != 0) return -1;
    return st7_refix_circles(gco, row, srev, nid, nid, u, faces, edges, vertices, "srev type7c", false);
}

// Moves the straight pipe srev onto the bend, the reverse of fix_srev_type7c. Here the joint
// circle is cut from the moved pipe itself, so axis and generator must both be final before the
// edges are refixed.
int fix_srev_type7s(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    const srevolution* n = srev_with_axis(gco, nid);
    if (!s || !n) return -1;
    if (fix_solid_trace) print_debug_msg("srev type7s constraint - %d fixed to %d\n", srev, nid);
    if (s->generator->curve_type != GCO_STRING || n->generator->curve_type != GCO_CONIC) {
        if (fix_solid_trace) print_debug_msg("Error in srev type7ss generator curves\n");
        return -1;
    }
    string* g = st7_line_generator(s);
    if (!g) {
        print_error_msg("Error in srev type7s generator curve\n");
        return -1;
    }
    double spts[6], a[3], npts[6], nd[3];
    if (get_string_line(s->axis, spts, a) != 0 || get_string_line(n->axis, npts, nd) != 0) return -1;
    double(*gp)[3] = g->sections[0].points;
    double foot[3], t = 0, e0 = 0, e1 = 0;
    project_point_to_line(gp[0], gp[1], spts, 3, foot, &t, &e0);
    project_point_to_line(gp[0], gp[1], spts + 3, 3, foot, &t, &e1);
    // Both axis points must be equally far from the generator line, as on a cylinder. Distances of
    // 2.00 and 2.03 differ by more than .01 and are refused, since a cone has no single radius to
    // match to the arc.
    if (std::fabs(e0 - e1) > .01) {
        if (fix_solid_trace) print_debug_msg("Error in srev type7ss srev definition\n");
        return -1;
    }
    const conic* arc = (const conic*)n->generator->curve;
    double c[3], x[3], y[3], z[3], cf[3];
    conic_model_frame(arc, c, x, y, z);
    st7_foot(npts, nd, c, cf);
    const double cdist = dist3(c, cf);
    double p0[3], dir[3], l[3];
    if (cdist < 1e-5) {
        // A sphere-like neighbour: the axis runs through its centre.
        copy3(c, p0);
        // The new direction is the old one without its part along nd, so it is perpendicular to
        // the bend's axis.
        if (unit_cross_product(a, nd, l, 1e-5) != 0 || unit_cross_product(nd, l, dir, 1e-5) != 0) return -1;
    } else {
        // The radial direction from N's axis towards S's axis; the new axis touches N's centre
        // circle there, at the circle's own station, and runs along the circle's tangent.
        double p1[3], p2[3], r[3];
        st7_foot(spts, a, cf, p1);
        st7_foot(npts, nd, p1, p2);
        subtract_points(p1, p2, r);
        // Fails when the point of S's axis nearest to cf lies on N's axis, as there is then no
        // side on which to place the tangent.
        if (normalise_vector(r) != 0) return -1;
        for (int k = 0; k < 3; k++) p0[k] = cf[k] + cdist * r[k];
        // With nd = (0,0,1), r = (1,0,0) and cdist = 5, p0 is cf + (5,0,0) and dir is (0,1,0),
        // which is tangent to the centre circle at p0.
        if (unit_cross_product(nd, r, dir, 1e-5) != 0) return -1;
    }
    // The cross product's sign depends on which side r points to, so dir is turned back to the
    // pipe's former sense.
    if (dot3(dir, a) < 0)
        for (int k = 0; k < 3; k++) dir[k] = -dir[k];
    double(*ax)[3] = s->axis->sections[0].points;
    double now[2][3];
    for (int k = 0; k < 2; k++) st7_foot(p0, dir, ax[k], now[k]);
    const bool axis_moved = st7_moved(now[0], ax[0]) || st7_moved(now[1], ax[1]);
    if (axis_moved && fix_solid_trace) {
        print_debug_msg("srev type7s original axis \n");
        st7_trace_pair(ax[0], ax[1]);
    }
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    if (axis_moved && fix_solid_trace) {
        print_debug_msg("srev type7s modified axis \n");
        st7_trace_pair(ax[0], ax[1]);
    }
    double feet[2][3], r[3], gnew[2][3];
    for (int k = 0; k < 2; k++) st7_foot(p0, dir, gp[k], feet[k]);
    subtract_points(gp[0], feet[0], r);
    if (normalise_vector(r) != 0) return -1;
    // Both points use the radial direction of the first one. The generator therefore comes out
    // parallel to the new axis, at the arc's radius, even if the old line was slightly skew. With
    // radius 2, r = (1,0,0) and feet at heights 0 and 10 on z, it runs from (2,0,0) to (2,0,10).
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++) gnew[k][j] = feet[k][j] + arc->hmajor * r[j];
    const bool gen_moved = st7_moved(gnew[0], gp[0]) || st7_moved(gnew[1], gp[1]);
    if (gen_moved && fix_solid_trace) {
        print_debug_msg("srev type7s original generator \n");
        st7_trace_pair(gp[0], gp[1]);
    }
    copy3(gnew[0], gp[0]);
    copy3(gnew[1], gp[1]);
    free_srevolution_aux(&s->aux);
    if (gen_moved && fix_solid_trace) {
        print_debug_msg("srev type7s modded generator \n");
        st7_trace_pair(gp[0], gp[1]);
    }
    // The joint is where the new axis touches N's centre circle (N's centre for a sphere-like
    // N): the circle of S there is N's meridian circle through that point.
    double u = 0, dist = 0;
    if (invert_point_on_string(g, p0, foot, &u, &dist) != 0) return -1;
    return st7_refix_circles(gco, row, srev, nid, srev, u, faces, edges, vertices, "srev type7s", true);
}

// Replaces the curve of edge ei by the circle of surface x at u, trimmed between the edge's
// vertices. Vertices still free to move are pulled onto the circle. The edge's present curve must
// be a conic, because its sense is carried over to the new one.
int fix_srev_type7cs_curve(gco_data* gco, int x, int ei, double u, edge_data* edges, vertex_data* vertices)
{
    const srevolution* s = srev_with_axis(gco, x);
    const int eid = edges[ei].edge_id;
    if (!s || eid < 0 || !gco[eid].header || gco[eid].header->type != GCO_EDGE || !gco[eid].data) return -1;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    if (curve < 0 || !gco[curve].header || !gco[curve].data) return -1;
    if (fix_solid_trace) print_info_msg("srev type7 curve %d fix\n", curve);
    if (gco[curve].header->type != GCO_CONIC) {
        if (fix_solid_trace) print_info_msg("Error in support for srev type7cs non iso conic curve\n");
        return -1;
    }
    int itype = 0;
    void* rec = nullptr;
    if (get_srevolution_iso_curve(s, 1, u, 0, &itype, &rec) != 0 || !rec || itype != GCO_CONIC) {
        // Reached on a failed call, an empty record or another curve type, so the record is freed
        // by the type it reported.
        free_curve_record_of_type(rec, itype);
        if (fix_solid_trace) print_info_msg("Error in support for srev type7 iso v curve type\n");
        return -1;
    }
    conic* circle = (conic*)rec;
    const conic* old = (const conic*)gco[curve].data;
    // Done before the vertices are inverted, because the angles taken below must be measured on
    // the circle in its final sense.
    align_conic_sense(&circle, old);
    double angle[2] = {0, 0};
    const bool closed = edges[ei].vert_index[0] == edges[ei].vert_index[1];
    for (int k = 0; k < (closed ? 1 : 2); k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        const int vid = vd.vertex_id;
        vertex* v = vid >= 0 && gco[vid].header && gco[vid].header->type == GCO_VERTEX ? (vertex*)gco[vid].data : nullptr;
        double foot[3], dist = 0;
        if (!v || invert_point_on_conic_iter(circle, v->org, foot, &angle[k], &dist) != 0) {
            free_conic(&circle);
            return -1;
        }
        double to[3];
        copy3(foot, to);
        // A vertex already held by one curve cannot just drop to its foot. It goes where that
        // curve meets the circle near the foot, and its angle is taken again at that point.
        if (vd.ctype == 1) {
            if (fix_solid_trace) print_info_msg("Vertex constrained to %d\n", vd.fix_ref1);
            const int ref = vd.fix_ref1;
            double pa = 0;
            if (ref < 0 || !gco[ref].header || !gco[ref].data ||
                intersect_conic_curve_near_point(gco[ref].data, gco[ref].header->type, circle, to, 1e-9, &pa) != 0 ||
                invert_point_on_conic_iter(circle, to, foot, &angle[k], &dist) != 0) {
                free_conic(&circle);
                return -1;
            }
            if (fix_solid_trace) print_info_msg("srev type7cs vertex %d constrained to %d and %d\n", vid, ref, curve);
        }
        // Other ctype values mark a vertex that is not moved. The circle is still trimmed at its
        // foot, and any gap is only traced.
        if (vd.ctype == 0 || vd.ctype == 1) {
            if (fix_solid_trace && st7_moved(to, v->org))
                print_info_msg("type7cs vertex %d shift %.8f %.8f %.8f\n", vid, to[0] - v->org[0], to[1] - v->org[1],
                               to[2] - v->org[2]);
            copy3(to, v->org);
            hold_vertex_on_curve(vd, curve, k);
        } else if (fix_solid_trace) {
            print_info_msg("Vertex %d already constrained to %d, %d\n", vid, vd.fix_ref1, vd.fix_ref2);
            if (st7_moved(foot, v->org))
                print_info_msg("type7cs fixed vertex error %.8f %.8f %.8f\n", foot[0] - v->org[0],
                               foot[1] - v->org[1], foot[2] - v->org[2]);
        }
    }
    // A closed circle (one vertex at both ends) keeps its full turn.
    if (closed) angle[1] = angle[0] + st7_two_pi;
    // The end angle must not lie below the start. An arc from 5.5 to 0.7 crosses zero and is
    // stored as 5.5 to about 6.98.
    if (angle[0] > angle[1]) angle[1] += st7_two_pi;
    circle->start_angle = angle[0];
    circle->end_angle = angle[1];
    if (fix_solid_trace) {
        print_info_msg("srev type 7cs iso u edge original conic :-\n");
        print_gco_conic(old);
        print_info_msg("srev type 7cs iso u edge modified conic :-\n");
        print_gco_conic(circle);
    }
    // Comes after the trace, which still reads the old conic. Until this call the function owns
    // circle and frees it on each failing path; afterwards it no longer does.
    replace_curve_entity_record(gco, curve, circle, GCO_CONIC);
    return 0;
}
