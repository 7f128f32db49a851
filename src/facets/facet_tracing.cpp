// Facet tracing of a surface block's grid triangles along its boundary.
#include "facets/facet_tracing.h"

#include "facets/block_boundary.h"
#include "facets/facet_work_records.h"
#include "facets/grid_crossings.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Perimeter positions are side index plus travelled fraction, so 1.25 is a quarter along the
// second side. The end stays just below 3 because 3 itself would fall on a fourth side.
const double WALK_END = 2.999999;

double cross2(const double* a, const double* b)
{
    return a[0] * b[1] - a[1] * b[0];
}

double dot2(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1];
}

// Shared by the walks of one block. The grid data stays fixed, while start_node, sides,
// first_catid and steps belong to the triangle being traced. Nodes are passed around as three
// times their number, which makes them directly comparable with line numbers.
struct trace_state {
    int nu = 0, nv = 0;
    const int32_t* marks = nullptr;
    const int32_t* catids = nullptr;   // catid per boundary point, then references, then flag
    int npoints = 0;
    ogl_crossing* x = nullptr;
    int ncross = 0;
    int nsnapped = 0;
    // Record indices ordered by num. The records themselves keep their places, because an index
    // below nsnapped marks a record that sits on a boundary point.
    std::vector<int> sorted;
    const int32_t* corners = nullptr;
    const double* cells = nullptr;
    ogl_point_store* store = nullptr;
    int start_node = 0;
    int sides[4] = {0, 0, 0, 0};
    int sense = 1;
    // Catid that opens the next outline. It must be set before fsol_trace_facet is called, which
    // copies it into its own buffer at once.
    int first_catid = -1;
    // Facets lost to memory or overrun; a count above zero makes the whole block report failure.
    int dropped = 0;
    long steps = 0;
    long step_limit = 0;
    int buffer_size = 0;
};

struct side_step {
    int piece;
    int sense;         // +1 forwards, -1 backwards
    int reached;       // node number reached
    double dir[2];
};

// The width is the same for each cell of a column, so the column's first cell serves; row_dv does
// the same with the first column.
double column_du(const trace_state& t, int i)
{
    return t.cells[OGL_CELL_DOUBLES * (i * (t.nv - 1)) + 1];
}

double row_dv(const trace_state& t, int j)
{
    return t.cells[OGL_CELL_DOUBLES * j + 3];
}

// Codes 1, 2 and 3 lead along u, the diagonal and v, and negative codes lead back. A line piece is
// numbered from its lower node, so a backward step takes the number from the node it reaches: with
// nv 5, code -1 from 33 follows piece 19 and reaches 18.
side_step step_cell_side(const trace_state& t, int c, int code)
{
    const int n = t.nv;
    const int i = c / (3 * n), j = c / 3 - i * n;
    side_step s{};
    switch (code) {
    case 1: s = {c + 1, 1, c + 3 * n, {column_du(t, i), 0}}; break;
    case 2: s = {c + 2, 1, c + 3 * n + 3, {column_du(t, i), row_dv(t, j)}}; break;
    case 3: s = {c, 1, c + 3, {0, row_dv(t, j)}}; break;
    case -1: s = {c - 3 * n + 1, -1, c - 3 * n, {-column_du(t, i - 1), 0}}; break;
    case -2: s = {c - 3 * n - 1, -1, c - 3 * n - 3, {-column_du(t, i - 1), -row_dv(t, j - 1)}}; break;
    default: s = {c - 3, -1, c - 3, {0, -row_dv(t, j - 1)}}; break;
    }
    return s;
}

int corner_catid(const trace_state& t, int c)
{
    return t.corners[2 * (c / 3) + 1];
}

