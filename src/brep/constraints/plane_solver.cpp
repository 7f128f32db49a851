// Plane solver: dispatcher, fixers by neighbour form and the point forms.
#include "brep/constraints/plane_solver.h"

#include "brep/constraints/plane_refixes.h"
#include "brep/constraints/solver_records.h"
#include "brep/constraints/srev_solver.h"
#include "brep/constraints/vertex_fixes.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/record_lifecycle.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Places the plane of one face to suit the constraints that tie it to neighbouring surfaces and to
// vertices, then repairs edges it shares with them. Control starts in solve_plane_constraints,
// which picks a fixer by the number and kinds of constraints. A fixer typically finds a unit
// normal, turns the frame about it, slides the origin until the plane meets a target point, and
// may hand the shared edges to the re-fixers. The record describes the plane twice, as a frame and
// as an equation, and the turning and sliding helpers keep both in step. The point fixers read
// vertex positions directly, so waiting vertices are settled before the fit.
plane* pls_plane(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || !gco[id].data || gco[id].header->type != GCO_PLANE) return nullptr;
    return (plane*)gco[id].data;
}

// The entity type of an entry, or 0 when the id is negative or its header or data is absent.
// Callers compare the result with the type they need, so one test covers absence and mismatch.
int pls_type(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || !gco[id].data) return 0;
    return gco[id].header->type;
}

const vertex* pls_vertex(gco_data* gco, int id)
{
    return pls_type(gco, id) == GCO_VERTEX ? (const vertex*)gco[id].data : nullptr;
}

// The normal is taken from the frame and not from a, b, c, so its sense is that of uvec x vvec.
// Parallel or zero frame vectors give a nonzero result.
int pls_normal(const plane* p, double* n)
{
    return unit_cross_product(p->uvec, p->vvec, n, 1e-8);
}

// Re-frames the plane about the unit normal n. 0 or -1 (record unchanged).
int pls_reframe(plane* p, const double* n)
{
    // The new u is the old one dropped into the new plane, so the frame does not spin within it.
    // For n = (0, 0, 1) and u = (0.8, 0, 0.6), v is (0, 1, 0) and u becomes (1, 0, 0). An n along
    // the old u gives -1.
    double v[3], u[3];
    if (unit_cross_product(n, p->uvec, v, 1e-8) != 0) return -1;
    if (unit_cross_product(v, n, u, 1e-8) != 0) return -1;
    copy3(u, p->uvec);
    copy3(v, p->vvec);
    p->a = n[0];
    p->b = n[1];
    p->c = n[2];
    // The origin stays, so the plane turns about it, and d is worked out afresh for the new
    // normal. Callers follow with pls_shift to reach the point they want.
    p->d = -dot3(n, p->org);
    return 0;
}

// Moves the origin along the normal n so that the plane passes through x; the signed shift.
double pls_shift(plane* p, const double* n, const double* x)
{
    // The normal must be of unit length and must be the plane's present one. With n = (0, 0, 1),
    // the origin at z = 2 and x at z = 5, the shift is 3, the origin goes to z = 5 and d becomes
    // -5.
    const double s = diff_dot3(x, p->org, n);
    for (int k = 0; k < 3; k++) p->org[k] += s * n[k];
    p->d = -dot3(n, p->org);
    return s;
}

void pls_trace(const char* org_label, const char* vec_label, const plane* p)
{
    if (!fix_solid_trace) return;
    print_debug_msg(org_label, p->org[0], p->org[1], p->org[2]);
    print_debug_msg(vec_label, p->uvec[0], p->uvec[1], p->uvec[2], p->vvec[0], p->vvec[1], p->vvec[2]);
}

// Before and after trace labels of one fixer.
struct pls_labels {
    const char* org0;
    const char* vec0;
    const char* org1;
    const char* vec1;
};

// Builds the four formats by joining string literals, so name has to be a literal and not a
// variable.
#define PLS_LABELS(name)                                                                                  \
    pls_labels                                                                                            \
    {                                                                                                     \
        name " start org  %-.8f %-.8f %-.8f\n", name " start vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", \
            name " modded org  %-.8f %-.8f %-.8f\n",                                                      \
            name " modded vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n"                                \
    }

// Centroid of the ends of the face's edges (each edge adds both ends). 0, or -1 without any.
int pls_centroid(gco_data* gco, const face_data& f, const edge_data* edges, double* c)
{
    c[0] = c[1] = c[2] = 0;
    int count = 0;
    for (int k = 0; k < f.nedges; k++) {
        const int ei = f.edge_index ? f.edge_index[k] : -1;
        // Slots without an edge are passed over, and an id of 0 counts as no edge here.
        if (ei < 0 || edges[ei].edge_id <= 0 || pls_type(gco, edges[ei].edge_id) != GCO_EDGE) continue;
        const edge* e = (const edge*)gco[edges[ei].edge_id].data;
        for (int j = 0; j < 2; j++) {
            const vertex* v = pls_vertex(gco, e->vertid[j]);
            if (!v) continue;
            // A vertex where two edges meet is added twice. On a closed loop this happens to each
            // corner alike, so the mean is not biased: a triangle gives six ends and the same
            // centre as its three corners.
            for (int i = 0; i < 3; i++) c[i] += v->org[i];
            count++;
        }
    }
    if (count == 0) return -1;
    for (int i = 0; i < 3; i++) c[i] /= count;
    return 0;
}

int pls_refix_coplanar(gco_data* gco, int row, int pl, int neighbour, face_data* faces, edge_data* edges,
                       vertex_data* vertices)
{
    // The sum is 0 when all shared edges were fixed and otherwise minus the number of failures, so
    // two failed edges give -2. A pair of faces without a shared edge also gives 0.
    int sum = 0;
    for (int ei : shared_constraint_edges(faces[row], edges, pl, neighbour))
        sum += fix_plane_type1_2_curve(gco, pl, ei, edges, vertices);
    return sum;
}

} // namespace

