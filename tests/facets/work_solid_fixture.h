// Single-face solids for the facet tests: a face of the B-rep face builders linked to its
// edges and vertices and put in an open solid of its own.
#pragma once

#include "brep/validate/brep_face_fixture.h"
#include "model/topology_records.h"

#include <cstdlib>

// Links the face's edges and their own vertices to it and puts it in an open solid.
inline int make_solid(FaceModel& m, int f)
{
    face* fc = m.face_record(f);
    const int shell[1] = {1}, faces[1] = {f};
    int s = m.block.add(GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, shell, faces));
    fc->solid = s;
    int total = 0;
    for (int l = 0; l < fc->ndom; ++l) total += fc->nedges[l];
    for (int u = 0; u < total; ++u) {
        int e = fc->edgeptr[u];
        if (e <= 0) continue;
        edge* ed = static_cast<edge*>(m.entries()[e].data);
        ed->nface = 1;
        ed->faceid[0] = f;
        for (int k = 0; k < 2; ++k) {
            vertex* v = static_cast<vertex*>(m.entries()[ed->vertid[k]].data);
            v->solid = s;
            std::free(v->edgelist);
            v->edgelist = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
            v->edgelist[0] = e;
            v->ncurves = 1;
        }
    }
    return s;
}
