// Projection of an edge curve into the parameter space of a surface: the fitted uv curve of
// one edge use. Planes are mapped exactly and edges from a pole become straight lines; other
// edges are sampled span by span, inverted onto the surface, unwrapped across seams and fitted
// by cubic Hermite spans, failing spans being refined for at most twelve iterations.
// sense > 0: the use runs along the edge curve. On success ends holds the 3-D start and end of
// the use and *out a new uv pcurve in the direction of the use (owned by the caller).
#pragma once

struct gco_data;
struct pcurve;

// Conic and string edges (any curve), fit tolerance 5e-5.
int project_curve_edge_to_uv(gco_data* entries, int surface_id, int curve_id, int sense, double* ends,
                             pcurve** out);
// The same with the caller's fit tolerance (model units; for an arc at most a tenth of its radius).
int project_curve_edge_to_uv_tol(gco_data* entries, int surface_id, int curve_id, int sense, double tol,
                                 double* ends, pcurve** out);
// Pcurve edges, fit tolerance 5e-5, with a forced fit as last resort.
int project_pcurve_edge_to_uv(gco_data* entries, int surface_id, int curve_id, int sense, double* ends,
                              pcurve** out);
// Pcurve edges with the caller's fit tolerance.
int project_pcurve_edge_to_uv_tol(gco_data* entries, int surface_id, int curve_id, int sense, double tol,
                                  double* ends, pcurve** out);

// Breakpoints of an edge curve for sampling: a pcurve's distinct knots (clipped to its trim
// range when clip_to_trim is set and it is trimmed), a string's points (one span per
// segment, so that the whole string is covered), else the curve's parameter range.
// 0, or -1 when the curve's range cannot be had.
int get_edge_curve_breakpoints(gco_data* entries, int curve_id, int clip_to_trim, int* count,
                               double** breaks);