// Next crossing on a side beyond travel fraction f. Record index or -1, with its travel fraction.
int find_next_line_crossing(const trace_state& t, const side_step& s, double f, double* travel)
{
    // Travel runs from 0 to 1 in walking direction, while line_param is fixed to the piece. Going
    // backwards from fraction .25 accepts only parameters below .749999, and the largest of these
    // comes first. The 1e-6 gap keeps the record just visited from being found again.
    const double x = s.sense > 0 ? f + 1e-6 : 1 - f - 1e-6;
    auto lower = std::lower_bound(t.sorted.begin(), t.sorted.end(), s.piece,
                                  [&](int idx, int value) { return t.x[idx].num < value; });
    int best = -1;
    for (auto it = lower; it != t.sorted.end() && t.x[*it].num == s.piece; ++it) {
        double p = t.x[*it].line_param;
        if (s.sense > 0) {
            if (x < p && p < 2 && (best < 0 || p < t.x[best].line_param)) best = *it;
        } else {
            if (-2 < p && p < x && (best < 0 || p > t.x[best].line_param)) best = *it;
        }
    }
    if (best >= 0) {
        *travel = s.sense > 0 ? t.x[best].line_param : 1 - t.x[best].line_param;
        return best;
    }
    // With the side itself clear, a record at the node that ends it counts as a hit at travel 1.
    // Callers tell it from a hit within the side by its negative num.
    const int c = s.reached;
    auto node_low = std::lower_bound(t.sorted.begin(), t.sorted.end(), -c - 1,
                                     [&](int idx, int value) { return t.x[idx].num < value; });
    for (auto it = node_low; it != t.sorted.end() && t.x[*it].num <= -c; ++it)
        if (t.x[*it].num == -c || t.x[*it].num == -c - 1) {
            *travel = 1;
            return *it;
        }
    return -1;
}

int inout_at(const ogl_crossing& r, const double* D)
{
    const double P[2] = {r.prev_du, r.prev_dv}, Q[2] = {r.next_du, r.next_dv};
    return line_inout(D, P, Q);
}

bool over_budget(trace_state& t)
{
    // The count covers the whole recursion for one triangle, not a single call, so nested walks
    // cannot each use up a full budget.
    if (++t.steps <= t.step_limit) return false;
    print_error_msg("Tracing error 203\n");
    return true;
}

// Facet records of the store.
int add_facet_record(trace_state& t, int nloops, int32_t* loops, const double* normal)
{
    // The loops array is handed over with the call: it ends up in the store's record or is freed
    // here when the store cannot grow.
    ogl_point_store* store = t.store;
    if (store->nfacets >= store->max_facets && grow_ogl_facet_records(store, store->increment > 0 ? store->increment : 1) != 0) {
        std::free(loops);
        ++t.dropped;
        return -1;
    }
    ogl_store_facet& f = store->facets[store->nfacets];
    for (int k = 0; k < 3; ++k) f.normal[k] = normal[k] * t.sense;
    f.nloops = nloops;
    f.loops = loops;
    ++store->nfacets;
    return 0;
}

// The array holds a length before each loop, so only the entries behind each length are turned
// round: 3 7 8 9 becomes 3 9 8 7.
void reverse_loop_entries(int32_t* loops, int nloops, int sense)
{
    if (sense > 0) return;
    for (int l = 0, pos = 0; l < nloops; ++l) {
        int n = loops[pos];
        std::reverse(loops + pos + 1, loops + pos + 1 + n);
        pos += n + 1;
    }
}

int add_single_loop_facet(trace_state& t, const int* buf, int n, const double* normal)
{
    // An outline of fewer than three points has no area. It is skipped as a success and not
    // counted as dropped.
    if (n < 3) return 0;
    int32_t* loops = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * static_cast<size_t>(n + 1)));
    if (!loops) {
        ++t.dropped;
        return -1;
    }
    loops[0] = n;
    for (int k = 0; k < n; ++k) loops[k + 1] = buf[k];
    reverse_loop_entries(loops, 1, t.sense);
    return add_facet_record(t, 1, loops, normal);
}

// Writes n + 1 points, the first repeated at the end, as point_in_facet_polygon expects. That
// function repeats the same dot products with E1 and E2 for the point it tests, so the two must
// change together.
void project_facet_points(const ogl_point_store* store, const int* ids, int n, const double* C, const double* E1,
                          const double* E2, std::vector<double>& out)
{
    out.resize(2 * static_cast<size_t>(n + 1));
    for (int k = 0; k <= n; ++k) {
        const double* P = store->points + 3 * static_cast<size_t>(ids[k % n]);
        double d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
        out[2 * k] = d[0] * E1[0] + d[1] * E1[1] + d[2] * E1[2];
        out[2 * k + 1] = d[0] * E2[0] + d[1] * E2[1] + d[2] * E2[2];
    }
}

