// Surface-of-revolution type 4 along a meridian: two surfaces of revolution with parallel axes
// touching along a straight line (side by side, or one inside the other). S's axis is turned
// parallel to the neighbour's, its straight generator put at the radius that touches the
// neighbour, and the shared edge rebuilt as S's meridian.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_match.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Gives 0 for a negative id, an empty slot or a slot without data, so a caller can compare the
// result with a type constant and then cast the data pointer.
int st4v_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

// Point and first derivative of a curve record of the given type at native parameter t.
int st4v_eval(void* rec, int type, double t, double* out)
{
    // The record is wrapped in a temporary generator just to reach the generator evaluator. out
    // needs room for six doubles: the point in the first three, the derivative in the last three.
    generator g{};
    g.curve_type = type;
    g.curve = rec;
    return eval_generator_curve_derivs(&g, 1, &t, 0, out);
}

// Foot of p on the axis line (a, unit d): parameter along d from a and distance.
double st4v_axis(const double* a, const double* d, const double* p, double* foot, double* dist)
{
    // d must have unit length, since t serves both as a length along the axis and as the factor on
    // d. t keeps its sign, the distance has none: with a at the origin, d along z and p = (3, 4,
    // -2), t is -2 and the distance 5.
    const double t = diff_dot3(p, a, d);
    for (int k = 0; k < 3; k++) foot[k] = a[k] + t * d[k];
    *dist = dist3(p, foot);
    return t;
}

// Takes the address of the record pointer because each reverser is given one too; the pointer is
// written back, and the caller must go on with *rec. A record of another type is left as it is.
void st4v_reverse(void** rec, int type)
{
    if (type == GCO_CONIC) {
        conic* c = (conic*)*rec;
        reverse_conic(&c);
        *rec = c;
    } else if (type == GCO_STRING) {
        string* s = (string*)*rec;
        reverse_string_points(&s);
        *rec = s;
    } else if (type == GCO_PCURVE) {
        pcurve* p = (pcurve*)*rec;
        reverse_pcurve(&p);
        *rec = p;
    }
}

// Records of different kinds count as different even if they trace the same shape, and only a
// comparison result of exactly 1 counts as equal.
bool st4v_same(void* a, int atype, void* b, int btype)
{
    if (atype != btype) return false;
    if (atype == GCO_CONIC) return same_conic((const conic*)a, (const conic*)b, 1e-8) == 1;
    if (atype == GCO_STRING) return compare_string_curves((const string*)a, (const string*)b, 1e-8) == 1;
    if (atype == GCO_PCURVE) return compare_pcurves((const pcurve*)a, (const pcurve*)b, 1e-8) == 1;
    return false;
}

// The vertex's distance from the refitted curve, traced as ok (below 1e-9) or as an error.
void st4v_trace_vertex_gap(const vertex_data& vd, double dist)
{
    if (!fix_solid_trace) return;
    if (dist < 1e-9)
        print_debug_msg("srev type4v vertex %d ok\n", vd.vertex_id);
    else
        print_debug_msg("srev type4v vertex %d error %.8f\n", vd.vertex_id, dist);
}

} // namespace

