// Edge fixes in master-first order and the edge and vertex checks of the solid fix passes.
#include "brep/repair/solid_edge_fixes.h"

#include "brep/constraints/vertex_fixes.h"
#include "brep/validate/edge_interval.h"
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/edge_type_fixes.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Adjusts edge curves to their surfaces and end vertices, then measures how far edges and vertices
// still lie apart. The edge table is the shared state: the fixing recursion decides from the gaps,
// class and forms stored there by an earlier measurement and does not refresh them, while the edge
// check writes new values for the next reader. A table of surface triples sets the fixing order,
// with a visited array and a stack guiding the recursion. The vertex check finds its curves
// through the edge table's ids, so that table must be filled before it runs.
const int SEF_TANGENT = 0, SEF_NEARLY_TANGENT = 1, SEF_CROSSING = 2, SEF_MIXED = 3, SEF_SINGLE_FACE = 5;

// Whether surface side of the edge is a psurface along one of whose sides the edge runs.
bool sef_qualifies(gco_block* block, const edge_data& e, int side)
{
    // The id is tested first because -1 stands for a side without a surface, and such an id must
    // not reach the entity lookup.
    return e.surf_id[side] > 0 && repair_entity_type(block, e.surf_id[side]) == GCO_PSURFACE && e.form[side] >= 1 &&
           e.form[side] <= 4;
}

void sef_set(int32_t* t, int a, int b, int c)
{
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

// Sets the ends of the edge's curve to its vertices by the curve's type. 0 or -1.
int sef_curve_ends_to_vertices(gco_block* block, const edge_data& e, vertex_data* vertices)
{
    // The record is looked up at each call, so after a fixer has run, curvid names whatever curve
    // the edge holds now, even if the fixer gave it another one.
    const edge* er = (const edge*)repair_record(block, e.edge_id, GCO_EDGE);
    if (!er) return -1;
    switch (repair_entity_type(block, er->curvid)) {
    case GCO_CONIC: return adjust_conic_ends_to_vertices(block->items, er->curvid, e, vertices) == 0 ? 0 : -1;
    case GCO_STRING: return snap_string_ends_to_vertices(block->items, er->curvid, e, vertices) == 0 ? 0 : -1;
    case GCO_PCURVE: return trim_pcurve_to_edge_vertices(block->items, er->curvid, e, vertices) == 0 ? 0 : -1;
    // Any other curve type counts as a failure, which fix_edge_type5 turns into a result of -1
    // unless its exception for sound gaps applies.
    default: return -1;
    }
}

// Whether an end of the edge's curve (evaluated at its extents) lies farther than tol from
// the edge's vertex there.
bool sef_curve_end_off_vertex(gco_block* block, const edge_data& e, vertex_data* vertices, double tol)
{
    const edge* er = (const edge*)repair_record(block, e.edge_id, GCO_EDGE);
    // Without both vertex links there is nothing to compare, so the answer is false and the caller
    // leaves the curve as it is. A curve that cannot be evaluated gives the same answer.
    if (!er || e.vert_index[0] < 0 || e.vert_index[1] < 0) return false;
    double range[2], ends[6];
    // Both ends are evaluated in one call: ends[0..2] is the point at the low extent, to be
    // compared with vertex 0, and ends[3..5] the point at the high extent, for vertex 1.
    if (get_gco_curve_extents(block->items, er->curvid, &range[0], &range[1]) != 0 ||
        eval_gco_curve(block->items, er->curvid, 2, range, 0, ends) != 0)
        return false;
    for (int k = 0; k < 2; k++) {
        const vertex* v = (const vertex*)repair_record(block, vertices[e.vert_index[k]].vertex_id, GCO_VERTEX);
        if (v && dist3(ends + 3 * k, v->org) > tol) return true;
    }
    return false;
}

// The per-class fixer of one edge. Its result.
int sef_run_fixer(gco_block* block, double tol, const edge_data& e, vertex_data* vertices)
{
    switch (e.edge_class) {
    case SEF_CROSSING: return fix_edge_type2(block->items, tol, e, vertices);
    case SEF_SINGLE_FACE:
        if (fix_solid_trace)
            print_debug_msg("fix_edge_type5 edge gco_id %d surf %d form %d\n", e.edge_id, e.surf_id[0], e.form[0]);
        return refit_edge_curve_to_surface(block->items, tol, e, vertices);
    case SEF_MIXED: return fix_edge_type3(block->items, tol, e, vertices);
    case SEF_TANGENT:
    case SEF_NEARLY_TANGENT: return fix_edge_type0(block->items, tol, e, vertices);
    // A class without a fixer, such as 4, is only reported. The 0 returned means it does not count
    // as a failed fix.
    default:
        print_error_msg("fix edge type %d required\n", e.edge_class);
        return 0;
    }
}

// Widens psurface surf's range to the edge's uv box on it (edge low / high below / above the
// surface's by less than a hundredth of its width).
void sef_widen_to_edge_box(gco_block* block, int surf, const double* ebox)
{
    if (repair_entity_type(block, surf) != GCO_PSURFACE) return;
    // The box is ordered u min, v min, u max, v max, so k picks the direction and k + 2 its upper
    // bound; ebox has the same layout.
    double box[4];
    get_surface_param_range(block->items, surf, box);
    for (int k = 0; k < 2; k++) {
        const double lo = box[k], hi = box[k + 2], w = hi - lo;
        double a = lo, b = hi;
        // The new bound reaches the edge or 2e-6 of the width, whichever is farther. For a range
        // of 0 to 10, an edge low of -.05 gives -.05, one of -.000001 gives -.00002, and one of
        // -.2 is beyond the .1 limit and changes nothing.
        if (ebox[k] < lo && lo - ebox[k] < .01 * w) a = std::min(ebox[k], lo - 2e-6 * w);
        if (ebox[k + 2] > hi && ebox[k + 2] - hi < .01 * w) b = std::max(ebox[k + 2], hi + 2e-6 * w);
        if (a == lo && b == hi) continue;
        if (k == 0) trim_gco_surface_u_range_keep_poles(block->items, surf, a, b);
        else trim_gco_surface_v_range_keep_poles(block->items, surf, a, b);
        if (fix_solid_trace)
            print_debug_msg(k == 0 ? "Surface %d u extended from %f, %f to %f, %f\n"
                                   : "Surface %d v extended from %f, %f to %f, %f\n",
                            surf, lo, hi, a, b);
    }
}

}  // namespace

