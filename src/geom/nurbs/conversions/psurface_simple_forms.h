// Psurfaces recognised as tabulated cylinders (one profile swept along a straight direction)
// and as planes (a flat bilinear patch, or any flat control net). The psurface is never
// changed; the new record belongs to the caller; -1 means "not recognised" and nothing is made.
#pragma once

struct plane;
struct psurface;
struct tcylinder;

// A control net whose columns (or else rows) are the same offsets along one straight direction
// within .9 tol becomes a tcylinder: the profile at v = 0 (or the reversed one at u = 0) as a
// line, an arc or a pcurve, swept from 0 to the net's length along the direction.
int convert_psurface_to_tcylinder(const psurface* s, tcylinder** out, double tol);

// A bilinear 2 x 2 patch with coplanar corners becomes a plane; any other psurface goes to
// convert_flat_psurface_to_plane.
int convert_bilinear_psurface_to_plane(const psurface* s, plane** out, double tol);

// A psurface whose control points all lie within tol of one plane becomes that plane (the
// fitted plane first, then the plane of three control points).
int convert_flat_psurface_to_plane(const psurface* s, plane** out, double tol);
