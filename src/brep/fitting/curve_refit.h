// A curve of the gco block (conic, pcurve or string) refitted as a B-spline pcurve of a chosen
// degree: knots where the source turns and at its inflections, control points from points of
// the source, optionally pulled to the mean of two surfaces, then massaged onto the source
// (and the surfaces' intersection). The sewing calls it with degree 3 between an edge's two
// surfaces.
#pragma once

struct gco_data;
struct pcurve;

// The turning limit (radians) between knots for degree p and degree hint q.
double refit_turning_limit(int p, int q);

// New pcurve of degree p for curve entity curve_id into *out (owned by the caller). surf_b
// below 1 means no second surface; surf_a below 0 means no surface target at all. A string
// becomes a degree-1 pcurve at once (its record is released and the entity's slot left
// empty for the caller); result 0. For a conic or pcurve: the massage fit's result, the new
// pcurve handed out in any case once made. -1 with nothing handed out on another type or a
// failed evaluation or allocation.
int refit_curve_as_pcurve(gco_data* gco, int curve_id, int p, int q, int surf_a, int surf_b, double tol, pcurve** out);
