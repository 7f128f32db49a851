// Joining two B-spline curves end to start into one curve with a C0 knot at the joint, and
// the cycling of a closed pcurve to start at a point (the curve joined with itself and cut).
#pragma once

struct pcurve;

// Joins a followed by b (same degree; a's end must meet b's start within 1e-4, weights too)
// into *joined (new, owned by the caller): a's poles, then b's from the second on moved to a's
// origin; a's knots, then b's inner and end knots shifted to follow. Rational when either is.
// 0, or -1 (*joined null) when they cannot be joined. The inputs are not changed.
int join_pcurves(const pcurve* a, const pcurve* b, pcurve** joined);

// A closed pcurve made to start at the point: *out receives a new pcurve covering one period from
// the point's parameter (owned by the caller), or null when cutting it failed. 0; -1 when the
// curve is not closed, the point cannot be projected or the curve cannot be joined to itself.
int reseat_closed_pcurve_at_point(pcurve* c, const double* point, pcurve** out);
