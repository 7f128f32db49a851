// Fixes of smooth (type-0 and type-1) and partly smooth (type-3) edges that rest on psurface
// boundary sides: the side is made to follow the neighbour and the edge curve becomes the
// boundary iso curve. Two preparations turn other cases into that one: a tabulated cylinder or
// surface of revolution carrying the edge on its boundary becomes a psurface, and a surface
// whose interior iso line carrying the edge lies next to its face's boundary is trimmed there.
// Surfaces keep their gco_ids; the edge records are copies and are never written back.
#pragma once

#include "brep/fitting/fix_tables.h"

struct gco_data;

// Type-3 edge along side form (1 to 4) of psurface psurf_id against surface other: a plane
// neighbour takes the boundary into it; surfaces already meeting give the edge the boundary
// iso curve; else, when the edge's vertices sit at the side's corners (limits .001 growing by
// 2.5 up to .015625), the boundary iso curve is fitted onto the other surface and becomes the
// new boundary; otherwise the side is fitted onto the other surface. 0, -1 or the failure
// code of the routine it ends with.
int fix_edge_type3_psurf(gco_data* gco, double tol, int psurf_id, int form, int other, int other_form, edge_data edge,
                         vertex_data* vertices);

// Type-0 edge along side form of psurface psurf_id by the other surface's kind: psurfaces
// already meeting, or with coinciding boundaries (the neighbour's row made this one's), give
// the edge the boundary iso curve, the side fitted onto the neighbour when a vertex stays off
// the curve; other psurfaces, tcylinders and srevolutions get the side fitted onto them; a
// plane takes the boundary into it; any other kind is left (0).
int fix_edge_type0_psurf(gco_data* gco, double tol, int psurf_id, int form, int other, int other_form, edge_data edge,
                         vertex_data* vertices);

// Converts the tcylinder (raised to cubic in its linear directions) or srevolution carrying the
// edge on a boundary side into a psurface under the same gco_id, rebuilds the face's uv curves
// and runs fix_edge_type0 again. -1 when no surface could be converted or the curves fail.
int fix_edge_type0_sur(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);

// Trims the surface whose interior iso line (form 5 or 6) carrying the edge lies within 1 % of
// its face's parameter box from a side, makes the edge copy's form that boundary side and runs
// fix_edge_type0 again. -1 when nothing was cut.
int fix_edge_type0_tsur(gco_data* gco, double tol, edge_data edge, vertex_data* vertices);