// Stores the closed outline of n catids (with inner loops when the single-triangle flag is 2).
void store_traced_facet(trace_state& t, const int* buf, int n)
{
    // n can exceed the buffer because append_catid goes on counting after it stops writing; the
    // entries past the end were not stored and must not be read.
    if (n > t.ncross + t.npoints + 3) {
        print_error_msg("#################### Error n catids used %d, malloced %d\n", n + 1, t.buffer_size);
        // The outline overran its buffer: it is left out and the block reported as partial.
        ++t.dropped;
        return;
    }
    const int c = t.start_node / 3;
    const int i = c / t.nv, j = c - i * t.nv;
    // The second side code is 3 for the lower triangle and -1 for the upper one, so its sign tells
    // them apart.
    const bool lower = t.sides[1] > 0;
    const double* cell = t.cells + OGL_CELL_DOUBLES * (i * (t.nv - 1) + j);
    const double* normal = cell + (lower ? 13 : 22);
    // Same coding as the references written by add_ogl_boundary_vertex_points, so that boundary
    // points can be matched to this triangle.
    const int code = 2 * (i * t.nv + j) + (lower ? 0 : 1);
    const int np = t.npoints;
    if (t.catids[2 * np] != 2) {
        add_single_loop_facet(t, buf, n, normal);
        return;
    }
    if (n < 3) return;
    std::vector<int32_t> list;
    list.push_back(n);
    list.insert(list.end(), buf, buf + n);
    int nloops = 1;
    std::vector<double> polygon;
    bool projected = false;
    for (int first = 0; first < np;) {
        int f = 0, last = 0;
        ogl_boundary_loop_of(t.marks, np, first, &f, &last);
        // A loop wholly within the triangle meets no grid line, so the walk cannot find it and it
        // has to be added here. The first loop is left out, being the outer one.
        if (first > 0) {
            bool all_in = true;
            for (int p = first; p <= last && all_in; ++p)
                if (t.catids[np + p] != code) all_in = false;
            if (all_in) {
                if (!projected) {
                    project_facet_points(t.store, buf, n, cell + 4, cell + 7, cell + 10, polygon);
                    projected = true;
                }
                // One point decides for the whole loop, which assumes that boundary loops do not
                // cross each other.
                if (point_in_facet_polygon(polygon.data(), n, t.store, cell + 4, cell + 7, cell + 10, t.catids[first]) == 1) {
                    list.push_back(last - first + 1);
                    for (int p = first; p <= last; ++p) list.push_back(t.catids[p]);
                    ++nloops;
                }
            }
        }
        first = last + 1;
    }
    int32_t* loops = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * list.size()));
    if (!loops) {
        ++t.dropped;
        return;
    }
    std::copy(list.begin(), list.end(), loops);
    reverse_loop_entries(loops, nloops, t.sense);
    add_facet_record(t, nloops, loops, normal);
}

// The next record along the boundary loop of X, in the order of segment and position on it. The
// first pass looks ahead to the end of the loop and the second wraps to its start: in a loop of
// segments 4 to 9, from segment 7 a record on 9 comes before one on 5. X itself is returned when
// the loop has no other record.
int find_next_boundary_crossing(const trace_state& t, int X)
{
    const int k0 = t.x[X].seg;
    const double q0 = t.x[X].seg_param;
    int first = 0, last = 0;
    ogl_boundary_loop_of(t.marks, t.npoints, k0, &first, &last);
    auto better = [&](int a, int b) {   // a before b in (seg, seg_param)
        return b < 0 || t.x[a].seg < t.x[b].seg || (t.x[a].seg == t.x[b].seg && t.x[a].seg_param < t.x[b].seg_param);
    };
    int best = -1;
    for (int r = 0; r < t.ncross; ++r) {
        if (r == X) continue;
        const ogl_crossing& c = t.x[r];
        bool ahead = (c.seg == k0 && c.seg_param > q0 + 1e-6) || (c.seg > k0 && c.seg <= last);
        if (ahead && better(r, best)) best = r;
    }
    if (best >= 0) return best;
    for (int r = 0; r < t.ncross; ++r) {
        if (r == X) continue;
        const ogl_crossing& c = t.x[r];
        if (c.seg >= first && c.seg <= k0 && better(r, best)) best = r;
    }
    return best >= 0 ? best : X;
}

void append_catid(trace_state& t, int* buf, int* n, int catid)
{
    // Counting continues when the buffer is full, so that the caller can detect the overrun by
    // comparing n with buffer_size.
    if (*n < t.buffer_size) buf[*n] = catid;
    ++*n;
}

void append_boundary_catids(trace_state& t, int X, int N, int* buf, int* n)
{
    const int a = t.x[X].seg, b = t.x[N].seg;
    if (a == b && N != X) {
        append_catid(t, buf, n, t.x[N].catid);
        return;
    }
    // Segment k starts at point k, so going from segment 3 to segment 5 passes points 4 and 5.
    // Otherwise the path wraps round the loop; N equal to X also takes that branch and collects
    // the complete loop.
    if (a < b) {
        for (int p = a + 1; p <= b; ++p) append_catid(t, buf, n, t.catids[p]);
    } else {
        int first = 0, last = 0;
        ogl_boundary_loop_of(t.marks, t.npoints, a, &first, &last);
        for (int p = a + 1; p <= last; ++p) append_catid(t, buf, n, t.catids[p]);
        for (int p = first; p <= b; ++p) append_catid(t, buf, n, t.catids[p]);
    }
    // A record at the start of its segment coincides with the boundary point appended just before,
    // so it is not added twice.
    if (t.x[N].seg_param > 1e-6) append_catid(t, buf, n, t.x[N].catid);
}

