// Type-2 edge fixes along boundary sides meeting planes.
#include "brep/fitting/edge_type2_fixes.h"

#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/edge_type_fixes.h"
#include "brep/fitting/massage_fit.h"
#include "brep/fitting/psurface_boundary_fit.h"
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Fetches a record only when the id is not negative, the entry has a header and the stored type
// matches, so callers can test the returned pointer alone before using it. The id must lie inside
// the table, because just negative ids are turned away here.
template <class T> T* et2_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

int et2_type(gco_data* gco, int id) { return gco && id >= 0 && gco[id].header ? gco[id].header->type : 0; }

// Unit normal of a plane from its u and v directions. 0 or -1.
int et2_plane_normal(const plane* pl, double tol, double* n) { return unit_cross_product(pl->uvec, pl->vvec, n, tol); }

// Corner codes of the first and last end of the boundary line of side form.
void et2_side_corners(int form, int* first, int* last)
{
    // Indexed directly by form, so form must be 1 to 4; row 0 is a filler. The codes run with the
    // side's own parameter, not with the edge: form 2 (umax) gives 2 at the low v end and 4 at the
    // high v end.
    static const int codes[5][2] = {{0, 0}, {1, 3}, {2, 4}, {1, 2}, {3, 4}};
    *first = codes[form][0];
    *last = codes[form][1];
}

// Corner code of table vertex index on surface surf, 0 when not listed.
int et2_corner_code(const vertex_data* vertices, int index, int surf)
{
    // A negative index means this end has no entry in the vertex table. The 0 it yields matches no
    // side end, because the codes in et2_side_corners run from 1 to 4.
    if (index < 0) return 0;
    const vertex_data& v = vertices[index];
    for (int i = 0; i < v.nsurf; i++)
        if (v.surf_ids[i] == surf) return v.surf_codes[i];
    return 0;
}

} // namespace

int edge_spans_boundary_side(gco_data* gco, int surf, int form, edge_data ed, int* flags)
{
    // Cleared before the first possible return, so a failing call leaves both flags at 0.
    flags[0] = flags[1] = 0;
    const edge* er = et2_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    double box[4];
    bool have = false;
    // The box of a face of this edge lying on surf is preferred, as the side may be trimmed
    // shorter there than on the surface. The whole surface range serves when neither face gives
    // one.
    for (int k = 0; k < 2 && !have; k++) {
        const face* f = et2_record<face>(gco, er->faceid[k], GCO_FACE);
        if (f && f->surfid == surf) have = get_face_uv_extents(f, box) == 0;
    }
    if (!have) get_surface_param_range(gco, surf, box);
    // Expresses a fixed 1e-4 in model units: a units_factor of .001 gives .1. Without a positive
    // factor 1e-4 is used as it is, which also avoids a division by zero.
    const double tol = units_factor > 0 ? 1e-4 / units_factor : 1e-4;
    double along[2];
    for (int k = 0; k < 2; k++) {
        const vertex* v = et2_record<vertex>(gco, er->vertid[k], GCO_VERTEX);
        double r[9], uv[2] = {0, 0};
        if (!v || invert_point_on_gco_surface(v->org, gco, surf, tol, 0, 0, r, uv) != 0) return -1;
        // Forms 3 and 4 hold v constant, so position along them is u; forms 1 and 2 hold u
        // constant and are measured in v. The box limits below are picked by the same rule.
        along[k] = form >= 3 ? uv[0] : uv[1];
    }
    const double lo = form >= 3 ? box[0] : box[1], hi = form >= 3 ? box[2] : box[3];
    const double a = std::fmin(along[0], along[1]), b = std::fmax(along[0], along[1]);
    // The difference is absolute, so a vertex slightly outside the range counts too. With a range
    // of 0 to 10, a lower end at .05 sets the flag and one at .2 does not.
    if (std::fabs(a - lo) < .01 * (hi - lo)) flags[0] = 1;
    if (std::fabs(b - hi) < .01 * (hi - lo)) flags[1] = 1;
    return 0;
}

