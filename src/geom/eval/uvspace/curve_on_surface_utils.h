// Small routines on uv curves and edges that face-loop work in parameter space relies on:
// the crossing of two 2-D lines, the angle two edges make at a vertex, the iso-line test of
// a uv curve and the cubic Hermite-style pcurve through points with tangents.
// A uv curve is a pcurve whose pole x is u and pole y is v (plus its origin).
#pragma once

struct gco_data;
struct pcurve;

// The lines through a-b and c-d (two doubles each). 1 with the crossing (x, y), its parameter
// r on the first line (0 at a, 1 at b) and s on the second (0 at c, 1 at d); 0 with nothing
// written when either pair is closer than 1e-5 or the sine of the angle between the lines is
// below .001 in magnitude.
int intersect_2d_lines(const double* a, const double* b, const double* c, const double* d,
                       double* r, double* s, double* x, double* y);

// The angle (0 to pi) between the unit tangents of two edges' curves at the points of the
// curves nearest the vertex (projection tolerance .001 / units_factor, .001 when the factor
// is not above 0). 0, or -1 when an entry is not what it should be, or a projection or
// evaluation fails.
int edge_joint_angle(gco_data* entries, int vertex_id, int edge_a, int edge_b, double* angle);

// Kind 1 when every pole's u equals the first pole's within 1e-5 (value = that u, start and
// end the v of the first and last pole), kind 2 the same with v constant (running in u), 0
// otherwise. When both hold, the end-to-end displacement decides: kind 2 when |du| exceeds
// 100 |dv|, kind 1 when |dv| exceeds 100 |du|, else 0. Values include the origin.
void pcurve_iso_direction(const pcurve* c, int* kind, double* value, double* start,
                          double* end);

// A new cubic form 'n' pcurve (owned by the caller) through the first and last of n >= 2
// points with the given end tangents, its interior poles shaped by the interior points and
// tangents; knots from the parameters (shifted to start at 0), poles relative to the first
// point. 0, or -1 (nothing written) for n below 2 or when the record cannot be made.
int fit_cubic_pcurve_hermite(const double* points, const double* tangents, const double* params,
                             int n, pcurve** out);
