// Fitting the parameter range of a face's surface to the face before an exact-geometry
// consumer sees it: a face covering part of a closed surface's period gets the surface trimmed
// to it (with a small margin), a face covering the whole period has its seam edges taken out,
// and a face reaching past an open surface's range gets the surface extended. The loops are
// first moved by whole periods so that they sit in the surface's box.
#pragma once

struct gco_data;
struct face;

// Moves whole uv curves (their origins) by periods: each curve of a loop onto the end of the
// one before it, a loop found outside the box back into it, and of two loops winding once
// around a surface closed in both directions the one on the wrong side by a period. box is
// umin, vmin, umax, vmax. Always 0.
int align_face_loops_across_seam(face* f, int closed_u, int closed_v, const double* box);

// Faces on closed surfaces other than psurfaces: the surface's range of a closed direction is
// trimmed to the face when the face does not cover the period, else its seam edges are taken
// out; the face is left without uv curves. 0 (also when there is nothing to do), or -1 after
// its message (a failed trim gives -1 silently).
int fit_closed_face_surface(gco_data* entries, int face_id);

// The same for a face on a psurface; the simple curvelist is rebuilt when any uv curve of the
// face is missing.
int fit_closed_psurface_face(gco_data* entries, int face_id);

// Extends an open direction of the face's surface that the face reaches to within a hair of
// its end, unless that side is degenerate. 1 when a range was extended, 0 when nothing
// changed, -1 when the closure, the face's uv box or a re-range fails.
int extend_face_surface_range(gco_data* entries, int face_id);
