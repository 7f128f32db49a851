/*
 * Computes the sample points of edges: how many segments a curve needs, the points in space, and
 * their (u, v) on the faces at both sides. Segment counts for pcurves come from a cumulative
 * distribution along the curve, raised where a face bulges away from a chord. An edge gets its
 * curve points first, then its end vertices, then its uv, and the later steps read what the
 * earlier ones left in the record. Interior points are appended to the shared store, while end
 * points take the ids of the vertices, so edges that meet at a vertex share its point.
 */
#include "facets/edge_points.h"
#include "facets/facet_helpers.h"

#include "facets/facet_work_records.h"
#include "facets/plane_vertex_fixes.h"
#include "geom/eval/base/facet_spans.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

namespace {


double dist2(const double* a, const double* b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The face of side k and its uv curve at the edge's position, or null.
const face* side_face(gco_data* entries, const ogl_edge_record* r, int k)
{
    int f = r->face_id[k];
    return facet_entry_is(entries, f, GCO_FACE) ? static_cast<const face*>(entries[f].data) : nullptr;
}


// Null stands for a missing face, a face without uv curves or a position outside its edge list, so
// callers have to test for it.
const pcurve* side_uv_curve(gco_data* entries, const ogl_edge_record* r, int k)
{
    const face* f = side_face(entries, r, k);
    int pos = r->face_pos[k];
    if (!f || !f->curvelist || pos < 0 || pos >= face_entry_count(f)) return nullptr;
    return f->curvelist[pos];
}

// (u, v) of a uv curve at count parameters (flag as eval_pcurve); the origin is added for the
// forms whose evaluator leaves it out.
int eval_uv_points(const pcurve* c, int count, const double* params, int flag, double* uv)
{
    std::vector<double> xyz(3 * count);
    if (eval_pcurve(c, count, params, flag, xyz.data()) != 0) return -1;
    double ou = c->form == 'n' ? 0.0 : c->origin[0], ov = c->form == 'n' ? 0.0 : c->origin[1];
    for (int i = 0; i < count; ++i) {
        uv[2 * i] = xyz[3 * i] + ou;
        uv[2 * i + 1] = xyz[3 * i + 1] + ov;
    }
    return 0;
}



// Parameter at which the cumulative count reaches q (linear between samples).
double param_at_count(const pcurve_distribution& d, double q)
{
    // The samples run from index 0 to c. With counts 0, 2, 6 at parameters 0, 1, 2 and q = 3, the
    // second interval gives w = 0.25 and the parameter 1.25. A q beyond the last count gives the
    // last parameter.
    for (int j = 1; j <= d.c; ++j) {
        if (d.n[j] >= q) {
            double span = d.n[j] - d.n[j - 1];
            double w = span > 0 ? (q - d.n[j - 1]) / span : 1.0;
            return d.t[j - 1] + w * (d.t[j] - d.t[j - 1]);
        }
    }
    return d.t[d.c];
}

// True when side 1 is a face whose entry at the edge's position is an edge on this curve.
bool side_one_holds_curve(gco_data* entries, const ogl_edge_record* r)
{
    const face* f = side_face(entries, r, 0);
    int pos = r->face_pos[0];
    if (!f || pos < 0 || pos >= face_entry_count(f)) return false;
    int e = f->edgeptr[pos];
    return facet_entry_is(entries, e, GCO_EDGE) && static_cast<const edge*>(entries[e].data)->curvid == r->curve_id;
}

// Raises the distribution where a face of the edge bulges more than x from a chord longer
// than 10 x. 0, or -1 (the additions made so far stay).
int refine_edge_distribution_on_surface(gco_data* entries, const ogl_edge_record* r, double x,
                                        pcurve_distribution* d)
{
    if (!facet_entry_is(entries, r->curve_id, GCO_PCURVE) || !side_one_holds_curve(entries, r)) return -1;
    const pcurve* curve = static_cast<const pcurve*>(entries[r->curve_id].data);
    int nfaces = r->face_id[1] >= 0 ? 2 : 1;
    const pcurve* uvc[2] = {side_uv_curve(entries, r, 0), nfaces > 1 ? side_uv_curve(entries, r, 1) : nullptr};
    // When the faces have their uv curves, points are taken through those curves from the first
    // face's surface, and their uv is known at once. Otherwise they come from the space curve and
    // uv is found by inversion.
    bool uv_mode = uvc[0] && (nfaces == 1 || uvc[1]);
    int surf[2] = {-1, -1};
    for (int k = 0; k < nfaces; ++k) {
        const face* f = side_face(entries, r, k);
        if (!f) return -1;
        surf[k] = f->surfid;
    }
    double te0, te1;
    get_pcurve_extents(curve, &te0, &te1);
    // Point of the curve at parameter t, with its uv on each face in uv mode.
    auto point_at = [&](double t, double* p, double (*uv)[2]) -> int {
        if (!uv_mode) return eval_pcurve(curve, 1, &t, 0, p);
        double s = te1 != te0 ? (t - te0) / (te1 - te0) : 0.0;
        for (int k = 0; k < nfaces; ++k)
            if (eval_uv_points(uvc[k], 1, &s, 1, uv[k]) != 0) return -1;
        return eval_gco_surface_points(entries, surf[0], 1, uv[0], p);
    };
    // Taking off 0.01 keeps a count just above a whole number from costing another segment: 4.005
    // gives 4, while 4.02 gives 5.
    int N = static_cast<int>(std::ceil(d->n[d->c] - 0.01));
    double prev[3], prev_uv[2][2] = {{0, 0}, {0, 0}};
    bool prev_inverted[2] = {false, false};
    if (point_at(d->t[0], prev, prev_uv) != 0) return -1;
    double q = 1.0;
    while (q <= N) {
        // The last step takes the end parameter itself instead of an interpolated one, so the walk
        // finishes exactly at the end of the curve.
        double t = q >= N ? d->t[d->c] : param_at_count(*d, q);
        double p[3], uv[2][2] = {{0, 0}, {0, 0}};
        if (point_at(t, p, uv) != 0) return -1;
        double G = dist2(prev, p);
        int D = 0;
        if (G > 100 * x * x) {
            for (int k = 0; k < nfaces; ++k) {
                double a[2], b[2], foot[9];   // an inversion gives the point and both derivatives
                if (uv_mode) {
                    a[0] = prev_uv[k][0];
                    a[1] = prev_uv[k][1];
                    b[0] = uv[k][0];
                    b[1] = uv[k][1];
                } else {
                    if (!prev_inverted[k] &&
                        invert_point_on_gco_surface(prev, entries, surf[k], 0.01 * x, 0, 0, foot, prev_uv[k]) != 0)
                        return -1;
                    if (invert_point_on_gco_surface(p, entries, surf[k], 0.01 * x, 0, 0, foot, uv[k]) != 0) return -1;
                    prev_inverted[k] = true;
                    a[0] = prev_uv[k][0];
                    a[1] = prev_uv[k][1];
                    b[0] = uv[k][0];
                    b[1] = uv[k][1];
                }
                double mid[2] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])}, m[3];
                if (eval_gco_surface_points(entries, surf[k], 1, mid, m) != 0) return -1;
                double f3[3], h, M;
                project_point_to_line(prev, p, m, 3, f3, &h, &M);
                if (M > x) {
                    // The height of a shallow arc falls with the square of the number of segments.
                    // With x = 0.01 and M = 0.1, e is 3, so one segment becomes four and the
                    // height drops to about 0.1 / 16. The cap ties the addition to the chord's
                    // length: a chord of 0.25 allows 2 more.
                    int e = static_cast<int>(std::floor(std::sqrt(M / x)));
                    int cap = static_cast<int>(std::floor(0.1 * std::sqrt(G) / x));
                    if (cap < e) e = cap;
                    if (e > D) D = e;
                }
            }
        }
        if (D >= 1) {
            // Finds the interval that holds t. Samples beyond it gain the full D and earlier ones
            // a share by parameter, so the counts keep their order. With parameters 0, 1, 2, 3, t
            // = 2 and D = 2, sample 1 gains 1 and samples 2 and 3 gain 2.
            int j = 0;
            while (j + 1 < d->c && !(d->t[j] < t && t <= d->t[j + 1])) ++j;
            for (int i = 1; i <= d->c; ++i) {
                if (i <= j)
                    d->n[i] += D * (d->t[i] - d->t[0]) / (d->t[j + 1] - d->t[0]);
                else
                    d->n[i] += D;
            }
            // The end and the current position move by the same D, so the walk goes on beyond t
            // and does not return to the stretch just refined.
            N += D;
            q += D;
        }
        for (int k = 0; k < 3; ++k) prev[k] = p[k];
        for (int k = 0; k < 2; ++k) {
            prev_uv[k][0] = uv[k][0];
            prev_uv[k][1] = uv[k][1];
        }
        q += 1.0;
    }
    return 0;
}