int fix_edge_type2_plane_psurf(gco_data* gco, edge_data ed, vertex_data* vertices, int plane_id, int psurf_id,
                               int form)
{
    const plane* pl = et2_record<plane>(gco, plane_id, GCO_PLANE);
    psurface* s = et2_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    const edge* er = et2_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!pl || !s || !er || form < 1 || form > 4 || s->ncols < 2 || s->nrows < 2) return -1;
    double n[3];
    if (et2_plane_normal(pl, 1e-6, n) != 0) return -1;
    // The boundary line (count points) and its partner line next to it.
    const bool column = form <= 2;
    const int count = column ? s->nrows : s->ncols;
    const int line = form == 1 || form == 3 ? 0 : (column ? s->ncols - 1 : s->nrows - 1);
    const int partner = line == 0 ? 1 : line - 1;
    auto at = [&](int ln, int i) -> double* { return column ? s->rows[i][ln] : s->rows[ln][i]; };
    // Ends held by corner vertices.
    int first_code = 0, last_code = 0;
    et2_side_corners(form, &first_code, &last_code);
    // Slot 0 is the low-parameter end of the side and slot 1 the high end. Matching by corner code
    // makes this independent of the edge's direction. A vertex that is not at a corner of this
    // side fills neither slot, and that end is then found by intersection like the inner points.
    const double* end_pos[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        const int vi = ed.vert_index[k];
        const int code = et2_corner_code(vertices, vi, psurf_id);
        const vertex* v = vi >= 0 ? et2_record<vertex>(gco, vertices[vi].vertex_id, GCO_VERTEX) : nullptr;
        if (!v) continue;
        if (code == first_code) end_pos[0] = v->org;
        if (code == last_code) end_pos[1] = v->org;
    }
    // New positions are collected here first and written in a second loop, so a line that fails to
    // cross the plane part way along cannot leave the net half moved.
    std::vector<double> moved((size_t)count * 3);
    for (int i = 0; i < count; i++) {
        if ((i == 0 && end_pos[0]) || (i == count - 1 && end_pos[1])) continue;
        double p[3], q[3], d[3];
        // Net points are stored relative to the surface origin while the plane is absolute, so the
        // origin is added before the intersection and taken off again when the result is stored.
        offset_point(at(line, i), s->origin, p);
        offset_point(at(partner, i), s->origin, q);
        // The direction from the boundary point to its partner makes each point slide along the
        // net's own crosswise leg, extending or shortening it without turning it.
        subtract_points(q, p, d);
        if (intersect_line_with_plane(p, d, pl->org, n, &moved[3 * (size_t)i]) != 0) return -1;
    }
    for (int i = 0; i < count; i++) {
        double* q = at(line, i);
        const double* target = (i == 0 && end_pos[0]) ? end_pos[0] : (i == count - 1 && end_pos[1]) ? end_pos[1]
                                                                                                     : &moved[3 * (size_t)i];
        for (int k = 0; k < 3; k++) q[k] = target[k] - s->origin[k];
    }
    // Done after the points change and before the iso curve is taken from the surface, so that no
    // aux belonging to the old net outlives the move.
    if (s->aux) free_psurface_aux(&s->aux);
    return replace_edge_curve_by_psurf_boundary(gco, psurf_id, form, ed);
}