int choose_edge_fix_surfaces(gco_block* block, int nedges, edge_data* edges, int32_t* triples)
{
    for (int i = 0; i < nedges; i++) {
        const edge_data& e = edges[i];
        int32_t* t = triples + 3 * i;
        // All -1 is the starting value and stays for an unlisted class: such an edge waits for no
        // other edge and, having no master, none waits for it.
        sef_set(t, -1, -1, -1);
        const int a = e.surf_id[0], b = e.surf_id[1];
        const bool qa = sef_qualifies(block, e, 0), qb = sef_qualifies(block, e, 1);
        switch (e.edge_class) {
        case SEF_TANGENT:
        case SEF_NEARLY_TANGENT:
        case SEF_MIXED:
            // For these classes side 0 wins whenever it qualifies, even if side 1 does too; only
            // the crossing rule weighs two candidates against each other.
            if (qa) {
                sef_set(t, a, b, -1);
                break;
            }
            [[fallthrough]];  // else as for a crossing edge
        case SEF_CROSSING:
            if (qa && qb) {
                int m = a, o = b;
                // Both sides qualify, so the choice is left to this call, which gets a as the
                // proposed master and b as the other surface and can change both through the
                // pointers.
                choose_edge_master_psurface(block->items, e, &m, &o);
                sef_set(t, m, o, -1);
            } else if (qa) {
                sef_set(t, a, b, -1);
            } else if (qb) {
                sef_set(t, b, a, -1);
            } else {
                // With no master, both surfaces go in the waiting slots: the edge is fixed after
                // the edges that have a or b as master.
                sef_set(t, -1, a, b);
            }
            break;
        // A single-face edge is never a master edge itself but still waits for the edges whose
        // master is its surface.
        case SEF_SINGLE_FACE: sef_set(t, -1, a, -1); break;
        default: break;
        }
    }
    return 0;
}

