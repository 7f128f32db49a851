// Tabulated-cylinder fixers for neighbours that do not share its generator: a common ruling
// with a neighbouring tabulated cylinder (a strip between two of its rulings among them), an arc
// cylinder on a parallel circle of a surface of revolution or the same cylinder as one, a flat
// strip touching a cylinder or cone of revolution along a line, and a flat and a curved
// tabulated cylinder meeting along a ruling; with their edge re-fixes.
#include "brep/constraints/srev_solver.h"
#include "brep/constraints/tcyl_solver.h"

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
#include "geom/eval/inversion/tcylinder_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

int tfx_type(gco_data* gco, int id)
{
    return gco && id >= 0 && gco[id].header && gco[id].data ? gco[id].header->type : 0;
}

// Returns a tabulated cylinder only when its generator, the generator's curve and the directrix
// are all present, so the fixers below can dereference these after a single null test.
tcylinder* tfx_tcyl(gco_data* gco, int id)
{
    if (tfx_type(gco, id) != GCO_TCYLINDER) return nullptr;
    tcylinder* t = (tcylinder*)gco[id].data;
    return t->generator && t->generator->curve && t->directrix ? t : nullptr;
}

void tfx_trace_vec(const char* fmt, const double* d, const tcylinder* t)
{
    if (fix_solid_trace) print_debug_msg(fmt, d[0], d[1], d[2], t->low_bound, t->high_bound);
}

// Moves T's generator by s: a conic by its model centre, a pcurve by its origin, a string
// point by point (when strings is set). 0, or -1 for another kind.
int tfx_translate(tcylinder* t, const double* s, bool strings)
{
    generator* g = t->generator;
    if (g->curve_type == GCO_STRING && strings) {
        string* str = (string*)g->curve;
        for (int i = 0; i < str->nsections; i++)
            for (int j = 0; j < str->sections[i].npoints; j++)
                for (int k = 0; k < 3; k++) str->sections[i].points[j][k] += s[k];
        free_tcylinder_aux(&t->aux);
        return 0;
    }
    // Reached only when strings is false: fix_tcyl_type4 passes false and so turns away a flat T,
    // while fix_tcyl_type12 passes true and moves one.
    if (g->curve_type == GCO_STRING) return -1;
    return translate_tcylinder_generator(s, t);
}

// The direction of N with T's sense. 0 or -1.
int tfx_parallel_direction(const double* dt, const double* dn, double* d)
{
    const double c = dot3(dt, dn);
    // Takes the two directions to be nearly parallel already, since the angle between them is not
    // tested. dt (0,0,1) and dn (0,0,-1) give d (0,0,1).
    for (int k = 0; k < 3; k++) d[k] = c > 0 ? dn[k] : -dn[k];
    return 0;
}

// Type 4's direction: N's with T's sense, traced. 0 or -1.
int tfx_type4_direction(tcylinder* t, const double* dt, const double* dn, double s0, double s1, double* d)
{
    tfx_parallel_direction(dt, dn, d);
    if (std::fabs(d[0] - dt[0]) > 1e-9 || std::fabs(d[1] - dt[1]) > 1e-9 || std::fabs(d[2] - dt[2]) > 1e-9) {
        tfx_trace_vec("tcyl type4 orig vec %-.9f %-.9f %-.9f, %-.9f %-.9f\n", dt, t);
        if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
        tfx_trace_vec("tcyl type4 reset vec %-.9f %-.9f %-.9f, %-.9f %-.9f\n", d, t);
        return 0;
    }
    if (fix_solid_trace) print_debug_msg("tcyl type4 vector does not change\n");
    // Even a difference below 1e-9 is written, so T is given N's direction itself rather than one
    // merely close to it.
    return set_tcylinder_direction(t, d, s0, s1);
}

// Re-fixes the edges towards neighbour; messages name the fixer. 0, or -1 when no edge (or,
// with strict, a re-fix failed).
template <typename F>
int tfx_refix(const face_data& fd, edge_data* edges, int tc, int neighbour, F f, const char* word, bool strict,
              int (*printer)(const char*, ...) = print_error_msg)
{
    const std::string refix = std::string("Error in refix of tcyl ") + word + " edge %d\n";
    const std::string location = std::string("Error in location of tcyl ") + word + " constraint edge\n";
    return refix_shared_constraint_edges(fd, edges, tc, neighbour, f, printer, refix.c_str(), printer, location.c_str(),
                                         strict);
}

