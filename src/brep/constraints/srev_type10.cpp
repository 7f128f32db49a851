// Surface-of-revolution type 10, fillet blocks: a fillet (arc generator: a torus tube, or a
// sphere with the arc's centre on the axis) placed against one to three cylinder-like supports
// (its tube centre at the supports' crossing, at the support's radius plus or minus its own,
// or a sphere centred on the support's axis), the edges it shares with them rebuilt as the
// supports' circles, and the corner of a three-sided ball face.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/uv_hermite_fit.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/structure_dumps.h"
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

const double st10_two_pi = 6.283185307179586;

// Gives 0 for a null table, a negative id or an entry with no header or data, so callers can
// compare the result with a type code and then use the data pointer without further tests. The
// upper end of the table is not tested; ids must lie within it.
int st10_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

// A support's line: point, unit direction, radius and cone flag.
struct support_line {
    int id = -1;
    // For a cone d holds the distance of the generator's first point from the axis, so it is a
    // radius at one station and not one for the whole support.
    double a[3] = {0, 0, 0}, s[3] = {0, 0, 0}, d = 0;
    bool cone = false;
};

// 1 with the line filled, 0 when the support gives no line, -1 for a degenerate direction.
int st10_support_line(gco_data* gco, int id, double fine_tol, support_line* out)
{
    out->id = id;
    const int type = st10_type(gco, id);
    if (type == GCO_TCYLINDER) {
        const tcylinder* t = (const tcylinder*)gco[id].data;
        // A tabulated cylinder whose generator is not a conic gives 0, which the caller treats as
        // a support to skip, whereas -1 stops the whole fix.
        if (!t->generator || t->generator->curve_type != GCO_CONIC || !t->generator->curve) return 0;
        double x[3], y[3], n[3], s0 = 0, s1 = 0;
        conic_model_frame((const conic*)t->generator->curve, out->a, x, y, n);
        if (get_tcylinder_direction(t, out->s, &s0, &s1) != 0) return -1;
        out->d = ((const conic*)t->generator->curve)->hmajor;
        return 1;
    }
    const srevolution* s = srev_with_axis(gco, id);
    if (!s || s->generator->curve_type != GCO_STRING) return 0;
    const string* g = (const string*)s->generator->curve;
    if (g->nsections < 1 || g->sections[0].npoints < 2) return 0;
    double pts[6];
    if (get_string_line(s->axis, pts, out->s) != 0) return -1;
    copy3(pts, out->a);
    double foot[3], t = 0, d2 = 0;
    project_point_to_line(pts, pts + 3, g->sections[0].points[0], 3, foot, &t, &out->d);
    project_point_to_line(pts, pts + 3, g->sections[0].points[1], 3, foot, &t, &d2);
    // The distances of the two generator points from the axis decide the flag: 5 and 5 give a
    // cylinder, 5 and 7 a cone. A flat ring, whose generator runs square to the axis, is flagged
    // as a cone too.
    out->cone = std::fabs(d2 - out->d) > fine_tol;
    return 1;
}

// The direction s must be of unit length, since the dot product is used directly as the distance
// along it from a.
void st10_foot(const double* a, const double* s, const double* p, double* foot)
{
    const double t = diff_dot3(p, a, s);
    for (int k = 0; k < 3; k++) foot[k] = a[k] + t * s[k];
}

// Meridian coordinates (r, z) of p about the axis (a, s).
void st10_meridian(const double* a, const double* s, const double* p, double* rz)
{
    // The radius is a distance and so not negative; the angle about the axis is lost. To get back
    // to space, st10_to_meridian needs the original 3-D point as well.
    double foot[3];
    rz[1] = diff_dot3(p, a, s);
    for (int k = 0; k < 3; k++) foot[k] = a[k] + rz[1] * s[k];
    rz[0] = dist3(p, foot);
}

// The centre k moved to the meridian position (r, z) about (a, s), in its own half-plane.
void st10_to_meridian(const double* a, const double* s, const double* k, const double* from, const double* to,
                      double* out)
{
    for (int j = 0; j < 3; j++) {
        // The pair from must hold the meridian coordinates of k about this same axis, so that
        // on_axis is the foot of k. The radial offset is scaled and the station shifted: going
        // from (4, 1) to (6, 3) multiplies the offset by 1.5 and adds 2 along s. A point on the
        // axis has no radial direction, so the factor stays 1 and just its station changes.
        const double on_axis = a[j] + from[1] * s[j];
        out[j] = on_axis + (k[j] - on_axis) * (from[0] > 0 ? to[0] / from[0] : 1.0) + (to[1] - from[1]) * s[j];
    }
}

void st10_trace_centre(int info, const char* fmt, const double* p)
{
    // The format must take exactly three floating-point values; info chooses between the
    // information and the debug channel.
    if (!fix_solid_trace) return;
    if (info)
        print_info_msg(fmt, p[0], p[1], p[2]);
    else
        print_debug_msg(fmt, p[0], p[1], p[2]);
}

bool st10_moved(const double* a, const double* b, double t)
{
    // The test is made on each coordinate and is strict, so a tolerance of 0 reports any
    // difference at all.
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > t) return true;
    return false;
}

// Moves the fillet arc's centre to c, keeping its axes. 0 or -1.
int st10_move_centre(srevolution* f, const double* c)
{
    conic* arc = (conic*)f->generator->curve;
    double k[3], x[3], y[3], n[3];
    conic_model_frame(arc, k, x, y, n);
    const int r = place_conic_frame(arc, c, x, y);
    // The aux data is dropped whether or not the placing succeeded, so nothing held there for the
    // old centre outlives the move.
    free_srevolution_aux(&f->aux);
    return r;
}