int fix_edge_type5(gco_block* block, double tol, int nedges, vertex_data* vertices, edge_data* edges, int index,
                   int32_t* visited, int32_t* stack, int depth, const int32_t* triples)
{
    // The stack has nedges entries, so a deeper call would write past its end.
    if (depth >= nedges) return 0;
    stack[depth] = index;
    int r0 = 0;
    // Slots 1 and 2 hold the surfaces this edge depends on. Edges with one of them as master are
    // fixed first, because their fix can still change that surface.
    for (int s = 1; s < 3; s++) {
        const int surf = triples[3 * index + s];
        if (surf <= 0) continue;
        for (int j = 0; j < nedges; j++) {
            if (visited[j] || triples[3 * j] != surf) continue;
            // An edge is marked visited only once it is done, so the stack is what breaks cycles.
            // If edge A has master 7 and other surface 9, and B has 9 and 7, starting at A enters
            // B, B skips A, and B is fixed before A.
            bool on_stack = false;
            for (int d = 0; d <= depth; d++)
                if (stack[d] == j) on_stack = true;
            if (on_stack) continue;
            r0 = fix_edge_type5(block, tol, nedges, vertices, edges, j, visited, stack, depth + 1, triples);
        }
    }
    const edge_data& e = edges[index];
    const double g1 = e.curve_gap[0], g2 = e.curve_gap[1], s = e.surf_gap;
    int rc = 0;
    // Only a curve already close to both surfaces is tested against its vertices; -1 here sends it
    // to the fixer although its gaps are fine.
    if (tol > g1 && tol > g2) rc = check_edge_curve_vertex_distance(block->items, e, vertices, tol);
    int result = 0;
    // A gap between the surfaces alone does not trigger a fix on a crossing edge. With tol .0095,
    // curve gaps of .002 and a surface gap of .02, a tangent edge is fixed and a crossing edge is
    // not.
    if (g1 > tol || g2 > tol || (s > tol && e.edge_class != SEF_CROSSING) || rc == -1) {
        result = sef_run_fixer(block, tol, e, vertices) + r0;
        // The ends are set after the fixer because it may have changed the curve. A failure here
        // replaces the summed result by -1.
        if (sef_curve_ends_to_vertices(block, e, vertices) != 0) result = -1;
    }
    // When only the vertex distance called for the fix and r0 is 0, a failure is forgiven, since
    // the curve was already within tolerance of its surfaces.
    if (tol > g1 && tol > g2 && rc == -1 && r0 == 0) result = 0;
    // A curve that passes through its vertices but runs on beyond one of them (a vertex moved
    // along the curve) has its ends set to the vertices too; a failure there is not counted.
    if (result == 0 && sef_curve_end_off_vertex(block, e, vertices, tol)) sef_curve_ends_to_vertices(block, e, vertices);
    visited[index] = 1;
    stack[depth] = -1;
    return result;
}

int fix_solid_edges(gco_block* block, double fit_tol, int nedges, vertex_data* vertices, edge_data* edges)
{
    if (nedges <= 0) return 0;
    int32_t* triples = (int32_t*)gco_malloc(sizeof(int32_t) * 3 * (size_t)nedges);
    int32_t* visited = (int32_t*)gco_calloc(nedges, sizeof(int32_t));
    int32_t* stack = (int32_t*)gco_malloc(sizeof(int32_t) * (size_t)nedges);
    if (!triples || !visited || !stack) {
        std::free(triples);
        std::free(visited);
        std::free(stack);
        return -1;
    }
    for (int i = 0; i < nedges; i++) stack[i] = -1;
    choose_edge_fix_surfaces(block, nedges, edges, triples);
    int result = 0;
    // The visited array is shared by all starts, so an edge already fixed as a dependency of an
    // earlier one is not fixed again.
    for (int i = 0; i < nedges; i++) {
        if (visited[i]) continue;
        // Fixing uses a tighter limit than checking: with fit_tol .01 an edge with a gap of .0097
        // is fixed, though check_edge_data would accept it.
        if (fix_edge_type5(block, .95 * fit_tol, nedges, vertices, edges, i, visited, stack, 0, triples) != 0) result = -1;
    }
    std::free(triples);
    std::free(visited);
    std::free(stack);
    return result;
}

