// Start grid of B-spline surface inversion: samples per knot span in both directions, their
// surface points in coordinate rows, the pole hull box and sampled curvature of every knot
// span, the nearest-node search by blocks of 4 x 4 nodes, and the search for starts in other
// basins (grid nodes, and points sampled inside grid cells).
#include "geom/eval/inversion/psurface_inversion_grid.h"

#include "geom/eval/base/psurface_sample_cache.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Samples per direction at most, and the side of a search block in nodes.
const int MAX_GRID_SAMPLES = 48;
const int GRID_BLOCK = 4;
static_assert(((MAX_GRID_SAMPLES + GRID_BLOCK - 1) / GRID_BLOCK) * ((MAX_GRID_SAMPLES + GRID_BLOCK - 1) / GRID_BLOCK)
                  <= PSURFACE_GRID_MAX_BLOCKS,
              "a grid's block bounds fit their room");
// A node may start a pass toward a nearer foot when it lies within the foot's distance plus
// this share of the grid's reach: enough for the basins the grid resolves, while a point just
// off the surface scans only the blocks around it.
const double RIVAL_REACH_SHARE = 0.25;
// Interior samples per direction of a grid cell searched for a nearer surface point.
const int CELL_SAMPLES = 2;
// Share of a cell's diagonal by which its surface may bulge beyond its corner nodes' box.
const double CELL_BULGE_SHARE = 0.25;

// Sample parameters of one direction: each span between distinct knots split into equal
// parts (fewer parts when the spans are many), ending on the last knot.
std::vector<double> grid_samples(int count, const double* values, int degree)
{
    const int spans = count - 1;
    std::vector<double> out;
    if (spans < 1)
        return out;
    const int per_span = std::max(1, std::min(degree + 1, (MAX_GRID_SAMPLES - 1) / spans));
    if (spans * per_span + 1 <= MAX_GRID_SAMPLES) {
        for (int j = 0; j < spans; j++)
            for (int k = 0; k < per_span; k++)
                out.push_back(values[j] + (values[j + 1] - values[j]) * k / per_span);
    } else {
        // More spans than samples: every so many distinct knots.
        for (int i = 0; i < MAX_GRID_SAMPLES - 1; i++)
            out.push_back(values[(size_t)i * spans / (MAX_GRID_SAMPLES - 1)]);
    }
    out.push_back(values[spans]);
    return out;
}

// The parts of a built start grid (see surface_records.h for its layout).
struct grid_view {
    int nu = 0, nv = 0, bu = 0, bv = 0;
    size_t n = 0;
    const double *us = nullptr, *vs = nullptr, *x = nullptr, *y = nullptr, *z = nullptr, *box = nullptr;
    double reach = 0.0;
    // Knot spans: the distinct knots of each direction and the hull box of every span.
    int su = 0, sv = 0;
    const double *uknots = nullptr, *vknots = nullptr, *span_box = nullptr, *span_curvature = nullptr;
};

grid_view view_grid(const psurface_aux* aux)
{
    grid_view g;
    g.nu = aux->grid_nu;
    g.nv = aux->grid_nv;
    g.n = (size_t)g.nu * g.nv;
    g.us = aux->grid;
    g.vs = g.us + g.nu;
    g.x = g.vs + g.nv;
    g.y = g.x + g.n;
    g.z = g.y + g.n;
    g.box = g.z + g.n;
    g.bu = (g.nu + GRID_BLOCK - 1) / GRID_BLOCK;
    g.bv = (g.nv + GRID_BLOCK - 1) / GRID_BLOCK;
    g.reach = g.box[6 * (size_t)g.bu * g.bv];
    g.su = aux->nu - 1;
    g.sv = aux->nv - 1;
    g.uknots = aux->uvalues;
    g.vknots = aux->vvalues;
    g.span_box = g.box + 6 * (size_t)g.bu * g.bv + 1;
    g.span_curvature = g.span_box + 6 * (size_t)g.su * g.sv;
    return g;
}

