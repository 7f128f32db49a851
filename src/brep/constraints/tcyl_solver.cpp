// Tabulated-cylinder solver: dispatcher, record operations, fixers of types 1 to 3 and 8, the
// plane echo fixer and their edge re-fixes.
#include "brep/constraints/tcyl_solver.h"

#include "brep/constraints/plane_refixes.h"

#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/constraints/srev_solver.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/edge_samples.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_transforms.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "brep/validate/seam_crossings.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Added to a conic's end angle in fix_tcyl_type1_2_curve when that angle falls below the start
// angle, so the arc keeps an ascending range.
const double tcs_two_pi = 6.283185307179586;

// Returns the raw record only when the slot has a header, has data and carries the wanted type, so
// callers can cast the result after a single null test. A negative id gives nullptr. The upper end
// is not tested, so id must lie inside the gco table.
void* tcs_entity(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || !gco[id].data || gco[id].header->type != type) return nullptr;
    return gco[id].data;
}

tcylinder* tcs_tcyl(gco_data* gco, int id) { return (tcylinder*)tcs_entity(gco, id, GCO_TCYLINDER); }

// Two strings match when they have the same number of sections and the same point count in each
// section. The generator copies rely on this: they overwrite points index by index and allocate
// nothing.
bool tcs_same_string_shape(const string* a, const string* b)
{
    if (!a || !b || a->nsections != b->nsections) return false;
    for (int i = 0; i < a->nsections; i++)
        if (a->sections[i].npoints != b->sections[i].npoints) return false;
    return true;
}

// Re-fixes the constraint edges with fix_tcyl_type1_2_curve; messages as errors (error 1) or
// debug lines. 0, or -1 without a constraint edge (failed re-fixes do not change the result).
int tcs_refix_types123(gco_data* gco, int row, int tc, int neighbour, face_data* faces, edge_data* edges,
                       vertex_data* vertices, double tol, const char* name, int error)
{
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, tc, neighbour);
    // Both printers take the same printf-style arguments, so the choice between error and debug
    // output is made once here.
    auto say = error ? print_error_msg : print_debug_msg;
    if (list.empty()) {
        say("Error in location of tcyl %s constraint edge\n", name);
        return -1;
    }
    // One failing edge is reported and the loop goes on, so the remaining shared edges still get
    // their re-fix.
    for (int ei : list)
        if (fix_tcyl_type1_2_curve(gco, tc, ei, edges, vertices, tol) != 0)
            say("Error in refix of tcyl %s edge %d\n", name, edges[ei].edge_id);
    return 0;
}

} // namespace

// Rewrites a two-point directrix as s0 and s1 times the unit vector of d, which puts its line
// through the model origin. With d = (0,0,2), s0 = -1 and s1 = 3 the points become (0,0,-1) and
// (0,0,3). A directrix of another shape, a d that cannot be normalised, or positions closer than
// 1e-5 return -1 and leave the surface unchanged.
int set_tcylinder_direction(tcylinder* t, const double* d, double s0, double s1)
{
    if (!t || !t->directrix || t->directrix->curve_type != GCO_STRING || !t->directrix->curve) return -1;
    string* s = (string*)t->directrix->curve;
    if (s->nsections != 1 || s->sections[0].npoints != 2) return -1;
    double u[3];
    // The normalisation works on a copy because d belongs to the caller.
    copy3(d, u);
    if (normalise_vector(u) != 0 || std::fabs(s0 - s1) < 1e-5) return -1;
    for (int k = 0; k < 3; k++) {
        s->sections[0].points[0][k] = s0 * u[k];
        s->sections[0].points[1][k] = s1 * u[k];
    }
    // The aux data goes whenever the directrix or generator changes, so nothing derived from the
    // old shape stays attached to the surface.
    free_tcylinder_aux(&t->aux);
    return 0;
}

// Moves the generator by s and leaves the directrix alone, so the surface shifts without turning.
// Conic, string and pcurve generators are handled; another type returns -1, although the surface
// aux data has been freed by then.
int translate_tcylinder_generator(const double* s, tcylinder* t)
{
    if (!t || !t->generator || !t->generator->curve) return -1;
    free_tcylinder_aux(&t->aux);
    switch (t->generator->curve_type) {
    case GCO_CONIC:
        return move_origin_by_local_offset(s, (conic*)t->generator->curve);
    case GCO_STRING:
        return translate_string_points(s, (string*)t->generator->curve);
    case GCO_PCURVE: {
        pcurve* p = (pcurve*)t->generator->curve;
        // A pcurve carries aux data of its own besides that of the surface, and both have to go
        // before the poles move.
        free_pcurve_aux(&p->aux);
        return translate_pcurve_poles(s, p);
    }
    default:
        return -1;
    }
}