int fix_plane_type1(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& c = sets[row].constraints[ci];
    plane* p = pls_plane(gco, pl);
    const plane* q = pls_plane(gco, c.surf_gco_id);
    if (!p || !q) return -1;
    const pls_labels t = PLS_LABELS("Plane type1");
    pls_trace(t.org0, t.vec0, p);
    // The whole description is taken over from the neighbour, equation, origin and frame alike.
    // The plane thereby also takes the neighbour's sense, whereas fix_plane_type2 keeps its own.
    p->a = q->a;
    p->b = q->b;
    p->c = q->c;
    p->d = q->d;
    copy3(q->org, p->org);
    copy3(q->uvec, p->uvec);
    copy3(q->vvec, p->vvec);
    pls_trace(t.org1, t.vec1, p);
    return pls_refix_coplanar(gco, row, pl, c.surf_gco_id, faces, edges, vertices);
}

int fix_plane_type2(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& c = sets[row].constraints[ci];
    plane* p = pls_plane(gco, pl);
    const plane* q = pls_plane(gco, c.surf_gco_id);
    if (!p || !q) return -1;
    double n0[3], nq[3], n[3];
    if (pls_normal(p, n0) != 0 || pls_normal(q, nq) != 0) return -1;
    // The two planes become coplanar but may face opposite ways, so the neighbour's normal is
    // turned to the plane's own side. With nq = (0, 0, 1) and n0 close to (0, 0, -1), s is -1 and
    // n is (0, 0, -1).
    const double s = dot3(n0, nq) > 0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; k++) n[k] = s * nq[k];
    const pls_labels t = PLS_LABELS("Plane type2");
    pls_trace(t.org0, t.vec0, p);
    if (pls_reframe(p, n) != 0) return -1;
    // The origin slides along the normal to the neighbour's level and is not replaced by the
    // neighbour's origin, so it stays near its old place.
    pls_shift(p, n, q->org);
    pls_trace(t.org1, t.vec1, p);
    return pls_refix_coplanar(gco, row, pl, c.surf_gco_id, faces, edges, vertices);
}

// Repairs the edges shared with one more coplanar neighbour without moving the plane; the solver
// calls it after another constraint has placed the plane.
int fix_plane_type1_2_edges(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                            edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& c = sets[row].constraints[ci];
    if (!pls_plane(gco, pl) || !pls_plane(gco, c.surf_gco_id)) return -1;
    return pls_refix_coplanar(gco, row, pl, c.surf_gco_id, faces, edges, vertices);
}

namespace {

// Types 12 and 13: a new normal from the neighbour's, then a shift through the centroid. The
// centroid is found first so that a face without vertices leaves the plane as it was.
int pls_parallel_or_perpendicular(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list, int nlist,
                                  face_data* faces, edge_data* edges, int type)
{
    plane* p = pls_plane(gco, pl);
    const plane* q1 = pls_plane(gco, sets[row].constraints[list[0]].surf_gco_id);
    const plane* q2 = nlist > 1 ? pls_plane(gco, sets[row].constraints[list[1]].surf_gco_id) : nullptr;
    if (!p || !q1 || (nlist > 1 && !q2)) return -1;
    double n0[3], nq[3], n[3], w[3], centre[3];
    if (pls_normal(p, n0) != 0 || pls_normal(q1, nq) != 0) return -1;
    if (pls_centroid(gco, faces[row], edges, centre) != 0) {
        if (fix_solid_trace) print_debug_msg("Plane type%d face %d has no vertex\n", type, row);
        return -1;
    }
    pls_labels t = PLS_LABELS("Plane type12");
    if (type == 12) {
        // Parallel planes may face either way, so the sign keeps the new normal on the side of the
        // old one.
        const double s = dot3(n0, nq) > 0 ? 1.0 : -1.0;
        for (int k = 0; k < 3; k++) n[k] = s * nq[k];
    } else {
        bool done = false;
        if (nlist > 1) {
            t = PLS_LABELS("Plane 2xtype13");
            double nq2[3];
            if (pls_normal(q2, nq2) != 0) return -1;
            // A normal square to both neighbours lies along the product of theirs, with the sign
            // set by the old normal. Parallel neighbours have no such product; done then stays
            // false and the rule for a single neighbour is used with the first.
            if (unit_cross_product(nq, nq2, n, 1e-8) == 0) {
                const double s = dot3(n0, n) > 0 ? 1.0 : -1.0;
                for (int k = 0; k < 3; k++) n[k] *= s;
                done = true;
            }
        } else {
            t = PLS_LABELS("Plane type13");
        }
        if (!done) {
            // Takes out of n0 its part along nq, which is the smallest turn that makes the planes
            // perpendicular and keeps the sense. For nq = (0, 0, 1) and n0 = (0.995, 0, 0.0998), w
            // is (0, 1, 0) and n is (1, 0, 0). If n0 is along nq there is no preferred direction
            // and the result is -1.
            if (unit_cross_product(nq, n0, w, 1e-8) != 0) return -1;
            if (unit_cross_product(w, nq, n, 1e-8) != 0) return -1;
        }
    }
    pls_trace(t.org0, t.vec0, p);
    if (pls_reframe(p, n) != 0) return -1;
    // The constraint settles the direction alone, so the position comes from the face's own
    // vertices: the plane is put through their centroid.
    pls_shift(p, n, centre);
    pls_trace(t.org1, t.vec1, p);
    return 0;
}

} // namespace

int fix_plane_type12(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                     edge_data* edges)
{
    return pls_parallel_or_perpendicular(gco, row, sets, pl, &ci, 1, faces, edges, 12);
}

int fix_plane_type13(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                     edge_data* edges)
{
    return pls_parallel_or_perpendicular(gco, row, sets, pl, &ci, 1, faces, edges, 13);
}

int fix_plane_2xtype13(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list, face_data* faces,
                       edge_data* edges)
{
    // The list must hold two constraint indices; both neighbours have to be planes.
    return pls_parallel_or_perpendicular(gco, row, sets, pl, list, 2, faces, edges, 13);
}

