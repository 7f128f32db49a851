// Vertex fixes: three-surface points, curve-surface crossings, psurface rotation and corner
// drag, and the edge refit onto a surface.
#include "brep/constraints/vertex_fixes.h"

#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/massage_fit.h"
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// The cast to T is guarded only by the type code, so each call must pair T with its matching GCO_
// constant. A null block, a negative id, an empty slot or another type gives nullptr, which lets
// callers test one pointer instead of four conditions.
template <class T> T* vfx_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

// 0 stands for no record, so comparing the result with a GCO_ type also covers a negative id or an
// empty slot.
int vfx_type(gco_data* gco, int id) { return gco && id >= 0 && gco[id].header ? gco[id].header->type : 0; }

// Number of edges of the vertex entity (the length of its edge-index array), 0 when unknown.
int vfx_edge_count(gco_data* gco, const vertex_data& v)
{
    const vertex* vr = vfx_record<vertex>(gco, v.vertex_id, GCO_VERTEX);
    return vr ? vr->ncurves : 0;
}

// An unset slot holding -1 would match surf -1, so callers pass a surface id they already know to
// be non-negative.
bool vfx_has_surface(const edge_data& e, int surf) { return e.surf_id[0] == surf || e.surf_id[1] == surf; }

// Sharp means exactly the crossing class; an edge of any other class is treated as smooth in the
// code below.
bool vfx_sharp(const edge_data& e) { return e.edge_class == EDGE_CLASS_CROSSING; }

// Foot and unit normal of p on surface surf; uv in/out (start guess when use_start). 0 or -1.
int vfx_foot_normal(gco_data* gco, int surf, const double* p, double tol, int use_start, double* uv, double* foot,
                    double* normal)
{
    // The inversion fills r with the surface point, then its two first derivatives at r + 3 and r
    // + 6. Their cross product gives the normal, so a spot where they are parallel or vanish fails
    // although the foot was found.
    double r[9];
    if (invert_point_on_gco_surface(p, gco, surf, tol, use_start, 0, r, uv) != 0) return -1;
    copy3(r, foot);
    return unit_cross_product(r + 3, r + 6, normal, tol) == 0 ? 0 : -1;
}

// Drops the evaluation cache of a psurface whose control net changed.
void vfx_net_changed(psurface* s)
{
    // Call it after the last write to the net: the next evaluation or inversion must not work from
    // data of the old control points.
    if (s->aux) free_psurface_aux(&s->aux);
}

// The pointer leads into the net itself, so writing through it reshapes the surface. Coordinates
// there are relative to s->origin.
double* vfx_net_point(psurface* s, int row, int col) { return s->rows[row][col]; }

} // namespace

// Lists the psurfaces that touch the vertex away from their own corners and have no smooth edge
// there. The caller's list needs room for up to nsurf entries, and surfaces are taken in the order
// of surf_ids.
int collect_vertex_psurfaces(gco_data* gco, int vertex_index, const vertex_data* vertices, const edge_data* edges,
                             int* list)
{
    const vertex_data& v = vertices[vertex_index];
    const int ne = vfx_edge_count(gco, v);
    int count = 0;
    for (int i = 0; i < v.nsurf; i++) {
        const int s = v.surf_ids[i];
        if (vfx_type(gco, s) != GCO_PSURFACE) continue;
        const int code = v.surf_codes[i];
        // The four corner codes are tested as one range, which relies on their being consecutive.
        // A surface that has one of its corners at the vertex is left out.
        if (code >= VERTEX_CORNER_UMIN_VMIN && code <= VERTEX_CORNER_UMAX_VMAX) continue;
        bool smooth = false;
        // One smooth edge on the surface is enough to exclude it. A surface with no edge in the
        // vertex's edge array passes the test.
        for (int k = 0; k < ne && !smooth; k++) {
            const int ei = v.edges[k];
            if (ei >= 0 && vfx_has_surface(edges[ei], s) && !vfx_sharp(edges[ei])) smooth = true;
        }
        if (!smooth) list[count++] = s;
    }
    return count;
}

