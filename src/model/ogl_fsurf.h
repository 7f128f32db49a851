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

// Chord tolerance of facetting: the largest distance, in model units (millimetres times
// 1 / units_factor), that a facet edge or a polyline chord may keep from the true curve or
// surface. Process-wide; 0 when the process starts. Who sets it:
//  - the reader starts it at -1 and takes the positive value after its facet-preparation
//    option (rzf_prep / plk_prep);
//  - each facetting entry point settles its own default before it facets: the GCO file
//    writer's facet section and the JT writer's B-rep facets raise a value below
//    1e-8 / units_factor to .1 / units_factor (.1 when units_factor is not above 0); the
//    face facetting turns a negative value into .01 / units_factor; the JT polygon and
//    line-strip output turns exactly -1 into .001;
//  - callers that facet at another tolerance (the coarse facet blocks at ten times the
//    value, the mass properties at mprops_tol) change it around the call and restore it,
//    with a Facet_Tol_Scope.
// Read throughout by the facetting code (span counts of curves, polygon triangulation), so
// no two facettings may overlap.
extern double facet_tol;

// Keeps facet_tol for the life of a scope: the value it had when the scope began is put
// back when the scope ends, on every return path. The second form also sets `tolerance`
// for the scope. Scopes nest; one is neither copied nor moved.
class Facet_Tol_Scope {
public:
    Facet_Tol_Scope();
    explicit Facet_Tol_Scope(double tolerance);
    ~Facet_Tol_Scope();
    Facet_Tol_Scope(const Facet_Tol_Scope&) = delete;
    Facet_Tol_Scope& operator=(const Facet_Tol_Scope&) = delete;

private:
    double saved_;
};

// Sets both counts and capacities to 0 and the three arrays to null.
void init_ogl_fsurf(ogl_fsurf* block);

// Releases the loops and vertex normals of the first `nfacets` facets, then the facet,
// point and uv arrays, and sets the three arrays to null. Counts and capacities stay.
void free_ogl_fsurf(ogl_fsurf* block);

// Raises the point capacity by extra_points and the facet capacity by extra_facets
// (reallocating whichever is positive; contents stay). 0, or -1 (reported) when an array is
// missing afterwards.
int grow_ogl_fsurf(ogl_fsurf* block, int extra_points, int extra_facets);

// Moves the content of `from` behind that of `to`: points and uv copied, facets handed over
// with their point indices shifted past the points `to` held. A block without facets is not
// appended (0). -1 when `to` cannot grow (both records as they were).
int append_ogl_fsurf(ogl_fsurf* from, ogl_fsurf* to);