// The meridian line of a support about its own axis: point (r, z) and unit direction.
int st10_meridian_line(gco_data* gco, int id, double* a, double* s, double* p, double* dir)
{
    support_line l;
    // The tolerance is 0 because it affects just the cone flag, which is not used here. A support
    // that gives no line is an error at this point, unlike in fix_srev_type10.
    if (st10_support_line(gco, id, 0, &l) != 1) return -1;
    copy3(l.a, a);
    copy3(l.s, s);
    if (st10_type(gco, id) == GCO_TCYLINDER) {
        // A cylinder's meridian line is r = d running along z, so any station will do for its
        // point and 0 is taken.
        p[0] = l.d;
        p[1] = 0;
        dir[0] = 0;
        dir[1] = 1;
        return 0;
    }
    const string* g = (const string*)srev_with_axis(gco, id)->generator->curve;
    double q[2];
    st10_meridian(a, s, g->sections[0].points[0], p);
    st10_meridian(a, s, g->sections[0].points[1], q);
    dir[0] = q[0] - p[0];
    dir[1] = q[1] - p[1];
    const double l2 = std::hypot(dir[0], dir[1]);
    // Generator points that coincide in (r, z) give no direction, and the division below would
    // fail.
    if (l2 < 1e-12) return -1;
    dir[0] /= l2;
    dir[1] /= l2;
    return 0;
}

// Foot of (r, z) on the 2-D line p + t dir, and the distance.
double st10_foot2(const double* p, const double* dir, const double* q, double* foot)
{
    // This relies on dir being a unit vector. The distance returned has no sign, so callers find
    // the side from q minus the foot.
    const double t = (q[0] - p[0]) * dir[0] + (q[1] - p[1]) * dir[1];
    foot[0] = p[0] + t * dir[0];
    foot[1] = p[1] + t * dir[1];
    return std::hypot(q[0] - foot[0], q[1] - foot[1]);
}

} // namespace

// Replaces the curve of edge ei by the support's circle at the station of point, then moves the
// edge's end vertices onto it unless they are already held. The new circle is oriented by the old
// curve and the start vertex, which therefore must still be in place at that time. Returns 0, or
// -1 when no circle can be made or a vertex cannot be inverted on it.
int fix_srev_type10_11_curve(gco_data* gco, int support, int ei, const double* point, edge_data* edges,
                             vertex_data* vertices)
{
    const int eid = edges[ei].edge_id;
    if (st10_type(gco, eid) != GCO_EDGE) return -1;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    if (st10_type(gco, curve) == 0) return -1;
    if (fix_solid_trace) print_debug_msg("srev type10/11 curve %d fix\n", curve);
    int itype = 0;
    void* rec = nullptr;
    const int stype = st10_type(gco, support);
    if (stype == GCO_SREVOLUTION) {
        const srevolution* s = srev_with_axis(gco, support);
        if (!s || s->generator->curve_type != GCO_STRING) return -1;
        const string* g = (const string*)s->generator->curve;
        if (g->nsections < 1 || g->sections[0].npoints < 2) return -1;
        const double* a0 = s->axis->sections[0].points[0];
        const double* a1 = s->axis->sections[0].points[1];
        double e0[3], e1[3], foot[3], t = 0, dist = 0;
        project_point_to_line(a0, a1, g->sections[0].points[0], 3, e0, &t, &dist);
        project_point_to_line(a0, a1, g->sections[0].points[1], 3, e1, &t, &dist);
        // When the generator's ends have different stations, their feet e0 and e1 span the same
        // parameter as the straight generator, so the position of the point's foot between them
        // also picks the circle.
        if (dist3(e0, e1) > 1e-9) {
            project_point_to_line(e0, e1, point, 3, foot, &t, &dist);
        } else {
            // A flat ring: its circles differ in radius, not in station; the point's meridian
            // position on the generator line gives the circle.
            double dir[3], p[2], q[2], d[2];
            subtract_points(a1, a0, dir);
            if (normalise_vector(dir) != 0) return -1;
            st10_meridian(a0, dir, g->sections[0].points[0], p);
            st10_meridian(a0, dir, g->sections[0].points[1], q);
            st10_meridian(a0, dir, point, d);
            const double l2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
            if (l2 < 1e-24) return -1;
            // This is the fraction along the generator in the (r, z) plane. For a ring from r = 2
            // to r = 6, a point at r = 3 gives (1 * 4) / 16 = 0.25. It is not clamped, so a point
            // beyond the ring gives a value outside 0 to 1.
            t = ((d[0] - p[0]) * (q[0] - p[0]) + (d[1] - p[1]) * (q[1] - p[1])) / l2;
        }
        if (get_srevolution_iso_curve(s, 1, t, 0, &itype, &rec) != 0) return -1;
    } else if (stype == GCO_TCYLINDER) {
        const tcylinder* tc = (const tcylinder*)gco[support].data;
        support_line l;
        double s0 = 0, s1 = 0, dir[3];
        // A cylinder with no height between s0 and s1 is refused, since the station is divided by
        // that height next.
        if (st10_support_line(gco, support, 0, &l) != 1 || get_tcylinder_direction(tc, dir, &s0, &s1) != 0 ||
            std::fabs(s1 - s0) < 1e-12)
            return -1;
        // The station is turned into a fraction of the height and then into the surface's own
        // bounds: with s0 = 0, s1 = 10 and a station of 4 the fraction is 0.4, which lies four
        // tenths of the way from low_bound to high_bound.
        const double t = (diff_dot3(point, l.a, l.s) - s0) / (s1 - s0);
        if (get_tcylinder_iso_curve(tc, 2, tc->low_bound + t * (tc->high_bound - tc->low_bound), 0, &itype, &rec) != 0)
            return -1;
    } else {
        return -1;
    }
    // The iso-curve record belongs to this function until it is handed to finish_circle_refix, so
    // each error return from here on has to free it.
    if (!rec || itype != GCO_CONIC) {
        free_curve_record_of_type(rec, itype);
        return -1;
    }
    conic* c = (conic*)rec;
    // A closed edge has the same vertex at both ends. It is inverted and moved once, and angle[1]
    // stays 0.
    const bool closed = edges[ei].vert_index[0] == edges[ei].vert_index[1];
    const int vid0 = vertices[edges[ei].vert_index[0]].vertex_id;
    if (st10_type(gco, vid0) != GCO_VERTEX ||
        orient_circle_like_edge(gco, &c, curve, ((const vertex*)gco[vid0].data)->org) != 0) {
        free_conic(&c);
        print_error_msg("Error - srev type10/11 curve %d comparison \n", curve);
        return -1;
    }
    double angle[2] = {0, 0};
    for (int k = 0; k < (closed ? 1 : 2); k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        const int vid = vd.vertex_id;
        vertex* v = st10_type(gco, vid) == GCO_VERTEX ? (vertex*)gco[vid].data : nullptr;
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set type %d %d\n", vd.ctype, vd.fix_ref1);
        double foot[3], dist = 0;
        if (!v || invert_point_on_arc(c, v->org, foot, &angle[k], &dist) != 0) {
            free_conic(&c);
            print_error_msg("srev type10/11 vertex shift Error\n");
            return -1;
        }
        // Vertices with ctype 2 or more have been settled by earlier steps and keep their
        // position, such as a ball corner marked 4 by fix_srev_type10_single_vertex. Their angle
        // on the new circle is still used for the edge's end.
        if (vd.ctype < 2) {
            if (fix_solid_trace) {
                print_debug_msg("srev type10/11 vertex %d shift ", vid);
                for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", foot[j] - v->org[j]);
                print_continue_msg(" \n");
            }
            copy3(foot, v->org);
            hold_vertex_on_curve(vd, curve, k);
        } else if (fix_solid_trace) {
            print_debug_msg("srev type10/11 vertex %d already fixed, error %.9f\n", vid, dist);
        }
    }
    finish_circle_refix(gco, curve, c, angle[0], angle[1], closed, "srev type10/11");
    return 0;
}

