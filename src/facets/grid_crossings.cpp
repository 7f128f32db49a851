// Grid evaluation of a surface block and the crossings of its boundary with the grid.
#include "facets/grid_crossings.h"

#include "facets/block_boundary.h"
#include "facets/facet_work_records.h"
#include "brep/validate/surface_normal_degen.h"
#include "geom/eval/base/surface_eval.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Working state of one boundary segment, A to B, while it is cut with the grid. The index ranges
// are inclusive, and um and vm are only valid inside them. um[i] is -1 while constant-u line i is
// unmet, as is vm[j] for constant-v line j. A met line holds the index of the other line at the
// node, or a plain 0 when it was met away from a node, so 0 alone does not prove a node.
struct segment_state {
    const ogl_surface_block* block;
    double A[2], B[2];
    int index;          // segment index (its start point)
    int iu0, iu1, jv0, jv1;
    std::vector<int>* um;
    std::vector<int>* vm;
    double tu, tv;
};

// The offsets run to the segment ends A and B at first; sort_ogl_segment_crossings replaces those
// where another crossing is the nearer neighbour.
ogl_crossing make_record(int num, const segment_state& s, double seg_param, double line_param, double u, double v,
                         int sense)
{
    ogl_crossing r;
    r.num = num;
    r.seg = s.index;
    r.catid = -1;
    r.seg_param = seg_param;
    r.line_param = line_param;
    r.u = u;
    r.v = v;
    r.next_du = s.B[0] - u;
    r.next_dv = s.B[1] - v;
    r.prev_du = u - s.A[0];
    r.prev_dv = v - s.A[1];
    r.crossing_sense = sense;
    return r;
}

// First grid value with |x - values[k]| < tol, scanning upwards and stopping once x <=
// values[k] - window. -1 when none.
int find_snap_line(const double* values, int n, double x, double tol, double window)
{
    for (int k = 0; k < n; ++k) {
        if (x <= values[k] - window) return -1;
        if (std::fabs(x - values[k]) < tol) return k;
    }
    return -1;
}

// The cell holding x: the last line below x, at most n - 2; 0 when none is below.
int cell_of(const double* values, int n, double x)
{
    int c = 0;
    for (int k = 0; k < n - 1; ++k)
        if (values[k] < x) c = k;
    return c;
}

// Diagonal snap: cell (m, k) whose diagonal passes within tol of (u, v) in v. 0 with m, k, r, vd.
int find_snap_diagonal(const ogl_surface_block* b, double u, double v, double tol, int* m_out, int* k_out,
                       double* r_out, double* vd_out)
{
    const double* U = b->uvals;
    const double* V = b->vvals;
    for (int m = 0; m + 1 < b->nuvals; ++m) {
        double r = (u - U[m]) / (U[m + 1] - U[m]);
        // When u is at or before the left line of this column, no later column can hold it. Since
        // ratios 0 and 1 are both excluded, a point exactly on a constant-u line matches no
        // diagonal.
        if (r <= 0) return -1;
        if (r >= 1) continue;
        for (int k = 0; k + 1 < b->nvvals; ++k) {
            double vd = V[k] + r * (V[k + 1] - V[k]);
            if (std::fabs(vd - v) < tol) {
                *m_out = m;
                *k_out = k;
                *r_out = r;
                *vd_out = vd;
                return 0;
            }
        }
    }
    return -1;
}