int replace_edge_curve_by_psurf_boundary(gco_data* gco, int psurf_id, int form, edge_data ed)
{
    const psurface* s = et2_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    const edge* er = et2_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!s || !er || form < 1 || form > 4) return -1;
    const int curve = er->curvid;
    const double params[2] = {.3, .7};
    double samples[6];
    // A failed evaluation is kept in result, which skips the inversions below so that the unset
    // samples are not read, and leads to the shared exit that frees the iso curve.
    int result = eval_gco_curve(gco, curve, 2, params, 1, samples);
    // The iso curve is made before the old curve is given up, so that the edge never lacks a
    // valid curve; on any failure the old curve stays.
    pcurve* iso = nullptr;
    const double value = form == 1 || form == 3 ? 0.0 : 1.0;
    if (get_psurface_iso_curve(s, form <= 2 ? 1 : 2, value, 1, &iso) != 0 || !iso) return -1;
    double foot[3], t1 = 0, t2 = 0, d = 0;
    if (result == 0) {
        result += invert_point_on_pcurve(iso, samples, foot, &t1, &d);
        result += invert_point_on_pcurve(iso, samples + 3, foot, &t2, &d);
    }
    if (result != 0) {
        free_pcurve(&iso);
        return result;
    }
    // The samples were taken in ascending order on the old curve, so their feet must ascend on the
    // new one as well. Feet at .7 and then .3 show that the iso curve runs the other way.
    if (t1 > t2) reverse_pcurve(&iso);
    // The new curve goes into the same table entry, so the edge's curve id stays valid. The record
    // holds iso from here on, and it must not be freed in this function.
    replace_curve_record(&gco[curve], GCO_PCURVE, iso);
    return 0;
}