int node_after_sides(const trace_state& t, int count)
{
    int c = t.start_node;
    for (int s = 0; s < count && s < 3; ++s) c = step_cell_side(t, c, t.sides[s]).reached;
    return c;
}

void split_position(double a, int* side, double* f)
{
    *side = static_cast<int>(std::floor(a));
    *f = a - *side;
}

// The last side and end fraction of a walk ending at b: an end within `at_node` of a side's
// start is taken as the end (fraction 1) of the side before.
void split_walk_end(double b, double at_node, int* last_side, double* e)
{
    split_position(b, last_side, e);
    // An end at 2.0 becomes side 1 with fraction 1, and an end at 0 becomes side -1, for which the
    // walking loops do not run at all.
    if (*e < at_node) {
        *e = 1.0;
        --*last_side;
    }
}

// The walks call one another: an outside walk opens a facet, and a facet that leaves the perimeter
// hands the stretch it skipped to a new walk.
int fsol_trace_facet(trace_state& t, double a, double b);

int fsol_trace_out(trace_state& t, double a, double b)
{
    // Walks the perimeter from a to b outside the face and stores nothing itself. At the first
    // record where the side turns inside, it passes the rest of the stretch to fsol_trace_facet
    // and returns that result.
    if (b - a < 1e-6) return 0;
    int s = 0, lastside = 0;
    double f = 0, e = 0;
    split_position(a, &s, &f);
    split_walk_end(b, 1e-7, &lastside, &e);
    int node = node_after_sides(t, s);
    while (s <= lastside && s < 3) {
        if (over_budget(t)) return -1;
        side_step step = step_cell_side(t, node, t.sides[s]);
        double p = 0;
        int r = find_next_line_crossing(t, step, f, &p);
        if (r < 0) {
            f = 0;
            node = step.reached;
            ++s;
            continue;
        }
        if (s == lastside && p >= e - 1e-6) return 0;
        if (t.x[r].num < 0) {
            node = step.reached;
            // A record at a node is judged by the side that starts there. After the third side
            // there is none, as the walk is back at its start node.
            if (s + 1 < 3) {
                side_step next = step_cell_side(t, node, t.sides[s + 1]);
                if (inout_at(t.x[r], next.dir) > 0) {
                    t.first_catid = t.x[r].catid;
                    return fsol_trace_facet(t, s + 1, b);
                }
            }
            f = 0;
            ++s;
            continue;
        }
        if (inout_at(t.x[r], step.dir) > 0) {
            t.first_catid = t.x[r].catid;
            return fsol_trace_facet(t, s + p, b);
        }
        f = p;   // stay on side s from its start node
    }
    return 0;
}