// Works in two passes: the first moves the points onto nearby lines or diagonals, the second
// classifies each point and records its offsets. They cannot be merged, because a record needs the
// snapped position of the next point too. The incoming tolerances must be nonzero, as the ratios
// divide by them; the fitted ones go back through tu and tv.
int snap_ogl_boundary_to_grid(const ogl_surface_block* b, double* points, int npoints, const int32_t* marks, double* tu,
                              double* tv, ogl_crossing_list* list)
{
    double fu = *tu, fv = *tv;
    fit_ogl_snap_tolerances(points, npoints, marks, &fu, &fv);
    const double ru = fu / *tu, rv = fv / *tv;
    // Shrinks the other axis by the same factor so that the snap window keeps its proportions.
    // With both tolerances 0.1 and fitted values 0.04 and 0.08, the ratios are 0.4 and 0.8 and fv
    // becomes 0.04.
    if (ru < 1 && ru < rv) fv = *tv * ru;
    else if (rv < 1 && rv < ru) fu = *tu * rv;
    // The early-exit window is twice the fitted tolerance with a floor of 2 % of the incoming one,
    // so it is not below the tolerance passed with it.
    const double Su = fu > 0.01 * *tu ? 2 * fu : 0.02 * *tu;
    const double Sv = fv > 0.01 * *tv ? 2 * fv : 0.02 * *tv;
    const int nu = b->nuvals, nv = b->nvvals;
    for (int i = 0; i < npoints; ++i) {
        double& u = points[2 * i];
        double& v = points[2 * i + 1];
        int ku = find_snap_line(b->uvals, nu, u, fu, Su);
        int kv = find_snap_line(b->vvals, nv, v, fv, Sv);
        if (ku >= 0) u = b->uvals[ku];
        if (kv >= 0) v = b->vvals[kv];
        // Only a point off both line families tries a diagonal: that snap changes v and would pull
        // the point off a constant-v line it had just reached.
        if (ku < 0 && kv < 0 && nu > 1) {
            int m = 0, k = 0;
            double r = 0, vd = 0;
            if (find_snap_diagonal(b, u, v, fv, &m, &k, &r, &vd) == 0) v = vd;
        }
    }
    for (int i = 0; i < npoints; ++i) {
        int first = 0, last = 0;
        ogl_boundary_loop_of(marks, npoints, i, &first, &last);
        const int prev = i == first ? last : i - 1, next = i == last ? first : i + 1;
        double u = points[2 * i], v = points[2 * i + 1];
        // Snapped coordinates now equal their grid value, so a hundredth of the tolerance is
        // enough to find them again.
        int D = find_snap_line(b->uvals, nu, u, 0.01 * fu, Su);
        int E = find_snap_line(b->vvals, nv, v, 0.01 * fv, Sv);
        int num = 0;
        double lp = 0, pu = u, pv = v;
        bool made = true;
        if (D >= 0 && E >= 0) {
            // With nv = 4, node (2, 1) has k = 9 and gets -27, while points on the pieces starting
            // there get 27 (constant u), 28 (constant v) or 29 (diagonal).
            num = -3 * (D * nv + E);
            pu = b->uvals[D];
            pv = b->vvals[E];
        } else if (E >= 0) {
            // cell_of clamps to the end cells, so a point outside the grid gets a line parameter
            // below 0 or above 1. A single u value leaves no length to divide by, and the
            // parameter stays 0.
            int F = nu > 1 ? cell_of(b->uvals, nu, u) : 0;
            num = 3 * (F * nv + E) + 1;
            lp = nu > 1 ? (u - b->uvals[F]) / (b->uvals[F + 1] - b->uvals[F]) : 0;
            pv = b->vvals[E];
        } else if (D >= 0) {
            int G = nv > 1 ? cell_of(b->vvals, nv, v) : 0;
            num = 3 * (D * nv + G);
            lp = nv > 1 ? (v - b->vvals[G]) / (b->vvals[G + 1] - b->vvals[G]) : 0;
            pu = b->uvals[D];
        } else if (nu > 1) {
            int m = 0, k = 0;
            double r = 0, vd = 0;
            if (find_snap_diagonal(b, u, v, fv, &m, &k, &r, &vd) == 0) {
                points[2 * i + 1] = vd;
                pv = vd;
                num = 3 * (m * nv + k) + 2;
                lp = r;
            } else {
                made = false;
            }
        } else {
            made = false;
        }
        // A point on no line or diagonal gets no record, so a record's position in the list is not
        // its point index; seg holds that.
        if (!made) continue;
        ogl_crossing rec;
        rec.num = num;
        rec.seg = i;
        rec.catid = -1;
        rec.seg_param = 0;
        rec.line_param = lp;
        rec.u = pu;
        rec.v = pv;
        rec.next_du = points[2 * next] - pu;
        rec.next_dv = points[2 * next + 1] - pv;
        rec.prev_du = pu - points[2 * prev];
        rec.prev_dv = pv - points[2 * prev + 1];
        rec.crossing_sense = 0;
        if (push_ogl_crossing(list, rec) < 0) return -1;
    }
    list->nsnapped = list->count;
    *tu = fu;
    *tv = fv;
    return 0;
}