// Walks both ends of the face's edges and keeps the other vertices where at least four surfaces
// meet. The result is the number written to list, in order of first appearance.
int collect_adjacent_multi_surface_vertices(int vertex_index, int face_index, const vertex_data* vertices,
                                            const edge_data* edges, const face_data* faces, int* list)
{
    const face_data& f = faces[face_index];
    int count = 0;
    for (int i = 0; i < f.nedges; i++) {
        const int ei = f.edge_index[i];
        if (ei < 0) continue;
        for (int end = 0; end < 2; end++) {
            const int vi = edges[ei].vert_index[end];
            if (vi < 0 || vi == vertex_index || vertices[vi].nsurf < 4) continue;
            // Neighbouring edges of a face share a vertex, so the same index normally turns up
            // twice; the linear search keeps its first entry only.
            bool listed = false;
            for (int k = 0; k < count && !listed; k++) listed = list[k] == vi;
            if (!listed) list[count++] = vi;
        }
    }
    return count;
}

// Newton-style iteration: project the point onto the three surfaces, intersect the tangent planes
// at the feet, and repeat from there. On failure point and dist keep the caller's values. On
// success dist holds the distances to the feet of the last projection, taken just before the final
// move.
int intersect_three_surfaces_near_point(gco_data* gco, int s1, int s2, int s3, double* point, double* dist,
                                        double tol)
{
    const int surf[3] = {s1, s2, s3};
    double p[3], uv[3][2] = {{0, 0}, {0, 0}, {0, 0}}, feet[3][3], normals[3][3];
    copy3(point, p);
    // Fallback test for when the iteration cannot show convergence: the point passes if it lies
    // within tol of all three latest feet.
    auto within = [&](const double* q) {
        for (int i = 0; i < 3; i++)
            if (dist3(q, feet[i]) > tol) return false;
        return true;
    };
    bool ok = false, have_feet = false;
    for (int step = 0; step < 50; step++) {
        bool found = true;
        // The first pass inverts without a start guess; later passes start from the uv of the pass
        // before, which keeps each foot on the same part of its surface.
        for (int i = 0; i < 3; i++)
            if (vfx_foot_normal(gco, surf[i], p, 1e-9, step > 0, uv[i], feet[i], normals[i]) != 0) found = false;
        // Without all three feet there are no planes to intersect, so the call fails even if
        // earlier steps went well.
        if (!found) {
            ok = false;
            have_feet = false;
            break;
        }
        have_feet = true;
        double x[3];
        // Tangent planes without a single common point, such as two parallel ones, stop the
        // iteration. The current point still counts if it is already within tol of the three
        // surfaces.
        if (intersect_three_planes(feet[0], normals[0], feet[1], normals[1], feet[2], normals[2], x) != 0) {
            ok = within(p);
            break;
        }
        const double moved = sq_dist3(x, p);
        copy3(x, p);
        // The move is squared, so 1e-18 means a step shorter than 1e-9.
        if (moved < 1e-18) {
            ok = true;
            break;
        }
        if (step == 49) ok = within(p);
    }
    if (!ok) return -1;
    if (dist && have_feet)
        for (int i = 0; i < 3; i++) dist[i] = dist3(p, feet[i]);
    copy3(p, point);
    return 0;
}

// The same 1e-9 is the fallback tolerance, so a stalled iteration is accepted only when the point
// practically lies on all three surfaces. The distances are dropped.
int fix_vertex_to_three_surfaces(gco_data* gco, int s1, int s2, int s3, double* point)
{
    double dist[3];
    return intersect_three_surfaces_near_point(gco, s1, s2, s3, point, dist, 1e-9);
}

