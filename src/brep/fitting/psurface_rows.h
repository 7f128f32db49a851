// Corner points and boundary rows of a psurface's control net. Side codes: 1 u minimum (first
// column), 2 u maximum (last column), 3 v minimum (first row), 4 v maximum (last row).
#pragma once

struct psurface;

// The four corner control points with the origin added, in the order u min v min, u max v min,
// u min v max, u max v max (twelve doubles). Always 0.
int get_psurface_corner_points(const psurface* s, double* corners);

// out = point + vector; out may be either input.
void offset_point(const double* point, const double* vector, double* out);
void copy_point(const double* source, double* destination);

// Replaces the boundary row or column of side code side by count absolute points (three
// doubles each) with their weights, first inserting nknots knot values into the whole net
// along that side. 0; -1 when the counts do not fit or a knot insertion fails (the net is
// then unchanged).
int fix_psurf_to_points(psurface* s, int side, const double* points, const double* weights, int count,
                        const double* knots, int nknots);