// Moves the fillet's arc centre within its meridian half-plane until its distance from the
// support's generator line equals the arc radius, on the side where it already lies. The support
// must be a surface of revolution with a straight generator. The axis point returned has the
// station of the contact, which is what fix_srev_type10_11_curve needs to rebuild the shared
// circle.
int fix_srev_type10_cone_centre(gco_data* gco, int fillet, int support, double* axis_point)
{
    srevolution* f = srev_with_axis(gco, fillet);
    if (!f || f->generator->curve_type != GCO_CONIC) return -1;
    double a[3], s[3], p[2], dir[2];
    const srevolution* sup = srev_with_axis(gco, support);
    if (!sup || sup->generator->curve_type != GCO_STRING) return -1;
    if (st10_meridian_line(gco, support, a, s, p, dir) != 0) return -1;
    conic* arc = (conic*)f->generator->curve;
    double k[3], x[3], y[3], n[3], rk[2], foot[2];
    conic_model_frame(arc, k, x, y, n);
    st10_meridian(a, s, k, rk);
    const double delta = st10_foot2(p, dir, rk, foot);
    // This has to come before foot is changed: here foot is still the contact point on the
    // support, while below it becomes the new centre.
    for (int j = 0; j < 3; j++) axis_point[j] = a[j] + foot[1] * s[j];
    // The offset keeps its direction and is rescaled to the arc radius: a centre 0.9 away from the
    // line with an arc radius of 1 ends up 1 away. Within 1e-5 of the line the side cannot be
    // told, and the foot itself is taken as the centre.
    if (delta > 1e-5)
        for (int j = 0; j < 2; j++) foot[j] += (rk[j] - foot[j]) * arc->hmajor / delta;
    if (std::fabs(foot[0] - rk[0]) > 1e-8 || std::fabs(foot[1] - rk[1]) > 1e-8) {
        st10_trace_centre(0, "fix arc cone type10 centre - original  %.8f %.8f %.8f\n", k);
        double c[3];
        st10_to_meridian(a, s, k, rk, foot, c);
        if (st10_move_centre(f, c) != 0) return -1;
        st10_trace_centre(0, "fix arc cone type10 centre - corrected %.8f %.8f %.8f\n", c);
    }
    return 0;
}

