// Slots (k edge uses, a of them with side faces, b with projected vertices; E0 = 2a + 5,
// C0 = E0 + k + a + b, V0 = C0 + k + a + b): 0 the solid; 1, 2 the source surface copy and
// face copy; 3, 4 the target plane and projected face; 2c + 5, 2c + 6 surface and face of
// side face c; E0 + i the copy of the edge of use i, E0 + k + c the projected edge of side
// face c, E0 + k + a + j the projector edge of projected vertex j; C0 + (e - E0) the curve
// of edge slot e; V0 + i the start vertex of use i, V0 + k + j projected vertex j.
#include "prim/project_brep.h"

#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_curves.h"
#include "prim/prim_entity_array.h"
#include "prim/project_cleanup.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The entry named by id when it is alive, filled and of the type (0: any type); else null.
gco_data* live_entry(gco_data* entries, int id, int type)
{
    // Tested before the array is indexed; it also means that slot 0 is never returned.
    if (id <= 0) return nullptr;
    gco_data* e = &entries[id];
    if (e->he_id < 0 || !e->header || !e->data) return nullptr;
    if (type != 0 && e->header->type != type) return nullptr;
    return e;
}

bool finite_values(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// A source edge curve in the order a use walks it: absolute poles, weights, knots and range.
struct walk_curve {
    // Tells whether the projected curve is stored as a string or as a pcurve again.
    int type = 0;  // GCO_STRING or GCO_PCURVE
    int degree = 1;
    // Number of poles: pts holds 3 values for each, w one, and knots has n + degree - 1 values.
    int n = 0;
    std::vector<double> pts, w, knots;
    double r0 = 0.0, r1 = 0.0;
    int trim = 0, uniform = 0, rational = 0, closed = 0, iges_type = 1;
};

// Brings strings and pcurves to one form, so that projecting, reversing and building faces need no
// case for the curve type or for the direction of use. The walk_curve passed in must be fresh, as
// string points are appended to it.
void read_walk_curve(const gco_data* ce, int sense, walk_curve* w)
{
    w->type = ce->header->type;
    if (w->type == GCO_STRING) {
        const string_section& sec = static_cast<const string*>(ce->data)->sections[0];
        w->n = sec.npoints;
        for (int i = 0; i < w->n; ++i) {
            w->pts.insert(w->pts.end(), sec.points[i], sec.points[i] + 3);
            w->w.push_back(1.0);
            // A string becomes a degree-1 curve with knots 0, 1, .., n - 1, one for each point, so
            // its parameter counts segments.
            w->knots.push_back(i);
        }
        w->r0 = 0.0;
        w->r1 = w->n - 1;
    } else {
        const pcurve* c = static_cast<const pcurve*>(ce->data);
        w->degree = c->degree;
        w->n = c->npoints;
        for (int i = 0; i < w->n; ++i) {
            // Stored poles are relative to the curve's origin; the walk curve keeps absolute ones.
            for (int k = 0; k < 3; ++k) w->pts.push_back(c->origin[k] + c->points[i][k]);
            w->w.push_back(c->points[i][3]);
        }
        w->knots.resize((size_t)c->npoints + c->degree - 1);
        // The result is not tested because read_source_face has made the same call on the curve
        // and refuses one that gives no knots.
        pcurve_knot_vector(c, w->knots.data());
        w->trim = c->trim == 1;
        w->r0 = w->trim ? c->extents[0] : w->knots.front();
        w->r1 = w->trim ? c->extents[1] : w->knots.back();
        w->uniform = c->uniform;
        w->rational = c->rational;
        w->closed = c->closed;
        w->iges_type = c->iges_type;
    }
    if (sense > 0) return;
    // Backward walk: poles reversed, knots and range reflected within the curve's own range.
    const double ks = w->knots.front() + w->knots.back();
    for (int i = 0, j = w->n - 1; i < j; ++i, --j) {
        for (int k = 0; k < 3; ++k) std::swap(w->pts[3 * i + k], w->pts[3 * j + k]);
        std::swap(w->w[i], w->w[j]);
    }
    std::vector<double> rk(w->knots.size());
    // Reflection keeps the knots rising and the range the same: 0 0 1 3 has ks = 3 and becomes 0 2
    // 3 3.
    for (size_t j = 0; j < rk.size(); ++j) rk[j] = ks - w->knots[rk.size() - 1 - j];
    w->knots = rk;
    // Both ends are worked out before either is stored, since each needs the other's old value.
    // With ks = 3 a range 1 .. 3 becomes 0 .. 2.
    const double r0 = ks - w->r1, r1 = ks - w->r0;
    w->r0 = r0;
    w->r1 = r1;
}

// The walk curve reversed (the projected curve as the side face's loop walks it back).
walk_curve reversed(const walk_curve& w)
{
    // The copy carries over type, degree and flags; poles, weights, knots and range are then
    // overwritten from the untouched w.
    walk_curve r = w;
    {
        const double ks = w.knots.front() + w.knots.back();
        for (int i = 0; i < w.n; ++i) {
            for (int k = 0; k < 3; ++k) r.pts[3 * i + k] = w.pts[3 * (w.n - 1 - i) + k];
            r.w[i] = w.w[w.n - 1 - i];
        }
        for (size_t j = 0; j < w.knots.size(); ++j) r.knots[j] = ks - w.knots[w.knots.size() - 1 - j];
        r.r0 = ks - w.r1;
        r.r1 = ks - w.r0;
    }
    return r;
}

// A pcurve (form 'n', origin 0) of the walk curve's definition through the given poles.
pcurve* walk_pcurve(const walk_curve& w, const std::vector<double>& pts, int planar)
{
    // Four values per pole, the weight beside the plain coordinates and not multiplied into them.
    // pts must hold as many poles as w, since w supplies the count, weights and knots.
    std::vector<double> p4(4 * (size_t)w.n);
    for (int i = 0; i < w.n; ++i) {
        for (int k = 0; k < 3; ++k) p4[4 * i + k] = pts[3 * i + k];
        p4[4 * i + 3] = w.w[i];
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    const double ext[2] = {w.r0, w.r1};
    return create_pcurve(PCURVE_NURBS, w.degree, w.n, p4.data(), w.knots.data(), origin, w.trim, ext, w.uniform,
                         w.rational, w.closed, w.iges_type, planar);
}

// Poles mapped into a plane's (u, v, 0) coordinates.
std::vector<double> plane_uv(const std::vector<double>& pts, const double* o, const double* u, const double* v)
{
    // With u and v perpendicular unit vectors this keeps lengths, and as an affine map it lets the
    // same weights and knots describe the curve in uv.
    std::vector<double> out(pts.size());
    for (size_t i = 0; i < pts.size(); i += 3) {
        out[i] = diff_dot3(&pts[i], o, u);
        out[i + 1] = diff_dot3(&pts[i], o, v);
        out[i + 2] = 0.0;
    }
    return out;
}

// One step of a source loop. edge and curve are ids in the source entries, not slots of the new
// array.
struct proj_use {
    int edge = 0;
    int sense = 1;
    int curve = 0;
    int first = 0;  // first use of the use's loop
    int size = 0;   // uses in the loop
};

// State shared by the steps of one build. read_source_face fills uses and k, projection_data the
// flags, points and side, and create_pproj_face_brep the slot numbers. create_pproj_end_faces then
// sets s1, the target frame and the walk curves, which the side faces need. Each step relies on
// those before it, so their order is fixed.
struct proj_build {
    gco_data* entries = nullptr;
    pproj* rec = nullptr;
    int face_id = 0;
    const face* src = nullptr;
    std::vector<proj_use> uses;
    // a_flags[i] is 1 when use i sweeps out a side face, b_flags[i] when its start vertex moves to
    // reach the plane. c_of and j_of count the flags set before i, so they name a slot of use i
    // itself only where its flag is set.
    std::vector<int> a_flags, b_flags, c_of, j_of;
    // The k start points of the uses come first, then their k projections.
    std::vector<double> points;
    // side is the sign of the multiple of the vector that leads from the source to the plane: side
    // * vector points towards the target.
    int side = 1, k = 0, a = 0, b = 0, e0 = 0, c0 = 0, v0 = 0;
    // Sense of the source face copy; the side faces get the opposite sign.
    int s1 = 1;
    double o[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0}, n[3] = {0, 0, 0};  // target frame
    std::vector<walk_curve> walks, projected;

    // Steps wrap inside the use's own loop: with first = 4 and size = 3, next(6) is 4 and prev(4)
    // is 6. Adding size - 1 in prev keeps the remainder from going negative.
    int next(int i) const { return uses[i].first + (i - uses[i].first + 1) % uses[i].size; }
    int prev(int i) const { return uses[i].first + (i - uses[i].first + uses[i].size - 1) % uses[i].size; }
    const double* s_point(int i) const { return &points[3 * i]; }
    const double* q_point(int i) const { return &points[3 * (k + i)]; }
    int start_vertex(int i) const
    {
        // A use that runs against its edge starts at the edge's second vertex.
        const edge* e = static_cast<const edge*>(entries[uses[i].edge].data);
        return uses[i].sense > 0 ? e->vertid[0] : e->vertid[1];
    }
    // This slot and side_face belong to use i only if a_flags[i] is set, and projector_edge only
    // if b_flags[i] is; callers test the flag first.
    int projected_edge(int i) const { return e0 + k + c_of[i]; }
    int projector_edge(int i) const { return e0 + k + a + j_of[i]; }
    int side_face(int i) const { return 2 * c_of[i] + 6; }
};

int refuse_curve(const gco_data* ce, int id)
{
    // ce may be null when the edge names no live curve; the type is then printed as 0.
    print_error_msg("Unsupported face edge geometry curve ");
    print_error_msg(" type %d curve %d\n", ce && ce->header ? ce->header->type : 0, id);
    return -1;
}

// The source face, its surface, loops, edges, curves and vertices as the builder reads
// them; every id must name a live entity of the right kind. 0 or -1 with a message.
int read_source_face(proj_build& pb)
{
    // Appends one proj_use for every loop entry, loop after loop, so pb has to start empty. The
    // later steps index entries by these ids without testing them again.
    gco_data* entries = pb.entries;
    const face* f = pb.src;
    const gco_data* se = live_entry(entries, f->surfid, 0);
    const int st = se ? se->header->type : 0;
    if (st != GCO_PLANE && st != GCO_PSURFACE) {
        print_error_msg("Project face - base surface %d\n", f->surfid);
        print_error_msg(" unsupported face type %d\n", st);
        return -1;
    }
    if (f->ndom < 1 || !f->nedges || !f->edgeptr || !f->direction || !f->curvelist) {
        print_error_msg("Project primitive - source face without loops\n");
        return -1;
    }
    for (int d = 0, at = 0; d < f->ndom; ++d) {
        if (f->nedges[d] < 1) {
            print_error_msg("Project primitive - source face without loops\n");
            return -1;
        }
        for (int j = 0; j < f->nedges[d]; ++j) {
            proj_use use;
            use.edge = f->edgeptr[at + j];
            // Reduced to +1 or -1, as later code compares the sign and also copies the value into
            // the new faces.
            use.sense = f->direction[at + j] > 0 ? 1 : -1;
            use.first = at;
            use.size = f->nedges[d];
            // Degenerate (0) and vertex-loop (negative) entries have no edge to sweep.
            const gco_data* ee = live_entry(entries, use.edge, GCO_EDGE);
            if (!ee) {
                print_error_msg("Project primitive - loop entry %d of the source face is not an edge\n", use.edge);
                return -1;
            }
            const edge* e = static_cast<const edge*>(ee->data);
            if (!live_entry(entries, e->vertid[0], GCO_VERTEX) || !live_entry(entries, e->vertid[1], GCO_VERTEX)) {
                print_error_msg("Project primitive - edge %d without its vertices\n", use.edge);
                return -1;
            }
            use.curve = e->curvid;
            const gco_data* ce = live_entry(entries, e->curvid, 0);
            const int ct = ce ? ce->header->type : 0;
            if (ct == GCO_STRING) {
                const string* s = static_cast<const string*>(ce->data);
                // read_walk_curve reads section 0 alone, and a sweep needs at least one segment.
                if (s->nsections != 1 || s->sections[0].npoints < 2) return refuse_curve(ce, e->curvid);
            } else if (ct == GCO_PCURVE) {
                const pcurve* c = static_cast<const pcurve*>(ce->data);
                // The lower limit of 1 keeps the size valid for senseless counts, which
                // pcurve_knot_vector then refuses.
                std::vector<double> knots((size_t)std::max(1, c->npoints + c->degree - 1));
                if (!c->points || pcurve_knot_vector(c, knots.data()) != 0) return refuse_curve(ce, e->curvid);
            } else {
                return refuse_curve(ce, e->curvid);
            }
            // The source face copy duplicates these curves, so a face that lacks one cannot be
            // built.
            if (!f->curvelist[at + j]) {
                print_error_msg("Project primitive - source face without parameter-space curves\n");
                return -1;
            }
            pb.uses.push_back(use);
        }
        at += f->nedges[d];
    }
    pb.k = (int)pb.uses.size();
    return 0;
}

// Normal of the source surface for the face copy's sense: a plane's own, a psurface's at the
// middle of its parameter range. 0 or -1 with a message.
int source_normal(const proj_build& pb, double* n)
{
    // The result is not normalised; the caller uses just the sign of its product with the vector.
    const int sid = pb.src->surfid;
    const gco_data& se = pb.entries[sid];
    if (se.header->type == GCO_PLANE) {
        const plane* pl = static_cast<const plane*>(se.data);
        n[0] = pl->a, n[1] = pl->b, n[2] = pl->c;
        return 0;
    }
    double box[4], d[9];
    get_psurface_param_range(static_cast<const psurface*>(se.data), box);
    // box holds the lower u and v, then the upper u and v.
    const double uv[2] = {0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3])};
    if (eval_surface_point_derivs(pb.entries, sid, 1, uv, d) != 0) {
        print_error_msg("Project face - normal of base surface %d cannot be evaluated\n", sid);
        return -1;
    }
    // d holds the point, then the u derivative, then the v derivative.
    cross_product(d + 3, d + 6, n);
    return 0;
}