// Conic of a tabulated cylinder put on an axis line (a0, unit a) with its normal along a. 0 or -1.
int tfx_conic_onto_axis(conic* c, const double* a0, const double* a)
{
    double centre[3], x[3], y[3], z[3];
    conic_model_frame(c, centre, x, y, z);
    // The normal takes whichever sense of the axis agrees with its old one, because reversing it
    // would turn the arc's sweep round.
    for (int k = 0; k < 3; k++) z[k] = dot3(z, a) < 0 ? -a[k] : a[k];
    double ny[3], nx[3];
    if (unit_cross_product(z, x, ny, 1e-8) != 0 || unit_cross_product(ny, z, nx, 1e-8) != 0) return -1;
    // The centre drops square onto the axis line and so keeps its height along it. This needs a to
    // have unit length.
    const double t = diff_dot3(centre, a0, a);
    for (int k = 0; k < 3; k++) centre[k] = a0[k] + t * a[k];
    return place_conic_frame(c, centre, nx, ny);
}

} // namespace

int fix_tcyl_type5_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices)
{
    return fix_edge_onto_parallel_circle(gco, srev, ei, u, edges, vertices, "tcyl type5");
}

int fix_tcyl_type7_curve(gco_data* gco, int srev, int ei, edge_data* edges, vertex_data* vertices)
{
    const srevolution* n = srev_with_axis(gco, srev);
    const int eid = edges[ei].edge_id;
    if (!n || tfx_type(gco, eid) != GCO_EDGE) return -1;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    // A straight edge is a meridian only of a line generator.
    if (tfx_type(gco, curve) == GCO_STRING && n->generator->curve_type != GCO_STRING) return -1;
    return fix_type7_curve_on_srev(gco, srev, ei, edges, vertices, "tcyl");
}

// Moves the two vertices of edge ei onto the curve of surf on which one parameter equals x: u for
// direction 1, v for direction 2. The first pass locates and classifies both vertices without
// changing them, the second moves them. In kind, 1 is a vertex that can slide along the curve
// holding it and 2 is one that must stay put; 0 goes straight to the new position. The edge's
// curve is left to the caller.
int fix_iso_curve_vertices(gco_data* gco, int surf, int ei, int direction, double x, const char* label,
                           edge_data* edges, vertex_data* vertices)
{
    const int eid = edges[ei].edge_id;
    if (tfx_type(gco, eid) != GCO_EDGE) return -1;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    double uv[2][2], der[2][9];
    int kind[2] = {0, 0};
    vertex* v[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) {
        vertex_data& vd = vertices[edges[ei].vert_index[i]];
        v[i] = tfx_type(gco, vd.vertex_id) == GCO_VERTEX ? (vertex*)gco[vd.vertex_id].data : nullptr;
        uv[i][0] = uv[i][1] = 0;
        if (!v[i] || invert_point_on_gco_surface(v[i]->org, gco, surf, 1e-10, 0, 1, der[i], uv[i]) != 0) return -1;
        if (vd.ctype == 1) {
            // Left open by the steps: a holding curve that cannot be evaluated marks the vertex
            // fixed, so that it is not moved off that curve.
            kind[i] = 2;
            double foot[3], t = 0, dist = 0, cd[6];
            if (invert_point_on_gco_curve(gco, vd.fix_ref1, v[i]->org, foot, &t, &dist) == 0 &&
                eval_gco_curve_derivs(gco, vd.fix_ref1, 1, &t, 0, cd) == 0) {
                // der holds the point and then the u and v derivatives. The iso curve runs along
                // the parameter that is not fixed, hence the v derivative for direction 1 and the
                // u derivative for 2.
                const double* ds = direction == 1 ? der[i] + 6 : der[i] + 3;
                const double dd = dot3(ds, ds), tt = dot3(cd + 3, cd + 3);
                // Both tangents need a usable length and must differ by more than about 26 degrees
                // (cosine below .9); otherwise the crossing point is ill-defined and the vertex
                // stays at kind 2.
                if (dd > 1e-8 && tt > 1e-9 && std::fabs(dot3(ds, cd + 3)) / std::sqrt(dd * tt) < .9) kind[i] = 1;
            }
        } else if (vd.ctype == 2) {
            kind[i] = 2;
        }
    }
    bool over = false;
    // A vertex that must stay put should already have the parameter x, to 1e-7. A mismatch is
    // reported but does not stop the work: the other vertex is still moved and the records are
    // still updated.
    for (int i = 0; i < 2; i++)
        if (kind[i] == 2 && std::fabs(uv[i][direction - 1] - x) > 1e-7) over = true;
    if (over) {
        print_error_msg("Vertex error - over constrained vertices");
        for (int i = 0; i < 2; i++)
            if (kind[i] == 2 && std::fabs(uv[i][direction - 1] - x) > 1e-7)
                print_continue_msg(" %d", vertices[edges[ei].vert_index[i]].vertex_id);
        print_continue_msg(" \n");
    }
    double box[4];
    get_surface_param_range(gco, surf, box);
    int result = 0;
    for (int i = 0; i < 2; i++) {
        vertex_data& vd = vertices[edges[ei].vert_index[i]];
        uv[i][direction - 1] = x;
        if (kind[i] == 0) {
            const int o = 2 - direction;   // the other parameter: v for direction 1, u for 2
            // A vertex close to the end of the range is set exactly on the limit: with a range of
            // 0 to 1, 0.999995 becomes 1. Only kind 0 needs this, because the others are either
            // placed by their holding curve or not moved at all.
            if (std::fabs(uv[i][o] - box[o]) < 1e-5) uv[i][o] = box[o];
            if (std::fabs(uv[i][o] - box[o + 2]) < 1e-5) uv[i][o] = box[o + 2];
        }
        double c[3];
        if (eval_gco_surface_points(gco, surf, 1, uv[i], c) != 0) {
            result = -1;
            continue;
        }
        double cp = 0;
        // The point at x need not lie on the curve that holds the vertex, so this call looks for a
        // place on both; c as it stands afterwards is what gets stored in the vertex.
        if (kind[i] == 1 &&
            (tfx_type(gco, vd.fix_ref1) == 0 ||
             move_vertex_onto_surface_curve(gco[vd.fix_ref1].data, gco[vd.fix_ref1].header->type, gco, surf, direction,
                                            uv[i], c, 1e-10, &cp) != 0))
            return -1;
        if (kind[i] == 2) {
            if (fix_solid_trace) {
                if (std::fabs(c[0] - v[i]->org[0]) <= 1e-9 && std::fabs(c[1] - v[i]->org[1]) <= 1e-9 &&
                    std::fabs(c[2] - v[i]->org[2]) <= 1e-9)
                    print_debug_msg("%s fixed vertex %d on curves %d, %d\n", label, vd.vertex_id, vd.fix_ref1, curve);
                else
                    print_debug_msg("%s fixed vertex %d error %.10f %.10f %.10f\n", label, vd.vertex_id, c[0] - v[i]->org[0],
                                    c[1] - v[i]->org[1], c[2] - v[i]->org[2]);
            }
            if (vd.ctype < 2) {
                vd.ctype = 3;
                vd.fix_ref2 = curve;
                vd.fix_end2 = i;
            }
            continue;
        }
        if (fix_solid_trace) {
            if (kind[i] == 1)
                print_debug_msg("%s vertex %d constrained to %d and %d\n", label, vd.vertex_id, vd.fix_ref1, curve);
            else
                print_debug_msg("%s vertex %d constrained to %d\n", label, vd.vertex_id, curve);
            print_debug_msg("%s vertex %d shift ", label, vd.vertex_id);
            for (int k = 0; k < 3; k++) print_continue_msg(" %-.8f", c[k] - v[i]->org[k]);
            print_continue_msg(" \n");
        }
        copy3(c, v[i]->org);
        // A free vertex is held by this curve alone; one on a crossing curve lies on both.
        if (kind[i] == 0) vd.ctype = 0;
        hold_vertex_on_curve(vd, curve, i);
    }
    return result;
}