// Handles a fillet between two supports on a common axis, whose lines have no crossing to serve as
// centre. The work is done in the (r, z) plane of the first support: each support's line is offset
// by the arc radius towards the present centre, and the offsets are intersected. The checks on the
// axes and the solution for the centre come before the first change, so the caller can still try
// another way after they fail. On success the fillet's axis and the shared edges are done as well.
int fix_srev_2xtype10(gco_data* gco, int row, int fillet, const int* supports, face_data* faces, edge_data* edges,
                      vertex_data* vertices, double fix_tol, double fine_tol)
{
    srevolution* f = srev_with_axis(gco, fillet);
    if (!f || f->generator->curve_type != GCO_CONIC) return -1;
    double sa[2][3], ss[2][3], mp[2][2], md[2][2];
    for (int i = 0; i < 2; i++)
        if (st10_meridian_line(gco, supports[i], sa[i], ss[i], mp[i], md[i]) != 0) return -1;
    // The second support's meridian coordinates are read about the first support's axis.
    double foot[3];
    // The second support's axis point has to lie within fine_tol of the first support's axis, or
    // its meridian coordinates could not be read about that axis.
    st10_foot(sa[0], ss[0], sa[1], foot);
    if (dist3(foot, sa[1]) > fine_tol) return -1;
    // With opposed axes the second support's stations change sign, and this must happen before the
    // origin shift, which is measured along the first axis. A point at station 2 on an opposed
    // axis whose origin lies at station 10 becomes -2 + 10 = 8. Radii are not affected.
    if (dot3(ss[0], ss[1]) < 0) {
        md[1][1] = -md[1][1];
        mp[1][1] = -mp[1][1];
    }
    mp[1][1] += diff_dot3(sa[1], sa[0], ss[0]);
    double(*ax)[3] = f->axis->sections[0].points;
    double now[2][3];
    // The fillet's axis ends are projected into now and written back after the centre has been
    // solved; an end further than fix_tol from the supports' axis ends the attempt with nothing
    // changed.
    for (int k = 0; k < 2; k++) {
        st10_foot(sa[0], ss[0], ax[k], now[k]);
        if (dist3(now[k], ax[k]) > fix_tol) return -1;
    }
    conic* arc = (conic*)f->generator->curve;
    const double r = arc->hmajor;
    double k[3], x[3], y[3], n[3], rk[2], o[2][2];
    conic_model_frame(arc, k, x, y, n);
    st10_meridian(sa[0], ss[0], k, rk);
    for (int i = 0; i < 2; i++) {
        double fi[2];
        const double delta = st10_foot2(mp[i], md[i], rk, fi);
        // o[i] is a point of the offset line on the side of the present centre. If the centre lies
        // within 1e-5 of the support's line it shows no side, and the line is drawn through the
        // centre itself.
        for (int j = 0; j < 2; j++) o[i][j] = delta > 1e-5 ? fi[j] + (rk[j] - fi[j]) * r / delta : rk[j];
    }
    double e[2], t1 = 0, t2 = 0;
    // Parallel offsets have no crossing and are accepted if their points agree to fine_tol, with
    // the mean as centre. Coaxial cylinders of radius 5 and 9 with a tube of radius 2 and its
    // centre at r = 6.9 give 5 + 2 = 7 and 9 - 2 = 7, so the centre goes to r = 7.
    if (intersect_2d_lines_point_dir(o[0], md[0], o[1], md[1], &t1, &t2, e) != 1) {
        if (std::fabs(o[0][0] - o[1][0]) > fine_tol || std::fabs(o[0][1] - o[1][1]) > fine_tol) return -1;
        e[0] = (o[0][0] + o[1][0]) / 2;
        e[1] = (o[0][1] + o[1][1]) / 2;
    }
    if (std::fabs(e[0] - rk[0]) > 1e-8 || std::fabs(e[1] - rk[1]) > 1e-8) {
        st10_trace_centre(0, "fix arc 2xtype10 centre - original %.8f %.8f %.8f\n", k);
        double c[3];
        st10_to_meridian(sa[0], ss[0], k, rk, e, c);
        if (st10_move_centre(f, c) != 0) return -1;
        st10_trace_centre(0, "fix srev arc 2xtype10 centre - corrected %.8f %.8f %.8f\n", c);
    }
    if (fix_solid_trace && (st10_moved(now[0], ax[0], 1e-8) || st10_moved(now[1], ax[1], 1e-8))) {
        print_debug_msg("fix srev 2xtype10 axis\n");
        print_debug_msg("   original %.8f %.8f %.8f,  %.8f %.8f %.8f\n", ax[0][0], ax[0][1], ax[0][2], ax[1][0], ax[1][1],
                        ax[1][2]);
        print_debug_msg("   modified %.8f %.8f %.8f,  %.8f %.8f %.8f\n", now[0][0], now[0][1], now[0][2], now[1][0],
                        now[1][1], now[1][2]);
    }
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    // This release is needed besides the one in st10_move_centre, which is skipped when the centre
    // was already right and in any case comes before the axis is written.
    free_srevolution_aux(&f->aux);
    for (int i = 0; i < 2; i++) {
        // The contact point with support i in the tube centre's meridian half-plane: its station
        // gives a cylinder's or cone's circle, its radius a flat ring's.
        double ti[2], y3[3], c3[3], ce[2];
        st10_foot2(mp[i], md[i], e, ti);
        // The frame is read again because the centre may have moved; the contact point must be
        // built from the centre's present meridian position.
        conic_model_frame(arc, c3, x, y, n);
        st10_meridian(sa[0], ss[0], c3, ce);
        st10_to_meridian(sa[0], ss[0], c3, ce, ti, y3);
        const std::vector<int> list = shared_constraint_edges(faces[row], edges, fillet, supports[i]);
        for (int ei : list) {
            const int eid = edges[ei].edge_id;
            if (fix_solid_trace && st10_type(gco, eid) == GCO_EDGE) {
                const edge* ed = (const edge*)gco[eid].data;
                print_debug_msg("srev 2xtype10 curve %d\n", ed->curvid);
                print_debug_msg("srev 2xtype10 vertices %d %d\n", ed->vertid[0], ed->vertid[1]);
            }
            // A failed edge is traced but does not alter the result: the surface is already
            // placed, so the function still returns 0.
            if (fix_srev_type10_11_curve(gco, supports[i], ei, y3, edges, vertices) != 0 && fix_solid_trace)
                print_debug_msg("Error in refix of srev 2xtype10 edge %d\n", eid);
        }
        if (list.empty() && fix_solid_trace) print_debug_msg("Error in location of srev 2xtype10 constraint edge\n");
    }
    return 0;
}

