// T-junction splits of free edges at the sewing's vertices, the slot finder and curve boxes.

#include "brep/repair/sew_edge_split.h"

#include "brep/repair/sew_common.h"
#include "brep/validate/edge_split_kit.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/extent_boxes.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// Entries added to the array when a split needs a slot past its end.
const int SPLIT_BLOCK_GROWTH = 500;
// A split parameter this fraction of the range from an end is too close to split there.
const double SPLIT_END_FRACTION = 1e-5;

double split_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

enum split_outcome { SPLIT_MADE, SPLIT_REJECTED };

// Splits free edge E at list vertex P (parameter s on E's curve, in its extents' terms). 0 with
// SPLIT_MADE and the new edge in *new_edge, or SPLIT_REJECTED; a sewing code on failure.
int split_free_edge_at_vertex(gco_block* block, int edge_id, int vertex_id, double s, int* cursor, int* outcome,
                              int* new_edge)
{
    *outcome = SPLIT_REJECTED;
    int n_slot = 0, k_slot = 0;
    find_free_block_slot(block->items, cursor, &block->count, &n_slot);
    find_free_block_slot(block->items, cursor, &block->count, &k_slot);
    if (k_slot == n_slot) find_free_block_slot(block->items, cursor, &block->count, &k_slot);
    sew_trace("Vertex %d splits edge %d, new edge id %d\n", vertex_id, edge_id, n_slot);
    if (k_slot >= block->capacity || n_slot >= block->capacity) {
        const int need = k_slot > n_slot ? k_slot : n_slot;
        if (sew_grow_block(block, need, SPLIT_BLOCK_GROWTH) != 0) return SEW_NO_MEMORY;
    }
    gco_data* entries = block->items;
    edge* e = sew_edge(entries, edge_id);
    const int face_id = e->faceid[0];
    face* f = sew_face(entries, face_id);
    int domain = -1, position = -1, index = -1;
    if (f == nullptr || f->ndom < 1 || find_edge_in_face_loops(f, edge_id, &domain, &position, &index) != 0) {
        sew_trace("ERROR : Error in sort edge processing\n");
        return SEW_EDGE_NOT_IN_LOOPS;
    }
    const vertex* p = sew_vertex(entries, vertex_id);
    double q = .5;
    if (pcurve* uv = f->curvelist[index]) {
        double u0 = 0, u1 = 0;
        get_pcurve_extents(uv, &u0, &u1);
        if (sample_face_edge_curve_points(entries, f->surfid, uv, p->org, &q) != 0) {
            sew_trace("ERROR : Error in sort edge vertex processing\n");
            return SEW_UV_FAILED;
        }
        const double eps = (u1 - u0) * SPLIT_END_FRACTION;
        if (q < u0 + eps || q > u1 - eps) {
            sew_trace("Edge split rejected as too close to end of edge\n");
            return 0;
        }
    }
    if (split_face_edge_pcurve(entries, face_id, domain, index, q, n_slot) != 0) {
        sew_trace("ERROR : Error in sort edge split processing\n");
        return SEW_UV_FAILED;
    }
    if (split_edge_curve_at_param(entries, e->curvid, k_slot, s) != 0) {
        sew_trace("ERROR : Error in sort edge curve processing\n");
        return SEW_CURVE_FAILED;
    }
    // The new edge and the vertex that the kit makes go into P's slot; P's own entry is put
    // back, so P stays the one vertex at the junction.
    const gco_data saved = entries[vertex_id];
    entries[vertex_id] = gco_data{vertex_id, saved.mark, nullptr, nullptr, nullptr, nullptr};
    const double at[3] = {p->org[0], p->org[1], p->org[2]};
    const int made = create_split_edge_and_vertex(entries, edge_id, k_slot, at, n_slot, vertex_id);
    release_entry_contents(entries, vertex_id);
    entries[vertex_id] = saved;
    if (made != 0) return SEW_NO_MEMORY;
    if (add_edge_to_vertex(entries, vertex_id, edge_id) != 0 || add_edge_to_vertex(entries, vertex_id, n_slot) != 0)
        return SEW_NO_MEMORY;
    *outcome = SPLIT_MADE;
    *new_edge = n_slot;
    return 0;
}

// A uniform grid of the list vertices' positions, so that the vertices inside an edge's box are
// found without a pass over the whole list. Positions are list positions.
struct split_vertex_grid {
    double origin[3] = {0, 0, 0};
    double cell = 1;
    std::unordered_map<long long, std::vector<int>> cells;
};

long long split_cell_key(long long x, long long y, long long z)
{
    return (x * 2097152LL + y) * 2097152LL + z;
}

void split_grid_build(gco_data* entries, int nvertices, const int* vertex_list, split_vertex_grid* g)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int j = 0; j < nvertices; ++j)
        if (const vertex* v = sew_vertex(entries, vertex_list[j]))
            for (int a = 0; a < 3; ++a) lo[a] = std::fmin(lo[a], v->org[a]), hi[a] = std::fmax(hi[a], v->org[a]);
    double size = 0;
    for (int a = 0; a < 3; ++a) size = std::fmax(size, hi[a] - lo[a]);
    if (!(size > 0)) size = 1;
    // About as many cells along the longest side as the cube root of the vertex count.
    g->cell = size / std::fmax(1.0, std::cbrt((double)nvertices));
    for (int a = 0; a < 3; ++a) g->origin[a] = lo[a];
    for (int j = 0; j < nvertices; ++j)
        if (const vertex* v = sew_vertex(entries, vertex_list[j])) {
            long long c[3];
            for (int a = 0; a < 3; ++a) c[a] = (long long)std::floor((v->org[a] - g->origin[a]) / g->cell);
            g->cells[split_cell_key(c[0], c[1], c[2])].push_back(j);
        }
}