// n + 1 points of a pcurve edge spread by its (refined) distribution, parameters
// normalised to [0, 1].
int calc_pcurve_edge_points(gco_data* entries, const ogl_edge_record* r, double x, int n,
                            double* points, double* params)
{
    void* curve = entries[r->curve_id].data;
    int type = entries[r->curve_id].header->type;
    if (type != GCO_PCURVE) return eval_curve_nseg_points(curve, type, n, points, params);
    const pcurve* p = static_cast<const pcurve*>(curve);
    pcurve_distribution d;
    if (make_pcurve_distribution(p, &d) != 0) return -1;
    // The result is not tested because a refinement that stops early still leaves a distribution
    // to spread the points by.
    refine_edge_distribution_on_surface(entries, r, x, &d);
    rescale_spans_to_integer_steps(d.c / 4, n, d.n.data(), d.t.data(), p->degree, d.flags.data(), 2);
    resample_linear_at_integers(d.c, d.n.data(), d.t.data(), n, params);
    if (eval_pcurve(p, n + 1, params, 0, points) != 0) return -1;
    double t0 = params[0], tn = params[n];
    // Normalised after the evaluation, which needs the parameters in the curve's own range.
    for (int i = 0; i <= n; ++i) params[i] = tn != t0 ? (params[i] - t0) / (tn - t0) : 0.0;
    return 0;
}

