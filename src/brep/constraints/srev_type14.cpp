// Surface-of-revolution type 14 (the neighbour is the same surface defined otherwise: S takes
// its axis and lays its own generator onto the neighbour's surface), the echo fixers of types
// 7 and 10, and the trace report of a shared edge without a usable constraint.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/curve_projection.h"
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

namespace {

int s14_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

void s14_trace_pair(const double* p, const double* q)
{
    print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p[0], p[1], p[2], q[0], q[1], q[2]);
}

bool s14_moved(const double* a, const double* b, double t)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > t) return true;
    return false;
}

// Station along unit d from a, the foot on the axis line and the distance from it.
double s14_meridian(const double* a, const double* d, const double* p, double* foot, double* r)
{
    const double z = diff_dot3(p, a, d);
    for (int k = 0; k < 3; k++) foot[k] = a[k] + z * d[k];
    *r = dist3(p, foot);
    return z;
}

// Frame of a point off the axis: radial and circumferential unit vectors. 0 or -1.
int s14_frame(const double* a, const double* d, const double* p, double* radial, double* tangent)
{
    double foot[3], r = 0;
    s14_meridian(a, d, p, foot, &r);
    if (r <= 1e-4) return -1;
    subtract_points(p, foot, radial);
    if (normalise_vector(radial) != 0) return -1;
    return unit_cross_product(d, radial, tangent, 1e-6);
}

// Pcurve generator g turned from Q's generator qg about the common axis (a, d). 0 (also when no
// pair of reference points qualifies: g stays), -1 for different control point counts.
int s14_turn_pcurve(pcurve* g, const pcurve* qg, const double* a, const double* d)
{
    if (g->npoints != qg->npoints) return -1;
    double sr[3], st[3], qr[3], qt[3];
    bool found = s14_frame(a, d, g->origin, sr, st) == 0 && s14_frame(a, d, qg->origin, qr, qt) == 0;
    for (int i = 0; i < g->npoints && !found; i++) {
        double ps[3], pq[3];
        for (int k = 0; k < 3; k++) {
            ps[k] = g->points[i][k] + g->origin[k];
            pq[k] = qg->points[i][k] + qg->origin[k];
        }
        found = s14_frame(a, d, ps, sr, st) == 0 && s14_frame(a, d, pq, qr, qt) == 0;
    }
    if (!found) return 0;
    for (int i = 0; i < g->npoints; i++) {
        double x[3], rel[3];
        for (int k = 0; k < 3; k++) x[k] = qg->points[i][k] + qg->origin[k];
        subtract_points(x, a, rel);
        const double z = dot3(rel, d), u = dot3(rel, qr), v = dot3(rel, qt);
        for (int k = 0; k < 3; k++) g->points[i][k] = a[k] + z * d[k] + u * sr[k] + v * st[k] - g->origin[k];
        g->points[i][3] = qg->points[i][3];
    }
    free_pcurve_aux(&g->aux);
    return 0;
}

} // namespace

