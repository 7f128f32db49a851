// Identical psurface pairs and the psurface solver's target builders.
#include "brep/fitting/psurface_type10_pairs.h"

#include "brep/fitting/curve_refit.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/psurface_side_targets.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Null covers a missing table, a negative id, an entry without header and a different type. There
// is no upper bound check, and T has to be the record struct that belongs to type, because the
// cast is unchecked.
template <class T> T* ptp_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

} // namespace

// Both vertices are inverted to surface parameters; the held parameter picks the iso line and the
// running one gives the trim range. The output arguments are written only on success, so on -1 the
// caller has nothing to free.
int get_psurf_iso_edge_curve(gco_data* gco, int psurf_id, int direction, int v0, int v1, vertex_data* vertices,
                             int* curve_type, void** curve)
{
    psurface* s = ptp_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    const double* pa = vertex_table_org(gco, vertices, v0);
    const double* pb = vertex_table_org(gco, vertices, v1);
    if (!s || !pa || !pb || (direction != 1 && direction != 2)) return -1;
    double res[9], a[2] = {0, 0}, b[2] = {0, 0};
    if (invert_point_on_psurface(pa, s, 1e-9, 0, 0, res, a) != 0 || invert_point_on_psurface(pb, s, 1e-9, 0, 0, res, b) != 0)
        return -1;
    // Direction 1 gives held 0 (u) and runs 1 (v); direction 2 the reverse.
    const int held = direction - 1, runs = 1 - held;
    // Held values .300 and .304 pass and the line is taken at their mean, .302. Values 0 and 1, as
    // two vertices on the seam of a closed surface may give, are refused.
    if (std::fabs(a[held] - b[held]) > .01) return -1;
    int kind = 0;
    void* rec = nullptr;
    if (get_surface_iso_curve(gco, psurf_id, direction, (a[held] + b[held]) / 2, 0, &kind, &rec) != 0 || !rec) return -1;
    // Callers are promised a pcurve, so any other kind is freed here under its own type and
    // reported as a failure.
    if (kind != GCO_PCURVE) {
        free_curve_by_type(&rec, kind);
        return -1;
    }
    pcurve* pc = (pcurve*)rec;
    pc->trim = 1;
    // The extents are sorted to give an ascending range whichever vertex comes first. The curve
    // therefore follows the surface parameter and does not necessarily run from v0 to v1.
    pc->extents[0] = std::fmin(a[runs], b[runs]);
    pc->extents[1] = std::fmax(a[runs], b[runs]);
    if (trim_pcurve_to_range(&pc) != 0) {
        free_pcurve(&pc);
        return -1;
    }
    *curve_type = GCO_PCURVE;
    *curve = pc;
    return 0;
}

// Control points are stored relative to the origin, so each is made absolute with the old origin,
// projected, and stored again relative to the projected origin. With the plane z = 0, origin
// (0,0,2) and stored point (1,0,1), the absolute point (1,0,3) drops to (1,0,0), the origin
// becomes (0,0,0) and (1,0,0) is stored.
int project_pcurve_onto_plane(pcurve* pc, const plane* pl)
{
    double n[3];
    if (!pc || !pl || unit_cross_product(pl->uvec, pl->vvec, n, 1e-7) != 0) return -1;
    double old_origin[3];
    // The old origin has to be kept: the loop below still needs it after pc->origin has been
    // overwritten.
    copy3(pc->origin, old_origin);
    const double shift = diff_dot3(old_origin, pl->org, n);
    for (int k = 0; k < 3; k++) pc->origin[k] = old_origin[k] - n[k] * shift;
    for (int i = 0; i < pc->npoints; i++) {
        double* p = pc->points[i];
        double abs_p[3];
        for (int k = 0; k < 3; k++) abs_p[k] = p[k] + old_origin[k];
        const double d = diff_dot3(abs_p, pl->org, n);
        for (int k = 0; k < 3; k++) p[k] = abs_p[k] - n[k] * d - pc->origin[k];
    }
    // The control points have changed, so the auxiliary data kept with the old shape is dropped.
    if (pc->aux) free_pcurve_aux(&pc->aux);
    return 0;
}

