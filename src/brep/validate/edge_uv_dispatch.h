// The uv curve of one real edge use: the projector chosen by the edge curve's type, and the
// second method for pcurve edges on surfaces with a pole, which cuts the curve where it runs
// past the pole and snaps its ends onto the pole points before projecting it again.
// Edge curves are conics, strings or pcurves. sense > 0: the use runs along the curve; ends
// receives the 3-D start and end of the use; *out a new uv pcurve owned by the caller.
#pragma once

struct gco_data;
struct pcurve;

// 0, or -1 (an unsupported curve type prints two ERROR lines).
int make_edge_uv_curve(gco_data* entries, int surface_id, int curve_id, int sense, double* ends, pcurve** out);
int make_edge_uv_curve_tol(gco_data* entries, int surface_id, int curve_id, int sense, double tol, double* ends,
                           pcurve** out);
// Pcurve edges only; match: the distance within which a curve end counts as at a pole point.
int make_edge_uv_curve_at_poles(gco_data* entries, int surface_id, int curve_id, int sense, double match,
                                double tol, double* ends, pcurve** out);

// Whether the curve runs past a pole point close to one of its ends: *cut 1 with the reduced
// native range in range (2 doubles). 0, or -1 when an evaluation fails.
int clip_edge_range_at_surface_poles(gco_data* entries, int surface_id, int curve_id, int uflag, int vflag,
                                     double tol, int* cut, double* range);

// Moves the first (which 0) or last (which 1) pole of the pcurve onto the point, keeping its
// weight and refreshing the sample cache. 0, or -1 for another end value.
int set_pcurve_end_point(pcurve* c, const double* point, int which);
