// Closest point of a pcurve to a point from a start parameter: Newton steps with oscillation
// control, then a regula falsi search in the knot interval that holds the start, and the
// pcurve's full projection as the last resort.
#pragma once

struct pcurve;

// With seeded 1, at most ten Newton steps from *param (in and out), then the bracket search,
// then project_point_to_pcurve; with another value that projection at once. foot receives the
// curve point (origin included), *dist its distance from p. 0, or -1 when no point is found.
int invert_point_on_bcurve_newton(pcurve* c, const double* p, int seeded, double tol, double* foot, double* param,
                                  double* dist);
