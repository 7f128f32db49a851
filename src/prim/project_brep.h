// The project primitive (kind 13): a face swept along the projection vector onto the
// target plane becomes a closed solid of the source face copy, its projection on the plane
// and one side face per edge use that does not lie in the plane.
//
// Conventions where a use is walked against its edge's curve (sense 0 or below): the
// projected 3-D curve of a use always runs in loop order, from the projection of the use's
// start vertex to that of its end vertex, so the projected face uses its projected edges
// with sense +1 and the side faces with -1. Knots of a backward walk keep the curve's own
// parameter range: knot j becomes K_first + K_last - K_(last - j), and a trim range is
// mapped the same way. A side face's surface runs in u along the loop (walk order) and in
// v from the source edge towards the plane, so every side face's loop is counter-clockwise
// and every side face takes the sense opposite to the source face copy. A string edge of
// several points is followed through all of them by its side face.
#pragma once

#include "model/gco_block.h"

struct pproj;

// Builds the array from a copy of the psol entry and the caller's block. Accepts a face as
// projection entity only. 0 with the array and count; -1 with a message and no array.
int create_pproj_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);
int create_pproj_face_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);

// Per edge use of the source face (loop order): A side-face flag, B projected-vertex flag,
// points the k source points then the k projected points; *side the sign of the distance
// along the vector from the face to the plane. 0 or -1 with a message.
int compute_projection_data(pproj* rec, gco_data* entries, int* a_flags, int* b_flags, double* points, int* side);

// *flag 1 when some point (string) or pole (pcurve) of the curve lies farther than tol
// from the plane through o with normal n, else 0. Another curve type is reported. 0.
int check_curve_in_plane(const gco_data* curve, const double* o, const double* n, double tol, int* flag);