// Follows the boundary from the exit crossing X until it meets the perimeter again.
int fsol_trace_inbnd(trace_state& t, double b, int X, int S, int code, int* buf, int* n, int* s, double* f, int* node)
{
    // Remembers where the outline left the perimeter, so that a loop returning to the same record
    // is recognised.
    const int exit_crossing = X;
    for (;;) {
        if (over_budget(t)) return -1;
        const int N = find_next_boundary_crossing(t, X);
        append_boundary_catids(t, X, N, buf, n);
        if (*n >= t.buffer_size) {
            print_error_msg("Tracing error 207\n");
            return -1;
        }
        // The boundary is back at the outline's first point, which was appended again and is taken
        // off before storing. What remains of the perimeter up to b still needs a walk: outside
        // after code -1, otherwise as a further facet that starts at S.
        if (t.x[N].catid == buf[0]) {
            --*n;
            store_traced_facet(t, buf, *n);
            int result = 0;
            if (code == -1) {
                result = fsol_trace_out(t, *s + *f, b);
            } else {
                // The nested walk sets first_catid for its own outlines, so the caller's value is
                // put back afterwards.
                const int saved = t.first_catid;
                t.first_catid = t.x[S].catid;
                result = fsol_trace_facet(t, *s + *f, b);
                t.first_catid = saved;
            }
            *s = 3;
            return result;
        }
        // N on the perimeter: a plain record on a side's piece, or a node ending a side.
        int bside = static_cast<int>(std::floor(b));
        if (bside < 0) {
            print_error_msg("Tracing error 203\n");
            return -1;
        }
        int found = -1;
        double q = 0;
        int side_start = t.start_node;
        int found_start = 0;
        // Finds the side that holds N by stepping round from the start node. Each crossing with a
        // grid line has a record, so the boundary can leave the triangle only at a record on one
        // of its sides.
        for (int i = 0, c = t.start_node; i <= bside && i < 3 && found < 0; ++i) {
            side_step st = step_cell_side(t, c, t.sides[i]);
            const ogl_crossing& r = t.x[N];
            if (r.num >= 0 && r.num == st.piece) {
                found = i;
                q = st.sense > 0 ? r.line_param : 1 - r.line_param;
                found_start = c;
            } else if (r.num < 0 && 3 * ((-r.num) / 3) == st.reached) {
                found = i;
                q = 1;
                found_start = c;
            }
            c = st.reached;
        }
        (void)side_start;
        if (found < 0) {
            print_error_msg("Tracing error 203\n");
            return -1;
        }
        const double tpos = found + q;
        // A loop that meets the perimeter only where the walk left it (an inner loop touching
        // a side at one boundary point) has come back there whole: the walk goes on past that
        // point in the same facet, with nothing of the perimeter between. Testing the touch
        // again would send it round the loop for ever.
        const bool loop_closed = N == exit_crossing;
        // Only a snapped record can touch a side without crossing it. If the side beyond is not
        // inside, or belongs to another facet (2), the boundary itself is followed further;
        // otherwise the outline returns to the side at N.
        if (N < t.nsnapped && !loop_closed) {
            side_step st = step_cell_side(t, found_start, t.sides[found]);
            int io = inout_at(t.x[N], st.dir);
            if (io == -1 || io == 2) {
                X = N;
                continue;
            }
        } else if (!loop_closed && tpos + 1e-9 < *s) {
            print_error_msg("Tracing error 205\n");
            return -1;
        }
        int result = 0;
        // The perimeter between exit and return is not part of this outline and gets a walk of its
        // own. Leaving at 0.3 and returning at 1.4 sends the stretch from 0.3 to 1.4 to the nested
        // call, while this outline goes on from 1.4.
        if (loop_closed) {
            result = 0;
        } else if (code == -1) {
            result = fsol_trace_out(t, *s + *f, tpos);
        } else {
            const int saved = t.first_catid;
            t.first_catid = t.x[S].catid;
            result = fsol_trace_facet(t, *s + *f, tpos);
            t.first_catid = saved;
        }
        if (result != 0) return -1;
        // A return at a side's end is moved to the start of the next side, so the walk does not
        // search a finished side again.
        if (q >= 0.999999) {
            *s = found + 1;
            *f = 0;
            *node = step_cell_side(t, found_start, t.sides[found]).reached;
        } else {
            *s = found;
            *f = q;
            *node = found_start;
        }
        return 0;
    }
}

