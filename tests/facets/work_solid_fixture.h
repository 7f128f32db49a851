// Single-face solids for the facet tests: a face of the B-rep face builders linked to its
// edges and vertices and put in an open solid of its own.
#pragma once

#include "brep/validate/brep_face_fixture.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <utility>
#include <vector>

// An edge on the curve (taken over) between two existing vertices.
inline int add_shared_edge(FaceModel& m, int curve_type, void* curve, int v0, int v1)
{
    const int c = m.block.add(curve_type, curve);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    return m.block.add(GCO_EDGE, create_edge(EDGE_IDS, c, 0, faces, verts));
}

// Links the face's edges and their vertices to it (each vertex lists every edge that ends
// there) and puts it in an open solid.
inline int make_solid(FaceModel& m, int f)
{
    face* fc = m.face_record(f);
    const int shell[1] = {1}, faces[1] = {f};
    int s = m.block.add(GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, shell, faces));
    fc->solid = s;
    int total = 0;
    for (int l = 0; l < fc->ndom; ++l) total += fc->nedges[l];
    std::vector<std::pair<int, int>> ends;   // (vertex, edge)
    for (int u = 0; u < total; ++u) {
        int e = fc->edgeptr[u];
        if (e <= 0) continue;
        edge* ed = static_cast<edge*>(m.entries()[e].data);
        ed->nface = 1;
        ed->faceid[0] = f;
        for (int k = 0; k < 2; ++k) ends.push_back({ed->vertid[k], e});
    }
    for (const auto& ve : ends) {
        vertex* v = static_cast<vertex*>(m.entries()[ve.first].data);
        if (v->solid == s) continue;
        v->solid = s;
        std::vector<int> list;
        for (const auto& other : ends)
            if (other.first == ve.first && (list.empty() || list.back() != other.second)) list.push_back(other.second);
        std::free(v->edgelist);
        v->edgelist = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * list.size()));
        for (size_t k = 0; k < list.size(); ++k) v->edgelist[k] = list[k];
        v->ncurves = static_cast<int32_t>(list.size());
    }
    return s;
}
