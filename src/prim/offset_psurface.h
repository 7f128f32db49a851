// Offsets of a psurface along its normal for the offset primitive: a new psurface of the
// base's degrees, knots and pole counts whose poles interpolate offset points sampled on a
// (degree + 1) grid in every Bezier patch of the base. A rational base gives a rational
// result: its weights are sampled with the points and interpolated with them, so that the
// offsets of exact rational cylinders, cones, spheres and tori are exact (weights of 1 would
// leave a quarter-turn arc's offset about 1 % of its radius inside the true offset).
#pragma once

struct psurface;

// Moves the poles of degenerate boundary lines of s (row 0, last row, column 0, last column)
// 10 x .0025 / units_factor towards the next line inward, so that normals exist there.
void spread_degenerate_boundary_rows(psurface* s);

// One offset surface at `distance`. The base must be made of whole Bezier patches (every
// breakpoint repeated degree times, pole counts a multiple of the degree plus one); forms
// 's' and 'z' are read with their implied knots. 0, or -1 with a message and no surface.
int offset_psurface_by_distance(psurface* base, double distance, psurface** out);

// Two offset surfaces from one sampling of the base. 0, or -1 with a message and none.
int offset_psurface_by_two_distances(psurface* base, double d1, double d2, psurface** out1, psurface** out2);

// The two bounding surfaces of an offset solid: a distance below .001 gives a copy of the
// base (taken before any pole moves). 0, or -1 with no surface handed out.
int create_offset_surface_pair(psurface* base, double d1, double d2, psurface** out1, psurface** out2);
