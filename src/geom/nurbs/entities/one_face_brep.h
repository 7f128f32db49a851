// A surface entity surrounded by a complete one-face B-rep: boundary curves along the sides
// of its parameter box, edges, vertices, the face whose uv loop is that box, and the solid.
// Everything is written at consecutive free slots of the caller's entry array starting at
// *next_slot, which is advanced; the array is never grown (at most 14 entries are used).
#pragma once

struct gco_data;

// An open surface gets up to four sides (a side collapsed to a point is left out); a surface
// closed in u and/or v is passed to make_closed_surface_face_brep. *brep_id receives the
// solid's slot. 0, or -1 when an iso curve, a length or a point cannot be had (entities
// already made stay in the array for the caller to free with it).
int analytic_surface_to_nurbs_brep(gco_data* entries, int surface_id, int* brep_id,
                                   int* next_slot);

// The same for a surface closed in u (uclosed 1), in v or both: the seam edges are used
// twice by the face. uv_box is the surface's umin, vmin, umax, vmax. A side collapsed to a
// point that has no iso curve (a sphere's pole) is degenerate with its start at the box
// corner. 0, or -1 (also when neither direction is closed).
int make_closed_surface_face_brep(gco_data* entries, int surface_id, int uclosed, int vclosed,
                                  const double* uv_box, int* brep_id, int* next_slot);

// The face of the box umin .. umax x vmin .. vmax on the surface, one domain of four edge
// uses (edge_ids[k], senses[k] for the sides v = vmin, u = umax, v = vmax, u = umin; id 0
// for a missing side) with straight uv curves, at *next_slot (advanced). 0, or -1 when
// memory cannot be had.
int create_surface_box_face(gco_data* entries, int brep_id, int surface_id,
                            const int* edge_ids, const int* senses, double umin, double umax,
                            double vmin, double vmax, int* next_slot);
