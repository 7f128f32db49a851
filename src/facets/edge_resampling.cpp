/*
 * Makes the sampling of a single edge denser and brings the data that depends on it back in step.
 * One path splits every interval evenly: it evaluates the curve at the new normalised parameters,
 * appends the new points to the store and has the uv points of both sides rebuilt. The other path
 * merges given native parameters into the existing samples and finds the interior uv points by
 * inverting the store points on each surface. Both set params, point_ids and npoints before the uv
 * step, which works from the record. Two of the entry points then give non-planar blocks beside
 * the edge a finer grid.
 */
#include "facets/edge_resampling.h"

#include "facets/edge_points.h"
#include "facets/facet_helpers.h"
#include "facets/facet_work_records.h"
#include "facets/plane_vertex_fixes.h"
#include "facets/surface_segments.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Gives the record room for n points (parameters, point ids, four uv values each), keeping
// the first `keep` parameters and ids. 0 or -1.
int resize_edge_arrays(ogl_edge_record* r, int n)
{
    // A count below one is a fault of the caller (and would be a huge size once unsigned).
    if (n < 1) return -1;
    const size_t count = static_cast<size_t>(n);
    // Each successful realloc is stored in the record at once, because the old pointer is no
    // longer valid. If a later one fails, the record still owns every array it points to.
    double* p = static_cast<double*>(std::realloc(r->params, sizeof(double) * count));
    if (!p) return -1;
    r->params = p;
    int32_t* ids = static_cast<int32_t*>(std::realloc(r->point_ids, sizeof(int32_t) * count));
    if (!ids) return -1;
    r->point_ids = ids;
    // uv holds 2 * n values for the first side and then 2 * n for the second, so a new n moves the
    // start of the second side (from index 6 to 10 when 3 points become 5). The callers therefore
    // fill uv again afterwards.
    double* uv = static_cast<double*>(std::realloc(r->uv, sizeof(double) * 4 * count));
    if (!uv) return -1;
    r->uv = uv;
    return 0;
}

// Replaces the edge's samples: normalised parameters `params`, with `old_index` giving the
// old point of each new one (-1 for a new point, evaluated and appended to the store).
int resample_edge(gco_data* entries, ogl_edge_record* r, const std::vector<double>& params,
                  const std::vector<int>& old_index, ogl_point_store* store, const char* failure)
{
    int n = static_cast<int>(params.size());
    std::vector<double> pts(3 * n);
    if (eval_gco_curve(entries, r->curve_id, n, params.data(), 1, pts.data()) != 0) {
        print_error_msg(failure, system_label, entries[r->curve_id].he_id);
        return -1;
    }
    int fresh = 0;
    for (int i : old_index) fresh += i < 0;
    if (grow_point_buffer(store, fresh) != 0) return -1;
    // The ids are gathered in a separate array because old ones shift to higher positions; writing
    // them straight into point_ids would overwrite ids still to be read.
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) {
        if (old_index[i] >= 0) {
            // An old sample keeps its store index, so other users of that point still meet the
            // edge there; the position just evaluated for it is ignored.
            ids[i] = r->point_ids[old_index[i]];
        } else {
            ids[i] = append_store_point(store, &pts[3 * i]);
            if (ids[i] < 0) return -1;
        }
    }
    if (resize_edge_arrays(r, n) != 0) return -1;
    std::memcpy(r->params, params.data(), sizeof(double) * n);
    std::memcpy(r->point_ids, ids.data(), sizeof(int) * n);
    r->npoints = r->target_npoints = n;
    std::vector<double> K(n), Q(3 * n);
    return calc_edge_curve_block_points(entries, r, K.data(), Q.data(), store);
}

// The block across the edge from `block`, which must be one of the edge's two. The result can be
// negative, and the callers skip it then.
int other_block(const ogl_edge_record& r, int block)
{
    return r.block[0] == block ? r.block[1] : r.block[0];
}

// Inserts a point at each of the fractions of every interval of the edge.
int subdivide_edge(gco_data* entries, ogl_edge_record* e, const std::vector<double>& fractions,
                   ogl_point_store* store, const char* failure)
{
    // The result has n + (n - 1) * fractions.size() samples. Parameters 0, 0.5, 1 with fractions
    // 0.25, 0.5, 0.75 give 0.125, 0.25, 0.375 inside the first interval and 9 samples in all. The
    // fractions must rise between 0 and 1 to keep the parameters in order.
    int n = e->npoints;
    std::vector<double> params;
    std::vector<int> old;
    for (int k = 0; k < n; ++k) {
        params.push_back(e->params[k]);
        old.push_back(k);
        if (k + 1 == n) break;
        for (double f : fractions) {
            params.push_back(e->params[k] + (e->params[k + 1] - e->params[k]) * f);
            old.push_back(-1);
        }
    }
    return resample_edge(entries, e, params, old, store, failure);
}

}  // namespace