int fix_plane_type5(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& c = sets[row].constraints[ci];
    plane* p = pls_plane(gco, pl);
    if (!p || pls_type(gco, c.surf_gco_id) != GCO_SREVOLUTION) return -1;
    srevolution* s = (srevolution*)gco[c.surf_gco_id].data;
    // The axis is read from the first two points of its first segment, so both must be there,
    // along with a generator to measure the radius on.
    if (!s->axis || s->axis->nsections < 1 || s->axis->sections[0].npoints < 2 || !s->generator) return -1;
    double a[3], d[3], n0[3], w1[3], w2[3];
    copy3(s->axis->sections[0].points[0], a);
    subtract_points(s->axis->sections[0].points[1], a, d);
    if (normalise_vector(d) != 0 || pls_normal(p, n0) != 0) return -1;
    if (fix_solid_trace) print_debug_msg("Plane type5 start normal %-.8f %-.8f %-.8f\n", n0[0], n0[1], n0[2]);
    // With w1 square to the axis and the old normal, w2 is the old normal with its axial part
    // removed. It gives the radial direction in which the surface is to touch the plane.
    if (unit_cross_product(d, n0, w1, 1e-8) != 0 || unit_cross_product(w1, d, w2, 1e-8) != 0) return -1;
    double g[3], param = 0, dist = 0;
    // The foot g is the generator point closest to a, so the line from a to g is square to the
    // generator there. Swung round the axis, it supplies the surface normal at the contact.
    if (invert_point_on_generator_curve(s->generator, a, g, &param, &dist) != 0) return -1;
    // If a lies on the generator, as at the apex of a cone, it gives no direction. One unit step
    // along the axis gives a second try, and failing that the result is -1.
    if (dist3(g, a) < 1e-5) {
        for (int k = 0; k < 3; k++) a[k] += d[k];
        if (invert_point_on_generator_curve(s->generator, a, g, &param, &dist) != 0 || dist3(g, a) < 1e-5) return -1;
    }
    double a1[3], f[3], t = 0;
    for (int k = 0; k < 3; k++) a1[k] = a[k] + d[k];
    project_point_to_line(a, a1, g, 3, f, &t, &dist);
    const double r = dist3(g, f);
    // The sign says on which side of the plane the axis point lies, so the contact is sought
    // towards the plane whichever way its normal faces.
    const double sgn = diff_dot3(a, p->org, n0) < 0 ? 1.0 : -1.0;   // (P_A - A) . N0 = -(A - org) . N0
    double b[3], n[3];
    // Take the z axis with a at the origin, a cylinder of radius 2 and a plane at x = 2.01 with n0
    // = (1, 0, 0). Then sgn is 1, b is (2, 0, 0) and n is (1, 0, 0), so the plane later shifts by
    // -0.01. With n0 reversed, sgn and w2 both flip: b is the same and n is (-1, 0, 0).
    for (int k = 0; k < 3; k++) {
        b[k] = f[k] + sgn * r * w2[k];
        n[k] = sgn * (b[k] - a[k]);
    }
    if (normalise_vector(n) != 0) return -1;
    const int result = pls_reframe(p, n);
    const double shift = pls_shift(p, n, b);
    if (fix_solid_trace) {
        print_debug_msg("Plane type5 origin correction %-.8f\n", shift);
        print_debug_msg("Plane type5 modded normal %-.8f %-.8f %-.8f\n", n[0], n[1], n[2]);
    }
    double l[3];
    // The contact line is square to both n and w1, so it lies in the plane and runs along the
    // ruling through b.
    if (unit_cross_product(w1, n, l, 1e-8) != 0) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, pl, c.surf_gco_id);
    if (list.empty()) {
        print_debug_msg("Error in location of tcyl type4 constraint edge\n");
        return -1;
    }
    // An edge that cannot be re-fixed is reported and passed over; it does not change the returned
    // result, as the plane has been placed by now.
    for (int ei : list)
        if (fix_plane_type5_curve(gco, ei, b, l, edges, vertices) != 0)
            print_debug_msg("Error in refix of tcyl type4 edge %d\n", edges[ei].edge_id);
    return result;
}