int fsol_trace_facet(trace_state& t, double a, double b)
{
    // Each nesting level has its own buffer, since an outer outline is still unfinished while
    // inner ones are traced.
    std::vector<int> buffer(static_cast<size_t>(t.buffer_size));
    int* buf = buffer.data();
    buf[0] = t.first_catid;
    int n = 1;
    // Only a walk over the whole perimeter (1) may close at its last corner. A partial walk (2)
    // started at a crossing and can close only by the boundary leading back to buf[0].
    const int closing = a < 1e-6 && b > 2.999995 ? 1 : 2;
    int s = 0, lastside = 0;
    double f = 0, e = 0;
    split_position(a, &s, &f);
    split_walk_end(b, 1e-6, &lastside, &e);
    int node = node_after_sides(t, s);
    auto append = [&](int catid) {
        if (n >= t.buffer_size) {
            print_error_msg("Tracing error 206\n");
            return false;
        }
        buf[n++] = catid;
        return true;
    };
    while (s <= lastside && s < 3) {
        if (over_budget(t)) return -1;
        side_step step = step_cell_side(t, node, t.sides[s]);
        const int side_start = node;
        double p = 0;
        int r = find_next_line_crossing(t, step, f, &p);
        // An undisturbed side adds its end corner, which must be an inside node and so have a
        // catid. On the last side of a full walk that corner is the start point again, so it is
        // removed before the outline is stored.
        if (r < 0) {
            const int catid = corner_catid(t, step.reached);
            if (!append(catid)) return -1;
            if (catid < 0) {
                print_error_msg("Tracing error 208\n");
                return -1;
            }
            if (s == lastside) {
                if (closing == 1) {
                    --n;
                    store_traced_facet(t, buf, n);
                    return 0;
                }
                print_error_msg("Tracing facet error 204\n");
                return -1;
            }
            f = 0;
            node = step.reached;
            ++s;
            continue;
        }
        // The start node carries a record, found again at the end of the last side; its point
        // already opens the outline and is not appended.
        if (s == lastside && p > e - 1e-6 && closing == 1) {
            store_traced_facet(t, buf, n);
            return 0;
        }
        int exit_code = 0;
        if (t.x[r].num < 0) {
            if (!append(t.x[r].catid)) return -1;
            node = step.reached;
            if (s < lastside && s + 1 < 3) {
                side_step next = step_cell_side(t, node, t.sides[s + 1]);
                // The next side runs inside, so the boundary merely touches this corner and the
                // outline stays on the perimeter, starting slightly past the node.
                if (inout_at(t.x[r], next.dir) >= 0) {
                    ++s;
                    f = 1e-6;
                    continue;
                }
            }
            exit_code = -1;
            s = s + 1;   // the boundary leaves at the node ending side s
            f = 0;
        } else {
            if (!append(t.x[r].catid)) return -1;
            int io = inout_at(t.x[r], step.dir);
            // Result 2 normally means following the boundary and leaving the side to another
            // facet. If the outline already contains this point, it has been round that boundary,
            // so the walk stays on the side instead of going round again.
            if (io == 2)
                for (int k = 0; k < n - 1; ++k)
                    if (buf[k] == t.x[r].catid) io = 1;
            if (io == 1) {
                f = p;
                node = side_start;
                continue;
            }
            exit_code = io;
            f = p;
            node = side_start;
        }
        // Sets s, f and node to the place where the outline meets the perimeter again, or s to 3
        // when it has closed, which ends this loop.
        if (fsol_trace_inbnd(t, b, r, r, exit_code, buf, &n, &s, &f, &node) != 0) return -1;
    }
    return 0;
}

int trace_cell_triangle(trace_state& t)
{
    // The state of the start node selects the walk. An outside node starts an outside walk and an
    // inside node opens a facet with its own point. A node on the boundary is judged by the
    // direction of the first side; when that is outside, the walk starts just past the node.
    const int k = t.start_node / 3;
    const int status = t.corners[2 * k];
    if (status == -2) return fsol_trace_out(t, 0, WALK_END);
    if (status == -1) {
        t.first_catid = t.corners[2 * k + 1];
        return fsol_trace_facet(t, 0, WALK_END);
    }
    side_step first = step_cell_side(t, t.start_node, t.sides[0]);
    if (status < t.ncross && inout_at(t.x[status], first.dir) > 0) {
        t.first_catid = t.corners[2 * k + 1];
        return fsol_trace_facet(t, 0, WALK_END);
    }
    return fsol_trace_out(t, 1e-6, WALK_END);
}

}  // namespace

// Tells whether direction D leads into the face at a boundary point with incoming direction P and
// outgoing direction Q, the face lying to the left. It gives 1 for inside and -1 for outside. It
// gives 2 when D is left of P but right of Q at a right turn: with P (1, 0) and Q (0, -1), D (1,
// 1) gives 1 and D (-1, 1) gives 2.
int line_inout(const double* D, const double* P, const double* Q)
{
    const double eps = 1e-10;
    const double f = cross2(Q, D), g = cross2(P, D), h = cross2(Q, P);
    if (f > eps) {
        if (std::fabs(g) < eps) return dot2(P, D) > 0 ? 1 : -1;
        return g > 0 || h > 0 ? 1 : -1;
    }
    if (std::fabs(f) <= eps) return dot2(D, Q) > 0 || g >= eps ? 1 : -1;
    return g > eps && h >= 0 ? 2 : -1;
}