// Settles a three-sided ball face that has a single support. One support leaves the sphere free to
// slide along dir, so the centre x is moved until the sphere touches a further surface at the
// corner opposite the support's edge, and the corner vertex is put at the contact. Returns 1 when
// done. On 0 the centre, the vertex and corner are untouched, since they are written after the
// last test.
int fix_srev_type10_single_vertex(gco_data* gco, int row, int fillet, int support, double radius, const double* dir,
                                  double* x, face_data* faces, edge_data* edges, vertex_data* vertices, int* corner)
{
    const face_data& fd = faces[row];
    if (fd.nedges != 3 || !fd.edge_index) return 0;
    int first = -1;
    for (int k = 0; k < 3 && first < 0; k++) {
        const int ei = fd.edge_index[k];
        if (ei >= 0 && (edges[ei].surf_id[0] == support || edges[ei].surf_id[1] == support)) first = k;
    }
    if (first < 0) return 0;
    const edge_data& e = edges[fd.edge_index[first]];
    // In a triangle either of the other two edges ends at the corner opposite the first, so one is
    // enough: its end that is not on the support's edge is the wanted vertex.
    const int other = fd.edge_index[first == 0 ? 1 : 0];
    if (other < 0) return 0;
    int vi = -1;
    for (int k = 0; k < 2 && vi < 0; k++) {
        const int cand = edges[other].vert_index[k];
        if (cand != e.vert_index[0] && cand != e.vert_index[1]) vi = cand;
    }
    if (vi < 0) return 0;
    vertex_data& vd = vertices[vi];
    // The method needs a vertex that no earlier step has claimed and that lies on exactly four
    // surfaces: the fillet, its neighbours across the two other edges, and one more that fixes the
    // centre.
    if (vd.nsurf != 4 || vd.ctype != 0 || !vd.surf_ids || !vd.surf_gaps) return 0;
    int l[3] = {fillet, -1, -1}, nl = 1;
    for (int k = 0; k < 3; k++) {
        if (k == first || fd.edge_index[k] < 0) continue;
        const edge_data& ek = edges[fd.edge_index[k]];
        const int o = ek.surf_id[0] == fillet ? ek.surf_id[1] : ek.surf_id[0];
        if (nl < 3) l[nl++] = o;
    }
    if (nl != 3) return 0;
    int q = -1;
    double b = -1, dq = 0;
    for (int k = 0; k < 4; k++) {
        const int sid = vd.surf_ids[k];
        if (sid == fillet) b = vd.surf_gaps[k];
        if (sid == l[0] || sid == l[1] || sid == l[2]) continue;
        // A second surface outside the list would leave it open which one fixes the centre, so the
        // case is declined.
        if (q >= 0) return 0;
        q = sid;
        dq = vd.surf_gaps[k];
    }
    // b starts at -1 and stays so when the fillet is not among the vertex's surfaces, which also
    // ends the attempt.
    if (q < 0 || b < 0 || st10_type(gco, vd.vertex_id) != GCO_VERTEX) return 0;
    vertex* v = (vertex*)gco[vd.vertex_id].data;
    double ev[9], uv[2] = {0, 0};
    if (invert_point_on_gco_surface(v->org, gco, q, 9.999999999999999e-6, 0, 1, ev, uv) != 0) return 0;
    double p[3], sp[3];
    copy3(x, p);
    // The sum of the vertex's gaps to the fillet and to q is the scale for what counts as a
    // plausible correction; larger errors or steps give up instead of pulling the sphere far away.
    const double limit = dq + b;
    double e_last = 0;
    // Each pass is a Newton step on the distance h from the centre to q. Moving by delta along dir
    // shortens h by about c * delta, with c the cosine between dir and the way to the contact.
    // With radius 2, h = 2.1 and c = 0.5 the step is 0.1 / 0.5 = 0.2, which brings h to 2 if q is
    // flat.
    for (int step = 0; step < 3; step++) {
        if (invert_point_on_gco_surface(p, gco, q, 1e-7, 1, 0, ev, uv) != 0) return 0;
        copy3(ev, sp);
        const double h = dist3(p, sp);
        e_last = h - radius;
        if (std::fabs(e_last) > 2 * limit || h < 1e-7) return 0;
        if (std::fabs(e_last) < 1e-9) break;
        const double c = diff_dot3(sp, p, dir) / h;
        // When dir runs nearly along q, sliding hardly changes the distance and the step would be
        // ten or more times the error.
        if (std::fabs(c) <= 0.1) return 0;
        const double delta = e_last / c;
        if (std::fabs(delta) > 10 * limit) return 0;
        for (int k = 0; k < 3; k++) p[k] += delta * dir[k];
        // After the third step sp still belongs to the previous centre, so the contact is computed
        // again. The remaining error is then accepted up to limit, not just up to 1e-9.
        if (step == 2) {
            if (invert_point_on_gco_surface(p, gco, q, 1e-7, 1, 0, ev, uv) != 0) return 0;
            copy3(ev, sp);
            e_last = dist3(p, sp) - radius;
            if (std::fabs(e_last) >= limit) return 0;
        }
    }
    if (fix_solid_trace) {
        print_info_msg("Srev type 10 single constraint - vertex %d fixed to surfs %d %d\n", vd.vertex_id, fillet, q);
        print_info_msg(" vertex position from %.9f  %.9f %.9f\n", v->org[0], v->org[1], v->org[2]);
        print_info_msg("                 to   %.9f  %.9f %.9f\n", sp[0], sp[1], sp[2]);
    }
    copy3(sp, v->org);
    copy3(p, x);
    // The value 4 is an interim mark with surface ids as references. It keeps
    // fix_srev_type10_11_curve from moving the corner, and fix_srev_type10s_curves later puts
    // curve ids in place of the surfaces and sets 2.
    vd.ctype = 4;
    vd.fix_ref1 = fillet;
    vd.fix_ref2 = q;
    vd.fix_ref3 = q;
    *corner = vi;
    return 1;
}