// Marks the lines on which an end of the segment lies, so that the crossing loops skip them. Only
// the current index range is cleared; marks of earlier segments remain outside it, which is enough
// because the later steps read only inside the range.
void mark_ogl_segment_ends(segment_state& s)
{
    const double* U = s.block->uvals;
    const double* V = s.block->vvals;
    std::vector<int>& um = *s.um;
    std::vector<int>& vm = *s.vm;
    for (int i = s.iu0; i <= s.iu1; ++i) um[i] = -1;
    for (int j = s.jv0; j <= s.jv1; ++j) vm[j] = -1;
    for (int i = s.iu0; i <= s.iu1; ++i) {
        for (const double* end : {s.A, s.B}) {
            if (std::fabs(end[0] - U[i]) >= s.tu) continue;
            int found = -1;
            for (int j = s.jv0; j <= s.jv1; ++j)
                if (std::fabs(end[1] - V[j]) < s.tv) {
                    found = j;
                    break;
                }
            // A node replaces a plain 0, but a 0 is written only to an unmarked line, so a node
            // found at one end is not lost when the other end touches the same line.
            if (found >= 0) {
                um[i] = found;
                vm[found] = i;
            } else if (um[i] < 0) {
                um[i] = 0;
            }
        }
    }
    for (int j = s.jv0; j <= s.jv1; ++j)
        if (vm[j] < 0 && (std::fabs(s.A[1] - V[j]) < s.tv || std::fabs(s.B[1] - V[j]) < s.tv)) vm[j] = 0;
}

int cross_ogl_u_line(segment_state& s, int i, double sp, ogl_crossing_list* list)
{
    const double* U = s.block->uvals;
    const double* V = s.block->vvals;
    const int nv = s.block->nvvals;
    const double v = s.A[1] + sp * (s.B[1] - s.A[1]);
    // The face lies to the left of the boundary here: a segment heading for larger u has larger v
    // on its left, which is where the constant-u piece goes, so that piece enters the face.
    const int sense = s.B[0] > s.A[0] ? 1 : -1;
    for (int j = s.jv0; j <= s.jv1; ++j)
        if (std::fabs(v - V[j]) < s.tv) {
            (*s.um)[i] = j;
            (*s.vm)[j] = i;
            return push_ogl_crossing(list, make_record(-3 * (i * nv + j), s, sp, 0, U[i], V[j], sense)) < 0 ? -1 : 0;
        }
    for (int j = s.jv0; j < s.jv1; ++j)
        if (v < V[j + 1]) {
            (*s.um)[i] = 0;
            return push_ogl_crossing(list, make_record(3 * (i * nv + j), s, sp, (v - V[j]) / (V[j + 1] - V[j]), U[i], v,
                                                       sense)) < 0
                       ? -1
                       : 0;
        }
    return 0;
}

int cross_ogl_v_line(segment_state& s, int j, double sp, ogl_crossing_list* list)
{
    const double* U = s.block->uvals;
    const double* V = s.block->vvals;
    const int nv = s.block->nvvals;
    const double u = s.A[0] + sp * (s.B[0] - s.A[0]);
    // The sign test is the reverse of the constant-u one, because a segment heading for smaller v
    // has larger u on its left, the direction of a constant-v piece.
    const int sense = s.B[1] > s.A[1] ? -1 : 1;
    for (int i = s.iu0; i <= s.iu1; ++i) {
        if (std::fabs(u - U[i]) < s.tu) {
            // When both ends lie on this constant-u line the segment runs along it, and the extra
            // -1 keeps such nodes distinct: with nv = 4, node (2, 1) becomes -28 instead of -27.
            bool along = std::fabs(s.A[0] - U[i]) < s.tu && std::fabs(s.B[0] - U[i]) < s.tu;
            int num = -3 * (i * nv + j) - (along ? 1 : 0);
            (*s.um)[i] = j;
            (*s.vm)[j] = i;
            return push_ogl_crossing(list, make_record(num, s, sp, 0, U[i], V[j], sense)) < 0 ? -1 : 0;
        }
        if (i < s.iu1 && u < U[i + 1]) {
            (*s.vm)[j] = 0;
            return push_ogl_crossing(list, make_record(3 * (i * nv + j) + 1, s, sp, (u - U[i]) / (U[i + 1] - U[i]), u,
                                                       V[j], sense)) < 0
                       ? -1
                       : 0;
        }
    }
    return 0;
}