// Fixes an edge on the ruling u = x of surf, which may be T or its neighbour. The vertices go
// first, then the edge's curve is made a string between them. Success of fix_iso_curve_vertices
// guarantees a real edge with two real vertices, which is why they are used without a test
// afterwards.
int fix_tcyl_type12_curve(gco_data* gco, int surf, double x, int ei, edge_data* edges, vertex_data* vertices)
{
    if (fix_iso_curve_vertices(gco, surf, ei, 1, x, "tcyl type12", edges, vertices) != 0) return -1;
    const int eid = edges[ei].edge_id;
    const int curve = ((const edge*)gco[eid].data)->curvid;
    const vertex* v0 = (const vertex*)gco[vertices[edges[ei].vert_index[0]].vertex_id].data;
    const vertex* v1 = (const vertex*)gco[vertices[edges[ei].vert_index[1]].vertex_id].data;
    if (fix_solid_trace) print_debug_msg("tcyl type1/2 curve %d fix\n", curve);
    tcylinder* s = tfx_tcyl(gco, surf);
    int itype = 0;
    void* rec = nullptr;
    // On success the iso curve record belongs to this function: each path below either frees it or
    // hands it to the curve entity.
    if (!s || get_tcylinder_iso_curve(s, 1, x, 0, &itype, &rec) != 0 || !rec) return -1;
    if (itype != GCO_STRING) {
        free_curve_record_of_type(rec, itype);
        return 0;
    }
    string* ruling = (string*)rec;
    if (tfx_type(gco, curve) != GCO_STRING) {
        // The entity takes over ruling here, so it must not be freed in this branch. An edge that
        // already has a string keeps its own record, and the spare ruling is released.
        replace_curve_entity_record(gco, curve, ruling, GCO_STRING);
    } else {
        free_string(&ruling);
    }
    string* str = (string*)gco[curve].data;
    if (str->nsections < 1 || str->sections[0].npoints < 2) return -1;
    copy3(v0->org, str->sections[0].points[0]);
    copy3(v1->org, str->sections[0].points[1]);
    return 0;
}

