/*
 * Brings a vertex and the ends of its edge curves together. The vertex is first projected onto
 * each curve; if all feet are near enough, the curves are trimmed there and the vertex stays.
 * Otherwise meeting points of edge pairs on a common face are collected, three centres made from
 * them and from the first feet are tried, and the one with the smallest largest distance becomes
 * the vertex position, unless it is worse than before. Trimming comes last because the parameters
 * were found on the untrimmed curves. Curves, vertex and tolerance attribute are changed in place
 * in the entries array.
 */
#include "brep/validate/vertex_position_fix.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/pcurve_extension.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "brep/validate/edge_split_kit.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

const int vertex_tol_key = 5002;

// param is as the inversion gives it and is converted in trim_at_vertex. While ok is false,
// trim_all leaves the edge alone.
struct projection {
    double param = 0, dist = 0;
    bool ok = false;
};

// Null for an id below 1, an entry of another type or one without data. The main function tests
// its whole edge list once, so later uses do without a test.
const edge* edge_at(gco_data* entries, int id)
{
    if (id < 1 || !entries[id].header || entries[id].header->type != GCO_EDGE || !entries[id].data) return nullptr;
    return (const edge*)entries[id].data;
}

// Trims the curve of edge k of the vertex at parameter p on its vertex end.
int trim_at_vertex(gco_data* entries, const vertex* v, int vertex_id, int k, double p)
{
    const int id = v->edgelist[k];
    const edge* e = edge_at(entries, id);
    // The inversion answers a string's segment parameter; its extents and cuts run 0 .. 1.
    p = extents_parameter(entries, e->curvid, p);
    // Both ends of a closed edge lie at this vertex, so the whole range shifts and keeps its
    // length.
    if (e->vertid[0] == e->vertid[1]) {
        for (int j = 0; j < k; j++)
            if (v->edgelist[j] == id) return 0;   // a closed edge is treated once
        double s, t;
        if (get_gco_curve_extents(entries, e->curvid, &s, &t) != 0) return -1;
        const double len = t - s;
        // Puts p at the nearer end of the shifted range: for extents 0 .. 10, p 7 gives -3 .. 7
        // and p 2 gives 2 .. 12.
        const double a = p > (s + t) / 2 ? p - len : p, b = a + len;
        if (entries[e->curvid].header && entries[e->curvid].header->type == GCO_CONIC) {
            conic* c = (conic*)entries[e->curvid].data;
            c->start_angle = a;
            c->end_angle = b;
            return 0;
        }
        return trim_gco_curve_at_parameter(entries, e->curvid, a, 0) + trim_gco_curve_at_parameter(entries, e->curvid, b, 1);
    }
    // An open edge is cut at the vertex's end alone: 0 for the start, 1 for the end.
    return trim_gco_curve_at_parameter(entries, e->curvid, p, e->vertid[0] == vertex_id ? 0 : 1);
}

int project(gco_data* entries, int curve, const double* x, projection* out)
{
    double foot[3];
    out->ok = invert_point_on_gco_curve(entries, curve, x, foot, &out->param, &out->dist) == 0;
    return out->ok ? 0 : -1;
}

// Raises the stored value and never lowers it. A vertex without the attribute does not get one.
void raise_vertex_tol(gco_data* entries, int vertex_id, double value)
{
    int pos = -1;
    if (find_attribute(entries, vertex_id, vertex_tol_key, &pos) != 0 || !entries[vertex_id].attributes) return;
    attribute& a = entries[vertex_id].attributes->items[pos];
    if (a.nvalues < 1) return;
    if (a.value_type == 'd' && a.values[0].d < value) a.values[0].d = value;
    else if (a.value_type == 'f' && a.values[0].f < value) a.values[0].f = (float)value;
}

// True when parameter u lies on the half of the curve away from the vertex's end.
bool on_far_half(gco_data* entries, const edge* e, int vertex_id, double u)
{
    double s, t;
    if (get_gco_curve_extents(entries, e->curvid, &s, &t) != 0) return false;
    const double m = (s + t) / 2, w = e->vertid[0] == vertex_id ? s : t;
    // The product is negative when u and the vertex's end lie on opposite sides of the middle.
    // With extents 0 .. 10 and the vertex at 0, u 7 gives -5 * 2, far; u 3 gives -5 * -2, near.
    return (w - m) * (u - m) < 0;
}

}  // namespace