int move_psurf_boundary_to_plane(gco_data* gco, int psurf_id, int form, int plane_id, edge_data ed)
{
    psurface* s = et2_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    const plane* pl = et2_record<plane>(gco, plane_id, GCO_PLANE);
    const edge* er = et2_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!s || !pl || !er || form < 1 || form > 4 || s->ncols < 2 || s->nrows < 2) return -1;
    double n[3];
    if (et2_plane_normal(pl, 1e-5, n) != 0) return -1;
    const bool column = form <= 2;
    double along[2];
    for (int k = 0; k < 2; k++) {
        const vertex* v = et2_record<vertex>(gco, er->vertid[k], GCO_VERTEX);
        double r[9], uv[2] = {0, 0};
        if (!v || invert_point_on_psurface(v->org, s, 1e-5, 0, 0, r, uv) != 0) return -1;
        along[k] = column ? uv[1] : uv[0];
    }
    // Limits how far a point may travel: curve gaps of .01 and .03 with a surface gap of .02 give
    // .06.
    const double clamp = 2.0 * std::fmax(std::fmax(ed.curve_gap[0], ed.curve_gap[1]), ed.surf_gap);
    const int count = column ? s->nrows : s->ncols, d = column ? s->degree_v : s->degree_u;
    const double* k = column ? s->vknots : s->uknots;
    // With no measured gap there is nothing to close, so the net is left alone and only the edge
    // curve is renewed. Missing knots are a failure, since the part covered by the edge cannot be
    // located.
    if (!k || clamp <= 0.0) return k ? replace_edge_curve_by_psurf_boundary(gco, psurf_id, form, ed) : -1;
    // The stored vector has count + d - 1 knots. With 6 points of degree 3 that is indices 0 to 7:
    // 0 to 2 hold the start, 3 and 4 are interior, and 5 to 7 hold the end.
    const double first = k[0], last = k[count + d - 2], range = last - first;
    const double m1 = std::fmin(along[0], along[1]), m2 = std::fmax(along[0], along[1]);
    // First interior knot index (d .. count - 2 of the stored vector) whose knot exceeds value;
    // count when none does.
    auto first_above = [&](double value) {
        for (int i = d; i <= count - 2; i++)
            if (k[i] > value) return i;
        return count;
    };
    // Scale of each point of the line: 0 stays, 1 moves fully, between: tapered.
    std::vector<double> scale((size_t)count, 0.0);
    const bool at_start = std::fabs(along[0] - first) < .05 * range || std::fabs(along[1] - first) < .05 * range;
    const bool at_end = std::fabs(along[0] - last) < .05 * range || std::fabs(along[1] - last) < .05 * range;
    // An edge covering more than nine tenths of the side moves the whole line, so this test has to
    // come before those for the single ends.
    if (std::fabs(along[0] - along[1]) > .9 * range) {
        for (double& f : scale) f = 1.0;
    } else if (at_start) {
        const int g = first_above(m2);
        // With no interior knot beyond the edge the taper has no span: E = 1, no scaling.
        double e = 1.0;
        if (g < count) e = k[g] - k[g - 1] > 0.0 ? (m2 - k[g - 1]) / (k[g] - k[g - 1]) : .5;
        // Example with degree 3, 6 points, interior knots 1/3 and 2/3 and an edge from 0 to .5: g
        // is 4 and e is .5, so points 0 to 3 get 1, 1, .833 and .667, and points 4 and 5 stay.
        for (int j = 0; j < g; j++) scale[j] = j > g - d - 1 ? (1 - e) * (g - j) / d + e : 1.0;
    } else if (at_end) {
        const int i = first_above(m1);
        int j0 = 0;
        double e = 1.0;
        if (i < count) {
            j0 = std::max(0, i - d);
            e = k[i] - k[i - 1] > 0.0 ? (k[i] - m1) / (k[i] - k[i - 1]) : .5;
        }
        // Mirror image of the start case. With the same knots and an edge from .5 to 1, i is 4, j0
        // is 1 and e is .5: point 0 stays, points 1 to 3 get .667, .833 and 1, and the rest move
        // fully.
        for (int j = j0; j < count; j++) scale[j] = j < j0 + d ? (j + 1 - j0) * (1 - e) / d + e : 1.0;
    } else {
        const int g = first_above(m2), i = first_above(m1);
        const int j0 = i < count ? std::max(0, i - d) : 0;
        for (int j = j0; j < g; j++) scale[j] = 1.0;
    }
    const int line = form == 1 || form == 3 ? 0 : (column ? s->ncols - 1 : s->nrows - 1);
    const int partner = line == 0 ? 1 : line - 1;
    // With 4 or more lines each side has an inner partner of its own. With 3 both sides would
    // share the middle line, and with 2 the partner is the opposite boundary, which must not be
    // dragged along.
    const bool partners = (column ? s->ncols : s->nrows) >= 4;
    auto at = [&](int ln, int i) -> double* { return column ? s->rows[i][ln] : s->rows[ln][i]; };
    // Takes a point relative to the surface origin. The result is a true length, positive on the
    // side the normal points to, because n is a unit vector.
    auto signed_distance = [&](const double* q) {
        double a[3], rel[3];
        offset_point(q, s->origin, a);
        subtract_points(a, pl->org, rel);
        return dot3(rel, n);
    };
    for (int j = 0; j < count; j++) {
        if (scale[j] == 0.0) continue;
        double* p = at(line, j);
        // The clamp is applied before the scale: a point .5 from the plane with a clamp of .06 and
        // a scale of .5 moves .03. A point beyond the clamp therefore moves towards the plane
        // without reaching it.
        const double dist = std::fmax(-clamp, std::fmin(clamp, signed_distance(p))) * scale[j];
        for (int c = 0; c < 3; c++) p[c] -= dist * n[c];
        if (!partners) continue;
        double* q = at(partner, j);
        const double u = signed_distance(q);
        // A partner about as near as the boundary move goes onto the plane, one at middle distance
        // follows by the same amount, and a far one stays. For a move of .1, partner distances of
        // .12, .3 and .6 give shifts of .12, .1 and 0.
        const double shift = std::fabs(u) < 1.25 * std::fabs(dist) ? u : (std::fabs(u) < 5 * std::fabs(dist) ? dist : 0.0);
        for (int c = 0; c < 3; c++) q[c] -= shift * n[c];
    }
    if (s->aux) free_psurface_aux(&s->aux);
    return replace_edge_curve_by_psurf_boundary(gco, psurf_id, form, ed);
}

int fix_edge_type2_plane_srev(gco_data* gco, edge_data ed, vertex_data* vertices, int, int, int, double tol)
{
    return recalc_plane_srev_edge_conic(gco, tol, ed, vertices);
}