void refine_surface_block_grid(ogl_surface_block* blocks, int i)
{
    ogl_surface_block& b = blocks[i];
    for (int dir = 0; dir < 2; ++dir) {
        int& n = dir == 0 ? b.nuvals : b.nvvals;
        double*& v = dir == 0 ? b.uvals : b.vvals;
        if (n <= 2) continue;
        // Three values 0, 1, 2 become nine in steps of 0.25. The loop writes the start and the
        // inner quarter points of each interval, so the last value has to be added after it.
        int m = 4 * (n - 1) + 1;
        double* out = static_cast<double*>(std::malloc(sizeof(double) * m));
        // Without memory this direction keeps its old grid and count, and the caller is not told.
        if (!out) continue;
        for (int k = 0; k + 1 < n; ++k)
            for (int q = 0; q < 4; ++q) out[4 * k + q] = v[k] + (v[k + 1] - v[k]) * q / 4.0;
        out[m - 1] = v[n - 1];
        std::free(v);
        v = out;
        n = m;
    }
}

int increase_edge_definition(gco_data* entries, int m, ogl_edge_record* edges, int r, ogl_point_store* store)
{
    std::vector<double> fractions;
    for (int q = 1; q <= m; ++q) fractions.push_back(q / (m + 1.0));
    return subdivide_edge(entries, &edges[r], fractions, store,
                          "  Failure to evaluate curve %s %d to increase edge definition\n");
}

int correct_overlapping_edge(gco_data* entries, ogl_surface_block* blocks, int block, ogl_edge_record* edges,
                             int r, ogl_point_store* store)
{
    ogl_edge_record* e = &edges[r];
    if (subdivide_edge(entries, e, {0.25, 0.5, 0.75}, store,
                       "  Failure to evaluate curve %s %d to correct overlapping edge\n") != 0)
        return -1;
    for (int target : {other_block(*e, block), block}) {
        if (target < 0 || blocks[target].surface_type == GCO_PLANE) continue;
        if (blocks[target].nuvals > 0)
            refine_surface_block_grid(blocks, target);
        else if (calc_face_surface_segments(entries, target, blocks, facet_tol / 16) != 0)
            return -1;
    }
    return 0;
}

int fix_curve_points_to_plane(gco_data* entries, ogl_edge_record* e, const double* ends, ogl_point_store* store)
{
    // The record must already have its new npoints, params and point_ids, and room for 4 * npoints
    // values in uv.
    int m = e->npoints;
    for (int k = 0; k < 2; ++k) {
        int f = e->face_id[k];
        if (f < 0 || !facet_entry_is(entries, f, GCO_FACE)) continue;
        const face* fc = static_cast<const face*>(entries[f].data);
        const pcurve* c = fc->curvelist ? fc->curvelist[e->face_pos[k]] : nullptr;
        double s = e->end_params[2 * k], t = e->end_params[2 * k + 1];
        double p0 = e->params[0], pl = e->params[m - 1];
        std::vector<double> K(m), xyz(3 * m);
        // Maps the edge parameters linearly onto this side's pcurve range: with s = 2, t = 4 the
        // parameters 0, 0.25, 1 give 2, 2.5, 4. A pcurve running the other way simply has t < s,
        // and an edge without parameter length gets s throughout.
        for (int j = 0; j < m; ++j) K[j] = s + (pl != p0 ? (e->params[j] - p0) / (pl - p0) : 0.0) * (t - s);
        if (!c || eval_pcurve(c, m, K.data(), 0, xyz.data()) != 0) {
            print_error_msg("Error in calculating edge uv points on edge curve block %d\n", e->face_pos[k]);
            return -1;
        }
        double* uv = e->uv + 2 * m * k;
        double ou = c->form == 'n' ? 0.0 : c->origin[0], ov = c->form == 'n' ? 0.0 : c->origin[1];
        for (int j = 1; j + 1 < m; ++j) {
            double guess[2] = {xyz[3 * j] + ou, xyz[3 * j + 1] + ov}, foot[9];  // point and both derivatives
            // guess enters as the starting uv from the pcurve and is read back as the result. The
            // inversion target is the store point, so the uv pair follows the 3-D sample and not
            // the pcurve.
            if (invert_point_on_gco_surface(store->points + 3 * e->point_ids[j], entries, fc->surfid, 1e-6, 1, 0, foot,
                                            guess) != 0) {
                print_error_msg("Error in evaluation of surface normal for added point");
                print_continue_msg(" on surface %s %d\n", system_label, entries[fc->surfid].he_id);
                return -1;
            }
            uv[2 * j] = guess[0];
            uv[2 * j + 1] = guess[1];
        }
        if (facet_entry_is(entries, fc->surfid, GCO_PLANE) && m > 2 &&
            fix_edge_points_to_plane(static_cast<const plane*>(entries[fc->surfid].data), entries[fc->surfid].he_id, e,
                                     store) != 0)
            return -1;
        // The end pairs come from the caller instead of an inversion, so the uv at the vertices
        // stays exactly as it was before the resampling.
        uv[0] = ends[4 * k];
        uv[1] = ends[4 * k + 1];
        uv[2 * m - 2] = ends[4 * k + 2];
        uv[2 * m - 1] = ends[4 * k + 3];
    }
    return 0;
}

