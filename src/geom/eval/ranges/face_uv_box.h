// The parameter box of a face: the box of the control points of the uv curves in the face's
// curvelist. It contains the curves but can be larger than their own extent.
#pragma once

struct face;

// Writes umin, vmin, umax, vmax of every control point (plus origin) of every uv curve of the
// face, domain after domain. 0, or -1 with the box untouched when the face has no uv curve.
int get_face_uv_extents(const face* f, double* box);