// Counts where the outline crosses the horizontal line through the point, separately to its right
// and left; both counts must be odd. In a square from 0 to 2 the point (1, 1) has one on each
// side, while (3, 1) has two on the left and is outside. A crossing exactly at the point counts on
// neither side.
int point_in_facet_polygon(const double* poly, int n, const ogl_point_store* store, const double* C, const double* E1,
                           const double* E2, int catid)
{
    const double* P = store->points + 3 * static_cast<size_t>(catid);
    const double d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    const double x0 = d[0] * E1[0] + d[1] * E1[1] + d[2] * E1[2];
    const double y0 = d[0] * E2[0] + d[1] * E2[1] + d[2] * E2[2];
    auto on = [&](int k) { return std::fabs(poly[2 * k + 1] - y0) < 1e-4; };
    int prev = 0, end = n, last_on = -1;
    // Vertices on the line cannot tell which side the outline comes from. If the first one is on
    // it, the scan starts from the last vertex off the line and ends there; an outline lying
    // wholly on the line gives 0.
    if (on(0)) {
        prev = -1;
        for (int k = n - 1; k >= 0; --k)
            if (!on(k)) {
                prev = k;
                break;
            }
        if (prev < 0) return 0;
        end = prev;
        last_on = 0;
    }
    int right = 0, left = 0;
    for (int k = 1; k <= end; ++k) {
        if (on(k)) {
            last_on = k;
            continue;
        }
        const double yp = poly[2 * prev + 1] - y0, yk = poly[2 * k + 1] - y0;
        if ((yp > 0 && yk < 0) || (yp < 0 && yk > 0)) {
            double xc;
            // The outline passed through a vertex on the line, so that vertex gives the crossing,
            // which is counted once for the whole run of such vertices.
            if (last_on >= 0) xc = poly[2 * last_on];
            else xc = poly[2 * prev] + (poly[2 * k] - poly[2 * prev]) * (0 - yp) / (yk - yp);
            if (xc > x0) ++right;
            else if (xc < x0) ++left;
        }
        prev = k;
        last_on = -1;
    }
    return right % 2 == 1 && left % 2 == 1 ? 1 : 0;
}

// Separates two boundary passes that meet a grid line at the same spot, so that the walk finds
// them in a definite order. Only exact pairs of snapped records are handled; a spot with three or
// more is left as it is.
void order_coincident_crossings(ogl_crossing* x, int* nsnapped, int* count, const double* cells, int nvvals)
{
    for (int e = 0; e + 1 < *nsnapped; ++e) {
        int partner = -1, partners = 0;
        for (int a = e + 1; a < *nsnapped; ++a)
            if (x[a].num == x[e].num && std::fabs(x[a].line_param - x[e].line_param) < 1.1e-6) {
                ++partners;
                partner = a;
            }
        if (partners != 1) continue;
        const int a = partner;
        const int type = std::abs(x[e].num) % 3;
        double L[2] = {0, 1};
        if (type == 1) {
            L[0] = 1;
            L[1] = 0;
        } else if (type == 2) {
            const int k = std::abs(x[e].num) / 3;
            const int i = k / nvvals, j = k - i * nvvals;
            L[0] = cells[OGL_CELL_DOUBLES * (i * (nvvals - 1)) + 1];
            L[1] = cells[OGL_CELL_DOUBLES * j + 3];
            double len = std::hypot(L[0], L[1]);
            if (len > 1e-8) {
                L[0] /= len;
                L[1] /= len;
            }
        }
        // S and Cc are the sine and cosine of a boundary direction against the line's direction L.
        // A positive S leads to the left of the line.
        auto S = [&](double du, double dv) {
            double w = std::hypot(du, dv);
            return w > 0 ? (L[0] * dv - L[1] * du) / w : 0.0;
        };
        auto Cc = [&](double du, double dv) {
            double w = std::hypot(du, dv);
            return w > 0 ? (L[0] * du + L[1] * dv) / w : 0.0;
        };
        const double SOe = S(x[e].next_du, x[e].next_dv), SIe = S(x[e].prev_du, x[e].prev_dv);
        const double SOa = S(x[a].next_du, x[a].next_dv), SIa = S(x[a].prev_du, x[a].prev_dv);
        const double COe = Cc(x[e].next_du, x[e].next_dv), CIe = Cc(x[e].prev_du, x[e].prev_dv);
        const double COa = Cc(x[a].next_du, x[a].next_dv), CIa = Cc(x[a].prev_du, x[a].prev_dv);
        enum { NONE, A_FIRST, E_FIRST, DROP_A, DROP_E } decision = NONE;
        auto pick = [](bool a_first) { return a_first ? A_FIRST : E_FIRST; };
        // Equal signs of the incoming and outgoing sine mean that the pass goes through the line.
        // The first two branches handle a pair with at least one such pass, the rest pairs that
        // both turn back at the line or run along it; only there can a record be dropped.
        if (SIe * SOe > 0) {
            if (SOa > 0) decision = SOe > 0 ? pick(COe > COa) : pick(-CIe > COa);
            else if (SOa < 0) decision = SOe < 0 ? pick(COe > COa) : pick(-CIe > COa);
            else if (SIa > 0) decision = SOe >= 0 ? pick(CIa > CIe) : pick(COe > -CIa);
            else if (SIa < 0) decision = SOe <= 0 ? pick(CIa > CIe) : pick(COe > -CIa);
        } else if (SIa * SOa > 0) {
            if (SOe > 0) decision = SOa > 0 ? pick(COa > COe) : pick(COe > -CIa);
            else if (SOe < 0) decision = SOa < 0 ? pick(COe > COa) : pick(COe > -CIa);
            else if (SIe > 0) decision = SOa >= 0 ? pick(CIa > CIe) : pick(-CIe > COa);
            else if (SIe < 0) decision = SOa <= 0 ? pick(CIa > CIe) : pick(-CIe > COa);
        } else if (SOa * SOe < 0) {
            decision = A_FIRST;
        } else if (COe > COa) {
            decision = -CIe > COa ? A_FIRST : DROP_A;
        } else {
            decision = -CIa > COe ? E_FIRST : DROP_E;
        }
        if (decision == A_FIRST || decision == E_FIRST) {
            ogl_crossing& F = decision == A_FIRST ? x[a] : x[e];
            ogl_crossing& G = decision == A_FIRST ? x[e] : x[a];
            // The shift of 1.5e-6 exceeds the 1e-6 gap of find_next_line_crossing, so both records
            // are found one after the other. Near the start of the piece the later record moves up
            // instead, which keeps the parameter from turning negative. They remain one point,
            // hence the shared catid.
            if (F.line_param > 2.5e-6) F.line_param -= 1.5e-6;
            else G.line_param += 1.5e-6;
            F.catid = G.catid;
        } else if (decision == DROP_A || decision == DROP_E) {
            const int gone = decision == DROP_A ? a : e;
            std::memmove(x + gone, x + gone + 1, sizeof(ogl_crossing) * static_cast<size_t>(*count - gone - 1));
            --*count;
            --*nsnapped;
            // The next record has moved into slot e, so the index steps back to examine it.
            if (gone == e) --e;
        }
    }
}

