// Kernel geometry read back into a gco entry array: each reader appends one new entity at index
// `*end` (the caller has made room) and advances `*end`; searches for entities that already exist
// look at the entries start .. *end - 1, matching the kernel identifier with the entry's he_id.
// Lengths come back multiplied by `scale_factor`; parameters and parameter-space values as they
// come. Failures are reported and give -1 with `*end` unchanged for the failing entity.
//
// The 2-D pcurve of an SP curve keeps the tag of the kernel surface it lies on in its entry's
// `mark` (a whole 32-bit tag; the pcurve record's own projection field holds only 16 bits).
#pragma once

#include "model/gco_block.h"

struct pcurve;

int rd_curve(int curve, gco_data* entries, int* end);
int rd_line(int curve, int identifier, const double* point, const double* direction, gco_data* entries, int* end);
int rd_circle(int curve, int identifier, const double* centre, const double* axis, double radius, gco_data* entries,
              int* end);
int rd_ellipse(int curve, int identifier, const double* centre, const double* major_dir, const double* minor_dir,
               double major, double minor, gco_data* entries, int* end);
int rd_bspline(int curve, int identifier, gco_data* entries, int* end);
int rd_trcurve(int curve, int identifier, gco_data* entries, int* end);
int rd_spcurve(int curve, int identifier, gco_data* entries, int* end);

// The curve of an edge as a B-spline (state "g", he_id 0); its fall-backs read the curves of
// the edge's fins or sample the edge.
int rd_edge_curve_ps(int edge, gco_data* entries, int* end, int start);
int rd_fin_curve_ps(int edge, gco_data* entries, int* end, int start);
int rd_create_curve_ps(int edge, gco_data* entries, int* end, int start);

// Finds the vertex entity of the kernel vertex among start .. *end - 1 (adding edge `edge_index`
// to its edge list) or appends a new one; `point` gives the point for a vertex without one and
// receives the vertex position (model units).
int rd_vert_ps(int vertex_tag, int edge_index, gco_data* entries, int* end, int start, double* point,
               int* vertex_index);

// Trims curve entity `curve_id` to the parameters of the two points (an arc or ellipse may run
// through its seam; another curve given backwards is trimmed and reversed).
int trim_curve_to_end_points(gco_data* entries, int curve_id, const double* start, const double* finish, int edge_id);

// Turns the whole arc or ellipse `curve_id` of a ring edge to start and end at `point`, its one
// vertex; other curves stay as read. 0, or -1 (reported) when the point cannot be placed.
int start_ring_curve_at_vertex(gco_data* entries, int curve_id, const double* point, int edge_id);

// A cubic pcurve through the points thinned by the tolerance (chord-length parameters, C1
// through every kept point). 0 with *out, -1 for fewer than 3 points or points that never leave
// the tolerance of the ends.
int fit_pcurve_to_point_list(const double* points, int count, double tolerance, pcurve** out);

// Frees the data and header of entries from .. to - 1 (scratch read-back entities).
void free_readback_entries(gco_data* entries, int from, int to);
