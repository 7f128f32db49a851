// Grid and linear vertex matching of the sewing, and the merge of matched vertices.

#include "brep/repair/sew_vertex_match.h"

#include "brep/repair/sew_common.h"
#include "brep/validate/vertex_position_fix.h"
#include "model/gco_alloc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int MATCH_GRID_CELLS = 100;            // cells per axis at most
const double MATCH_GRID_MARGIN = 1e-4;       // box widened by this fraction of its size
const double MATCH_FLAT_CELL = 1e-5;         // a cell smaller than this: linear search
// The grid looks into the next cell when a vertex lies within this multiple of the tolerance
// of a cell face; cells are kept at least twice that wide so that one neighbour suffices.
const double MATCH_CELL_BAND = 2.0;
// Position tolerance (model units) of the refit of a merged vertex.
const double MATCH_REFIT_TOL = .001;

struct match_node {
    int vertex_id;
    int rep;
    match_node* next;
};

struct match_grid {
    int ncells[3];
    double origin[3];
    double cell[3];
    match_node*** planes;   // [x] -> rows [y] -> cells [z] -> chain head
    match_node* nodes;
    int nused;
};

void match_grid_free(match_grid* g)
{
    if (g->planes) {
        for (int x = 0; x < g->ncells[0]; ++x) {
            if (!g->planes[x]) continue;
            std::free(g->planes[x]);
        }
        std::free(g->planes);
    }
    std::free(g->nodes);
    g->planes = nullptr;
    g->nodes = nullptr;
}

// The chain head of cell (x, y, z), its row made on first use; null when that fails.
match_node** match_grid_cell(match_grid* g, int x, int y, int z, bool make)
{
    match_node** plane_rows = (match_node**)g->planes[x];
    if (!plane_rows) {
        if (!make) return nullptr;
        // One allocation per plane holds its y rows of z cells.
        plane_rows = (match_node**)gco_calloc((size_t)g->ncells[1] * (size_t)g->ncells[2], sizeof(match_node*));
        if (!plane_rows) return nullptr;
        g->planes[x] = (match_node**)plane_rows;
    }
    return &plane_rows[(size_t)y * (size_t)g->ncells[2] + (size_t)z];
}

int match_cell_index(const match_grid* g, int axis, double p)
{
    int c = (int)((p - g->origin[axis]) / g->cell[axis]);
    if (c < 0) c = 0;
    if (c >= g->ncells[axis]) c = g->ncells[axis] - 1;
    return c;
}

// The grid geometry over the list vertices; false when the search has to be linear.
bool match_grid_setup(gco_data* entries, const int* list, int n, double tol, match_grid* g)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < n; ++i) {
        const double* p = sew_vertex(entries, list[i])->org;
        for (int a = 0; a < 3; ++a) lo[a] = std::fmin(lo[a], p[a]), hi[a] = std::fmax(hi[a], p[a]);
    }
    for (int a = 0; a < 3; ++a) {
        const double m = (hi[a] - lo[a]) * MATCH_GRID_MARGIN;
        g->origin[a] = lo[a] - m;
        const double size = hi[a] + m - g->origin[a];
        int cells = MATCH_GRID_CELLS;
        // Cells narrower than twice the band would let a partner hide two cells away.
        const double least = 2.0 * MATCH_CELL_BAND * tol;
        if (size / cells < least) cells = (int)(size / least) > 1 ? (int)(size / least) : 1;
        g->ncells[a] = cells;
        g->cell[a] = size / cells;
        if (!(std::fabs(g->cell[a]) >= MATCH_FLAT_CELL)) return false;
    }
    g->planes = (match_node***)gco_calloc((size_t)g->ncells[0], sizeof(match_node**));
    g->nodes = (match_node*)gco_malloc(sizeof(match_node) * (size_t)(n > 0 ? n : 1));
    g->nused = 0;
    if (!g->planes || !g->nodes) {
        match_grid_free(g);
        return false;
    }
    return true;
}

// The cells to search along one axis: the vertex's cell and the neighbour on the side of a cell
// face within the band.
void match_axis_range(const match_grid* g, int axis, double p, double tol, int* first, int* last)
{
    const int c = match_cell_index(g, axis, p);
    const double r = (p - g->origin[axis]) - c * g->cell[axis];
    *first = *last = c;
    if (std::fabs(r) < MATCH_CELL_BAND * tol && c > 0)
        *first = c - 1;
    else if (std::fabs(r - g->cell[axis]) < MATCH_CELL_BAND * tol && c < g->ncells[axis] - 1)
        *last = c + 1;
}

bool match_within(const double* p, const double* q, double tol)
{
    for (int a = 0; a < 3; ++a)
        if (std::fabs(p[a] - q[a]) > tol) return false;
    const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                               (p[2] - q[2]) * (p[2] - q[2]));
    return d <= tol;
}