int trace_grid_facets(const ogl_surface_block* block, int npoints, const int32_t* marks, const int32_t* catids,
                      ogl_crossing_list* list, const int32_t* corners, const double* cells, ogl_point_store* store)
{
    trace_state t;
    t.nu = block->nuvals;
    t.nv = block->nvvals;
    t.marks = marks;
    t.catids = catids;
    t.npoints = npoints;
    int nsnapped = list->nsnapped, count = list->count;
    // Has to come before the sorting, because it shifts parameters and can remove records, which
    // would make the sorted indices wrong.
    order_coincident_crossings(list->items, &nsnapped, &count, cells, t.nv);
    t.x = list->items;
    t.ncross = count;
    t.nsnapped = nsnapped;
    t.sorted.resize(count);
    for (int k = 0; k < count; ++k) t.sorted[k] = k;
    std::stable_sort(t.sorted.begin(), t.sorted.end(), [&](int a, int b) { return t.x[a].num < t.x[b].num; });
    // Two facets per grid cell are allowed for at the start; add_facet_record grows the store when
    // the boundary cuts triangles into more pieces.
    if (grow_ogl_facet_records(store, 2 * (t.nu - 1) * (t.nv - 1)) != 0) return -1;
    t.corners = corners;
    t.cells = cells;
    t.store = store;
    t.sense = block->dirn < 0 ? -1 : 1;
    t.buffer_size = count + npoints + 4;
    int result = 0;
    for (int i = 0; i + 1 < t.nu; ++i)
        for (int j = 0; j + 1 < t.nv; ++j) {
            t.start_node = 3 * (i * t.nv + j);
            for (int tri = 0; tri < 2; ++tri) {
                // Both triangles start at the cell's lower node and run counterclockwise in uv,
                // the lower one along u, v and back down the diagonal, the upper one up the
                // diagonal and back along u and v. The face inside a walked triangle thus lies to
                // the left, as it does along the boundary.
                const int lower[4] = {1, 3, -2, 0}, upper[4] = {2, -1, -3, 0};
                std::memcpy(t.sides, tri == 0 ? lower : upper, sizeof t.sides);
                // Every walk ends: a bound on its steps, far above what any boundary needs.
                t.steps = 0;
                t.step_limit = 8L * (count + npoints) + 64;
                // A failed triangle does not stop the others. Facets already stored stay in the
                // store, and the caller learns from -1 that the block is incomplete.
                if (trace_cell_triangle(t) != 0) result = -1;
            }
        }
    if (t.dropped > 0) result = -1;
    return result;
}