// Turns the face's psurface rigidly so that it passes through the listed vertices, taken from the
// end of the list. With n = 3 and depth 0, list[2] is reached by turning about the farthest
// corner, list[1] by turning about list[2], and list[0] arrives with depth 2, where the routine
// stops. A return inside the loop ends the whole run and keeps turns already made.
void rotate_psurface_through_vertices(gco_data* gco, const face_data* faces, int face_index, int n, int depth,
                                      const int* list, const vertex_data* vertices)
{
    for (; n >= 1; n--, depth++) {
        const face* f = vfx_record<face>(gco, faces[face_index].face_id, GCO_FACE);
        if (!f) return;
        psurface* s = vfx_record<psurface>(gco, f->surfid, GCO_PSURFACE);
        if (!s) return;
        const vertex* vr = vfx_record<vertex>(gco, vertices[list[n - 1]].vertex_id, GCO_VERTEX);
        if (!vr) return;
        const double* p = vr->org;
        // The corners of the face's uv box are preferred, since the face may use only part of its
        // surface. The surface's own corners serve when the box or its evaluation is not
        // available.
        double corners[12], box[4];
        bool have = false;
        if (get_face_uv_extents(f, box) == 0) {
            const double uv[8] = {box[0], box[1], box[2], box[1], box[0], box[3], box[2], box[3]};
            have = eval_psurface_points(s, 4, uv, corners) == 0;
        }
        if (!have) get_psurface_corner_points(s, corners);
        double r[9], suv[2] = {0, 0};
        if (invert_point_on_psurface(p, s, 1e-9, 0, 0, r, suv) != 0) return;
        double f0[3];
        copy3(r, f0);
        // The surface already passes through the vertex, and an offset this short would give no
        // usable direction for the axis.
        if (dist3(f0, p) < 1e-9) return;
        double pivot[3];
        // The farthest corner gives the longest lever arm, so a given gap needs the smallest
        // angle.
        if (depth == 0) {
            int far = 0;
            for (int k = 1; k < 4; k++)
                if (sq_dist3(corners + 3 * k, p) > sq_dist3(corners + 3 * far, p)) far = k;
            copy3(corners + 3 * far, pivot);
        } else if (depth == 1) {
            // n has gone down by one since the last pass, so list[n] is the vertex fitted just
            // before. Using it as pivot keeps that fit. A caller starting with depth 1 must
            // therefore have a valid entry at list[n].
            const vertex* fixed = vfx_record<vertex>(gco, vertices[list[n]].vertex_id, GCO_VERTEX);
            if (!fixed) return;
            copy3(fixed->org, pivot);
        } else {
            if (fix_solid_trace) print_debug_msg("Multiple fixed vertex situation - solution not available\n");
            return;
        }
        // a is the radius on which the vertex moves about the pivot; with the two practically
        // coincident no rotation can be defined.
        const double a = dist3(p, pivot);
        if (a < 1e-9) return;
        double e1[3], e2[3], e3[3], off[3];
        for (int k = 0; k < 3; k++) {
            // e1 points from the pivot to the vertex and off from the vertex to its foot. Their
            // cross product e3 is the rotation axis and e2 completes the frame. If off runs along
            // e1, the gap is purely radial, a turn cannot close it, and the routine stops.
            e1[k] = (p[k] - pivot[k]) / a;
            off[k] = f0[k] - p[k];
        }
        if (unit_cross_product(e1, off, e3, 1e-9) != 0 || unit_cross_product(e3, e1, e2, 1e-9) != 0) return;
        // Target: the point of the surface at in-plane distance a from the pivot and no offset
        // along the axis. Each correction puts a point on the circle of radius a in the plane
        // (no axial offset) and projects it onto the surface; the first keeps the foot's
        // direction, later ones take the angle by the secant through the last two feet's
        // (angle, radius) pairs, so that the feet reach radius a within the five corrections
        // rather than creeping towards it. X has the direction of the last foot found.
        double foot[3], x[3], prev_phi = 0.0, prev_c = 0.0;
        copy3(f0, foot);
        for (int k = 0; k <= 5; k++) {
            double d[3];
            subtract_points(foot, pivot, d);
            const double dx = dot3(e1, d), dy = dot3(e2, d), c = std::sqrt(dx * dx + dy * dy), h = dot3(e3, d);
            if (c < 1e-9) return;
            const double phi = std::atan2(dy, dx);
            for (int j = 0; j < 3; j++) x[j] = pivot[j] + (a / c) * (dx * e1[j] + dy * e2[j]);
            if (k == 5 || (std::fabs(a - c) < 1e-9 && std::fabs(h) < 1e-9)) break;
            double next = phi;
            // Secant step, worked: radii 9.8 and 9.9 at angles 0.10 and 0.12 with a = 10 give 0.12
            // + 0.1 * 0.02 / 0.1 = 0.14. With nearly equal radii the division is skipped and the
            // foot's own angle is used.
            if (k > 0 && std::fabs(c - prev_c) > 1e-15) next = phi + (a - c) * (phi - prev_phi) / (c - prev_c);
            prev_phi = phi;
            prev_c = c;
            double probe[3];
            for (int j = 0; j < 3; j++) probe[j] = pivot[j] + a * (std::cos(next) * e1[j] + std::sin(next) * e2[j]);
            // The inversion starts from the last uv, so successive feet follow one another along
            // the surface.
            if (invert_point_on_psurface(probe, s, 1e-9, 1, 0, r, suv) != 0) return;
            copy3(r, foot);
        }
        double xd[3];
        subtract_points(x, pivot, xd);
        // theta is the angle from e1 to x. Turning by -theta brings x, which lies at radius a in
        // the plane, exactly onto the vertex.
        const double theta = std::atan2(dot3(e2, xd), dot3(e1, xd));
        for (int row = 0; row < s->nrows; row++)
            for (int col = 0; col < s->ncols; col++) {
                double* q = vfx_net_point(s, row, col);
                double abs_q[3], d[3];
                // The pivot is in model space while net points are relative to the origin, so the
                // origin is added here and taken off again when np is formed.
                offset_point(q, s->origin, abs_q);
                subtract_points(abs_q, pivot, d);
                const double qx = dot3(e1, d), qy = dot3(e2, d), qz = dot3(e3, d), rad = std::sqrt(qx * qx + qy * qy);
                // A point on the axis has no angle of its own, and its zero radius makes the value
                // irrelevant. The radius and the height qz are kept for all points, so the surface
                // changes position but not shape.
                const double phi = rad <= 1e-11 ? 0.0 : std::atan2(qy, qx) - theta;
                double np[3];
                for (int j = 0; j < 3; j++)
                    np[j] = pivot[j] + rad * std::cos(phi) * e1[j] + rad * std::sin(phi) * e2[j] + qz * e3[j] - s->origin[j];
                copy_point(np, q);
            }
        // Must come before the next pass, which evaluates and inverts the turned surface.
        vfx_net_changed(s);
    }
}