namespace {

// Type 6 with the plane placed or not (echo): the edges onto the tabulated cylinder's ruling or
// the parallel circle of the surface of revolution.
int pls_type6(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces, edge_data* edges,
              vertex_data* vertices, bool echo)
{
    const surface_constraint& c = sets[row].constraints[ci];
    plane* p = pls_plane(gco, pl);
    if (!p) return -1;
    const int ntype = pls_type(gco, c.surf_gco_id);
    double n0[3];
    if (pls_normal(p, n0) != 0) return -1;
    const std::vector<int> list = shared_constraint_edges(faces[row], edges, pl, c.surf_gco_id);
    const char* missing = echo ? "Error in identification of echo type6 constraint edge\n"
                               : "Error in identification of constraint edge\n";
    if (ntype == GCO_TCYLINDER) {
        tcylinder* tc = (tcylinder*)gco[c.surf_gco_id].data;
        double d[3], s0 = 0, s1 = 0, x[3];
        if (get_tcylinder_direction(tc, d, &s0, &s1) != 0 || !tc->generator) return -1;
        if (!echo) {
            double w[3], n[3];
            // The plane has to contain the cylinder's direction, so the part of n0 along d is
            // removed. A normal parallel to d leaves nothing and gives -1.
            if (unit_cross_product(d, n0, w, 1e-8) != 0 || unit_cross_product(w, d, n, 1e-8) != 0) return -1;
            const pls_labels t = PLS_LABELS("Plane tcyl type6");
            pls_trace(t.org0, t.vec0, p);
            if (pls_reframe(p, n) != 0) return -1;
            // The constraint's value2 is the generator parameter of the contact. The plane is put
            // through that point, which also serves as the base of the ruling for the edges.
            if (eval_generator_curve(tc->generator, 1, &c.value2, 0, x) != 0) return -1;
            pls_shift(p, n, x);
            pls_trace(t.org1, t.vec1, p);
        } else {
            const generator* g = tc->generator;
            // With the plane already placed, a point on the ruling is needed without moving
            // anything. For a conic the centre is taken: for a circle square to d, its foot on a
            // tangent plane is the contact itself, so a centre at the origin and a plane at z =
            // 1.5 give (0, 0, 1.5).
            if (g->curve_type == GCO_CONIC) {
                const conic* k = (const conic*)g->curve;
                const double v[3] = {k->vertex.x, k->vertex.y, k->vertex.z};
                double cx[3], cy[3], cn[3];
                apply_matrix_to_vector(v, &k->orient[0][0], x, cx, cy, cn);
            } else if (g->curve_type == GCO_STRING) {
                const string* str = (const string*)g->curve;
                if (str->nsections < 1 || str->sections[0].npoints < 1) return -1;
                copy3(str->sections[0].points[0], x);
            } else if (g->curve_type == GCO_PCURVE) {
                if (eval_pcurve((const pcurve*)g->curve, 1, &c.value2, 0, x) != 0) return -1;
            } else {
                return -1;
            }
            // Drops x into the plane along its normal, so that the edges are laid on a line in the
            // plane as it stands.
            const double s = diff_dot3(x, p->org, n0);
            for (int k = 0; k < 3; k++) x[k] -= s * n0[k];
        }
        if (list.empty()) {
            print_error_msg("%s", missing);
            return -1;
        }
        for (int ei : list)
            if (fix_plane_type6_curve(gco, ei, x, d, edges, vertices) != 0)
                print_error_msg("Error in refix of plane tcyl type6 edge %d\n", edges[ei].edge_id);
        return 0;
    }
    if (ntype == GCO_SREVOLUTION) {
        srevolution* s = (srevolution*)gco[c.surf_gco_id].data;
        double pts[6], d[3], ev[9], uv[2] = {0, 0};
        if (get_string_line(s->axis, pts, d) != 0) return -1;
        // Finds the point of the surface for the constraint's own point. ev starts with the
        // position the plane has to pass through, and uv[0] is the generator parameter that picks
        // the parallel circle.
        if (invert_point_on_gco_surface(c.org, gco, c.surf_gco_id, 1e-8, 0, 1, ev, uv) != 0) {
            print_error_msg("Error in plane srev type6 iso definition\n");
            return -1;
        }
        if (!echo) {
            double n[3];
            // A parallel circle lies square to the axis, so the axis direction is the new normal,
            // turned to the side of the old one.
            for (int k = 0; k < 3; k++) n[k] = dot3(d, n0) >= 0 ? d[k] : -d[k];
            const pls_labels t = PLS_LABELS("Plane srev type6");
            pls_trace(t.org0, t.vec0, p);
            // The first shift goes along the old normal and the second along the new one. The
            // second alone fixes the final plane; the first affects just where in that plane the
            // origin lands.
            pls_shift(p, n0, ev);
            if (pls_reframe(p, n) != 0) return -1;
            pls_shift(p, n, ev);
            pls_trace(t.org1, t.vec1, p);
        }
        if (list.empty()) {
            print_error_msg("%s", missing);
            return -1;
        }
        // The circle is taken at the same parameter for each shared edge. A failure is reported
        // and the remaining edges are still treated.
        for (int ei : list)
            if (fix_plane_type6s_curve(gco, c.surf_gco_id, ei, uv[0], edges, vertices) != 0)
                print_error_msg("Error in refix of plane srev type6 edge %d\n", edges[ei].edge_id);
        return 0;
    }
    return -1;
}

} // namespace

int fix_plane_type6(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices)
{
    return pls_type6(gco, row, sets, pl, ci, faces, edges, vertices, false);
}

int fix_plane_echo_type6(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                         edge_data* edges, vertex_data* vertices)
{
    return pls_type6(gco, row, sets, pl, ci, faces, edges, vertices, true);
}

namespace {

// The vertex position of point constraint ci, or null when its entity is no vertex.
const double* pls_point(gco_data* gco, const face_constraint_set& set, int ci)
{
    // For a point constraint, surf_gco_id holds the id of a vertex and not of a surface. The
    // pointer leads into the live record, so it shows a position that was settled earlier.
    const vertex* v = pls_vertex(gco, set.constraints[ci].surf_gco_id);
    return v ? v->org : nullptr;
}

#define PLS_TYPE2_LABELS                                                                                         \
    pls_labels                                                                                                   \
    {                                                                                                            \
        "Plane type2 start org  %-.8f %-.8f %-.8f\n", "Plane type2 start vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", \
            "Plane type2 modded org  %-.8f %-.8f %-.8f\n",                                                       \
            "Plane type2 modded vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n"                                 \
    }

// Turns the plane about an axis across n0 and w just enough to contain direction w (unit).
int pls_contain_direction(plane* p, const double* n0, const double* w)
{
    // Removes from n0 its part along w and keeps the sense. For n0 = (0, 0, 1) and w = (0.8, 0,
    // 0.6) the new normal is (-0.6, 0, 0.8), square to w. A w along n0 gives -1.
    double t[3], n[3];
    if (unit_cross_product(n0, w, t, 1e-8) != 0 || unit_cross_product(w, t, n, 1e-8) != 0) return -1;
    return pls_reframe(p, n);
}

// The two points have to be apart, since they define the line; fix_plane_type3_points makes sure
// of this before it calls.
double pls_line_distance(const double* a, const double* b, const double* x)
{
    double f[3], t = 0, d = 0;
    project_point_to_line(a, b, x, 3, f, &t, &d);
    return d;
}

} // namespace