// Takes S's meridian at v, gives it the old curve's direction, settles the end vertices against
// it, trims it to them and puts it in place of the old record. S must already have its final axis
// and generator, because the meridian is computed from them here. Returns 0, or -1 on failure.
int fix_srev_type4v_curve(gco_data* gco, int srev, int ei, double v, edge_data* edges, vertex_data* vertices)
{
    const int eid = edges[ei].edge_id;
    if (st4v_type(gco, eid) != GCO_EDGE) return -1;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    if (!st4v_type(gco, curve)) return -1;
    if (fix_solid_trace) print_debug_msg("srev type4 curve %d fix\n", curve);
    const srevolution* s = srev_with_axis(gco, srev);
    int ntype = 0;
    void* rec = nullptr;
    if (!s || get_srevolution_iso_curve(s, 2, v, 0, &ntype, &rec) != 0 || !rec) return -1;
    vertex* vx[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        const int vid = vertices[edges[ei].vert_index[k]].vertex_id;
        vx[k] = st4v_type(gco, vid) == GCO_VERTEX ? (vertex*)gco[vid].data : nullptr;
    }
    double ofoot[3], ot = 0, od = 0, old_der[6], nfoot[3], nt = 0, nd = 0, new_der[6];
    // Both curves are evaluated at their nearest point to the first vertex, which gives two
    // tangents at about the same place to compare.
    if (!vx[0] || !vx[1] || invert_point_on_gco_curve(gco, curve, vx[0]->org, ofoot, &ot, &od) != 0 ||
        eval_gco_curve_derivs(gco, curve, 1, &ot, 0, old_der) != 0 ||
        invert_point_on_curve_by_type(rec, ntype, vx[0]->org, nfoot, &nt, &nd) != 0 ||
        st4v_eval(rec, ntype, nt, new_der) != 0) {
        free_curve_record_of_type(rec, ntype);
        return -1;
    }
    // The meridian is turned to run with the old curve, since the trimming below takes par[0] as
    // the start and par[1] as the end. Reversal makes nt out of date, so the loop inverts both
    // vertices afresh.
    if (dot3(old_der + 3, new_der + 3) < 0) st4v_reverse(&rec, ntype);
    double par[2] = {0, 0};
    // What happens to a vertex depends on what holds it already. With ctype 0 it is dropped onto
    // the meridian; with ctype 1 it may move only to a meeting point with the curve fix_ref1; with
    // another value it stays put and its gap is traced.
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[edges[ei].vert_index[k]];
        if (fix_solid_trace && vd.ctype != 0) print_debug_msg("Vertex already set %d\n", vd.fix_ref1);
        double foot[3], dist = 0;
        if (invert_point_on_curve_by_type(rec, ntype, vx[k]->org, foot, &par[k], &dist) != 0) {
            if (fix_solid_trace) print_debug_msg("srev type4v vertex shift Error\n");
            free_curve_record_of_type(rec, ntype);
            return -1;
        }
        if (fix_solid_trace) print_debug_msg("srev type4v vertex %d shift ", vd.vertex_id);
        if (vd.ctype == 0) {
            if (fix_solid_trace) {
                for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", foot[j] - vx[k]->org[j]);
                print_continue_msg(" \n");
            }
            copy3(foot, vx[k]->org);
            hold_vertex_on_curve(vd, curve, k);
        } else if (vd.ctype == 1) {
            // The vertex goes where the meridian's tangent line meets its holding curve's.
            double nder[6], rfoot[3], rt = 0, rd = 0, rder[6], meet[3], t1 = 0, t2 = 0;
            const bool ok = st4v_eval(rec, ntype, par[k], nder) == 0 &&
                            invert_point_on_gco_curve(gco, vd.fix_ref1, vx[k]->org, rfoot, &rt, &rd) == 0 &&
                            eval_gco_curve_derivs(gco, vd.fix_ref1, 1, &rt, 0, rder) == 0;
            if (ok) {
                // A derivative of zero length gives no direction, so the cosine is set to 1 and
                // the pair is treated as parallel.
                const double la = std::sqrt(dot3(nder + 3, nder + 3)), lb = std::sqrt(dot3(rder + 3, rder + 3));
                const double cosine = la > 0 && lb > 0 ? dot3(nder + 3, rder + 3) / (la * lb) : 1;
                // Nearly parallel lines would meet far away, so the meeting point is used only
                // when the cosine is below 0.95 in size, an angle above about 18 degrees. Tangents
                // 10 degrees apart have a cosine near 0.985 and leave the vertex where it is.
                if (std::fabs(1 - std::fabs(cosine)) > .05 &&
                    intersect_3d_lines_point_dir(nder, nder + 3, rder, rder + 3, &t1, &t2, meet) == 1) {
                    if (fix_solid_trace) {
                        for (int j = 0; j < 3; j++) print_continue_msg(" %-.8f", meet[j] - vx[k]->org[j]);
                        print_continue_msg(" \n");
                    }
                    copy3(meet, vx[k]->org);
                } else {
                    st4v_trace_vertex_gap(vd, dist);
                }
                hold_vertex_on_curve(vd, curve, k);
            }
        } else {
            st4v_trace_vertex_gap(vd, dist);
        }
    }
    if (ntype == GCO_CONIC) {
        conic* c = (conic*)rec;
        // The end angle must not lie before the start. With 5.8 and 0.4 the end becomes about
        // 6.683, so the arc runs on through the zero angle.
        if (par[0] > par[1]) par[1] += 6.283185307179586;
        c->start_angle = par[0];
        c->end_angle = par[1];
    } else if (ntype == GCO_STRING) {
        if (par[0] > par[1] && fix_solid_trace) print_debug_msg("Error in srev type4v string\n");
        // Both ends are evaluated before either is written, because overwriting the first point
        // would change the line that the second parameter refers to.
        double pts[6];
        string* str = (string*)rec;
        for (int k = 0; k < 2; k++) {
            double d[6];
            if (st4v_eval(rec, ntype, par[k], d) != 0) {
                free_curve_record_of_type(rec, ntype);
                return -1;
            }
            copy3(d, pts + 3 * k);
        }
        copy3(pts, str->sections[0].points[0]);
        copy3(pts + 3, str->sections[0].points[1]);
    } else if (ntype == GCO_PCURVE) {
        pcurve* p = (pcurve*)rec;
        if (par[0] > par[1]) {
            if (fix_solid_trace) print_debug_msg("Error in srev type4v pcurve\n");
        } else {
            p->extents[0] = par[0];
            p->extents[1] = par[1];
            p->trim = 1;
        }
    }
    const int otype = gco[curve].header->type;
    // The comparison has to precede the replacement, while the old record is still in the block.
    if (fix_solid_trace && !st4v_same(gco[curve].data, otype, rec, ntype)) {
        print_debug_msg("srev type4 original edge\n");
        print_debug_msg("srev type4 modded edge\n");
    }
    // The record passes to the curve entity here and is not freed afterwards, unlike on the error
    // exits above.
    replace_curve_entity_record(gco, curve, rec, ntype);
    return 0;
}