// One matching pass; false when the grid could not grow (the caller starts over linearly).
bool match_pass(gco_data* entries, const int* list, int n, double tol, match_grid* g, double* rep_xyz,
                sew_match_tables* t)
{
    t->nrep = 0;
    for (int i = 0; i < n; ++i) {
        const double* p = sew_vertex(entries, list[i])->org;
        int found = -1;
        if (g) {
            int first[3], last[3];
            for (int a = 0; a < 3; ++a) match_axis_range(g, a, p[a], tol, &first[a], &last[a]);
            for (int x = first[0]; x <= last[0] && found < 0; ++x)
                for (int y = first[1]; y <= last[1] && found < 0; ++y)
                    for (int z = first[2]; z <= last[2] && found < 0; ++z) {
                        match_node** head = match_grid_cell(g, x, y, z, false);
                        for (match_node* node = head ? *head : nullptr; node && found < 0; node = node->next)
                            if (match_within(p, rep_xyz + 3 * node->rep, tol)) found = node->rep;
                    }
        } else {
            for (int k = 0; k < t->nrep && found < 0; ++k)
                if (match_within(p, rep_xyz + 3 * k, tol)) found = k;
        }
        if (found >= 0) {
            t->match[i] = t->rep_pos[found];
            t->match_count[found]++;
            sew_trace("Vertex %d matched to vertex %d\n", list[i], list[t->rep_pos[found]]);
            continue;
        }
        const int k = t->nrep;
        t->match[i] = -1;
        t->rep_pos[k] = i;
        t->match_count[k] = 0;
        std::memcpy(rep_xyz + 3 * k, p, sizeof(double) * 3);
        if (g) {
            match_node** head = match_grid_cell(g, match_cell_index(g, 0, p[0]), match_cell_index(g, 1, p[1]),
                                                match_cell_index(g, 2, p[2]), true);
            if (!head) return false;
            match_node* node = &g->nodes[g->nused++];
            node->vertex_id = list[i];
            node->rep = k;
            node->next = *head;
            *head = node;
        }
        t->nrep++;
    }
    return true;
}

}  // namespace

void match_sew_vertices(gco_data* entries, const int* vertex_list, int nvertices, double tol,
                        sew_match_tables* tables)
{
    tables->nrep = 0;
    if (nvertices <= 0) return;
    std::vector<double> rep_xyz(3 * (size_t)nvertices);
    match_grid grid{};
    const bool use_grid = match_grid_setup(entries, vertex_list, nvertices, tol, &grid);
    if (!use_grid || !match_pass(entries, vertex_list, nvertices, tol, &grid, rep_xyz.data(), tables)) {
        // A grid that could not be made or grown: the linear search gives the same matches.
        match_grid_free(&grid);
        match_pass(entries, vertex_list, nvertices, tol, nullptr, rep_xyz.data(), tables);
    }
    match_grid_free(&grid);
}

int merge_matched_vertices(gco_data* entries, int* nvertices, int* vertex_list, int edge_buffer,
                           const sew_match_tables* tables)
{
    int room = edge_buffer > 0 ? edge_buffer : 1;
    int* merged = (int*)gco_malloc(sizeof(int) * (size_t)room);
    if (!merged) return SEW_NO_MEMORY;
    int result = 0;
    for (int k = 0; k < tables->nrep && result == 0; ++k) {
        if (tables->match_count[k] <= 0) continue;
        const int rep_id = vertex_list[tables->rep_pos[k]];
        vertex* rep = sew_vertex(entries, rep_id);
        if (!rep) continue;
        if (rep->ncurves > room) {
            room += 2 * rep->ncurves;
            int* grown = (int*)gco_realloc(merged, sizeof(int) * (size_t)room);
            if (!grown) {
                result = SEW_NO_MEMORY;
                break;
            }
            merged = grown;
        }
        int length = rep->ncurves;
        std::memcpy(merged, rep->edgelist, sizeof(int) * (size_t)length);
        for (int l = 0; l < *nvertices && result == 0; ++l) {
            if (tables->match[l] != tables->rep_pos[k]) continue;
            const int dup_id = vertex_list[l];
            vertex* dup = sew_vertex(entries, dup_id);
            if (!dup) continue;
            if (length + dup->ncurves > room) {
                room += dup->ncurves;
                int* grown = (int*)gco_realloc(merged, sizeof(int) * (size_t)room);
                if (!grown) {
                    result = SEW_NO_MEMORY;
                    break;
                }
                merged = grown;
            }
            for (int j = 0; j < dup->ncurves; ++j) {
                const int edge_id = dup->edgelist[j];
                edge* e = sew_edge(entries, edge_id);
                bool listed = false;
                for (int q = 0; q < length && !listed; ++q) listed = merged[q] == edge_id;
                if (!listed && e) {
                    merged[length++] = edge_id;
                    if (e->vertid[0] == e->vertid[1]) {
                        // A closed edge meets its vertex at both ends.
                        if (length >= room) {
                            room += 1 + dup->ncurves;
                            int* grown = (int*)gco_realloc(merged, sizeof(int) * (size_t)room);
                            if (!grown) {
                                result = SEW_NO_MEMORY;
                                break;
                            }
                            merged = grown;
                        }
                        merged[length++] = edge_id;
                    }
                }
                if (!e || (e->vertid[0] != dup_id && e->vertid[1] != dup_id)) {
                    if (!listed) {
                        result = SEW_EDGE_NOT_AT_VERTEX;
                        break;
                    }
                    continue;
                }
                if (e->vertid[0] == dup_id) e->vertid[0] = rep_id;
                if (e->vertid[1] == dup_id) e->vertid[1] = rep_id;
            }
            if (result == 0) sew_free_slot(entries, dup_id);
        }
        if (result != 0) break;
        int* list = (int*)gco_malloc(sizeof(int) * (size_t)(length > 0 ? length : 1));
        if (!list) {
            result = SEW_NO_MEMORY;
            break;
        }
        std::memcpy(list, merged, sizeof(int) * (size_t)length);
        std::free(rep->edgelist);
        rep->edgelist = list;
        rep->ncurves = length;
        fix_vertex_position_from_edges(entries, rep_id, MATCH_REFIT_TOL);
    }
    std::free(merged);
    // The list keeps the vertices that still exist, in order.
    int kept = 0;
    for (int l = 0; l < *nvertices; ++l)
        if (entries[vertex_list[l]].header != nullptr) vertex_list[kept++] = vertex_list[l];
    *nvertices = kept;
    return result;
}