// Samples the edge's curve in n segments; K and Q need room for n + 1 entries. With n = 4, points
// 1 to 3 go into the store and npoints becomes 5. The end ids are left to
// assign_edge_end_vertices, which compares end_points with the vertices and so has to run
// afterwards.
int make_edge_curve_points(gco_data* entries, ogl_edge_record* r, int n, double* K, double* Q,
                           ogl_point_store* store)
{
    void* curve = entries[r->curve_id].data;
    int type = entries[r->curve_id].header ? entries[r->curve_id].header->type : 0;
    int rc = type == GCO_PCURVE ? calc_pcurve_edge_points(entries, r, facet_tol, n, Q, K)
                                : eval_curve_nseg_points(curve, type, n, Q, K);
    if (rc != 0) {
        print_error_msg("Error in calculating points on curve %s %d\n", system_label, entries[r->curve_id].he_id);
        return -1;
    }
    for (int k = 1; k < n; ++k) {
        // A store cut short by a reduced allocation grows here instead of being overrun.
        int id = append_store_point(store, Q + 3 * k);
        if (id < 0) return -1;
        r->point_ids[k] = id;
    }
    for (int k = 0; k <= n; ++k) r->params[k] = K[k];
    r->npoints = n + 1;
    for (int k = 0; k < 3; ++k) {
        r->end_points[k] = Q[k];
        r->end_points[3 + k] = Q[3 * n + k];
    }
    return 0;
}

// Loop positions before and after position p in the face's full edge list (cyclic).
void loop_neighbours(const face* f, int p, int* before, int* after)
{
    // Positions count through the loops one after another. With loops of 3 and 4 edges, position 3
    // opens the second loop, so before is 6 and after is 4.
    int start = 0;
    for (int l = 0; l < f->ndom; ++l) {
        int n = f->nedges[l];
        if (p >= start && p < start + n) {
            *before = start + (p - start + n - 1) % n;
            *after = start + (p - start + 1) % n;
            return;
        }
        start += n;
    }
    *before = *after = -1;
}

