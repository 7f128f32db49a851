// Face loops in parameter space: seam alignment, loop area integrals and gap closing on the
// uv curves of a face's curvelist.
#include "geom/eval/uvspace/face_loop_uv.h"

#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/curve_on_surface_utils.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <cmath>

namespace {
const int U = 0, V = 1;
// Parameter ranges are raised to at least this before they divide anything.
const double MIN_RANGE = 1e-9;
// Below this range the period tolerance is PERIOD_TOL_TINY; otherwise PERIOD_TOL_FRACTION
// of the range.
const double TINY_RANGE = 1e-4;
const double PERIOD_TOL_TINY = 1e-5;
const double PERIOD_TOL_FRACTION = 0.2;
// Jumps above this many periods are counted in whole periods (with a tenth of slack).
const double MULTI_PERIOD_JUMP = 1.5;
const double PERIOD_COUNT_SLACK = 0.1;
// A curve end within this of a degenerate side lies on it (parameter units).
const double ON_DEGENERATE_SIDE = .01;

// Gap closing.
const double ISO_LINE_FIXED = 1e-6;      // fraction of the range an iso line may drift
const double ISO_LINE_RUNS = 1e-4;       // fraction of the range an iso line must run
const double GAP_LIMIT_QUARTER = 0.25;   // no gap limit above a quarter of the range
const double GAP_LIMIT_LONG = .1;        // curves moving more than this get a relative limit
const double GAP_LIMIT_FRACTION = 0.2;
const double GAP_LIMIT_SHORT = .02;
const double TINY_GAP = 1e-4;            // ends this close are snapped at once
const double SNAP_TO_BOX = 1e-8;         // fraction of the range that snaps to a box value
const double STRAIGHT_JOINT_ANGLE = 3.14159;   // pi to five places: edges running straight on
const double CORNER_ANGLE_WIDE = .5;     // radians away from straight or folded back
const double CORNER_ANGLE_NARROW = .1;
// Curves overlapping past a corner are cut at their crossing when it lies within this
// fraction of each curve's range from the joint; crossing and projection tolerance.
const double CROSSING_RANGE_FRACTION = .1;
const double CROSSING_TOL = .001;

double pole(const pcurve* c, int i, int d) { return c->origin[d] + c->points[i][d]; }
double start_of(const pcurve* c, int d) { return pole(c, 0, d); }
double end_of(const pcurve* c, int d) { return pole(c, c->npoints - 1, d); }
// The second pole, or the last of a curve with fewer poles.
double second_pole(const pcurve* c, int d) { return pole(c, c->npoints > 1 ? 1 : 0, d); }
double second_to_last_pole(const pcurve* c, int d)
{
    return pole(c, c->npoints > 1 ? c->npoints - 2 : 0, d);
}

// Moves a curve by a whole number of periods; its sample cache no longer fits.
void shift_curve(pcurve* c, int d, double amount)
{
    c->origin[d] += amount;
    free_pcurve_aux(&c->aux);
}

void set_start(pcurve* c, int d, double value)
{
    c->points[0][d] = value - c->origin[d];
    free_pcurve_aux(&c->aux);
}

void set_end(pcurve* c, int d, double value)
{
    c->points[c->npoints - 1][d] = value - c->origin[d];
    free_pcurve_aux(&c->aux);
}

int loop_start(const face* f, int loop)
{
    int first = 0;
    for (int k = 0; k < loop; k++)
        first += f->nedges[k];
    return first;
}

double period_tolerance(double range)
{
    return range < TINY_RANGE ? PERIOD_TOL_TINY : PERIOD_TOL_FRACTION * range;
}

int period_count(double jump, double range)
{
    return jump > MULTI_PERIOD_JUMP * range ? (int)((PERIOD_COUNT_SLACK * range + jump) / range) : 1;
}

// The chord term of the loop area from (x0, y0) to (x1, y1), in the sum's mode.
double chord_term(int mode, double x0, double y0, double x1, double y1)
{
    return mode == 2 ? (x0 + x1) * (y1 - y0) : (x1 - x0) * (y0 + y1);
}

// The frame the gap closing works in: box, ranges and closure.
struct gap_frame {
    double box[4];
    double range[2];
    int closed_v;
};

bool is_iso_line(const pcurve* c, int d, const gap_frame& g)
{
    const int o = 1 - d;
    return std::fabs(end_of(c, d) - start_of(c, d)) < ISO_LINE_FIXED * g.range[d] &&
           std::fabs(end_of(c, o) - start_of(c, o)) > ISO_LINE_RUNS * g.range[o];
}

// The gap limit of a pair in direction d.
double gap_limit(const pcurve* prev, const pcurve* cur, int d, const gap_frame& g)
{
    double m = std::fabs(second_pole(cur, d) - start_of(cur, d));
    const double mp = std::fabs(end_of(prev, d) - start_of(prev, d));
    if (mp > m) m = mp;
    const double rel = m > GAP_LIMIT_LONG ? GAP_LIMIT_FRACTION * m : GAP_LIMIT_SHORT;
    const double quarter = GAP_LIMIT_QUARTER * g.range[d];
    return rel < quarter ? rel : quarter;
}

// Snaps the previous end and this start together in direction d: an iso line keeps its
// value and the other curve follows it; otherwise both meet halfway (on the box when the
// halfway value is that close to it).
void snap_ends(pcurve* prev, pcurve* cur, int d, const gap_frame& g)
{
    const double e = end_of(prev, d), s = start_of(cur, d);
    const bool prev_iso = is_iso_line(prev, d, g), cur_iso = is_iso_line(cur, d, g);
    double m;
    if (prev_iso && !cur_iso)
        m = e;
    else if (cur_iso && !prev_iso)
        m = s;
    else {
        m = (e + s) / 2;
        const double lo = g.box[d], hi = g.box[d + 2], near = SNAP_TO_BOX * g.range[d];
        if (std::fabs(m - lo) < near)
            m = lo;
        else if (std::fabs(m - hi) < near)
            m = hi;
    }
    set_end(prev, d, m);
    set_start(cur, d, m);
}

// The v value where a curve pair crossing the seam should meet, from their halfway value m:
// a box end, the middle of the box, or the middle one period away when m is that close to
// one of them; else m.
double seam_value(double m, const gap_frame& g)
{
    const double lo = g.box[1], hi = g.box[3], c = g.range[1], near = SNAP_TO_BOX * c;
    const double w = (lo + hi) / 2;
    if (std::fabs(m - lo) < near) return lo;
    if (std::fabs(m - hi) < near) return hi;
    if (std::fabs(m - w) < near) return w;
    if (std::fabs(m + c - w) < near) return w - c;
    if (std::fabs(m - c - w) < near) return w + c;
    return m;
}

// A v gap of one period on a surface closed in v: the ends are put one period apart across
// the seam.
void close_v_seam_gap(pcurve* prev, pcurve* cur, double limit, const gap_frame& g)
{
    const double ve = end_of(prev, V), vs = start_of(cur, V), c = g.range[V];
    const bool prev_iso = is_iso_line(prev, V, g), cur_iso = is_iso_line(cur, V, g);
    if (prev_iso && !cur_iso) {
        if (std::fabs(ve - c - vs) < limit)
            set_start(cur, V, ve - c);
        else if (std::fabs(ve + c - vs) < limit)
            set_start(cur, V, ve + c);
    } else if (cur_iso && !prev_iso) {
        if (std::fabs(vs - c - ve) < limit)
            set_end(prev, V, vs - c);
        else if (std::fabs(vs + c - ve) < limit)
            set_end(prev, V, vs + c);
    } else if (std::fabs(vs - c - ve) < limit) {
        const double seam = seam_value((vs - c + ve) / 2, g);
        set_end(prev, V, seam);
        set_start(cur, V, seam + c);
    } else if (std::fabs(vs + c - ve) < limit) {
        const double seam = seam_value((vs + c + ve) / 2, g);
        set_end(prev, V, seam);
        set_start(cur, V, seam - c);
    }
}

// The start vertex of edge use k by its direction, or 0.
int use_start_vertex(gco_data* entries, const face* f, int k)
{
    const int edge_id = f->edgeptr[k];
    if (edge_id < 1 || !entries[edge_id].header || entries[edge_id].header->type != GCO_EDGE ||
        !entries[edge_id].data)
        return 0;
    const edge* e = (const edge*)entries[edge_id].data;
    return f->direction[k] > 0 ? e->vertid[0] : e->vertid[1];
}

// Curves whose end segments cross beyond one of them: the true crossing of the two curves
// near (x, y) is searched; when it lies within the first tenth of this curve and the last
// tenth of the previous one, this curve is cut to start there and the previous one to end
// there, and both ends are put on it. Returns true when the curves were cut.
bool cut_at_crossing(const face* f, int prev_use, int cur_use, double x, double y)
{
    pcurve* cur = f->curvelist[cur_use];
    pcurve* prev = f->curvelist[prev_use];
    double crossing[3] = {x, y, cur->origin[2] + cur->points[0][2]};
    double t_cur, t_prev, foot[3], dist;
    if (intersect_pcurve_curve_near_point(cur, GCO_PCURVE, prev, crossing, CROSSING_TOL, &t_cur) != 0 ||
        project_point_to_pcurve(prev, crossing, CROSSING_TOL, foot, &t_prev, &dist) != 0)
        return false;
    double a0, a1, b0, b1;
    get_pcurve_extents(cur, &a0, &a1);
    get_pcurve_extents(prev, &b0, &b1);
    if (!(t_cur > a0 && t_cur < a0 + CROSSING_RANGE_FRACTION * (a1 - a0)) ||
        !(t_prev < b1 && t_prev > b1 - CROSSING_RANGE_FRACTION * (b1 - b0)))
        return false;
    cur->extents[0] = t_cur;
    cur->extents[1] = a1;
    cur->trim = 1;
    if (apply_pcurve_trim_extents(&f->curvelist[cur_use]) != 0)
        return false;
    // Read again: in a loop of one curve the previous curve is this one, just cut.
    prev = f->curvelist[prev_use];
    get_pcurve_extents(prev, &b0, &b1);
    prev->extents[0] = b0;
    prev->extents[1] = t_prev;
    prev->trim = 1;
    if (apply_pcurve_trim_extents(&f->curvelist[prev_use]) != 0)
        return false;
    cur = f->curvelist[cur_use];
    prev = f->curvelist[prev_use];
    set_end(prev, U, crossing[0]);
    set_end(prev, V, crossing[1]);
    set_start(cur, U, crossing[0]);
    set_start(cur, V, crossing[1]);
    return true;
}

// The corner of a pair whose facing end segments cross within their segments: both ends are
// moved to the crossing when the segments cross inside both, or when the two edges meet at a
// clear angle at their vertex. Returns true when the ends were moved.
bool close_at_corner(gco_data* entries, const face* f, int prev_use, int cur_use)
{
    pcurve* prev = f->curvelist[prev_use];
    pcurve* cur = f->curvelist[cur_use];
    const double a[2] = {start_of(cur, U), start_of(cur, V)};
    const double b[2] = {second_pole(cur, U), second_pole(cur, V)};
    const double c[2] = {end_of(prev, U), end_of(prev, V)};
    const double d[2] = {second_to_last_pole(prev, U), second_to_last_pole(prev, V)};
    double r, s, x, y;
    if (intersect_2d_lines(a, b, c, d, &r, &s, &x, &y) != 1)
        return false;
    if (r >= 1 || s >= 1)
        return cut_at_crossing(f, prev_use, cur_use, x, y);
    bool move = r > 0 && s > 0;
    if (!move && f->edgeptr[prev_use] > 0 && f->edgeptr[cur_use] > 0) {
        const int vertex_id = use_start_vertex(entries, f, cur_use);
        double angle;
        if (vertex_id > 0 &&
            edge_joint_angle(entries, vertex_id, f->edgeptr[cur_use], f->edgeptr[prev_use], &angle) == 0) {
            const double off = std::fmin(std::fabs(angle), std::fabs(angle - STRAIGHT_JOINT_ANGLE));
            move = off > CORNER_ANGLE_WIDE || (off > CORNER_ANGLE_NARROW && (r > 0 || s > 0));
        }
    }
    if (!move)
        return false;
    set_end(prev, U, x);
    set_end(prev, V, y);
    set_start(cur, U, x);
    set_start(cur, V, y);
    return true;
}

void close_pair_gap(gco_data* entries, const face* f, int prev_use, int cur_use,
                    const gap_frame& g)
{
    pcurve* prev = f->curvelist[prev_use];
    pcurve* cur = f->curvelist[cur_use];
    const double gu = std::fabs(start_of(cur, U) - end_of(prev, U));
    const double gv = std::fabs(start_of(cur, V) - end_of(prev, V));
    const double lu = gap_limit(prev, cur, U, g), lv = gap_limit(prev, cur, V, g);
    const bool tiny = gu < TINY_GAP && gv < TINY_GAP;
    if (!tiny && gu < lu && gv < lv && close_at_corner(entries, f, prev_use, cur_use))
        return;
    if (tiny || gu < lu)
        snap_ends(prev, cur, U, g);
    if (gv < lv || tiny)
        snap_ends(prev, cur, V, g);
    else if (g.closed_v && std::fabs(gv - g.range[V]) < lv)
        close_v_seam_gap(prev, cur, lv, g);
}
}  // namespace

