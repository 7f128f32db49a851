// Vertex-surface and vertex-edge gaps on the fix tables, and edge curve lengths by curve type.
#include "brep/repair/solid_gaps.h"

#include "brep/validate/edge_interval.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

namespace {

// Projection tolerance of the vertex-surface gaps.
const double GAP_SURFACE_INVERSION_TOL = 1e-7;

double gap_distance(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// A failed projection of one slot is skipped, so the maximum then comes from the remaining slots
// of that vertex.
int measure_vertex_surface_gaps(gco_block* block, int nverts, vertex_data* vertex_table)
{
    if (block == nullptr || vertex_table == nullptr) return 0;
    for (int i = 0; i < nverts; ++i) {
        vertex_data& d = vertex_table[i];
        if (d.surf_gaps == nullptr || d.nsurf <= 0) continue;
        // The reset comes before the vertex lookup, so a vertex whose record cannot be found ends
        // with gap 0 instead of an old value, and the comparison below starts from 0.
        d.surf_gaps[0] = 0;
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        if (v == nullptr) continue;
        for (int j = 0; j < d.nsurf; ++j) {
            double foot[9], uv[2] = {0, 0};  // point, then the u and v derivatives
            if (invert_point_on_gco_surface(v->org, block->items, d.surf_ids[j], GAP_SURFACE_INVERSION_TOL, 0, 1,
                                            foot, uv) != 0)
                continue;
            const double g = gap_distance(v->org, foot);
            if (g > d.surf_gaps[0]) d.surf_gaps[0] = g;
        }
    }
    return 0;
}

int measure_vertex_edge_gaps(gco_block* block, int nverts, int nedges, vertex_data* vertex_table,
                             edge_data* edge_table)
{
    if (block == nullptr || vertex_table == nullptr || edge_table == nullptr) return 0;
    for (int i = 0; i < nverts; ++i) {
        vertex_data& d = vertex_table[i];
        if (d.edges == nullptr || d.surf_gaps == nullptr) continue;
        const vertex* v = (const vertex*)repair_record(block, d.vertex_id, GCO_VERTEX);
        // Slot j pairs edges[j] with surf_gaps[j]. Slot 0 is also written by
        // measure_vertex_surface_gaps, so where it holds a valid edge the later of the two calls
        // decides the value.
        for (int j = 0; j < d.nsurf; ++j) {
            const int e = d.edges[j];
            // An index outside the edge table marks the slot as unusable, and its gap stays as it
            // was.
            if (e < 0 || e >= nedges) continue;
            d.surf_gaps[j] = 0;
            const edge* ed = (const edge*)repair_record(block, edge_table[e].edge_id, GCO_EDGE);
            if (v != nullptr && ed != nullptr) {
                double foot[3], t = 0, dist = 0;
                if (invert_point_on_gco_curve(block->items, ed->curvid, v->org, foot, &t, &dist) == 0)
                    d.surf_gaps[j] = dist;
            }
            // vert_index holds positions in vertex_table, so it is compared with i and not with
            // the vertex's entity id.
            if (edge_table[e].vert_index[0] != i && edge_table[e].vert_index[1] != i)
                print_error_msg("error in vertex-edge ids\n");
        }
    }
    return 0;
}

int conic_length_between(const conic* c, const double* t, double* length)
{
    if (c == nullptr || t == nullptr || length == nullptr) return -1;
    const double sweep = t[1] - t[0];
    // For an arc the parameter is an angle in radians, so length is angle times radius: a sweep of
    // 1.5 with hmajor 2 gives 3.
    if (c->form == 'a') {
        *length = sweep * c->hmajor;
        return 0;
    }
    if (c->form != 'e' && c->form != 'h' && c->form != 'p') return -1;
    // A sweep of 1.57 gives 15 + 2 = 17 samples and 16 pieces, while a tiny sweep still gets its
    // two ends. A sweep of -0.5 gives -3 and leaves the length at 0 with a successful return.
    const long n = (long)(10 * sweep) + 2;
    *length = 0;
    if (n < 2) return 0;
    // Each sample takes six doubles, the point followed by its first derivative, hence the stride
    // of 6 in the sum below.
    std::vector<double> params((size_t)n), samples(6 * (size_t)n);
    const double step = sweep / (double)(n - 1);
    for (long k = 0; k < n; ++k) params[(size_t)k] = t[0] + step * (double)k;
    // The last parameter is set outright, because t[0] plus n - 1 rounded steps may miss t[1]
    // slightly.
    params[(size_t)n - 1] = t[1];
    if (eval_conic_points_derivs(c, (int)n, params.data(), 0, samples.data()) != 0) return -1;
    double sum = 0;
    for (long k = 0; k + 1 < n; ++k) {
        double piece = 0;
        estimate_arc_length_from_tangents(&samples[6 * (size_t)k], &samples[6 * (size_t)(k + 1)], &piece);
        sum += piece;
    }
    *length = sum;
    return 0;
}

int string_length_between(const string* s, const double* t, double* length)
{
    if (s == nullptr || t == nullptr || length == nullptr || s->nsections < 1 || s->sections == nullptr ||
        s->sections[0].npoints < 1)
        return -1;
    const string_section& sec = s->sections[0];
    const int m = sec.npoints;
    // P(t0) fills the first three values and P(t1) the last three.
    double ends[6];
    eval_string_points(s, 2, t, 0, ends);
    // With two points, or with an end parameter of at most 1, no string point needs to be visited
    // between the ends, so the straight distance is the length.
    if (m == 2 || t[1] <= 1 || t[0] >= m - 1) {
        *length = gap_distance(ends, ends + 3);
        return 0;
    }
    double sum = 0;
    const double* prev = ends;
    for (int k = 0; k < m; ++k) {
        // Point k sits at parameter k. For t = {0.5, 2.5} points 1 and 2 are visited; for t = {1,
        // 3} just point 2, since points 1 and 3 are already the ends and would add pieces of
        // length zero.
        if (!((double)k > t[0] && (double)k < t[1])) continue;
        sum += gap_distance(prev, sec.points[k]);
        prev = sec.points[k];
    }
    sum += gap_distance(prev, ends + 3);
    *length = sum;
    return 0;
}

int measure_edge_curve_length(gco_block* block, int edge_id, double* length)
{
    if (length == nullptr) return -1;
    const edge* ed = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    if (ed == nullptr) return -1;
    double t[2];
    // The interval is in the curve's native parameters, which is what the length functions below
    // expect.
    if (get_edge_curve_interval(block, edge_id, t) != 0) return -1;
    const int type = repair_entity_type(block, ed->curvid);
    void* curve = block->items[ed->curvid].data;
    if (type == GCO_CONIC) return conic_length_between((const conic*)curve, t, length);
    if (type == GCO_STRING) return string_length_between((const string*)curve, t, length);
    if (type == GCO_PCURVE) return get_pcurve_length_between((pcurve*)curve, t, length);
    return -1;
}