// Returns 0 whether or not a crossing was recorded; -1 means only that the list could not grow.
int cross_ogl_diagonal(segment_state& s, int i, int j, ogl_crossing_list* list)
{
    const double* U = s.block->uvals;
    const double* V = s.block->vvals;
    const double Q0[2] = {U[i], V[j]}, Q1[2] = {U[i + 1], V[j + 1]};
    double sp = 0, t = 0, X = 0;
    intersect_ogl_uv_segments(s.A, s.B, Q0, Q1, &sp, &t, &X);
    if (X == 0 || !(sp > 0 && sp < 1) || !(t > 0 && t < 1)) return 0;
    const double u = s.A[0] + sp * (s.B[0] - s.A[0]), v = s.A[1] + sp * (s.B[1] - s.A[1]);
    const double du = U[i + 1] - U[i], dv = V[j + 1] - V[j];
    const double d2 = du * du + dv * dv;
    // These are the u and v parts of the perpendicular from the diagonal to a point lying tv above
    // it. With du = 3, dv = 4 and tv = 0.25, d2 is 25, wu is 0.12 and wv is 0.09.
    const double wu = s.tv * du * dv / d2, wv = s.tv * du * du / d2;
    auto near = [&](double fu, double fv) {
        return (std::fabs(u - s.A[0]) <= fu && std::fabs(v - s.A[1]) <= fv) ||
               (std::fabs(u - s.B[0]) <= fu && std::fabs(v - s.B[1]) <= fv);
    };
    // A crossing this close to a segment end is normally dropped as belonging to the end itself.
    // It is kept when an end lies on a border line of the cell and the crossing is more than a
    // tenth of the window away from both ends.
    if (near(wu, wv)) {
        const double lw = wv / 1000;
        auto on_lines = [&](const double* P) {
            return std::fabs(P[0] - U[i]) <= lw || std::fabs(P[0] - U[i + 1]) <= lw || std::fabs(P[1] - V[j]) <= lw ||
                   std::fabs(P[1] - V[j + 1]) <= lw;
        };
        if (near(wu / 10, wv / 10) || !(on_lines(s.A) || on_lines(s.B))) return 0;
    }
    int num = 3 * (i * s.block->nvvals + j) + 2;
    return push_ogl_crossing(list, make_record(num, s, sp, t, u, v, X > 0 ? 1 : -1)) < 0 ? -1 : 0;
}

// Orders the crossings of one segment from A to B, then links each to its neighbours. The first
// record keeps its offset from A and the last its offset to B, as make_record set them.
void sort_ogl_segment_crossings(ogl_crossing* records, int n)
{
    for (int a = 0; a + 1 < n; ++a) {
        int best = a;
        for (int b = a + 1; b < n; ++b)
            if (records[b].seg_param < records[best].seg_param) best = b;
        if (best != a) std::swap(records[a], records[best]);
    }
    for (int a = 1; a < n; ++a) {
        records[a].prev_du = records[a].u - records[a - 1].u;
        records[a].prev_dv = records[a].v - records[a - 1].v;
    }
    for (int a = 0; a + 1 < n; ++a) {
        records[a].next_du = records[a + 1].u - records[a].u;
        records[a].next_dv = records[a + 1].v - records[a].v;
    }
}

}  // namespace

// Takes over items without releasing what the list held before. The array is later passed to
// gco_realloc and std::free, so it must come from the matching heap. Null items force capacity 0,
// and the first push then allocates.
void init_ogl_crossing_list(ogl_crossing_list* list, ogl_crossing* items, int capacity)
{
    list->items = items;
    list->count = 0;
    list->capacity = items ? capacity : 0;
    list->nsnapped = 0;
}

void free_ogl_crossing_list(ogl_crossing_list* list)
{
    std::free(list->items);
    init_ogl_crossing_list(list, nullptr, 0);
}

