// Surface-of-revolution type 11, bends: a torus tube continuing one or two straight supports
// (tabulated cylinders or line-generator surfaces of revolution whose axes are perpendicular to
// the bend's and run through its arc centre), optionally coaxial with a type-6 arc cylinder.
// The bend's axis is turned perpendicular to the supports, its tube centre put on their axes;
// the shared edges become the supports' circles, and edges with planes the bend's circles.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/uv_hermite_fit.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/srevolution_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

int st11_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

// Support line: a tabulated cylinder with a conic generator (its centre, its direction) or a
// line-generator surface of revolution (its first axis point, its axis direction). 0 or -1.
int st11_support(gco_data* gco, int id, double* p, double* s)
{
    if (st11_type(gco, id) == GCO_TCYLINDER) {
        const tcylinder* t = (const tcylinder*)gco[id].data;
        if (!t->generator || t->generator->curve_type != GCO_CONIC || !t->generator->curve) return -1;
        double x[3], y[3], z[3], s0 = 0, s1 = 0;
        conic_model_frame((const conic*)t->generator->curve, p, x, y, z);
        return get_tcylinder_direction(t, s, &s0, &s1);
    }
    const srevolution* r = srev_with_axis(gco, id);
    if (!r || r->generator->curve_type != GCO_STRING) return -1;
    double pts[6];
    if (get_string_line(r->axis, pts, s) != 0) return -1;
    copy3(pts, p);
    return 0;
}

void st11_foot(const double* a, const double* d, const double* p, double* foot)
{
    const double t = diff_dot3(p, a, d);
    for (int k = 0; k < 3; k++) foot[k] = a[k] + t * d[k];
}

// Moves the bend's two axis points onto the line (f, d), printing each move under word.
void st11_axis_onto(srevolution* b, const double* f, const double* d, const char* word)
{
    double(*ax)[3] = b->axis->sections[0].points;
    for (int i = 0; i < 2; i++) {
        double now[3], shift[3];
        st11_foot(f, d, ax[i], now);
        subtract_points(now, ax[i], shift);
        if (dot3(shift, shift) > 1e-16) print_info_msg("Srev type 11%s string pt %d shift %.9f %.9f %.9f\n", word, i, shift[0], shift[1], shift[2]);
        copy3(now, ax[i]);
    }
    free_srevolution_aux(&b->aux);
}

} // namespace

int shift_type11_conic(conic* c, const double* p, const double* n, const double* s_point, const double* s_dir,
                       double* out)
{
    double f[3], centre[3], x[3], y[3], z[3], cs[3], g[3];
    conic_model_frame(c, centre, x, y, z);
    st11_foot(p, n, s_point, f);
    const double along = diff_dot3(f, centre, n);
    for (int k = 0; k < 3; k++) cs[k] = centre[k] + along * n[k];
    st11_foot(s_point, s_dir, f, g);
    const double dc = dist3(cs, f);
    if (dc < 1e-12) return -1;
    double nc[3], shift[3];
    for (int k = 0; k < 3; k++) nc[k] = f[k] + (cs[k] - f[k]) * dist3(g, f) / dc;
    subtract_points(nc, centre, shift);
    if (dot3(shift, shift) > 1e-16) print_info_msg("Srev type 11 conic shift %.9f %.9f %.9f\n", shift[0], shift[1], shift[2]);
    // The arc's plane is turned into the meridian plane through the new centre: it holds the
    // axis as well as the axis point, so the bend stays a torus about its axis.
    double r[3], nn[3], ny[3], nx[3];
    subtract_points(nc, f, r);
    if (unit_cross_product(n, r, nn, 1e-6) != 0) return -1;
    if (dot3(nn, z) < 0)
        for (int k = 0; k < 3; k++) nn[k] = -nn[k];
    if (unit_cross_product(nn, x, ny, 1e-6) != 0 || unit_cross_product(ny, nn, nx, 1e-6) != 0) return -1;
    if (fix_solid_trace) {
        print_debug_msg("Srev type 11 original conic \n");
        print_gco_conic(c);
    }
    if (place_conic_frame(c, nc, nx, ny) != 0) return -1;
    if (fix_solid_trace) {
        print_debug_msg("Srev type 11 modded conic \n");
        print_gco_conic(c);
    }
    copy3(g, out);
    return 0;
}

