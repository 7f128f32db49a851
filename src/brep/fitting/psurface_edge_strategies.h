// One boundary row or column of a psurface refitted onto its side's target curve, by the
// target's kind: a straight string (the row put on the line between the corners), a circle or
// ellipse arc (its exact rational quadratic form, refined to the row's knots), a pcurve
// (copied pole for pole when it matches the row's degree, count and knot spacing, else fitted
// by the massage fit). Common arguments: the psurface, side code (1 to 4), the target curve and
// its type (in/out: a strategy may replace the target by a pcurve, freeing the old record),
// sense (+1 when the target runs with increasing parameter along the side), tol, the side's
// start and end corner points, the row's count, degree and stored knots, and its control
// points as absolute x, y, z, w quadruples. 0 when the boundary was refitted, non-zero with it
// unchanged otherwise.
#pragma once

struct gco_data;
struct psurface;

int fix_psurf_edge_string(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense, double tol,
                          const double* start_corner, const double* end_corner, int count, int degree,
                          const double* knots, const double* points);
int fix_psurf_edge_conic(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense, double tol,
                         const double* start_corner, const double* end_corner, int count, int degree,
                         const double* knots, const double* points);
int fix_psurf_edge_pcurve(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense, double tol,
                          const double* start_corner, const double* end_corner, int count, int degree,
                          const double* knots, const double* points);

// Refines a Bezier curve of degree p (p + 1 homogeneous points x w, y w, z w, w in points;
// stored knots, 2 p values, in knots) by knot insertion until it has target_count points and
// the interior knots of target_knots (target_count + p - 1 stored values). Both buffers have
// room for the result. Always 0.
int insert_target_knots(int p, int target_count, double* points, double* knots, const double* target_knots);