namespace {

// The label is itself the format string. With bounds set it needs five floating-point conversions,
// otherwise three; a mismatch would break the variadic call.
void tcs_trace_vec(const char* label, const double* d, const tcylinder* t, bool bounds)
{
    if (!fix_solid_trace) return;
    if (bounds)
        print_debug_msg(label, d[0], d[1], d[2], t->low_bound, t->high_bound);
    else
        print_debug_msg(label, d[0], d[1], d[2]);
}

// Types 1 and 2: T takes N's direction (keeping its positions) and N's generator geometry.
int tcs_same(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces, edge_data* edges,
             vertex_data* vertices, double tol, int type)
{
    const surface_constraint& c = sets[row].constraints[ci];
    tcylinder* t = tcs_tcyl(gco, tc);
    tcylinder* n = tcs_tcyl(gco, c.surf_gco_id);
    if (!t || !n || !t->generator || !n->generator || !t->generator->curve || !n->generator->curve) return -1;
    double dn[3], dt[3], ns0 = 0, ns1 = 0, s0 = 0, s1 = 0;
    // Both directrices must be lines before anything changes.
    if (get_tcylinder_direction(n, dn, &ns0, &ns1) != 0 || get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    // From here to the first trace call the generators are only compared. Type, string shape and
    // pole count must agree, because the copies below write into T's existing arrays without
    // resizing them.
    generator* g = t->generator;
    const generator* ng = n->generator;
    if (g->curve_type != ng->curve_type) return -1;
    if (g->curve_type == GCO_STRING && !tcs_same_string_shape((const string*)g->curve, (const string*)ng->curve))
        return -1;
    if (g->curve_type == GCO_PCURVE && ((const pcurve*)g->curve)->npoints != ((const pcurve*)ng->curve)->npoints)
        return -1;
    if (g->curve_type != GCO_CONIC && g->curve_type != GCO_STRING && g->curve_type != GCO_PCURVE) return -1;
    tcs_trace_vec(type == 1 ? "tcyl type1 original vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n"
                            : "tcyl type2 original vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n",
                  dn, t, true);
    // Direction comes from N, but s0 and s1 are T's own positions read above, so T keeps its place
    // and length along the axis.
    set_tcylinder_direction(t, dn, s0, s1);
    tcs_trace_vec(type == 1 ? "tcyl type1 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n"
                            : "tcyl type2 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n",
                  dn, t, true);
    if (g->curve_type == GCO_CONIC) {
        conic* a = (conic*)g->curve;
        const conic* b = (const conic*)ng->curve;
        double centre[3], x[3], y[3], z[3];
        // The frame is read out in model space and then written through place_conic_frame, so T's
        // conic gets N's centre and axes. The semi-axes and both angles follow, which makes the
        // arc extent N's as well.
        conic_model_frame(b, centre, x, y, z);
        if (place_conic_frame(a, centre, x, y) != 0) return -1;
        a->hmajor = b->hmajor;
        a->hminor = b->hminor;
        a->start_angle = b->start_angle;
        a->end_angle = b->end_angle;
    } else if (g->curve_type == GCO_STRING) {
        string* a = (string*)g->curve;
        const string* b = (const string*)ng->curve;
        for (int i = 0; i < a->nsections; i++)
            for (int j = 0; j < a->sections[i].npoints; j++) copy3(b->sections[i].points[j], a->sections[i].points[j]);
    } else {
        pcurve* a = (pcurve*)g->curve;
        const pcurve* b = (const pcurve*)ng->curve;
        // The origin is copied together with the poles because the poles are stored relative to
        // it; taking one without the other would displace the curve.
        copy3(b->origin, a->origin);
        for (int i = 0; i < a->npoints; i++)
            for (int k = 0; k < 4; k++) a->points[i][k] = b->points[i][k];
        free_pcurve_aux(&a->aux);
    }
    free_tcylinder_aux(&t->aux);
    // The edges come last since they are rebuilt from the finished surface. Type 1 reports edge
    // trouble as errors, type 2 as debug lines.
    return tcs_refix_types123(gco, row, tc, c.surf_gco_id, faces, edges, vertices, tol, type == 1 ? "type1" : "type2",
                              type == 1 ? 1 : 0);
}

} // namespace

// Types 1 and 2 run the same repair in tcs_same. The number passed on changes the trace labels and
// the message level, not the geometry.
int fix_tcyl_type1(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol)
{
    return tcs_same(gco, row, sets, tc, ci, faces, edges, vertices, fine_tol, 1);
}

int fix_tcyl_type2(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol)
{
    return tcs_same(gco, row, sets, tc, ci, faces, edges, vertices, fine_tol, 2);
}

// Aligns T with N more loosely than types 1 and 2: T keeps the sense of its direction, its
// positions along it, the angles of a conic generator and the rough place of a straight one.
// Unsuitable generator pairs are rejected before the direction is changed, and the shared edges
// are re-fixed at the end.
int fix_tcyl_type3(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol)
{
    const surface_constraint& c = sets[row].constraints[ci];
    tcylinder* t = tcs_tcyl(gco, tc);
    tcylinder* n = tcs_tcyl(gco, c.surf_gco_id);
    if (!t || !n || !t->generator || !n->generator || !t->generator->curve || !n->generator->curve) return -1;
    double dn[3], dt[3], ns0 = 0, ns1 = 0, s0 = 0, s1 = 0;
    if (get_tcylinder_direction(n, dn, &ns0, &ns1) != 0 || get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    generator* g = t->generator;
    const generator* ng = n->generator;
    if (g->curve_type != GCO_CONIC && g->curve_type != GCO_STRING && g->curve_type != GCO_PCURVE) return -1;
    if (g->curve_type != ng->curve_type) return -1;
    // A single section of two points counts as a straight generator. It is projected onto N's
    // string rather than copied, so it is exempt from the shape comparison that other strings must
    // pass.
    const bool line = g->curve_type == GCO_STRING && ((const string*)g->curve)->nsections == 1 &&
                      ((const string*)g->curve)->sections[0].npoints == 2;
    if (g->curve_type == GCO_STRING && !line && !tcs_same_string_shape((const string*)g->curve, (const string*)ng->curve))
        return -1;
    if (g->curve_type == GCO_PCURVE && ((const pcurve*)g->curve)->npoints != ((const pcurve*)ng->curve)->npoints)
        return -1;
    double d[3];
    // Takes N's axis but keeps T's sense. For dt = (0,0,1) and dn = (0,0,-1) the dot product is
    // -1, so d becomes (0,0,1). Without the sign, s0 and s1 would land on the opposite side of the
    // origin.
    const double sgn = dot3(dt, dn) > 0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; k++) d[k] = sgn * dn[k];
    tcs_trace_vec("tcyl type3 original vec %-.8f %-.8f %-.8f\n", dt, t, false);
    set_tcylinder_direction(t, d, s0, s1);
    tcs_trace_vec("tcyl type3 reset vec %-.8f %-.8f %-.8f\n", d, t, false);
    if (g->curve_type == GCO_CONIC) {
        conic* a = (conic*)g->curve;
        const conic* b = (const conic*)ng->curve;
        double ct[3], xt[3], yt[3], zt[3], cn[3], xn[3], yn[3], zn[3], x[3], y[3], z[3];
        conic_model_frame(a, ct, xt, yt, zt);
        conic_model_frame(b, cn, xn, yn, zn);
        // The normal is N's, flipped where needed to stay on the side T's normal already pointed
        // to, so the sense in which T's angles run is kept.
        for (int k = 0; k < 3; k++) z[k] = dot3(zt, zn) > 0 ? zn[k] : -zn[k];
        // For form 'a' T's own x direction is kept, so its start and end angles still refer to
        // nearly the same points. Other forms take N's x axis, with T's sense.
        if (a->form != 'a')
            for (int k = 0; k < 3; k++) x[k] = dot3(xt, xn) > 0 ? xn[k] : -xn[k];
        else
            copy3(xt, x);
        // Two cross products square the frame up, since a kept x need not be exactly perpendicular
        // to the new z. With z = (0,0,1) and x = (1,0,0.001), y becomes (0,1,0) and then x becomes
        // (1,0,0).
        if (unit_cross_product(z, x, y, 1e-8) != 0) return -1;
        if (unit_cross_product(y, z, x, 1e-8) != 0) return -1;
        if (place_conic_frame(a, cn, x, y) != 0) return -1;
        // The semi-axes come from N, while start_angle and end_angle stay T's, unlike in types 1
        // and 2.
        a->hmajor = b->hmajor;
        a->hminor = b->hminor;
    } else if (line) {
        string* a = (string*)g->curve;
        // Each end drops to its foot on N's generator, so T keeps its own extent along that line.
        // An end whose inversion fails stays where it was.
        for (int k = 0; k < 2; k++) {
            double foot[3], param = 0, dist = 0;
            if (invert_point_on_string2((const string*)ng->curve, a->sections[0].points[k], foot, &param, &dist) == 0)
                copy3(foot, a->sections[0].points[k]);
        }
    } else if (g->curve_type == GCO_STRING) {
        string* a = (string*)g->curve;
        const string* b = (const string*)ng->curve;
        for (int i = 0; i < a->nsections; i++)
            for (int j = 0; j < a->sections[i].npoints; j++) copy3(b->sections[i].points[j], a->sections[i].points[j]);
    } else {
        pcurve* a = (pcurve*)g->curve;
        const pcurve* b = (const pcurve*)ng->curve;
        for (int i = 0; i < a->npoints; i++) {
            // T keeps its own origin here, so N's poles are re-based onto it. A pole coordinate of
            // 5 with N's origin at 2 and T's at 3 is stored as 4, and both add up to 7. The fourth
            // component is not a position and is copied without the shift.
            for (int k = 0; k < 3; k++) a->points[i][k] = b->points[i][k] + b->origin[k] - a->origin[k];
            a->points[i][3] = b->points[i][3];
        }
        free_pcurve_aux(&a->aux);
    }
    free_tcylinder_aux(&t->aux);
    return tcs_refix_types123(gco, row, tc, c.surf_gco_id, faces, edges, vertices, fine_tol, "type3", 1);
}

// Shifts the surface so that it passes through a vertex. For this type surf_gco_id refers to a
// vertex entity rather than a surface. The shift runs from the vertex's foot on the surface to the
// vertex itself, and no edges are re-fixed here.
int fix_tcyl_type8(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci)
{
    const surface_constraint& c = sets[row].constraints[ci];
    const vertex* v = (const vertex*)tcs_entity(gco, c.surf_gco_id, GCO_VERTEX);
    tcylinder* t = tcs_tcyl(gco, tc);
    if (!v || !t) return -1;
    double ev[9], uv[2] = {0, 0};
    // The first three values of ev are the foot point on the surface, which the subtraction below
    // uses.
    if (invert_point_on_gco_surface(v->org, gco, tc, 1e-8, 0, 1, ev, uv) != 0) {
        if (fix_solid_trace) print_debug_msg("Tcyl type 8 normal error\n");
        return -1;
    }
    double o[3];
    subtract_points(v->org, ev, o);
    const double len = std::sqrt(dot3(o, o));
    // Caps the move at 0.01 model units. A vertex 0.004 away pulls the generator over by 0.004;
    // one 0.02 away returns -1 with the surface unmoved.
    if (len > 0.01) {
        if (fix_solid_trace) print_debug_msg("Tcyl type 8 shift error %.5f\n", len);
        return -1;
    }
    if (fix_solid_trace) print_debug_msg("Tcyl type 8 offset %-.8f %-.8f %-.8f\n", o[0], o[1], o[2]);
    if (translate_tcylinder_generator(o, t) != 0) {
        if (fix_solid_trace) print_debug_msg("Tcyl type 8 tycl shift error\n");
        return -1;
    }
    return 0;
}

// Used after another constraint has already settled T. The surface is left as it is, and the edges
// shared with the plane are put on a line along T's direction through a generator point dropped
// onto that plane.
int fix_tcyl_echo_type6(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& c = sets[row].constraints[ci];
    tcylinder* t = tcs_tcyl(gco, tc);
    if (!t) return -1;
    const plane* pl = (const plane*)tcs_entity(gco, c.surf_gco_id, GCO_PLANE);
    // A neighbour that is not a plane is traced and counted as success, with no edge touched.
    if (!pl) {
        if (fix_solid_trace)
            print_debug_msg("echo tcyl type 6 surface %d required\n",
                            c.surf_gco_id >= 0 && gco[c.surf_gco_id].header ? gco[c.surf_gco_id].header->type : 0);
        return 0;
    }
    double d[3], s0 = 0, s1 = 0, n[3], x[3];
    if (get_tcylinder_direction(t, d, &s0, &s1) != 0 || !t->generator || !t->generator->curve) return -1;
    // Serves as a check on the plane: if uvec and vvec are parallel or zero there is no normal,
    // and the fixer stops before inverting anything.
    if (unit_cross_product(pl->uvec, pl->vvec, n, 1e-8) != 0) return -1;
    const generator* g = t->generator;
    // Picks the point that locates the line: the centre of a conic, the first point of a string,
    // or the pcurve evaluated at the parameter held in value2.
    if (g->curve_type == GCO_CONIC) {
        double cx[3], cy[3], cn[3];
        conic_model_frame((const conic*)g->curve, x, cx, cy, cn);
    } else if (g->curve_type == GCO_STRING) {
        const string* s = (const string*)g->curve;
        if (s->nsections < 1 || s->sections[0].npoints < 1) return -1;
        copy3(s->sections[0].points[0], x);
    } else if (g->curve_type == GCO_PCURVE) {
        if (eval_pcurve((const pcurve*)g->curve, 1, &c.value2, 0, x) != 0) return -1;
    } else {
        return -1;
    }
    double f[9], uv[2];
    // The foot f lies in the plane, so the line through it along d does too as long as d is
    // parallel to the plane.
    if (invert_point_on_plane(x, pl, f, uv) != 0) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, tc, c.surf_gco_id);
    if (list.empty()) {
        print_error_msg("Error in location of tcyl echo type6 constraint edge\n");
        return -1;
    }
    // A failed edge prints an error but the fixer still returns 0; only a missing shared edge
    // makes this stage fail.
    for (int ei : list)
        if (fix_tcyl_type6_curve(gco, ei, f, d, edges, vertices) != 0)
            print_error_msg("Error in refix of tcyl type6 edge %d\n", edges[ei].edge_id);
    return 0;
}

