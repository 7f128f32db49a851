/*
 * Judges an array of entity records as a closed boundary solid, and integrates volume and area
 * from the same records. The fault check walks from slot 0 to its faces, their loops and the
 * entries of each loop, noting in a map which faces use which edge. A second pass over the array's
 * edges reads that map, and the Euler count comes after it. The check returns at the first fault,
 * so later steps lean on ids and types tested earlier. The integration tests no ids or types
 * itself and expects an array that has passed the check.
 */
#include "solid_checks.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Folds three conditions into -1: an id out of range, a slot without header and a slot without
// data. A caller that gets the type it wants may therefore index the slot and cast its data at
// once.
int type_of(gco_data* items, int count, int id)
{
    if (id < 0 || id >= count || !items[id].header || !items[id].data) return -1;
    return items[id].header->type;
}

// Here t is a fraction of the curve's own parameter range, not a parameter: with extents 2 to 6, t
// = .25 evaluates at 3. The evaluator gets room for three values, of which the first two are u and
// v.
void uv_point(pcurve* c, double t, double* uv)
{
    double s, e;
    get_pcurve_extents(c, &s, &e);
    const double p = s + t * (e - s);
    double out[3];
    eval_pcurve(c, 1, &p, 0, out);
    uv[0] = out[0];
    uv[1] = out[1];
}

double dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Distance of p from the curve: the best of a dense sampling refined by golden sections.
double distance_to_curve(gco_data* items, int curve, const double* p)
{
    // The scan at 401 parameters picks the valley to refine. Golden sections alone find just a
    // local minimum, which on a curve that bends back may be the wrong one.
    const int n = 400;
    double best = 1e300;
    int k = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        double q[3];
        eval_gco_curve(items, curve, 1, &t, 1, q);
        const double d = dist(p, q);
        if (d < best) best = d, k = i;
    }
    // The bracket reaches one step to each side of the best sample and is clamped to the curve, so
    // k = 0 gives 0 to .0025.
    double a = std::max(0.0, double(k - 1) / n), b = std::min(1.0, double(k + 1) / n);
    // Each pass keeps about .618 of the bracket, so 100 passes shrink it by a factor near 1e-21,
    // down to rounding level.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int it = 0; it < 100; ++it) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        double qc[3], qd[3];
        eval_gco_curve(items, curve, 1, &c, 1, qc);
        eval_gco_curve(items, curve, 1, &d, 1, qd);
        if (dist(p, qc) < dist(p, qd))
            b = d;
        else
            a = c;
    }
    const double m = 0.5 * (a + b);
    double q[3];
    eval_gco_curve(items, curve, 1, &m, 1, q);
    // The sampled best still counts, because the refinement can end higher when the distance has
    // more than one dip inside the bracket.
    return std::min(best, dist(p, q));
}

}  // namespace

