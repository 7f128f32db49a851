// The plane of a flat psurface: a plane fitted through the control points (their centroid and
// the normal of least spread), accepted when every control point lies within the tolerance.
#pragma once

struct plane;
struct psurface;

// 0 with a new plane (the caller frees it) through the middle of the control points' spread
// along the fitted normal, with u along the control net's rows; -1 when the spread exceeds
// 2 tol or no frame can be formed. The psurface is not changed.
int convert_psurface_to_plane(const psurface* s, plane** out, double tol);