// Slots 1 to 4 and the projected curves of the side faces. 0 or -1 with a message.
int create_pproj_end_faces(proj_build& pb, gco_data* items)
{
    // Runs before the side faces because it leaves the walk curves, their projections and s1 in
    // pb. It also stores the projected curves in their slots; the edges that name them are made
    // later by create_pproj_edges.
    gco_data* entries = pb.entries;
    const double* p = pb.rec->vector;
    double n[3];
    if (source_normal(pb, n) != 0) return -1;
    const int sid = pb.src->surfid;
    void* surf = nullptr;
    const int st = entries[sid].header->type;
    if (st == GCO_PLANE)
        surf = copy_plane(reinterpret_cast<plane**>(&entries[sid].data));
    else
        surf = copy_psurface(reinterpret_cast<psurface**>(&entries[sid].data));
    if (set_prim_slot(items, 1, st, surf) != 0) return report_prim_slot_failure(1);
    // side * p points from the source into the solid. A surface normal along it points inwards and
    // is turned by -1: n = p = (0, 0, 1) with side 1 gives s1 = -1.
    pb.s1 = dot3(n, p) * pb.side > 0.0 ? -1 : 1;

    // Source face copy.
    const int k = pb.k;
    std::vector<int32_t> sizes((size_t)pb.src->ndom), ids((size_t)k), senses((size_t)k);
    std::vector<pcurve*> uv((size_t)k, nullptr);
    for (int d = 0; d < pb.src->ndom; ++d) sizes[d] = pb.src->nedges[d];
    for (int i = 0; i < k; ++i) {
        // The copy uses the new edge slots but keeps the source senses, because the edge copies
        // run the same way as their originals.
        ids[i] = pb.e0 + i;
        senses[i] = pb.uses[i].sense;
        // A copy that fails leaves a null here, on which create_prim_face releases the others and
        // returns null.
        uv[i] = copy_pcurve(&pb.src->curvelist[i]);
    }
    if (set_prim_slot(items, 2, GCO_FACE,
                      create_prim_face(0, 1, pb.src->ndom, sizes.data(), ids.data(), senses.data(), uv.data(), pb.s1)) !=
        0)
        return report_prim_slot_failure(2);

    // Target plane: an orthonormal frame of the record's axes whose normal lies on the side of
    // the vector that the source surface's normal lies on.
    const double* rm = pb.rec->matrix;
    // The matrix holds the plane's origin in values 0 to 2 and its two axes in 3 to 5 and 6 to 8.
    copy3(rm, pb.o);
    copy3(rm + 3, pb.u);
    double nraw[3];
    cross_product(rm + 3, rm + 6, nraw);
    copy3(nraw, pb.n);
    if (normalise_vector(pb.u) != 0 || normalise_vector(pb.n) != 0) {
        print_error_msg("Projection vector and plane are parallel\n");
        return -1;
    }
    // v is rebuilt from n and u, so the record's second axis need not be at right angles to the
    // first.
    cross_product(pb.n, pb.u, pb.v);
    double g = dot3(pb.n, p);
    if (g * pb.side * pb.s1 > 0.0) {
        // Turning u and n together leaves v = n x u as it is and the frame right-handed; turning n
        // alone would mirror the uv curves against the plane.
        for (int c = 0; c < 3; ++c) pb.u[c] = -pb.u[c], pb.n[c] = -pb.n[c];
        g = -g;
    }
    if (set_prim_slot(items, 3, GCO_PLANE,
                      create_plane(PLANE_FRAME, pb.n[0], pb.n[1], pb.n[2], -dot3(pb.n, pb.o), pb.o, pb.u, pb.v)) != 0)
        return report_prim_slot_failure(3);
    // On this face side * p leads out of the solid, so the test has the opposite outcome to the
    // one for s1. g cannot be zero here, as projection_data refuses a vector parallel to the
    // plane.
    const int s2 = g * pb.side > 0.0 ? 1 : -1;

    // Projected face and the projected curves: every walk curve's poles moved along the vector
    // onto the plane (an affine map, so the projected curve is exact).
    pb.walks.resize((size_t)k);
    pb.projected.resize((size_t)k);
    for (int i = 0; i < k; ++i) {
        read_walk_curve(&entries[pb.uses[i].curve], pb.uses[i].sense, &pb.walks[i]);
        walk_curve& q = pb.projected[i];
        q = pb.walks[i];
        for (int j = 0; j < q.n; ++j) {
            double* pt = &q.pts[3 * j];
            // Chosen so that (pt + t * p - o) . n = 0. Weights and knots stay as they are. The
            // value is the same whether or not the normal was turned above, since g changed sign
            // with it.
            const double t = -diff_dot3(pt, pb.o, pb.n) / g;
            for (int c = 0; c < 3; ++c) pt[c] += t * p[c];
        }
        // Without a side face the source curve already lies in the target plane, so both end faces
        // share the edge copy, used here with its own sense. A projected edge is made in loop
        // order and so is used with +1.
        const bool side_face = pb.a_flags[i] == 1;
        ids[i] = side_face ? pb.projected_edge(i) : pb.e0 + i;
        senses[i] = side_face ? 1 : pb.uses[i].sense;
        // Built from the walk curve, so the uv curve follows the loop whatever the sense of the
        // edge.
        uv[i] = walk_pcurve(q, plane_uv(q.pts, pb.o, pb.u, pb.v), 1);
        if (!side_face) continue;
        void* curve = nullptr;
        if (q.type == GCO_STRING) {
            curve = create_string(STRING_OP_ARRAY, q.n, q.pts.data(), STRING_OP_END);
        } else {
            pcurve* pc = walk_pcurve(q, q.pts, 0);
            if (pc) rebase_points_on_first(pc);
            curve = pc;
        }
        const int slot = pb.c0 + k + pb.c_of[i];
        if (set_prim_slot(items, slot, q.type, curve) != 0) {
            // These uv curves have not been handed to a face yet, so the release of the array
            // would not reach them.
            for (pcurve*& c : uv)
                if (c) free_pcurve(&c);
            return report_prim_slot_failure(slot);
        }
    }
    if (set_prim_slot(items, 4, GCO_FACE,
                      create_prim_face(0, 3, pb.src->ndom, sizes.data(), ids.data(), senses.data(), uv.data(), s2)) !=
        0)
        return report_prim_slot_failure(4);
    return 0;
}

