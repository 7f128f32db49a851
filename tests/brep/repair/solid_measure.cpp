/*
 * Measures areas and volumes in two independent ways. The general way samples a face's uv curves
 * into closed loops, triangulates them in (u, v) and integrates area and flux over each triangle
 * on the surface; two sampling densities are combined into one value per face, and a solid sums
 * its faces. The polyhedron way evaluates no surface and sums triple products of vertex and string
 * points. Both rely on loop uses being stored in order, in flat arrays that run on from loop to
 * loop. Results are 0 or -1.
 */
#include "brep/repair/solid_measure.h"

#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/polygon_triangulation.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Seven-point rule of degree 5 on a triangle: barycentric points and weights (summing to 1).
const double TRI_A[7] = {1.0 / 3, .0597158717, .4701420641, .4701420641, .7974269853, .1012865073, .1012865073};
// Entries of the three tables belong together by index, and the third barycentric coordinate is 1
// - s - t. Entry 3 has s = t = .4701420641, which leaves .0597158717 and completes the rotation of
// entries 1 and 2.
const double TRI_B[7] = {1.0 / 3, .4701420641, .0597158717, .4701420641, .1012865073, .7974269853, .1012865073};
const double TRI_W[7] = {.225, .1323941527, .1323941527, .1323941527, .1259391805, .1259391805, .1259391805};

// Integrals of |Su x Sv| and S . (Su x Sv) / 3 over a uv triangle (signed by its orientation),
// the triangle cut into 4^levels pieces.
int integrate_triangle(gco_data* entries, int surface, const double* a, const double* b, const double* c, int levels,
                       double* area, double* flux)
{
    // The edge midpoints give three corner triangles and a middle one, all turning the same way as
    // the parent, so their signed integrals add up. The 2 levels used below make 16 pieces with 7
    // points each, 112 evaluations.
    if (levels > 0) {
        double ab[2], bc[2], ca[2];
        for (int k = 0; k < 2; k++) {
            ab[k] = .5 * (a[k] + b[k]);
            bc[k] = .5 * (b[k] + c[k]);
            ca[k] = .5 * (c[k] + a[k]);
        }
        int r = integrate_triangle(entries, surface, a, ab, ca, levels - 1, area, flux);
        r |= integrate_triangle(entries, surface, ab, b, bc, levels - 1, area, flux);
        r |= integrate_triangle(entries, surface, ca, bc, c, levels - 1, area, flux);
        r |= integrate_triangle(entries, surface, ab, bc, ca, levels - 1, area, flux);
        return r;
    }
    // Signed area in (u, v): (0,0), (1,0), (0,1) gives .5, and swapping the last two points gives
    // -.5.
    const double jac = .5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    for (int q = 0; q < 7; q++) {
        const double s = TRI_A[q], t = TRI_B[q], r = 1 - s - t;
        const double uv[2] = {r * a[0] + s * b[0] + t * c[0], r * a[1] + s * b[1] + t * c[1]};
        double d[9];
        if (eval_surface_point_derivs(entries, surface, 1, uv, d) != 0) return -1;
        // d holds the point, then Su from d[3] and Sv from d[6]. The cross product is left
        // unnormalized because its length is the area scale from (u, v) to space.
        const double n[3] = {d[4] * d[8] - d[5] * d[7], d[5] * d[6] - d[3] * d[8], d[3] * d[7] - d[4] * d[6]};
        const double w = TRI_W[q] * jac;
        *area += w * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        *flux += w * (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / 3;
    }
    return 0;
}

// Shoelace sum over n points from point index start, the last joined to the first by the modulo.
// Positive for a counter-clockwise loop.
double signed_area(const std::vector<double>& p, int start, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++) {
        const int j = start + i, k = start + (i + 1) % n;
        s += p[2 * j] * p[2 * k + 1] - p[2 * k] * p[2 * j + 1];
    }
    return .5 * s;
}