// Squared distance from p to an axis-aligned box (low x, y, z, high x, y, z).
double box_bound2(const double* box, const double* p)
{
    double d2 = 0.0;
    for (int c = 0; c < 3; c++) {
        const double gap = p[c] < box[c] ? box[c] - p[c] : p[c] > box[3 + c] ? p[c] - box[3 + c] : 0.0;
        d2 += gap * gap;
    }
    return d2;
}

// The box of the poles acting on each knot span of s (su x sv spans, u fastest, 6 doubles
// each into boxes). A rational span lies in the convex hull of its poles while their weights
// are positive; with a weight at or below zero every box is unbounded. 0, or -1 when the
// basis cannot be evaluated.
int build_psurface_span_boxes(const psurface* s, const psurface_aux* aux, double* boxes)
{
    const int su = aux->nu - 1, sv = aux->nv - 1;
    bool hull_holds = true;
    for (int r = 0; r < s->nrows && hull_holds; r++)
        for (int c = 0; c < s->ncols && hull_holds; c++)
            hull_holds = s->rational <= 0 || s->rows[r][c][3] > 0.0;
    psurface_eval_state st;
    if (hull_holds && psurface_eval_begin(s, 0, &st) != 0)
        return -1;
    for (int b = 0; b < sv; b++)
        for (int a = 0; a < su; a++) {
            double* box = boxes + 6 * ((size_t)b * su + a);
            for (int c = 0; c < 3; c++) {
                box[c] = hull_holds ? HUGE_VAL : -HUGE_VAL;
                box[3 + c] = hull_holds ? -HUGE_VAL : HUGE_VAL;
            }
            if (!hull_holds)
                continue;
            double u = 0.5 * (aux->uvalues[a] + aux->uvalues[a + 1]);
            double v = 0.5 * (aux->vvalues[b] + aux->vvalues[b + 1]);
            if (psurface_eval_bases(s, &st, &u, &v, 0.0) != 0)
                return -1;
            for (int j = 0; j <= s->degree_v; j++)
                for (int i = 0; i <= s->degree_u; i++) {
                    const double* pole = s->rows[st.v_first + j][st.u_first + i];
                    for (int c = 0; c < 3; c++) {
                        box[c] = std::min(box[c], pole[c] + s->origin[c]);
                        box[3 + c] = std::max(box[3 + c], pole[c] + s->origin[c]);
                    }
                }
        }
    return 0;
}

// Squared distance from p to the bounding box of block b: a lower bound for its nodes.
double block_bound2(const grid_view& g, int b, const double* p)
{
    return box_bound2(g.box + 6 * (size_t)b, p);
}

// Squared curvature of the circle through three points (0 where two coincide).
double circle_curvature2(const double* a, const double* b, const double* c)
{
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double cross[3] = {ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2],
                             ab[0] * bc[1] - ab[1] * bc[0]};
    const double lengths2 = (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2])
                            * (bc[0] * bc[0] + bc[1] * bc[1] + bc[2] * bc[2])
                            * (ac[0] * ac[0] + ac[1] * ac[1] + ac[2] * ac[2]);
    return lengths2 > 0.0 ? 4.0 * (cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / lengths2 : 0.0;
}

// The spans each sample of one direction bounds or lies in: first and last (two where it
// stands on an interior knot).
void find_sample_spans(const std::vector<double>& ts, const double* knots, int spans, std::vector<int>* first,
                       std::vector<int>* last)
{
    for (const double t : ts) {
        last->push_back(std::clamp((int)(std::upper_bound(knots, knots + spans + 1, t) - knots) - 1, 0, spans - 1));
        first->push_back(std::clamp((int)(std::lower_bound(knots, knots + spans + 1, t) - knots) - 1, 0, spans - 1));
    }
}