// Drags one corner of the net to the point and lets the change fade out inwards. Nothing happens
// when another corner is nearer to the point, since the drag would then distort the surface; equal
// distances are allowed.
void fix_psurface_corner_to_vertex(gco_data* gco, int surf, const double* point, int corner)
{
    psurface* s = vfx_record<psurface>(gco, surf, GCO_PSURFACE);
    if (!s || corner < 1 || corner > 4 || s->nrows < 1 || s->ncols < 1) return;
    double corners[12];
    get_psurface_corner_points(s, corners);
    const double dk = sq_dist3(corners + 3 * (corner - 1), point);
    for (int k = 0; k < 4; k++)
        if (k != corner - 1 && sq_dist3(corners + 3 * k, point) < dk) return;
    // Corner control point and the inward steps along its row (columns) and its column (rows).
    const int row0 = corner <= 2 ? 0 : s->nrows - 1, col0 = corner % 2 == 1 ? 0 : s->ncols - 1;
    // Corners run 1 to 4 with the column changing first: 1 is first row and first column, 2 first
    // row and last column, 3 last row and first column. For corner 3 of a net with 5 rows and 4
    // columns the start is row 4, column 0, with drow -1 and dcol 1.
    const int drow = corner <= 2 ? 1 : -1, dcol = corner % 2 == 1 ? 1 : -1;
    double delta[3];
    // A difference of two model-space positions, so it can be added to net points without regard
    // to the origin.
    for (int j = 0; j < 3; j++) delta[j] = point[j] - corners[3 * (corner - 1) + j];
    auto move = [&](int row, int col, double f) {
        double* q = vfx_net_point(s, row, col);
        for (int j = 0; j < 3; j++) q[j] += f * delta[j];
    };
    move(row0, col0, 1.0);
    // The size limits leave the two control points at the opposite end of the row or column
    // untouched, and with them the surface's end and direction there. With 4 columns only columns
    // 0 and 1 move from the left, with 5 also column 2.
    const bool along_row = s->ncols > 3, along_col = s->nrows > 3;
    if (along_row) move(row0, col0 + dcol, 0.5);
    if (along_col) move(row0 + drow, col0, 0.5);
    if (along_row && along_col) move(row0 + drow, col0 + dcol, 0.5);
    // For the net with 5 rows and 4 columns dragged at corner 3, the full shift goes to (4,0),
    // half to (4,1), (3,0) and (3,1), and a quarter to (2,0); the row gets no quarter shift.
    if (s->ncols > 4) move(row0, col0 + 2 * dcol, 0.25);
    if (s->nrows > 4) move(row0 + 2 * drow, col0, 0.25);
    vfx_net_changed(s);
}

