// The last steps that make the edge curves of a prepared solid fit for an exact-geometry
// consumer: every vertex pulls the ends of its edge curves up to itself where a curve stops
// short of it, and every pcurve edge loses degenerate end spans, sliver spans between corner
// knots and corner knots that are in fact smooth, and is then divided into separate edges at
// its remaining corner (C0) knots and into two edges when it is closed.
#pragma once

struct gco_data;
struct pcurve;

// Extends (or, for a pcurve whose tangent would turn back, pulls the end pole of) the curve of
// every edge of the vertex that stops short of it. The result of the last extent change (0
// when nothing changed).
int fit_vertex_edge_ends(gco_data* entries, int vertex_id);

// 0 when extending the pcurve to parameter x keeps its end tangent's direction, -1 when the
// end would turn back. Curves of degree below 3 always 0.
int check_pcurve_end_extension(const pcurve* c, double x);

// Trims away a first or last span whose inner knot and middle both lie within `length` of the
// curve's end point. 0, or -1 when the trim extents cannot be applied or the curve evaluated.
int trim_degenerate_end_spans(pcurve** address, double length);

// Removes every corner knot (an interior knot of full multiplicity) at which the control
// polygon runs straight through within the tolerance, with the knot spacing after it rescaled
// so that the curve's speed stays continuous. Curves below degree 2 are left alone.
void remove_g1_c0_knots(pcurve* c, double tolerance);

// Divides the edge (whose curve is a pcurve) at its corner knots and once more when its curve
// is closed; each division appends the second curve half at *count, the new vertex at
// *count + 1 and the second edge at *count + 2. *replaced becomes 1 when the edge or its curve
// changes. The caller guarantees room for edge_division_room entries. 0, or -1.
int divide_edge_curve_at_c0_knots(gco_data* entries, int* count, int edge_id, int* replaced);

// The most entries divide_edge_curve_at_c0_knots can append for the edge.
int edge_division_room(gco_data* entries, int edge_id);

// Splits the edge at parameter t of its curve, in its faces' loops too: curve half at *count,
// vertex at *count + 1, edge at *count + 2; *count grows by 3. 0, or -1.
int split_edge_at_curve_param(gco_data* entries, int* count, int edge_id, double t);