// Per knot span, the largest curvature of the grid's node rows through its nodes (along u,
// v and both diagonals, by circles through three neighbouring nodes), into curvatures (one
// per span, u fastest). xyz holds the grid points, 3 per node.
void measure_psurface_span_curvatures(const psurface_aux* aux, const std::vector<double>& us,
                                      const std::vector<double>& vs, const std::vector<double>& xyz,
                                      double* curvatures)
{
    const int su = aux->nu - 1, sv = aux->nv - 1, nu = (int)us.size(), nv = (int)vs.size();
    std::vector<int> a0, a1, b0, b1;
    find_sample_spans(us, aux->uvalues, su, &a0, &a1);
    find_sample_spans(vs, aux->vvalues, sv, &b0, &b1);
    std::fill(curvatures, curvatures + (size_t)su * sv, 0.0);
    const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            double k2 = 0.0;
            for (const auto& d : dirs) {
                const int ia = i - d[0], ja = j - d[1], ic = i + d[0], jc = j + d[1];
                if (ia < 0 || ic >= nu || std::min(ja, jc) < 0 || std::max(ja, jc) >= nv)
                    continue;
                k2 = std::max(k2, circle_curvature2(&xyz[3 * ((size_t)ja * nu + ia)], &xyz[3 * ((size_t)j * nu + i)],
                                                    &xyz[3 * ((size_t)jc * nu + ic)]));
            }
            for (int b = b0[j]; b <= b1[j]; b++)
                for (int a = a0[i]; a <= a1[i]; a++)
                    curvatures[(size_t)b * su + a] = std::max(curvatures[(size_t)b * su + a], k2);
        }
    for (size_t k = 0; k < (size_t)su * sv; k++)
        curvatures[k] = std::sqrt(curvatures[k]);
}

}   // namespace

int build_psurface_inversion_grid(psurface* s)
{
    if (s->aux && s->aux->grid)
        return 0;
    if (!s->aux && build_psurface_sample_cache(s) != 0)
        return -1;
    psurface_aux* aux = s->aux;
    const std::vector<double> us = grid_samples(aux->nu, aux->uvalues, s->degree_u);
    const std::vector<double> vs = grid_samples(aux->nv, aux->vvalues, s->degree_v);
    const int nu = (int)us.size(), nv = (int)vs.size();
    if (nu < 2 || nv < 2)
        return -1;
    const size_t n = (size_t)nu * nv;
    std::vector<double> uv(2 * n), xyz(3 * n);
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            uv[2 * ((size_t)j * nu + i)] = us[i];
            uv[2 * ((size_t)j * nu + i) + 1] = vs[j];
        }
    if (eval_psurface_points(s, (int)n, uv.data(), xyz.data()) != 0)
        return -1;
    const int bu = (nu + GRID_BLOCK - 1) / GRID_BLOCK, bv = (nv + GRID_BLOCK - 1) / GRID_BLOCK;
    const size_t spans = (size_t)(aux->nu - 1) * (aux->nv - 1);
    double* grid = static_cast<double*>(
        gco_malloc(sizeof(double) * (nu + nv + 3 * n + 6 * (size_t)bu * bv + 1 + 7 * spans)));
    if (!grid)
        return -1;
    std::copy(us.begin(), us.end(), grid);
    std::copy(vs.begin(), vs.end(), grid + nu);
    double* x = grid + nu + nv;
    for (size_t k = 0; k < n; k++)
        for (int c = 0; c < 3; c++)
            x[c * n + k] = xyz[3 * k + c];
    double* box = x + 3 * n;
    for (int bj = 0; bj < bv; bj++)
        for (int bi = 0; bi < bu; bi++) {
            double* b = box + 6 * ((size_t)bj * bu + bi);
            for (int c = 0; c < 3; c++) {
                b[c] = HUGE_VAL;
                b[3 + c] = -HUGE_VAL;
            }
            for (int j = bj * GRID_BLOCK; j < std::min(nv, (bj + 1) * GRID_BLOCK); j++)
                for (int i = bi * GRID_BLOCK; i < std::min(nu, (bi + 1) * GRID_BLOCK); i++)
                    for (int c = 0; c < 3; c++) {
                        const double q = xyz[3 * ((size_t)j * nu + i) + c];
                        b[c] = std::min(b[c], q);
                        b[3 + c] = std::max(b[3 + c], q);
                    }
        }
    double reach2 = 0.0;
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++)
            for (int dj = 0; dj <= 1; dj++)
                for (int di = -1; di <= 1; di++) {
                    const int ni = i + di, nj = j + dj;
                    if ((dj == 0 && di <= 0) || ni < 0 || ni >= nu || nj >= nv)
                        continue;
                    const double* a = &xyz[3 * ((size_t)j * nu + i)];
                    const double* b = &xyz[3 * ((size_t)nj * nu + ni)];
                    reach2 = std::max(reach2, (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                                  + (a[2] - b[2]) * (a[2] - b[2]));
                }
    box[6 * (size_t)bu * bv] = std::sqrt(reach2);
    double* span_boxes = box + 6 * (size_t)bu * bv + 1;
    if (build_psurface_span_boxes(s, aux, span_boxes) != 0) {
        std::free(grid);
        return -1;
    }
    measure_psurface_span_curvatures(aux, us, vs, xyz, span_boxes + 6 * spans);
    aux->grid = grid;
    aux->grid_nu = nu;
    aux->grid_nv = nv;
    return 0;
}

