// Diagnostics of B-spline surfaces: the tangent-continuity test across joints of full
// multiplicity and the derivative report at the corners of every knot-span patch. Neither
// changes the surface.
#pragma once

struct psurface;

// Sets *smooth to 1 when the control polygon does not bend at any interior knot of full
// multiplicity (always 1 for forms other than 'n'), else 0. Returns 0.
int psurface_is_tangent_continuous(const psurface* s, int* smooth);

// Prints the derivative report of the surface through the INFO printer (knot checks, degrees
// and counts, corner derivatives and curvatures of every patch, chordal sizes, the knot lists
// and the differences across patch borders above tol). Returns 0.
int print_psurface_derivatives(const psurface* s, double tol);
