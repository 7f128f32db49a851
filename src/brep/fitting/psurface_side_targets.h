// The side targets of a psurface under the psurface solver: per boundary side (0 u minimum,
// 1 u maximum, 2 v minimum, 3 v maximum; side codes 1 to 4) whether it has a target curve, the
// edge lying on it, the target curve (conic, string or pcurve record of curve_type, owned) and
// the surface that supplied it. The solver fills them, the boundary fixes consume them.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;

struct psurf_side_targets {
    int has_target[4];
    int side_edge[4];       // edge-table index, -1 none
    int target_surf[4];     // gco_id of the surface that supplied the target
    int curve_type[4];      // 2 conic, 3 string, 6 pcurve
    void* target_curve[4];  // owned record or null
};

// Every slot without a target and without an edge.
void init_psurf_side_targets(psurf_side_targets* t);
// Frees the target curve of side (by its curve type); has_target is left as it is, so that
// the sides keep telling which were targeted.
void release_psurf_side_target(psurf_side_targets* t, int side);
// Frees every target curve.
void release_psurf_side_targets(psurf_side_targets* t);

// Point and first derivative (six doubles) of a curve record of curve_type (2, 3, 6) at its
// native parameter t, evaluated through a temporary entry. 0 or -1.
int eval_curve_record_derivs(void* curve, int curve_type, double t, double* out);

// Position of the vertex of vertex-table index index (its entity's org), or null.
double* vertex_table_org(gco_data* gco, const vertex_data* vertices, int index);

// A deep copy of a conic, string or pcurve record, or null.
void* copy_curve_record(void* curve, int curve_type);