int check_edge_data(gco_block* block, int nedges, double fit_tol, const int32_t* edge_list, edge_data* edges)
{
    int result = 0;
    const double x = fit_tol;
    for (int i = 0; i < nedges; i++) {
        edge_data& d = edges[i];
        const int links[2] = {d.vert_index[0], d.vert_index[1]};
        d.edge_id = edge_list[i];
        d.surf_id[0] = d.surf_id[1] = -1;
        d.curve_gap[0] = d.curve_gap[1] = d.surf_gap = -1.0;
        const edge* e = (const edge*)repair_record(block, d.edge_id, GCO_EDGE);
        double uv_boxes[8];
        // Stays -1 when the edge record is not found, so a missing edge is reported like one that
        // cannot be measured.
        int r = -1;
        if (e) {
            for (int f = 0; f < 2 && f < e->nface; f++) {
                const face* fr = (const face*)repair_record(block, e->faceid[f], GCO_FACE);
                if (fr) d.surf_id[f] = fr->surfid;
            }
            double interval[2];
            // When no interval can be had, one whose end lies below its start is passed on, and
            // the edge is still measured instead of being dropped.
            if (get_edge_curve_interval(block, d.edge_id, interval) != 0) {
                interval[0] = 0;
                interval[1] = -1;
            }
            r = compute_edge_tolerance(block, e->curvid, d.surf_id[0], d.surf_id[1], interval, &d.edge_class, &d.form[0],
                                       &d.form[1], &d.iso_value[0], &d.iso_value[1], &d.surf_gap, &d.curve_gap[0],
                                       &d.curve_gap[1], uv_boxes);
        }
        d.vert_index[0] = links[0];
        d.vert_index[1] = links[1];
        if (r != 0) {
            print_error_msg("Error %d in evaluation of edge for surfaces %d,%d curve %d\n", -1, d.surf_id[0], d.surf_id[1],
                            e ? e->curvid : -1);
            result = -1;
        } else {
            // Only curve gaps decide the result; a surface gap above the tolerance is just traced.
            // Once the result is -1, a later wide gap cannot turn it into 1.
            if (result == 0 && d.curve_gap[0] > x) result = 1;
            if (fix_solid_trace) {
                if (d.curve_gap[0] > x) {
                    print_info_msg("Edge gco id %4d curve %4d vs surf %4d - dist %.10f\n", d.edge_id, e->curvid,
                                   d.surf_id[0], d.curve_gap[0]);
                    if (d.curve_gap[1] > x)
                        print_info_msg("                            vs surf %4d - dist %.10f\n", d.surf_id[1],
                                       d.curve_gap[1]);
                    if (d.surf_gap > x)
                        print_info_msg("                  surf %4d vs surf %4d - dist %.10f\n", d.surf_id[0],
                                       d.surf_id[1], d.surf_gap);
                } else if (d.curve_gap[1] > x) {
                    print_info_msg("Edge gco id %4d curve %4d vs surf %4d - dist %.10f\n", d.edge_id, e->curvid,
                                   d.surf_id[1], d.curve_gap[1]);
                    if (d.surf_gap > x)
                        print_info_msg("                  surf %4d vs surf %4d - dist %.10f\n", d.surf_id[0],
                                       d.surf_id[1], d.surf_gap);
                } else if (d.surf_gap > x) {
                    print_info_msg("Edge gco id %4d  surf %4d vs surf %4d - dist %.10f - info only\n", d.edge_id,
                                   d.surf_id[0], d.surf_id[1], d.surf_gap);
                }
            }
            for (int f = 0; f < 2; f++)
                if (d.surf_id[f] > 0) sef_widen_to_edge_box(block, d.surf_id[f], uv_boxes + 4 * f);
        }
        // An edge without a second surface gets zeros in place of the -1.0 marks, so side 1 reads
        // as within tolerance and only side 0 can call for a fix.
        if (d.surf_id[1] == -1) {
            d.form[1] = 0;
            d.iso_value[1] = 0;
            d.curve_gap[1] = 0;
        } else if (r == 0 && result == 0 && d.curve_gap[1] > x) {
            result = 1;
        }
    }
    return result;
}

