// The EDGE_TOL and VERTEX_TOL attributes of a solid before tolerant modelling: the work tables
// are built, surfaces and edge curves are widened slightly to reach their vertices, and each
// edge and vertex gets 1.1 x its measured tolerance.
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Attribute keys and the margin of the written tolerances.
static const int EDGE_TOL_KEY = 5001;
static const int VERTEX_TOL_KEY = 5002;
static const double TOLERANCE_MARGIN = 1.1;
// Tolerances above this are printed with QNC_PS_EDGES set.
static const double PRINT_THRESHOLD = 1e-9;
// Inversion tolerance of the range extension.
static const double EXTENSION_INVERSION_TOL = 1e-7;
// A parameter this far (fraction of the range) outside a surface range is reached by widening,
// with at least this much margin (fraction of the range); closer than 1e-11 it already lies in.
static const double REACH_FRACTION = .01;
static const double WIDEN_FRACTION = 2e-6;
static const double INSIDE_EPS = 1e-11;

// box holds u low, v low, u high, v high, so k (0 for u, 1 for v) picks the matching pair. The
// result tells whether x already lay inside, was reached by widening, or lies 1 % of the range or
// more beyond an end; in that last case the surface keeps its range.
int widen_surface_direction(gco_data* entries, int surface_id, int k, double x, const double* box)
{
    const double lo = box[k], hi = box[k + 2], w = hi - lo;
    double a = lo, b = hi;
    // With a range of 0 to 10, x = 10.05 makes the new end 10.05, x = 10.000001 makes it 10.00002
    // because the smallest step is 2e-6 of the range, and x = 10.2 is refused as too far.
    if (x < lo - INSIDE_EPS && x > lo - REACH_FRACTION * w) a = std::min(x, lo - WIDEN_FRACTION * w);
    else if (x > hi + INSIDE_EPS && x < hi + REACH_FRACTION * w) b = std::max(x, hi + WIDEN_FRACTION * w);
    else if (x < lo - INSIDE_EPS) return WIDEN_BELOW_FAR;
    else if (x > hi + INSIDE_EPS) return WIDEN_ABOVE_FAR;
    else return WIDEN_INSIDE;
    if (k == 0) trim_gco_surface_u_range_keep_poles(entries, surface_id, a, b);
    else trim_gco_surface_v_range_keep_poles(entries, surface_id, a, b);
    return WIDEN_DONE;
}

// Widens the edge's curve to the parameter of the vertex when it lies just beyond an end.
static void widen_edge_curve(gco_block* block, vertex_data& d, const double* org, int curve_id)
{
    gco_data* entries = block->items;
    double start = 0, end = 0, foot[3], t = 0, dist = 0;
    if (get_gco_curve_extents(entries, curve_id, &start, &end) != 0) return;
    if (invert_point_on_gco_curve(entries, curve_id, org, foot, &t, &dist) != 0) return;
    // Slot 0 takes the distance whichever curve it came from. check_vertex_edge_extents takes the
    // maximum over the slots, so the choice of slot does not change the tolerance it writes.
    if (d.nsurf > 0 && dist > d.surf_gaps[0]) d.surf_gaps[0] = dist;
    const double e = REACH_FRACTION * (end - start);
    if (std::fabs(t - start) < e || std::fabs(t - end) < e) {
        // One Newton step along the curve toward the vertex.
        double pd[6];
        if (eval_gco_curve_derivs(entries, curve_id, 1, &t, 0, pd) == 0) {
            const double dd = pd[3] * pd[3] + pd[4] * pd[4] + pd[5] * pd[5];
            // The step is (P - C).C' / |C'|^2. A tangent this short would make the quotient blow
            // up, so t then stays at the inverted value.
            if (dd > 1e-9)
                t += ((org[0] - pd[0]) * pd[3] + (org[1] - pd[1]) * pd[4] + (org[2] - pd[2]) * pd[5]) / dd;
        }
    }
    // The refined t is tested again: if the step moved it inside the range, or e or more beyond
    // the end, the extents stay as they are.
    if (t < start && start - t < e) set_gco_curve_extents(entries, curve_id, t, end);
    else if (t > end && t - end < e) set_gco_curve_extents(entries, curve_id, start, t);
}

