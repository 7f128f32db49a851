// Fitting a face's psurface to the face: cutting it down to knots that bound the face and
// widening it so that the face's parameter box fits, one direction (1 u, 2 v) at a time.
#pragma once

struct gco_data;

// Cuts the psurface of face face_id in the direction to the interior knots just outside box
// (umin, vmin, umax, vmax) or, without such knots, to within .001 of the box's extent of it;
// then widens it with extend_psurface_to_box. 1 when the widening changed the surface, 0 when
// only the cut did, -1 when the surface is no psurface, nothing needed cutting or a cut failed.
int trim_psurface_range_at_knots(gco_data* entries, int face_id, int direction, const double* box);

// Cuts the psurface of face face_id in the direction at interior knots of full multiplicity
// that lie at the face's uv box (within the snap tolerance of the `pstolmodel` setting), then
// widens the surface in both directions to the box. 1 when anything changed, 0 when nothing
// did (or the face has no uv box), -1 when the surface is no psurface or a cut failed.
int trim_face_psurface_at_knots(gco_data* entries, int face_id, int direction);

// Widens the psurface of face face_id in the direction so that [lo, hi] of box fits with a
// margin of 5e-5 of its extent (only ends that the box reaches or passes move). 0 when nothing
// moved, 1 when the surface was widened, -1 when it is no psurface or the re-range failed.
int extend_psurface_to_box(gco_data* entries, int face_id, int direction, const double* box);