int fix_edge_type2_plane_tcyl(gco_data* gco, edge_data ed, vertex_data* vertices, int plane_id, int tcyl_id, int form,
                              double tol)
{
    const plane* pl = et2_record<plane>(gco, plane_id, GCO_PLANE);
    const tcylinder* tc = et2_record<tcylinder>(gco, tcyl_id, GCO_TCYLINDER);
    const edge* er = et2_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!pl || !tc || !er) return -1;
    double n[3], dir[3], s0 = 0, s1 = 0;
    if (et2_plane_normal(pl, tol, n) != 0 || get_tcylinder_direction(tc, dir, &s0, &s1) != 0) return -1;
    // The sweep direction lies almost in the plane, so the section is a ruling and no conic
    // exists. The edge must then run at constant u (forms 1, 2 and 5) and already be a string,
    // since just its ends are adjusted.
    if (std::fabs(dot3(dir, n)) < .001) {
        if ((form != 1 && form != 2 && form != 5) || et2_type(gco, er->curvid) != GCO_STRING) return -1;
        return snap_string_ends_to_vertices(gco, er->curvid, ed, vertices);
    }
    // The conic is tried first; projecting the generator is the fallback for sections that it
    // cannot handle.
    if (recalc_plane_tcyl_edge_conic(gco, tol, ed, vertices) == 0) return 0;
    const int result = project_tcyl_generator_onto_plane(gco, tol, ed, vertices);
    if (result == 0 && fix_solid_trace) print_debug_msg("type2b tcyl edge curve %d fixed", er->curvid);
    return result;
}

namespace {

// x moved along dir onto the plane through org of normal n.
void et2_project(const double* x, const double* dir, const double* org, const double* n, double* out)
{
    double rel[3];
    subtract_points(x, org, rel);
    // Solves (x + l dir - org) . n = 0 for l. A point 3 above the plane with dir . n = .5 gives l
    // = -6. The caller must rule out a dir parallel to the plane, as dir . n is the divisor.
    const double l = -dot3(rel, n) / dot3(dir, n);
    for (int k = 0; k < 3; k++) out[k] = x[k] + l * dir[k];
}

} // namespace

int project_tcyl_generator_onto_plane(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    (void)vertices;
    const edge* er = et2_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    int pid = ed.surf_id[0], tid = ed.surf_id[1];
    // The plane may be either of the edge's two surfaces; after the swap the record lookups check
    // that both kinds are really present.
    if (et2_type(gco, pid) != GCO_PLANE) std::swap(pid, tid);
    const plane* pl = et2_record<plane>(gco, pid, GCO_PLANE);
    const tcylinder* tc = et2_record<tcylinder>(gco, tid, GCO_TCYLINDER);
    if (!pl || !tc || !tc->directrix || tc->directrix->curve_type != GCO_STRING || !tc->generator) return -1;
    const string* dx = (const string*)tc->directrix->curve;
    if (!dx || dx->nsections < 1 || dx->sections[0].npoints < 2) return -1;
    double d[3], n[3];
    // The sweep direction is that of the first segment of the directrix, which is why a string
    // with at least two points is required above.
    subtract_points(dx->sections[0].points[1], dx->sections[0].points[0], d);
    if (normalise_vector(d) != 0 || et2_plane_normal(pl, tol, n) != 0) return -1;
    // Keeps the divisor in et2_project away from zero. As both vectors have unit length, no point
    // slides more than 20 times its distance from the plane.
    if (std::fabs(dot3(d, n)) < .05) return -1;
    const vertex* v2 = et2_record<vertex>(gco, er->vertid[1], GCO_VERTEX);
    double old_tangent[3];
    // The old tangent has to be read before the curve record is replaced, because it decides the
    // direction of the new curve at the end.
    if (!v2 || curve_tangent_near(gco, er->curvid, v2->org, old_tangent) != 0) return -1;
    void* copy = nullptr;
    int type = 0;
    if (tc->generator->curve_type == GCO_STRING) {
        string* src = (string*)tc->generator->curve;
        // The projection works in place on a copy, so the generator still used by the tabulated
        // cylinder keeps its shape.
        string* s = copy_string(&src);
        if (!s) return -1;
        for (int i = 0; i < s->nsections; i++)
            for (int j = 0; j < s->sections[i].npoints; j++)
                et2_project(s->sections[i].points[j], d, pl->org, n, s->sections[i].points[j]);
        copy = s;
        type = GCO_STRING;
    } else if (tc->generator->curve_type == GCO_PCURVE) {
        pcurve* src = (pcurve*)tc->generator->curve;
        pcurve* c = copy_pcurve(&src);
        if (!c || c->npoints < 1) {
            free_pcurve(&c);
            return -1;
        }
        // Projection along one fixed direction is affine, so moving the control points moves the
        // whole curve exactly, and its knots and weights stay as they are. All points are made
        // absolute before the origin changes, since they are stored relative to it.
        std::vector<double> pts((size_t)c->npoints * 3);
        for (int i = 0; i < c->npoints; i++) {
            double x[3];
            offset_point(c->points[i], c->origin, x);
            et2_project(x, d, pl->org, n, &pts[3 * (size_t)i]);
        }
        // The first projected point becomes the new origin, so control point 0 is stored as zero.
        copy3(&pts[0], c->origin);
        for (int i = 0; i < c->npoints; i++)
            for (int k = 0; k < 3; k++) c->points[i][k] = pts[3 * (size_t)i + k] - c->origin[k];
        if (c->aux) free_pcurve_aux(&c->aux);
        copy = c;
        type = GCO_PCURVE;
    } else {
        return -1;
    }
    const int curve = er->curvid;
    replace_curve_record(&gco[curve], type, copy);
    double new_tangent[3];
    if (curve_tangent_near(gco, curve, v2->org, new_tangent) != 0) return -1;
    // Opposed tangents at the second vertex mean the generator runs against the old edge curve.
    if (dot3(new_tangent, old_tangent) < 0) reverse_gco_curve(&gco[curve]);
    return 0;
}

