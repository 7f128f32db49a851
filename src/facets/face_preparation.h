// Preparation of a single-face work solid for the face set-up: complete curvelists, analytic
// surfaces as surfaces of revolution and ruled surfaces as psurfaces (the face's uv curves
// carried into the new parameter space), degenerate points, seam edges and single-edge loops
// split, and the solid validated.
#pragma once

struct gco_block;
struct gco_data;

// 0, or -1 (a failed conversion or curvelist after the remaining faces were done; a failed
// growth, degenerate split or validation at once).
int prepare_ogl_face_solid(gco_block* block, int solid_id);

// Fills every empty slot of the face's curvelist. 0, or -1 with the face marked -9999.
int make_face_ogl_edge_data(gco_data* entries, int face_id);

// Surface conversions of the face's surface, each with the face's uv curves re-expressed.
int convert_face_cone(gco_data* entries, int face_id, int surface_id);
int convert_face_cylinder(gco_data* entries, int face_id, int surface_id);
int convert_face_sphere(gco_data* entries, int face_id, int surface_id);
int convert_face_torus(gco_data* entries, int face_id, int surface_id);
int convert_face_rsurface(gco_data* entries, int face_id, int surface_id);