int psurface_grid_samples_thinly(psurface* s)
{
    if (build_psurface_inversion_grid(s) != 0)
        return -1;
    const psurface_aux* aux = s->aux;
    const bool thin_u = aux->grid_nu < (aux->nu - 1) * (s->degree_u + 1) + 1;
    const bool thin_v = aux->grid_nv < (aux->nv - 1) * (s->degree_v + 1) + 1;
    return thin_u || thin_v ? 1 : 0;
}

int measure_psurface_grid_block_bounds(const double* point, psurface* s, double* bounds)
{
    if (build_psurface_inversion_grid(s) != 0)
        return -1;
    const grid_view g = view_grid(s->aux);
    const int nb = g.bu * g.bv;
    for (int b = 0; b < nb; b++)
        bounds[b] = block_bound2(g, b, point);
    return nb;
}

namespace {

// The block bounds given by the caller, or else those of point measured into room (of
// PSURFACE_GRID_MAX_BLOCKS); null when the grid cannot be built.
const double* given_or_measured_bounds(const double* point, psurface* s, const double* given, double* room)
{
    if (given)
        return given;
    return measure_psurface_grid_block_bounds(point, s, room) < 0 ? nullptr : room;
}

}   // namespace

int guess_psurface_params_from_grid(const double* point, psurface* s, double* u, double* v,
                                    double* dist, const double* block_bounds)
{
    double measured[PSURFACE_GRID_MAX_BLOCKS];
    block_bounds = given_or_measured_bounds(point, s, block_bounds, measured);
    if (!block_bounds)
        return -1;
    const grid_view g = view_grid(s->aux);
    const int nu = g.nu, nv = g.nv, bu = g.bu;
    const double *us = g.us, *vs = g.vs, *x = g.x, *y = g.y, *z = g.z;
    // Lower bound of each block's node distances from its bounding box; the nearest block
    // is searched first, then every block whose bound is below the best node found.
    const int nb = g.bu * g.bv;
    const double* bound = block_bounds;
    const double p[3] = {point[0], point[1], point[2]};
    int first = 0;
    for (int b = 1; b < nb; b++)
        if (bound[b] < bound[first])
            first = b;
    double best = HUGE_VAL;
    int best_i = 0, best_j = 0;
    auto search_block = [&](int b) {
        const int bj = b / bu, bi = b % bu;
        for (int j = bj * GRID_BLOCK; j < std::min(nv, (bj + 1) * GRID_BLOCK); j++)
            for (int i = bi * GRID_BLOCK; i < std::min(nu, (bi + 1) * GRID_BLOCK); i++) {
                const size_t k = (size_t)j * nu + i;
                const double dx = x[k] - p[0], dy = y[k] - p[1], dz = z[k] - p[2];
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < best) {
                    best = d2;
                    best_i = i;
                    best_j = j;
                }
            }
    };
    search_block(first);
    // The best node only comes nearer: the blocks below it now are listed first, in order.
    int near_blocks[PSURFACE_GRID_MAX_BLOCKS], n_near = 0;
    for (int b = 0; b < nb; b++)
        if (bound[b] < best && b != first)
            near_blocks[n_near++] = b;
    for (int k = 0; k < n_near; k++)
        if (bound[near_blocks[k]] < best)
            search_block(near_blocks[k]);
    *u = us[best_i];
    *v = vs[best_j];
    *dist = std::sqrt(best);
    return 0;
}

