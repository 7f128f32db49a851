// Cylinders, cones, spheres and tori rewritten as surfaces of revolution (an axis string and
// a generator turned about it), either as the whole surface with a fixed generator or as
// exactly the part that a face's uv box covers. The new srevolution belongs to the caller
// (free_srevolution); on -1 nothing is created.
#pragma once

struct cylinder;
struct cone;
struct sphere;
struct torus;
struct srevolution;

// Whole surfaces, a full turn. The cylinder's generator is five radii long from P + r R; the
// cone's runs five units (or to the apex) along the side. A cone of negative angle whose
// radius is below 1e-4 in magnitude gets radius 0 in its record and is built backwards from
// the apex. Sphere and torus normalise R and make V perpendicular to it in their records.
// 0, or -1 (sphere, torus) when V and R are parallel or the frame cannot be built.
int convert_cylinder_to_srev(cylinder* s, srevolution** out);
int convert_cone_to_srev(cone* s, srevolution** out);
int convert_sphere_to_srev(sphere* s, srevolution** out);
int convert_torus_to_srev(torus* s, srevolution** out);

// The part of the surface inside uv_box (umin, vmin, umax, vmax in the surface's own
// parameters: axial or side distance, latitude or tube angle; rotation angle in v).
// 0, or -1 when the box lies beyond a cone's apex, crosses a torus seam that cannot be
// moved, or the frame cannot be built.
int cylinder_to_srev_in_box(const cylinder* s, const double* uv_box, srevolution** out);
int cone_to_srev_in_box(const cone* s, const double* uv_box, srevolution** out);
int sphere_to_srev_in_box(sphere* s, const double* uv_box, srevolution** out);
int torus_to_srev_in_box(torus* s, const double* uv_box, srevolution** out);
