// Psurfaces recognised as surfaces of revolution: iso curves in one direction that are arcs
// about one axis with one sweep make an srevolution whose generator is the iso curve of the
// other direction (a line, an arc or a pcurve). The psurface is never changed.
#pragma once

struct psurface;
struct srevolution;

// 0 with a new srevolution (axis from the arcs' centre along their normal, angles 0 to the
// sweep) that the caller owns; -1 when the surface is not recognised within tol (nothing is
// created, nothing printed).
int convert_psurface_to_srev(const psurface* s, srevolution** out, double tol);