int find_psurface_grid_rival_starts(const double* point, psurface* s, double u, double v,
                                    double dist, int max_starts, double* starts, const double* block_bounds)
{
    double measured[PSURFACE_GRID_MAX_BLOCKS];
    block_bounds = given_or_measured_bounds(point, s, block_bounds, measured);
    if (!block_bounds)
        return -1;
    const grid_view g = view_grid(s->aux);
    const int nu = g.nu, nv = g.nv, bu = g.bu, bv = g.bv;
    const double *us = g.us, *vs = g.vs, *x = g.x, *y = g.y, *z = g.z;
    const double reach = g.reach;
    const double limit = dist + RIVAL_REACH_SHARE * reach;
    const double limit2 = limit * limit;
    auto node_d2 = [&](int i, int j) {
        const size_t k = (size_t)j * nu + i;
        const double dx = x[k] - point[0], dy = y[k] - point[1], dz = z[k] - point[2];
        return dx * dx + dy * dy + dz * dz;
    };
    // The corners of the cell holding (u, v) lead back to the foot found.
    const int cu = (int)(std::upper_bound(us, us + nu, u) - us) - 1;
    const int cv = (int)(std::upper_bound(vs, vs + nv, v) - vs) - 1;
    // The blocks that may hold such nodes, listed first: usually a few of them.
    int near_blocks[PSURFACE_GRID_MAX_BLOCKS], n_near = 0;
    for (int b = 0; b < bu * bv; b++)
        if (block_bounds[b] < limit2)
            near_blocks[n_near++] = b;
    std::vector<std::pair<double, int>> found;
    for (int nb = 0; nb < n_near; nb++) {
        const int b = near_blocks[nb];
        const int bj = b / bu, bi = b % bu;
        for (int j = bj * GRID_BLOCK; j < std::min(nv, (bj + 1) * GRID_BLOCK); j++)
            for (int i = bi * GRID_BLOCK; i < std::min(nu, (bi + 1) * GRID_BLOCK); i++) {
                const double nd2 = node_d2(i, j);
                if (nd2 >= limit2 || (i >= cu && i <= cu + 1 && j >= cv && j <= cv + 1))
                    continue;
                // Nearer than the four neighbours along the grid lines: a node in a valley
                // running across the grid diagonal still counts.
                bool lowest = true;
                for (int dj = -1; dj <= 1 && lowest; dj++)
                    for (int di = -1; di <= 1 && lowest; di++) {
                        const int ni = i + di, nj = j + dj;
                        if ((di == 0) != (dj == 0) && ni >= 0 && ni < nu && nj >= 0 && nj < nv && node_d2(ni, nj) < nd2)
                            lowest = false;
                    }
                if (lowest)
                    found.emplace_back(nd2, j * nu + i);
            }
    }
    std::sort(found.begin(), found.end());
    const int count = std::min((int)found.size(), max_starts);
    for (int k = 0; k < count; k++) {
        starts[2 * k] = us[found[k].second % nu];
        starts[2 * k + 1] = vs[found[k].second / nu];
    }
    return count;
}