// Capacity goes 64, 128, 256 and so on. Growth may move the array, so record must not refer to an
// element of this list, and pointers into items do not outlive a push. On failure the list's
// fields stay as they were.
int push_ogl_crossing(ogl_crossing_list* list, const ogl_crossing& record)
{
    if (list->count >= list->capacity) {
        int cap = list->capacity > 0 ? 2 * list->capacity : 64;
        ogl_crossing* grown = static_cast<ogl_crossing*>(gco_realloc(list->items, sizeof(ogl_crossing) * static_cast<size_t>(cap)));
        if (!grown) {
            print_error_msg("Memory allocation error - cannot allocate additional memory");
            print_continue_msg(" for ogl facetted surface crossings\n");
            return -1;
        }
        list->items = grown;
        list->capacity = cap;
    }
    list->items[list->count] = record;
    return list->count++;
}

// Undoes num = 3 * (i * nvvals + j) + lntype: with nvvals 4, 28 gives i = 28 / 12 = 2, j = 9 - 8 =
// 1 and type 1. Division truncates toward zero, so node number -27 yields -2, -1 and 0, with both
// indices negated.
void decode_ogl_line_number(int num, int nvvals, int* i, int* j, int* lntype)
{
    *i = num / (3 * nvvals);
    *j = num / 3 - *i * nvvals;
    *lntype = num - 3 * (*i * nvvals + *j);
}

// All nodes are evaluated before any cell is built, since a cell reads its four corners from the
// node table. The caller provides both tables; after -1 the node table is only partly filled.
int eval_ogl_grid(gco_data* entries, const ogl_surface_block* b, double* nodes, double* cells)
{
    const int nu = b->nuvals, nv = b->nvvals;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            double* n = nodes + OGL_NODE_DOUBLES * (i * nv + j);
            n[0] = b->uvals[i];
            n[1] = b->vvals[j];
            if (eval_gco_surface_points(entries, b->surface_id, 1, n, n + 2) != 0) {
                print_error_msg("  Failure to evaluate surface %s %d for facet points\n", system_label,
                                entries[b->surface_id].he_id);
                return -1;
            }
        }
    bool warned = false;
    for (int i = 0; i + 1 < nu; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            double* c = cells + OGL_CELL_DOUBLES * (i * (nv - 1) + j);
            const double* P00 = nodes + OGL_NODE_DOUBLES * (i * nv + j) + 2;
            const double* P10 = nodes + OGL_NODE_DOUBLES * ((i + 1) * nv + j) + 2;
            const double* P11 = nodes + OGL_NODE_DOUBLES * ((i + 1) * nv + j + 1) + 2;
            const double* P01 = nodes + OGL_NODE_DOUBLES * (i * nv + j + 1) + 2;
            c[0] = b->uvals[i];
            c[1] = b->uvals[i + 1] - b->uvals[i];
            c[2] = b->vvals[j];
            c[3] = b->vvals[j + 1] - b->vvals[j];
            // Entries 7 to 15 belong to the triangle P00, P10, P11 and 16 to 24 to P00, P11, P01.
            // In both, the first edge runs along u and the second along v, so the two cross
            // products face the same side.
            for (int k = 0; k < 3; ++k) {
                c[4 + k] = P00[k];
                c[7 + k] = P10[k] - P00[k];
                c[10 + k] = P11[k] - P10[k];
                c[16 + k] = P11[k] - P01[k];
                c[19 + k] = P01[k] - P00[k];
            }
            for (int t = 0; t < 2; ++t) {
                const double* a = t == 0 ? c + 7 : c + 16;
                const double* e = t == 0 ? c + 10 : c + 19;
                double* normal = t == 0 ? c + 13 : c + 22;
                // A collapsed triangle, as at a pole, has no usable cross product, so the surface
                // normal at the cell's lower corner replaces it. If that fails too, the normal
                // becomes (1, 0, 0); this is warned about once per grid and does not fail the
                // call.
                if (unit_cross_product(a, e, normal, 1e-6) == 0) continue;
                double uv[2] = {b->uvals[i], b->vvals[j]};
                if (eval_surface_normal_degen(entries, b->surface_id, uv, normal) == 0) continue;
                normal[0] = 1;
                normal[1] = normal[2] = 0;
                if (!warned) {
                    warned = true;
                    print_warn_msg("  Warning - facet normal evaluation error on surface %d\n", entries[b->surface_id].he_id);
                    print_warn_msg("        at %f, %f, %f\n", P00[0], P00[1], P00[2]);
                }
            }
        }
    return 0;
}