int align_face_loop_uv_curves(face* f, int loop, int closed_u, int closed_v, int u_code,
                              int v_code, const double* box)
{
    if (!closed_u && !closed_v)
        return 0;
    if (loop < 0 || loop >= f->ndom)
        return -1;
    const int first = loop_start(f, loop), n = f->nedges[loop];
    if (n < 1)
        return -1;
    if (f->edgeptr[first] < 0)
        return u_code > 0 ? 2 : (v_code > 0 ? 1 : 0);

    double ur = box[2] - box[0], vr = box[3] - box[1];
    const double cu = period_tolerance(ur), cv = period_tolerance(vr);
    if (ur < MIN_RANGE) ur = MIN_RANGE;
    if (vr < MIN_RANGE) vr = MIN_RANGE;

    const pcurve* reference = f->curvelist ? f->curvelist[first] : nullptr;
    if (!reference || reference->npoints < 1)
        return -1;
    double ue = end_of(reference, U), ve = end_of(reference, V);
    const pcurve* prev = reference;
    for (int i = first + 1; i < first + n; i++) {
        pcurve* c = f->curvelist[i];
        if (f->edgeptr[i] < 0 || !c || c->npoints < 1)
            continue;
        const double us = start_of(c, U), vs = start_of(c, V);
        const double du = std::fabs(ue - us), dv = std::fabs(ve - vs);
        const bool both_edges = f->edgeptr[i] > 0 && f->edgeptr[i - 1] > 0;
        if (closed_u) {
            const int ku = period_count(du, ur);
            const bool at_vmin = (v_code == 1 || v_code == 3) && both_edges &&
                                 std::fabs(vs - box[1]) < ON_DEGENERATE_SIDE &&
                                 std::fabs(ve - box[1]) < ON_DEGENERATE_SIDE;
            const bool at_vmax = (v_code == 2 || v_code == 3) && both_edges &&
                                 std::fabs(vs - box[3]) < ON_DEGENERATE_SIDE &&
                                 std::fabs(ve - box[3]) < ON_DEGENERATE_SIDE;
            if (at_vmin) {
                if (ue > us || (ue == us && second_pole(c, U) <= second_to_last_pole(prev, U)))
                    shift_curve(c, U, ur);
            } else if (at_vmax) {
                if (ue < us || (ue == us && second_pole(c, U) >= second_to_last_pole(prev, U)))
                    shift_curve(c, U, -ur);
            } else if (std::fabs(du - ku * ur) < cu) {
                shift_curve(c, U, ue > us ? ku * ur : -ku * ur);
            }
        }
        if (closed_v) {
            const int kv = period_count(dv, vr);
            const bool at_umin = (u_code == 1 || u_code == 3) && both_edges &&
                                 std::fabs(us - box[0]) < ON_DEGENERATE_SIDE &&
                                 std::fabs(ue - box[0]) < ON_DEGENERATE_SIDE;
            const bool at_umax = (u_code == 2 || u_code == 3) && both_edges &&
                                 std::fabs(us - box[2]) < ON_DEGENERATE_SIDE &&
                                 std::fabs(ue - box[2]) < ON_DEGENERATE_SIDE;
            if (at_umin) {
                if (ve < vs || (ve == vs && second_to_last_pole(prev, V) <= second_pole(c, V)))
                    shift_curve(c, V, -vr);
            } else if (at_umax) {
                if (vs < ve || (ve == vs && second_to_last_pole(prev, V) >= second_pole(c, V)))
                    shift_curve(c, V, vr);
            } else if (std::fabs(dv - kv * vr) < cv) {
                shift_curve(c, V, ve > vs ? kv * vr : -kv * vr);
            }
        }
        ue = end_of(c, U);
        ve = end_of(c, V);
        prev = c;
    }
    if (closed_u && std::fabs(std::fabs(start_of(reference, U) - ue) - ur) < cu)
        return 1;
    if (closed_v && std::fabs(std::fabs(start_of(reference, V) - ve) - vr) < cv)
        return 2;
    return 0;
}