int find_psurface_grid_cell_starts(const double* point, psurface* s, double u, double v, double dist,
                                   int near_foot, int max_starts, double* starts)
{
    if (build_psurface_inversion_grid(s) != 0)
        return -1;
    const grid_view g = view_grid(s->aux);
    const int nu = g.nu, nv = g.nv;
    const double *us = g.us, *vs = g.vs, *x = g.x, *y = g.y, *z = g.z;
    // The knot span holding the foot: unless near_foot, the spans sharing poles with it are
    // left out.
    auto span_of = [](const double* knots, int spans, double t) {
        return std::clamp((int)(std::upper_bound(knots, knots + spans + 1, t) - knots) - 1, 0, spans - 1);
    };
    const int fa = span_of(g.uknots, g.su, u), fb = span_of(g.vknots, g.sv, v);
    const int reach_a = near_foot ? -1 : s->degree_u, reach_b = near_foot ? -1 : s->degree_v;
    // Only spans whose pole hull box lies nearer than dist can hold a nearer surface point:
    // usually none, and then nothing more is done.
    std::vector<int> open_spans;
    for (int sb = 0; sb < g.sv; sb++) {
        const bool row_near = std::abs(sb - fb) <= reach_b;
        for (int sa = 0; sa < g.su; sa++) {
            if (row_near && std::abs(sa - fa) <= reach_a) {
                sa = fa + reach_a;
                continue;
            }
            if (box_bound2(g.span_box + 6 * ((size_t)sb * g.su + sa), point) < dist * dist)
                open_spans.push_back(sb * g.su + sa);
        }
    }
    if (open_spans.empty())
        return 0;
    // The cell holding (u, v) leads back to the foot found.
    const int cu = (int)(std::upper_bound(us, us + nu, u) - us) - 1;
    const int cv = (int)(std::upper_bound(vs, vs + nv, v) - vs) - 1;
    // The grid cells meeting the parameter interval [t0, t1): first and last.
    auto first_cell = [](const double* ts, int n, double t0) {
        return std::max(0, (int)(std::upper_bound(ts, ts + n, t0) - ts) - 1);
    };
    auto last_cell = [](const double* ts, int n, double t1) {
        return std::min(n - 2, (int)(std::lower_bound(ts, ts + n, t1) - ts) - 1);
    };
    std::vector<double> uv, allow;
    // Where the grid has nodes on every knot, each cell lies in one span; else a cell covers
    // several and is met through each of them.
    const bool cells_in_spans = nu - 1 >= g.su && nv - 1 >= g.sv;
    std::vector<char> visited;   // cells met through an earlier span
    if (!cells_in_spans)
        visited.assign((size_t)(nu - 1) * (nv - 1), 0);
    for (const int span : open_spans) {
        const int sa = span % g.su, sb = span / g.su;
        const int i0 = first_cell(us, nu, g.uknots[sa]), i1 = last_cell(us, nu, g.uknots[sa + 1]);
        const int j0 = first_cell(vs, nv, g.vknots[sb]), j1 = last_cell(vs, nv, g.vknots[sb + 1]);
        for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) {
            if (i == cu && j == cv)
                continue;
            if (!cells_in_spans) {
                char& seen = visited[(size_t)j * (nu - 1) + i];
                if (seen)
                    continue;
                seen = 1;
            }
            const size_t k = (size_t)j * nu + i;
            const double dx = x[k + nu + 1] - x[k], dy = y[k + nu + 1] - y[k], dz = z[k + nu + 1] - z[k];
            const double ex = x[k + nu] - x[k + 1], ey = y[k + nu] - y[k + 1], ez = z[k + nu] - z[k + 1];
            const double diag2 = std::max(dx * dx + dy * dy + dz * dz, ex * ex + ey * ey + ez * ez);
            // The cell's surface may bulge beyond the box of its corner nodes by a share of
            // its diagonal: cells whose widened box lies nearer than the foot are sampled.
            const double limit = dist + CELL_BULGE_SHARE * std::sqrt(diag2);
            double corner_box[6];
            const double* coord[3] = {x, y, z};
            for (int c = 0; c < 3; c++) {
                const double* q = coord[c];
                corner_box[c] = std::min({q[k], q[k + 1], q[k + nu], q[k + nu + 1]});
                corner_box[3 + c] = std::max({q[k], q[k + 1], q[k + nu], q[k + nu + 1]});
            }
            if (box_bound2(corner_box, point) >= limit * limit)
                continue;
            // A minimum in the cell lies within half a sample spacing h of a sample (in space,
            // along the cell's diagonal): that sample is at most sqrt(dist^2 + h^2) from the
            // point, so samples within that much of dist may lead to a nearer foot.
            const double h2 = diag2 / (4.0 * (CELL_SAMPLES + 1) * (CELL_SAMPLES + 1));
            allow.push_back(dist * dist + h2);
            for (int tb = 1; tb <= CELL_SAMPLES; tb++)
                for (int ta = 1; ta <= CELL_SAMPLES; ta++) {
                    uv.push_back(us[i] + (us[i + 1] - us[i]) * ta / (CELL_SAMPLES + 1));
                    uv.push_back(vs[j] + (vs[j + 1] - vs[j]) * tb / (CELL_SAMPLES + 1));
                }
        }
    }
    const size_t n = uv.size() / 2;
    if (n == 0)
        return 0;
    std::vector<double> xyz(3 * n);
    if (eval_psurface_points(s, (int)n, uv.data(), xyz.data()) != 0)
        return -1;
    // Each sampled cell's nearest sample, when it is nearer than the foot found.
    const int per_cell = CELL_SAMPLES * CELL_SAMPLES;
    std::vector<std::pair<double, size_t>> found;
    for (size_t cell = 0; cell * per_cell < n; cell++) {
        double best = allow[cell];
        size_t best_k = n;
        for (size_t k = cell * per_cell; k < (cell + 1) * per_cell; k++) {
            const double dx = xyz[3 * k] - point[0], dy = xyz[3 * k + 1] - point[1], dz = xyz[3 * k + 2] - point[2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best) {
                best = d2;
                best_k = k;
            }
        }
        if (best_k < n)
            found.emplace_back(best, best_k);
    }
    std::sort(found.begin(), found.end());
    const int count = std::min((int)found.size(), max_starts);
    for (int k = 0; k < count; k++) {
        starts[2 * k] = uv[2 * found[k].second];
        starts[2 * k + 1] = uv[2 * found[k].second + 1];
    }
    return count;
}

double find_psurface_grid_span_curvature(psurface* s, double u, double v)
{
    if (build_psurface_inversion_grid(s) != 0)
        return HUGE_VAL;
    const grid_view g = view_grid(s->aux);
    const int a = std::clamp((int)(std::upper_bound(g.uknots, g.uknots + g.su + 1, u) - g.uknots) - 1, 0, g.su - 1);
    const int b = std::clamp((int)(std::upper_bound(g.vknots, g.vknots + g.sv + 1, v) - g.vknots) - 1, 0, g.sv - 1);
    double k = 0.0;
    for (int j = std::max(0, b - 1); j <= std::min(g.sv - 1, b + 1); j++)
        for (int i = std::max(0, a - 1); i <= std::min(g.su - 1, a + 1); i++)
            k = std::max(k, g.span_curvature[(size_t)j * g.su + i]);
    return k;
}