int fix_srev_type14(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices, double fine_tol)
{
    const int qid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    const srevolution* q = srev_with_axis(gco, qid);
    if (!s || !q) return -1;
    double(*ax)[3] = s->axis->sections[0].points;
    double now[2][3];
    for (int k = 0; k < 2; k++) {
        double t = 0, dist = 0;
        if (invert_point_on_string(q->axis, ax[k], now[k], &t, &dist) != 0) return -1;
    }
    const bool moved = s14_moved(now[0], ax[0], 1e-8) || s14_moved(now[1], ax[1], 1e-8);
    if (fix_solid_trace) {
        if (moved) {
            print_debug_msg("srev type14 original axis \n");
            s14_trace_pair(ax[0], ax[1]);
        } else {
            print_debug_msg("srev type14 axis no change\n");
        }
    }
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    if (fix_solid_trace) {
        print_debug_msg("srev type14 modded axis \n");
        s14_trace_pair(ax[0], ax[1]);
    }
    double a[3], d[3], pts[6];
    if (get_string_line(s->axis, pts, d) != 0) return -1;
    copy3(pts, a);
    generator* g = s->generator;
    const generator* qg = q->generator;
    int result = 0;
    if (g->curve_type == GCO_CONIC && qg->curve_type == GCO_CONIC) {
        conic* c = (conic*)g->curve;
        const conic* qc = (const conic*)qg->curve;
        double cc[3], x[3], y[3], n[3], qcc[3], qx[3], qy[3], qn[3], f[3], fq[3], r = 0, rq = 0;
        conic_model_frame(c, cc, x, y, n);
        conic_model_frame(qc, qcc, qx, qy, qn);
        const double z = s14_meridian(a, d, cc, f, &r), zq = s14_meridian(a, d, qcc, fq, &rq);
        if (std::fabs(r - rq) > 1e-7 || std::fabs(z - zq) > 1e-7) {
            print_debug_msg("srev type14 original conic \n");
            print_gco_conic(c);
        }
        double centre[3];
        for (int k = 0; k < 3; k++) centre[k] = r > 1e-4 ? fq[k] + (cc[k] - f[k]) * rq / r : cc[k] + fq[k] - f[k];
        if (place_conic_frame(c, centre, x, y) != 0) result = -1;
        c->hmajor = qc->hmajor;
        c->hminor = qc->hminor;
    } else if (g->curve_type == GCO_STRING && qg->curve_type == GCO_STRING &&
               ((string*)g->curve)->nsections == 1 && ((string*)g->curve)->sections[0].npoints == 2 &&
               ((const string*)qg->curve)->nsections >= 1 && ((const string*)qg->curve)->sections[0].npoints >= 2) {
        double(*gp)[3] = ((string*)g->curve)->sections[0].points;
        const double(*hp)[3] = ((const string*)qg->curve)->sections[0].points;
        double foot[3], rh1 = 0, rh2 = 0;
        const double zh1 = s14_meridian(a, d, hp[0], foot, &rh1), zh2 = s14_meridian(a, d, hp[1], foot, &rh2);
        double out[2][3];
        copy3(gp[0], out[0]);
        copy3(gp[1], out[1]);
        if (std::fabs(zh1 - zh2) > 1e-5) {
            // Both ends go into one meridian half-plane (the first end's off the axis): a
            // straight generator out of it would sweep a hyperboloid, not the neighbour's cone.
            double radial[3] = {0, 0, 0};
            bool have = false;
            for (int i = 0; i < 2 && !have; i++) {
                double r = 0;
                s14_meridian(a, d, gp[i], foot, &r);
                if (r <= 1e-5) continue;
                subtract_points(gp[i], foot, radial);
                have = normalise_vector(radial) == 0;
            }
            for (int i = 0; i < 2 && have; i++) {
                double r = 0;
                const double z = s14_meridian(a, d, gp[i], foot, &r);
                if (r <= 1e-5) continue;
                const double want = rh2 + (z - zh2) * (rh1 - rh2) / (zh1 - zh2);
                for (int k = 0; k < 3; k++) out[i][k] = foot[k] + radial[k] * want;
            }
        }
        const bool gmoved = s14_moved(out[0], gp[0], 1e-8) || s14_moved(out[1], gp[1], 1e-8);
        if (fix_solid_trace) {
            if (gmoved) {
                print_debug_msg("srev type14 original string\n");
                s14_trace_pair(gp[0], gp[1]);
            } else {
                print_debug_msg("srev type14 gen string no change\n");
            }
        }
        copy3(out[0], gp[0]);
        copy3(out[1], gp[1]);
        if (fix_solid_trace) {
            print_debug_msg("srev type14 modded string\n");
            s14_trace_pair(gp[0], gp[1]);
        }
    } else if (g->curve_type == GCO_PCURVE && qg->curve_type == GCO_PCURVE) {
        if (s14_turn_pcurve((pcurve*)g->curve, (const pcurve*)qg->curve, a, d) != 0) result = -1;
    } else {
        if (fix_solid_trace) print_debug_msg("Error in processing of srev type14 constraint\n");
        result = -1;
    }
    free_srevolution_aux(&s->aux);
    if (result != 0) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, srev, qid);
    for (int ei : list)
        if (fix_srev_type1_2_curve(gco, srev, ei, edges, vertices, fine_tol) != 0) {
            if (fix_solid_trace) print_debug_msg("Error in refix of srev type14 edge %d\n", edges[ei].edge_id);
            result = -1;
        }
    if (list.empty()) {
        if (fix_solid_trace) print_debug_msg("Error in location of srev type14 constraint edge\n");
        return -1;
    }
    return result;
}

