// Whether a run of 3-D points lies on the line from its first point to its last.
#pragma once

// Points P0 .. Pn-1 (three doubles each): the line origin P0 and unit direction towards Pn-1,
// every point's parameter along it (the first 0, the last the chord length) and the index of
// the point farthest from the line (0 when none is farther than the others start). 1 when
// every inner point's squared distance is at most tol^2 (also for n = 2), 0 when not, -1 when
// the first and last points are closer than tol (the outputs then mean nothing).
int check_points_collinear(const double* points, int n, double tol, double* origin,
                           double* direction, double* params, int* farthest);
