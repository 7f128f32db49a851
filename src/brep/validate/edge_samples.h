// Points along edge curves for the diagnostics of the analysis report: the parameter range
// of an edge's curve between its vertices, and evenly spaced points of it printed with a
// prefix.
#pragma once

struct gco_data;

// The parameters (start, end) on the edge's curve of its start and end vertex in range[0]
// and range[1]. 0, or -1 when the entry is not an edge or a vertex cannot be placed on the
// curve.
int compute_edge_curve_length(gco_data* items, int edge_id, double* range);

// Prints n points (n cut to 1..20) of curve `curve_id` at the parameters start + i (end -
// start) / n, i = 0 .. n - 1, each as "<prefix>x, y, z" with four decimals through the INFO
// printer; when the polyline through them is shorter than (n - 1) x `tol`, fewer points about
// `tol` apart (only the first when it is shorter than `tol`).
void print_edge_curve_points(gco_data* items, int curve_id, const double* range, int n, double tol,
                             const char* prefix);

// The points of an edge's curve between its vertices, run in the direction of the use (a
// negative `direction` runs from the end vertex); nothing when the range cannot be had.
void print_edge_samples(gco_data* items, int edge_id, int direction, int n, double tol, const char* prefix);

// print_edge_samples for every edge use of the face with an edge id above 0.
void print_face_edge_samples(gco_data* items, int face_id, int n, double tol, const char* prefix);