// Solves P0 + s * d = Q0 + t * e with 2-D cross products. For (0,0)-(2,0) against (1,-1)-(1,3), x
// = 8, ns = 4 and nt = 2, so s = 0.5 and t = 0.25. X is positive when the second segment points to
// the left of the first.
void intersect_ogl_uv_segments(const double* P0, const double* P1, const double* Q0, const double* Q1, double* s,
                               double* t, double* X)
{
    const double d[2] = {P1[0] - P0[0], P1[1] - P0[1]};
    const double e[2] = {Q1[0] - Q0[0], Q1[1] - Q0[1]};
    const double w[2] = {Q0[0] - P0[0], Q0[1] - P0[1]};
    const double x = e[1] * d[0] - e[0] * d[1];
    const double ns = w[0] * e[1] - w[1] * e[0];
    const double nt = w[0] * d[1] - w[1] * d[0];
    // Rejects a pair only when both parameters would be 10 or more in size, so nearly parallel
    // segments that do meet within their lengths are kept. The value -10 fails a caller's test for
    // 0 to 1.
    if (x * x <= 0.01 * std::fmin(ns * ns, nt * nt) || x == 0) {
        *s = *t = -10;
        *X = 0;
        return;
    }
    *s = ns / x;
    *t = nt / x;
    *X = x;
}

void fit_ogl_snap_tolerances(const double* points, int npoints, const int32_t* marks, double* tu, double* tv)
{
    // Wu and Wv are full window widths, twice the tolerance, and they only shrink, so a pair once
    // separated stays separated.
    double Wu = 2 * *tu, Wv = 2 * *tv;
    for (int p = 0; p < npoints; ++p)
        for (int q = p + 1; q < npoints; ++q) {
            double du = points[2 * q] - points[2 * p], dv = points[2 * q + 1] - points[2 * p + 1];
            if (du * du < Wu * Wu && dv * dv < Wv * Wv && (du * du > 1e-10 || dv * dv > 1e-10)) {
                double ru = std::fabs(du) / Wu, rv = std::fabs(dv) / Wv;
                // Shrinks the axis in which the points are relatively farther apart. For windows
                // of 0.2 and a pair 0.1 apart in u and 0.04 in v, Wu becomes 0.09 and the
                // tolerance 0.045, too small for both points to reach one constant-u line.
                if (ru > rv) Wu = 0.9 * std::fabs(du);
                else Wv = 0.9 * std::fabs(dv);
            }
        }
    for (int i = 0; i < npoints; ++i) {
        int first = 0, last = 0;
        ogl_boundary_loop_of(marks, npoints, i, &first, &last);
        if (i == last) continue;
        const int prev = i == first ? last : i - 1, next = i + 1;
        const double* P = points + 2 * prev;
        const double* C = points + 2 * i;
        const double* N = points + 2 * next;
        for (int axis = 0; axis < 2; ++axis) {
            const int other = 1 - axis;
            // A negative product means the boundary reverses along this axis at C. If all three
            // points also fit one window on the other axis, they could snap onto one line and
            // flatten the turn, so that window is cut below the gap between P and N, or below the
            // larger gap to C when P and N coincide.
            if ((C[axis] - P[axis]) * (N[axis] - C[axis]) >= 0) continue;
            double& W = other == 1 ? Wv : Wu;
            double a = std::fabs(P[other] - C[other]), b = std::fabs(N[other] - C[other]), c = std::fabs(P[other] - N[other]);
            if (a < W && b < W && c < W) W = c > 1e-6 ? 0.9 * c : 0.9 * std::fmax(a, b);
        }
    }
    *tu = Wu / 2;
    *tv = Wv / 2;
}

