// Face corners on surface breaks and edge curves rebuilt on the face's surface.
#include "brep/repair/face_edges_on_surface.h"

#include "brep/repair/degenerate_vertices.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/vertex_position_fix.h"
#include "brep/validate/closed_face_trims.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A corner's uv position this close to a break value is a candidate.
const double BREAK_UV_WINDOW = .01;
// Parameter fraction near a curve end within which a closed curve's parameter wraps.
const double BREAK_WRAP_FRACTION = .02;
// Duplicated end pole rows of a psurface within this many millimetres are removed.
const double DUPLICATE_ROW_TOL_MM = .001;

double corner_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Poles are stored relative to the curve's origin, so the origin has to be added before a pole is
// compared with a break value or with a pole of another curve.
double uv_at(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

bool between(double x, double a, double b, bool inclusive)
{
    const double lo = std::fmin(a, b), hi = std::fmax(a, b);
    return inclusive ? (x >= lo && x <= hi) : (x > lo && x < hi);
}

// The last break value b of one direction retained for the corner: near the corner's uv, on
// the right side of the legs, and with its surface point within tol of X.
bool corner_candidate(gco_data* entries, int surface, const double* breaks, int count, int k, const double* p,
                      const double* c, const double* m, const double* n, const double* X, double tol, double* out, int* err)
{
    bool found = false;
    for (int j = 0; j < count; ++j) {
        const double b = breaks[j];
        // A break counts as near if either leg's corner end is near it, as the incoming leg's end
        // p and the outgoing leg's start c can differ in uv.
        if (!(std::fabs(b - p[k]) < BREAK_UV_WINDOW || std::fabs(b - c[k]) < BREAK_UV_WINDOW)) continue;
        // m and n lie half a pole step inside the two legs. The strict m to n test catches a
        // corner that stops short of the break: with m = .48, p = c = .495, n = .51 and b = .5
        // only that test holds. With n = .47 the legs turn back before the break and it is
        // dropped.
        if (!(between(b, m[k], c[k], true) || between(b, m[k], p[k], true) || between(b, m[k], n[k], false))) continue;
        double uv[2] = {p[0], p[1]};
        uv[k] = b;
        double q[3];
        // The false returned here looks like "no break found", so the caller has to look at *err
        // before it uses the result.
        if (eval_gco_surface_points(entries, surface, 1, uv, q) != 0) {
            *err = 1;
            return false;
        }
        // Nearness in uv says nothing about length in the model, so the break point is also
        // measured against the edge curve's end.
        if (corner_distance(q, X) < tol) {
            *out = b;
            found = true;
        }
    }
    return found;
}

// Trims a pcurve edge curve so that its corner end (end 1 or start 0) lies at the foot of S,
// with closed curves wrapped by a period, then moves that end onto S. 0, or -1.
int move_curve_corner(gco_data* entries, int curve_id, const double* S, int end, bool closed_by_ends)
{
    // Other curve types skip the trimming and only have their end point set. The same happens to a
    // pcurve when the inversion fails.
    if (entity_type(entries, curve_id) == GCO_PCURVE) {
        double foot[3], q = 0, dist = 0;
        if (invert_point_on_gco_curve(entries, curve_id, S, foot, &q, &dist) == 0) {
            pcurve* c = (pcurve*)entries[curve_id].data;
            double s0, s1;
            get_pcurve_extents(c, &s0, &s1);
            const double r = s1 - s0;
            int closed = 0;
            double range[2];
            auto closed_by_condition = [&]() {
                return get_curve_closed_condition(&entries[curve_id], &closed, range) == 0 && closed;
            };
            if (end == 1) {
                // On a closed curve the foot can be reported at the wrong end of the range. With
                // range 0 to 1, end 1 and q = .001, the trim would keep only 0 to .001; adding the
                // period gives 1.001 and keeps the full turn.
                if (closed_by_ends && std::fabs(q - s0) < std::fabs(q - s1)) q += r;
                else if (!closed_by_ends && std::fabs(q - s0) < BREAK_WRAP_FRACTION * r && closed_by_condition()) q += r;
                c->trim = 1;
                c->extents[0] = s0;
                c->extents[1] = q;
            } else {
                if (closed_by_ends && std::fabs(q - s1) < std::fabs(q - s0)) q -= r;
                else if (!closed_by_ends && std::fabs(q - s1) < BREAK_WRAP_FRACTION * r && closed_by_condition()) q -= r;
                c->trim = 1;
                c->extents[0] = q;
                c->extents[1] = s1;
            }
            pcurve* cut = c;
            // An empty or backward range is not trimmed. The trim takes the address of cut and may
            // leave another curve there, so the entry is given that pointer afterwards.
            if (c->extents[1] > c->extents[0] && trim_pcurve_to_range(&cut) == 0) entries[curve_id].data = cut;
        }
    }
    // The trim only brings the end to the nearest point of the curve, so the end still has to be
    // set to S itself. Only this step decides the return value.
    return set_gco_curve_end_point(entries, curve_id, S, end);
}

}  // namespace