int fix_vertex_constraint_type4(gco_data* gco, face_constraint_set* sets, vertex_data* vertices, int vi)
{
    vertex_data& vd = vertices[vi];
    vertex* v = pls_type(gco, vd.vertex_id) == GCO_VERTEX ? (vertex*)gco[vd.vertex_id].data : nullptr;
    if (!v) return -1;
    // In this state the three references are rows of the constraint sets, from which the surface
    // ids are read. This differs from the curve ids that the edge re-fixes store in the same
    // fields.
    const int s1 = sets[vd.fix_ref1].surf_gco_id, s2 = sets[vd.fix_ref2].surf_gco_id, s3 = sets[vd.fix_ref3].surf_gco_id;
    double p[3];
    copy3(v->org, p);
    if (fix_solid_trace) {
        print_debug_msg("vertex %d constraint type 4 surfaces %d %d %d\n", vd.vertex_id, s1, s2, s3);
        print_debug_msg("orig   %-.8f %-.8f %-.8f\n", p[0], p[1], p[2]);
    }
    // The work is done on a copy, so a failure leaves the vertex and its state as they were.
    if (fix_vertex_to_three_surfaces(gco, s1, s2, s3, p) != 0) return -1;
    if (fix_solid_trace) print_debug_msg("modded %-.8f %-.8f %-.8f\n", p[0], p[1], p[2]);
    copy3(p, v->org);
    vd.ctype = 4;
    return 0;
}

namespace {

// Settles vertex v on surfaces s1, s2 and a temporary plane through a, b, c that stands in the
// plane's entry during the call. true when the vertex moved.
bool pls_settle_with_plane(gco_data* gco, int pl, int s1, int s2, const double* a, const double* b, const double* c,
                           double* p)
{
    plane* temp = nullptr;
    if (make_plane_through_three_points(a, b, c, &temp) != 0) return false;
    // The vertex fixer gets its surfaces as table ids, so the temporary plane has to stand in the
    // entry of pl to be seen.
    void* own = gco[pl].data;
    gco[pl].data = temp;
    double q[3];
    copy3(p, q);
    const int r = fix_vertex_to_three_surfaces(gco, s1, s2, pl, q);
    // The plane's own record goes back before the result is looked at, so both outcomes leave the
    // table as it was; p changes on success alone.
    gco[pl].data = own;
    free_flat_record(&temp);
    if (r != 0) return false;
    copy3(q, p);
    return true;
}

} // namespace

int fix_plane_point_v5(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci, face_data* faces,
                       edge_data* edges, vertex_data* vertices)
{
    (void)faces;
    (void)edges;
    plane* p = pls_plane(gco, pl);
    const surface_constraint& c = sets[row].constraints[ci];
    vertex_data& vd = vertices[c.face_id];
    vertex* v = pls_type(gco, vd.vertex_id) == GCO_VERTEX ? (vertex*)gco[vd.vertex_id].data : nullptr;
    double n0[3];
    // The vertex must be waiting with this very plane as its third surface; the first two are the
    // ones it is settled on.
    if (!p || !v || pls_normal(p, n0) != 0 || sets[vd.fix_ref3].surf_gco_id != pl) return -1;
    const int surf[2] = {sets[vd.fix_ref1].surf_gco_id, sets[vd.fix_ref2].surf_gco_id};
    double m[2][3], cval[2];
    int chosen = -1;
    for (int k = 0; k < 2; k++) {
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_gco_surface(v->org, gco, surf[k], 1e-9, 0, 1, ev, uv) != 0) return -1;
        if (unit_cross_product(ev + 3, ev + 6, m[k], 1e-9) != 0) return -1;
        // The absolute cosine between the plane's normal and the surface's normal at the vertex is
        // 1 where the two are tangent, whichever way they face.
        cval[k] = std::fabs(dot3(n0, m[k]));
        // Picks the surface closest to tangency, provided that its cosine is above 0.9, or about
        // 26 degrees. Cosines of 0.93 and 0.97 select the second.
        if (std::fabs(cval[k] - 1) < 0.1 && (chosen < 0 || cval[k] > cval[chosen])) chosen = k;
    }
    if (chosen < 0) {
        if (fix_solid_trace) print_debug_msg("require ptype v-5 escape to -4 option\n");
        return -1;
    }
    const pls_labels t = {"Plane type2 start org  %-.8f %-.8f %-.8f\n",
                          "Plane type v-5 start vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n",
                          "Plane type2 modded org  %-.8f %-.8f %-.8f\n",
                          "Plane type2 modded vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n"};
    pls_trace(t.org0, t.vec0, p);
    double x[3];
    copy3(v->org, x);
    bool fixed = false;
    // A cosine within 1e-4 of 1 is a tilt of at most about 0.8 degrees, which is treated as true
    // tangency. Crossing a surface with a plane that touches it is poorly determined, so another
    // plane has to stand in.
    if (std::fabs(1 - cval[chosen]) < 1e-4 && pls_type(gco, surf[chosen]) == GCO_SREVOLUTION) {
        const srevolution* s = (const srevolution*)gco[surf[chosen]].data;
        double pts[6], dir[3], f[3], tt = 0, dist = 0;
        if (get_string_line(s->axis, pts, dir) == 0) {
            project_point_to_line(pts, pts + 3, x, 3, f, &tt, &dist);
            const double off = diff_dot3(f, p->org, n0);
            for (int k = 0; k < 3; k++) f[k] -= off * n0[k];
            fixed = pls_settle_with_plane(gco, pl, surf[0], surf[1], f, pts, pts + 3, x);
        }
    }
    if (!fixed) {
        double b[3], c2[3];
        for (int k = 0; k < 3; k++) {
            b[k] = x[k] + m[0][k];
            c2[k] = x[k] + m[1][k];
        }
        fixed = pls_settle_with_plane(gco, pl, surf[0], surf[1], x, b, c2, x);
    }
    // Nothing could be settled, so vertex and plane stay as they are, and so does the vertex
    // state; the result is still 0.
    if (!fixed) return 0;
    copy3(x, v->org);
    vd.ctype = 4;
    // The plane follows the settled vertex by a shift alone and keeps its normal.
    pls_shift(p, n0, x);
    pls_trace(t.org1, t.vec1, p);
    return 0;
}