std::string closed_solid_fault(gco_data* items, int count, int genus, double size)
{
    std::ostringstream why;
    // Distances in model space are judged relative to the size: a size of 10 allows 1e-8.
    const double tol = 1e-9 * size;
    if (type_of(items, count, 0) != GCO_BREP_CLOSED) return "slot 0 is no solid";
    brep* b = static_cast<brep*>(items[0].data);
    // The face loop below reads nfaces[0] as the whole face list, which holds only with a single
    // shell.
    if (b->nshells != 1 || b->complet != 0) return "solid not one closed shell";
    std::map<int, std::vector<std::pair<int, int>>> uses;  // edge -> (face, sense)
    int nloops = 0;
    for (int k = 0; k < b->nfaces[0]; ++k) {
        const int fid = b->faceid[k];
        if (type_of(items, count, fid) != GCO_FACE) return "face id " + std::to_string(fid) + " is no face";
        face* f = static_cast<face*>(items[fid].data);
        const int st = type_of(items, count, f->surfid);
        if (st != GCO_PLANE && st != GCO_SREVOLUTION && st != GCO_PSURFACE && st != GCO_TCYLINDER)
            return "face " + std::to_string(fid) + " has no surface";
        if (f->solid != 0) return "face solid not slot 0";
        // Curves, edge ids and senses lie in flat arrays over all loops, and this is the index of
        // the current loop's first entry. With nedges {4, 1} the second loop starts at 4.
        int at = 0;
        nloops += f->ndom;
        for (int d = 0; d < f->ndom; ++d) {
            double area = 0.0;
            for (int j = 0; j < f->nedges[d]; ++j) {
                const int i = at + j;
                pcurve* c = f->curvelist[i];
                if (!c) return "missing uv curve";
                // The last entry is followed by the loop's first. In a loop of one entry the curve
                // follows itself, so it must close on its own.
                const int next = at + (j + 1) % f->nedges[d];
                double end[2], start[2];
                uv_point(c, 1.0, end);
                uv_point(f->curvelist[next], 0.0, start);
                // The parameter plane has its own scale, so this tolerance grows with the uv
                // values and not with the model size: an end at (3, 4) allows 6e-9.
                if (std::hypot(end[0] - start[0], end[1] - start[1]) > 1e-9 * (1 + std::hypot(end[0], end[1])))
                    return "loop not closed in uv on face " + std::to_string(fid);
                // Just the sign of the area is used, so 64 chords per curve are enough.
                const int m = 64;
                for (int s = 0; s < m; ++s) {
                    double p0[2], p1[2];
                    uv_point(c, double(s) / m, p0);
                    uv_point(c, double(s + 1) / m, p1);
                    // This is the shoelace sum without its factor of one half, so the total is
                    // twice the signed area.
                    area += p0[0] * p1[1] - p1[0] * p0[1];
                }
                const int e = f->edgeptr[i];
                if (e == 0) {
                    // Degenerate entry: its uv curve must map to one point.
                    double uv0[2], uv1[2], p0[3], p1[3];
                    uv_point(c, 0.0, uv0);
                    uv_point(c, 1.0, uv1);
                    eval_gco_surface_points(items, f->surfid, 1, uv0, p0);
                    eval_gco_surface_points(items, f->surfid, 1, uv1, p1);
                    if (dist(p0, p1) > tol) return "degenerate entry not collapsed";
                    // The entry has counted for loop closure and area, but it has no edge, so
                    // nothing goes into the map for it.
                    continue;
                }
                if (type_of(items, count, e) != GCO_EDGE) return "edge id " + std::to_string(e) + " is no edge";
                if (f->direction[i] != 1 && f->direction[i] != -1) return "bad sense";
                // The sense against the face's outward side: loops run counter-clockwise in (u, v)
                // whatever dirn, so dirn turns the sense when the face is reversed.
                uses[e].push_back({fid, f->direction[i] * f->dirn});
                edge* ed = static_cast<edge*>(items[e].data);
                // The uv curve mapped onto the surface follows the edge's curve in the sense.
                for (int s = 0; s <= 20; ++s) {
                    const double t = s / 20.0;
                    double uv[2], p[3];
                    uv_point(c, t, uv);
                    eval_gco_surface_points(items, f->surfid, 1, uv, p);
                    // Closeness to the edge's curve says nothing about direction, which is why the
                    // start point is compared separately after this loop.
                    if (distance_to_curve(items, ed->curvid, p) > tol) {
                        why << "uv curve of entry " << i << " of face " << fid << " off edge " << e;
                        return why.str();
                    }
                }
                double ends[6], uv[2], p[3];
                get_gco_curve_end_points(items, ed->curvid, ends);
                uv_point(c, 0.0, uv);
                eval_gco_surface_points(items, f->surfid, 1, uv, p);
                // The first three values are the curve's start and the last three its end. With
                // sense 1 the uv curve must begin at the start, with sense -1 at the end.
                if (dist(p, f->direction[i] > 0 ? ends : ends + 3) > tol) return "uv curve runs against its sense";
            }
            // The first loop is the outer one and must enclose positive area; a later loop is a
            // hole and must not.
            if ((d == 0) != (area > 0)) return "loop orientation wrong on face " + std::to_string(fid);
            at += f->nedges[d];
        }
    }
    int nvert = 0;
    for (int i = 1; i < count; ++i) nvert += type_of(items, count, i) == GCO_VERTEX;
    int nedge = 0;
    for (int i = 1; i < count; ++i) {
        if (type_of(items, count, i) != GCO_EDGE) continue;
        ++nedge;
        edge* ed = static_cast<edge*>(items[i].data);
        // Indexing the map creates an empty list for an edge that no face used, so that edge fails
        // the size test too. A seam shows up as two uses by the same face.
        auto& u = uses[i];
        if (u.size() != 2 || u[0].second + u[1].second != 0) return "edge " + std::to_string(i) + " not used twice oppositely";
        const int f0 = ed->faceid[0], f1 = ed->faceid[1];
        // The edge may name its two faces in either order, since the order of the uses merely
        // follows the face list.
        if (!((f0 == u[0].first && f1 == u[1].first) || (f0 == u[1].first && f1 == u[0].first)))
            return "edge faces wrong";
        const int ct = type_of(items, count, ed->curvid);
        if (ct != GCO_CONIC && ct != GCO_STRING && ct != GCO_PCURVE) return "edge curve missing";
        double ends[6];
        get_gco_curve_end_points(items, ed->curvid, ends);
        for (int k = 0; k < 2; ++k) {
            const int v = ed->vertid[k];
            if (type_of(items, count, v) != GCO_VERTEX) return "edge vertex missing";
            vertex* vx = static_cast<vertex*>(items[v].data);
            // The order matters here: vertid[0] belongs to the curve's start and vertid[1] to its
            // end.
            if (dist(vx->org, ends + 3 * k) > tol) return "vertex off curve end of edge " + std::to_string(i);
            bool listed = false;
            for (int j = 0; j < vx->ncurves; ++j) listed |= vx->edgelist[j] == i;
            if (!listed || vx->solid != 0) return "vertex edge list";
        }
    }
    const int nfaces = b->nfaces[0];
    // Each hole loop takes one off. A box gives 8 - 12 + 6 - 0 = 2, genus 0; a box with a square
    // hole right through gives 16 - 24 + 10 - 2 = 0, genus 1.
    const int euler = nvert - nedge + nfaces - (nloops - nfaces);
    if (euler != 2 - 2 * genus) return "Euler characteristic " + std::to_string(euler);
    for (int i = 1; i < count; ++i)
        if (type_of(items, count, i) < 0) return "empty slot " + std::to_string(i);
    return "";
}