namespace {

} // namespace

// Types 4 and 6 use the same edge repair, given a point and a direction; just the label handed on
// differs.
int fix_tcyl_type4_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges,
                         vertex_data* vertices)
{
    return fix_edge_onto_line(gco, ei, p, d, edges, vertices, "tcyl type4");
}

int fix_tcyl_type6_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges,
                         vertex_data* vertices)
{
    return fix_edge_onto_line(gco, ei, p, d, edges, vertices, "tcyl type6");
}

// Brings one edge of tc back onto the changed surface. It classifies the edge curve, shifts the
// end vertices, then rebuilds the curve between them according to its type. The order matters,
// because the new curve takes its ends from the shifted vertices.
int fix_tcyl_type1_2_curve(gco_data* gco, int tc, int ei, edge_data* edges, vertex_data* vertices, double tol)
{
    tcylinder* t = tcs_tcyl(gco, tc);
    const edge* er = (const edge*)tcs_entity(gco, edges[ei].edge_id, GCO_EDGE);
    if (!t || !er || er->curvid < 0 || !gco[er->curvid].header || !gco[er->curvid].data) return -1;
    const int curve = er->curvid;
    const int ctype = gco[curve].header->type;
    // Selects which side of the edge belongs to tc, for the per-side form and iso_value arrays.
    // Any mismatch counts as side 1, so the edge must really border tc.
    const int own = edges[ei].surf_id[0] == tc ? 0 : 1;
    const int gtype = t->generator ? t->generator->curve_type : 0;
    // Here 1 and 2 name the iso direction the edge follows, and 0 means it is not treated as an
    // iso curve. For strings and conics iso starts at 0; it goes to the vertex shift by address,
    // and later code uses whatever that call leaves in it.
    int dir = 0;
    double iso = 0;
    if (ctype == GCO_STRING) {
        dir = gtype != GCO_STRING ? 1 : 0;
    } else if (ctype == GCO_CONIC && gtype == GCO_CONIC && t->generator->curve) {
        double ec[3], ex[3], ey[3], en[3], gc[3], gx[3], gy[3], gn[3];
        const conic* e = (const conic*)gco[curve].data;
        const conic* g = (const conic*)t->generator->curve;
        conic_model_frame(e, ec, ex, ey, en);
        conic_model_frame(g, gc, gx, gy, gn);
        double off[3];
        subtract_points(gc, ec, off);
        // Removes the part of the centre offset along the edge's normal, since the edge may sit
        // anywhere along the axis. Centres (0,0,0) and (0.005,0,7) with normal z leave 0.005. The
        // test compares the square, 0.000025, with 1e-4, so centres may differ by up to 0.01
        // sideways.
        const double along = dot3(off, en);
        for (int k = 0; k < 3; k++) off[k] -= along * en[k];
        if (std::fabs(std::fabs(dot3(en, gn)) - 1.0) < 1e-4 && dot3(off, off) < 1e-4 && std::fabs(e->hmajor - g->hmajor) < 1e-4)
            dir = 2;
    } else if (ctype == GCO_PCURVE) {
        const int f = edges[ei].form[own];
        // Form codes 1, 2 and 5 map to direction 1, codes 3, 4 and 6 to direction 2, and other
        // codes take the non-iso route through uv space.
        dir = (f == 1 || f == 2 || f == 5) ? 1 : (f == 3 || f == 4 || f == 6) ? 2 : 0;
        iso = edges[ei].iso_value[own];
    }
    if (shift_constrained_vertices(gco, tc, ei, dir, &iso, "tcyl type1/2", edges, vertices) != 0) return -1;
    // The vertex records are looked up after the shift, so the positions used below are the moved
    // ones.
    const vertex* v0 = (const vertex*)tcs_entity(gco, vertices[edges[ei].vert_index[0]].vertex_id, GCO_VERTEX);
    const vertex* v1 = (const vertex*)tcs_entity(gco, vertices[edges[ei].vert_index[1]].vertex_id, GCO_VERTEX);
    if (!v0 || !v1) return -1;
    if (fix_solid_trace) print_debug_msg("tcyl type1/2 curve %d fix\n", curve);
    if (ctype == GCO_STRING) {
        string* s = (string*)gco[curve].data;
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
        // A string edge is handled as a straight segment, so its two vertices define it
        // completely.
        copy3(v0->org, s->sections[0].points[0]);
        copy3(v1->org, s->sections[0].points[1]);
        return 0;
    }
    // An iso edge is taken directly from the surface: the iso curve is extracted, brought to
    // pcurve form whatever type it has, and cut to the stretch between the vertices.
    if (ctype == GCO_PCURVE && dir != 0) {
        int itype = 0;
        void* rec = nullptr;
        if (get_tcylinder_iso_curve(t, dir, iso, 0, &itype, &rec) != 0 || !rec) return -1;
        pcurve* pc = nullptr;
        int r = -1;
        if (itype == GCO_CONIC) r = convert_conic_to_pcurve((const conic*)rec, &pc);
        else if (itype == GCO_STRING) r = convert_string_to_pcurve((const string*)rec, &pc);
        else if (itype == GCO_PCURVE) {
            pc = (pcurve*)rec;
            // The pcurve record is adopted rather than converted. Clearing rec keeps the free call
            // below from releasing the curve that pc now holds.
            rec = nullptr;
            r = 0;
        }
        free_curve_record_of_type(rec, itype);
        if (r != 0 || !pc) {
            if (pc) free_pcurve(&pc);
            return -1;
        }
        double f0[3], f1[3], t0 = 0, t1 = 0, e0 = 0, e1 = 0;
        if (project_point_to_pcurve(pc, v0->org, 1e-8, f0, &t0, &e0) != 0 ||
            project_point_to_pcurve(pc, v1->org, 1e-8, f1, &t1, &e1) != 0) {
            free_pcurve(&pc);
            return -1;
        }
        // Trimming needs an ascending range, so the sense is put aside here and restored by the
        // reversal. With t0 = 0.8 and t1 = 0.2 the curve is cut to 0.2..0.8 and then reversed, so
        // it again starts at v0.
        pc->extents[0] = std::fmin(t0, t1);
        pc->extents[1] = std::fmax(t0, t1);
        pc->trim = 1;
        if (trim_pcurve_to_range(&pc) != 0 || !pc) {
            if (pc) free_pcurve(&pc);
            return -1;
        }
        if (t0 > t1) reverse_pcurve(&pc);
        // Snaps an end to its vertex when the projection left a gap above 1e-8. This has to follow
        // the reversal, as end 0 belongs to v0 only from then on.
        if (e0 > 1e-8) set_curve_end_point(pc, 0, v0->org);
        if (e1 > 1e-8) set_curve_end_point(pc, 1, v1->org);
        replace_curve_entity_record(gco, curve, pc, GCO_PCURVE);
        return 0;
    }
    if (ctype == GCO_PCURVE) {
        pcurve* uvc = nullptr;
        pcurve* out = nullptr;
        double ends[4];
        // A general curve is mapped into tc's uv space and evaluated back, which gives a 3D curve
        // lying on the changed surface. The two steps use fractions of the tolerance: a tol of
        // 0.01 gives 0.001 for the uv curve and 0.0025 for the 3D one.
        const bool ok = make_edge_uv_curve_tol(gco, tc, curve, 1, 0.1 * tol, ends, &uvc) == 0 && uvc &&
                        make_3d_curve_from_uv_pcurve(uvc, &gco[tc], 0.25 * tol, &out) == 0 && out;
        if (uvc) free_pcurve(&uvc);
        if (!ok) {
            // On failure the old edge curve stays in place and the function still returns 0, so
            // the caller sees just the trace line.
            if (out) free_pcurve(&out);
            if (fix_solid_trace) print_debug_msg("Error in setting tcyl type 1/2 pcurve edge curve %d\n", curve);
            return 0;
        }
        replace_curve_entity_record(gco, curve, out, GCO_PCURVE);
        double range[2];
        // The range is measured after the replacement because it must refer to the new curve's
        // parameters. If it cannot be found, the new curve stays untrimmed.
        if (compute_edge_curve_length(gco, edges[ei].edge_id, range) != 0) return 0;
        pcurve* pc = (pcurve*)gco[curve].data;
        if (range[0] < range[1]) {
            pc->extents[0] = range[0];
            pc->extents[1] = range[1];
            pc->trim = 1;
            if (trim_pcurve_to_range(&pc) == 0 && pc) {
                // Trimming takes the pointer by address and may swap the record, so the gco slot
                // is updated here and also on the failure path below.
                gco[curve].data = pc;
                return 0;
            }
            gco[curve].data = pc;
        }
        if (fix_solid_trace) print_debug_msg("Error in resetting tcyl type 1/2 pcurve edge curve %d\n", curve);
        return 0;
    }
    if (ctype == GCO_CONIC && dir == 2) {
        int itype = 0;
        void* rec = nullptr;
        if (get_tcylinder_iso_curve(t, 2, iso, 0, &itype, &rec) != 0 || !rec) return -1;
        if (itype != GCO_CONIC) {
            free_curve_record_of_type(rec, itype);
            print_error_msg("Error in support for type1/2 iso v curve type\n");
            return -1;
        }
        conic* c = (conic*)rec;
        const conic* old = (const conic*)gco[curve].data;
        // The sense is matched to the old conic before the angles are measured, since reversing
        // the conic afterwards would make them wrong.
        align_conic_sense(&c, old);
        double foot[3], a = 0, b = 0, dist = 0;
        if (invert_point_on_conic_iter(c, v0->org, foot, &a, &dist) != 0 || invert_point_on_conic_iter(c, v1->org, foot, &b, &dist) != 0) {
            free_conic(&c);
            return -1;
        }
        // Lets an arc run across the zero angle. With a = 5.5 and b = 1.0 the end becomes about
        // 7.283, so the arc covers about 1.783 radians instead of running backwards.
        if (a > b) b += tcs_two_pi;
        c->start_angle = a;
        c->end_angle = b;
        if (fix_solid_trace) {
            print_debug_msg("type 1/2 iso v edge original conic :-\n");
            // The old conic has to be printed before the replacement below takes over its slot.
            print_gco_conic(old);
            print_debug_msg("type 1/2 iso v edge modified conic :-\n");
            print_gco_conic(c);
        }
        replace_curve_entity_record(gco, curve, c, GCO_CONIC);
        return 0;
    }
    if (ctype == GCO_CONIC) {
        print_error_msg("Error in support for type1/2 conic curve\n");
        return -1;
    }
    return 0;
}

