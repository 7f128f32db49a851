// Face surfaces prepared for JT NURBS faces: psurfaces of B-spline or Bezier form given their
// explicit knot vectors, and plane faces replaced by a bilinear psurface covering the face.
#pragma once

struct face;
struct plane;
struct psurface;

// A form 's' or 'z' psurface gets its uniform clamped knot vectors attached (0, 1, .. in unit
// steps, degree-fold ends) and becomes form 'n'; the uniform flags are cleared, the rational
// flag and the weights are kept. Form 'n' is left untouched (0). -1 with the surface as it was
// when it is not a sound record or the knot arrays cannot be had.
int fill_psurface_uniform_knots(psurface* s);

// A bilinear psurface (degree 1 x 1, 2 x 2 poles, form 'n') over the uv box of the face's uv
// curves on plane p, at least .01 wide in each direction, with its parameters starting at 0:
// a face point (u, v) lies at (u - umin, v - vmin) on the new surface. The range maps are
// returned as new two-value arrays (old and new u range, old and new v range, released by the
// caller with free) with their counts (always 2); the psurface belongs to the caller. 0, or -1
// (nothing returned) when the face has no uv curve or memory cannot be had.
int convert_plane_face_to_psurface(const plane* p, const face* f, int* nu, double** old_u,
                                   double** new_u, int* nv, double** old_v, double** new_v,
                                   psurface** out);