int fix_srev_type11a(gco_data* gco, int bend, int support, double (*out)[3])
{
    srevolution* b = srev_with_axis(gco, bend);
    double sp[3], s[3], pts[6], a[3];
    if (!b || b->generator->curve_type != GCO_CONIC || st11_support(gco, support, sp, s) != 0 ||
        get_string_line(b->axis, pts, a) != 0)
        return -1;
    double t1[3], an[3], f[3], t = 0, dist = 0;
    if (unit_cross_product(s, a, t1, 1e-6) != 0 || unit_cross_product(t1, s, an, 1e-6) != 0) return -1;
    project_point_to_line(pts, pts + 3, sp, 3, f, &t, &dist);
    st11_axis_onto(b, f, an, "");
    // The tube centre is measured about the moved axis (through f).
    return shift_type11_conic((conic*)b->generator->curve, b->axis->sections[0].points[0], an, sp, s, out[0]);
}

int fix_srev_type11b(gco_data* gco, int bend, int support1, int support2, double (*out)[3])
{
    srevolution* b = srev_with_axis(gco, bend);
    double p1[3], s1[3], p2[3], s2[3], pts[6], a[3];
    if (!b || b->generator->curve_type != GCO_CONIC || st11_support(gco, support1, p1, s1) != 0 ||
        st11_support(gco, support2, p2, s2) != 0 || get_string_line(b->axis, pts, a) != 0)
        return -1;
    if (std::fabs(std::fabs(dot3(s1, s2)) - 1) < 1e-5) {
        // Parallel supports (a U-bend): the first support places the bend; the second one's
        // joint is the point of its line nearest the foot of its own point on the bend's axis.
        if (fix_srev_type11a(gco, bend, support1, out) != 0) return -1;
        double q[6], qa[3], f[3];
        if (get_string_line(b->axis, q, qa) != 0) return -1;
        project_point_to_line_and_offset(p2, s2, q, qa, out[1], f);
        return 0;
    }
    double x[3], t1 = 0, t2 = 0;
    if (intersect_3d_lines_point_dir(p1, s1, p2, s2, &t1, &t2, x) != 1) return -1;
    double n[3], sum[3], bis[3];
    if (unit_cross_product(s1, s2, n, 1e-6) != 0) return -1;
    if (dot3(n, a) < 0)
        for (int k = 0; k < 3; k++) n[k] = -n[k];
    for (int k = 0; k < 3; k++) sum[k] = s1[k] + s2[k];
    if (unit_cross_product(n, sum, bis, 1e-6) != 0) return -1;
    double c1[3], q[3], t = 0, dist = 0;
    project_point_to_line(pts, pts + 3, p1, 3, c1, &t, &dist);
    st11_foot(x, bis, c1, q);
    st11_axis_onto(b, q, n, "");
    // The conic is shifted about the moved axis (its first point), where the tube centre and
    // the supports' joints are measured.
    const double* a0 = b->axis->sections[0].points[0];
    if (shift_type11_conic((conic*)b->generator->curve, a0, n, p1, s1, out[0]) != 0) return -1;
    double f[3];
    project_point_to_line_and_offset(p2, s2, a0, n, out[1], f);
    return 0;
}

int fix_srev_type11c(gco_data* gco, int bend, int support, int cylinder, double (*out)[3])
{
    srevolution* b = srev_with_axis(gco, bend);
    double sp[3], s[3], tp[3], td[3];
    if (!b || b->generator->curve_type != GCO_CONIC || st11_support(gco, support, sp, s) != 0 ||
        st11_type(gco, cylinder) != GCO_TCYLINDER || st11_support(gco, cylinder, tp, td) != 0)
        return -1;
    if (fix_solid_trace && std::fabs(dot3(s, td)) > 1e-8)
        print_debug_msg("Error in type 11c vector relationship - dot %.9f\n", dot3(s, td));
    st11_axis_onto(b, tp, td, "c");
    double pts[6], a[3];
    if (get_string_line(b->axis, pts, a) != 0) return -1;
    if (shift_type11_conic((conic*)b->generator->curve, pts, a, sp, s, out[0]) != 0) return -1;
    copy3(out[0], out[1]);
    return 0;
}

int fix_srev_type11d(gco_data* gco, int bend, const int* supports, int cylinder, double (*out)[3])
{
    srevolution* b = srev_with_axis(gco, bend);
    double sp[2][3], s[2][3], tp[3], td[3];
    if (!b || b->generator->curve_type != GCO_CONIC || st11_type(gco, cylinder) != GCO_TCYLINDER ||
        st11_support(gco, cylinder, tp, td) != 0)
        return -1;
    for (int k = 0; k < 2; k++)
        if (st11_support(gco, supports[k], sp[k], s[k]) != 0) return -1;
    st11_axis_onto(b, tp, td, "d");
    double pts[6], a[3];
    if (get_string_line(b->axis, pts, a) != 0) return -1;
    double offs[2];
    for (int k = 0; k < 2; k++) {
        if (fix_solid_trace && std::fabs(dot3(s[k], td)) > 1e-8)
            print_debug_msg("Error in type 11d vector relationship - dot %.9f\n", dot3(s[k], td));
        double f[3], g[3];
        st11_foot(pts, a, sp[k], f);
        st11_foot(sp[k], s[k], f, g);
        offs[k] = sq_dist3(f, g);
    }
    if (fix_solid_trace && std::fabs(offs[0] - offs[1]) > 1e-10)
        print_debug_msg("srev type 11d centre offsets %.9f %.9f\n", offs[0], offs[1]);
    if (shift_type11_conic((conic*)b->generator->curve, pts, a, sp[1], s[1], out[1]) != 0) return -1;
    double f[3];
    project_point_to_line_and_offset(sp[0], s[0], pts, a, out[0], f);
    st11_foot(pts, a, out[0], out[2]);
    return 0;
}