// Dispatches on the number and kind of constraints. A single one goes straight to its fixer. With
// several, a lead of type 1, 2, 3 or the cylinder pair settles the surface and the rest merely
// adjust edges; otherwise supported pairs and mixes have their own fixers, and other mixes are
// traced.
int solve_tcyl_constraints(gco_data* gco, int row, face_constraint_set* sets, face_data* faces, edge_data* edges,
                           vertex_data* vertices, double fine_tol, double fix_tol)
{
    face_constraint_set& set = sets[row];
    const int tc = set.surf_gco_id;
    if (set.nbefore < 1) return 0;
    if (set.nbefore == 1) {
        const int ci = single_before_constraint(set);
        if (ci < 0) return -1;
        switch (set.constraints[ci].type) {
        case CONSTRAINT_SAME_SURFACE:
            return fix_tcyl_type1(gco, row, sets, tc, ci, faces, edges, vertices, fine_tol);
        case CONSTRAINT_SAME_AXIS:
            return fix_tcyl_type2(gco, row, sets, tc, ci, faces, edges, vertices, fine_tol);
        case CONSTRAINT_COMMON_AXIS:
            return fix_tcyl_type3(gco, row, sets, tc, ci, faces, edges, vertices, fine_tol);
        case CONSTRAINT_PARALLEL_AXIS:
            return fix_tcyl_type4(gco, row, sets, tc, ci, faces, edges, vertices);
        case CONSTRAINT_V_ISO:
            return fix_tcyl_type5(gco, row, sets, tc, ci, faces, edges, vertices);
        case CONSTRAINT_U_ISO:
            return fix_tcyl_type6(gco, row, sets, tc, ci, faces, edges, vertices);
        case CONSTRAINT_PARALLEL_CAP:
            return fix_tcyl_type12(gco, row, sets, tc, ci, faces, edges, vertices);
        default:
            if (fix_solid_trace) print_debug_msg("Tcyl solver type %d required\n", (int)set.constraints[ci].type);
            return -1;
        }
    }
    // The test accepts types 1, 2, 3 and 7 when their number is below that of the first entry:
    // against a first entry of 6, a 3 qualifies but a 7 does not. The code below treats list[0] as
    // the lead.
    std::vector<int> list = before_face_constraints(
        set, [](uint32_t t, uint32_t first) { return (t == 1 || t == 2 || t == 3 || t == 7) && t < first; });
    int result = 0, npoint = 0;
    for (int i = 0; i < set.nconstraint; i++) {
        const surface_constraint& c = set.constraints[i];
        if (c.type != CONSTRAINT_POINT) continue;
        // Points go behind the entries found above, so one added here is at list[0] only if that
        // list was empty.
        list.push_back(i);
        npoint++;
        // For a point constraint face_id is an index into the vertices array, not into faces.
        const vertex_data& vd = vertices[c.face_id];
        if (vd.ctype == 1 && c.iso_type == 1)
            result = fix_vertex_constraint_type1(gco, c, vertices);
        else if (vd.ctype < 3 && fix_solid_trace)
            print_debug_msg("point constraint ctype %d itype %d\n", vd.ctype, (int)c.iso_type);
    }
    const int n = (int)list.size();
    // The count can be compared with nbefore only when no points were added, because points make
    // the list longer.
    if (npoint == 0 && n != set.nbefore) {
        print_debug_msg("tcyl constraints - error in identifying dependencies\n");
        return -1;
    }
    if (n == 0) return result;
    const int lead = (int)set.constraints[list[0]].type;
    // The lead fixer sets the shape of T. Later type 6 entries then use the echo version, which
    // moves edges but not the surface, so the lead's result is not disturbed.
    if ((lead >= 1 && lead <= 3) || lead == CONSTRAINT_CYLINDER_PAIR) {
        if (lead == 1) result = fix_tcyl_type1(gco, row, sets, tc, list[0], faces, edges, vertices, fine_tol);
        else if (lead == 2) result = fix_tcyl_type2(gco, row, sets, tc, list[0], faces, edges, vertices, fine_tol);
        else if (lead == 3) result = fix_tcyl_type3(gco, row, sets, tc, list[0], faces, edges, vertices, fine_tol);
        else result = fix_tcyl_type7(gco, row, sets, tc, list[0], faces, edges, vertices);
        for (int k = 1; k < n; k++) {
            const int type = (int)set.constraints[list[k]].type;
            if (type == CONSTRAINT_U_ISO)
                result = fix_tcyl_echo_type6(gco, row, sets, tc, list[k], faces, edges, vertices);
            else if (type != CONSTRAINT_POINT && type != CONSTRAINT_VERTEX && fix_solid_trace)
                print_debug_msg("Tcyl edge fixer type %d required\n", type);
        }
        return result;
    }
    // With nothing but points, one vertex can be met by a plain shift of the generator. Several
    // points are traced, and the outcome of the vertex fixes above is returned.
    if (npoint == n) {
        if (npoint == 1) return fix_tcyl_type8(gco, row, sets, tc, list[0]);
        if (fix_solid_trace) print_debug_msg("tcyl constraints - %d point constraint (%d others) required\n", npoint, n - npoint);
        return result;
    }
    if (npoint > 0 && fix_solid_trace)
        print_debug_msg("tcyl constraints - %d point constraint (%d others) required\n", npoint, n - npoint);
    // Type-6 entries go ahead of type-11 ones: a type 11 swaps with the first type 6 after it.
    for (int k = 0; k < n; k++) {
        // An order of 11, 4, 6 becomes 6, 4, 11. The single type 6 call near the end depends on
        // this, since it passes list[0].
        if (set.constraints[list[k]].type != CONSTRAINT_BEND) continue;
        for (int j = k + 1; j < n; j++)
            if (set.constraints[list[j]].type == CONSTRAINT_U_ISO) {
                std::swap(list[k], list[j]);
                break;
            }
    }
    const uint32_t t0 = set.constraints[list[0]].type, t1 = n >= 2 ? set.constraints[list[1]].type : 0;
    // Both pair fixers are chosen from the first two entries alone and receive the index list
    // without its length.
    if (n >= 2 && t0 == CONSTRAINT_U_ISO && t1 == CONSTRAINT_U_ISO)
        return fix_tcyl_2xtype6(gco, row, sets, tc, list.data(), faces, edges, vertices);
    if (n >= 2 && t0 == CONSTRAINT_PARALLEL_AXIS && t1 == CONSTRAINT_PARALLEL_AXIS)
        return fix_tcyl_2xtype4(gco, row, sets, tc, list.data(), faces, edges, vertices, fine_tol, fix_tol);
    // j counts the type 6 entries and i the type 11 ones.
    int j = 0, i = 0;
    for (int k = 0; k < n; k++) {
        if (set.constraints[list[k]].type == CONSTRAINT_U_ISO) j++;
        if (set.constraints[list[k]].type == CONSTRAINT_BEND) i++;
    }
    const int types[2] = {(int)set.constraints[list[0]].type, n > 1 ? (int)set.constraints[list[1]].type : 0};
    // Stops at several type 6 entries combined with a type 11, and at a type 6 combined with
    // anything other than types 6 and 11. For 6, 11, 4 the counts are j = 1 and i = 1, and 2
    // differs from n = 3.
    if ((j > 1 && i > 0) || (j > 0 && i + j != n)) {
        if (fix_solid_trace)
            print_debug_msg("tcyl constraints - %d dependencies required - %d type 6 %d type 11\n", n, j, i);
        return result;
    }
    // At this point any other entries are of type 11, and the swap above has put the type 6 entry
    // first.
    if (j == 1) return fix_tcyl_type6(gco, row, sets, tc, list[0], faces, edges, vertices);
    if (fix_solid_trace)
        print_debug_msg("tcyl constraints - %d dependencies required - types %d %d \n", n, types[0], types[1]);
    return -1;
}