// A plane side face when the source curve and its projection lie in one plane: u along the
// chord of the walk, v across it towards the target plane. Null surface when not planar.
int planar_side_face(const proj_build& pb, int i, const int32_t* eids, const int32_t* esen, plane** out_plane,
                     face** out_face)
{
    *out_plane = nullptr;
    *out_face = nullptr;
    // Returns 1 with both records made, 0 when the side is not planar and the caller should rule a
    // surface, and -1 when a record could not be made. With -1 one of the two outputs may be set,
    // and the caller frees it.
    const walk_curve& w = pb.walks[i];
    const walk_curve& q = pb.projected[i];
    const double* r = &w.pts[0];
    double u[3], v[3], nn[3];
    for (int c = 0; c < 3; ++c) u[c] = w.pts[3 * (w.n - 1) + c] - r[c];
    // A closed curve has no chord to span the plane with, so it goes to the ruled surface.
    if (normalise_vector(u) != 0) return 0;
    const double* p = pb.rec->vector;
    double dd[3];
    for (int c = 0; c < 3; ++c) dd[c] = pb.side * p[c];
    const double du = dot3(dd, u);
    // Removing the part along u leaves the sweep direction at right angles to the chord. Nothing
    // is left when the sweep runs along the chord, and the next test gives up on a plane then.
    for (int c = 0; c < 3; ++c) v[c] = dd[c] - du * u[c];
    if (normalise_vector(v) != 0) return 0;
    // For source loops that run counter-clockwise about the surface normal, this normal points out
    // of the solid when s1 is -1 and into it when s1 is 1, hence the face sense -s1 below.
    cross_product(u, v, nn);
    const double tol = .01 / units_factor;
    // Testing poles is enough, as a curve with positive weights stays within the hull of its
    // poles. Both rows are tested, since the face must contain the source curve and its
    // projection.
    for (int j = 0; j < w.n; ++j)
        if (std::fabs(diff_dot3(&w.pts[3 * j], r, nn)) > tol || std::fabs(diff_dot3(&q.pts[3 * j], r, nn)) > tol)
            return 0;
    pcurve* e0uv = walk_pcurve(w, plane_uv(w.pts, r, u, v), 0);
    // The loop goes out along the source curve and comes back along the projected one, so the
    // latter is needed backwards.
    const walk_curve qb = reversed(q);
    pcurve* e2uv = walk_pcurve(qb, plane_uv(qb.pts, r, u, v), 0);
    if (!e0uv || !e2uv) {
        if (e0uv) free_pcurve(&e0uv);
        if (e2uv) free_pcurve(&e2uv);
        return -1;
    }
    const std::vector<double> a0 = plane_uv(w.pts, r, u, v), a2 = plane_uv(qb.pts, r, u, v);
    const double* e0s = &a0[0];
    const double* e0e = &a0[3 * (w.n - 1)];
    const double* e2s = &a2[0];
    const double* e2e = &a2[3 * (w.n - 1)];
    int32_t ids[4], sen[4];
    pcurve* uv[4];
    int m = 0;
    // The loop is the source curve, the projector at its end, the projected curve backwards and
    // the projector at its start. An id of 0 means that this vertex already lies in the target
    // plane; the side has no length there and is left out, so the loop has two to four uses.
    ids[m] = eids[0], sen[m] = esen[0], uv[m++] = e0uv;
    if (eids[1]) ids[m] = eids[1], sen[m] = esen[1], uv[m++] = create_uv_boundary_line(e0e[0], e0e[1], e2s[0], e2s[1], 0, 0);
    ids[m] = eids[2], sen[m] = esen[2], uv[m++] = e2uv;
    if (eids[3]) ids[m] = eids[3], sen[m] = esen[3], uv[m++] = create_uv_boundary_line(e2e[0], e2e[1], e0s[0], e0s[1], 0, 0);
    const int32_t size[1] = {m};
    *out_face = create_prim_face(0, 2 * pb.c_of[i] + 5, 1, size, ids, sen, uv, -pb.s1);
    *out_plane = create_plane(PLANE_FRAME, nn[0], nn[1], nn[2], -dot3(nn, r), r, u, v);
    return (*out_face && *out_plane) ? 1 : -1;
}

