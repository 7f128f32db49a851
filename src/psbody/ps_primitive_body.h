// Primitive solids (psol) as kernel bodies: spheres, cylinders, cones and tori by the kernel's
// solid primitives, pipes along lines by kernel cylinders, the other sub-types through the gco
// B-rep of the primitive builders and the solid body builder, volume and isolated primitives
// through the solid or facetted solid they refer to; the entity's colour on the body's faces.
#pragma once

#include "model/gco_block.h"

// Kind name of a primitive sub-type ("sphere primitive" ... "unknown primitive").
const char* primitive_kind_name_ps(int sub_type);

// The entry: writes the kind name (at least 19 characters of room), sets *body to 0 and builds
// the body; with a body, attaches the face colours. 0 (also when no body was made), or the
// dispatcher's failure code.
int create_primitive_body_ps(gco_data* entries, int gco_id, int* body, char* kind_name);
// The dispatcher by sub-type; *body is set to -1 first. 0 or the builder's failure code.
int create_primitive_body_by_type_ps(gco_data* entries, int gco_id, int* body);
// The entity's packed RGB colour as a colour attribute on every face of the body; 0, the
// colour lookup's failure, or the last kernel failure code.
int attach_body_face_colours_ps(int body, gco_data* entries, int gco_id);

// Kernel primitives (lengths divided by scale_factor); 0 or -1 after the message.
int create_sphere_body_ps(gco_data entry, int* body);
int create_cylinder_body_ps(gco_data entry, int* body);
int create_cone_body_ps(gco_data entry, int* body);
int create_torus_body_ps(gco_data entry, int* body);

// Builders through the gco B-rep of the primitive builders; 0 or non-zero.
int create_ppiped_body_ps(gco_data entry, int* body);
int create_pipe_body_ps(gco_data entry, gco_data* entries, int* body);
int create_pyramid_body_ps(gco_data entry, gco_data* entries, int* body);
int create_project_body_ps(gco_data entry, gco_data* entries, int* body);
int create_close_solid_body_ps(gco_data entry, gco_data* entries, int* body);
int create_offset_solid_body_ps(gco_data entry, gco_data* entries, int* body);
// Offset of an extruded sheet (a psurface that is a tabulated cylinder of an arc or a line) as
// a linear sweep of its offset band, of a surface of revolution of an arc or a line as a
// rotational sweep of that band. 0 with the body, non-zero when neither road applies.
int create_offset_solid_as_sweep_ps(gco_data entry, gco_data* entries, int* body);
int create_offset_solid_as_linear_sweep(gco_data entry, gco_data* entries, struct tcylinder* tc, int sign, int* body);
int create_offset_solid_as_rotational_sweep(gco_data entry, gco_data* entries, struct srevolution* sr, int sign,
                                            int* body);
// Prism (8) and vase (6): the gco road; *count bodies in the new *bodies list (caller frees).
int create_prism_bodies_ps(gco_data entry, gco_data* entries, int* count, int** bodies);
int create_vase_bodies_ps(gco_data entry, gco_data* entries, int* count, int** bodies);
// Isolated facetted solid: massaged (option fsol_fix), converted to B-rep and built; the bodies
// go into `bodies` (room for twice the facet count), *count of them.
int create_isolated_fsol_body_ps(gco_data fsol_entry, gco_data* entries, int* count, int* bodies);
