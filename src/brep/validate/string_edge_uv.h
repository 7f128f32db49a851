// Two simpler ways of giving an edge use its uv curve: the densely sampled cubic fit of a
// string (polyline) edge, and the sampled method for any edge curve, whose uv curve is the
// degree-1 polyline through the inverted samples. Both cover the whole edge curve (a string
// with all its segments). sense > 0: the use runs along the edge; ends receives the 3-D start
// and end of the use; *out a new uv pcurve in the direction of the use (owned by the caller).
#pragma once

struct gco_data;
struct pcurve;

// 0, or -1 when no sampling density up to 451 samples gives a compact enough fit.
int project_string_edge_to_uv(gco_data* entries, int surface_id, int curve_id, int sense, double* ends,
                              pcurve** out);
// Conic, string or pcurve edges: 0, or -1 when an evaluation or inversion fails.
int make_edge_uv_curve_sampled(gco_data* entries, int surface_id, int curve_id, int sense, double* ends,
                               pcurve** out);

// A cubic uv B-spline through n uv samples, fitted in groups of a sample steps (a straight
// line when the samples are collinear). 0 with the new curve, -1 (no curve) on failure.
int fit_uv_polyline_bspline(const double* uv, int n, int a, pcurve** out);