// A ruled psurface side face: row 0 the source poles in walk order, row 1 the projected ones.
void ruled_side_face(const proj_build& pb, int i, const int32_t* eids, const int32_t* esen, psurface** out_surface,
                     face** out_face)
{
    // Joins source and projected poles of equal index by straight lines. That works without any
    // matching of the curves, because the projection keeps degree, knots and weights.
    const walk_curve& w = pb.walks[i];
    const walk_curve& q = pb.projected[i];
    const double* r = &w.pts[0];
    std::vector<double> rows(8 * (size_t)w.n);
    for (int j = 0; j < w.n; ++j) {
        for (int c = 0; c < 3; ++c) {
            // Poles are stored relative to the first source pole, which is passed as the surface's
            // origin.
            rows[4 * j + c] = w.pts[3 * j + c] - r[c];
            rows[4 * (w.n + j) + c] = q.pts[3 * j + c] - r[c];
        }
        rows[4 * j + 3] = w.w[j];
        rows[4 * (w.n + j) + 3] = q.w[j];
    }
    // Degree 1 across the two rows, so v runs from 0 on the source curve to 1 on the projected
    // one.
    const double vknots[2] = {0.0, 1.0};
    *out_surface = create_psurface(PSURFACE_NURBS, w.degree, 1, w.n, 2, rows.data(), 0.0, w.knots.data(), vknots, r,
                                   0, 0, w.rational, 0, 0, w.iges_type, 0);
    pcurve* uv[4];
    // The box order bottom, right, top, left matches eids: source edge, projector at the end,
    // projected edge, projector at the start. The loop keeps four uses here even if a projector id
    // is 0, because that side of the box still exists in uv although it is a point in space.
    create_uv_box_loop(w.r0, w.r1, 0.0, 1.0, 0, 0, uv);
    const int32_t four[1] = {4};
    *out_face = create_prim_face(0, 2 * pb.c_of[i] + 5, 1, four, eids, esen, uv, -pb.s1);
}

