// Defects of curve geometry found for the PK find functions (internal to the stand-in):
// self-intersections and degenerate points (where the curve stops moving with its parameter).
#pragma once

#include <vector>

// Parameter pairs {t_a, t_b} (t_a < t_b) where the curve of `curve` passes within `tolerance`
// (kernel units) of itself at two separate places. 0, 22 for a dead tag, 120 for a record that is
// not a curve or a curve without a bounded range.
int psk_curve_self_intersections(int curve, double tolerance, std::vector<double>* pairs);
// Parameters where the curve's first derivative vanishes (its length over the whole range shrinks
// below `tolerance` around them). 0 or an ifail as above.
int psk_curve_degeneracies(int curve, double tolerance, std::vector<double>* params);
