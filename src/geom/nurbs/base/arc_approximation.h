// Circular arcs as polynomial (non-rational) pcurves: a degree and segment count read from
// fixed tables by the ratio of radius to tolerance and by the sweep, and the piecewise
// Bezier fit with C1 joints.
#pragma once

struct conic;
struct pcurve;

// Degree (5 to 11) and number of segments that keep the polynomial within tol of an arc of
// the radius (model units) and sweep (radians, at most a full turn). Returns 0.
int select_arc_approx_order(double radius, double sweep, double tol, int* degree, int* nseg);

// A form 'n' pcurve of the degree (at least 3) with nseg segments through the arc,
// parameterised by its angle.
// 0 with the new curve (the caller frees it), or -1 for a conic that is not an arc or
// arguments out of range.
int approx_arc_by_pcurve(const conic* arc, int degree, int nseg, pcurve** out);
