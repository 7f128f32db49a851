// Boundary fixes of psurfaces onto their side targets.
#include "brep/fitting/psurface_boundary_fixes.h"

#include "brep/fitting/intersection_projection.h"
#include "brep/fitting/psurface_edge_strategies.h"
#include "brep/fitting/psurface_edge_vertices.h"
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/psurface_side_targets.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/surface_normal_degen.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Brings the sides of a psurface onto given target curves and keeps its corners, the edges'
// vertices and the edge curves in step. Corners are first projected onto the targets and matched
// to edge vertices, then their shifts are spread over the whole net, and only after that are the
// sides refitted one by one and their edge curves replaced. Sides are numbered 0 first column, 1
// last column, 2 first row, 3 last row; corners go along the first row, then along the last. Net
// points are stored relative to the surface's origin, while corners and vertices are absolute.
// Corners without a target on either side can instead be snapped to a nearby edge vertex.
template <class T> T* pbx_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

// Foot of point on a target curve by its kind; a pcurve foot counts only within its extents
// widened by a twentieth of their length. 0, 1 when the foot lies outside, -1 for another kind.
int pbx_project_on_target(void* curve, int type, const double* point, double* foot, double* dist)
{
    double t = 0;
    // A failed inversion also reports 1, so the caller treats it as having no usable foot on this
    // target.
    if (type == GCO_CONIC) return invert_point_on_conic((conic*)curve, point, foot, &t, dist) == 0 ? 0 : 1;
    if (type == GCO_STRING) return invert_point_on_string((string*)curve, point, foot, &t, dist) == 0 ? 0 : 1;
    if (type == GCO_PCURVE) {
        pcurve* pc = (pcurve*)curve;
        if (invert_point_on_pcurve(pc, point, foot, &t, dist) != 0) return 1;
        double start = 0, end = 0;
        get_pcurve_extents(pc, &start, &end);
        // The extents may run downwards, so they are ordered first. Extents 2 to 12 accept feet
        // from 1.5 to 12.5.
        const double lo = std::fmin(start, end), hi = std::fmax(start, end), widen = (hi - lo) / 20;
        return t >= lo - widen && t <= hi + widen ? 0 : 1;
    }
    return -1;
}

// Cumulative chord lengths along the n points of a net line (absolute or relative: only
// differences count); point(i) gives the i-th point.
template <class F> std::vector<double> pbx_chords(int n, F point)
{
    std::vector<double> c((size_t)n, 0.0);
    for (int i = 1; i < n; i++) c[i] = c[i - 1] + dist3(point(i - 1), point(i));
    return c;
}

// Fraction of index i along a line from its own chords, the other line's chords when its own
// total is not above 1e-7, or i / (n - 1) when both are degenerate.
double pbx_fraction(const std::vector<double>& own, const std::vector<double>& other, int i, int n)
{
    // A side collapsed to a point has no chord lengths of its own, and dividing by its total would
    // fail. Borrowing the opposite side's spacing keeps the blend even there.
    if (own.back() > 1e-7) return own[i] / own.back();
    if (other.back() > 1e-7) return other[i] / other.back();
    return n > 1 ? (double)i / (n - 1) : 0.0;
}

} // namespace