// Snaps first, then cuts one segment after another, appending its crossings in order from A to B.
// The points are changed in place, and after -1 the list holds only part of the records.
int intersect_ogl_boundary_grid(const ogl_surface_block* block, double* points, int npoints, const int32_t* marks,
                                double tu, double tv, ogl_crossing_list* list)
{
    list->count = 0;
    if (snap_ogl_boundary_to_grid(block, points, npoints, marks, &tu, &tv, list) != 0) return -1;
    // Slightly tighter than the snap itself, so that a point left just outside the snap distance
    // does not count as lying on the line.
    tu *= 0.95;
    tv *= 0.95;
    std::vector<int> point_record(npoints, -1);
    for (int r = 0; r < list->nsnapped; ++r) point_record[list->items[r].seg] = r;
    std::vector<int> um(block->nuvals, -1), vm(block->nvvals, -1);
    for (int i = 1; i <= npoints; ++i) {
        int a = i - 1, b = i;
        // A negative mark starts a new loop, so the segment before it closes back to its own
        // loop's first point. With 7 points and a mark at 4, i = 4 gives segment 3 to 0 and i = 7
        // gives 6 to 4.
        if (i == npoints || marks[i] < 0) {
            int first = 0, last = 0;
            ogl_boundary_loop_of(marks, npoints, a, &first, &last);
            b = first;
        }
        segment_state s;
        s.block = block;
        s.A[0] = points[2 * a];
        s.A[1] = points[2 * a + 1];
        s.B[0] = points[2 * b];
        s.B[1] = points[2 * b + 1];
        s.index = a;
        s.um = &um;
        s.vm = &vm;
        s.tu = tu;
        s.tv = tv;
        double seg[4] = {s.A[0], s.A[1], s.B[0], s.B[1]};
        find_ogl_grid_range(block, seg, &s.iu0, &s.iu1, &s.jv0, &s.jv1);
        mark_ogl_segment_ends(s);
        const int before = list->count;
        // Constant-u lines go first: the nodes they find mark vm, and the constant-v loop relies
        // on that to skip them. The span test also keeps the division away from tiny denominators.
        for (int u = s.iu0; u <= s.iu1; ++u) {
            if (um[u] >= 0 || !(std::fabs(s.B[0] - s.A[0]) > tu)) continue;
            double sp = (block->uvals[u] - s.A[0]) / (s.B[0] - s.A[0]);
            if (sp > 0 && sp < 1 && cross_ogl_u_line(s, u, sp, list) != 0) return -1;
        }
        for (int v = s.jv0; v <= s.jv1; ++v) {
            if (vm[v] >= 0 || !(std::fabs(s.B[1] - s.A[1]) > tv)) continue;
            double sp = (block->vvals[v] - s.A[1]) / (s.B[1] - s.A[1]);
            if (sp > 0 && sp < 1 && cross_ogl_v_line(s, v, sp, list) != 0) return -1;
        }
        const int a_num = point_record[a] >= 0 ? list->items[point_record[a]].num : INT32_MIN;
        const int b_num = point_record[b] >= 0 ? list->items[point_record[b]].num : INT32_MIN;
        for (int ci = s.iu0; ci < s.iu1; ++ci)
            for (int cj = s.jv0; cj < s.jv1; ++cj) {
                if ((um[ci] == cj && vm[cj] == ci) || (um[ci + 1] == cj + 1 && vm[cj + 1] == ci + 1)) continue;
                // Both constant-u lines met at the same constant-v line means the segment runs
                // along the cell's edge and cannot cross the diagonal inside. cj = 0 is excluded
                // because 0 may also mean met away from a node.
                if ((um[ci] == cj && um[ci + 1] == cj && cj != 0) || (um[ci] == cj + 1 && um[ci + 1] == cj + 1)) continue;
                if ((vm[cj] == ci && vm[cj + 1] == ci && ci != 0) || (vm[cj] == ci + 1 && vm[cj + 1] == ci + 1)) continue;
                const int diag = 3 * (ci * block->nvvals + cj) + 2;
                // An end snapped onto this diagonal already has its own record there.
                if (a_num == diag || b_num == diag) continue;
                if (cross_ogl_diagonal(s, ci, cj, list) != 0) return -1;
            }
        const int made = list->count - before;
        // The snapped records at the two ends still point at neighbouring boundary points, so they
        // are redirected to the first and last crossing. The references are taken after the last
        // push, when the array no longer moves.
        if (made > 0) {
            sort_ogl_segment_crossings(list->items + before, made);
            const ogl_crossing& f = list->items[before];
            const ogl_crossing& l = list->items[list->count - 1];
            if (point_record[a] >= 0) {
                ogl_crossing& ra = list->items[point_record[a]];
                ra.next_du = f.u - ra.u;
                ra.next_dv = f.v - ra.v;
            }
            if (point_record[b] >= 0) {
                ogl_crossing& rb = list->items[point_record[b]];
                rb.prev_du = rb.u - l.u;
                rb.prev_dv = rb.v - l.v;
            }
            for (int r = before; r < list->count; ++r) list->items[r].catid = -1;
        }
    }
    return 0;
}
