// Edge tolerance improvement: an edge between two crossing surfaces gets a curve that lies on
// both. Where a plane meets a cone, a cylinder or a circular tabulated cylinder the curve
// becomes the exact section conic; any other curve is refitted as a pcurve onto the
// intersection of the two surfaces. The edge's vertices then move onto the new curve.
#pragma once

#include "model/gco_block.h"

// The larger of the edge curve's two gaps from the surfaces of its faces into *tol. 0, or -1
// when the measurement fails.
int edge_tolerance_to_surfaces(gco_block* block, int edge_id, double* tol);

// Rebuilds the curve of an edge of two faces: the section conic of a plane with a cone-like
// surface of revolution or a circular tabulated cylinder, else a pcurve fitted onto the
// intersection. Each end vertex of two edges is projected onto the intersection; the others
// (and any that cannot be projected) are placed from their edge curves. 0; -1 for an edge
// without exactly two faces, or the failure of the pcurve rebuild.
int improve_plane_edge_curve(gco_block* block, int edge_id, double tol);

// The section conic of the edge's plane with its surface of revolution (a string generator
// recognised as a cone or cylinder) or with its tabulated cylinder (a circular arc generator
// extruded along the arc's normal; a pcurve edge curve recognised as an arc becomes a conic).
// 0 when the conic was rebuilt or left alone (a section too close to a parabola), -1 when the
// pair of surfaces or the curve does not qualify.
int fit_plane_srev_edge_conic(gco_block* block, int edge_id, int surf_a, int surf_b, double tol);
int fit_plane_tcyl_edge_conic(gco_block* block, int edge_id, int surf_a, int surf_b, double tol);

// The edge curve as a pcurve (conics converted exactly, strings converted and raised by two
// degrees) trimmed to the edge, its ends on the projections of its vertices onto the
// intersection, massaged onto the intersection. 0, or -1 / the massage's failure (the curve
// may stay converted).
int rebuild_edge_pcurve_on_intersection(gco_block* block, int edge_id, int surf_a, int surf_b, double tol);

// Moves the vertex onto the intersection of the two surfaces (projection tolerance .01 tol).
// 0, or -1 with the vertex unchanged.
int move_vertex_to_surface_intersection(gco_block* block, int vertex_id, int surf_a, int surf_b, double tol);

// For every edge of the solid met through its first face whose EDGE_TOL attribute is above
// `tol` and whose EDGE_TYPE_AND_FORM attribute is 1 (crossing surfaces), improve_plane_edge_curve;
// an edge whose rebuild fails is put back as it was. With `report` 1 each improved edge is
// written to the progress stream: "Edge %d tolerance improved from %f" and " to %f\n" with the
// new gap, or " to **not obtained**\n". -1 for an entry that is not a B-rep solid, else 0.
int improve_solid_edge_tolerances(gco_block* block, int solid_id, double tol, int report);