// Works corner by corner: the uv ends of use i - 1 and use i are compared with the breaks in u and
// in v, the surface is evaluated at the corrected uv, and that point S becomes the start of curve
// i and the end of the curve before it, both taken along the loop.
int check_face_vertices_at_surface_knots(gco_data* entries, int face_id, double tol)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    face* f = (face*)entries[face_id].data;
    if (face_use_count(f) > 0 && (!f->curvelist || !f->curvelist[0])) make_face_simple_curvelist(entries, face_id);
    // On success the two break arrays belong to this function, so each later exit has to free
    // them.
    surface_knot_breaks br{};
    if (get_surface_c0_knots(entries, f->surfid, &br) != 0) return -1;
    if (br.nu == 0 && br.nv == 0) {
        std::free(br.ubreaks);
        std::free(br.vbreaks);
        return 0;
    }
    int result = 0, err = 0;
    int first = 0;
    // Errors inside leave the use loop by break, and the test on result then ends the loop over
    // domains, so the frees at the bottom are still reached.
    for (int d = 0; d < f->ndom && result == 0; first += f->nedges[d], ++d) {
        const int n = f->nedges[d];
        for (int i = first; i < first + n; ++i) {
            // The first use of a loop follows its last one: with first = 4 and n = 3, use 4 is
            // paired with use 6.
            const int pu = i == first ? first + n - 1 : i - 1;
            const pcurve* cp = f->curvelist[pu];
            const pcurve* ci = f->curvelist[i];
            const int e = f->edgeptr[i];
            // Each leg needs two poles for its midpoint, and an id of 0 or less has no edge record
            // to read.
            if (!cp || !ci || e <= 0 || cp->npoints < 2 || ci->npoints < 2) continue;
            const int lp = cp->npoints - 1;
            const double P[2] = {uv_at(cp, lp, 0), uv_at(cp, lp, 1)};
            const double M[2] = {0.5 * (uv_at(cp, lp, 0) + uv_at(cp, lp - 1, 0)), 0.5 * (uv_at(cp, lp, 1) + uv_at(cp, lp - 1, 1))};
            const double C[2] = {uv_at(ci, 0, 0), uv_at(ci, 0, 1)};
            const double N[2] = {0.5 * (uv_at(ci, 0, 0) + uv_at(ci, 1, 0)), 0.5 * (uv_at(ci, 0, 1) + uv_at(ci, 1, 1))};
            const edge* ed = (const edge*)entries[e].data;
            double ends[6];
            if (get_gco_curve_end_points(entries, ed->curvid, ends) != 0) {
                result = -1;
                break;
            }
            const bool reversed = f->direction[i] < 1;
            // X is where the loop enters this edge. A use with direction below 1 runs against its
            // curve, so it enters at the curve's end point.
            const double* X = reversed ? ends + 3 : ends;
            const bool closed = corner_distance(ends, ends + 3) < tol;
            double bu = P[0], bv = P[1];
            // The break arrays are read up to index nu and nv, so each holds one value more than
            // its count. A direction without a candidate keeps the uv of P.
            bool has_u = br.nu > 0 && corner_candidate(entries, f->surfid, br.ubreaks, br.nu + 1, 0, P, C, M, N, X, tol, &bu, &err);
            bool has_v = br.nv > 0 && corner_candidate(entries, f->surfid, br.vbreaks, br.nv + 1, 1, P, C, M, N, X, tol, &bv, &err);
            if (err) {
                result = -1;
                break;
            }
            if (!has_u && !has_v) continue;
            // With a hit in both directions the corner goes to the crossing of the two break
            // lines; with one hit it slides along the other direction only.
            const double uv[2] = {has_u ? bu : P[0], has_v ? bv : P[1]};
            double S[3];
            if (eval_gco_surface_points(entries, f->surfid, 1, uv, S) != 0) {
                result = -1;
                break;
            }
            const double dist = corner_distance(S, X);
            // Moves below tol * 1e-10 are skipped as noise. A failed move counts as an error only
            // if the corner was off by more than 1e-8; the remaining corners are still handled.
            if (dist > tol * 1e-10 && move_curve_corner(entries, ed->curvid, S, reversed ? 1 : 0, closed) != 0 && dist > 1e-8)
                result = -1;
            const int pe = f->edgeptr[pu];
            if (pe > 0 && entity_type(entries, pe) == GCO_EDGE) {
                const edge* ped = (const edge*)entries[pe].data;
                double pends[6];
                // Read after the first move, because in a loop of one closed edge both legs are
                // the same curve and its start has just changed.
                if (get_gco_curve_end_points(entries, ped->curvid, pends) != 0) {
                    result = -1;
                    break;
                }
                const bool preversed = f->direction[pu] < 1;
                const double* Y = preversed ? pends : pends + 3;
                const double dp = corner_distance(S, Y);
                const bool pclosed = corner_distance(pends, pends + 3) < tol;
                // The neighbour is moved only if its end is already within tol of S, so a curve
                // that ends elsewhere is not dragged to the corner.
                if (dp > tol * 1e-10 && dp < tol &&
                    move_curve_corner(entries, ped->curvid, S, preversed ? 0 : 1, pclosed) != 0 && dp > 1e-8)
                    result = -1;
            }
        }
    }
    std::free(br.ubreaks);
    std::free(br.vbreaks);
    return result;
}

