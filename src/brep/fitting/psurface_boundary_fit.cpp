// Boundary fit of a psurface side onto a neighbouring surface.
#include "brep/fitting/psurface_boundary_fit.h"

#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/massage_fit.h"
#include "brep/fitting/psurface_net_edits.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fits one boundary row of a psurface to a neighbouring surface and then rebuilds the edge curve
// from the result. The side's old iso curve, cut to the piece between the edge's vertices, serves
// as the target and carries the neighbour's id. Knots are added near the ends of that piece, the
// row is copied out, shifted and pinned, and the massage fit writes it back. A new iso curve then
// takes the place of the edge's curve. Since several steps can replace the psurface record, it is
// fetched again or its pointer updated after them.
psurface* pbf_psurface(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != GCO_PSURFACE) return nullptr;
    return (psurface*)gco[id].data;
}

int pbf_corner_code(const vertex_data* vertices, int index, int surf)
{
    // Code 0 covers both a missing vertex and a surface the vertex does not list, and the fit then
    // pins no corner.
    if (index < 0) return 0;
    for (int i = 0; i < vertices[index].nsurf; i++)
        if (vertices[index].surf_ids[i] == surf) return vertices[index].surf_codes[i];
    return 0;
}

pcurve* pbf_iso(const psurface* s, int form)
{
    pcurve* iso = nullptr;
    // Forms 1 and 3 are the first column and the first row, forms 2 and 4 the last ones. The
    // caller owns the returned curve.
    const double value = form == 1 || form == 3 ? 0.0 : 1.0;
    if (get_psurface_iso_curve(s, form <= 2 ? 1 : 2, value, 1, &iso) != 0) return nullptr;
    return iso;
}

// Unwraps the two parameters on a closed curve of range [s, e] so that the piece between them
// runs the way the old curve does (k its direction against the curve's, compared with limit).
void pbf_unwrap(double k, double limit, bool one_vertex, const double* range, double* t1, double* t2)
{
    const double s = range[0], e = range[1], p = e - s;
    // With the range 0 to 10, parameters 9 and 1 become 9 and 11, a piece across the seam.
    // Parameters 10 and 3 become 0 and 3, because a start on the seam may just as well be the low
    // end.
    if (k > limit && *t1 > *t2) {
        if (*t2 + p > e + .01 * p && *t1 - p > s - .01 * p) *t1 -= p;
        else *t2 += p;
    } else if (k < -limit && *t2 > *t1) {
        if (*t1 + p > e + .01 * p && *t2 - p > s - .01 * p) *t2 -= p;
        else *t1 += p;
    } else if (one_vertex) {
        *t2 += k > limit ? p : -p;
    }
}

// Direction of the old edge curve at p against the iso curve's at parameter t.
double pbf_direction(gco_data* gco, int curve, pcurve* iso, const double* p, double t)
{
    double old_t[3], d[6];
    int hint = 0;
    // A failure gives 0, which reads as no known direction: with two distinct vertices, pbf_unwrap
    // then leaves the parameters alone.
    if (curve_tangent_near(gco, curve, p, old_t) != 0) return 0.0;
    if (eval_pcurve_derivs_at_params(iso, 1, &t, 0, &hint, 0, d) != 0) return 0.0;
    return dot3(old_t, d + 3);
}

} // namespace

