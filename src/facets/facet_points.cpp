// Node classification, facet point numbering and the single-triangle facet of a surface block.
#include "facets/facet_points.h"

#include "facets/block_boundary.h"
#include "facets/facet_work_records.h"
#include "facets/grid_crossings.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Writes one point to both records at the same index c, which keeps store and block numbering
// equal. It checks no bounds and leaves the counts alone: callers reserve room first and publish
// the new total with set_counts at the end.
void store_point(ogl_point_store* store, ogl_fsurf* fsurf, int c, const double* xyz, double u, double v)
{
    for (int k = 0; k < 3; ++k) {
        store->points[3 * c + k] = xyz[k];
        fsurf->points[3 * c + k] = xyz[k];
    }
    fsurf->uv[2 * c] = u;
    fsurf->uv[2 * c + 1] = v;
}

void set_counts(ogl_point_store* store, ogl_fsurf* fsurf, int c)
{
    store->npoints = c;
    fsurf->npoints = c;
}

// The crossing records that classify the grid nodes, found in one pass over the list: the
// first record at each node (a record at node m has num -3m or -3m - 1; num 0 is a record at
// node 0 only with a line parameter below 1e-5), and per u line the records on its v-line
// segments (|num| a multiple of 3), each in list order.
struct node_crossings {
    std::vector<int> at_node;
    std::vector<std::vector<int>> on_u_line;
};

void index_node_crossings(const ogl_crossing_list* list, int nuvals, int nvvals, node_crossings* index)
{
    const int nodes = nuvals * nvvals;
    index->at_node.assign(static_cast<size_t>(nodes), -1);
    index->on_u_line.assign(static_cast<size_t>(nuvals), {});
    for (int r = 0; r < list->count; ++r) {
        const ogl_crossing& x = list->items[r];
        if (x.num <= 0) {
            // Recovers node m from either form: num -6 and num -7 both give m = 2, while -5 fits
            // neither and gives -1. Because only an unset slot is filled, the first record in list
            // order stands for the node.
            const int m = -x.num % 3 == 0 ? -x.num / 3 : (-x.num - 1) % 3 == 0 ? (-x.num - 1) / 3 : -1;
            const bool counts = !(x.num == 0 && !(x.line_param < 1e-5));
            if (m >= 0 && m < nodes && counts && index->at_node[m] < 0) index->at_node[m] = r;
        }
        const int a = std::abs(x.num);
        if (a % 3 != 0) continue;
        const int i = a / (3 * nvvals);
        if (i < nuvals) index->on_u_line[i].push_back(r);
    }
}

int classify_ogl_grid_node(const ogl_crossing_list* list, const node_crossings& index, int i, int j, int nvvals,
                           const double* points, const int32_t* marks, int npoints, int* status)
{
    const int c = 3 * (i * nvvals + j);
    if (index.at_node[i * nvvals + j] >= 0) {
        *status = index.at_node[i * nvvals + j];
        return 0;
    }
    // With no record at the node, its state follows from the nearest records on the same u line. A
    // segment that starts at a node before j ends at j at the latest, so its records count as
    // below; the others count as above.
    int below = -1, above = -1;
    for (int r : index.on_u_line[i]) {
        const ogl_crossing& x = list->items[r];
        int a = std::abs(x.num);
        int vi = a / 3 - i * nvvals;
        if (vi < j) {
            if (below < 0 || x.v > list->items[below].v) below = r;
        } else {
            if (above < 0 || x.v < list->items[above].v) above = r;
        }
    }
    // The lower record is asked for its upper side and the upper record for its lower side, since
    // those sides face the node. No other record lies between them on the line, so the two answers
    // have to agree.
    int dmin = 0, dmax = 0, ignore = 0;
    if (below >= 0) ogl_crossing_side(points, marks, npoints, list->items[below].seg, list->items[below].seg_param, &ignore, &dmin);
    if (above >= 0) ogl_crossing_side(points, marks, npoints, list->items[above].seg, list->items[above].seg_param, &dmax, &ignore);
    int d;
    // Past the outermost record the line is outside the face. A nearest record that reports inside
    // there contradicts this and ends the classification.
    if (above < 0) {
        if (below >= 0 && dmin > 0) {
            print_error_msg("Inconsistency in tracing facets 103\n");
            print_error_msg("corner %d uline %d vseg %d dirmin %d\n", c, i, j, dmin);
            return -1;
        }
        d = -1;
    } else if (below < 0) {
        if (dmax > 0) {
            print_error_msg("Inconsistency in tracing facets 1022\n");
            print_error_msg("corner %d uline %d vseg %d dirmax %d\n", c, i, j, dmax);
            return -1;
        }
        d = -1;
    } else {
        if (dmin != dmax) {
            print_error_msg("Inconsistency in tracing facets 101\n");
            print_error_msg("corner %d uline %d vseg %d dmin %d dmax %d\n", c, i, j, dmin, dmax);
            return -1;
        }
        d = dmin;
    }
    // Both sides undecided with no record at the node: the boundary runs along the line
    // past the node without touching it; the node is taken as outside.
    *status = d > 0 ? OGL_NODE_INSIDE : OGL_NODE_OUTSIDE;
    return 0;
}