int extend_ranges_to_vertices(gco_block* block, int nverts, vertex_data* vertex_table, edge_data* edge_table)
{
    gco_data* entries = block->items;
    for (int i = 0; i < nverts; i++) {
        vertex_data& d = vertex_table[i];
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        if (!v) continue;
        for (int s = 0; s < d.nsurf; s++) {
            const int surface_id = d.surf_ids[s];
            // Planes take no part in the widening; their gaps still count when the tolerances are
            // written.
            if (repair_entity_type(block, surface_id) == GCO_PLANE) continue;
            double result[9], uv[2] = {0, 0};
            if (invert_point_on_gco_surface(v->org, entries, surface_id, EXTENSION_INVERSION_TOL, 0, 0, result, uv) != 0)
                continue;
            double box[4];
            get_surface_param_range(entries, surface_id, box);
            widen_surface_direction(entries, surface_id, 0, uv[0], box);
            // Read again so that the v step starts from the range as the u step left it. The
            // results of both calls are ignored: a vertex too far outside simply leaves that
            // direction alone.
            get_surface_param_range(entries, surface_id, box);
            widen_surface_direction(entries, surface_id, 1, uv[1], box);
        }
        for (int k = 0; k < d.nsurf && k < v->ncurves; k++) {
            const int e = d.edges[k];
            // A negative entry has no row in edge_table and would index in front of it.
            if (e < 0) {
                print_debug_msg("ERROR : vertex_data[%d].edges[%d] = %d\n", i, k, e);
                continue;
            }
            const edge* ed = (const edge*)repair_record(block, edge_table[e].edge_id, GCO_EDGE);
            if (ed) widen_edge_curve(block, d, v->org, ed->curvid);
        }
    }
    return 0;
}

// Returns -1 before anything is written when the record is not a solid or its lists cannot be
// built. Otherwise the attributes are written even if a table step reported a failure, and the sum
// of the three step results is returned. largest receives the worst gap without the 1.1 margin.
int check_vertex_edge_extents(gco_block* block, int solid_id, double* largest)
{
    *largest = 0;
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return -1;
    const bool print = std::getenv("QNC_PS_EDGES") != nullptr;
    int nfaces = 0, nedges = 0, nverts = 0;
    int32_t *edge_list = nullptr, *vertex_list = nullptr;
    face_data* faces = nullptr;
    if (build_solid_entity_lists(block, solid_id, &nfaces, &nedges, &nverts, &edge_list, &vertex_list, &faces) != 0)
        return -1;
    // At least one element, so that data() points at a real record even for a solid without edges
    // or vertices.
    std::vector<edge_data> edges(std::max(nedges, 1));
    std::vector<vertex_data> vertices(std::max(nverts, 1));
    const int r1 = build_edge_data(block, nedges, edge_list, edges.data());
    const int r2 = build_vertex_data(block, nverts, vertex_list, vertices.data());
    const int r3 = link_vertex_edge_data(block, nverts, nedges, vertices.data(), edges.data());
    // The widening follows indices across both tables, so it needs all three steps to have
    // succeeded. It has to run before the vertex loop below, which reads the surf_gaps it may
    // raise.
    if (r1 == 0 && r2 == 0 && r3 == 0) extend_ranges_to_vertices(block, nverts, vertices.data(), edges.data());

    double worst = 0;
    for (int i = 0; i < nedges; i++) {
        edge_data& d = edges[i];
        // The maximum is stored back because the vertex loop reads it. Curve gaps of .002 and .003
        // with a surface gap of .001 leave .003 here and .0033 in the attribute.
        d.surf_gap = std::max({0.0, d.curve_gap[0], d.curve_gap[1], d.surf_gap});
        if (print && d.surf_gap > PRINT_THRESHOLD) print_error_msg("edge %d error %.9f\n", d.edge_id, d.surf_gap);
        add_double_attribute(block->items, d.edge_id, EDGE_TOL_KEY, "EDGE_TOL", TOLERANCE_MARGIN * d.surf_gap);
        worst = std::max(worst, d.surf_gap);
    }
    for (int i = 0; i < nverts; i++) {
        const vertex_data& d = vertices[i];
        // A vertex without a gap list gets no attribute at all, not a zero one.
        if (!d.surf_gaps) continue;
        double value = 0;
        for (int k = 0; k < d.nsurf; k++) {
            value = std::max(value, d.surf_gaps[k]);
            const int e = d.edges[k];
            // A vertex is given at least the tolerance of the edges listed for it, which is why
            // the edge loop must have finished first.
            if (e >= 0 && e < nedges) value = std::max(value, edges[e].surf_gap);
        }
        if (print && value > PRINT_THRESHOLD) print_error_msg("vertex %d error %.9f\n", d.vertex_id, value);
        add_double_attribute(block->items, d.vertex_id, VERTEX_TOL_KEY, "VERTEX_TOL", TOLERANCE_MARGIN * value);
        worst = std::max(worst, value);
    }
    *largest = worst;
    release_vertex_data(vertices.data(), nverts);
    free_face_data_list(&faces, nfaces);
    std::free(edge_list);
    std::free(vertex_list);
    return r1 + r2 + r3;
}