// Each shift is the gap between a wanted corner and the present one, spread over the net by
// bilinear weights. A corner whose move flag is 0 has a zero shift and so stays in place.
void blend_psurface_corner_shifts(psurface* s, const double* corners, const int* move)
{
    const int nc = s->ncols, nr = s->nrows;
    if (nc < 1 || nr < 1) return;
    const int cc[4] = {0, nc - 1, 0, nc - 1}, rr[4] = {0, 0, nr - 1, nr - 1};
    double d[4][3] = {};
    for (int k = 0; k < 4; k++) {
        if (!move[k]) continue;
        for (int j = 0; j < 3; j++) d[k][j] = corners[3 * k + j] - (s->rows[rr[k]][cc[k]][j] + s->origin[j]);
    }
    // All four chord tables are built before any point moves, since the loop below changes the
    // points they are measured from.
    const std::vector<double> L0 = pbx_chords(nc, [&](int i) { return s->rows[0][i]; });
    const std::vector<double> L1 = pbx_chords(nc, [&](int i) { return s->rows[nr - 1][i]; });
    const std::vector<double> C0 = pbx_chords(nr, [&](int i) { return s->rows[i][0]; });
    const std::vector<double> C1 = pbx_chords(nr, [&](int i) { return s->rows[i][nc - 1]; });
    for (int r = 0; r < nr; r++) {
        const double f0 = pbx_fraction(C0, C1, r, nr), f1 = pbx_fraction(C1, C0, r, nr);
        for (int c = 0; c < nc; c++) {
            const double g0 = pbx_fraction(L0, L1, c, nc), g1 = pbx_fraction(L1, L0, c, nc);
            // The position across the net is a mix of the opposite sides' fractions, so uneven
            // spacing is followed on both. On the first row v is 0 and u equals g0, so that row
            // depends on its own two corners alone.
            const double m = (g0 + g1) / 2;
            const double v = (1 - m) * f0 + m * f1;
            const double u = v * g1 + (1 - v) * g0;
            // The weights add up to 1, so equal shifts simply translate the net. At u = .25 and v
            // = .5 they are .375, .125, .375 and .125; at a corner one of them is 1 and the corner
            // meets its target.
            const double w[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
            for (int j = 0; j < 3; j++)
                s->rows[r][c][j] += w[0] * d[0][j] + w[1] * d[1][j] + w[2] * d[2][j] + w[3] * d[3][j];
        }
    }
    // The auxiliary data was derived from the old points and would be stale.
    if (s->aux) free_psurface_aux(&s->aux);
}

int project_corner_to_surface_intersection(gco_data* gco, int a, int b, double tol, double* point)
{
    double ra[9], rb[9], uva[2] = {0, 0}, uvb[2] = {0, 0};
    // The foot on a is what gets projected onto b, so both normals are taken close to one another
    // near the intersection.
    if (invert_point_on_gco_surface(point, gco, a, tol * .01, 0, 0, ra, uva) != 0) return -1;
    if (invert_point_on_gco_surface(ra, gco, b, tol * .01, 0, 0, rb, uvb) != 0) return -1;
    double na[3], nb[3], x[3];
    // The normal comes from the two first derivatives; where these are parallel or vanish, the
    // degenerate evaluation supplies it instead.
    if (unit_cross_product(ra + 3, ra + 6, na, tol) != 0 && eval_surface_normal_degen(gco, a, uva, na) != 0) return -1;
    if (unit_cross_product(rb + 3, rb + 6, nb, tol) != 0 && eval_surface_normal_degen(gco, b, uvb, nb) != 0) return -1;
    cross_product(na, nb, x);
    // The length of x is the sine of the angle between the normals. Below .17, about 10 degrees,
    // the surfaces are too close to parallel to fix a point on their intersection.
    if (std::sqrt(dot3(x, x)) < .17) return -1;
    return project_point_to_surface_intersection(gco, a, b, tol, point, na, nb, uva, uvb, 1);
}

int fix_psurf_corners(gco_data* gco, const int* has_target, void** target_curve, const int* curve_type,
                      const int* target_surf, double* corners, double tol)
{
    // These are the two sides that meet at corner k: corner 0, for example, joins side 2, the
    // first row, with side 0, the first column.
    static const int side_a[4] = {2, 2, 3, 1}, side_b[4] = {0, 1, 0, 3};
    static const char* label_a[4] = {"02", "20", "03", "01"};
    static const char* label_b[4] = {"10", "13", "10", "13"};
    for (int k = 0; k < 4; k++) {
        double* corner = corners + 3 * k;
        const int sides[2] = {side_a[k], side_b[k]};
        const char* labels[2] = {label_a[k], label_b[k]};
        double feet[2][3];
        bool ok[2] = {false, false};
        for (int j = 0; j < 2; j++) {
            const int side = sides[j];
            if (!has_target[side]) continue;
            double dist = 0;
            const int r = pbx_project_on_target(target_curve[side], curve_type[side], corner, feet[j], &dist);
            // An unknown curve kind stops the whole run, and corners handled before it keep their
            // new positions.
            if (r < 0) return -1;
            ok[j] = r == 0;
            if (ok[j] && dist > .005 && fix_solid_trace)
                print_info_msg("Unfixed corner - in psurf corner fix point %s dist %f\n     at %f %f %f\n", labels[j], dist,
                               feet[j][0], feet[j][1], feet[j][2]);
        }
        // Two feet rarely coincide, so their midpoint is only a start for the search for a point
        // on both target surfaces. With one foot the corner goes straight to it, and with none it
        // keeps its place.
        if (ok[0] && ok[1]) {
            double mid[3];
            for (int j = 0; j < 3; j++) mid[j] = (feet[0][j] + feet[1][j]) / 2;
            double moved[3];
            copy3(mid, moved);
            if (project_corner_to_surface_intersection(gco, target_surf[sides[0]], target_surf[sides[1]], tol * .1,
                                                       moved) != 0) {
                if (fix_solid_trace) print_info_msg("Parallel constraint surfs corner intersection calc\n");
                // The midpoint is copied back because the failed projection may have changed
                // moved.
                copy3(mid, moved);
            }
            copy3(moved, corner);
        } else if (ok[0] || ok[1]) {
            copy3(ok[0] ? feet[0] : feet[1], corner);
        }
    }
    return 0;
}

int fix_psurf_edge_by_kind(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense,
                           double tol, const double* a, const double* b, int count, int degree, const double* knots,
                           const double* points)
{
    // The side number counts from 1 here, while the tables of fix_psurf_boundaries count from 0.
    // The target and its kind go on by address, so a caller should read them again after the call.
    switch (*curve_type) {
    case GCO_CONIC: return fix_psurf_edge_conic(gco, s, side, target, curve_type, sense, tol, a, b, count, degree, knots, points);
    case GCO_STRING: return fix_psurf_edge_string(gco, s, side, target, curve_type, sense, tol, a, b, count, degree, knots, points);
    case GCO_PCURVE: return fix_psurf_edge_pcurve(gco, s, side, target, curve_type, sense, tol, a, b, count, degree, knots, points);
    default: return -1;
    }
}

namespace {

// Absolute control points (x, y, z, w) of boundary side (0 to 3) with the side's count,
// degree and knots.
void pbx_side_points(const psurface* s, int side, std::vector<double>& pts, int* count, int* degree,
                     std::vector<double>& knots)
{
    // Sides 2 and 3 are rows and run in u with the u degree and knots; sides 0 and 1 are columns
    // and run in v.
    const bool row = side >= 2;
    const int n = row ? s->ncols : s->nrows;
    const int line = (side == 0 || side == 2) ? 0 : (row ? s->nrows - 1 : s->ncols - 1);
    pts.resize(4 * (size_t)n);
    for (int i = 0; i < n; i++) {
        const double* q = row ? s->rows[line][i] : s->rows[i][line];
        for (int k = 0; k < 3; k++) pts[4 * (size_t)i + k] = q[k] + s->origin[k];
        pts[4 * (size_t)i + 3] = q[3];
    }
    *count = n;
    *degree = row ? s->degree_u : s->degree_v;
    const double* k = row ? s->uknots : s->vknots;
    // The stored knot array has count + degree - 1 entries: 7 points of degree 3 come with 9
    // knots.
    knots.assign(k, k + (n + *degree - 1));
}

// Control point of the side's first (end 0) or last (end 1) position.
double* pbx_side_end(psurface* s, int side, int end)
{
    const bool row = side >= 2;
    const int line = (side == 0 || side == 2) ? 0 : (row ? s->nrows - 1 : s->ncols - 1);
    const int i = end == 0 ? 0 : (row ? s->ncols - 1 : s->nrows - 1);
    // The result points into the net itself, so a write through it must be relative to the origin
    // and makes the auxiliary data stale.
    return row ? s->rows[line][i] : s->rows[i][line];
}

} // namespace

// Works in three stages: vertices and senses for all sides, then the corners and the net blend,
// then the refits. The first two stages finish for all sides before a refit starts because
// neighbouring sides share corners. A return of -1 can leave earlier changes in place.
int fix_psurf_boundaries(gco_data* gco, int set_index, face_constraint_set* sets, face_data*, edge_data* edges,
                         vertex_data* vertices, int* has_target, int* side_edge, int* curve_type, void** target_curve,
                         int* target_surf, double tol)
{
    // The factor is a divisor below, so an unset value of 0 is replaced by 1, and the global keeps
    // that value.
    if (units_factor == 0) units_factor = 1;
    const int sid = sets[set_index].surf_gco_id;
    if (!pbx_record<psurface>(gco, sid, GCO_PSURFACE)) return -1;
    if (fix_solid_trace) print_debug_msg("psurf %d fix\n", sid);
    double corners[12];
    get_psurface_corner_points((psurface*)gco[sid].data, corners);
    // A failure here is only traced; the run continues with the corners as far as they were moved.
    if (fix_psurf_corners(gco, has_target, target_curve, curve_type, target_surf, corners, tol) != 0 && fix_solid_trace)
        print_debug_msg("Error in psurf corner constraints fix\n");
    static const int order[4] = {2, 1, 3, 0};
    // These tables follow the boundary as one loop, 0 to 1 to 3 to 2 and back to 0, so sides 0 and
    // 3 run against their parameter. The later first_corner and last_corner tables follow the
    // increasing parameter instead.
    static const int start_corner[4] = {2, 1, 0, 3}, end_corner[4] = {0, 3, 1, 2};   // by side
    // Squared distances are compared, so with a factor of 1 a corner matches a vertex closer than
    // .01.
    const double sq_tol = 1e-4 / (units_factor * units_factor);
    int start_match[4] = {-1, -1, -1, -1}, end_match[4] = {-1, -1, -1, -1}, sense[4] = {1, 1, 1, 1};
    double tangent[4][3] = {};
    for (int side : order) {
        if (!has_target[side] || side_edge[side] < 0) continue;
        const edge_data& ed = edges[side_edge[side]];
        // This step can move the edge's vertices, so their positions are read only afterwards.
        if (fix_psurf_edge_vertices(gco, ed, vertices, &target_curve[side], &curve_type[side], target_surf[side], tol) !=
                0 &&
            fix_solid_trace == 1)
            print_debug_msg("Failure in vertex constraints for edge %d\n", side_edge[side]);
        const double* p1 = vertex_table_org(gco, vertices, ed.vert_index[0]);
        const double* p2 = vertex_table_org(gco, vertices, ed.vert_index[1]);
        const edge* er = pbx_record<edge>(gco, ed.edge_id, GCO_EDGE);
        if (!p1 || !p2 || !er) return -1;
        auto match = [&](int corner) {
            // The result says which edge vertex lies at the corner, 0 or 1, or -1 for neither; if
            // both are close, the first wins.
            if (sq_dist3(corners + 3 * corner, p1) < sq_tol) return 0;
            if (sq_dist3(corners + 3 * corner, p2) < sq_tol) return 1;
            return -1;
        };
        start_match[side] = match(start_corner[side]);
        end_match[side] = match(end_corner[side]);
        double foot[3], t = 0, d = 0, ev[6], tv[6];
        if (invert_point_on_gco_curve(gco, er->curvid, p1, foot, &t, &d) != 0 ||
            eval_gco_curve_derivs(gco, er->curvid, 1, &t, 0, ev) != 0)
            return -1;
        // The edge's tangent at its first vertex is saved now, before any edge curve is replaced,
        // and the refit loop uses it to orient the target.
        copy3(ev + 3, tangent[side]);
        if (invert_point_on_curve_by_type(target_curve[side], curve_type[side], p1, foot, &t, &d) != 0 ||
            eval_curve_record_derivs(target_curve[side], curve_type[side], t, tv) != 0)
            return -1;
        // The sense is -1 when the target runs against the edge curve at the first vertex. It
        // relates those two curves only, not the direction of the surface side.
        sense[side] = dot3(ev + 3, tv + 3) < 0 ? -1 : 1;
    }
    // This is a loop of its own because a vertex shared by two edges may still move while the next
    // side is handled. Only now can corners take over the final vertex positions.
    for (int side : order) {
        if (!has_target[side] || side_edge[side] < 0) continue;
        const edge_data& ed = edges[side_edge[side]];
        const int ends[2][2] = {{start_corner[side], start_match[side]}, {end_corner[side], end_match[side]}};
        for (const auto& e : ends)
            if (e[1] >= 0) copy3(vertex_table_org(gco, vertices, ed.vert_index[e[1]]), corners + 3 * e[0]);
        if ((start_match[side] < 0 || end_match[side] < 0) && fix_solid_trace)
            print_debug_msg("Psurf edge internal vertex point calcs required\n");
    }
    const int all[4] = {1, 1, 1, 1};
    // Moving the whole net with its corners before the refits keeps the interior from being left
    // behind when the boundary rows change.
    blend_psurface_corner_shifts((psurface*)gco[sid].data, corners, all);
    static const int refit_order[4] = {2, 3, 0, 1};
    static const int first_corner[4] = {0, 1, 0, 2}, last_corner[4] = {2, 3, 1, 3};   // by side
    for (int side : refit_order) {
        if (!has_target[side] || side_edge[side] < 0) continue;
        // The record is fetched again for this side, as the refit of the previous one may have
        // replaced it.
        psurface* s = (psurface*)gco[sid].data;
        const edge_data& ed = edges[side_edge[side]];
        const double* p1 = vertex_table_org(gco, vertices, ed.vert_index[0]);
        double res[9], uv[2] = {0, 0};
        if (!p1 || invert_point_on_psurface(p1, s, .01, 0, 0, res, uv) != 0) return -1;
        // A row side runs along the u derivative and a column side along the v derivative at the
        // first vertex.
        const double* along = side >= 2 ? res + 3 : res + 6;
        // Target against edge, combined with edge against side, gives target against side. If both
        // are opposed, the two reversals cancel and the sense is 1.
        const int refit_sense = dot3(tangent[side], along) < 0 ? -sense[side] : sense[side];
        std::vector<double> pts, knots;
        int count = 0, degree = 0;
        pbx_side_points(s, side, pts, &count, &degree, knots);
        // The corners are passed in the order of increasing parameter, the same order as the
        // copied side points.
        const double* a = corners + 3 * first_corner[side];
        const double* b = corners + 3 * last_corner[side];
        const int refit = fix_psurf_edge_by_kind(gco, s, side + 1, &target_curve[side], &curve_type[side], refit_sense,
                                                 tol, a, b, count, degree, knots.data(), pts.data());
        s = (psurface*)gco[sid].data;
        if (refit == 0) {
            if (fix_solid_trace) print_debug_msg("psurf %d constrained to surface %d\n", sid, target_surf[side]);
        } else {
            // When the refit fails, only the two end control points are put on their corners and
            // the points between them stay as the blend left them. The side then still meets its
            // neighbours at the corners.
            double* q0 = pbx_side_end(s, side, 0);
            double* q1 = pbx_side_end(s, side, 1);
            auto trace_ends = [&]() {
                if (fix_solid_trace)
                    print_debug_msg("cshift %.8f %.8f %.8f  %.8f %.8f %.8f\n", q0[0] + s->origin[0], q0[1] + s->origin[1],
                                    q0[2] + s->origin[2], q1[0] + s->origin[0], q1[1] + s->origin[1],
                                    q1[2] + s->origin[2]);
            };
            trace_ends();
            for (int k = 0; k < 3; k++) {
                q0[k] = a[k] - s->origin[k];
                q1[k] = b[k] - s->origin[k];
            }
            if (s->aux) free_psurface_aux(&s->aux);
            trace_ends();
        }
        // The edge curve is replaced whether or not the refit worked. It takes sense rather than
        // refit_sense because the new curve must keep the edge's direction, which can differ from
        // the side's.
        if (replace_psurf_edge_curve(gco, ed, vertices, target_curve[side], curve_type[side], sense[side]) != 0) {
            if (fix_solid_trace && ((side != 0 && refit != 0) || (side == 0 && refit == 0)))
                print_debug_msg("New cfix error\n");
            return -1;
        }
    }
    return 0;
}

int snap_psurf_corner_to_edge_vertex(const edge_data* ed, vertex_data* vertices, gco_data* gco, psurface* s,
                                     int column, int row, double sq_tol)
{
    double* q = s->rows[row][column];
    for (int k = 0; k < 2; k++) {
        const double* p = vertex_table_org(gco, vertices, ed->vert_index[k]);
        if (!p) continue;
        const double abs_q[3] = {q[0] + s->origin[0], q[1] + s->origin[1], q[2] + s->origin[2]};
        // The first vertex within the tolerance wins and the second is not tried. The comparison
        // needs absolute coordinates, while the point written back is relative to the origin; its
        // weight is left alone.
        if (sq_dist3(p, abs_q) < sq_tol) {
            for (int j = 0; j < 3; j++) q[j] = p[j] - s->origin[j];
            if (s->aux) free_psurface_aux(&s->aux);
            return 1;
        }
    }
    // No vertex was close enough, or none could be looked up, and the corner is unchanged.
    return -1;
}

int fix_psurf_vertex_corners(gco_data* gco, int psurf_id, edge_data* edges, vertex_data* vertices,
                             const int* has_target, const int* side_edge)
{
    psurface* s = pbx_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    if (!s) return -1;
    if (fix_solid_trace) print_debug_msg("psurf %d vertex corner fix\n", psurf_id);
    const double uf = units_factor > 0 ? units_factor : 1.0;
    // This is a squared distance: with a factor of 1, corners up to about .0245 from a vertex are
    // snapped, a wider reach than the .01 used for matching in fix_psurf_boundaries.
    const double sq_tol = 6e-4 / (uf * uf);
    // Corner k lies between sides pair[k][0] and pair[k][1].
    static const int pair[4][2] = {{0, 2}, {1, 2}, {0, 3}, {1, 3}};
    for (int k = 0; k < 4; k++) {
        const int a = pair[k][0], b = pair[k][1];
        // A target on either adjoining side governs the corner, so moving it to a vertex here
        // could pull that side off its target.
        if (has_target[a] || has_target[b]) continue;
        // Corners 0 and 2 lie in the first column, and corners 0 and 1 in the first row.
        const int column = (k == 0 || k == 2) ? 0 : s->ncols - 1, row = k < 2 ? 0 : s->nrows - 1;
        // One snap settles the corner; the edge on the other side is tried only when this one has
        // no vertex near enough. A corner that finds none is not an error, and the result is still
        // 0.
        if (side_edge[a] >= 0 && snap_psurf_corner_to_edge_vertex(&edges[side_edge[a]], vertices, gco, s, column, row,
                                                                  sq_tol) == 1)
            continue;
        if (side_edge[b] >= 0)
            snap_psurf_corner_to_edge_vertex(&edges[side_edge[b]], vertices, gco, s, column, row, sq_tol);
    }
    return 0;
}