int fix_vertex_position_from_edges(gco_data* entries, int vertex_id, double tol)
{
    if (vertex_id < 1 || !entries[vertex_id].header || entries[vertex_id].header->type != GCO_VERTEX ||
        !entries[vertex_id].data)
        return -1;
    vertex* v = (vertex*)entries[vertex_id].data;
    const int n = v->ncurves;
    // Checked for all edges before anything is changed.
    for (int k = 0; k < n; k++) {
        const edge* e = edge_at(entries, v->edgelist[k]);
        if (!e || e->curvid < 0) return -1;
    }
    std::vector<projection> first(n);
    // Starts inside out so that the first foot sets all six values.
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    double worst = 0;
    for (int k = 0; k < n; k++) {
        const edge* e = edge_at(entries, v->edgelist[k]);
        if (project(entries, e->curvid, v->org, &first[k]) != 0) {
            // Second attempt for a curve the inversion cannot handle; if this fails too, the
            // function ends before any trim or move of the vertex.
            if (extend_pcurve_to_point(entries, e->curvid, v->org, &first[k].param, &first[k].dist) != 0) return -1;
            first[k].ok = true;
        }
        double foot[3];
        if (eval_gco_curve(entries, e->curvid, 1, &first[k].param, 0, foot) == 0)
            for (int j = 0; j < 3; j++) {
                box[j] = std::min(box[j], foot[j]);
                box[j + 3] = std::max(box[j + 3], foot[j]);
            }
        worst = std::max(worst, first[k].dist);
    }
    auto trim_all = [&](const std::vector<projection>& at) {
        // One failed trim does not stop the others; two results of -1 add up to -2.
        int sum = 0;
        for (int k = 0; k < n; k++)
            if (at[k].ok) sum += trim_at_vertex(entries, v, vertex_id, k, at[k].param);
        return sum;
    };
    // With tol .01, a worst distance of .009 leaves the vertex alone, while .0095 starts the
    // search.
    if (worst <= .9 * tol) return trim_all(first);

    // Candidates where two edges of a common face meet.
    std::vector<std::array<double, 3>> candidates;
    // The largest distance from the old position, which a new position must not exceed.
    double d_max = 0;
    for (int i = 0; i < n; i++) {
        const edge* e1 = edge_at(entries, v->edgelist[i]);
        double pt1[6];
        if (eval_gco_curve_derivs(entries, e1->curvid, 1, &first[i].param, 0, pt1) != 0) continue;
        d_max = std::max(d_max, first[i].dist);
        for (int fi = 0; fi < e1->nface && fi < 2; fi++) {
            const int face_id = e1->faceid[fi];
            if (face_id < 0) continue;
            // Starting at i + 1 takes a pair once per common face; a pair sharing two faces adds
            // two candidates and so weighs double in the mean.
            for (int j = i + 1; j < n; j++) {
                const edge* e2 = edge_at(entries, v->edgelist[j]);
                if (e2->faceid[0] != face_id && e2->faceid[1] != face_id) continue;
                double pt2[6];
                if (eval_gco_curve_derivs(entries, e2->curvid, 1, &first[j].param, 0, pt2) != 0) continue;
                std::array<double, 3> m{(pt1[0] + pt2[0]) / 2, (pt1[1] + pt2[1]) / 2, (pt1[2] + pt2[2]) / 2};
                const double* t1 = pt1 + 3;
                const double* t2 = pt2 + 3;
                const double l = (t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]) * (t2[0] * t2[0] + t2[1] * t2[1] + t2[2] * t2[2]);
                const double c = l > 1e-13 ? (t1[0] * t2[0] + t1[1] * t2[1] + t1[2] * t2[2]) / std::sqrt(l) : 1;
                // Curves within about 2.6 degrees of parallel have no well-defined crossing, so
                // the middle of their feet serves instead. Vanishing tangents were given c = 1 and
                // come here too.
                if (std::fabs(c) >= .999) {
                    candidates.push_back(m);
                    continue;
                }
                double x[3] = {m[0], m[1], m[2]}, u1 = 0;
                gco_data& c1 = entries[e1->curvid];
                gco_data& c2 = entries[e2->curvid];
                // A crossing on the far half belongs to the other end of the edge, as with two
                // arcs that meet twice, so the middle of the feet is used.
                if (intersect_curves_near_point(c1.data, c1.header->type, c2.data, c2.header->type, x, tol, &u1) != 0 ||
                    on_far_half(entries, e1, vertex_id, u1)) {
                    candidates.push_back(m);
                    continue;
                }
                projection q;
                if (project(entries, e2->curvid, x, &q) != 0) {
                    candidates.push_back({x[0], x[1], x[2]});
                } else if (on_far_half(entries, e2, vertex_id, q.param)) {
                    candidates.push_back(m);
                } else {
                    double f2[3];
                    eval_gco_curve(entries, e2->curvid, 1, &q.param, 0, f2);
                    candidates.push_back({(x[0] + f2[0]) / 2, (x[1] + f2[1]) / 2, (x[2] + f2[2]) / 2});
                }
            }
        }
    }
    // Without two edges on a common face there is nothing to try, and the function returns without
    // trimming.
    if (candidates.empty()) return 0;

    // Returns the largest distance from p to the curves and keeps the projections in at for a
    // later trim. An edge that cannot be projected adds no distance and is not trimmed.
    auto try_point = [&](const double* p, std::vector<projection>& at, double* box_out) {
        double e = 0;
        double b[6] = {p[0], p[1], p[2], p[0], p[1], p[2]};
        for (int k = 0; k < n; k++) {
            const edge* ed = edge_at(entries, v->edgelist[k]);
            if (project(entries, ed->curvid, p, &at[k]) != 0) continue;
            e = std::max(e, at[k].dist);
            double foot[3];
            if (eval_gco_curve(entries, ed->curvid, 1, &at[k].param, 0, foot) == 0)
                for (int j = 0; j < 3; j++) {
                    b[j] = std::min(b[j], foot[j]);
                    b[j + 3] = std::max(b[j + 3], foot[j]);
                }
        }
        if (box_out)
            for (int j = 0; j < 6; j++) box_out[j] = b[j];
        return e;
    };
    double a[3] = {0, 0, 0};
    for (const auto& c : candidates)
        for (int j = 0; j < 3; j++) a[j] += c[j] / candidates.size();
    std::vector<projection> pa(n), pb(n), pc(n);
    double abox[6];
    const double ea = try_point(a, pa, abox);
    const double b[3] = {(abox[0] + abox[3]) / 2, (abox[1] + abox[4]) / 2, (abox[2] + abox[5]) / 2};
    const double eb = try_point(b, pb, nullptr);
    // Centre of the first feet: x values 0, 0 and 3 give 1.5, however many feet crowd at 0.
    const double c[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    const double ec = try_point(c, pc, nullptr);
    const double* taken = nullptr;
    std::vector<projection>* at = nullptr;
    double e_taken = 0;
    // The smallest error wins, with ties going to c, then b. If it exceeds d_max, so do the other
    // two and none is taken.
    if (ec <= ea && ec <= eb && ec <= d_max) {
        taken = c;
        at = &pc;
        e_taken = ec;
    } else if (eb <= ea && eb <= d_max) {
        taken = b;
        at = &pb;
        e_taken = eb;
    } else if (ea <= d_max) {
        taken = a;
        at = &pa;
        e_taken = ea;
    }
    if (!taken) {
        // No centre is better, so the vertex stays, the curves end at its first projections and
        // the tolerance grows to cover the gap.
        const int r = trim_all(first);
        raise_vertex_tol(entries, vertex_id, d_max);
        return r;
    }
    for (int j = 0; j < 3; j++) v->org[j] = taken[j];
    // The projections must be those of the chosen point, so that the curves end at the new
    // position.
    const int r = trim_all(*at);
    raise_vertex_tol(entries, vertex_id, e_taken);
    return r;
}