bool loop_lines_fit_triangle(const int32_t* refs, int a, int b, int code, int nvvals)
{
    const int k = code / 2, t = code % 2;
    int lines[3];
    if (t == 0) {
        lines[0] = 3 * k + 1;
        lines[1] = 3 * k + 3 * nvvals;
        lines[2] = 3 * k + 2;
    } else {
        lines[0] = 3 * k;
        lines[1] = 3 * k + 2;
        lines[2] = 3 * k + 4;
    }
    for (int p = a; p <= b; ++p) {
        if (refs[p] >= 0) continue;
        int L = -refs[p] - 1;
        int node_line = L - L % 3;   // a point at node m counts as the line 3m
        bool ok = false;
        for (int line : lines)
            if (L == line || node_line == line) ok = true;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Boundary point n starts segment n, and both neighbours wrap round within the loop. The signs
// rest on the face lying to the left of its boundary: a segment towards larger u has the inside
// above it in v, so it gives below -1 and above +1.
void ogl_crossing_side(const double* points, const int32_t* marks, int npoints, int n, double s, int* below, int* above)
{
    int first = 0, last = 0;
    ogl_boundary_loop_of(marks, npoints, n, &first, &last);
    const double* A = points + 2 * n;
    const double* B = points + 2 * (n == last ? first : n + 1);
    const double* P = points + 2 * (n == first ? last : n - 1);
    const double du = B[0] - A[0];
    auto by_direction = [&](double d) {
        if (d > 0) {
            *below = -1;
            *above = 1;
        } else if (d < 0) {
            *below = 1;
            *above = -1;
        } else {
            *below = *above = 0;
        }
    };
    // Away from the segment's start only the direction of this segment matters. Nearer than 1e-4
    // the record counts as sitting on the boundary point, and the incoming segment has to be
    // considered too.
    if (s > 1e-4) {
        by_direction(du);
        return;
    }
    const double dup = A[0] - P[0], dvp = A[1] - P[1], dv = B[1] - A[1];
    // With equal signs of du and dup the boundary passes through the u line. With opposite signs
    // it turns back at the line, which then has one state on both sides: coming in along (1, 0)
    // and leaving along (-1, 1) is a left turn, so the line is outside there.
    if (du * dup > 0) {
        by_direction(dup);
    } else if (du * dup < 0) {
        int state = dup * dv - dvp * du < 0 ? 1 : -1;
        *below = *above = state;
    } else if (dup > 0) {
        // From here on one of the two segments runs along the u line itself. The side it covers is
        // boundary and stays undecided (0), while the other side takes its state from the segment
        // that does leave the line.
        if (dv <= 0) { *below = 0; *above = 1; } else { *below = -1; *above = 0; }
    } else if (dup < 0) {
        if (dv > 0) { *below = 1; *above = 0; } else { *below = 0; *above = -1; }
    } else if (du > 0) {
        if (dvp <= 0) { *below = -1; *above = 0; } else { *below = 0; *above = 1; }
    } else if (du < 0) {
        if (dvp <= 0) { *below = 1; *above = 0; } else { *below = 0; *above = -1; }
    } else {
        *below = *above = 0;
    }
}

int classify_ogl_grid_nodes(const ogl_surface_block* block, const double* points, const int32_t* marks, int npoints,
                            const ogl_crossing_list* list, int32_t* corners)
{
    const int nv = block->nvvals;
    node_crossings index;
    index_node_crossings(list, block->nuvals, nv, &index);
    for (int i = 0; i < block->nuvals; ++i)
        for (int j = 0; j < nv; ++j) {
            int status = 0;
            if (classify_ogl_grid_node(list, index, i, j, nv, points, marks, npoints, &status) != 0) return -1;
            corners[2 * (i * nv + j)] = status;
            // The catid stays -1 until add_ogl_grid_node_points numbers the node; outside nodes
            // keep it, and the tracer treats such a corner as an error.
            corners[2 * (i * nv + j) + 1] = -1;
        }
    return 0;
}

int reserve_ogl_points(ogl_point_store* store, ogl_fsurf* fsurf, int n)
{
    // Only the store's capacity is tested, so the block record must have the same one; both are
    // set together below.
    if (store->npoints + n <= store->max_points) return 0;
    int cap = (store->npoints > store->max_points ? store->npoints : store->max_points) + store->increment;
    // A request as large as the increment is added on top of it: with capacity 100, increment 50
    // and n 60 the new capacity is 210, with n 20 it is 150.
    if (n >= store->increment) cap += n;
    if (cap < store->npoints + n) cap = store->npoints + n;
    double* p = static_cast<double*>(gco_realloc(store->points, sizeof(double) * 3 * static_cast<size_t>(cap)));
    // Each pointer is saved as soon as its array has grown, since the block may have moved. The
    // capacities rise only after all three succeeded, so a failure midway leaves them at a size
    // the grown arrays also cover.
    if (p) store->points = p;
    double* q = p ? static_cast<double*>(gco_realloc(fsurf->points, sizeof(double) * 3 * static_cast<size_t>(cap))) : nullptr;
    if (q) fsurf->points = q;
    double* w = q ? static_cast<double*>(gco_realloc(fsurf->uv, sizeof(double) * 2 * static_cast<size_t>(cap))) : nullptr;
    if (w) fsurf->uv = w;
    if (!w) {
        print_error_msg("Memory allocation error - cannot allocate additional memory");
        print_error_msg(" for ogl facetted surface points creation\n");
        return -1;
    }
    store->max_points = cap;
    fsurf->max_points = cap;
    return 0;
}

int add_ogl_grid_node_points(const ogl_surface_block* block, ogl_crossing_list* list, ogl_point_store* store,
                             ogl_fsurf* fsurf, const double* nodes, int32_t* corners)
{
    const int N = block->nuvals * block->nvvals;
    // Room is reserved for every node, although outside nodes take no point, so the loop needs no
    // further check.
    if (reserve_ogl_points(store, fsurf, N) != 0) return -1;
    int c = store->npoints;
    for (int k = 0; k < N; ++k) {
        int status = corners[2 * k];
        if (status == OGL_NODE_OUTSIDE) continue;
        const double* node = nodes + OGL_NODE_DOUBLES * k;
        store_point(store, fsurf, c, node + 2, node[0], node[1]);
        corners[2 * k + 1] = c;
        if (status >= 0) {
            // Every record at this node shares its point.
            for (int r = 0; r < list->count; ++r)
                if (list->items[r].num == -3 * k || list->items[r].num == -3 * k - 1) list->items[r].catid = c;
            list->items[status].catid = c;
        }
        ++c;
    }
    set_counts(store, fsurf, c);
    return 0;
}

int add_ogl_crossing_points(const ogl_surface_block* block, const double* nodes, ogl_crossing_list* list,
                            ogl_point_store* store, ogl_fsurf* fsurf)
{
    if (reserve_ogl_points(store, fsurf, list->count) != 0) return -1;
    const int nv = block->nvvals;
    int c = store->npoints;
    for (int r = 0; r < list->count; ++r) {
        ogl_crossing& x = list->items[r];
        if (x.num < 0) {
            // Records at nodes got their catid from add_ogl_grid_node_points, which therefore has
            // to run first. A negative num still without one means that the node and its records
            // disagree.
            if (x.catid < 0) {
                print_error_msg("Error in generating intersection facet points\n");
                set_counts(store, fsurf, c);
                return -1;
            }
            continue;
        }
        if (x.catid >= 0) continue;
        int i = 0, j = 0, type = 0;
        decode_ogl_line_number(x.num, nv, &i, &j, &type);
        // The far end of the line piece: type 0 leads to node (i, j + 1), type 1 to (i + 1, j) and
        // type 2 along the diagonal to (i + 1, j + 1). It is checked against the grid before the
        // nodes are read.
        int i2 = type == 0 ? i : i + 1, j2 = type == 1 ? j : j + 1;
        if (i2 >= block->nuvals || j2 >= nv) {
            print_error_msg("Error in generating intersection facet points\n");
            set_counts(store, fsurf, c);
            return -1;
        }
        const double* n1 = nodes + OGL_NODE_DOUBLES * (i * nv + j);
        const double* n2 = nodes + OGL_NODE_DOUBLES * (i2 * nv + j2);
        // The fraction is measured in v on a type 0 piece and in u on the other two. Between v 2
        // and v 6 a crossing at v 3 gives 0.25. Position and uv are both interpolated with it, so
        // the point lies on the straight chord between the nodes.
        double f = type == 0 ? (x.v - n1[1]) / (n2[1] - n1[1]) : (x.u - n1[0]) / (n2[0] - n1[0]);
        double p[3], uv[2];
        for (int k = 0; k < 3; ++k) p[k] = n1[2 + k] + f * (n2[2 + k] - n1[2 + k]);
        uv[0] = n1[0] + f * (n2[0] - n1[0]);
        uv[1] = n1[1] + f * (n2[1] - n1[1]);
        store_point(store, fsurf, c, p, uv[0], uv[1]);
        x.catid = c++;
    }
    set_counts(store, fsurf, c);
    return 0;
}

int add_ogl_boundary_vertex_points(const ogl_surface_block* block, const ogl_crossing_list* list,
                                   const double* points, int npoints, const double* cells, int32_t* catids,
                                   ogl_point_store* store, ogl_fsurf* fsurf)
{
    if (reserve_ogl_points(store, fsurf, npoints) != 0) return -1;
    const int nu = block->nuvals, nv = block->nvvals;
    // Boundary points that were snapped to a grid line reuse the catid of their record, so
    // add_ogl_crossing_points has to run before this. Going down the list lets the lowest record
    // win when several name one point.
    std::vector<int> record_of(npoints, -1);
    for (int r = list->nsnapped - 1; r >= 0; --r)
        if (list->items[r].seg >= 0 && list->items[r].seg < npoints) record_of[list->items[r].seg] = r;
    int c = store->npoints;
    for (int i = 0; i < npoints; ++i) {
        if (record_of[i] >= 0) {
            const ogl_crossing& x = list->items[record_of[i]];
            catids[i] = x.catid;
            // The extra -1 keeps line references negative even for num 0, apart from the cell
            // codes, which start at 0.
            catids[npoints + i] = -std::abs(x.num) - 1;
            continue;
        }
        const double u = points[2 * i], v = points[2 * i + 1];
        // The last cell is the default, so a point on or beyond the upper grid limit falls into
        // it; a point before the first value falls into cell 0.
        int ic = nu - 2, jc = nv - 2;
        for (int e = 1; e < nu; ++e)
            if (block->uvals[e] > u) {
                ic = e - 1;
                break;
            }
        for (int e = 1; e < nv; ++e)
            if (block->vvals[e] > v) {
                jc = e - 1;
                break;
            }
        // Cells are stored nv - 1 to a column, while the reference below counts with nv: for nv 5,
        // ic 1 and jc 2 the cell is 6 but the code is 14 or 15.
        const double* cell = cells + OGL_CELL_DOUBLES * (ic * (nv - 1) + jc);
        const double r = (u - cell[0]) / cell[1], o = (v - cell[2]) / cell[3];
        // A point exactly on the diagonal goes to the lower triangle.
        const int t = o > r ? 1 : 0;
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = t == 0 ? cell[4 + k] + r * cell[7 + k] + o * cell[10 + k] : cell[4 + k] + r * cell[16 + k] + o * cell[19 + k];
        store_point(store, fsurf, c, p, u, v);
        catids[i] = c++;
        catids[npoints + i] = 2 * (ic * nv + jc) + t;
    }
    set_counts(store, fsurf, c);
    return 0;
}

void find_single_triangle_boundary(int32_t* catids, const int32_t* marks, int npoints, int nvvals)
{
    catids[2 * npoints] = 0;
    if (npoints < 2) return;
    const int32_t* refs = catids + npoints;
    for (int first = 0, loop = 0; first < npoints; ++loop) {
        int f = 0, last = 0;
        ogl_boundary_loop_of(marks, npoints, first, &f, &last);
        int code = -1;
        bool inside = true, on_line = false;
        for (int p = first; p <= last; ++p) {
            if (refs[p] < 0) {
                on_line = true;
                continue;
            }
            if (code < 0) code = refs[p];
            else if (refs[p] != code) inside = false;
        }
        // A loop with no point strictly inside a cell names no triangle and cannot set the flag.
        if (code < 0) inside = false;
        if (inside && on_line && !loop_lines_fit_triangle(refs, first, last, code, nvvals)) inside = false;
        if (inside) {
            // The first loop that fits ends the search, so flag 2 also says that the outer loop
            // does not fit.
            catids[2 * npoints] = loop == 0 ? 1 : 2;
            return;
        }
        first = last + 1;
    }
}

int make_single_triangle_facet(const int32_t* catids, const int32_t* marks, int npoints,
                               const ogl_surface_block* block, const double* cells, ogl_point_store* store)
{
    if (grow_ogl_facet_records(store, 1) != 0) return -1;
    if (catids[2 * npoints] != 1) return 0;
    const int32_t* refs = catids + npoints;
    int code = -1;
    for (int p = 0; p < npoints && code < 0; ++p)
        if (refs[p] >= 0) code = refs[p];
    if (code < 0) return 0;
    const int nv = block->nvvals;
    const int k = code / 2;
    // Converts the node-based code to the cell index: with nv 5, code 15 gives k 7, cell 7 - 1 = 6
    // and the upper triangle's normal.
    const int cell = k - k / nv;
    const double* normal = cells + OGL_CELL_DOUBLES * cell + (code % 2 == 0 ? 13 : 22);
    // The buffer holds one length entry per loop besides the points, which relies on one negative
    // mark in each loop.
    int nloops = 0;
    for (int p = 0; p < npoints; ++p)
        if (marks[p] < 0) ++nloops;
    int32_t* loops = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * static_cast<size_t>(npoints + nloops)));
    if (!loops) return -1;
    int pos = 0;
    for (int first = 0; first < npoints;) {
        int f = 0, last = 0;
        ogl_boundary_loop_of(marks, npoints, first, &f, &last);
        loops[pos++] = last - first + 1;
        const int start = pos;
        for (int p = first; p <= last; ++p) loops[pos++] = catids[p];
        // Reverses the loop but keeps its first point: 10 11 12 13 becomes 10 13 12 11.
        if (block->dirn < 0)
            for (int a = start + 1, b = pos - 1; a < b; ++a, --b) std::swap(loops[a], loops[b]);
        first = last + 1;
    }
    ogl_store_facet& facet = store->facets[store->nfacets];
    const double sense = block->dirn < 0 ? -1.0 : 1.0;
    for (int c = 0; c < 3; ++c) facet.normal[c] = sense * normal[c];
    facet.nloops = nloops;
    facet.loops = loops;
    ++store->nfacets;
    return 0;
}