namespace {

// Prints only. A negative c2 means the vertex is held by the single curve c. It must be called
// before the new position is copied over the old one, or the printed shift would be zero.
void ptp_trace_shift(int vertex_id, int c, const double* from, const double* to, int c2 = -1)
{
    if (!fix_solid_trace) return;
    if (c2 < 0) print_debug_msg("psurf type10 vertex %d constrained to %d\n", vertex_id, c);
    else print_debug_msg("psurf type10 vertex %d constrained to %d and %d\n", vertex_id, c, c2);
    print_debug_msg("psurf type10 vertex %d shift ", vertex_id);
    for (int k = 0; k < 3; k++) print_debug_msg(" %-.8f", to[k] - from[k]);
    print_debug_msg(" \n");
}

} // namespace

// Works in two passes. The first inverts and classifies both vertices without changing anything,
// so a failure there leaves the model as it was; the second moves them and records the
// constraints. The edge curve is replaced last. A failure in the second pass can leave a vertex
// already moved while the old curve stays.
int fix_psurf_type10_vertices(gco_data* gco, int s_id, int edge_index, int d, double c, edge_data* edges,
                              vertex_data* vertices)
{
    const edge_data& ed = edges[edge_index];
    const edge* er = ptp_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er || (d != 1 && d != 2)) return -1;
    const int curve = er->curvid;
    int kind = 0;
    void* iso = nullptr;
    if (get_surface_iso_curve(gco, s_id, d, c, 0, &kind, &iso) != 0 || !iso) return -1;
    const int held = d - 1, other = 1 - held;
    double uv[2][2] = {}, other_param[2] = {0, 0};
    int cls[2] = {0, 0};
    for (int j = 0; j < 2; j++) {
        const int vi = ed.vert_index[j];
        const double* p = vertex_table_org(gco, vertices, vi);
        double res[9];
        if (!p || invert_point_on_gco_surface(p, gco, s_id, 1e-10, 0, 0, res, uv[j]) != 0) {
            free_curve_by_type(&iso, kind);
            return -1;
        }
        other_param[j] = uv[j][other];
        // On a closed surface a vertex on the seam may invert to the other end of the range, say 1
        // when c is 0. If the surface at c passes within 1e-4 of the inverted point, the
        // derivatives are taken there instead. Only entries 3 to 8 are replaced; the point itself
        // stays.
        if (std::fabs(uv[j][held] - c) > .01) {
            double at[2] = {uv[j][0], uv[j][1]}, pd[9];
            at[held] = c;
            if (eval_surface_point_derivs(gco, s_id, 1, at, pd) == 0 && dist3(pd, res) < 1e-4)
                for (int k = 3; k < 9; k++) res[k] = pd[k];
        }
        const vertex_data& vd = vertices[vi];
        if (vd.ctype == 1) {
            // Unclassifiable fixing curves leave the vertex where it is (class 2).
            cls[j] = 2;
            double foot[3], t = 0, dist = 0, tv[6];
            if (invert_point_on_gco_curve(gco, vd.fix_ref1, p, foot, &t, &dist) == 0 &&
                eval_gco_curve_derivs(gco, vd.fix_ref1, 1, &t, 0, tv) == 0) {
                // The derivative along the iso line is the one of the parameter that runs: the v
                // derivative (res + 6) when u is held, the u derivative (res + 3) when v is held.
                const double* D = d == 1 ? res + 6 : res + 3;
                const double* T = tv + 3;
                const double dd = dot3(D, D), tt = dot3(T, T);
                if (dd > 1e-8 && tt > 1e-9 && dot3(T, D) / std::sqrt(dd * tt) > .1) cls[j] = 1;
            }
        } else {
            cls[j] = vd.ctype == 2 ? 2 : 0;
        }
    }
    // A failed evaluation does not stop the loop, so the other vertex is still treated, but the
    // flag later keeps the edge curve from being replaced.
    bool failed = false;
    for (int j = 0; j < 2; j++) {
        vertex_data& vd = vertices[ed.vert_index[j]];
        double* p = vertex_table_org(gco, vertices, ed.vert_index[j]);
        // The held parameter is set to exactly c, so both ends are evaluated on the same iso line;
        // the running parameter keeps its inverted value.
        uv[j][held] = c;
        if (cls[j] == 1) {
            gco_data& fe = gco[vd.fix_ref1];
            double q[3], param = 0;
            // The solve works on the copy q, so a failure leaves this vertex where it was.
            copy3(p, q);
            if (move_vertex_onto_surface_curve(fe.data, fe.header->type, gco, s_id, d, uv[j], q, 1e-10, &param) != 0) {
                free_curve_by_type(&iso, kind);
                return -1;
            }
            ptp_trace_shift(vd.vertex_id, vd.fix_ref1, p, q, curve);
            copy3(q, p);
            vd.ctype = 3;
            // The vertex is now held by two curves: fix_ref1 stays the curve it was slid along,
            // and fix_ref2 is this edge's curve with j telling which end of the edge it is.
            vd.fix_ref2 = curve;
            vd.fix_end2 = j;
            continue;
        }
        double q[3];
        if (eval_gco_surface_points(gco, s_id, 1, uv[j], q) != 0) {
            failed = true;
            continue;
        }
        // A class 0 vertex takes the evaluated point and becomes held by this edge's curve alone.
        // A class 2 vertex is not moved; its distance from the iso line is only traced.
        if (cls[j] == 0) {
            ptp_trace_shift(vd.vertex_id, curve, p, q);
            copy3(q, p);
            vd.ctype = 1;
            vd.fix_ref1 = curve;
            vd.fix_end1 = j;
        } else {
            if (fix_solid_trace) {
                if (std::fabs(q[0] - p[0]) > 1e-9 || std::fabs(q[1] - p[1]) > 1e-9 || std::fabs(q[2] - p[2]) > 1e-9)
                    print_debug_msg("psurf type10 fixed vertex %d error %.10f %.10f %.10f\n", vd.vertex_id, q[0] - p[0],
                                    q[1] - p[1], q[2] - p[2]);
                else
                    print_debug_msg("psurf type10 fixed vertex %d on curves %d, %d\n", vd.vertex_id, vd.fix_ref1, curve);
            }
            // Class 2 comes from ctype 1 or 2. Only the former still has its second reference free
            // to take this curve; with ctype 2 the existing references are kept.
            if (vd.ctype < 2) {
                vd.ctype = 3;
                vd.fix_ref2 = curve;
                vd.fix_end2 = j;
            }
        }
    }
    // Checked before anything is freed. Until the entry takes it over, iso belongs to this
    // function and has to be released on every failing return.
    const int old_type = gco[curve].header ? gco[curve].header->type : 0;
    if (failed || (old_type != GCO_CONIC && old_type != GCO_STRING && old_type != GCO_PCURVE)) {
        free_curve_by_type(&iso, kind);
        return -1;
    }
    if (fix_solid_trace) print_debug_msg("psurf type10 curve %d fix\n", curve);
    // The iso curve follows the increasing running parameter. When vertex 0 has the larger value,
    // for example .8 against .2, it is reversed so that it still starts at the edge's first
    // vertex.
    if (other_param[0] > other_param[1]) {
        if (kind == GCO_CONIC) reverse_conic((conic**)&iso);
        else if (kind == GCO_STRING) reverse_string_points((string**)&iso);
        else if (kind == GCO_PCURVE) reverse_pcurve((pcurve**)&iso);
    }
    // The old record is freed while the header still names its type. The entry keeps its index, so
    // the edge's curvid stays valid.
    free_entity_data(gco, curve);
    gco[curve].data = iso;
    gco[curve].header->type = (int8_t)kind;
    return 0;
}

