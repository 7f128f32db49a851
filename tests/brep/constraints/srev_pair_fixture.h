// Two faces of the surface-of-revolution solver tests: S (set 0, face 0) and N (set 1, face 1)
// sharing one edge, with one constraint of S towards N solved through the dispatcher.
#pragma once

#include "brep/constraints/srev_solver.h"
#include "brep/fitting/surface_fixtures.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <vector>

// Constraints of one type from S (set 0) to two neighbours n (set 1) and second (set 2), each
// the face after S; with ordered the before list {1, 2}. The supports list of the pair fixers.
struct TwoNeighbourSets {
    surface_constraint cs[2] = {};
    face_constraint_set sets[3] = {};
    int32_t before[2] = {1, 2};
    const int list[2] = {0, 1};
    TwoNeighbourSets(int type, int s, int n, int second, bool ordered)
    {
        for (int k = 0; k < 2; k++) {
            cs[k].type = (uint32_t)type;
            cs[k].surf_gco_id = k == 0 ? n : second;
            cs[k].face_id = k + 1;
        }
        sets[0].surf_gco_id = s;
        sets[0].nconstraint = 2;
        sets[0].constraints = cs;
        if (ordered) {
            sets[0].nbefore = 2;
            sets[0].beforelist = before;
        }
        sets[1].surf_gco_id = n;
        sets[2].surf_gco_id = second;
    }
    TwoNeighbourSets(const TwoNeighbourSets&) = delete;
    TwoNeighbourSets& operator=(const TwoNeighbourSets&) = delete;
};

struct SrevPair {
    TestBlock b;
    int s = 0, n = 0, curve = 0, edge = 0;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    surface_constraint c{};
    int32_t idx[1] = {0}, idx2[2] = {0, 1}, before[1] = {1};
    face_data faces[2] = {};
    face_constraint_set sets[2] = {};

    SrevPair() { b.add(3, make_string({0, 0, 0, 1, 0, 0})); }
    // The edge on curve (record taken over) from a to e, on side 1 of S; closed: one vertex at
    // both ends.
    void add_edge(int type, void* record, const double* a, const double* e, bool closed = false)
    {
        edge = fixture_edge(b, type, record, a, e, vertices, &curve);
        edges = {edge_data{edge, {0, closed ? 0 : 1}, {s, n}, 0, {1, 0}, {0, 0}, {0, 0}, 0}};
        faces[0].nedges = 1;
        faces[0].edge_index = idx;
    }
    // A second edge of S, on curve (record taken over) from a to e between S and the face of
    // surface `second`, with its own two vertices; face 0 then has both edges. The second curve's
    // id.
    int add_second_edge(int type, void* record, const double* a, const double* e, int second)
    {
        std::vector<vertex_data> two;
        int curve2 = 0;
        const int e2 = fixture_edge(b, type, record, a, e, two, &curve2);
        vertices.insert(vertices.end(), two.begin(), two.end());
        edges.push_back(edge_data{e2, {2, 3}, {s, second}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
        faces[0].nedges = 2;
        faces[0].edge_index = idx2;
        return curve2;
    }
    int solve(int type)
    {
        c.type = (uint32_t)type;
        c.surf_gco_id = n;
        c.face_id = 1;
        sets[0].surf_gco_id = s;
        sets[0].nconstraint = 1;
        sets[0].constraints = &c;
        sets[0].nbefore = 1;
        sets[0].beforelist = before;
        sets[1].surf_gco_id = n;
        return solve_srev_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3);
    }
    srevolution* srev(int id) { return (srevolution*)b.entries()[id].data; }
    const double* vpos(int k) { return ((vertex*)b.entries()[vertices[k].vertex_id].data)->org; }
    const conic* edge_conic()
    {
        return b.entries()[curve].header->type == 2 ? (const conic*)b.entries()[curve].data : nullptr;
    }
};
