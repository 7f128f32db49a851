// Process-wide settings of the facet generator: the grid limit a user can put on the faces
// (environment variable QN_MAX_FACE_UV), the chord tolerance defaults of the callers, and
// a guard that gives `facet_tol` back to its caller.
#pragma once

// The grid limit L: the signed decimal integer at the start of QN_MAX_FACE_UV, 0 when the
// variable is absent or does not start with a number. Read on the first call only.
int max_face_uv_limit();

// Parses a limit value as the first call does (null gives 0). Used by the first call and
// by tests.
int parse_max_face_uv(const char* text);

// Test hook: forget the value read so that the next call reads the variable again.
void reset_max_face_uv_limit();

// Callers of the facet generator that settle their own chord tolerance.
enum facet_tol_caller {
    FACET_TOL_FACE = 0,            // one face facetted on its own
    FACET_TOL_JT_BREP = 1,         // the JT writer's B-rep written as facets
    FACET_TOL_GCO_FACETS = 2,      // the GCO file's facet section
    FACET_TOL_JT_POLYGONS = 3      // the JT writer's polygon and line-strip output
};

// The chord tolerance the caller works with, from the current value and `units_factor`:
// a face gets .01 / units_factor when the value is negative; the B-rep writers .1 /
// units_factor (.1 when units_factor is not positive) when the value is below 1e-8 /
// units_factor; the polygon output .001 when the value is exactly -1. Otherwise the value
// stays.
double default_facet_tol(facet_tol_caller caller, double current);

// Keeps `facet_tol` for the life of a scope and puts it back when the scope ends.
class facet_tol_restore {
public:
    facet_tol_restore();
    ~facet_tol_restore();
    facet_tol_restore(const facet_tol_restore&) = delete;
    facet_tol_restore& operator=(const facet_tol_restore&) = delete;

private:
    double saved_;
};