int fix_plane_one_point(gco_data* gco, int row, face_constraint_set* sets, int pl, int ci)
{
    plane* p = pls_plane(gco, pl);
    const double* v = pls_point(gco, sets[row], ci);
    double n0[3];
    if (!p || !v || pls_normal(p, n0) != 0) return -1;
    const pls_labels t = PLS_TYPE2_LABELS;
    pls_trace(t.org0, t.vec0, p);
    // One point cannot fix a direction, so the plane keeps its normal and just slides to the
    // vertex.
    pls_shift(p, n0, v);
    pls_trace(t.org1, t.vec1, p);
    return 0;
}

int fix_plane_two_points(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list)
{
    plane* p = pls_plane(gco, pl);
    const double* v1 = pls_point(gco, sets[row], list[0]);
    const double* v2 = pls_point(gco, sets[row], list[1]);
    double n0[3];
    if (!p || !v1 || !v2 || pls_normal(p, n0) != 0) return -1;
    const pls_labels t = PLS_TYPE2_LABELS;
    pls_trace(t.org0, t.vec0, p);
    // The two values are the heights of the vertices over the plane. Equal heights, say 0.3 and
    // 0.3, need only a shift; 0.3 and 0.5 mean that the plane must first turn to contain the line
    // between them.
    if (std::fabs(diff_dot3(v1, p->org, n0) - diff_dot3(v2, p->org, n0)) >= 1e-10) {
        double w[3];
        subtract_points(v2, v1, w);
        if (normalise_vector(w) != 0 || pls_contain_direction(p, n0, w) != 0) return -1;
        // The shift needs the normal after the turn, which pls_reframe has just written to a, b
        // and c.
        n0[0] = p->a, n0[1] = p->b, n0[2] = p->c;
    }
    pls_shift(p, n0, v1);
    pls_trace(t.org1, t.vec1, p);
    return 0;
}

int fix_plane_three_points(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list)
{
    plane* p = pls_plane(gco, pl);
    const double* v[3];
    for (int k = 0; k < 3; k++) v[k] = pls_point(gco, sets[row], list[k]);
    double n0[3];
    if (!p || !v[0] || !v[1] || !v[2] || pls_normal(p, n0) != 0) return -1;
    if (fix_solid_trace) {
        print_debug_msg("Plane ptype3 start org  %-.8f %-.8f %-.8f\n", p->org[0], p->org[1], p->org[2]);
        print_debug_msg("Plane ptype3 start vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p->uvec[0], p->uvec[1],
                        p->uvec[2], p->vvec[0], p->vvec[1], p->vvec[2]);
    }
    // With three equal heights a shift is enough. This way also serves vertices that coincide or
    // lie on one line, for which no normal could be found below.
    const double t1 = diff_dot3(v[0], p->org, n0);
    if (std::fabs(t1 - diff_dot3(v[1], p->org, n0)) < 1e-10 && std::fabs(t1 - diff_dot3(v[2], p->org, n0)) < 1e-10) {
        pls_shift(p, n0, v[0]);
        return 0;
    }
    // The plane through the three vertices, with the sense of its own normal; -1 on one line.
    double d1[3], d2[3], n[3];
    subtract_points(v[1], v[0], d1);
    subtract_points(v[2], v[0], d2);
    if (normalise_vector(d1) != 0 || normalise_vector(d2) != 0) return -1;
    if (unit_cross_product(d1, d2, n, 1e-8) != 0) return -1;
    if (dot3(n, n0) < 0)
        for (int k = 0; k < 3; k++) n[k] = -n[k];
    if (pls_reframe(p, n) != 0) return -1;
    pls_shift(p, n, v[0]);
    if (fix_solid_trace) {
        print_debug_msg("Plane type2 req modded org  %-.8f %-.8f %-.8f\n", p->org[0], p->org[1], p->org[2]);
        print_debug_msg("Plane type2 required modded vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p->uvec[0],
                        p->uvec[1], p->uvec[2], p->vvec[0], p->vvec[1], p->vvec[2]);
    }
    return 0;
}

