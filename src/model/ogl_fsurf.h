// The facet block `ogl_fsurf`: the triangulated form of one face or surface (points with
// their surface parameters, and facets of point-index loops with normals), and the
// process-wide chord tolerance `facet_tol` of facetting. The facet generator fills blocks;
// the GCO file writer's facet section and the JT writer read them.
#pragma once

#include <cstdint>

struct ogl_facet {
    double normal[3];         // unit facet normal
    int32_t nloops;           // point loops; 1 for every facet made from a face or surface
    int32_t* loops;           // owned: per loop the count n, then n point indices
    int32_t face_id;          // gco id of the face the facet came from (0 for facetted
                              // solids); the flag value of the GCO file's facet section
    double* vertex_normals;   // owned, 3 doubles per loop entry in loop order, or null
};

struct ogl_fsurf {
    int32_t npoints;      // points in use
    int32_t nfacets;      // facets in use
    double* points;       // owned, 3 doubles per point
    double* uv;           // owned, 2 doubles per point, index-aligned with points
    ogl_facet* facets;    // owned
    int32_t max_points;   // allocated length of points and uv
    int32_t max_facets;   // allocated length of facets
};

// Chord tolerance of facetting in model units; 0 until a caller settles its default.
extern double facet_tol;

// Sets both counts and capacities to 0 and the three arrays to null.
void init_ogl_fsurf(ogl_fsurf* block);

// Releases the loops and vertex normals of the first `nfacets` facets, then the facet,
// point and uv arrays, and sets the three arrays to null. Counts and capacities stay.
void free_ogl_fsurf(ogl_fsurf* block);
