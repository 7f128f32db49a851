// Clean-up of a project primitive's source before it is swept: noise removed from the
// projection vector and the target plane's axes, boundary control rows that turn back
// against the sweep mirrored forward (or reported), and nearly straight or nearly flat
// boundary control polygons made exactly so. Everything works in place on the caller's
// records and stays, whatever the build does afterwards.
#pragma once

#include "model/gco_block.h"

struct pproj;
struct psurface;
struct face;

// Components below tol become 0; a length within tol of 1 becomes exactly 1. -1 with the
// vector unchanged when every component is below tol, else 0.
int tidy_unit_vector(double* v, double tol);

// tidy_unit_vector on the projection vector, the plane's u vector and its v vector.
void tidy_projection_axes(pproj* rec, double tol);

// Mirrors a boundary row's or column's second pole forward across the projection vector
// when it lies less than tol behind its end pole; warns when farther.
void fix_reentrant_psurface_boundary(psurface* s, const double* p, double tol);

// The same for both ends of every pcurve edge curve of more than two poles of the face.
void fix_reentrant_edge_curves(gco_data* entries, const face* f, const double* p, double tol);

// Straightens the face's psurface boundary (when its surface is one) and its pcurve edge
// curves: pole chains within .01 / units_factor of a line or a plane are put onto it. 0.
int straighten_face_boundary(gco_data* entries, int face_id);

// Boundary rows and columns within tol of a line or a plane are put onto it; one whose
// ends lie within tol of each other collapses to its first pole. 0.
int straighten_psurface_boundary(psurface* s, double tol);