void assign_edge_end_vertices(gco_data* entries, ogl_edge_record* r, const ogl_edge_record* edges,
                              const ogl_vertex_record* vertices)
{
    const ogl_vertex_record& v0 = vertices[r->vertex[0]];
    const ogl_vertex_record& v1 = vertices[r->vertex[1]];
    double d1 = dist2(r->end_points, v0.position), d2 = dist2(r->end_points, v1.position);
    bool first_is_zero;
    // The distances are squared, so 1e-8 stands for a length of 1e-4, and the factor 0.8 for
    // lengths within about a tenth of each other. With d1 = 0.9 and d2 = 1, the nearer vertex does
    // not decide.
    bool close = (d1 < 1e-8 && d2 < 1e-8) || (d1 <= d2 && d1 > 0.8 * d2) || (d2 <= d1 && d2 > 0.8 * d1);
    if (close) {
        first_is_zero = false;
        const face* f = side_face(entries, r, 0);
        int before = -1, after = -1;
        if (f) loop_neighbours(f, r->face_pos[0], &before, &after);
        bool decided = false;
        // Near ties are settled by the loop on side 0: if another edge at v0 comes just before
        // this one, v0 is the start; if it comes just after, v1 is. With neither found, v1 stays
        // the start.
        for (int i = 0; i < v0.nedges && !decided && f; ++i) {
            int other = v0.edge_recs[i];
            if (other < 0 || &edges[other] == r) continue;
            for (int k = 0; k < 2 && !decided; ++k) {
                if (edges[other].face_id[k] != r->face_id[0]) continue;
                if (edges[other].face_pos[k] == before) {
                    first_is_zero = true;
                    decided = true;
                } else if (edges[other].face_pos[k] == after) {
                    first_is_zero = false;
                    decided = true;
                }
            }
        }
    } else {
        first_is_zero = d1 < d2;
    }
    const ogl_vertex_record& start = first_is_zero ? v0 : v1;
    const ogl_vertex_record& end = first_is_zero ? v1 : v0;
    r->point_ids[0] = start.id;
    r->point_ids[r->npoints - 1] = end.id;
    for (int k = 0; k < 2; ++k) {
        const face* f = side_face(entries, r, k);
        const pcurve* c = side_uv_curve(entries, r, k);
        if (!f || !c) continue;
        double a, b;
        get_pcurve_extents(c, &a, &b);
        // A reversed side gets its larger parameter first, and orient_ogl_block_edges reads a step
        // of -1 from that order.
        bool reversed = f->direction && f->direction[r->face_pos[k]] < 1;
        r->end_params[2 * k] = reversed ? b : a;
        r->end_params[2 * k + 1] = reversed ? a : b;
    }
}

// Moves the uv-curve parameters K of the interior points towards the curve points; true
// when any changed.
bool align_uv_params_to_curve_points(const ogl_edge_record* r, double* K, const double* Q,
                                     const ogl_point_store* store)
{
    int m = r->npoints;
    if (m <= 2) return false;
    double T = facet_tol;
    bool changed = false;
    // Q was evaluated at the old parameters, so a correction is measured from the neighbour's old
    // value, not from its corrected one.
    double previous_old = K[0];
    for (int j = 1; j <= m - 2; ++j) {
        double old = K[j];
        const double* C = store->points + 3 * r->point_ids[j];
        bool far = dist2(C, Q + 3 * j) > 4 * T * T;
        double foot[3], h, dist;
        project_point_to_line(Q + 3 * (j - 1), Q + 3 * j, C, 3, foot, &h, &dist);
        if (h < 1.001) {
            if (far || h < 0.8) {
                // h is the place of the curve point along the chord from Q[j - 1] to Q[j]. For h =
                // 0.5 the factor is 0.55, so a parameter of 0.4 after 0.2 becomes 0.31. The floor
                // of 0.1 keeps it off the neighbour's old value.
                double f = h < 0 ? 0.1 : (h <= 0.9 ? h * 0.9 + 0.1 : h);
                K[j] = previous_old + f * (K[j] - previous_old);
            }
        } else {
            double l;
            project_point_to_line(Q + 3 * j, Q + 3 * (j + 1), C, 3, foot, &l, &dist);
            if (l > 0 && (far || l > 0.2)) {
                // The curve point lies past Q[j], so the parameter moves on: l = 0.5 takes it 0.46
                // of the way to the next one, which still has its old value because j runs
                // upwards.
                double g = l < 0.1 ? l : (l < 0.99 ? 0.9 * l + 0.01 : 0.9);
                K[j] = K[j] + g * (K[j + 1] - K[j]);
            }
        }
        if (K[j] != old) changed = true;
        previous_old = old;
    }
    return changed;
}

}  // namespace

