// Pairs of segments of a polyline that may meet, found by sweeping their boxes along u so
// that crossing searches over long boundaries need not test every pair.
#pragma once

#include <functional>

// Most pairs one sweep hands over; beyond it the search is given up.
const long long max_swept_segment_pairs = 5000000;

// Widening of a (u, v) box before boxes are compared for a crossing search: a millionth of
// its size plus a trillionth of its largest coordinate, so that rounding in a crossing
// test loses no pair whose boxes are found apart.
double crossing_box_slack(double lo_u, double hi_u, double lo_v, double hi_v);

// Segment s (0 <= s < nseg) joins point s and point (s + 1) % npts of pts ((u, v) pairs).
// Calls visit(a, b), a < b, for every pair whose boxes overlap once widened by a millionth of
// their size (so rounding in a crossing test loses no pair), until visit returns false.
// Segments with a coordinate not finite meet nothing. 0 when the sweep ended or visit stopped it, -1
// when more than max_swept_segment_pairs pairs were met (the rest are not visited).
int sweep_overlapping_segments(const double* pts, int npts, int nseg, const std::function<bool(int, int)>& visit);