// Planes are summed from the uv area of their loops, other surfaces by quadrature over a uv box. A
// reversed face turns the sign of its volume share through dirn, while its area share is added
// without dirn.
void solid_volume_area(gco_data* items, int count, double* volume, double* area)
{
    (void)count;
    // 8-point Gauss-Legendre nodes and weights on [-1, 1].
    static const double xg[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                 -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                 0.7966664774136267,  0.9602898564975363};
    // The weights add up to 2, the length of [-1, 1], so each direction needs a factor of one half
    // when mapped to a piece.
    static const double wg[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    brep* b = static_cast<brep*>(items[0].data);
    double vol = 0.0, ar = 0.0;
    for (int k = 0; k < b->nfaces[0]; ++k) {
        face* f = static_cast<face*>(items[b->faceid[k]].data);
        const int total = [&] {
            int t = 0;
            for (int d = 0; d < f->ndom; ++d) t += f->nedges[d];
            return t;
        }();
        if (items[f->surfid].header->type == GCO_PLANE) {
            // Signed uv area of all loops (holes run clockwise): inscribed polygons of n and
            // 2n points per curve, extrapolated (their error falls with the square of the step).
            auto polygon_area = [&](int n) {
                double a = 0.0;
                for (int i = 0; i < total; ++i)
                    for (int p = 0; p < n; ++p) {
                        double p0[2], p1[2];
                        uv_point(f->curvelist[i], double(p) / n, p0);
                        uv_point(f->curvelist[i], double(p + 1) / n, p1);
                        a += 0.5 * (p0[0] * p1[1] - p1[0] * p0[1]);
                    }
                return a;
            };
            const double a1 = polygon_area(1536), a2 = polygon_area(3072);
            // Doubling the points quarters the error, so this combination cancels its leading
            // part: estimates 9.6 and 9.9 give (39.6 - 9.6) / 3 = 10.
            const double a = (4.0 * a2 - a1) / 3.0;
            plane* pl = static_cast<plane*>(items[f->surfid].data);
            const double n[3] = {pl->uvec[1] * pl->vvec[2] - pl->uvec[2] * pl->vvec[1],
                                 pl->uvec[2] * pl->vvec[0] - pl->uvec[0] * pl->vvec[2],
                                 pl->uvec[0] * pl->vvec[1] - pl->uvec[1] * pl->vvec[0]};
            // The position's component along the normal is the same all over a plane, so the
            // origin stands for every point and no quadrature is needed.
            vol += f->dirn * (n[0] * pl->org[0] + n[1] * pl->org[1] + n[2] * pl->org[2]) * a / 3.0;
            // Taking the uv area as the true area relies on uvec and vvec being perpendicular unit
            // vectors.
            ar += a;
            continue;
        }
        // Surfaces of revolution: the face covers the box of its uv curves' ends.
        double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
        for (int i = 0; i < total; ++i)
            for (double t : {0.0, 1.0}) {
                double uv[2];
                uv_point(f->curvelist[i], t, uv);
                // Looking at curve ends alone gives the right region when the loops run along
                // lines of constant u or v.
                umin = std::min(umin, uv[0]), umax = std::max(umax, uv[0]);
                vmin = std::min(vmin, uv[1]), vmax = std::max(vmax, uv[1]);
            }
        // With 8 nodes in each of 24 pieces, a face is evaluated at 192 x 192 points.
        const int pieces = 24;
        for (int pu = 0; pu < pieces; ++pu)
            for (int gu = 0; gu < 8; ++gu)
                for (int pv = 0; pv < pieces; ++pv)
                    for (int gv = 0; gv < 8; ++gv) {
                        const double hu = (umax - umin) / pieces, hv = (vmax - vmin) / pieces;
                        // The node is placed from the middle of its piece: in piece 0 of width 1
                        // starting at 0, the first node lands near .02.
                        const double uv[2] = {umin + hu * (pu + 0.5 + 0.5 * xg[gu]),
                                              vmin + hv * (pv + 0.5 + 0.5 * xg[gv])};
                        double d[9];
                        eval_surface_point_derivs(items, f->surfid, 1, uv, d);
                        // The cross product of the two partial derivatives is left unnormalised,
                        // because its length is the surface area per unit of uv area.
                        const double n[3] = {d[4] * d[8] - d[5] * d[7], d[5] * d[6] - d[3] * d[8],
                                             d[3] * d[7] - d[4] * d[6]};
                        const double w = 0.25 * wg[gu] * wg[gv] * hu * hv;
                        vol += f->dirn * w * (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / 3.0;
                        ar += w * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    }
    }
    *volume = vol;
    *area = ar;
}
