// A face of the surface solver tests with one edge and one constraint per neighbour: the face's
// own set 0 (face 0) and each neighbour's set and face k + 1, the constraint lists and before
// lists the dispatchers read.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/surface_fixtures.h"
#include "model/topology_records.h"

#include <vector>

struct NeighbourBlock {
    TestBlock b;
    int own = 0;
    std::vector<int> nbs, curves;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<surface_constraint> constraints;
    std::vector<int32_t> edge_index, before;
    face_data faces[4] = {};
    face_constraint_set sets[4] = {};

    NeighbourBlock() { b.add(3, make_string({0, 0, 0, 1, 0, 0})); }
    // The edge towards neighbour id on a curve (record taken over) from a to e, and a
    // constraint of the given type towards it. Returns the constraint's index.
    int add_neighbour(int id, int type, int curve_type, void* record, const double* a, const double* e)
    {
        nbs.push_back(id);
        std::vector<vertex_data> two;
        int curve = 0;
        const int eid = fixture_edge(b, curve_type, record, a, e, two, &curve);
        curves.push_back(curve);
        const int vi = (int)vertices.size();
        vertices.insert(vertices.end(), two.begin(), two.end());
        edges.push_back(edge_data{eid, {vi, vi + 1}, {own, id}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
        surface_constraint c{};
        c.type = (uint32_t)type;
        c.surf_gco_id = id;
        c.face_id = (int)nbs.size();
        constraints.push_back(c);
        return (int)constraints.size() - 1;
    }
    // Fills the face and the sets from the lists (every neighbour a before face).
    void prepare()
    {
        const int n = (int)nbs.size();
        edge_index.clear();
        before.clear();
        for (int k = 0; k < n; k++) {
            edge_index.push_back(k);
            before.push_back(k + 1);
            sets[k + 1].surf_gco_id = nbs[k];
        }
        faces[0].nedges = n;
        faces[0].edge_index = edge_index.data();
        sets[0].surf_gco_id = own;
        sets[0].nconstraint = n;
        sets[0].constraints = constraints.data();
        sets[0].nbefore = n;
        sets[0].beforelist = before.data();
    }
    const double* pos(int k) { return ((vertex*)b.entries()[vertices[k].vertex_id].data)->org; }
};
