// Curve bookkeeping beside evaluation: native parameter ranges (extents), end points and the
// closed test.
//   conic: start_angle .. end_angle; string: 0 .. 1 (strings whose extents are set are two-point
//   lines); pcurve: its extents when trimmed, else its first and last stored knot.
#pragma once

struct gco_data;
struct conic;
struct string;
struct pcurve;

// Extents of curve entity gco_id; another type reports "Error in definition of curve extents"
// and "- unsupported curve type %d\n" and gives -1.
int get_gco_curve_extents(gco_data* entries, int gco_id, double* start, double* end);

// Start and end point (six doubles) of curve entity gco_id (composite curves through their
// first and last members). 0, or -1 for another type or a failed evaluation.
int get_gco_curve_end_points(gco_data* entries, int gco_id, double* ends);
// A trimmed form 'n' pcurve is evaluated at its extents; otherwise the first and last pole
// plus origin. -1 for an unknown form.
int get_pcurve_end_points(const pcurve* c, double* ends);
// Both ends of a composite curve: the start of its first member (its end when reversed) and
// the end of its last member (its start when reversed). 0, or -1 without members or when a
// member fails.
int get_comp_crv_end_points(gco_data* entries, int gco_id, double* ends);

// Closed flag (1 or 0) and range of the curve of one entry: conics and pcurves by their tests,
// strings open over 0 .. 1. Another type reports "Error in checking of curve for closed
// condition\n" and gives -1.
int get_curve_closed_condition(gco_data* entry, int* closed, double* range);
// Closed when the ends meet within .001 (then .0001, 1e-5, 1e-6 when everything coincides)
// and the curve is not collapsed to a point.
void get_pcurve_closed_condition(const pcurve* c, int* closed, double* range);
// Closed when an arc or ellipse sweeps a full turn within 1e-5.
void get_conic_closed_condition(const conic* c, int* closed, double* range);