// The face measured with `samples` points per uv curve: area and the flux term along the
// surface's normal, both over the region (positive orientation).
int measure_face_at(gco_data* entries, const face* f, int samples, double* area, double* flux)
{
    std::vector<double> pts;
    std::vector<int> starts, counts;
    // Runs on across the loops, since curvelist is one flat array for the whole face.
    int k = 0;
    for (int d = 0; d < f->ndom; d++) {
        const int start = (int)pts.size() / 2;
        for (int i = 0; i < f->nedges[d]; i++, k++) {
            const pcurve* c = f->curvelist[k];
            if (!c) return -1;
            double s = 0, e = 0;
            get_pcurve_extents(c, &s, &e);
            for (int j = 0; j < samples; j++) {
                // Stops one step short of e, at 95/96 of the range for 96 samples: the end is the
                // next curve's first sample, and taking both would double each corner.
                const double t = s + (e - s) * j / samples;
                double out[3];
                if (eval_pcurve(c, 1, &t, 0, out) != 0) return -1;
                pts.push_back(out[0]);
                pts.push_back(out[1]);
            }
        }
        starts.push_back(start);
        counts.push_back((int)pts.size() / 2 - start);
    }
    if (starts.empty()) return -1;
    // The loop of largest extent is the outer one; it runs counter-clockwise, holes clockwise.
    int outer = 0;
    for (size_t l = 1; l < starts.size(); l++)
        if (std::fabs(signed_area(pts, starts[l], counts[l])) > std::fabs(signed_area(pts, starts[outer], counts[outer])))
            outer = (int)l;
    // Each loop is its point count followed by its point indices, outer loop first. A clockwise
    // square of points 0 to 3, taken as the outer loop, becomes 4, 3, 2, 1, 0.
    std::vector<int> loops;
    auto add_loop = [&](int l, bool ccw) {
        loops.push_back(counts[l]);
        const bool flip = (signed_area(pts, starts[l], counts[l]) > 0) != ccw;
        for (int i = 0; i < counts[l]; i++) loops.push_back(starts[l] + (flip ? counts[l] - 1 - i : i));
    };
    add_loop(outer, true);
    for (size_t l = 0; l < starts.size(); l++)
        if ((int)l != outer) add_loop((int)l, false);
    std::vector<double> verts;
    // One vertex per uv point in the same order, so the triangle indices also address pts.
    for (size_t i = 0; i < pts.size() / 2; i++) verts.insert(verts.end(), {pts[2 * i], pts[2 * i + 1], 0.0});
    const double up[3] = {0, 0, 1};
    std::vector<triangle_indices> triangles;
    if (triangulate_facet(verts.data(), (int)verts.size() / 3, up, (int)starts.size(), loops.data(), triangles) != 0)
        return -1;
    for (const triangle_indices& t : triangles) {
        double a = 0, fl = 0;
        const double* p0 = &pts[2 * t[0]];
        const double* p1 = &pts[2 * t[1]];
        const double* p2 = &pts[2 * t[2]];
        if (integrate_triangle(entries, f->surfid, p0, p1, p2, 2, &a, &fl) != 0) return -1;
        // Triangles keep the outer loop's counter-clockwise turn: a clockwise one is a sliver of
        // the cut and counts with its sign.
        *area += a;
        *flux += fl;
    }
    return 0;
}

}  // namespace

int measure_face_area_volume(gco_data* entries, int face_id, double* area, double* volume)
{
    *area = *volume = 0;
    face* f = (face*)entries[face_id].data;
    if (!f) return -1;
    int total = 0;
    for (int d = 0; d < f->ndom; d++) total += f->nedges[d];
    bool built = false;
    bool complete = f->curvelist != nullptr;
    for (int i = 0; complete && i < total; i++) complete = f->curvelist[i] != nullptr;
    // A single missing uv curve is enough to have the list made. The face is then read from the
    // block again instead of trusting the earlier pointer.
    if (!complete) {
        if (make_face_curvelist(entries, face_id) != 0) return -1;
        f = (face*)entries[face_id].data;
        built = true;
    }
    double a1 = 0, v1 = 0, a2 = 0, v2 = 0;
    int r = measure_face_at(entries, f, 96, &a1, &v1);
    // Half the step leaves a quarter of the error, so (4 * a2 - a1) / 3 cancels it. A unit circle
    // in a plane's (u, v), as one curve, gives 3.139350 and 3.141032, which combine to 3.141593.
    if (r == 0) r = measure_face_at(entries, f, 192, &a2, &v2);
    // Comes before the result is checked, so curves made for the measure are freed on failure too.
    if (built)
        for (int i = 0; i < total; i++)
            if (f->curvelist[i]) free_pcurve(&f->curvelist[i]);
    if (r != 0) return -1;
    // Inscribed polygons lose area with the square of their step: extrapolate.
    *area = (4 * a2 - a1) / 3;
    *volume = f->dirn * (4 * v2 - v1) / 3;
    return 0;
}