// Refits the two edges of the ball face that do not lie on the support, so that they start and end
// at their vertices and, where they are arcs, are centred on x. It reads the vertex positions as
// final, so the support's edge must have been rebuilt first. A corner of -1 means there is no
// vertex to record the curves on.
int fix_srev_type10s_curves(gco_data* gco, const int* two_edges, int corner, const double* x, edge_data* edges,
                            vertex_data* vertices)
{
    vertex_data* cv = corner >= 0 ? &vertices[corner] : nullptr;
    for (int i = 0; i < 2; i++) {
        const int ei = two_edges[i];
        const int eid = edges[ei].edge_id;
        if (st10_type(gco, eid) != GCO_EDGE) return -1;
        const int curve = ((const edge*)gco[eid].data)->curvid;
        if (fix_solid_trace) print_debug_msg("srev type10 curve %d fix\n", curve);
        if (st10_type(gco, curve) == GCO_PCURVE) {
            conic* arc = nullptr;
            // A pcurve that is an arc within 1e-5 becomes a conic entity under the same id, which
            // is why the type is read again below before choosing how to refit.
            if (convert_pcurve_to_arc((const pcurve*)gco[curve].data, 1e-5, &arc) == 0 && arc)
                replace_curve_entity_record(gco, curve, arc, GCO_CONIC);
        }
        const int vb = vertices[edges[ei].vert_index[0]].vertex_id, vc = vertices[edges[ei].vert_index[1]].vertex_id;
        if (st10_type(gco, vb) != GCO_VERTEX || st10_type(gco, vc) != GCO_VERTEX) return -1;
        const double* b = ((const vertex*)gco[vb].data)->org;
        const double* c = ((const vertex*)gco[vc].data)->org;
        double param = 0;
        const int ctype = st10_type(gco, curve);
        if (ctype == GCO_PCURVE) {
            double fb[3], fc[3], pb = 0, pc = 0, dist = 0;
            // The start vertex must not come after the end vertex along the curve; a reversed pair
            // is refused and not swapped.
            if (invert_point_on_gco_curve(gco, curve, b, fb, &pb, &dist) != 0 ||
                invert_point_on_gco_curve(gco, curve, c, fc, &pc, &dist) != 0 || pb > pc)
                return -1;
            pcurve* pcv = (pcurve*)gco[curve].data;
            pcv->extents[0] = pb;
            pcv->extents[1] = pc;
            pcv->trim = 1;
            // Trimming takes the address of the pointer and may replace the record, so the table
            // entry is set again afterwards.
            if (trim_pcurve_to_range(&pcv) != 0) return -1;
            gco[curve].data = pcv;
            double ds[3], de[3];
            subtract_points(b, fb, ds);
            subtract_points(c, fc, de);
            std::vector<double> w((size_t)pcv->npoints, 0.0);
            for (int j = 1; j < pcv->npoints; j++) w[j] = w[j - 1] + dist3(pcv->points[j], pcv->points[j - 1]);
            const double total = pcv->npoints > 1 ? w[pcv->npoints - 1] : 0;
            for (int j = 0; j < pcv->npoints; j++) {
                // The end gaps are spread over the points by chord length: the first point takes
                // the whole of ds, the last the whole of de, and one halfway takes half of each.
                // The trimmed curve thus meets both vertices without a kink at its ends. If all
                // points coincide, each takes ds.
                const double f = total > 0 ? w[j] / total : 0;
                for (int k = 0; k < 3; k++) pcv->points[j][k] += (1 - f) * ds[k] + f * de[k];
            }
            free_pcurve_aux(&pcv->aux);
            if (fix_solid_trace) {
                const double zero[3] = {0, 0, 0};
                if (st10_moved(ds, zero, 1e-9))
                    print_debug_msg("   pcurve %d start shift at vertex %d = %.9f %.9f %.9f\n", curve, vb, ds[0], ds[1], ds[2]);
                if (st10_moved(de, zero, 1e-9))
                    print_debug_msg("   pcurve %d end   shift at vertex %d = %.9f %.9f %.9f\n", curve, vc, de[0], de[1], de[2]);
            }
            param = cv && edges[ei].vert_index[0] == corner ? pb : pc;
        } else if (ctype == GCO_CONIC) {
            conic* arc = (conic*)gco[curve].data;
            double k[3], ax[3], ay[3], an[3], rb[3], rc[3], n[3];
            conic_model_frame(arc, k, ax, ay, an);
            subtract_points(b, x, rb);
            subtract_points(c, x, rc);
            // The arc's plane is normally spanned by the centre and the two vertices. If these are
            // in line, as with a half circle, the old normal less its part along rb is used, which
            // gives the plane through rb closest to the old one.
            if (unit_cross_product(rb, rc, n, 1e-5) != 0) {
                double w[3];
                if (unit_cross_product(rb, an, w, 1e-5) != 0 || unit_cross_product(w, rb, n, 1e-5) != 0) return -1;
            }
            // Keeping the normal on the side of the old one preserves the arc's sense of rotation.
            if (dot3(n, an) < 0)
                for (int k2 = 0; k2 < 3; k2++) n[k2] = -n[k2];
            double xin[3], yside[3];
            const double along = dot3(ax, n);
            // The old x axis is projected into the new plane, so that the zero of the angles stays
            // close to where it was.
            for (int k2 = 0; k2 < 3; k2++) xin[k2] = ax[k2] - along * n[k2];
            cross_product(n, xin, yside);
            if (place_conic_frame(arc, x, xin, yside) != 0) return -1;
            // The radius comes from the start vertex; the end vertex contributes its angle.
            arc->hmajor = dist3(x, b);
            double foot[3], a0 = 0, a1 = 0, dist = 0;
            if (invert_point_on_arc(arc, b, foot, &a0, &dist) != 0 || invert_point_on_arc(arc, c, foot, &a1, &dist) != 0) {
                print_debug_msg("srev type10s vertex fix Error\n");
                return -1;
            }
            // The arc runs with increasing angle, so an end before the start is taken one turn
            // further: 5 and 1 become 5 and about 7.283. Equal angles are left equal.
            if (a1 < a0) a1 += st10_two_pi;
            arc->start_angle = a0;
            arc->end_angle = a1;
            param = cv && edges[ei].vert_index[0] == corner ? a0 : a1;
        } else {
            return -1;
        }
        if (cv && cv->ctype == 4) {
            // The parameter is stored just when the edge really ends at the corner, because param
            // falls back to the far end for an edge that does not touch it.
            const bool at = edges[ei].vert_index[0] == corner || edges[ei].vert_index[1] == corner;
            if (i == 0) {
                cv->fix_ref1 = curve;
                if (at) cv->fix_end1 = param;
            } else {
                cv->fix_ref2 = curve;
                if (at) cv->fix_end2 = param;
            }
        }
    }
    // The corner becomes an ordinary vertex held by two curves once both edges are done; an
    // earlier error return leaves it at 4.
    if (cv && cv->ctype == 4) cv->ctype = 2;
    return 0;
}

// Covers the reversed case, where this face has the straight generator and its single neighbour is
// the arc fillet. The constraint is relabelled as a parallel-axis one and passed to
// fix_srev_type4, whose result is returned. The new type stays in place even if that call fails.
int fix_srev_type10_as_type4(gco_data* gco, int row, face_constraint_set* sets, int srev, int n, const int* list,
                             face_data* faces, edge_data* edges, vertex_data* vertices)
{
    if (n != 1) return -1;
    surface_constraint& c = sets[row].constraints[list[0]];
    const srevolution* s = srev_with_axis(gco, srev);
    const srevolution* q = srev_with_axis(gco, c.surf_gco_id);
    if (c.type != CONSTRAINT_FILLET || !s || !q || s->generator->curve_type != GCO_STRING ||
        q->generator->curve_type != GCO_CONIC)
        return -1;
    // The sets are indexed by face, so face_id leads straight to the neighbour's set. Its matching
    // entry has to be relabelled too, or the two faces would disagree about their relation;
    // without such an entry nothing is changed.
    face_constraint_set& other = sets[c.face_id];
    for (int i = 0; i < other.nconstraint && other.constraints; i++) {
        surface_constraint& back = other.constraints[i];
        if (back.type != CONSTRAINT_FILLET || back.face_id != row) continue;
        back.type = CONSTRAINT_PARALLEL_AXIS;
        c.type = CONSTRAINT_PARALLEL_AXIS;
        return fix_srev_type4(gco, row, sets, srev, list[0], faces, edges, vertices);
    }
    return -1;
}