int integrate_face_loop_uv_area(const face* f, int loop, int close, int mode, double* area)
{
    if (loop < 0 || loop >= f->ndom)
        return -1;
    *area = 0.0;
    const int first = loop_start(f, loop), n = f->nedges[loop];
    const pcurve* first_curve = nullptr;
    const pcurve* prev = nullptr;
    for (int i = first; i < first + n; i++) {
        const pcurve* c = f->curvelist ? f->curvelist[i] : nullptr;
        if (!c || c->npoints < 1)
            continue;
        double sum;
        if (integrate_pcurve_area(c, mode, &sum) == 0)
            *area += sum;
        if (prev)
            *area += chord_term(mode, end_of(prev, U), end_of(prev, V), start_of(c, U), start_of(c, V));
        else
            first_curve = c;
        prev = c;
    }
    if (close == 1 && prev)
        *area += chord_term(mode, end_of(prev, U), end_of(prev, V), start_of(first_curve, U),
                            start_of(first_curve, V));
    return 0;
}

int close_face_loop_uv_gaps(gco_data* entries, int face_id)
{
    const gco_data& e = entries[face_id];
    if (!e.header || e.header->type != GCO_FACE || !e.data)
        return 0;
    const face* f = (const face*)e.data;
    if (!f->curvelist)
        return 0;
    gap_frame g;
    int closed_u = 0;
    if (get_surface_closed_condition(entries, f->surfid, &closed_u, &g.closed_v, g.box) != 0)
        return 0;
    for (int d = 0; d < 2; d++) {
        g.range[d] = g.box[d + 2] - g.box[d];
        if (g.range[d] < MIN_RANGE) g.range[d] = MIN_RANGE;
    }
    int first = 0;
    for (int loop = 0; loop < f->ndom; first += f->nedges[loop], loop++) {
        const int n = f->nedges[loop];
        if (n < 1 || f->edgeptr[first] < 0)
            continue;
        // The closing pair (last, first) comes first, then the pairs in loop order.
        for (int k = 0; k < n; k++) {
            const int prev_use = first + (k == 0 ? n - 1 : k - 1), cur_use = first + k;
            const pcurve* prev = f->curvelist[prev_use];
            const pcurve* cur = f->curvelist[cur_use];
            if (!prev || !cur || prev->npoints < 2 || cur->npoints < 2)
                continue;
            close_pair_gap(entries, f, prev_use, cur_use, g);
        }
    }
    return 0;
}