int fit_psurf_boundary_to_surface(gco_data* gco, double tol, int psurf_id, int form, int other, edge_data ed,
                                  vertex_data* vertices, int pass)
{
    psurface* s = pbf_psurface(gco, psurf_id);
    const edge* er = gco && ed.edge_id >= 0 && gco[ed.edge_id].header && gco[ed.edge_id].header->type == GCO_EDGE
                         ? (const edge*)gco[ed.edge_id].data
                         : nullptr;
    if (!s || !er || form < 1 || form > 4) return -1;
    vertex* vr[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        const int id = er->vertid[k];
        if (id >= 0 && gco[id].header && gco[id].header->type == GCO_VERTEX) vr[k] = (vertex*)gco[id].data;
    }
    if (!vr[0] || !vr[1]) return -1;
    double v[2][3];
    bool corner[2];
    int nsurf[2];
    for (int k = 0; k < 2; k++) {
        copy3(vr[k]->org, v[k]);
        const int code = pbf_corner_code(vertices, ed.vert_index[k], psurf_id);
        // Codes 1 to 4 mean that the vertex sits at a corner of this psurface, where the row's end
        // point gets pinned to it.
        corner[k] = code >= 1 && code <= 4;
        nsurf[k] = ed.vert_index[k] >= 0 ? vertices[ed.vert_index[k]].nsurf : 0;
    }
    const bool column = form <= 2;
    const int dir = column ? 2 : 1;
    const int degree0 = column ? s->degree_v : s->degree_u;
    // Raising the degree changes the control point and knot counts, so it comes before the iso
    // curve is taken and the arrays are read.
    if (degree0 < 3 && elevate_psurface_degree(s, dir, 3 - degree0) != 0) {
        if (fix_solid_trace) print_info_msg("Cannot increase degree of solid %d from %d", psurf_id, degree0);
        return -1;
    }
    pcurve* iso = pbf_iso(s, form);
    if (!iso) return -1;
    double foot[3], t[2] = {0, 0}, dist = 0;
    for (int k = 0; k < 2; k++)
        if (invert_point_on_curve_tol(iso, GCO_PCURVE, v[k], .01 * tol, foot, &t[k], &dist) != 0) {
            free_pcurve(&iso);
            return -1;
        }
    int closed = 0;
    double range[2] = {0, 0};
    get_pcurve_closed_condition(iso, &closed, range);
    const bool one_vertex = er->vertid[0] == er->vertid[1];
    if (closed) pbf_unwrap(pbf_direction(gco, er->curvid, iso, v[0], t[0]), 0.0, one_vertex, range, &t[0], &t[1]);
    // The edge runs against the side's parameter when its first vertex has the larger value. The
    // trimmed iso is then reversed to run from the first vertex to the second, while the row keeps
    // its own order.
    const bool reversed = t[0] > t[1];
    const double tlo = std::min(t[0], t[1]), thi = std::max(t[0], t[1]);
    iso->extents[0] = tlo;
    iso->extents[1] = thi;
    iso->trim = 1;
    const int trimmed = trim_pcurve_to_range(&iso);
    if (trimmed == 0 && reversed) reverse_pcurve(&iso);
    // Local refinement of the side near the edge's ends.
    {
        const int n = column ? s->nrows : s->ncols, d = column ? s->degree_v : s->degree_u;
        const double* k = column ? s->vknots : s->uknots;
        std::vector<double> add;
        if (k) {
            // The stored array holds n + d - 1 knots, so the last one is at n + d - 2 and the
            // interior ones run from d to n - 2.
            const double first = k[0], last = k[n + d - 2], r = last - first;
            auto near_count = [&](double at) {
                int c = 0;
                for (int i = d; i <= n - 2; i++)
                    if (std::fabs(k[i] - at) < .025 * r) c++;
                return c;
            };
            // Knots near the end of the piece keep later point moves from spreading along the rest
            // of the side. For degree 3, r = 1 and tlo = .3 with no knot close by, .3, .299 and
            // .298 are added. Knots already within 2.5 % of the range reduce that number, and an
            // end within 5 % of the side's own end gets none.
            if (tlo > first + .05 * r) {
                const int m = std::min(d - near_count(tlo), 3);
                for (int i = 0; i < m; i++) add.push_back(tlo - .001 * r * i);
            }
            if (thi < last - .05 * r) {
                const int m = std::min(d - near_count(thi), 3);
                for (int i = 0; i < m; i++) add.push_back(thi + .001 * r * i);
            }
        }
        if (!add.empty()) {
            std::sort(add.begin(), add.end());
            std::vector<int> mults(add.size(), 1);
            psurface* p = s;
            const int r = column ? insert_psurface_v_knots(&p, add.data(), mults.data(), (int)add.size())
                                 : insert_psurface_u_knots(&p, add.data(), mults.data(), (int)add.size());
            // Insertion can hand back another record through p, so both the block entry and s have
            // to follow it. If it fails, the fit goes on with the unrefined side.
            if (r == 0) {
                gco[psurf_id].data = p;
                s = p;
            }
        }
    }
    if (trimmed != 0) {
        free_pcurve(&iso);
        return -1;
    }
    const int n = column ? s->nrows : s->ncols, d = column ? s->degree_v : s->degree_u;
    const double* k = column ? s->vknots : s->uknots;
    const int nk = n + d - 1;
    int i = 0;
    while (i < nk && !(tlo < k[i])) i++;
    // lo and the exclusive hi bound the control points that act on the piece, with some margin
    // above. For degree 3, 10 points and stored knots 0 0 0 1 2 3 4 5 6 7 7 7, the piece 2.5 to
    // 2.8 gives lo = 2 and hi = 8.
    int lo = i <= d ? 0 : i - d;
    int j = lo;
    while (j < nk && !(thi < k[j])) j++;
    int hi = (j >= nk || j > n - d - 1) ? n : std::min(n, j + d);
    // The blend below divides by the chord length between the first and last point of the window,
    // so it needs at least two points.
    if (hi < lo + 2) {
        if (n >= lo + 2) hi = lo + 2;
        else if (hi - 2 >= 0) lo = hi - 2;
    }
    // Vertex targets on the other surface.
    double offset[2][3] = {{0, 0, 0}, {0, 0, 0}};
    for (int q = 0; q < 2; q++) {
        double f[3], pt = 0, dd = 0, r[9], uv[2] = {0, 0};
        if (invert_point_on_curve_tol(iso, GCO_PCURVE, v[q], .01 * tol, f, &pt, &dd) != 0) continue;
        if (invert_point_on_gco_surface(f, gco, other, .01 * tol, 0, 0, r, uv) != 0) continue;
        // A vertex with just two surfaces may move, so its projection on the other surface becomes
        // the target. Any other vertex stays put, and its distance from that surface becomes a
        // shift for the row. A failed inversion leaves the vertex as it is with no shift.
        if (nsurf[q] == 2) copy3(r, v[q]);
        else subtract_points(v[q], r, offset[q]);
    }
    // The boundary row, absolute, with its chord lengths.
    const int line = form == 1 || form == 3 ? 0 : (column ? s->ncols - 1 : s->nrows - 1);
    std::vector<double> pts((size_t)n * 3), w((size_t)n), chord((size_t)n, 0.0);
    int rational = 0;
    for (int c = 0; c < n; c++) {
        const double* q = column ? s->rows[c][line] : s->rows[line][c];
        for (int m = 0; m < 3; m++) pts[3 * (size_t)c + m] = q[m] + s->origin[m];
        w[c] = q[3];
        // Equal weights cancel out, so the row counts as rational only when a weight differs from
        // the first one.
        if (std::fabs(w[c] - w[0]) > 1e-6) rational = 1;
        if (c > 0) chord[c] = chord[c - 1] + dist3(&pts[3 * (size_t)c], &pts[3 * (size_t)(c - 1)]);
    }
    if (hi - 1 < n && chord[hi - 1] > chord[lo]) {
        for (int c = lo; c < hi; c++) {
            // The shifts fade linearly with chord length: a quarter of the way along, a point
            // takes .75 of the start shift and .25 of the end shift. They belong to the edge's
            // vertices, so they swap places when the edge runs against the row.
            double f = (chord[c] - chord[lo]) / (chord[hi - 1] - chord[lo]), g = 1 - f;
            if (reversed) std::swap(f, g);
            for (int m = 0; m < 3; m++) pts[3 * (size_t)c + m] += g * offset[0][m] + f * offset[1][m];
        }
    }
    // Pinning follows the blend so that a corner lands exactly on its vertex target, whatever
    // shift it was given.
    if (corner[0]) copy3(v[0], &pts[reversed ? 3 * (size_t)(n - 1) : 0]);
    if (corner[1]) copy3(v[1], &pts[reversed ? 0 : 3 * (size_t)(n - 1)]);
    // This tag names the surface the target was projected onto, which turns the massage towards
    // that surface; the iso still sets the range.
    iso->proj_surf = (int16_t)other;
    iso->proj_mark = 1012;
    std::vector<double> knots(k, k + nk);
    const int fit = massage_psurf_boundary_to_curve(gco, s, form, iso, tol, n, d, knots.data(), pts.data(), w.data(),
                                                    rational, 1);
    if (fix_solid_trace)
        print_info_msg(fit == 0 ? "edge pspr surface %d form %d edge %d to surface %d ok"
                                : "edge pspr surface %d form %d edge %d to surface %d not ok",
                       psurf_id, form, ed.edge_id, other);
    free_pcurve(&iso);
    if (fit != 0) return fit;
    // The fit may have replaced the record, so the old pointer is not used again.
    s = pbf_psurface(gco, psurf_id);
    pcurve* fresh = s ? pbf_iso(s, form) : nullptr;
    if (!fresh) return 0;
    const int ctype = gco[er->curvid].header ? gco[er->curvid].header->type : 0;
    if (ctype != GCO_CONIC && ctype != GCO_STRING && ctype != GCO_PCURVE) {
        free_pcurve(&fresh);
        return -1;
    }
    // The direction has to be measured while the old edge curve is still in the block, since it
    // decides which way round a closed side the new piece runs.
    double old_dir = 0.0;
    {
        double ft[3], pt = 0, dd = 0;
        if (invert_point_on_curve_tol(fresh, GCO_PCURVE, v[0], .01 * tol, ft, &pt, &dd) == 0)
            old_dir = pbf_direction(gco, er->curvid, fresh, v[0], pt);
    }
    // The block holds the new curve from here on, so it is no longer freed here.
    replace_curve_record(&gco[er->curvid], GCO_PCURVE, fresh);
    bool unconverged = false;
    double nt[2] = {0, 0};
    for (int q = 0; q < 2; q++) {
        double f[3], dd = 0;
        if (invert_point_on_curve_tol(fresh, GCO_PCURVE, v[q], .01 * tol, f, &nt[q], &dd) != 0) continue;
        if (nsurf[q] == 2) copy3(f, vr[q]->org);
        // The distance is measured from the vertex target used for the fit, not from the vertex as
        // just moved.
        if (dd > tol) unconverged = true;
    }
    int fclosed = 0;
    double frange[2] = {0, 0};
    get_pcurve_closed_condition(fresh, &fclosed, frange);
    // With the limit .1, nearly perpendicular tangents do not reorder the parameters of two
    // distinct vertices.
    if (fclosed) pbf_unwrap(old_dir, .1, one_vertex, frange, &nt[0], &nt[1]);
    fresh->extents[0] = std::min(nt[0], nt[1]);
    fresh->extents[1] = std::max(nt[0], nt[1]);
    fresh->trim = 1;
    // Extents must ascend, so a backward edge is expressed by reversing the curve. The reversal
    // can change the pointer, hence the second store.
    if (nt[0] > nt[1]) {
        reverse_pcurve(&fresh);
        gco[er->curvid].data = fresh;
    }
    // Another pass starts from the side as just fitted and the vertices as just moved. After the
    // third pass the result is 0 even if a vertex is still farther away than tol.
    if (unconverged && pass < 2) return fit_psurf_boundary_to_surface(gco, tol, psurf_id, form, other, ed, vertices, pass + 1);
    return 0;
}
