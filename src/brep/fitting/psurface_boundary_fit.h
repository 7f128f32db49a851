// A psurface's boundary side fitted onto a neighbouring surface along an edge, the edge curve
// then made the boundary iso curve.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;

// Fits side form (1 to 4) of psurface psurf_id onto surface other between the edge's vertices:
// the side raised to degree 3, refined near the edge's ends, its row shifted towards vertices
// that stay off the other surface and pinned at corner vertices, massaged onto the other
// surface; then the edge curve becomes the boundary iso curve between the vertices (vertices
// with two surfaces moved onto it). Up to three passes while a vertex stays farther than tol
// from the curve; callers pass pass 0. 0, -1, or the fit's failure code.
int fit_psurf_boundary_to_surface(gco_data* gco, double tol, int psurf_id, int form, int other, edge_data edge,
                                  vertex_data* vertices, int pass);