int insert_edge_points(gco_data* entries, ogl_surface_block* blocks, int block, ogl_edge_record* edges, int r,
                       int k, const double* params, ogl_point_store* store)
{
    ogl_edge_record* e = &edges[r];
    if (grow_point_buffer(store, k) != 0) return -1;
    std::vector<double> pts(3 * (k > 0 ? k : 1));
    if (k > 0 && eval_gco_curve(entries, e->curve_id, k, params, 0, pts.data()) != 0) {
        print_error_msg("  Failure to evaluate curve %s %d to correct overlapping edge\n", system_label,
                        entries[e->curve_id].he_id);
        return -1;
    }
    double t0 = 0, t1 = 0;
    if (get_gco_curve_extents(entries, e->curve_id, &t0, &t1) != 0) {
        print_error_msg("  Failure to get curve %s %d extents\n", system_label, entries[e->curve_id].he_id);
        return -1;
    }
    // The extents are the divisor when native parameters are normalised below, hence the lower
    // limit on their length.
    if (t1 - t0 < 1e-6) {
        print_error_msg("  Degenerate curve %s %d extents\n", system_label, entries[e->curve_id].he_id);
        return -1;
    }
    int m = e->npoints;
    // The end pairs are saved before the arrays are resized, since their positions in uv depend on
    // the old point count.
    double ends[8];
    for (int side = 0; side < 2; ++side) {
        const double* uv = e->uv + 2 * m * side;
        ends[4 * side] = uv[0];
        ends[4 * side + 1] = uv[1];
        ends[4 * side + 2] = uv[2 * m - 2];
        ends[4 * side + 3] = uv[2 * m - 1];
    }
    std::vector<double> new_params{e->params[0]};
    std::vector<int> new_ids{e->point_ids[0]};
    int c = 0;
    // Merges two sorted lists. With extents 0 to 10, old parameters 0, 0.5, 1 and candidates 2,
    // 4.9999, 7, the values are 0.2, 0.49999, 0.7; the second is too close to 0.5 and is dropped,
    // leaving 0, 0.2, 0.5, 0.7, 1. Old samples are always kept, and candidates at or past the last
    // one are never reached.
    for (int j = 1; j < m; ++j) {
        double p_end = e->params[j];
        for (; c < k; ++c) {
            double w = (params[c] - t0) / (t1 - t0);
            if (!(w < p_end)) break;
            if (p_end - w > 1e-4 && w - new_params.back() > 1e-4) {
                new_params.push_back(w);
                new_ids.push_back(append_store_point(store, &pts[3 * c]));
            }
        }
        new_params.push_back(p_end);
        new_ids.push_back(e->point_ids[j]);
    }
    int n = static_cast<int>(new_params.size());
    if (resize_edge_arrays(e, n) != 0) return -1;
    std::memcpy(e->params, new_params.data(), sizeof(double) * n);
    std::memcpy(e->point_ids, new_ids.data(), sizeof(int) * n);
    e->npoints = e->target_npoints = n;
    if (fix_curve_points_to_plane(entries, e, ends, store) != 0) return -1;
    for (int target : {other_block(*e, block), block}) {
        // Unlike correct_overlapping_edge, this leaves an existing grid as it is.
        if (target < 0 || blocks[target].surface_type == GCO_PLANE || blocks[target].nuvals > 0) continue;
        if (calc_face_surface_segments(entries, target, blocks, facet_tol / 4) != 0) return -1;
    }
    return 0;
}
