// Checks of facet blocks against the exact geometry, shared by the facetting tests, the
// fuzz target and the benchmark: indices, points on the surface, chord deviation of the
// facet interiors (centroids and edge midpoints inverted onto the surface), normals, area
// and enclosed volume.
#pragma once

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/ogl_fsurf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

struct facet_measure {
    std::string problem;        // empty when the record is well formed
    double max_point_offset = 0;   // largest distance of a facet point from the surface
    double max_chord = 0;          // largest distance of a centroid or edge midpoint
    double min_normal_dot = 1;     // smallest (vertex normal . surface normal x sense)
    double min_facet_dot = 1;      // smallest (facet normal . surface normal x sense)
    double area = 0;
    int triangles = 0;
};

// Parameters further than this fraction of a range outside a B-spline surface's box lie on
// its extension: a descent started outside the box may end there, at the right point but
// with the derivatives of the extension.
const double BOX_SLACK = 0.01;

inline bool facet_uv_in_box(gco_data* entries, int surface_id, const double* uv)
{
    if (!entries[surface_id].header || entries[surface_id].header->type != GCO_PSURFACE) return true;
    double box[4];
    get_surface_param_range(entries, surface_id, box);
    for (int k = 0; k < 2; ++k) {
        const double slack = BOX_SLACK * (box[k + 2] - box[k]);
        if (uv[k] < box[k] - slack || uv[k] > box[k + 2] + slack) return false;
    }
    return true;
}

// Distance of p from the surface and the foot's (u, v) in *uv_out. A start guess (the uv
// a facet record keeps with its point) is tried and so is the search over the whole surface,
// and the nearer foot is kept: both lie on the surface. Neither is enough alone: the
// record's uv are parameters of the surface the face was facetted on in its work block,
// which the face preparation may have trimmed, split at its seam or converted, so that a
// guess can start a descent far from the point; and the search from a few start values can
// settle on a far sheet of a surface winding many times (a screw thread). The uv handed
// back are those of a foot inside the surface's box where one of the two is, so that
// normals are taken on the surface itself. 1e300 when neither inversion succeeds.
inline double facet_distance_to_surface(gco_data* entries, int surface_id, const double* p, double* uv_out = nullptr,
                                        const double* guess = nullptr)
{
    double best = 1e300, kept = 1e300;   // the nearest foot, and the foot whose uv are handed back
    bool kept_in_box = false;
    for (int started = guess ? 1 : 0; started >= 0; --started) {
        double result[9], uv[2] = {started ? guess[0] : 0, started ? guess[1] : 0};
        if (invert_point_on_gco_surface(p, entries, surface_id, 1e-9, started, 0, result, uv) != 0) continue;
        const double d = std::sqrt((result[0] - p[0]) * (result[0] - p[0]) + (result[1] - p[1]) * (result[1] - p[1]) +
                                   (result[2] - p[2]) * (result[2] - p[2]));
        best = std::fmin(best, d);
        const bool in_box = facet_uv_in_box(entries, surface_id, uv);
        if (kept == 1e300 || (in_box && !kept_in_box) || (in_box == kept_in_box && d < kept)) {
            kept = d;
            kept_in_box = in_box;
            if (uv_out) std::copy(uv, uv + 2, uv_out);
        }
    }
    return best;
}