// The list positions of the vertices inside the box, in list order; every position when the
// box spans more cells than there are vertices.
void split_grid_query(const split_vertex_grid& g, const double* box, int nvertices, std::vector<int>& out)
{
    out.clear();
    long long first[3], last[3];
    double cells = 1;
    for (int a = 0; a < 3; ++a) {
        first[a] = (long long)std::floor((box[a] - g.origin[a]) / g.cell);
        last[a] = (long long)std::floor((box[3 + a] - g.origin[a]) / g.cell);
        cells *= (double)(last[a] - first[a] + 1);
    }
    if (cells > nvertices) {
        for (int j = 0; j < nvertices; ++j) out.push_back(j);
        return;
    }
    for (long long x = first[0]; x <= last[0]; ++x)
        for (long long y = first[1]; y <= last[1]; ++y)
            for (long long z = first[2]; z <= last[2]; ++z) {
                auto it = g.cells.find(split_cell_key(x, y, z));
                if (it != g.cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            }
    // Keys of far cells may coincide: each position once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

void find_free_block_slot(gco_data* entries, int* cursor, int* end, int* slot)
{
    int found = -1;
    for (int i = *cursor; i < *end && found < 0; ++i) {
        const gco_data& d = entries[i];
        if (d.he_id == GCO_DEAD_DELETED || (d.header == nullptr && d.he_id == 0)) found = i;
    }
    if (found < 0) found = (*end)++;
    *slot = found;
    *cursor = found + 1;
}

void add_edge_curve_extent(const gco_data* curve_entry, double* box)
{
    const int type = curve_entry->header && curve_entry->data ? curve_entry->header->type : -1;
    if (type == GCO_CONIC) {
        add_conic_extent((const conic*)curve_entry->data, box);
    } else if (type == GCO_STRING) {
        add_string_extent((const string*)curve_entry->data, box);
    } else if (type == GCO_PCURVE) {
        add_pcurve_extent((const pcurve*)curve_entry->data, box);
    } else {
        for (int a = 0; a < 3; ++a) box[a] = 1, box[3 + a] = -1;
    }
}

int split_edges_at_vertices(gco_block* block, int* nedges, int* edge_list, int nvertices, const int* vertex_list,
                            int* cursor, double tol)
{
    // The vertices do not move while edges are split: one grid serves every edge's box.
    split_vertex_grid grid;
    split_grid_build(block->items, nvertices, vertex_list, &grid);
    std::vector<int> candidates;
    for (int i = 0; i < *nedges; ++i) {
        const int edge_id = edge_list[i];
        const edge* e = sew_edge(block->items, edge_id);
        if (e == nullptr) continue;
        const int curve_id = e->curvid;
        double a = 0, b = 0;
        if (get_gco_curve_extents(block->items, curve_id, &a, &b) != 0) return SEW_CURVE_FAILED;
        double box[6];
        clear_extents(box);
        add_edge_curve_extent(&block->items[curve_id], box);
        const bool filter = !(box[0] > box[3]);
        if (filter)
            for (int k = 0; k < 3; ++k) box[k] -= tol, box[3 + k] += tol;
        if (filter) {
            split_grid_query(grid, box, nvertices, candidates);
        } else {
            candidates.resize(nvertices);
            for (int j = 0; j < nvertices; ++j) candidates[j] = j;
        }
        for (int j : candidates) {
            const int vertex_id = vertex_list[j];
            const vertex* p = sew_vertex(block->items, vertex_id);
            e = sew_edge(block->items, edge_id);
            if (p == nullptr || vertex_id == e->vertid[0] || vertex_id == e->vertid[1]) continue;
            bool outside = false;
            for (int k = 0; k < 3 && filter; ++k) outside = outside || p->org[k] < box[k] || p->org[k] > box[3 + k];
            if (outside) continue;
            double foot[3], s = 0, d = 0;
            if (invert_point_on_gco_curve(block->items, curve_id, p->org, foot, &s, &d) != 0 || !(d < tol)) continue;
            s = extents_parameter(block->items, curve_id, s);
            const double delta = (b - a) * SPLIT_END_FRACTION;
            if (!(s > a + delta && s < b - delta)) continue;
            const vertex* v0 = sew_vertex(block->items, e->vertid[0]);
            const vertex* v1 = sew_vertex(block->items, e->vertid[1]);
            if ((v0 && split_distance(foot, v0->org) < tol) || (v1 && split_distance(foot, v1->org) < tol)) continue;
            int outcome = SPLIT_REJECTED, new_edge = -1;
            const int rc = split_free_edge_at_vertex(block, edge_id, vertex_id, s, cursor, &outcome, &new_edge);
            if (rc != 0) return rc;
            if (outcome != SPLIT_MADE) continue;
            // The new edge is tested when the loop reaches it; the vertices after this one are
            // tested against the shortened E (the box stays).
            edge_list[(*nedges)++] = new_edge;
            if (get_gco_curve_extents(block->items, curve_id, &a, &b) != 0) return SEW_CURVE_FAILED;
        }
    }
    return 0;
}