// Gathers the ids of possible supports for a face from its n listed constraints. A constraint of
// type direct or via contributes the neighbour's own surface; one in the range from same surface
// to common axis contributes the surfaces that the neighbour is tied to by via constraints. The
// order of discovery is kept, and the caller uses the first entries as its main pair.
void collect_srev_supports(gco_data* gco, const face_constraint_set* sets, int row, int n, const int* list,
                           uint32_t direct, uint32_t via, std::vector<int>& supports)
{
    auto add = [&](int id) {
        const int type = st10_type(gco, id);
        const srevolution* s = type == GCO_SREVOLUTION ? srev_with_axis(gco, id) : nullptr;
        // Anything but a tabulated cylinder or a surface of revolution with a straight generator
        // is passed over, because st10_support_line can take a line from no other kind.
        if (type != GCO_TCYLINDER && !(s && s->generator->curve_type == GCO_STRING)) return;
        for (int have : supports)
            if (have == id) return;
        // The list is capped at twice the number of constraints, so a single constraint yields at
        // most two supports; further ones are dropped without notice.
        if ((int)supports.size() < 2 * n) supports.push_back(id);
    };
    for (int i = 0; i < n; i++) {
        const surface_constraint& c = sets[row].constraints[list[i]];
        if (c.type == direct || c.type == via) {
            add(sets[c.face_id].surf_gco_id);
        } else if (c.type >= CONSTRAINT_SAME_SURFACE && c.type <= CONSTRAINT_COMMON_AXIS) {
            const face_constraint_set& ns = sets[c.face_id];
            for (int j = 0; j < ns.nconstraint && ns.constraints; j++)
                if (ns.constraints[j].type == via) add(ns.constraints[j].surf_gco_id);
        }
    }
}