// Measures a facet record made on the surface (sense +1 or -1 of the face).
inline facet_measure measure_facets(gco_data* entries, int surface_id, const ogl_fsurf& r, int sense, bool normals = true)
{
    facet_measure m;
    for (int f = 0; f < r.nfacets; ++f) {
        const ogl_facet& facet = r.facets[f];
        if (facet.nloops != 1 || !facet.loops || facet.loops[0] != 3) {
            m.problem = "facet " + std::to_string(f) + " is not a triangle";
            return m;
        }
        const int* idx = facet.loops + 1;
        for (int k = 0; k < 3; ++k)
            if (idx[k] < 0 || idx[k] >= r.npoints) {
                m.problem = "facet " + std::to_string(f) + " index out of range";
                return m;
            }
        const double* P[3] = {r.points + 3 * idx[0], r.points + 3 * idx[1], r.points + 3 * idx[2]};
        const double e1[3] = {P[1][0] - P[0][0], P[1][1] - P[0][1], P[1][2] - P[0][2]};
        const double e2[3] = {P[2][0] - P[0][0], P[2][1] - P[0][1], P[2][2] - P[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        m.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ++m.triangles;
        double foot_uv[3][2];   // where the inversions fail, the record's own uv
        for (int k = 0; k < 3; ++k) std::copy(r.uv + 2 * idx[k], r.uv + 2 * idx[k] + 2, foot_uv[k]);
        for (int k = 0; k < 3; ++k)
            m.max_point_offset = std::fmax(m.max_point_offset, facet_distance_to_surface(entries, surface_id, P[k], foot_uv[k],
                                                                                       r.uv + 2 * idx[k]));
        double c[3];
        for (int k = 0; k < 3; ++k) c[k] = (P[0][k] + P[1][k] + P[2][k]) / 3;
        const double guess[2] = {(r.uv[2 * idx[0]] + r.uv[2 * idx[1]] + r.uv[2 * idx[2]]) / 3,
                                 (r.uv[2 * idx[0] + 1] + r.uv[2 * idx[1] + 1] + r.uv[2 * idx[2] + 1]) / 3};
        double uvc[2] = {guess[0], guess[1]};
        m.max_chord = std::fmax(m.max_chord, facet_distance_to_surface(entries, surface_id, c, uvc, guess));
        for (int k = 0; k < 3; ++k) {
            const double* a = P[k];
            const double* b = P[(k + 1) % 3];
            const double mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
            const double g[2] = {(r.uv[2 * idx[k]] + r.uv[2 * idx[(k + 1) % 3]]) / 2,
                                 (r.uv[2 * idx[k] + 1] + r.uv[2 * idx[(k + 1) % 3] + 1]) / 2};
            m.max_chord = std::fmax(m.max_chord, facet_distance_to_surface(entries, surface_id, mid, nullptr, g));
        }
        if (!normals) continue;
        double der[9];
        if (eval_surface_point_derivs(entries, surface_id, 1, uvc, der) != 0) continue;
        double sn[3] = {der[4] * der[8] - der[5] * der[7], der[5] * der[6] - der[3] * der[8], der[3] * der[7] - der[4] * der[6]};
        double len = std::sqrt(sn[0] * sn[0] + sn[1] * sn[1] + sn[2] * sn[2]);
        if (len < 1e-12) continue;
        for (double& x : sn) x *= sense / len;
        m.min_facet_dot = std::fmin(m.min_facet_dot, facet.normal[0] * sn[0] + facet.normal[1] * sn[1] + facet.normal[2] * sn[2]);
        if (facet.vertex_normals) {
            for (int k = 0; k < 3; ++k) {
                const double* vn = facet.vertex_normals + 3 * k;
                double d2[9];
                if (eval_surface_point_derivs(entries, surface_id, 1, foot_uv[k], d2) != 0) continue;
                double s2[3] = {d2[4] * d2[8] - d2[5] * d2[7], d2[5] * d2[6] - d2[3] * d2[8], d2[3] * d2[7] - d2[4] * d2[6]};
                double l2 = std::sqrt(s2[0] * s2[0] + s2[1] * s2[1] + s2[2] * s2[2]);
                if (l2 < 1e-12) continue;
                m.min_normal_dot = std::fmin(m.min_normal_dot, sense * (vn[0] * s2[0] + vn[1] * s2[1] + vn[2] * s2[2]) / l2);
            }
        }
    }
    return m;
}

// Volume enclosed by the triangles of the records (divergence theorem).
inline double enclosed_volume(const ogl_fsurf* records, int count)
{
    double v = 0;
    for (int b = 0; b < count; ++b)
        for (int f = 0; f < records[b].nfacets; ++f) {
            const int* idx = records[b].facets[f].loops + 1;
            const double* a = records[b].points + 3 * idx[0];
            const double* p = records[b].points + 3 * idx[1];
            const double* c = records[b].points + 3 * idx[2];
            v += (a[0] * (p[1] * c[2] - p[2] * c[1]) - a[1] * (p[0] * c[2] - p[2] * c[0]) + a[2] * (p[0] * c[1] - p[1] * c[0])) / 6;
        }
    return v;
}

// Edges of the triangles of a record after merging equal corners (bit-equal positions): the
// edges used by one triangle only (open) and by more than two (non-manifold). Edges between
// two equal corners are not counted.
struct mesh_edge_counts {
    int edges = 0;
    int open = 0;
    int non_manifold = 0;
};

// The edges of the triangles after merging equal corners, as (first point of one corner, first
// point of the other) with the number of triangles using each; edges between two equal corners
// are left out.
inline std::map<std::pair<int, int>, int> mesh_edge_uses(const ogl_fsurf& r)
{
    std::map<std::array<double, 3>, int> corners;
    std::vector<int> merged(static_cast<size_t>(r.npoints));
    for (int p = 0; p < r.npoints; ++p)
        merged[p] = corners.emplace(std::array<double, 3>{r.points[3 * p], r.points[3 * p + 1], r.points[3 * p + 2]}, p)
                        .first->second;
    std::map<std::pair<int, int>, int> uses;
    for (int f = 0; f < r.nfacets; ++f) {
        const int* idx = r.facets[f].loops + 1;
        for (int k = 0; k < 3; ++k) {
            const int a = merged[idx[k]], b = merged[idx[(k + 1) % 3]];
            if (a != b) ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    return uses;
}

inline mesh_edge_counts count_mesh_edges(const ogl_fsurf& r)
{
    mesh_edge_counts c;
    for (const auto& e : mesh_edge_uses(r)) {
        ++c.edges;
        if (e.second == 1) ++c.open;
        if (e.second > 2) ++c.non_manifold;
    }
    return c;
}