// Tries a plane for each flagged use first and falls back to a ruled surface. Uses that lie in the
// target plane have no side face and are skipped.
int create_pproj_side_faces(proj_build& pb, gco_data* items)
{
    if (create_pproj_end_faces(pb, items) != 0) return -1;
    for (int i = 0; i < pb.k; ++i) {
        if (pb.a_flags[i] != 1) continue;
        const int nx = pb.next(i);
        // The end of use i is the start vertex of the next use, so the second entry is the
        // projector of nx and the fourth that of i.
        const int32_t eids[4] = {pb.e0 + i, pb.b_flags[nx] ? pb.projector_edge(nx) : 0, pb.projected_edge(i),
                                 pb.b_flags[i] ? pb.projector_edge(i) : 0};
        // Projector edges run from source to projection, so the one at the end is walked forwards
        // and the one at the start backwards. The projected edge runs in loop order and is walked
        // back.
        const int32_t esen[4] = {pb.uses[i].sense, 1, -1, -1};
        const int fs = pb.side_face(i);
        plane* pl = nullptr;
        face* f = nullptr;
        const int planar = planar_side_face(pb, i, eids, esen, &pl, &f);
        if (planar == 1) {
            set_prim_slot(items, fs - 1, GCO_PLANE, pl);
            set_prim_slot(items, fs, GCO_FACE, f);
            continue;
        }
        // After a result of 0 both are null; after -1 one of them may be left over and is not in
        // the array yet.
        if (pl) free_flat_record(&pl);
        if (f) free_face(&f);
        if (planar < 0) return report_prim_slot_failure(fs);
        psurface* ps = nullptr;
        ruled_side_face(pb, i, eids, esen, &ps, &f);
        if (!ps || !f) {
            if (ps) free_psurface(&ps);
            if (f) free_face(&f);
            return report_prim_slot_failure(fs);
        }
        set_prim_slot(items, fs - 1, GCO_PSURFACE, ps);
        set_prim_slot(items, fs, GCO_FACE, f);
    }
    return 0;
}