// Tries an iso curve of the surface first and fits a pcurve only if that fails. Returns 0 on the
// iso path, -1 when a preparation step fails, and otherwise the result of the fit.
int refit_edge_curve_to_surface(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    // The iso attempt gets its own copy, so the surface and edge ids used by the fallback are the
    // ones passed in.
    edge_data copy = ed;
    if (replace_edge_curve_by_iso(gco, tol, copy, vertices) == 0) return 0;
    const edge* er = vfx_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    const int curve = er->curvid;
    // The conversion keeps the curve's id, which is why the cast on the next line may treat the
    // record as a pcurve.
    if (turn_edge_curve_into_pcurve(gco, curve) != 0) return -1;
    pcurve* pc = (pcurve*)gco[curve].data;
    if (trim_pcurve_to_range(&pc) != 0) return -1;
    // Trimming takes the pointer by address and may hand back another record, so the block has to
    // be pointed at the result.
    gco[curve].data = pc;
    const int n = pc->npoints;
    if (n < 2) return -1;
    std::vector<double> pts, w, knots;
    const int rational = pcurve_fit_arrays(pc, pts, w, knots);
    const vertex* v0 = vfx_record<vertex>(gco, er->vertid[0], GCO_VERTEX);
    const vertex* v1 = vfx_record<vertex>(gco, er->vertid[1], GCO_VERTEX);
    // The end points of the fit data are set to the vertex positions so that the refitted curve
    // starts and ends at its vertices. An end without a vertex record keeps the curve's own point.
    if (v0) copy3(v0->org, &pts[0]);
    if (v1) copy3(v1->org, &pts[3 * (size_t)(n - 1)]);
    // Only the first surface is given; -1 takes the place of the second, so the curve is fitted to
    // one surface rather than to an intersection.
    return massage_pcurve_to_intersection(gco, ed.surf_id[0], -1, pc, tol, n, pc->degree, knots.data(), pts.data(),
                                          w.data(), rational, 0);
}