int fix_plane_type3_points(gco_data* gco, int row, face_constraint_set* sets, int pl, const int* list, int n,
                           face_data* faces, edge_data* edges)
{
    plane* p = pls_plane(gco, pl);
    double n0[3];
    if (!p || pls_normal(p, n0) != 0) return -1;
    // The distance below which points count as one, or a point as on a line. It shrinks as
    // units_factor grows: 1 gives 0.1 and 10 gives 0.01. A factor of zero or less is read as 1.
    const double h = 0.1 / (units_factor > 0 ? units_factor : 1.0);
    std::vector<const double*> pts;
    // Entry 0 of the list is the neighbouring face and the points follow, so at most five of them
    // are used.
    const int last = n < 6 ? n : 6;
    for (int k = 1; k < last; k++) {
        const double* v = pls_point(gco, sets[row], list[k]);
        if (!v) return -1;
        pts.push_back(v);
    }
    const std::vector<int> shared = shared_constraint_edges(faces[row], edges, pl, sets[row].constraints[list[0]].surf_gco_id);
    // The first shared edge supplies the leading points, so without one there is nothing to build
    // on.
    if (shared.empty() || pls_type(gco, edges[shared[0]].edge_id) != GCO_EDGE) return -1;
    const edge* e = (const edge*)gco[edges[shared[0]].edge_id].data;
    const vertex* e1 = pls_vertex(gco, e->vertid[0]);
    const vertex* e2 = pls_vertex(gco, e->vertid[1]);
    if (!e1 || !e2) return -1;
    // Leaves out the ends of the shared edge, which are used separately. Comparing addresses is
    // enough, since a vertex has one record and both pointers lead into it.
    std::vector<const double*> rest;
    for (const double* v : pts)
        if (v != e1->org && v != e2->org) rest.push_back(v);
    double p1[3], p2[3], p3[3];
    int known = 0;
    bool p3_origin = false;
    // Gathers up to three well-spread points, with known counting them. An edge whose ends nearly
    // coincide, such as a closed one, gives just their midpoint, and the plane's origin is added
    // if it is far enough away.
    if (dist3(e1->org, e2->org) < h) {
        for (int k = 0; k < 3; k++) p1[k] = 0.5 * (e1->org[k] + e2->org[k]);
        known = 1;
        if (dist3(p->org, p1) > h) {
            copy3(p->org, p2);
            known = 2;
        }
    } else {
        copy3(e1->org, p1);
        copy3(e2->org, p2);
        known = 2;
        // The origin is taken as third point if it is off the line of the edge. p3_origin notes
        // this, so that a vertex further out can still replace it.
        if (pls_line_distance(p1, p2, p->org) > h) {
            copy3(p->org, p3);
            known = 3;
            p3_origin = true;
        }
    }
    size_t next = 0;
    // Looks for a second point away from the first. next moves past those tried; a vertex within h
    // of p1 is also within h of any line through p1, so the next search need not return to it.
    if (known == 1) {
        for (; next < rest.size(); next++)
            if (dist3(rest[next], p1) > h) {
                copy3(rest[next++], p2);
                known = 2;
                break;
            }
    }
    if (known == 2) {
        for (; next < rest.size(); next++)
            if (pls_line_distance(p1, p2, rest[next]) > h) {
                copy3(rest[next++], p3);
                known = 3;
                break;
            }
    }
    if (known == 3) {
        // Of the usable points, the one furthest from the line p1 p2 fixes the tilt best. If p3
        // lies 0.4 away and the rest 0.3 and 1.2, the last takes its place. When p3 is the origin,
        // the whole of rest competes.
        double far = pls_line_distance(p1, p2, p3);
        for (size_t k = p3_origin ? 0 : next; k < rest.size(); k++) {
            const double d = pls_line_distance(p1, p2, rest[k]);
            if (d > far) {
                far = d;
                copy3(rest[k], p3);
            }
        }
    }
    // The old frame is kept for the trace lines alone.
    const double o0[3] = {p->org[0], p->org[1], p->org[2]};
    const double u0[3] = {p->uvec[0], p->uvec[1], p->uvec[2]}, w0[3] = {p->vvec[0], p->vvec[1], p->vvec[2]};
    if (known == 3) {
        double a[3], b[3], nn[3];
        subtract_points(p1, p2, a);
        subtract_points(p1, p3, b);
        if (normalise_vector(a) != 0 || normalise_vector(b) != 0 || unit_cross_product(a, b, nn, 1e-8) != 0) return -1;
        // The order of the points decides which way the product faces, so it is turned back to the
        // side of the old normal.
        if (dot3(n0, nn) < 0)
            for (int k = 0; k < 3; k++) nn[k] = -nn[k];
        if (pls_reframe(p, nn) != 0) return -1;
        const double s = pls_shift(p, nn, p1);
        if (fix_solid_trace && std::fabs(s) > 1e-8) {
            print_debug_msg("Plane type3 orig org  %-.8f %-.8f %-.8f\n", o0[0], o0[1], o0[2]);
            print_debug_msg("Plane type3 modded c3 org  %-.8f %-.8f %-.8f\n", p->org[0], p->org[1], p->org[2]);
        }
        if (fix_solid_trace && (std::fabs(nn[0] - n0[0]) > 1e-8 || std::fabs(nn[1] - n0[1]) > 1e-8 ||
                                std::fabs(nn[2] - n0[2]) > 1e-8)) {
            print_debug_msg("Plane type2 orig vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", u0[0], u0[1], u0[2], w0[0],
                            w0[1], w0[2]);
            print_debug_msg("Plane type2 required modded vectors\n%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p->uvec[0],
                            p->uvec[1], p->uvec[2], p->vvec[0], p->vvec[1], p->vvec[2]);
        }
        return 0;
    }
    if (known == 2) {
        // Two points leave one turn open. At equal heights the plane just slides; otherwise it
        // turns as little as it can to contain their line. If p2 is the origin, its height is 0
        // and the plane ends up through its old origin.
        if (std::fabs(diff_dot3(p1, p->org, n0) - diff_dot3(p2, p->org, n0)) < 1e-8) {
            pls_shift(p, n0, p1);
        } else {
            double w[3];
            subtract_points(p1, p2, w);
            if (normalise_vector(w) != 0 || pls_contain_direction(p, n0, w) != 0) return -1;
            // The turned normal is read back from the record, since a shift along the old one
            // would miss p1.
            n0[0] = p->a, n0[1] = p->b, n0[2] = p->c;
            pls_shift(p, n0, p1);
        }
        if (fix_solid_trace) {
            print_debug_msg("Plane type3 orig org  %-.8f %-.8f %-.8f\n", o0[0], o0[1], o0[2]);
            print_debug_msg("Plane type3 c2 modded org  %-.8f %-.8f %-.8f\n", p->org[0], p->org[1], p->org[2]);
        }
        return 0;
    }
    const double t = diff_dot3(p1, p->org, n0);
    if (t < h) {
        pls_shift(p, n0, p1);
        if (fix_solid_trace && std::fabs(t) > 1e-8) {
            print_debug_msg("Plane type3 orig org  %-.8f %-.8f %-.8f\n", o0[0], o0[1], o0[2]);
            print_debug_msg("Plane type3 c1 modded org  %-.8f %-.8f %-.8f\n", p->org[0], p->org[1], p->org[2]);
        }
    }
    return 0;
}