int fix_srev_type11v6_curve(gco_data* gco, int ei, edge_data* edges, vertex_data* vertices, double fine_tol)
{
    const int eid = edges[ei].edge_id;
    if (st11_type(gco, eid) != GCO_EDGE) return 0;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    if (fix_solid_trace) print_debug_msg("srev type11v6 curve %d fix\n", curve);
    int bend = -1, pl = -1;
    for (int k = 0; k < 2; k++) {
        const int sid = edges[ei].surf_id[k];
        if (st11_type(gco, sid) == GCO_SREVOLUTION) bend = sid;
        if (st11_type(gco, sid) == GCO_PLANE) pl = sid;
    }
    srevolution* b = bend >= 0 ? srev_with_axis(gco, bend) : nullptr;
    if (!b || pl < 0 || b->generator->curve_type != GCO_CONIC) return 0;
    double u[2] = {0, 0};
    bool have[2] = {false, false};
    for (int k = 0; k < 2; k++) {
        const vertex_data& vd = vertices[edges[ei].vert_index[k]];
        if (vd.ctype != 2 && vd.ctype != 3) continue;
        const vertex* v = st11_type(gco, vd.vertex_id) == GCO_VERTEX ? (const vertex*)gco[vd.vertex_id].data : nullptr;
        double ev[9], uv[2] = {0, 0}, pv[9], puv[2] = {0, 0};
        if (!v || invert_point_on_srevolution(v->org, b, 0.1 * fine_tol, 0, 1, ev, uv) != 0 ||
            invert_point_on_gco_surface(v->org, gco, pl, fine_tol, 0, 0, pv, puv) != 0)
            return -1;
        const double db = dist3(ev, v->org), dp = dist3(pv, v->org);
        if (fix_solid_trace && (db > fine_tol || dp > fine_tol))
            print_debug_msg("Error in typ11v6 vertex %d match %.10f %.10f\n", vd.vertex_id, db, dp);
        u[k] = uv[0];
        have[k] = true;
    }
    double value = 0;
    if (have[0] && have[1]) {
        if (fix_solid_trace && std::fabs(u[0] - u[1]) > fine_tol)
            print_debug_msg("Warning for typ11v6 vertex match uvals %.10f %.10f\n", u[0], u[1]);
        value = std::fabs(u[0] - u[1]) <= 0.1 ? (u[0] + u[1]) / 2 : u[0];
    } else if (have[0] || have[1]) {
        value = have[0] ? u[0] : u[1];
    } else {
        return -1;
    }
    int itype = 0;
    void* rec = nullptr;
    if (get_srevolution_iso_curve(b, 1, value, 0, &itype, &rec) != 0 || !rec || itype != GCO_CONIC) {
        free_curve_record_of_type(rec, itype);
        return -1;
    }
    conic* c = (conic*)rec;
    const int vid0 = vertices[edges[ei].vert_index[0]].vertex_id;
    if (st11_type(gco, vid0) != GCO_VERTEX ||
        orient_circle_like_edge(gco, &c, curve, ((const vertex*)gco[vid0].data)->org) != 0) {
        free_conic(&c);
        print_error_msg("Error - srev type11v6 curve %d comparison \n", curve);
        return -1;
    }
    double angle[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        vertex* v = st11_type(gco, vd.vertex_id) == GCO_VERTEX ? (vertex*)gco[vd.vertex_id].data : nullptr;
        double foot[3], dist = 0;
        if (!v || invert_point_on_conic_iter(c, v->org, foot, &angle[k], &dist) != 0) {
            free_conic(&c);
            print_error_msg("Error - srev type11v6 curve %d vertex calcs\n", curve);
            return -1;
        }
        if (vd.ctype == 0) {
            if (fix_solid_trace && dist > 1e-9) {
                print_debug_msg("srev type11v6 vertex %d shift ", vd.vertex_id);
                for (int j = 0; j < 3; j++) print_continue_msg(" %-.10f", foot[j] - v->org[j]);
                print_continue_msg(" \n");
            }
            copy3(foot, v->org);
            hold_vertex_on_curve(vd, curve, k);
        } else if (vd.ctype == 1) {
            if (fix_solid_trace && dist > fine_tol)
                print_debug_msg("error in fix edge 11v6 vertex %d dist %.10f\n", vd.vertex_id, dist);
            hold_vertex_on_curve(vd, curve, k);
        }
    }
    finish_circle_refix(gco, curve, c, angle[0], angle[1], false, "srev type11v6");
    return 0;
}