namespace {

// Makes sure face face_id has its uv curves and reads its parameter box. 0 or -1.
int ptp_face_box(gco_data* gco, int face_id, double* box)
{
    face* f = ptp_record<face>(gco, face_id, GCO_FACE);
    if (!f) return -1;
    bool any = false;
    int total = 0;
    for (int dmn = 0; dmn < f->ndom; dmn++) total += f->nedges[dmn];
    // A single non-null entry counts as having uv curves; the list is built only when it is
    // missing or entirely empty.
    for (int i = 0; i < total && f->curvelist; i++) any = any || f->curvelist[i];
    if (!any && make_face_curvelist(gco, face_id) != 0) return -1;
    return get_face_uv_extents(f, box);
}

// The split of identical psurfaces s (face fs) and n (face fn) along direction (1 u, 2 v):
// the boundary edge's vertices fixed at the minimum, the interior edge's at the split value,
// each surface trimmed to its face's share of the range and opened in that direction. 0 or -1.
int ptp_split(gco_data* gco, int s_id, int n_id, int fs, int fn, int direction, int boundary_edge, int interior_edge,
              edge_data* edges, vertex_data* vertices)
{
    double bs[4], bn[4];
    if (ptp_face_box(gco, fs, bs) != 0 || ptp_face_box(gco, fn, bn) != 0) return -1;
    psurface* s = (psurface*)gco[s_id].data;
    int uc = 0, vc = 0;
    double box[4];
    get_psurface_closed_condition(s, &uc, &vc, box);
    // Boxes are ordered u min, v min, u max, v max, so u uses entries 0 and 2 and v uses 1 and 3.
    const int lo = direction == 1 ? 0 : 1, hi = lo + 2;
    // The split is the upper end of whichever face starts lower. With u ranges 0 to .5 for fs and
    // .5 to 1 for fn, s is the lower half and the split is .5.
    const bool s_first = bs[lo] <= bn[lo];
    double split = s_first ? bs[hi] : bn[hi];
    const int n = direction == 1 ? s->ncols : s->nrows, deg = direction == 1 ? s->degree_u : s->degree_v;
    const double* k = direction == 1 ? s->uknots : s->vknots;
    if (k) {
        // A split close to a knot is moved onto it, since cutting just beside one would leave a
        // very short knot span. With k[0] = 0 and k[n - 1] = 1, a split of .5004 snaps to a knot
        // at .5; the first knot in reach wins.
        const double near = .001 * (k[n - 1] - k[0]);
        for (int i = deg; i <= n - 1; i++)
            if (std::fabs(k[i] - split) <= near) {
                split = k[i];
                break;
            }
    }
    // Both edges are fixed before the trims, while s still covers the whole range and can be
    // evaluated at the minimum as well as at the split. Their results are not passed on.
    fix_psurf_type10_vertices(gco, s_id, boundary_edge, direction, box[lo], edges, vertices);
    fix_psurf_type10_vertices(gco, s_id, interior_edge, direction, split, edges, vertices);
    const int low_surf = s_first ? s_id : n_id, high_surf = s_first ? n_id : s_id;
    auto trim = direction == 1 ? trim_gco_surface_u_range_keep_poles : trim_gco_surface_v_range_keep_poles;
    trim(gco, low_surf, box[lo], split);
    trim(gco, high_surf, split, box[hi]);
    // The records are read again from their entries after trimming instead of reusing s. Each half
    // now covers part of the range, so its closed flag in the split direction is cleared.
    for (int id : {s_id, n_id}) {
        psurface* p = ptp_record<psurface>(gco, id, GCO_PSURFACE);
        if (!p) continue;
        if (direction == 1) p->uclosed = 0;
        else p->vclosed = 0;
    }
    return 0;
}

} // namespace

