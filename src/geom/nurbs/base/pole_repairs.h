// Repairs of control nets before kernel geometry is made: control points crowding an end of
// a pcurve are removed, and Bezier segments of a psurface's boundary that collapsed to a
// point are spread out along their neighbouring legs. Both change the record in place.
#pragma once

struct pcurve;
struct psurface;

// Removes the second control point (and one knot) at an end whose first leg, alone or
// weighted by the knot spacing, is shorter than tol; at most degree passes over both ends. 1 when points were
// removed, 0 when none were or the form is not 'n', -1 for a record that is no sound pcurve.
int fix_degen_pcurve(pcurve* c, double tol);

// Spreads the collapsed Bezier segments after interior knots of full multiplicity in the
// boundary rows and columns. 1 when a segment was repaired, 0 when none needed it (or the
// form is not 'n'), -1 for an unsound record or a failed spread (earlier repairs stay).
int fix_degenerate_psurface_segments(psurface* s, double tol);

// Spreads the collapsed run of control points at joint index c of boundary row `index`
// (direction 1, along u) or column `index` (direction 2, along v) along the incoming and
// outgoing legs, in steps of at most 2 tol. 0, or -1 when no leg longer than tol exists on
// a side (or the indices lie outside the net).
int spread_collapsed_poles(psurface* s, double tol, int direction, int index, int c);
