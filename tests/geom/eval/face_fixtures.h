// Face fixtures for tests of face-loop work in parameter space: faces built from lists of uv
// curves (one list per loop) on a surface entry, and straight uv lines to fill them.
#pragma once

#include "geom/eval/geom_test_support.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/topology_records.h"

#include <vector>

// One edge use of a loop: its uv curve (taken over by the face), edge id and direction.
struct uv_use {
    pcurve* curve;
    int edge_id;
    int direction;
};

inline pcurve* uv_line(double u0, double v0, double u1, double v1)
{
    pcurve* c = nullptr;
    return create_uv_line_pcurve(u0, v0, u1, v1, &c);
}

// A face record on surface surf_id with the given loops.
inline face* make_uv_face(int surf_id, const std::vector<std::vector<uv_use>>& loops)
{
    int total = 0;
    for (const auto& loop : loops)
        total += (int)loop.size();
    face* f = create_face(FACE_ARRAYS, -1, surf_id, (int)loops.size(), total, 1);
    int k = 0;
    for (size_t l = 0; l < loops.size(); l++) {
        f->nedges[l] = (int)loops[l].size();
        for (const uv_use& use : loops[l]) {
            f->edgeptr[k] = use.edge_id;
            f->direction[k] = use.direction;
            f->curvelist[k] = use.curve;
            k++;
        }
    }
    return f;
}

// The loop of straight uv lines through the corners (closed back to the first), each use
// with edge id `edge_id` (0 marks degenerate uses, enough where no edge is looked at).
inline std::vector<uv_use> uv_polygon(const std::vector<double>& corners, int edge_id = 0)
{
    std::vector<uv_use> loop;
    const size_t n = corners.size() / 2;
    for (size_t i = 0; i < n; i++) {
        const size_t j = (i + 1) % n;
        loop.push_back({uv_line(corners[2 * i], corners[2 * i + 1], corners[2 * j], corners[2 * j + 1]),
                        edge_id, 1});
    }
    return loop;
}

// Absolute uv of pole i of a uv curve.
inline double uv_pole(const pcurve* c, int i, int d) { return c->origin[d] + c->points[i][d]; }
inline double uv_start(const pcurve* c, int d) { return uv_pole(c, 0, d); }
inline double uv_end(const pcurve* c, int d) { return uv_pole(c, c->npoints - 1, d); }
