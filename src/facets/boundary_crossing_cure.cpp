#include "facets/boundary_crossing_cure.h"

#include "facets/facet_work_records.h"
#include "facets/segment_box_sweep.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

double cross2(const double* a, const double* b)
{
    return a[0] * b[1] - a[1] * b[0];
}

// Keeps the edge points whose flags are set, in edge order, on both sides.
void keep_points(ogl_edge_record* r, const std::vector<bool>& keep)
{
    int m = r->npoints;
    std::vector<double> params, uv1, uv2;
    std::vector<int> ids;
    for (int e = 0; e < m; ++e) {
        if (!keep[e]) continue;
        params.push_back(r->params[e]);
        ids.push_back(r->point_ids[e]);
        uv1.insert(uv1.end(), {r->uv[2 * e], r->uv[2 * e + 1]});
        uv2.insert(uv2.end(), {r->uv[2 * m + 2 * e], r->uv[2 * m + 2 * e + 1]});
    }
    int k = static_cast<int>(params.size());
    std::memcpy(r->params, params.data(), sizeof(double) * k);
    std::memcpy(r->point_ids, ids.data(), sizeof(int) * k);
    // Side 2 starts after the new side 1; its pairs follow the kept points too.
    std::memcpy(r->uv, uv1.data(), sizeof(double) * 2 * k);
    std::memcpy(r->uv + 2 * k, uv2.data(), sizeof(double) * 2 * k);
    r->npoints = r->target_npoints = k;
}

// Edge point of loop offset L of a use of m points.
int edge_index(int L, int m, bool forward)
{
    return forward ? L : m - 1 - L;
}

// The use ending at the shared vertex keeps its loop points up to the first point of its
// crossing segment (loop offset q), then the vertex.
void trim_use_end(ogl_edge_record* r, bool forward, int q)
{
    int m = r->npoints;
    if (q < 0 || q >= m - 1) return;
    std::vector<bool> keep(m, false);
    for (int L = 0; L <= q; ++L) keep[edge_index(L, m, forward)] = true;
    keep[edge_index(m - 1, m, forward)] = true;
    keep_points(r, keep);
}

// The use starting at the shared vertex keeps the vertex, then its loop points from the
// second point of its crossing segment (loop offset q + 1) on.
void trim_use_start(ogl_edge_record* r, bool forward, int q)
{
    int m = r->npoints;
    if (q < 0 || q >= m - 1) return;
    std::vector<bool> keep(m, false);
    keep[edge_index(0, m, forward)] = true;
    for (int L = q + 1; L < m; ++L) keep[edge_index(L, m, forward)] = true;
    keep_points(r, keep);
}

// Most crossings one search reports (each with the whole polygon) on a hostile boundary.
const int max_reported_crossings = 100;

// Whether segment b of P crosses segment k: not nearly parallel, and meeting inside one of
// them (touching end to end does not count). *t is the position on b.
bool polygon_segments_cross(const double* P, int b, int k, double* t)
{
    const double* C = P + 2 * b;
    double D[2] = {P[2 * b + 2] - C[0], P[2 * b + 3] - C[1]};
    const double* Q0 = P + 2 * k;
    double E[2] = {P[2 * k + 2] - Q0[0], P[2 * k + 3] - Q0[1]};
    double u = cross2(D, E);
    double dd = D[0] * D[0] + D[1] * D[1], ee = E[0] * E[0] + E[1] * E[1];
    if (!(u * u > 1e-10 * dd * ee)) return false;
    // C + t D = Q0 + v E: both positions from cross products with the offset Q0 - C.
    double QC[2] = {Q0[0] - C[0], Q0[1] - C[1]};
    double v = cross2(QC, D) / u;
    *t = cross2(QC, E) / u;
    return (v >= 0 && v <= 1 && *t > 1e-6 && *t < 0.999999) || (*t >= 0 && *t <= 1 && v > 1e-6 && v < 0.999999);
}

}  // namespace

