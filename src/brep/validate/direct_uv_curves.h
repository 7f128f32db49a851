// uv curves of edges that need no fitting: the edge curve mapped into a plane's axes, a
// straight iso line from the pole of a collapsed side, and a straight iso line through uv
// samples that already lie on one. Each gives 0 with a new uv pcurve (u in x, v in y) owned by
// the caller, or -1 (no curve) so that the caller tries its next method. End points: six
// doubles, the 3-D start and end of the edge use. direction > 0: the use runs along the edge.
#pragma once

struct gco_data;
struct pcurve;
struct plane;

// The edge curve (conic, string or pcurve) expressed in the plane's axes, reversed for a use
// against the edge. Another curve type: two ERROR lines and -1.
int plane_edge_uv_curve(gco_data* entries, int plane_id, int curve_id, int direction, double* ends,
                        pcurve** out);

// A trimmed copy of the pcurve with its poles in the plane's axes (degree, knots and weights
// kept). -1 when the copy or trim fails.
int map_pcurve_to_plane_uv(const plane* p, const pcurve* c, double* ends, pcurve** out);

// An edge that starts or ends at a pole of a collapsed side (within tol) and runs along an iso
// line from it: the straight uv line along it, checked at 11 points against the edge curve.
int pole_edge_uv_curve(gco_data* entries, int surface_id, int curve_id, int uflag, int vflag,
                       double tol, int direction, double* ends, pcurve** out);

// uv samples on a u or v iso line whose surface points reproduce the samples' 3-D points
// (points: 3 doubles per sample) within tol: the straight uv line from the first to the last.
int iso_line_edge_uv_curve(gco_data* entries, int surface_id, int curve_id, const double* points,
                           const double* uv, int n, double tol, pcurve** out);
int const_v_line_check(gco_data* entries, int surface_id, int curve_id, const double* points,
                       const double* uv, int n, double tol, pcurve** out);
int const_u_line_check(gco_data* entries, int surface_id, int curve_id, const double* points,
                       const double* uv, int n, double tol, pcurve** out);
// Iso line in direction 1 (u = value) or 2 (v = value): 0 with the line and its largest
// deviation *deviation; -1 otherwise.
int iso_line_check(gco_data* entries, int surface_id, const double* points, const double* uv, int n,
                   int direction, double value, double tol, pcurve** out, double* deviation);