int fix_srev_type7s_curve(gco_data* gco, int srev, int q, int ei, edge_data* edges, vertex_data* vertices)
{
    srevolution* s = srev_with_axis(gco, srev);
    srevolution* n = srev_with_axis(gco, q);
    srevolution* line = s && s->generator->curve_type == GCO_STRING ? s : nullptr;
    int lid = srev;
    if (!line && n && n->generator->curve_type == GCO_STRING) {
        line = n;
        lid = q;
    }
    if (!line) return -1;
    double u[2] = {0, 0};
    int w[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
        const vertex_data& vd = vertices[edges[ei].vert_index[k]];
        const int vid = vd.vertex_id;
        const vertex* v = s14_type(gco, vid) == GCO_VERTEX ? (const vertex*)gco[vid].data : nullptr;
        double ev[9], uv[2] = {0, 0};
        if (!v || invert_point_on_srevolution(v->org, line, 1e-9, 0, 1, ev, uv) != 0) return -1;
        u[k] = uv[0];
        if (vd.ctype == 1) {
            // A vertex whose holding curve crosses the circle (runs away from the circle's
            // direction) weighs less than one the curve holds along it.
            w[k] = 2;
            double foot[3], t = 0, dist = 0, der[6];
            const double* sv = ev + 6;
            if (invert_point_on_gco_curve(gco, vd.fix_ref1, v->org, foot, &t, &dist) == 0 &&
                eval_gco_curve_derivs(gco, vd.fix_ref1, 1, &t, 0, der) == 0 && dot3(sv, sv) > 1e-7 &&
                dot3(der + 3, der + 3) > 1e-8) {
                const double cosine = std::fabs(dot3(sv, der + 3)) / std::sqrt(dot3(sv, sv) * dot3(der + 3, der + 3));
                if (cosine > 0.1) w[k] = 1;
            }
        } else {
            w[k] = vd.ctype != 0 ? 2 : 0;
        }
    }
    double value = (u[0] + u[1]) / 2;
    if (w[0] == 2 && w[1] == 2) {
        if (fix_solid_trace && std::fabs(u[0] - u[1]) > 1e-4)
            print_error_msg("Edge ype 7s vertex Error - over constrained vertices\n");
    } else if (w[0] == 2 || w[1] == 2) {
        value = w[0] == 2 ? u[0] : u[1];
    } else if (w[0] != w[1]) {
        value = w[0] == 1 ? u[0] : u[1];
    }
    return fix_srev_type7cs_curve(gco, lid, ei, value, edges, vertices);
}

int fix_srev_echo_type7(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices)
{
    const int qid = sets[row].constraints[ci].surf_gco_id;
    const int qtype = s14_type(gco, qid);
    if (qtype != GCO_TCYLINDER && qtype != GCO_SREVOLUTION) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, srev, qid);
    int result = 0;
    for (int ei : list) {
        const int r = qtype == GCO_TCYLINDER ? fix_srev_type7_curve(gco, srev, ei, edges, vertices)
                                             : fix_srev_type7s_curve(gco, srev, qid, ei, edges, vertices);
        if (r != 0) {
            print_error_msg("Error in refix of srev echo type7 edge %d\n", edges[ei].edge_id);
            result = -1;
        }
    }
    if (list.empty()) {
        print_error_msg("Error in location of srev echo type7 constraint edge\n");
        return -1;
    }
    return result;
}