int fix_psurf_type10_constraint(gco_data* gco, int set_index, face_constraint_set* sets, face_data* faces,
                                edge_data* edges, vertex_data* vertices, double tol)
{
    const face_constraint_set& set = sets[set_index];
    // Only the set with one before entry is accepted, and its partner must have none, so a pair is
    // handled from one of its two sets. The constraint's face_id indexes sets and faces; it is not
    // a gco id.
    if (set.nbefore != 1 || set.nconstraint != 1 || set.constraints[0].type != CONSTRAINT_FILLET) return -1;
    const int nb = set.constraints[0].face_id;
    if (nb < 0) return -1;
    const face_constraint_set& nset = sets[nb];
    if (nset.nbefore != 0 || nset.nconstraint != 1 || nset.constraints[0].type != CONSTRAINT_FILLET) return -1;
    const int s_id = set.surf_gco_id, n_id = nset.surf_gco_id;
    psurface* s = ptp_record<psurface>(gco, s_id, GCO_PSURFACE);
    if (!s) return -1;
    const face_data& f = faces[set_index];
    int shared[2] = {-1, -1}, forms[2] = {0, 0}, nshared = 0;
    for (int i = 0; i < f.nedges; i++) {
        const int ei = f.edge_index[i];
        if (ei < 0) continue;
        const edge_data& ed = edges[ei];
        const int other = ed.surf_id[0] == s_id ? ed.surf_id[1] : ed.surf_id[0];
        int form = -1;
        if (other == s_id) form = ed.form[0];
        else if (other == n_id) form = ed.form[1];
        // Edges towards any other surface leave form at -1 and are passed over.
        if (form < 0) continue;
        if (nshared == 2) return -1;
        shared[nshared] = ei;
        forms[nshared++] = form;
    }
    int uc = 0, vc = 0;
    double box[4];
    get_psurface_closed_condition(s, &uc, &vc, box);
    const int fs = f.face_id, fn = faces[nb].face_id;
    if (nshared == 2) {
        const int f1 = forms[0], f2 = forms[1];
        if ((uc && (f1 == 1 || f1 == 2) && f2 == 5) || ((f2 == 1 || f2 == 2) && f1 == 5)) {
            // The split expects the boundary edge before the interior one, whatever their order in
            // the face. Forms 5 and 2 pass shared[1] as boundary and shared[0] as interior edge.
            const bool first_boundary = f1 == 1 || f1 == 2;
            return ptp_split(gco, s_id, n_id, fs, fn, 1, shared[first_boundary ? 0 : 1], shared[first_boundary ? 1 : 0],
                             edges, vertices);
        }
        if ((vc && (f1 == 3 || f1 == 4) && f2 == 6) || ((f2 == 3 || f2 == 4) && f1 == 6)) {
            const bool first_boundary = f1 == 3 || f1 == 4;
            return ptp_split(gco, s_id, n_id, fs, fn, 2, shared[first_boundary ? 0 : 1], shared[first_boundary ? 1 : 0],
                             edges, vertices);
        }
        // Two shared edges in any other combination of forms leave everything unchanged and still
        // count as success.
        return 0;
    }
    if (nshared == 1) {
        const int form = forms[0];
        const edge_data& ed = edges[shared[0]];
        int d = 0;
        double value = 0;
        // A side form takes its value from the surface's parameter box, an interior iso line (5 or
        // 6) from the value stored with the edge. This road makes the edge exact but does not trim
        // either surface.
        switch (form) {
        case 1: d = 1; value = box[0]; break;
        case 2: d = 1; value = box[2]; break;
        case 3: d = 2; value = box[1]; break;
        case 4: d = 2; value = box[3]; break;
        case 5: d = 1; value = ed.iso_value[0]; break;
        case 6: d = 2; value = ed.iso_value[0]; break;
        default: break;
        }
        if (d != 0) {
            if (fix_psurf_type10_vertices(gco, s_id, shared[0], d, value, edges, vertices) != 0 && fix_solid_trace)
                print_debug_msg("Error - processing unfinished option for psurf type10\n");
        } else if (form == 0) {
            const edge* er = ptp_record<edge>(gco, ed.edge_id, GCO_EDGE);
            pcurve* fitted = nullptr;
            // Form 0 has no iso line to use, so the edge's curve is refitted as a pcurve with s_id
            // as its surface. The old record is the fit's input and may be freed only after the
            // fit has succeeded.
            const int r = er ? refit_curve_as_pcurve(gco, er->curvid, 3, 1, s_id, -1, tol, &fitted) : -1;
            if (r == 0 && fitted) {
                free_entity_data(gco, er->curvid);
                gco[er->curvid].data = fitted;
                gco[er->curvid].header->type = GCO_PCURVE;
            } else {
                if (fitted) free_pcurve(&fitted);
                if (fix_solid_trace) print_debug_msg("Error - processing unfinished option for psurf type10\n");
            }
        }
    }
    return 0;
}
