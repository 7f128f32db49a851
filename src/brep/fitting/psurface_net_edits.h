// Shape-keeping edits of a psurface's control net in one direction: degree elevation and knot
// insertion, applied to every line of the net across that direction.
#pragma once

struct psurface;

// Raises the degree in direction 1 (u, the rows) or 2 (v, the columns) by amount. 0, or -1 with
// the surface unchanged (no stored knot vector, or a failed elevation).
int elevate_psurface_degree(psurface* s, int direction, int amount);

// Inserts count knot values, each mults[i] times, into the u (v) knot vector. On success the
// record at *address is replaced by a new one with the same attributes and the old one freed.
// 0; -1 with the surface unchanged when its form is not 'n', a multiplicity exceeds the degree
// or an insertion fails.
int insert_psurface_u_knots(psurface** address, const double* values, const int* mults, int count);
int insert_psurface_v_knots(psurface** address, const double* values, const int* mults, int count);