// Counts the segments of an edge whose curve must be a pcurve. Unless the face on side 0 holds
// that curve, the count comes from the curve alone. If the refinement fails, the count taken
// before it stands, even though the distribution may have been raised in part.
int calc_pcurve_edge_nsegs(gco_data* entries, const ogl_edge_record* r, double x)
{
    void* curve = entries[r->curve_id].data;
    if (!side_one_holds_curve(entries, r)) return calc_curve_nsegs(curve, GCO_PCURVE, x);
    pcurve_distribution d;
    if (make_pcurve_distribution(static_cast<const pcurve*>(curve), &d) != 0) return -1;
    int n = static_cast<int>(std::ceil(d.n[d.c] - 0.01));
    if (refine_edge_distribution_on_surface(entries, r, x, &d) == 0)
        n = static_cast<int>(std::ceil(d.n[d.c] - 0.01));
    return n;
}

// Fills the record's uv for the sides that have a face. K and Q are work space for npoints
// entries. The params, end_params and interior point ids have to be in the record already.
int calc_edge_curve_block_points(gco_data* entries, ogl_edge_record* r, double* K, double* Q,
                                 ogl_point_store* store)
{
    int m = r->npoints;
    std::vector<double> uv(2 * m);
    for (int k = 0; k < 2; ++k) {
        const face* f = side_face(entries, r, k);
        if (!f) continue;
        const pcurve* c = side_uv_curve(entries, r, k);
        double a = r->end_params[2 * k], b = r->end_params[2 * k + 1];
        double p0 = r->params[0], pl = r->params[m - 1];
        // Maps the record's parameters linearly onto the side's range, downwards on a reversed
        // side: with a = 2 and b = 0, a quarter of the way along gives 1.5.
        for (int j = 0; j < m; ++j) K[j] = a + (pl != p0 ? (r->params[j] - p0) / (pl - p0) : 0.0) * (b - a);
        // Repeats until no parameter moves. The uv kept are those of the last evaluation, so at
        // most two of the three alignments take effect.
        for (int pass = 0; pass < 3; ++pass) {
            if (!c || eval_uv_points(c, m, K, 0, uv.data()) != 0) {
                print_error_msg("Error in calculating edge uv points on edge curve block %d\n", r->face_pos[k]);
                return -1;
            }
            if (eval_gco_surface_points(entries, f->surfid, m, uv.data(), Q) != 0) {
                print_error_msg("Error in calculating surface points on surface %s %d\n", system_label,
                                entries[f->surfid].he_id);
                return -1;
            }
            if (!align_uv_params_to_curve_points(r, K, Q, store)) break;
        }
        if (facet_entry_is(entries, f->surfid, GCO_PLANE) && m > 2 &&
            fix_edge_points_to_plane(static_cast<const plane*>(entries[f->surfid].data), entries[f->surfid].he_id, r,
                                     store) != 0)
            return -1;
        for (int j = 0; j < 2 * m; ++j) r->uv[2 * m * k + j] = uv[j];
    }
    return 0;
}

// Vertices are fixed before their positions go into the store, and get their ids before the edges
// are handled, because the edge ends take those ids over. The first failure ends the work, with
// the earlier edges already done.
int make_ogl_edge_points(gco_data* entries, int s, int nedges, ogl_edge_record* edges, int nvertices,
                         ogl_vertex_record* vertices, ogl_point_store* store)
{
    if (fix_plane_vertices(entries, nvertices, vertices, edges) != 0) return -1;
    for (int i = 0; i < nvertices; ++i) {
        int id = append_store_point(store, vertices[i].position);
        if (id < 0) return -1;
        vertices[i].id = id;
    }
    // Reused from edge to edge, with room for s segments. s has to be at least 1, since n is
    // raised to 1 below and then needs two entries.
    std::vector<double> K(s + 1), Q(3 * (s + 1));
    for (int i = 0; i < nedges; ++i) {
        ogl_edge_record* r = &edges[i];
        // A target count replaces the record's own when it is set. With s = 10, a target of 25
        // gives 10 segments and a target of 6 gives 5.
        int a = r->target_npoints > 0 ? r->target_npoints : r->npoints;
        int n = s < a - 1 ? s : a - 1;
        if (n < 1) n = 1;
        if (make_edge_curve_points(entries, r, n, K.data(), Q.data(), store) != 0) {
            print_error_msg("Error in calculating points on edge curve %s %d\n", system_label,
                            entries[r->curve_id].he_id);
            return -1;
        }
        assign_edge_end_vertices(entries, r, edges, vertices);
        if (calc_edge_curve_block_points(entries, r, K.data(), Q.data(), store) != 0) return -1;
    }
    return 0;
}