int fit_edge_pcurve_to_surface(pcurve* pc, double* v1, double* v2, gco_data* gco, int surf, double tol,
                               double** points_out, double** weights_out, int* count_out, double** added_out,
                               int* nadded_out)
{
    *points_out = *weights_out = *added_out = nullptr;
    *count_out = *nadded_out = 0;
    if (!pc || pc->npoints < 2) return -1;
    std::vector<double> pts, w, knots;
    pcurve_fit_arrays(pc, pts, w, knots);
    const int n = pc->npoints;
    double* last = &pts[3 * (size_t)(n - 1)];
    if (fix_solid_trace && (dist3(v1, &pts[0]) > .001 || dist3(v2, last) > .001))
        print_debug_msg("Edge projection end points distance %f %f", dist3(v1, &pts[0]), dist3(v2, last));
    double r1[9], r2[9], uv1[2] = {0, 0}, uv2[2] = {0, 0};
    // Both vertices are inverted before anything is overwritten, so a failure here leaves v1 and
    // v2 as they came in.
    if (invert_point_on_gco_surface(v1, gco, surf, tol, 0, 0, r1, uv1) != 0 ||
        invert_point_on_gco_surface(v2, gco, surf, tol, 0, 0, r2, uv2) != 0)
        return -1;
    if (fix_solid_trace && (dist3(v1, r1) > tol || dist3(v2, r2) > tol))
        print_debug_msg("Edge projection end points surface distance %f %f", dist3(v1, r1), dist3(v2, r2));
    copy3(r1, &pts[0]);
    copy3(r2, last);
    copy3(r1, v1);
    copy3(r2, v2);
    // The fit receives a writable pointer to knots, so the original list is kept apart for the
    // comparison that follows.
    const std::vector<double> old = knots;
    if (massage_pcurve_to_intersection(gco, surf, -1, pc, tol, n, pc->degree, knots.data(), pts.data(), w.data(),
                                       pc->rational > 0 ? 1 : 0, 0) != 0)
        return -1;
    std::vector<double> fitted, fw, fk;
    pcurve_fit_arrays(pc, fitted, fw, fk);
    std::vector<double> added;
    size_t j = 0;
    // Walks both ascending lists together and keeps the fitted knots that have no partner in the
    // old one. Old 0, 0, 1, 1 against fitted 0, 0, .5, 1, 1 yields .5. Multiplicity counts: a knot
    // present once before and twice now is listed once.
    for (double k : fk) {
        if (j < old.size() && std::fabs(k - old[j]) <= 1e-10) j++;
        else added.push_back(k);
    }
    const int count = pc->npoints;
    double* po = (double*)std::malloc(sizeof(double) * 3 * (size_t)count);
    double* wo = (double*)std::malloc(sizeof(double) * (size_t)count);
    // Room for one value is requested even when no knot was added, because malloc of size zero may
    // return null and would look like a failure.
    double* ko = (double*)std::malloc(sizeof(double) * (added.empty() ? 1 : added.size()));
    if (!po || !wo || !ko) {
        std::free(po);
        std::free(wo);
        std::free(ko);
        return -1;
    }
    std::copy(fitted.begin(), fitted.end(), po);
    std::copy(fw.begin(), fw.end(), wo);
    std::copy(added.begin(), added.end(), ko);
    *points_out = po;
    *weights_out = wo;
    *added_out = ko;
    *count_out = count;
    *nadded_out = count - n;
    return 0;
}