// Works in a fixed order: axis, kind of contact, generator, edge. The radii are measured about the
// turned axis, and the edge is cut from the corrected surface, so the steps cannot be swapped.
int fix_srev_type4v(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    srevolution* s = srev_with_axis(gco, srev);
    const srevolution* n = srev_with_axis(gco, nid);
    if (!s || !n) return -1;
    double spts[6], sd[3], npts[6], nd[3];
    if (get_string_line(s->axis, spts, sd) != 0 || get_string_line(n->axis, npts, nd) != 0) return -1;
    // S's axis turned parallel to N's about its midpoint.
    double dir[3], mid[3];
    // N's direction is taken with the sign that agrees with S's own, so the axis is tilted and
    // never flipped end for end. With S along +z and N along -z, sense is -1 and dir is +z.
    const double sense = dot3(sd, nd) < 0 ? -1.0 : 1.0;
    for (int k = 0; k < 3; k++) {
        dir[k] = sense * nd[k];
        mid[k] = (spts[k] + spts[3 + k]) / 2;
    }
    double(*ax)[3] = s->axis->sections[0].points;
    // Each end is projected onto the line through the midpoint along dir, so the axis gets shorter
    // by the cosine of the angle it turns.
    double now[2][3];
    for (int j = 0; j < 2; j++) {
        const double t = diff_dot3(ax[j], mid, dir);
        for (int k = 0; k < 3; k++) now[j][k] = mid[k] + t * dir[k];
    }
    if (fix_solid_trace && (dist3(now[0], ax[0]) > 1e-9 || dist3(now[1], ax[1]) > 1e-9)) {
        print_debug_msg("srev type4v original axis \n");
        print_debug_msg("%-.9f %-.9f %-.9f, %-.9f %-.9f %-.9f\n", ax[0][0], ax[0][1], ax[0][2], ax[1][0], ax[1][1], ax[1][2]);
        print_debug_msg("srev type4 modded axis \n");
        print_debug_msg("%-.9f %-.9f %-.9f, %-.9f %-.9f %-.9f\n", now[0][0], now[0][1], now[0][2], now[1][0], now[1][1],
                        now[1][2]);
    }
    copy3(now[0], ax[0]);
    copy3(now[1], ax[1]);
    // Dropped so that nothing kept there from the old axis outlives it.
    free_srevolution_aux(&s->aux);
    // Exactly one edge may join the two surfaces, because a single v fixes the contact meridian.
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, srev, nid);
    if (list.empty()) {
        if (fix_solid_trace) print_debug_msg("Error in srev4v edge identification\n");
        return -1;
    }
    if (list.size() > 1) {
        if (fix_solid_trace) print_debug_msg("Error in srev4v multiple edge identification\n");
        return -1;
    }
    const int ei = list[0];
    // The edge stores one iso value for each of its two surfaces; v must be the one on S's side.
    const int own = edges[ei].surf_id[0] == srev ? 0 : 1;
    const double v = edges[ei].iso_value[own];
    const int v0 = vertices[edges[ei].vert_index[0]].vertex_id;
    if (st4v_type(gco, v0) != GCO_VERTEX) return -1;
    const double* vp = ((const vertex*)gco[v0].data)->org;
    double foot[3], rho_s = 0, rho_n = 0, delta = 0, nfoot[3];
    st4v_axis(ax[0], dir, vp, foot, &rho_s);
    st4v_axis(npts, nd, vp, nfoot, &rho_n);
    st4v_axis(ax[0], dir, nfoot, foot, &delta);
    // 0 is side by side, 1 is S inside N, 2 is N inside S. With rho_s 2, rho_n 3 and delta 5 the
    // result is 0; with 2, 5 and 3 it is 1; with 5, 2 and 3 it is 2. Equal radii with a smaller
    // delta fit none of them and end in the error.
    int relation = -1;
    if (delta > rho_s && delta > rho_n)
        relation = 0;
    else if (rho_s < rho_n && delta < rho_n)
        relation = 1;
    else if (rho_s > rho_n && delta < rho_s)
        relation = 2;
    if (relation < 0) {
        if (fix_solid_trace) print_debug_msg("Error in srev4v mutuality check\n");
        return -1;
    }
    const int gtype = s->generator->curve_type;
    // The generator is adjusted only when both are strings. Otherwise S keeps its generator and
    // only the edge is rebuilt.
    if (gtype == n->generator->curve_type) {
        if (gtype == GCO_CONIC && fix_solid_trace) print_debug_msg("Srev type4v conic iso v required\n");
        if (gtype == GCO_PCURVE && fix_solid_trace) print_debug_msg("Srev type4v pcurve iso v required\n");
        const string* ng = gtype == GCO_STRING ? (const string*)n->generator->curve : nullptr;
        string* sg = gtype == GCO_STRING ? (string*)s->generator->curve : nullptr;
        if (ng && sg && ng->nsections >= 1 && ng->sections[0].npoints >= 2 && sg->nsections >= 1) {
            // For each end of N's generator: a is its station along S's axis, sep the distance
            // between the axes there, and want the radius S needs to touch N. With r 3 and sep 5,
            // side by side, want is 2; with r 5 and sep 3, S inside, it is 2; with r 2 and sep 3,
            // N inside, it is 5.
            double a[2], want[2], sep[2];
            for (int k = 0; k < 2; k++) {
                double f1[3], f2[3], r = 0;
                st4v_axis(npts, nd, ng->sections[0].points[k], f1, &r);
                a[k] = st4v_axis(ax[0], dir, f1, f2, &sep[k]);
                want[k] = relation == 0 ? sep[k] - r : relation == 1 ? r - sep[k] : r + sep[k];
            }
            // Two stations closer than this give no usable slope for the interpolation below, so
            // the generator is left alone.
            if (std::fabs(a[1] - a[0]) >= 1e-4) {
                // Between parallel axes the separation is the same at both stations; a difference
                // means the turn above did not achieve that.
                if (std::fabs(sep[0] - sep[1]) > 1e-11) {
                    if (fix_solid_trace) print_debug_msg("Error in srev4v axis fix\n");
                    return -1;
                }
                for (int i = 0; i < sg->sections[0].npoints; i++) {
                    double* pt = sg->sections[0].points[i];
                    double f[3], rho = 0;
                    const double q = st4v_axis(ax[0], dir, pt, f, &rho);
                    // The radius is linear in the station and is carried on beyond N's ends. With
                    // stations 0 and 10 and wanted radii 2 and 4, a point at 5 gets 3 and one at
                    // 12 gets 4.4.
                    const double r = want[0] + (q - a[0]) * (want[1] - want[0]) / (a[1] - a[0]);
                    // A point on the axis has no radial direction to move along and would cause a
                    // division by zero, so it stays, as does a point already at its radius.
                    if (rho < 1e-12 || std::fabs(r - rho) <= 1e-9) continue;
                    if (fix_solid_trace)
                        print_debug_msg("srev type4v iso v orig string pt %d %.9f %.9f %.9f\n", i, pt[0], pt[1], pt[2]);
                    for (int k = 0; k < 3; k++) pt[k] = f[k] + (pt[k] - f[k]) * r / rho;
                    if (fix_solid_trace) print_debug_msg("srev type4v iso v new  string pt %.9f %.9f %.9f\n", pt[0], pt[1], pt[2]);
                }
                // Needed a second time because the generator has changed since the first call.
                free_srevolution_aux(&s->aux);
            }
        }
    }
    const int r = fix_srev_type4v_curve(gco, srev, ei, v, edges, vertices);
    if (r != 0 && fix_solid_trace) print_debug_msg("Error in refix of srev type4v edge %d\n", edges[ei].edge_id);
    return r;
}