int find_polygon_self_intersections(const double* P, int n, int* first, int* second, int* count,
                                    double* point)
{
    *count = 0;
    if (n < 4) return 0;
    // Segments s = 0 .. n - 2 join P[s] and P[s + 1]; a segment is never tested against the
    // next one (segment 0 is tested against the closing segment n - 2).
    std::vector<std::pair<int, int>> found;
    bool full = false;
    const int swept = sweep_overlapping_segments(P, n, n - 1, [&](int b, int k) {
        double t = 0;
        if (k - b < 2 || !polygon_segments_cross(P, b, k, &t)) return true;
        found.emplace_back(b, k);
        full = static_cast<int>(found.size()) >= max_reported_crossings;
        return !full;
    });
    const bool abandoned = swept != 0 || full;
    // Reported in the order of the segments, as a pass over all pairs would meet them.
    std::sort(found.begin(), found.end());
    const int total = static_cast<int>(found.size());
    for (int c = 0; c < total; ++c) {
        const int b = found[c].first, k = found[c].second;
        print_error_msg("Number of points = %d\n", n);
        print_error_msg("Number of intersections = %d\n", c + 1);
        print_error_msg("  i1 = %d, i2 = %d\n", b, k);
        for (int i = 0; i < n; ++i) print_error_msg("INS POI: X%f Y%f Z0.0\n", P[2 * i], P[2 * i + 1]);
        if (c == 0) {
            double t = 0;
            polygon_segments_cross(P, b, k, &t);
            *first = b;
            *second = k;
            point[0] = P[2 * b] + t * (P[2 * b + 2] - P[2 * b]);
            point[1] = P[2 * b + 1] + t * (P[2 * b + 3] - P[2 * b + 1]);
        }
    }
    *count = total;
    // A search given up before the last pair leaves the count unknown: a crossing left
    // unseen could make any cure wrong.
    return abandoned && total < 2 ? -1 : total;
}

int cure_face_boundary_crossing(gco_data* entries, int solid_id, ogl_edge_record* edges)
{
    (void)solid_id;
    int f = edges[0].face_id[0];
    if (f < 0 || !entries[f].header || entries[f].header->type != GCO_FACE || !entries[f].data) return 0;
    const face* fc = static_cast<const face*>(entries[f].data);
    if (fc->ndom < 1) return 0;
    int n0 = fc->nedges[0];
    // Uses of the first loop; a loop with a vertex entry or an edge used twice has uses that
    // do not match the edge records in order, and is left alone.
    std::vector<bool> forward, degenerate_next;
    int zeros = 0;
    for (int i = 0; i < n0; ++i) {
        int id = fc->edgeptr[i];
        if (id < 0) return 0;
        if (id == 0) {
            ++zeros;
            continue;
        }
        for (int k = 0; k < i; ++k)
            if (fc->edgeptr[k] == id) return 0;
        forward.push_back(fc->direction[i] == 1);
        degenerate_next.push_back(fc->edgeptr[(i + 1) % n0] == 0);
    }
    int j = static_cast<int>(forward.size());
    if (j < 2) return 0;
    size_t total = 1 + zeros;
    for (int i = 0; i < j; ++i) total += edges[i].npoints - 1;
    double* P = static_cast<double*>(std::malloc(sizeof(double) * 2 * total));
    int* ends = static_cast<int*>(std::malloc(sizeof(int) * j));
    if (!P || !ends) {
        print_error_msg("Memory allocation error\n");
        std::free(P);
        std::free(ends);
        return -1;
    }
    int n = 0;
    for (int i = 0; i < j; ++i) {
        const ogl_edge_record& r = edges[i];
        int m = r.npoints;
        int count = m - 1 + (degenerate_next[i] ? 1 : 0);
        for (int L = 0; L < count; ++L) {
            int e = edge_index(L, m, forward[i]);
            P[2 * n] = r.uv[2 * e];
            P[2 * n + 1] = r.uv[2 * e + 1];
            ++n;
        }
        ends[i] = n;
    }
    P[2 * n] = P[0];
    P[2 * n + 1] = P[1];
    ++n;
    int i1 = -1, i2 = -1, K = 0;
    double X[2] = {0, 0};
    if (find_polygon_self_intersections(P, n, &i1, &i2, &K, X) == 1) {
        int a = 0, b = 0;
        while (a < j && !(i1 < ends[a])) ++a;
        while (b < j && !(i2 < ends[b])) ++b;
        int ending = -1, starting = -1, end_seg = 0, start_seg = 0;
        const double* V = nullptr;
        if (a < j && b == a + 1) {
            // Neighbouring uses (the first two included): they share the first point of b.
            ending = a;
            starting = b;
            end_seg = i1;
            start_seg = i2;
            V = P + 2 * ends[a];
        } else if (a == 0 && b == j - 1 && j > 2) {
            ending = b;
            starting = a;
            end_seg = i2;
            start_seg = i1;
            V = P;
        }
        if (V) {
            double dist = std::hypot(V[0] - X[0], V[1] - X[1]);
            if (dist >= 0.01 / units_factor) {
                print_error_msg("Unable to cure self-intersecting 2D edge. dist = %f\n", dist);
            } else {
                int base_end = ending > 0 ? ends[ending - 1] : 0;
                int base_start = starting > 0 ? ends[starting - 1] : 0;
                trim_use_end(&edges[ending], forward[ending], end_seg - base_end);
                trim_use_start(&edges[starting], forward[starting], start_seg - base_start);
            }
        }
    }
    std::free(P);
    std::free(ends);
    return 0;
}