namespace {

// A crossing candidate of a vertex: the curve of a smooth edge, the other surface of a sharp
// edge, and the surface the two edges share.
struct vfx_candidate {
    int curve, surf, common;
};

// Curve point nearest p and the curve's derivative there. 0 or -1.
int vfx_curve_point(gco_data* gco, int curve, const double* p, double* point, double* deriv)
{
    double foot[3], t = 0, d = 0, out[6];
    // The projection is needed only for the parameter t. Point and derivative then come from one
    // evaluation at t, and the derivative is not normalised.
    if (project_point_to_gco_curve(gco, curve, p, 1e-8, foot, &t, &d) != 0) return -1;
    if (eval_gco_curve_derivs(gco, curve, 1, &t, 0, out) != 0) return -1;
    copy3(out, point);
    copy3(out + 3, deriv);
    return 0;
}

// Picks the candidate; with score, the one whose surface normal is most along the curve.
// 0, or -1 when the vertex has no smooth and sharp edge sharing a surface.
int vfx_choose(gco_data* gco, const vertex_data& v, const edge_data* edges, const double* p, bool score,
               vfx_candidate* out)
{
    // Pairs each smooth edge with each sharp edge at the vertex that shares a surface with it. The
    // sharp edge's other surface is the one the smooth edge's curve should cross.
    const int ne = vfx_edge_count(gco, v);
    bool found = false;
    double best = -1.0;
    for (int i = 0; i < ne; i++) {
        const int ei = v.edges[i];
        if (ei < 0 || vfx_sharp(edges[ei])) continue;
        const edge* er = vfx_record<edge>(gco, edges[ei].edge_id, GCO_EDGE);
        if (!er) continue;
        for (int j = 0; j < ne; j++) {
            const int gi = v.edges[j];
            if (gi < 0 || !vfx_sharp(edges[gi])) continue;
            for (int c = 0; c < 2; c++) {
                const int common = edges[ei].surf_id[c];
                if (common < 0 || !vfx_has_surface(edges[gi], common)) continue;
                const int other = edges[gi].surf_id[0] == common ? edges[gi].surf_id[1] : edges[gi].surf_id[0];
                if (other < 0) continue;
                const vfx_candidate cand = {er->curvid, other, common};
                // The first pair is stored at once, so out is valid even if no pair can be scored.
                // Without scoring the search ends here.
                if (!found) {
                    *out = cand;
                    found = true;
                    if (!score) return 0;
                }
                // The score is the absolute cosine between normal and tangent: 1 for a curve
                // piercing the surface squarely, 0 for one lying along it, where the crossing is
                // poorly defined. A pair that cannot be evaluated keeps 0.
                double s = 0.0, uv[2] = {0, 0}, foot[3], normal[3], cp[3], tangent[3];
                if (vfx_foot_normal(gco, other, p, 1e-8, 0, uv, foot, normal) == 0 &&
                    vfx_curve_point(gco, cand.curve, p, cp, tangent) == 0 && normalise_vector(tangent) == 0)
                    s = std::fabs(dot3(normal, tangent));
                if (s > best) {
                    // The first pair is already in out, so only its score is recorded. With scores
                    // 0.2, 0.9 and 0.5 the second pair replaces it and the third is ignored.
                    if (best >= 0.0) *out = cand;
                    best = s;
                }
            }
        }
    }
    return found ? 0 : -1;
}

// One crossing step from p: X on the tangent plane of the surface along the curve's direction
// through the foot on the common surface. The feet go to fs and fc. 0 or -1.
int vfx_crossing_step(gco_data* gco, const vfx_candidate& c, const double* p, int step, double (*uv)[2],
                      double* fs, double* fc, double* x)
{
    // uv[0] belongs to the crossed surface and uv[1] to the common one; both carry over between
    // steps as start guesses. The line starts at the foot on the common surface, not at the curve
    // point, so the result stays close to that surface. A line parallel to the tangent plane gives
    // no result.
    double normal[3], cn[3], cp[3], deriv[3];
    if (vfx_foot_normal(gco, c.surf, p, 1e-8, step > 0, uv[0], fs, normal) != 0) return -1;
    if (vfx_curve_point(gco, c.curve, p, cp, deriv) != 0) return -1;
    if (vfx_foot_normal(gco, c.common, p, 1e-8, step > 0, uv[1], fc, cn) != 0) return -1;
    return intersect_line_with_plane(fc, deriv, fs, normal, x);
}

void vfx_write(gco_data* gco, const vertex_data& v, const double* p)
{
    vertex* vr = vfx_record<vertex>(gco, v.vertex_id, GCO_VERTEX);
    if (vr) copy3(p, vr->org);
}

} // namespace