int fix_edge_type2_iso(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    // The first surface is taken when its form is a side, even if the second one's is too.
    const bool first = ed.form[0] >= 1 && ed.form[0] <= 4;
    const int surf = first ? ed.surf_id[0] : ed.surf_id[1], form = first ? ed.form[0] : ed.form[1];
    const int other = first ? ed.surf_id[1] : ed.surf_id[0];
    int flags[2] = {0, 0};
    // Refuses only a coverage that was measured and found partial. When the check itself fails,
    // the fix is still attempted.
    if (edge_spans_boundary_side(gco, surf, form, ed, flags) == 0 && !(flags[0] && flags[1])) return -1;
    const int kind = et2_type(gco, surf);
    if (et2_type(gco, other) == GCO_PLANE) {
        if (kind == GCO_PSURFACE) return fix_edge_type2_plane_psurf(gco, ed, vertices, other, surf, form);
        if (kind == GCO_SREVOLUTION) return fix_edge_type2_plane_srev(gco, ed, vertices, other, surf, form, tol);
        if (kind == GCO_TCYLINDER) return fix_edge_type2_plane_tcyl(gco, ed, vertices, other, surf, form, tol);
        return -1;
    }
    if (kind != GCO_PSURFACE) return -1;
    // Every failure of the fit becomes -1 here, whereas fix_edge_type2_psurf_psurf hands the fit's
    // result on unchanged.
    return fit_psurf_boundary_to_surface(gco, tol, surf, form, other, ed, vertices, 0) == 0 ? 0 : -1;
}

int fix_edge_type2_psurf_psurf(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    for (int k = 0; k < 2; k++)
        if (ed.form[k] < 1 || ed.form[k] > 4) return -1;
    const bool p1 = et2_type(gco, ed.surf_id[0]) == GCO_PSURFACE, p2 = et2_type(gco, ed.surf_id[1]) == GCO_PSURFACE;
    if (!p1 && !p2) return -1;
    int chosen = p1 ? 0 : 1;
    // Coverage matters only when there is a choice. The comparison is strict, so equal coverage
    // keeps the first surface.
    if (p1 && p2) {
        const double c1 = psurface_side_coverage(gco, ed.surf_id[0], ed.form[0], ed.edge_id, .01 * tol);
        const double c2 = psurface_side_coverage(gco, ed.surf_id[1], ed.form[1], ed.edge_id, .01 * tol);
        chosen = c2 > c1 ? 1 : 0;
    }
    return fit_psurf_boundary_to_surface(gco, tol, ed.surf_id[chosen], ed.form[chosen], ed.surf_id[1 - chosen], ed,
                                         vertices, 0);
}