// Makes up to three edges for a use: the source copy, the projected edge and the projector at its
// start vertex. The projector at its end is made when the next use has its turn.
int create_pproj_edges(proj_build& pb, gco_data* items)
{
    const int k = pb.k;
    for (int i = 0; i < k; ++i) {
        const int nx = pb.next(i);
        const int sense = pb.uses[i].sense;
        // Copy of the source edge.
        {
            // An edge without a side face lies in the target plane, where source face copy 2 and
            // projected face 4 meet directly.
            const int32_t faces[2] = {2, pb.a_flags[i] ? pb.side_face(i) : 4};
            // The copy keeps the direction of the source edge, so for a backward use its first
            // vertex is the start of the next use.
            const int32_t verts[2] = {sense > 0 ? pb.v0 + i : pb.v0 + nx, sense > 0 ? pb.v0 + nx : pb.v0 + i};
            gco_data* ce = &pb.entries[pb.uses[i].curve];
            void* copy = nullptr;
            if (ce->header->type == GCO_STRING) {
                copy = copy_string(reinterpret_cast<string**>(&ce->data));
            } else {
                pcurve* pc = copy_pcurve(reinterpret_cast<pcurve**>(&ce->data));
                if (pc) rebase_points_on_first(pc);
                copy = pc;
            }
            // The curve is stored first, so it is released with the array if the edge cannot be
            // made.
            if (set_prim_slot(items, pb.c0 + i, ce->header->type, copy) != 0 ||
                set_prim_slot(items, pb.e0 + i, GCO_EDGE, create_edge(EDGE_IDS, pb.c0 + i, 2, faces, verts)) != 0)
                return report_prim_slot_failure(pb.e0 + i);
        }
        // Projected edge, running in loop order like its curve.
        if (pb.a_flags[i]) {
            const int e = pb.projected_edge(i);
            const int32_t faces[2] = {4, pb.side_face(i)};
            // An end that does not move has no projected vertex, and the edge ends at the source
            // vertex copy.
            const int32_t verts[2] = {pb.b_flags[i] ? pb.v0 + k + pb.j_of[i] : pb.v0 + i,
                                      pb.b_flags[nx] ? pb.v0 + k + pb.j_of[nx] : pb.v0 + nx};
            // The curve slot was filled by create_pproj_end_faces; edge and curve slots lie a
            // constant c0 - e0 apart.
            if (set_prim_slot(items, e, GCO_EDGE, create_edge(EDGE_IDS, e + (pb.c0 - pb.e0), 2, faces, verts)) != 0)
                return report_prim_slot_failure(e);
        }
        // Projector edge from the source vertex to its projection.
        if (pb.b_flags[i]) {
            const int e = pb.projector_edge(i);
            // A projector is the seam between the side face that starts at the vertex and the one
            // that ends there.
            const int32_t faces[2] = {pb.side_face(i), pb.side_face(pb.prev(i))};
            // Source vertex first: the senses +1 and -1 given to projectors in the side faces
            // depend on this direction.
            const int32_t verts[2] = {pb.v0 + i, pb.v0 + k + pb.j_of[i]};
            const double* s = pb.s_point(i);
            const double* q = pb.q_point(i);
            if (set_prim_slot(items, e + (pb.c0 - pb.e0), GCO_STRING,
                              create_string(STRING_OP_SEGMENT, s[0], s[1], s[2], q[0], q[1], q[2], STRING_OP_END)) !=
                    0 ||
                set_prim_slot(items, e, GCO_EDGE, create_edge(EDGE_IDS, e + (pb.c0 - pb.e0), 2, faces, verts)) != 0)
                return report_prim_slot_failure(e);
        }
    }
    return 0;
}

int create_pproj_vertices(proj_build& pb, gco_data* items)
{
    const int k = pb.k;
    for (int i = 0; i < k; ++i) {
        const int pv = pb.prev(i);
        // The edge that leaves the vertex and the one that arrives. In a loop of a single use they
        // are the same edge, listed once for each end.
        std::vector<int32_t> edges = {pb.e0 + i, pb.e0 + pv};
        if (pb.b_flags[i]) {
            // A vertex that moves meets three edges. One that stays also serves as the end of the
            // projected edges of the side faces beside it, so it meets between two and four.
            edges.push_back(pb.projector_edge(i));
        } else {
            if (pb.a_flags[pv]) edges.push_back(pb.projected_edge(pv));
            if (pb.a_flags[i]) edges.push_back(pb.projected_edge(i));
        }
        if (set_prim_slot(items, pb.v0 + i, GCO_VERTEX,
                          create_vertex(VERTEX_EDGES, pb.s_point(i), 0, (int)edges.size(), edges.data())) != 0)
            return report_prim_slot_failure(pb.v0 + i);
        if (!pb.b_flags[i]) continue;
        // Both neighbouring uses have projected edges here, because a moved vertex lifts the
        // curves on both sides off the plane.
        const int32_t pe[3] = {pb.projected_edge(i), pb.projected_edge(pv), pb.projector_edge(i)};
        const int slot = pb.v0 + k + pb.j_of[i];
        if (set_prim_slot(items, slot, GCO_VERTEX, create_vertex(VERTEX_EDGES, pb.q_point(i), 0, 3, pe)) != 0)
            return report_prim_slot_failure(slot);
    }
    return 0;
}