// The volume means something only for a closed solid: with a face missing, the sum depends on
// where the origin lies. On -1 the outputs keep the sums of the faces before the failing one.
int measure_solid_area_volume(gco_data* entries, int solid_id, double* area, double* volume)
{
    *area = *volume = 0;
    const brep* b = (const brep*)entries[solid_id].data;
    if (!b) return -1;
    int k = 0;
    for (int s = 0; s < b->nshells; s++)
        for (int j = 0; j < b->nfaces[s]; j++, k++) {
            double a = 0, v = 0;
            if (measure_face_area_volume(entries, b->faceid[k], &a, &v) != 0) return -1;
            *area += a;
            *volume += v;
        }
    return 0;
}

int measure_polyhedron_volume(gco_data* entries, int solid_id, double* volume)
{
    *volume = 0;
    const brep* b = (const brep*)entries[solid_id].data;
    if (!b) return -1;
    auto type_of = [&](int id) { return entries[id].data ? *(const int32_t*)entries[id].data : -1; };
    // Six times the signed volume of the tetrahedron from the origin to a, p and q.
    auto triple = [](const double* a, const double* p, const double* q) {
        return a[0] * (p[1] * q[2] - p[2] * q[1]) + a[1] * (p[2] * q[0] - p[0] * q[2]) + a[2] * (p[0] * q[1] - p[1] * q[0]);
    };
    int k = 0;
    double sum = 0;
    for (int s = 0; s < b->nshells; s++)
        for (int j = 0; j < b->nfaces[s]; j++, k++) {
            const face* f = (const face*)entries[b->faceid[k]].data;
            if (!f || type_of(f->surfid) != GCO_PLANE) return -1;
            int total = 0;
            for (int d = 0; d < f->ndom; d++) total += f->nedges[d];
            // One anchor serves all loops of the face, so holes, which turn the other way,
            // subtract from the outer loop's fan.
            const double* anchor = nullptr;
            for (int u = 0; u < total; u++) {
                const int e = f->edgeptr[u];
                if (e <= 0) continue;
                const edge* ed = (const edge*)entries[e].data;
                if (!ed || type_of(ed->curvid) != GCO_STRING) return -1;
                const bool along = f->direction[u] >= 1;
                const double* start = ((const vertex*)entries[ed->vertid[along ? 0 : 1]].data)->org;
                const double* end = ((const vertex*)entries[ed->vertid[along ? 1 : 0]].data)->org;
                if (!anchor) anchor = start;
                std::vector<const double*> run = {start};
                const string* c = (const string*)entries[ed->curvid].data;
                for (int i = 0; i < c->nsections; i++)
                    for (int p = 0; p < c->sections[i].npoints; p++) run.push_back(c->sections[i].points[p]);
                // The string's own ends stand for the vertices; its inner points in the use's
                // sense (its first point nearer the start vertex, else reversed).
                if (run.size() > 2) {
                    auto dist2 = [](const double* a, const double* q) {
                        return (a[0] - q[0]) * (a[0] - q[0]) + (a[1] - q[1]) * (a[1] - q[1]) + (a[2] - q[2]) * (a[2] - q[2]);
                    };
                    // For a use from (1,0,0) to (0,0,0) whose string is stored from 0 to 1, the
                    // first string point is 1 away from start and the last 0, so the points are
                    // reversed.
                    if (dist2(run[1], start) > dist2(run.back(), start)) std::reverse(run.begin() + 1, run.end());
                    // Drops the string's first point, and pop_back its last; the vertices take
                    // their places, so neighbouring edges meet exactly even if a string ends
                    // slightly off its vertex.
                    run.erase(run.begin() + 1);
                    run.pop_back();
                } else {
                    run.resize(1);
                }
                run.push_back(end);
                // Segments that touch the anchor add 0. For a unit cube with a corner at the
                // origin, the three faces through it give 0 and the others 2 each: 6 / 6 = 1.
                for (size_t p = 0; p + 1 < run.size(); p++) sum += triple(anchor, run[p], run[p + 1]);
            }
        }
    *volume = sum / 6;
    return 0;
}