// The uv curves are settled first (built, gaps closed, surface trimmed), since each new edge curve
// is derived from them. Then, loop by loop, the curves are replaced and the vertices refitted.
int rebuild_face_edges_on_surface(gco_data* entries, int face_id, double tol)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    if (make_face_curvelist_tol(entries, face_id, tol, 0) != 0) return -1;
    close_face_loop_uv_gaps(entries, face_id);
    trim_closed_face_surface(entries, face_id);
    face* f = (face*)entries[face_id].data;
    const int sid = f->surfid;
    // The limit is converted from millimetres to model units: with units_factor 25.4 it becomes
    // about 3.94e-5. A factor that is not positive leaves .001 as it is.
    if (entity_type(entries, sid) == GCO_PSURFACE)
        remove_duplicate_end_pole_rows((psurface*)entries[sid].data, units_factor > 0 ? DUPLICATE_ROW_TOL_MM / units_factor : DUPLICATE_ROW_TOL_MM);
    const bool on_plane = entity_type(entries, sid) == GCO_PLANE;
    int first = 0;
    for (int d = 0; d < f->ndom; first += f->nedges[d], ++d) {
        const int n = f->nedges[d];
        for (int u = first; u < first + n; ++u) {
            const int e = f->edgeptr[u];
            pcurve* uv = f->curvelist[u];
            if (e <= 0 || !uv || entity_type(entries, e) != GCO_EDGE) continue;
            const int cid = ((const edge*)entries[e].data)->curvid;
            if (cid <= 0 || !entries[cid].header) continue;
            void* made = nullptr;
            int made_type = 0;
            if (on_plane) {
                pcurve* out = nullptr;
                map_uv_pcurve_onto_plane(uv, (const plane*)entries[sid].data, &out);
                made = out;
                made_type = GCO_PCURVE;
            } else if (iso_uv_curve_on_surface(entries, sid, uv, &made, &made_type) == 0 && made) {
                // The surface's iso curve.
            } else {
                // Cleared so that nothing left by the iso attempt is taken for a result if the fit
                // fails as well.
                made = nullptr;
                pcurve* out = nullptr;
                if (make_edge_curve_from_uv_curve(uv, &entries[sid], tol, &out) == 0 && out) {
                    made = out;
                    made_type = GCO_PCURVE;
                } else if (progress_stream) {
                    std::fputs("Error in creation of curve on surface\n", progress_stream);
                }
            }
            // Without a new curve the edge keeps its old one and the loop goes on.
            if (!made) continue;
            // The old data goes only once its replacement exists. The entry id stays the same, so
            // the edge's curvid remains valid, and the header type has to change together with the
            // data it describes.
            free_entity_data(entries, cid);
            entries[cid].data = made;
            entries[cid].header->type = (int8_t)made_type;
            // The uv curve runs along the loop, while the edge's curve has to run from vertid[0]
            // to vertid[1], so a backward use is turned round.
            if (f->direction[u] < 0) reverse_gco_curve(&entries[cid]);
        }
        // A second pass, because a vertex is fitted from the edges that meet there and the loop's
        // curves all have to be in place first. The start vertex of each use covers the loop's
        // corners; a failed refit is written out but does not change the result.
        for (int u = first; u < first + n; ++u) {
            const int e = f->edgeptr[u];
            if (e <= 0 || entity_type(entries, e) != GCO_EDGE) continue;
            const edge* ed = (const edge*)entries[e].data;
            const int v = f->direction[u] < 1 ? ed->vertid[1] : ed->vertid[0];
            if (fix_vertex_position_from_edges(entries, v, tol) != 0 && progress_stream)
                std::fputs("Error in refix of vertex point\n", progress_stream);
        }
    }
    return 0;
}