// Fits T as a strip between the two limiting rulings of N. After T takes N's direction, each end
// of its generator is brought to one of these rulings and the generator is deformed to suit: a
// pcurve by blending the end shifts, an arc by rebuilding it. two, tforms and nforms are parallel
// arrays; each form array must hold one 1 and one 2, as fix_tcyl_type4 checks.
int fix_tcyl_type4b(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices, const int* two, const int* tforms, const int* nforms)
{
    (void)faces;
    const int nid = sets[row].constraints[ci].surf_gco_id;
    tcylinder* t = tfx_tcyl(gco, tc);
    tcylinder* n = tfx_tcyl(gco, nid);
    double dt[3], dn[3], s0 = 0, s1 = 0, a = 0, b = 0, d[3];
    if (!t || !n || get_tcylinder_direction(t, dt, &s0, &s1) != 0 || get_tcylinder_direction(n, dn, &a, &b) != 0)
        return -1;
    if (tfx_type4_direction(t, dt, dn, s0, s1, d) != 0) return -1;
    // E1 on T's u-minimum side, E2 on its u-maximum side; their corners on N.
    const int first = tforms[0] == 1 ? 0 : 1;
    // Sorted so that index 0 is T's u-minimum end. With two = {7, 9}, tforms = {2, 1} and nforms =
    // {1, 2}, first is 1, e becomes {9, 7} and nf {2, 1}: T's start then belongs on N's u-maximum
    // ruling.
    const int e[2] = {two[first], two[1 - first]};
    const int nf[2] = {nforms[first], nforms[1 - first]};
    double box[4], corner[2][3];
    get_tcylinder_param_range(n, box);
    for (int k = 0; k < 2; k++) {
        const double uv[2] = {nf[k] == 1 ? box[0] : box[2], box[1]};
        if (eval_tcylinder_points(n, 1, uv, corner[k]) != 0) return -1;
    }
    double ends[2][3], shift[2][3], feet[2][3];
    generator* g = t->generator;
    if (g->curve_type == GCO_STRING) {
        if (fix_solid_trace) print_debug_msg("Error in tcyl type 4b generator type\n");
        return -1;
    }
    double mid[3] = {0, 0, 0};
    if (g->curve_type == GCO_PCURVE) {
        double both[6];
        if (get_pcurve_end_points((const pcurve*)g->curve, both) != 0) return -1;
        copy3(both, ends[0]);
        copy3(both + 3, ends[1]);
    } else if (g->curve_type == GCO_CONIC) {
        const double params[3] = {0, 1, 0.5};
        double pts[9];
        if (eval_conic_points((const conic*)g->curve, 3, params, 1, pts) != 0) return -1;
        copy3(pts, ends[0]);
        copy3(pts + 3, ends[1]);
        copy3(pts + 6, mid);
    } else {
        return -1;
    }
    bool moved = false;
    for (int k = 0; k < 2; k++) {
        // The foot is taken on the line through the corner along d, so a shift has no part along
        // the rulings and the generator moves only across them.
        const double s = diff_dot3(ends[k], corner[k], d);
        for (int j = 0; j < 3; j++) {
            feet[k][j] = corner[k][j] + s * d[j];
            shift[k][j] = feet[k][j] - ends[k][j];
            if (std::fabs(shift[k][j]) > 1e-9) moved = true;
        }
    }
    if (g->curve_type == GCO_PCURVE) {
        pcurve* p = (pcurve*)g->curve;
        if (moved && fix_solid_trace) print_debug_msg("tcyl type4b end shifts\n");
        for (int j = 0; j < p->npoints; j++) {
            // The shifts are blended by point index. Of five points, number 1 has w = 0.25 and
            // takes three quarters of the first shift and one quarter of the second; the end
            // points take their own shift in full and so land on feet. A single point takes the
            // first shift.
            const double w = p->npoints > 1 ? (double)j / (p->npoints - 1) : 0;
            for (int k = 0; k < 3; k++) p->points[j][k] += shift[0][k] * (1 - w) + shift[1][k] * w;
        }
        free_pcurve_aux(&p->aux);
    } else {
        if (moved && fix_solid_trace) print_debug_msg("tcyl type4b generator curve end shifts\n");
        double pts[9];
        copy3(feet[0], pts);
        // The middle point moves by the mean of the end shifts, so the arc through the three
        // points ends on both rulings and keeps roughly its bulge. Its radius and centre may
        // change.
        for (int k = 0; k < 3; k++) pts[3 + k] = mid[k] + (shift[0][k] + shift[1][k]) / 2;
        copy3(feet[1], pts + 6);
        conic* arc = nullptr;
        if (create_arc_through_3_points(pts, &arc) == 0 && arc) {
            if (fix_solid_trace) {
                print_debug_msg("Tcyl type4b original conic\n");
                print_gco_conic((const conic*)g->curve);
                print_debug_msg("Tcyl type4b modified conic\n");
                print_gco_conic(arc);
            }
            // The old arc is freed only once its replacement exists and both have been traced; if
            // none could be made, the generator keeps the old arc.
            conic* old = (conic*)g->curve;
            free_conic(&old);
            g->curve = arc;
        } else if (fix_solid_trace) {
            print_debug_msg("Error in type4b conic redefinition\n");
        }
    }
    if (moved && fix_solid_trace)
        print_debug_msg("%.9f %.9f %.9f,  %.9f %.9f %.9f\n", shift[0][0], shift[0][1], shift[0][2], shift[1][0], shift[1][1],
                        shift[1][2]);
    free_tcylinder_aux(&t->aux);
    for (int k = 0; k < 2; k++)
        if (fix_tcyl_type4_curve(gco, e[k], feet[k], d, edges, vertices) != 0)
            print_error_msg("Error in refix of tcyl type4b edge %d\n", edges[e[k]].edge_id);
    return 0;
}