int fix_srev_echo_type10(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                         edge_data* edges, vertex_data* vertices)
{
    const int qid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    srevolution* qs = srev_with_axis(gco, qid);
    int fillet = -1, support = -1;
    if (s && s->generator->curve_type == GCO_CONIC) {
        fillet = srev;
        support = qid;
    } else if (qs && qs->generator->curve_type == GCO_CONIC) {
        fillet = qid;
        support = srev;
    }
    if (fillet < 0) return -1;
    int direction = 0;
    if (s14_type(gco, support) == GCO_SREVOLUTION && srev_with_axis(gco, support) &&
        srev_with_axis(gco, support)->generator->curve_type == GCO_STRING)
        direction = 1;
    else if (s14_type(gco, support) == GCO_TCYLINDER && ((tcylinder*)gco[support].data)->generator &&
             ((tcylinder*)gco[support].data)->generator->curve_type == GCO_CONIC)
        direction = 2;
    if (!direction) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, srev, qid);
    if (list.empty()) {
        if (fix_solid_trace) print_debug_msg("Error in location of srev echo type10 constraint edge\n");
        return -1;
    }
    const srevolution* f = srev_with_axis(gco, fillet);
    const int v0 = vertices[edges[list[0]].vert_index[0]].vertex_id;
    if (s14_type(gco, v0) != GCO_VERTEX) return -1;
    const double* vp = ((const vertex*)gco[v0].data)->org;
    double pts[6], d[3], k[3], x[3], y[3], n[3], fk[3], fv[3], rk = 0, rv = 0;
    if (get_string_line(f->axis, pts, d) != 0) return -1;
    conic_model_frame((const conic*)f->generator->curve, k, x, y, n);
    s14_meridian(pts, d, k, fk, &rk);
    s14_meridian(pts, d, vp, fv, &rv);
    double kt[3];
    for (int j = 0; j < 3; j++) kt[j] = rv > 1e-4 ? fk[j] + (vp[j] - fv[j]) * rk / rv : k[j];
    // Each edge becomes the support's circle at the station of the arc centre turned into the
    // first vertex's meridian half-plane, its vertices moved onto it unless fixed: the vertex
    // shift along the support's iso line would average the vertices' own stations and leave
    // them off the new circle.
    int result = 0;
    for (int ei : list) {
        const int eid = edges[ei].edge_id;
        if (fix_srev_type10_11_curve(gco, support, ei, kt, edges, vertices) != 0) {
            if (fix_solid_trace) print_debug_msg("Error in refix of srev echo type10 edge %d\n", eid);
            result = -1;
        } else if (fix_solid_trace && s14_type(gco, eid) == GCO_EDGE) {
            print_debug_msg("srev echo type10 curve %d edge %d fixed\n", ((const edge*)gco[eid].data)->curvid, eid);
        }
    }
    return result;
}

int report_missing_constraint(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci,
                              face_data* faces, edge_data* edges)
{
    const int qid = sets[row].constraints[ci].surf_gco_id;
    for (int ei : shared_constraint_edges(faces[row], edges, srev, qid)) {
        const int eid = edges[ei].edge_id;
        const edge* e = s14_type(gco, eid) == GCO_EDGE ? (const edge*)gco[eid].data : nullptr;
        print_info_msg("Missing contraint for surfaces %d %d, face %d, edge %d, curve %d\n", srev, qid, row, eid,
                       e ? e->curvid : -1);
        print_info_msg("                      vertices %d %d\n", e ? e->vertid[0] : -1, e ? e->vertid[1] : -1);
    }
    return 0;
}