int fix_srev_type11(gco_data* gco, int row, face_constraint_set* sets, int srev, int n, const int* list,
                    face_data* faces, edge_data* edges, vertex_data* vertices, double fine_tol)
{
    // Supports: the neighbours of type-5 and type-11 constraints and those of the type-11
    // constraints of an axis neighbour's own set; cylinders: type-6 tabulated cylinders.
    std::vector<int> supports, cylinders;
    collect_srev_supports(gco, sets, row, n, list, CONSTRAINT_V_ISO, CONSTRAINT_BEND, supports);
    for (int i = 0; i < n; i++) {
        const surface_constraint& c = sets[row].constraints[list[i]];
        if (c.type != CONSTRAINT_U_ISO || st11_type(gco, c.surf_gco_id) != GCO_TCYLINDER) continue;
        bool have = false;
        for (int id : cylinders) have = have || id == c.surf_gco_id;
        if (!have && (int)cylinders.size() < 2 * n) cylinders.push_back(c.surf_gco_id);
    }
    const int k = (int)supports.size(), m = (int)cylinders.size();
    if (k != 1 && k != 2) {
        print_error_msg("Error %d in fillet block set for type 11 constraint\n", k);
        return -1;
    }
    if (m >= 2) {
        print_error_msg("Error %d in fillet block set for type 6 constraint\n", m);
        return -1;
    }
    double out[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    int r = -1;
    if (k == 1 && m == 0) r = fix_srev_type11a(gco, srev, supports[0], out);
    if (k == 1 && m == 1) r = fix_srev_type11c(gco, srev, supports[0], cylinders[0], out);
    if (k == 2 && m == 0) r = fix_srev_type11b(gco, srev, supports[0], supports[1], out);
    if (k == 2 && m == 1) r = fix_srev_type11d(gco, srev, supports.data(), cylinders[0], out);
    if (r != 0) {
        if (k == 2 && m == 0)
            print_error_msg("Error in type11b constraint processing of srev %d to %d & %d\n", srev, supports[0], supports[1]);
        else
            print_error_msg("Error in type11a constraint processing of srev %d to %d\n", srev, supports[0]);
        return -1;
    }
    std::vector<int> surfaces(supports);
    surfaces.insert(surfaces.end(), cylinders.begin(), cylinders.end());
    const face_data& fd = faces[row];
    std::vector<char> done(fd.nedges > 0 ? fd.nedges : 0, 0);
    int result = 0;
    for (size_t i = 0; i < surfaces.size(); i++) {
        bool found = false;
        for (int e = 0; e < fd.nedges; e++) {
            const int ei = fd.edge_index ? fd.edge_index[e] : -1;
            if (ei < 0) continue;
            const int other = edges[ei].surf_id[0] == srev ? edges[ei].surf_id[1] : edges[ei].surf_id[0];
            if (other != surfaces[i]) continue;
            found = true;
            const int eid = edges[ei].edge_id;
            if (st11_type(gco, eid) == GCO_EDGE) {
                const edge* ed = (const edge*)gco[eid].data;
                print_info_msg("srev type11 required curve %d\n", ed->curvid);
                print_info_msg("srev type11 vertices %d %d\n", ed->vertid[0], ed->vertid[1]);
            }
            if (fix_srev_type10_11_curve(gco, surfaces[i], ei, out[i < 3 ? i : 2], edges, vertices) != 0) {
                print_error_msg("Error in refix of srev type11 edge %d\n", eid);
                result = -1;
            }
            done[e] = 1;
        }
        if (!found) {
            print_error_msg("Error in location of srev type11 constraint edge\n");
            result = -1;
        }
    }
    for (int e = 0; e < fd.nedges; e++) {
        const int ei = fd.edge_index ? fd.edge_index[e] : -1;
        if (ei < 0 || done[e]) continue;
        if (fix_srev_type11v6_curve(gco, ei, edges, vertices, fine_tol) != 0) {
            print_error_msg("Error in refix of srev type11 edge %d\n", edges[ei].edge_id);
            result = -1;
        }
    }
    return result;
}