// Gives T a common ruling with the neighbouring tabulated cylinder N. Two shared edges on opposite
// sides of both surfaces make T a strip and go to fix_tcyl_type4b; in other cases T takes N's
// direction and its generator is shifted as a whole, by the gap found between the surfaces near
// con.org.
int fix_tcyl_type4(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    const int nid = con.surf_gco_id;
    tcylinder* t = tfx_tcyl(gco, tc);
    tcylinder* n = tfx_tcyl(gco, nid);
    if (!n) {
        print_error_msg("Error in tcyl type 4 surface type\n");
        return -1;
    }
    if (!t) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, tc, nid);
    int two[2] = {-1, -1}, tf[2] = {0, 0}, nf[2] = {0, 0}, kept = 0;
    bool forms_ok = true;
    for (int ei : list) {
        // Further edges are skipped here, but list.size() still counts them, so three shared edges
        // cannot reach the strip branch.
        if (kept == 2) {
            if (fix_solid_trace) print_debug_msg("Error in tcyl type4 edge processing - multi match\n");
            continue;
        }
        const int own = edges[ei].surf_id[0] == tc ? 0 : 1;
        two[kept] = ei;
        tf[kept] = edges[ei].form[own];
        nf[kept] = edges[ei].form[1 - own];
        if (tf[kept] != 1 && tf[kept] != 2) {
            forms_ok = false;
            if (fix_solid_trace) print_debug_msg("Error in tcyl type4 edge iso0 processing\n");
        }
        if (nf[kept] != 1 && nf[kept] != 2) {
            forms_ok = false;
            if (fix_solid_trace) print_debug_msg("Error in tcyl type4 edge iso1 processing\n");
        }
        kept++;
    }
    // With each form restricted to 1 or 2, a sum of 3 means one of each: the edges lie on opposite
    // limits of both surfaces, and a single shift could not in general serve the two of them.
    if (list.size() == 2 && forms_ok && tf[0] + tf[1] == 3 && nf[0] + nf[1] == 3)
        return fix_tcyl_type4b(gco, row, sets, tc, ci, faces, edges, vertices, two, tf, nf);
    double dt[3], dn[3], s0 = 0, s1 = 0, a = 0, b = 0, d[3];
    if (get_tcylinder_direction(t, dt, &s0, &s1) != 0 || get_tcylinder_direction(n, dn, &a, &b) != 0) return -1;
    if (tfx_type4_direction(t, dt, dn, s0, s1, d) != 0) return -1;
    // The common point: alternate projections onto T and N from the shared edge's start.
    double p[3], ft[3], fn[3], ev[9], uvt[2] = {0, 0}, uvn[2] = {0, 0};
    copy3(con.org, p);
    // Each pass drops p onto T and the result onto N; gap is how far p moved in that pass. The
    // loop stops once this falls under 1e-10. A jump beyond .01 is reported and also ends it, and
    // the last pair of feet is still used.
    for (int pass = 0; pass < 5; pass++) {
        if (invert_point_on_tcylinder(p, t, 1e-9, pass > 0, 1, ev, uvt) != 0) return -1;
        copy3(ev, ft);
        if (invert_point_on_tcylinder(ft, n, 1e-9, pass > 0, 1, ev, uvn) != 0) return -1;
        copy3(ev, fn);
        const double gap = dist3(fn, p);
        copy3(fn, p);
        if (gap < 1e-10) break;
        if (gap > .01) {
            if (fix_solid_trace) print_debug_msg("Error in tcyl type4 iso definition\n");
            break;
        }
    }
    double s[3];
    subtract_points(fn, ft, s);
    if (std::sqrt(dot3(s, s)) > 1e-9 && fix_solid_trace)
        print_debug_msg("Tcyl type 4 generator curve shift %.9f\n", std::sqrt(dot3(s, s)));
    if (tfx_translate(t, s, false) != 0) {
        if (fix_solid_trace) print_debug_msg("Error in tcyl type 4 generator type\n");
        return -1;
    }
    return tfx_refix(
        faces[row], edges, tc, nid, [&](int ei) { return fix_tcyl_type4_curve(gco, ei, fn, d, edges, vertices); }, "type4",
        false);
}