int check_vertex_data(gco_block* block, double fit_tol, int nverts, vertex_data* vertices, edge_data* edges)
{
    int result = 0;
    const double x = fit_tol;
    for (int i = 0; i < nverts; i++) {
        vertex_data& d = vertices[i];
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        // A vertex without a surface list is passed over entirely, so its curves are not measured
        // either.
        if (!v || !d.surf_ids) continue;
        for (int s = 0; s < d.nsurf; s++) {
            const int surf = d.surf_ids[s];
            double ev[9], uv[2] = {0, 0};
            // The vertex is inverted at a hundredth of the fit tolerance, which keeps the search
            // error small beside the distance tested below. A surface where this fails is skipped
            // and does not affect the result.
            if (invert_point_on_gco_surface(v->org, block->items, surf, .01 * x, 0, 0, ev, uv) != 0) continue;
            const double dist = std::sqrt((ev[0] - v->org[0]) * (ev[0] - v->org[0]) +
                                          (ev[1] - v->org[1]) * (ev[1] - v->org[1]) +
                                          (ev[2] - v->org[2]) * (ev[2] - v->org[2]));
            if (dist > x) {
                result = 1;
                d.check_mark = 100;
                if (fix_solid_trace)
                    print_debug_msg("Vertex gco id %d id %d (ns %d) vs surface id %d - dist %.10f\n", d.vertex_id, i,
                                    d.nsurf, surf, dist);
                // The range is not widened towards a vertex that is off the surface, as its uv is
                // only that of a distant foot point.
                continue;
            }
            if (repair_entity_type(block, surf) == GCO_PLANE) continue;
            for (int k = 0; k < 2; k++) {
                double box[4];
                // The range is read again for each direction, since widening u has possibly
                // changed the surface before v is handled.
                get_surface_param_range(block->items, surf, box);
                const int w = widen_surface_direction(block->items, surf, k, uv[k], box);
                if (fix_solid_trace && (w == WIDEN_BELOW_FAR || w == WIDEN_ABOVE_FAR)) {
                    static const char* const words[2][2] = {{"u min", "u max"}, {"v min", "v max"}};
                    print_debug_msg("Vertex gco id %d id %d vs surface id %d - %s extent %.8f vs %.8f\n", d.vertex_id, i,
                                    surf, words[k][w == WIDEN_ABOVE_FAR], uv[k], box[k + 2 * (w == WIDEN_ABOVE_FAR)]);
                }
            }
        }
        for (int k = 0; k < v->ncurves; k++) {
            const int ei = d.edges[k];
            // A negative entry means the curve has no edge in the table, so there is no record to
            // look up.
            if (ei < 0) continue;
            const edge* e = (const edge*)repair_record(block, edges[ei].edge_id, GCO_EDGE);
            if (!e) continue;
            double foot[3], t = 0, dist = 0;
            if (project_point_to_gco_curve(block->items, e->curvid, v->org, .01 * x, foot, &t, &dist) != 0) continue;
            // Unlike the surface test, a distance above the tolerance does not end the step: the
            // curve's extents can still be widened below.
            if (dist > x) {
                result = 1;
                d.check_mark = 100;
                if (fix_solid_trace)
                    print_debug_msg("Vertex gco id %d id %d vs edge id %d curve id %d - dist %.10f\n", d.vertex_id, i,
                                    edges[ei].edge_id, e->curvid, dist);
            }
            double start = 0, end = 0;
            if (get_gco_curve_extents(block->items, e->curvid, &start, &end) != 0) continue;
            // With extents 0 to 50 the margin is .5: a start vertex at t = -.3 moves the start to
            // -.3, while one at -.8 leaves the curve alone and is only traced.
            const double margin = .01 * (end - start);
            // 1 means no widening was tried, 0 that it succeeded, and any other value that it
            // failed; the trace lines below depend on this.
            int rc = 1;
            // Each vertex may move only its own end of the curve. If both ends share one vertex,
            // the side on which t falls decides which extent moves.
            if (e->vertid[0] == d.vertex_id && t < start && start - t < margin)
                rc = set_gco_curve_extents(block->items, e->curvid, t, end);
            else if (e->vertid[1] == d.vertex_id && t > end && t - end < margin)
                rc = set_gco_curve_extents(block->items, e->curvid, start, t);
            if (!fix_solid_trace) continue;
            if (rc == 0) continue;
            if (rc != 1)
                print_debug_msg("Curve %d extents - vertex %d at %f outside %f %f - extrapolation failed\n", e->curvid,
                                d.vertex_id, t, start, end);
            else if (t < start || t > end)
                print_debug_msg("Curve %d extents - vertex %d at %f outside %f %f\n", e->curvid, d.vertex_id, t, start,
                                end);
        }
    }
    return result;
}
