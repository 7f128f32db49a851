// Where the uv curves of a face on a closed surface cross the period lines of their surface
// (lower bound, middle and upper bound of a closed direction, repeated by whole periods):
// pole snapping onto a line, moves by whole periods, the control-polygon test, Bezier
// decomposition and the crossing search on one segment.
#pragma once

struct pcurve;

// Moves poles lying within tol of the line (coordinate dir: 1 u, 2 v) onto it.
void snap_pcurve_poles_to_value(pcurve* c, double value, double tol, int dir);
// Moves the curve by whole periods (max - min) so that it lies in min .. max.
void shift_pcurve_into_period(pcurve* c, double min, double max, double tol, int dir);
// *flag 1 when the control polygon reaches or passes the line, else 0.
void pcurve_poles_cross_value(const pcurve* c, double value, int dir, int* flag);
// The curve as Bezier segments of one degree (poles as x, y, z triples with the origin added,
// rational curves replaced by polynomial segments within 1e-5) and the knot list of nseg + 1
// values. 0, or -1 (nothing allocated); the caller frees *poles and *knots.
int pcurve_to_bezier_polygons(const pcurve* c, double** poles, double** knots, int* nseg, int* deg);
// Parameters in 0..1 of one Bezier segment (deg + 1 poles, x, y, z triples) where its
// coordinate crosses value within tol; unsorted.
void find_coordinate_crossings(const double* poles, int deg, double value, double tol, int dir, int* count,
                               double* params, int capacity);
// One crossing of a segment whose ends lie on one side of the line becomes the two crossings
// around the coordinate's extremum, or one touching point.
void find_double_crossing(const double* poles, int deg, double value, double tol, int dir, int* count,
                          double* params);
// Sorts the parameters, turns those at the curve's ends into end snaps (the curve and its loop
// neighbour ending on the line), drops duplicates; returns the count kept.
int split_curve_at_parameters(double* params, int count, double a, double b, int dir, double value, pcurve** curve,
                              pcurve* previous, pcurve* next);
void sort_doubles_ascending(double* values, int count);
// Moves the start (end 0) or end (end 1) of a uv curve to the point.
void set_curve_end_point(pcurve* c, int end, const double* point);
