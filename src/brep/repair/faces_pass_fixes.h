// The surface fixes of the faces pass of the kernel preparation: sliver end spans cut off
// psurfaces, generator ends of surfaces of revolution put onto the axis, and the ranges of
// surfaces of revolution and tabulated cylinders widened to their faces.
#pragma once

struct gco_data;
struct psurface;
struct srevolution;

// A psurface of form 'n' whose first or last knot span in v (then in u) is narrower than tol
// (model units) while the surface is wider loses that span. Other forms are left alone.
void avoid_psurface_small_patches(psurface* s, double tol);

// Moves the generator ends of S lying within tol of its axis onto the axis (a string's end
// point, an untrimmed pcurve's end pole). 0, or -1 after "Error in evaluation of srev
// generator curve\n" when the generator cannot be evaluated.
int move_srev_generator_ends_to_axis(srevolution* s, double tol);

// As move_srev_generator_ends_to_axis on the face's surface; when neither end was near the axis
// and the generator's chord crosses it inside, the surface's u range is cut to the face's uv
// box. 0, or -1 when the generator cannot be evaluated (or the face is not on an srevolution).
int fix_srev_face_generator_at_axis(gco_data* entries, int face_id, double tol);

// Widen the surface's ranges to cover the face's uv box (a margin of 5e-5 of the box's width,
// within one period on a closed direction). 1 when a range was set, 0 when nothing changed,
// -1 when the surface has the wrong type, the face has no uv box or a trim fails.
int extend_srev_range_to_face(gco_data* entries, int face_id);
int extend_tcyl_range_to_face(gco_data* entries, int face_id);