// Moves the vertex to where the smooth edge's curve crosses the chosen surface, using undamped
// steps on a local copy. The vertex record is written only on success, so the retry starts from
// the original position.
int fix_vertex_org2(gco_data* gco, vertex_data* v, const edge_data* edges, double tol)
{
    const vertex* vr = vfx_record<vertex>(gco, v->vertex_id, GCO_VERTEX);
    if (!vr || v->nsurf < 1) return -1;
    double p[3];
    copy3(vr->org, p);
    vfx_candidate c;
    if (vfx_choose(gco, *v, edges, p, true, &c) != 0) return -1;
    double uv[2][2] = {{0, 0}, {0, 0}}, fs[3] = {0, 0, 0}, fc[3] = {0, 0, 0};
    bool converged = false, have_feet = false;
    int steps = 0;
    for (int step = 0; step < 50; step++) {
        double x[3];
        if (vfx_crossing_step(gco, c, p, step, uv, fs, fc, x) != 0) break;
        have_feet = true;
        steps = step + 1;
        const double moved = sq_dist3(x, p);
        copy3(x, p);
        // Squared length again: the iteration has converged once a step is shorter than 1e-8.
        if (moved < 1e-16) {
            converged = true;
            break;
        }
    }
    // Without convergence the result still counts if the last two feet are close together: with
    // tol 0.01 they must be within 0.001.
    if (converged || (have_feet && dist3(fs, fc) <= 0.1 * tol)) {
        if (fix_solid_trace) print_debug_msg("fix_vertex_org2 vertex %d fixed\n", v->vertex_id);
        vfx_write(gco, *v, p);
        return 0;
    }
    // A failure in the first or second step means the crossing itself cannot be computed from
    // here, so damping is not tried.
    if (steps <= 1) return -1;
    return fix_vertex_org2_retry(gco, v, edges, tol);
}

// Damped version of the same iteration. It takes the first pair found instead of the best scored
// one, and accepts a position only if the gap between its feet on the two surfaces has not grown.
// A step that cannot be computed ends it with the vertex unchanged.
int fix_vertex_org2_retry(gco_data* gco, vertex_data* v, const edge_data* edges, double tol)
{
    const vertex* vr = vfx_record<vertex>(gco, v->vertex_id, GCO_VERTEX);
    if (!vr || v->nsurf < 3) return -1;
    double p[3];
    copy3(vr->org, p);
    vfx_candidate c;
    if (vfx_choose(gco, *v, edges, p, false, &c) != 0) return -1;
    double uv[2][2] = {{0, 0}, {0, 0}}, base[3], s[3] = {0, 0, 0}, best = 0.0, accepted = 0.0;
    copy3(p, base);
    int refused = 0;
    for (int step = 0; step < 50; step++) {
        double fs[3], fc[3], x[3];
        if (vfx_crossing_step(gco, c, p, step, uv, fs, fc, x) != 0) return -1;
        const double g = sq_dist3(fc, fs);
        // base is the last accepted position and s the full step from it. accepted keeps the
        // squared length of that full step, not of the shortened ones tried later, and decides on
        // convergence.
        if (step == 0 || g <= best) {
            best = g;
            copy3(p, base);
            subtract_points(x, p, s);
            copy3(x, p);
            refused = 0;
            accepted = dot3(s, s);
            if (accepted < 1e-16) break;
        } else {
            refused++;
            // Each refusal cuts the step to a fifth, measured from base: after three refusals a
            // step of 1 has shrunk to 0.008.
            for (int k = 0; k < 3; k++) s[k] *= 0.2;
            // After five refusals in a row, a gap already below half of tol is good enough to go
            // back to base instead of trying still shorter steps. With tol 0.01 that is a gap
            // under 0.005, compared as squares.
            if (refused >= 5 && 0.25 * tol * tol > best)
                copy3(base, p);
            else
                offset_point(base, s, p);
        }
    }
    // Converged (a last step below 1e-8), or after 50 steps a last step of at most 0.1 tol.
    if (accepted >= 1e-16 && std::sqrt(accepted) > 0.1 * tol) return -1;
    // best is a squared gap, hence the root in the message.
    if (fix_solid_trace) print_debug_msg("fix_vertex_org2_retry vertex %d fixed to %f\n", v->vertex_id, std::sqrt(best));
    vfx_write(gco, *v, p);
    return 0;
}
