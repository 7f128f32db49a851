// Mass properties: MPROPS (volume, area, centroid) of closed solids from their facets, and the
// combined values of every detail's solids.
#pragma once

#include "model/gco_block.h"

struct ogl_fsurf;

// Adds MPROPS to every live closed B-rep solid (type 26) that has none. Always 0.
int set_all_mprops(gco_block* block);

// Mass properties of one solid into out[5] (volume, area, centroid x, y, z), from its faces
// facetted at facet_tol on a copy moved to the weighted centre of its vertices (faces that
// cannot be facetted are reported and left out). 0, or -1 when the solid cannot be copied.
int solid_mass_properties(gco_data* items, int solid_id, double out[5]);

// Moves the surfaces, edge curves and vertices of the solid by the transform m (twelve
// doubles, block operations layout). 0, or -1 when a member's type cannot be moved
// (reported; the others are moved).
int transform_brep_solid(gco_data* items, int solid_id, const double* m);



// Surface integrals over closed triangle meshes (outward normals): out[5] as above. A mesh
// enclosing no volume gets its area, volume 0 and the centroid at the origin. Always 0.
int integrate_facets(const ogl_fsurf* blocks, int n_blocks, double out[5]);

// Per-axis terms of the integrals for the coordinates a, b, c of a triangle's corners.
void facet_subexpressions(double a, double b, double c, double* f1, double* f2, double* f3);

// Detail sums: every live detail gets the combined MPROPS of its member closed solids that
// carry MPROPS (volume-weighted centroid). Always 0.
int set_detail_mprops(gco_block* block);