int solve_plane_constraints(gco_data* gco, int row, face_constraint_set* sets, face_data* faces, edge_data* edges,
                            vertex_data* vertices)
{
    face_constraint_set& set = sets[row];
    const int pl = set.surf_gco_id;
    // With no constraint from before it, the plane is free and stays where it is, which counts as
    // success.
    if (set.nbefore < 1) return 0;
    if (set.nbefore == 1) {
        // A single constraint is decided by its type alone and goes straight to the fixer for that
        // neighbour.
        const int ci = single_before_constraint(set);
        if (ci < 0) return -1;
        switch (set.constraints[ci].type) {
        case CONSTRAINT_SAME_SURFACE:
            return fix_plane_type1(gco, row, sets, pl, ci, faces, edges, vertices);
        case CONSTRAINT_SAME_AXIS:
            return fix_plane_type2(gco, row, sets, pl, ci, faces, edges, vertices);
        case CONSTRAINT_V_ISO:
            return fix_plane_type5(gco, row, sets, pl, ci, faces, edges, vertices);
        case CONSTRAINT_U_ISO:
            return fix_plane_type6(gco, row, sets, pl, ci, faces, edges, vertices);
        case CONSTRAINT_PARALLEL_CAP:
            return fix_plane_type12(gco, row, sets, pl, ci, faces, edges);
        case CONSTRAINT_PERPENDICULAR_CAP:
            return fix_plane_type13(gco, row, sets, pl, ci, faces, edges);
        default:
            if (fix_solid_trace) print_debug_msg("Plane solver type %d required\n", (int)set.constraints[ci].type);
            return -1;
        }
    }
    // Same-surface and same-axis constraints first.
    std::vector<int> list =
        before_face_constraints(set, [](uint32_t t, uint32_t first) { return (t == 1 || t == 2) && t < first; });
    // v5 remembers the first point constraint whose vertex waits in state -5. Such a vertex is not
    // settled in this loop but in fix_plane_point_v5, together with the plane.
    int result = 0, npoint = 0, v5 = -1;
    for (int i = 0; i < set.nconstraint; i++) {
        const surface_constraint& c = set.constraints[i];
        if (c.type != CONSTRAINT_POINT) continue;
        // Points go behind the face constraints, so list[0] is a point only if no face constraint
        // was found. The checks on lead and the fixers that take the list rely on this order.
        list.push_back(i);
        npoint++;
        const vertex_data& vd = vertices[c.face_id];
        // Vertices that can be settled now are moved before the plane is fitted to them. The state
        // of the vertex and the iso type of the constraint together choose the way, and result
        // keeps the outcome of the last one.
        if (vd.ctype == 1 && c.iso_type == 1)
            result = fix_vertex_constraint_type1(gco, c, vertices);
        else if (vd.ctype == -4 && c.iso_type == 3)
            result = fix_vertex_constraint_type4(gco, sets, vertices, c.face_id);
        else if (vd.ctype == -5 && c.iso_type == 3 && v5 < 0)
            v5 = i;
        else if (vd.ctype < 3 && fix_solid_trace)
            print_debug_msg("point constraint ctype %d itype %d\n", vd.ctype, (int)c.iso_type);
    }
    const int n = (int)list.size();
    // The count has to match nbefore only when there are no points, because the loop above adds
    // point constraints without asking whether they come from before.
    if (npoint == 0 && n != set.nbefore) {
        print_debug_msg("plane constraints - error in identifying dependencies\n");
        return -1;
    }
    if (n == 0) return result;
    const int lead = (int)set.constraints[list[0]].type;
    // A coplanar neighbour settles the plane completely. The first one places it, and later
    // constraints may repair their shared edges but do not move it again.
    if (lead == 1 || lead == 2) {
        result = lead == 1 ? fix_plane_type1(gco, row, sets, pl, list[0], faces, edges, vertices)
                           : fix_plane_type2(gco, row, sets, pl, list[0], faces, edges, vertices);
        for (int k = 1; k < n; k++) {
            const int type = (int)set.constraints[list[k]].type;
            if (type == 1 || type == 2)
                result = fix_plane_type1_2_edges(gco, row, sets, pl, list[k], faces, edges, vertices);
            else if (type == CONSTRAINT_U_ISO)
                result = fix_plane_echo_type6(gco, row, sets, pl, list[k], faces, edges, vertices);
            else if (type != CONSTRAINT_POINT && type != CONSTRAINT_VERTEX && fix_solid_trace)
                print_debug_msg("Plane edge fixer type %d required\n", type);
        }
        return result;
    }
    // Two perpendicular neighbours fix the normal between them, so this pair is handled together;
    // other pairs of faces without a point have no fixer here and end in -1.
    if (n == 2 && lead == CONSTRAINT_PERPENDICULAR_CAP && (int)set.constraints[list[1]].type == CONSTRAINT_PERPENDICULAR_CAP)
        return fix_plane_2xtype13(gco, row, sets, pl, list.data(), faces, edges);
    if (npoint == 0) {
        if (fix_solid_trace) print_debug_msg("plane constraint - %d dependencies required\n", n);
        return -1;
    }
    // From here the number of points decides: one shifts the plane, two may also turn it about one
    // direction, and three fix it fully.
    if (npoint == n && n == 1)
        return v5 >= 0 ? fix_plane_point_v5(gco, row, sets, pl, v5, faces, edges, vertices)
                       : fix_plane_one_point(gco, row, sets, pl, list[0]);
    if (npoint == n && n == 2) return fix_plane_two_points(gco, row, sets, pl, list.data());
    if (npoint == n && n == 3) return fix_plane_three_points(gco, row, sets, pl, list.data());
    // One neighbour with a common axis followed by points is the layout that
    // fix_plane_type3_points expects, with the face at entry 0.
    if (n == npoint + 1 && lead == CONSTRAINT_COMMON_AXIS)
        return fix_plane_type3_points(gco, row, sets, pl, list.data(), n, faces, edges);
    // For other mixtures the plane stays as it is, and the result is that of the last vertex
    // settled above, or 0 if there was none.
    if (fix_solid_trace) print_debug_msg("plane constraints - %d point constraint (%d others) required\n", npoint, n);
    return result;
}