// Makes the arc cylinder T coaxial with the surface of revolution N and gives it the radius of N's
// circle at con.value2, so that the two meet along that circle. The generator must be a conic; N's
// axis supplies both the line for its centre and T's direction.
int fix_tcyl_type5(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    const int nid = con.surf_gco_id;
    tcylinder* t = tfx_tcyl(gco, tc);
    const srevolution* n = srev_with_axis(gco, nid);
    if (!t) return -1;
    if (!n) {
        if (fix_solid_trace) print_info_msg("tcyl type 5 surface type %d solver required\n", tfx_type(gco, nid));
        return -1;
    }
    if (t->generator->curve_type != GCO_CONIC) {
        if (fix_solid_trace) print_info_msg("tcyl type 5 generator not conic Error\n");
        return -1;
    }
    double pts[6], a[3], dt[3], s0 = 0, s1 = 0, d[3];
    if (get_string_line(n->axis, pts, a) != 0 || get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    conic* c = (conic*)t->generator->curve;
    if (fix_solid_trace) {
        print_info_msg("tcyl type5 orig vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt[0], dt[1], dt[2], t->low_bound,
                       t->high_bound);
        print_info_msg("tcyl type5 orig conic\n");
        print_gco_conic(c);
    }
    tfx_parallel_direction(dt, a, d);
    if (tfx_conic_onto_axis(c, pts, a) != 0 || set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
    if (fix_solid_trace) {
        print_info_msg("tcyl type5 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d[0], d[1], d[2], t->low_bound,
                       t->high_bound);
        print_info_msg("tcyl type5 modded conic\n");
        print_gco_conic(c);
    }
    int itype = 0;
    void* rec = nullptr;
    // The iso curve wanted here is N's parallel circle, whose hmajor is the radius T needs. If no
    // conic comes back, T keeps the radius it had and the call goes on.
    if (get_srevolution_iso_curve(n, 1, con.value2, 0, &itype, &rec) == 0 && rec && itype == GCO_CONIC) {
        const double r = ((const conic*)rec)->hmajor;
        if (fix_solid_trace && std::fabs(r - c->hmajor) > 1e-10)
            print_info_msg("tcyl type5 generator radius change from %.10f to %.10f\n", c->hmajor, r);
        c->hmajor = r;
    } else if (fix_solid_trace) {
        print_info_msg("Error in setting of tcyl type5 radius\n");
    }
    free_curve_record_of_type(rec, itype);
    free_tcylinder_aux(&t->aux);
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, tc, nid);
    for (int ei : list)
        if (fix_tcyl_type5_curve(gco, nid, ei, con.value2, edges, vertices) != 0 && fix_solid_trace)
            print_info_msg("Error in refix of tcyl type5 edge %d\n", edges[ei].edge_id);
    if (list.empty()) {
        if (fix_solid_trace) print_info_msg("Error in location of tcyl type5 constraint edge\n");
        return -1;
    }
    return 0;
}

// Sets a flat T tangent to a cylinder or cone of revolution by sliding its generator within T's
// own plane. The contact is the line v = con.value1 across T, whose two ends are put on the
// projection of N's axis. x and d receive that line for the caller's edge re-fix; T's direction is
// not changed.
int fix_tcyl_type6_srev(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, double* x, double* d)
{
    const surface_constraint& con = sets[row].constraints[ci];
    tcylinder* t = tfx_tcyl(gco, tc);
    const srevolution* n = srev_with_axis(gco, con.surf_gco_id);
    if (!t || !n || n->generator->curve_type != GCO_STRING || con.iso_type != 2 ||
        t->generator->curve_type != GCO_STRING)
        return -1;
    double dt[3], s0 = 0, s1 = 0, gl[6], g[3], nrm[3];
    if (get_tcylinder_direction(t, dt, &s0, &s1) != 0 || get_string_line((const string*)t->generator->curve, gl, g) != 0) {
        if (fix_solid_trace) print_debug_msg("Error in tcyl-srev type 6 fix tcyl\n");
        return -1;
    }
    if (unit_cross_product(dt, g, nrm, 1e-8) != 0) return -1;
    // N's axis projected into T's plane: where a plane touches a cylinder or cone of revolution.
    double a[2][3];
    for (int k = 0; k < 2; k++) {
        const double* p = n->axis->sections[0].points[k];
        // h is the signed height of the axis point over T's plane, which passes through gl with
        // unit normal nrm. For nrm (0,0,1), gl at z = 2 and p at z = 5, h is 3 and a[k] gets z =
        // 2.
        const double h = diff_dot3(p, gl, nrm);
        for (int j = 0; j < 3; j++) a[k][j] = p[j] - h * nrm[j];
    }
    double e[2][3], f[2][3], shift[2][3];
    for (int k = 0; k < 2; k++) {
        // u = 0 and u = 1 are the two ends of the straight generator, carried along T to v =
        // con.value1.
        const double uv[2] = {(double)k, con.value1};
        if (eval_tcylinder_points(t, 1, uv, e[k]) != 0) return -1;
        double tt = 0, dist = 0;
        project_point_to_line(a[0], a[1], e[k], 3, f[k], &tt, &dist);
        subtract_points(f[k], e[k], shift[k]);
    }
    string* gs = (string*)t->generator->curve;
    double(*gp)[3] = gs->sections[0].points;
    if (fix_solid_trace) {
        print_debug_msg("tcyl type6 orig gen %-.8f %-.8f %-.8f, %-.8f %-.8f  %-.8f\n", gp[0][0], gp[0][1], gp[0][2],
                        gp[1][0], gp[1][1], gp[1][2]);
        print_debug_msg("tcyl type6  gen offset %-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", shift[0][0], shift[0][1],
                        shift[0][2], shift[1][0], shift[1][1], shift[1][2]);
    }
    // The contact ends and the projected axis all lie in T's plane, so the shifts do too and the
    // plane stays where it is. The ends may move by different amounts, which lets the generator
    // turn to follow the axis.
    for (int k = 0; k < 3; k++) {
        gp[0][k] += shift[0][k];
        gp[gs->sections[0].npoints - 1][k] += shift[1][k];
    }
    free_tcylinder_aux(&t->aux);
    copy3(f[0], x);
    subtract_points(f[1], f[0], d);
    return normalise_vector(d);
}

// Makes T the same cylinder as N: T takes the axis direction, its arc is centred on the axis, and
// its radius is the distance of N's first generator point from the axis. One point is enough only
// when N's line runs parallel to the axis, which the caller must ensure; here just a single
// two-point string is required.
int fix_tcyl_type7(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices)
{
    const int nid = sets[row].constraints[ci].surf_gco_id;
    tcylinder* t = tfx_tcyl(gco, tc);
    const srevolution* n = srev_with_axis(gco, nid);
    if (!t || !n) return -1;
    if (n->generator->curve_type != GCO_STRING || t->generator->curve_type != GCO_CONIC) {
        print_error_msg("Error in tcyl type7 generator curves\n");
        return -1;
    }
    const string* ng = (const string*)n->generator->curve;
    if (ng->nsections != 1 || ng->sections[0].npoints != 2) {
        print_error_msg("Error in tcyl type7 generator curve\n");
        return -1;
    }
    double pts[6], a[3], dt[3], s0 = 0, s1 = 0, d[3];
    if (get_string_line(n->axis, pts, a) != 0 || get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    if (fix_solid_trace) print_debug_msg("tcyl type7 original vec %-.8f %-.8f %-.8f\n", dt[0], dt[1], dt[2]);
    tfx_parallel_direction(dt, a, d);
    if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
    if (fix_solid_trace) print_debug_msg("tcyl type7 reset vec %-.8f %-.8f %-.8f\n", d[0], d[1], d[2]);
    conic* c = (conic*)t->generator->curve;
    if (tfx_conic_onto_axis(c, pts, a) != 0) return -1;
    double foot[3], param = 0, radius = 0;
    if (invert_point_on_string2(n->axis, ng->sections[0].points[0], foot, &param, &radius) != 0) return -1;
    c->hmajor = radius;
    free_tcylinder_aux(&t->aux);
    // Passing true makes a failed edge re-fix a failure of the whole call, unlike in
    // fix_tcyl_type4 and fix_tcyl_type12, which pass false.
    return tfx_refix(
        faces[row], edges, tc, nid, [&](int ei) { return fix_tcyl_type7_curve(gco, nid, ei, edges, vertices); }, "type7",
        true);
}

// Brings a flat and a curved tabulated cylinder together along a ruling, changing T and leaving
// N's surface alone. A flat T is turned and shifted to contain N's ruling at con.value2; a curved
// T is laid parallel to the flat N and shifted until its ruling at con.value1 lies in it. surf and
// x remember which ruling the edge must follow.
int fix_tcyl_type12(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& con = sets[row].constraints[ci];
    const int nid = con.surf_gco_id;
    tcylinder* t = tfx_tcyl(gco, tc);
    tcylinder* n = tfx_tcyl(gco, nid);
    if (!t || !n) return -1;
    double dt[3], s0 = 0, s1 = 0, dn[3], a = 0, b = 0, d[3];
    auto failed = [&]() {
        if (fix_solid_trace) print_debug_msg("Error in tcyl type12 processing for tcyls surf %d %d\n", tc, nid);
        return -1;
    };
    if (get_tcylinder_direction(t, dt, &s0, &s1) != 0 || get_tcylinder_direction(n, dn, &a, &b) != 0) return failed();
    int surf = tc;
    double x = con.value1;
    if (t->generator->curve_type == GCO_STRING) {
        string* gs = (string*)t->generator->curve;
        if (con.iso_type == 1) {
            copy3(dn, d);
        } else {
            double gl[6], g[3], nrm[3], tmp[3], np[3], gg[3];
            if (get_string_line(gs, gl, g) != 0 || unit_cross_product(g, dt, nrm, 1e-9) != 0) return failed();
            // Tilts T's plane until it contains dn. np is the old normal without its part along
            // dn, d the direction in the new plane square to the generator, gg the generator
            // direction laid into that plane. With g (1,0,0), dt (0,1,0) and dn (0.8,0,0.6), np is
            // (-0.6,0,0.8), d stays (0,1,0) and gg is (0.8,0,0.6).
            if (unit_cross_product(nrm, dn, tmp, 1e-9) != 0 || unit_cross_product(dn, tmp, np, 1e-9) != 0 ||
                unit_cross_product(np, g, d, 1e-9) != 0 || unit_cross_product(d, np, gg, 1e-9) != 0)
                return -1;
            if (gs->nsections == 1 && gs->sections[0].npoints == 2) {
                double* g1 = gs->sections[0].points[0];
                double* g2 = gs->sections[0].points[1];
                // The first point stays and the second goes to its foot on the line from there
                // along gg, so the generator lies in the turned plane. The old g2 has to survive
                // until the trace is done.
                const double along = diff_dot3(g2, g1, gg);
                double ng2[3];
                for (int k = 0; k < 3; k++) ng2[k] = g1[k] + along * gg[k];
                if (fix_solid_trace && (std::fabs(ng2[0] - g2[0]) > 1e-8 || std::fabs(ng2[1] - g2[1]) > 1e-8 ||
                                        std::fabs(ng2[2] - g2[2]) > 1e-8)) {
                    print_debug_msg("tcyl type12 original string %-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", g1[0], g1[1], g1[2],
                                    g2[0], g2[1], g2[2]);
                    print_debug_msg("tcyl type12 modified string %-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", g1[0], g1[1], g1[2],
                                    ng2[0], ng2[1], ng2[2]);
                }
                copy3(ng2, g2);
            }
        }
        if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
        double p[3], ev[9], uv[2] = {0, 0};
        // p lies on N's shared ruling and ev is its counterpart on T, so the shift p - ev takes T
        // to N. In the other branch the roles swap and the shift is ev - p, because T is what
        // moves in both.
        if (eval_generator_curve(n->generator, 1, &con.value2, 0, p) != 0 ||
            invert_point_on_tcylinder(p, t, 1e-9, 0, 0, ev, uv) != 0)
            return -1;
        double s[3];
        subtract_points(p, ev, s);
        if (fix_solid_trace && (std::fabs(s[0]) > 1e-8 || std::fabs(s[1]) > 1e-8 || std::fabs(s[2]) > 1e-8))
            print_debug_msg("tcyl type 12 generator string shift %.8f %.8f %.8f\n", s[0], s[1], s[2]);
        // T's generator is a string and strings is set, so this cannot return -1 and its result is
        // not tested.
        tfx_translate(t, s, true);
        surf = nid;
        x = con.value2;
    } else {
        if (n->generator->curve_type != GCO_STRING) return failed();
        double gl[6], g[3], nrm[3], tmp[3];
        if (get_string_line((const string*)n->generator->curve, gl, g) != 0 || unit_cross_product(g, dn, nrm, 1e-9) != 0)
            return failed();
        // dt loses its part along N's normal and keeps its sense, so T's rulings run parallel to
        // N's plane.
        if (unit_cross_product(dt, nrm, tmp, 1e-9) != 0 || unit_cross_product(nrm, tmp, d, 1e-9) != 0) return -1;
        if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
        double p[3], ev[9], uv[2] = {0, 0};
        if (eval_generator_curve(t->generator, 1, &con.value1, 0, p) != 0 ||
            invert_point_on_tcylinder(p, n, 1e-9, 0, 0, ev, uv) != 0)
            return -1;
        double s[3];
        subtract_points(ev, p, s);
        if (fix_solid_trace && (std::fabs(s[0]) > 1e-8 || std::fabs(s[1]) > 1e-8 || std::fabs(s[2]) > 1e-8))
            print_debug_msg("tcyl type 12 generator curve shift %.8f %.8f %.8f\n", s[0], s[1], s[2]);
        if (tfx_translate(t, s, true) != 0) return -1;
    }
    if (fix_solid_trace && (std::fabs(d[0] - dt[0]) > 1e-8 || std::fabs(d[1] - dt[1]) > 1e-8 || std::fabs(d[2] - dt[2]) > 1e-8)) {
        print_debug_msg("tcyl type12 original vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt[0], dt[1], dt[2], t->low_bound,
                        t->high_bound);
        print_debug_msg("tcyl type12 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d[0], d[1], d[2], t->low_bound,
                        t->high_bound);
    }
    return tfx_refix(
        faces[row], edges, tc, nid, [&](int ei) { return fix_tcyl_type12_curve(gco, surf, x, ei, edges, vertices); },
        "type12", false);
}