// The uses of the face named by the record (read_source_face) for the projection data.
int projection_data(proj_build& pb)
{
    // Finds for each start vertex S the multiple t of the vector that carries it onto the plane, Q
    // = S + t * p, and derives the flags and the side from it.
    const pproj* rec = pb.rec;
    gco_data* entries = pb.entries;
    const double* p = rec->vector;
    const double* o = rec->matrix;
    double n[3];
    cross_product(rec->matrix + 3, rec->matrix + 6, n);
    const double d = dot3(p, n);
    // Nothing is normalised, so this limit scales with the lengths of the vector and of both plane
    // axes.
    if (std::fabs(d) < .01) {
        print_error_msg("Projection vector and plane are parallel\n");
        return -1;
    }
    for (const proj_use& use : pb.uses) {
        gco_data* ce = &entries[use.curve];
        // Done before the pole tests, through the entry's own pointer, so this changes the source
        // data. The tests below and read_walk_curve see the poles that the record holds
        // afterwards.
        if (ce->header->type == GCO_PCURVE && static_cast<pcurve*>(ce->data)->trim == 1)
            trim_pcurve_to_range(reinterpret_cast<pcurve**>(&ce->data));
    }
    double s = 0.0;
    for (int i = 0; i < pb.k; ++i) {
        const double* sp = static_cast<const vertex*>(entries[pb.start_vertex(i)].data)->org;
        double* S = &pb.points[3 * i];
        double* Q = &pb.points[3 * (pb.k + i)];
        copy3(sp, S);
        // With the plane z = 0, S at z = 6 and p = (0, 0, -2), d is -2 and t = 3, which puts Q at
        // z = 0.
        const double t = -diff_dot3(S, o, n) / d;
        // t counts lengths of the vector, not model units. The vertex then serves as its own
        // projection, but its curve may still leave the plane and need a side face.
        if (std::fabs(t) < .0001) {
            pb.b_flags[i] = 0;
            copy3(S, Q);
            int off = 0;
            // A pole at distance tol corresponds to |t| = .0001, so poles and vertices are judged
            // by the same limit.
            check_curve_in_plane(&entries[pb.uses[i].curve], o, n, .0001 * std::fabs(d), &off);
            pb.a_flags[i] = off;
            continue;
        }
        pb.a_flags[i] = pb.b_flags[i] = 1;
        for (int c = 0; c < 3; ++c) Q[c] = S[c] + t * p[c];
        // s is the t of largest size so far and starts at 0, so the first vertex always passes.
        // Values of 2 and then -1 mean that the face crosses the plane, and no single side would
        // fit.
        if (t * s < 0.0) {
            print_error_msg("Projection direction altered sides - invalid projection\n");
            return -1;
        }
        if (std::fabs(t) > std::fabs(s)) s = t;
    }
    // No start vertex leaves the plane, for instance when the loops lie in it and the surface
    // bulges out, so the point at the middle of the face's uv box decides the side.
    if (std::fabs(s) < .0001) {
        double box[4], pt[3];
        if (get_face_uv_extents(pb.src, box) != 0) return -1;
        const double uv[2] = {0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3])};
        if (eval_gco_surface_points(entries, pb.src->surfid, 1, uv, pt) != 0) return -1;
        s = -diff_dot3(pt, o, n) / d;
    }
    pb.side = s > 0.0 ? 1 : -1;
    return 0;
}

// Reads the record and its face for a build. 0 or -1 with a message.
int start_build(pproj* rec, gco_data* entries, proj_build& pb)
{
    // pb keeps pointers to the record and the entries and does not own them, so both must outlive
    // the build.
    pb.entries = entries;
    pb.rec = rec;
    pb.face_id = rec->option1;
    const gco_data* fe = live_entry(entries, rec->option1, GCO_FACE);
    if (!fe) {
        print_error_msg("Project primitive - unsupported projection entity type %d\n", 0);
        return -1;
    }
    pb.src = static_cast<const face*>(fe->data);
    // A NaN would slip through the later limits, since a comparison such as fabs(d) < .01 is false
    // for it.
    if (!finite_values(rec->vector, 3) || !finite_values(rec->matrix, 9)) {
        print_error_msg("Project primitive - vector or plane not finite\n");
        return -1;
    }
    return read_source_face(pb);
}

void size_build(proj_build& pb)
{
    // Needs the k set by read_source_face. points takes 2k points of three values each.
    const int k = pb.k;
    pb.a_flags.assign((size_t)k, 0);
    pb.b_flags.assign((size_t)k, 0);
    pb.points.assign(6 * (size_t)k, 0.0);
}

}  // namespace