// Places a fillet against its supports in three stages: find the centre x from the supports'
// lines, move the arc and the axis to suit, then rebuild the shared edges at the station of x. The
// order matters, since the edges are cut from the supports at the final centre. A result of -1 can
// also mean that the surface was placed but an edge could not be rebuilt.
int fix_srev_type10(gco_data* gco, int row, face_constraint_set* sets, int srev, int n, const int* list,
                    face_data* faces, edge_data* edges, vertex_data* vertices, double fine_tol, double fix_tol)
{
    // Supports: the neighbours of type-10 constraints, and those of the type-10 constraints of
    // an axis neighbour's own set.
    std::vector<int> supports;
    collect_srev_supports(gco, sets, row, n, list, CONSTRAINT_FILLET, CONSTRAINT_FILLET, supports);
    const int ns = (int)supports.size();
    // With one constraint and no usable support, the roles may be reversed, with this face as the
    // support; that is tried before giving up.
    if (ns == 0 || ns > 3) {
        if (n == 1 && fix_srev_type10_as_type4(gco, row, sets, srev, n, list, faces, edges, vertices) == 0) return 0;
        if (fix_solid_trace) print_info_msg("Error %d in fillet block set for type 10 constraint\n", ns);
        return -1;
    }
    std::vector<support_line> lines;
    bool failed = false;
    for (int id : supports) {
        support_line l;
        const int r = st10_support_line(gco, id, fine_tol, &l);
        // A degenerate direction spoils the whole fix, while a support that gives no line is left
        // out and the rest are used.
        if (r < 0) failed = true;
        if (r == 1) lines.push_back(l);
    }
    srevolution* f = srev_with_axis(gco, srev);
    if (lines.empty() || failed || !f || f->generator->curve_type != GCO_CONIC) {
        if (fix_solid_trace) print_info_msg("Error in fillet block set for type 10 constraint\n");
        return -1;
    }
    conic* arc = (conic*)f->generator->curve;
    const double radius = arc->hmajor;
    double k[3], ax[3], ay[3], an[3];
    conic_model_frame(arc, k, ax, ay, an);
    double x[3], dk = 0;
    bool mismatch = false, single = false;
    int corner = -1;
    if (lines.size() == 1) {
        st10_foot(lines[0].a, lines[0].s, k, x);
        dk = dist3(k, x);
        // A fillet radius equal to the support's within fix_tol is treated as a sphere centred on
        // the support's axis. Any other radius means a tube whose centre stands off the axis by
        // the sum or difference of the radii.
        mismatch = std::fabs(radius - lines[0].d) > fix_tol;
        // x must already lie on the support's axis here, because the call slides it along that
        // direction and so keeps it there.
        if (fix_srev_type10_single_vertex(gco, row, srev, lines[0].id, radius, lines[0].s, x, faces, edges, vertices,
                                          &corner) == 1) {
            single = true;
            if (fix_solid_trace) print_info_msg("Single type10 constraint srev processing successful\n");
        }
    } else {
        double t1 = 0, t2 = 0;
        // The first two lines give the centre; the first and third are tried when those do not
        // cross, for example because they are parallel.
        bool crossed = intersect_3d_lines_point_dir(lines[0].a, lines[0].s, lines[1].a, lines[1].s, &t1, &t2, x) == 1;
        if (!crossed && lines.size() == 3)
            crossed = intersect_3d_lines_point_dir(lines[0].a, lines[0].s, lines[2].a, lines[2].s, &t1, &t2, x) == 1;
        if (!crossed) {
            const int pair[2] = {lines[0].id, lines[1].id};
            // Supports without a crossing may be coaxial. That routine also rebuilds the edges, so
            // success ends the work here. Otherwise the foot of the present centre on the first
            // line is used as x.
            if (fix_srev_2xtype10(gco, row, srev, pair, faces, edges, vertices, fix_tol, fine_tol) == 0) return 0;
            if (fix_solid_trace) print_info_msg("Error in fillet block centre calcs for type 10 constraint\n");
            st10_foot(lines[0].a, lines[0].s, k, x);
            if (fix_solid_trace && dist3(x, k) > 1e-8) print_info_msg("type 10 centre shift %.9f\n", dist3(x, k));
        }
    }
    // This loop just traces how far the centre is from the other supports' lines; x is not altered
    // by it.
    for (size_t i = 1; i < lines.size(); i++) {
        double foot[3];
        st10_foot(lines[i].a, lines[i].s, x, foot);
        if (fix_solid_trace && dist3(foot, x) > 1e-8) print_info_msg("type 10 centre offset %.9f\n", dist3(foot, x));
    }
    double(*fa)[3] = f->axis->sections[0].points;
    if (mismatch) {
        const support_line& l = lines[0];
        if (l.cone) {
            // The call replaces x by the axis point at the contact's station, and the edge loop
            // below depends on that value.
            if (fix_srev_type10_cone_centre(gco, srev, l.id, x) != 0) return -1;
        } else if (dk > 1e-12) {
            double c[3];
            copy3(k, c);
            // A centre nearer the axis than the support's radius means contact from inside,
            // otherwise from outside. For a support of radius 10 and a tube of radius 2, a centre
            // at 7.9 goes to 10 - 2 = 8 and one at 12.1 to 10 + 2 = 12. The move is purely radial,
            // as x is the foot of k.
            if (l.d > dk && std::fabs(radius + dk - l.d) > 1e-8)
                for (int j = 0; j < 3; j++) c[j] = x[j] + (k[j] - x[j]) * (l.d - radius) / dk;
            else if (l.d < dk && std::fabs(dk - radius - l.d) > 1e-8)
                for (int j = 0; j < 3; j++) c[j] = x[j] + (k[j] - x[j]) * (l.d + radius) / dk;
            if (st10_moved(c, k, 0)) {
                st10_trace_centre(1, "Srev type 10 original centre %.9f %.9f %.9f\n", k);
                if (st10_move_centre(f, c) != 0) return -1;
                st10_trace_centre(1, "Srev type 10 modded centre %.9f %.9f %.9f\n", c);
            }
        }
        // The fillet becomes coaxial with its support (the support's line serves a
        // tabulated cylinder as its axis).
        for (int j = 0; j < 2; j++) {
            double foot[3], shift[3];
            st10_foot(l.a, l.s, fa[j], foot);
            subtract_points(foot, fa[j], shift);
            if (fix_solid_trace && dist3(foot, fa[j]) > 1e-8)
                print_info_msg("Srev type 10 axis string pt %d shift  %.9f %.9f %.9f\n", j, shift[0], shift[1], shift[2]);
            copy3(foot, fa[j]);
        }
    } else {
        if (dist3(x, k) > 1e-8) st10_trace_centre(1, "Srev type 10 original centre %.9f %.9f %.9f\n", k);
        if (st10_move_centre(f, x) != 0) return -1;
        if (dist3(x, k) > 1e-8) st10_trace_centre(1, "Srev type 10 modded centre %.9f %.9f %.9f\n", x);
        double foot[3], t = 0, dist = 0;
        // The axis is shifted as a whole by the offset from its nearest point to x, so it passes
        // through the new centre with its direction unchanged.
        if (invert_point_on_string2(f->axis, x, foot, &t, &dist) != 0) return -1;
        double shift[3];
        subtract_points(x, foot, shift);
        if (fix_solid_trace && dist > 1e-8)
            print_info_msg("Srev type 10 string shift %.9f %.9f %.9f\n", shift[0], shift[1], shift[2]);
        for (int j = 0; j < 2; j++)
            for (int m = 0; m < 3; m++) fa[j][m] += shift[m];
    }
    // The axis points were changed after st10_move_centre released the aux data, so it is released
    // once more.
    free_srevolution_aux(&f->aux);
    int result = 0;
    const face_data& fd = faces[row];
    for (const support_line& l : lines) {
        const std::vector<int> list_e = shared_constraint_edges(fd, edges, srev, l.id);
        for (int ei : list_e) {
            const int eid = edges[ei].edge_id;
            if (fix_solid_trace && st10_type(gco, eid) == GCO_EDGE) {
                const edge* ed = (const edge*)gco[eid].data;
                print_info_msg("srev type10 curve %d\n", ed->curvid);
                print_info_msg("srev type10 vertices %d %d\n", ed->vertid[0], ed->vertid[1]);
            }
            if (fix_srev_type10_11_curve(gco, l.id, ei, x, edges, vertices) != 0) {
                if (fix_solid_trace) print_info_msg("Error in refix of srev type10 edge %d\n", eid);
                result = -1;
            }
            // The two remaining edges of a ball face are refitted after the support's edge, whose
            // vertices they share and which has just moved them. They are skipped if an error has
            // already occurred.
            if (single && result == 0 && fd.nedges == 3) {
                int two[2], m = 0;
                for (int j = 0; j < 3; j++)
                    if (fd.edge_index[j] != ei && m < 2) two[m++] = fd.edge_index[j];
                if (m == 2 && fix_srev_type10s_curves(gco, two, corner, x, edges, vertices) != 0) {
                    if (fix_solid_trace)
                        print_info_msg("Error in refix of srev type10s edges %d %d\n", edges[two[0]].edge_id,
                                       edges[two[1]].edge_id);
                    result = -1;
                }
            }
        }
        // A support without a shared edge makes the result -1, but the loop goes on so that the
        // other supports still get their edges rebuilt.
        if (list_e.empty()) {
            if (fix_solid_trace) print_info_msg("Error in location of srev type10 constraint edge\n");
            result = -1;
        }
    }
    return result;
}