// Sets flag to 1 at the first pole further than tol from the plane through o. n need not have unit
// length, but tol must then be scaled by its length, as projection_data does. For another curve
// type it prints a message, leaves flag at 0 and still returns 0.
int check_curve_in_plane(const gco_data* curve, const double* o, const double* n, double tol, int* flag)
{
    *flag = 0;
    const int type = curve->header->type;
    if (type == GCO_STRING) {
        const string_section& sec = static_cast<const string*>(curve->data)->sections[0];
        for (int i = 0; i < sec.npoints && !*flag; ++i)
            if (std::fabs(diff_dot3(sec.points[i], o, n)) > tol) *flag = 1;
    } else if (type == GCO_PCURVE) {
        const pcurve* c = static_cast<const pcurve*>(curve->data);
        for (int i = 0; i < c->npoints && !*flag; ++i) {
            const double q[3] = {c->origin[0] + c->points[i][0], c->origin[1] + c->points[i][1],
                                 c->origin[2] + c->points[i][2]};
            if (std::fabs(diff_dot3(q, o, n)) > tol) *flag = 1;
        }
    } else {
        print_error_msg("Unsupported face edge curve for project");
        print_error_msg("- type %d\n", type);
    }
    return 0;
}

// Works on a build of its own, so the face is read and checked afresh. The caller provides k
// values for each flag array and 6k for points, and nothing is written to them on failure.
int compute_projection_data(pproj* rec, gco_data* entries, int* a_flags, int* b_flags, double* points, int* side)
{
    proj_build pb;
    if (start_build(rec, entries, pb) != 0) return -1;
    size_build(pb);
    if (projection_data(pb) != 0) return -1;
    for (int i = 0; i < pb.k; ++i) a_flags[i] = pb.a_flags[i], b_flags[i] = pb.b_flags[i];
    for (int i = 0; i < 6 * pb.k; ++i) points[i] = pb.points[i];
    *side = pb.side;
    return 0;
}

// Validates the input, tidies the source, computes the projection data, lays out the slots and
// fills them. The psol entry must have its parameter record, which create_pproj_brep tests. On a
// late failure out_count already holds the size while out_items is still null.
int create_pproj_face_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    pproj* rec = static_cast<pproj*>(static_cast<psol*>(psol_entry.data)->sub);
    proj_build pb;
    // Comes before the tidying steps so that they work on a face whose ids and curves have been
    // checked.
    if (start_build(rec, entries, pb) != 0) return -1;
    const double* p = rec->vector;
    // This and the calls that follow work on the record and the source entries themselves, so they
    // must precede the projection data computed from them.
    tidy_projection_axes(rec, .0001 / units_factor);
    const gco_data& se = entries[pb.src->surfid];
    if (se.header->type == GCO_PSURFACE)
        fix_reentrant_psurface_boundary(static_cast<psurface*>(se.data), p, .05 / units_factor);
    fix_reentrant_edge_curves(entries, pb.src, p, .05 / units_factor);
    straighten_face_boundary(entries, pb.face_id);
    size_build(pb);
    // Reads the face again after tidying, but into arrays sized by the first reading, so the
    // tidying must keep the number of loop entries.
    if (compute_projection_data(rec, entries, pb.a_flags.data(), pb.b_flags.data(), pb.points.data(), &pb.side) != 0)
        return -1;

    const int k = pb.k;
    pb.c_of.assign((size_t)k, 0);
    pb.j_of.assign((size_t)k, 0);
    for (int i = 0; i < k; ++i) {
        // Stored before the flag is added, so the numbering is dense: flags 1, 0, 1 give c_of 0,
        // 1, 1 and a = 2.
        pb.c_of[i] = pb.a;
        pb.j_of[i] = pb.b;
        pb.a += pb.a_flags[i];
        pb.b += pb.b_flags[i];
    }
    // A four-sided face with four side faces has k = a = b = 4, which gives e0 = 13, c0 = 25, v0 =
    // 37 and a count of 45.
    pb.e0 = 2 * pb.a + 5;
    pb.c0 = pb.e0 + k + pb.a + pb.b;
    pb.v0 = pb.c0 + k + pb.a + pb.b;
    const int count = 3 * k + 4 * pb.a + 3 * pb.b + 5;
    *out_count = count;
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    std::vector<int32_t> faces((size_t)pb.a + 2);
    // Faces take the even slots 2, 4, .., 2a + 4: the two end faces, then the side faces.
    for (int i = 0; i < pb.a + 2; ++i) faces[i] = 2 * i + 2;
    if (set_prim_solid_slot(items, psol_entry.he_id, pb.a + 2, faces.data()) != 0) {
        release_prim_entity_array(items, count);
        return report_prim_slot_failure(0);
    }
    // Side faces go first because they bring in the end faces and the projected curves, whose
    // slots the edges refer to.
    if (create_pproj_side_faces(pb, items) != 0 || create_pproj_edges(pb, items) != 0 ||
        create_pproj_vertices(pb, items) != 0) {
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_items = items;
    return 0;
}

int create_pproj_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    // The record is tested here because create_pproj_face_brep reads it without a test.
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const pproj* rec = ps ? static_cast<const pproj*>(ps->sub) : nullptr;
    if (!rec) {
        print_error_msg("Project primitive - unsupported projection entity type %d\n", 0);
        return -1;
    }
    // Looked up with type 0, which accepts any type, so that the message can name what was found;
    // a dead or empty entry is reported as type 0.
    const gco_data* pe = live_entry(entries, rec->option1, 0);
    const int type = pe ? pe->header->type : 0;
    if (type == GCO_FACE) return create_pproj_face_brep(psol_entry, entries, out_items, out_count);
    if (type == GCO_PSURFACE) {
        print_error_msg("Project primitive - surface not yet supported\n");
        return -1;
    }
    print_error_msg("Project primitive - unsupported projection entity type %d\n", type);
    return -1;
}
