// Direct kernel roads of swept primitives: the mend of contour curve end poles and the pipe
// along straight centre lines.
#pragma once

#include <cstdint>

#include "model/gco_block.h"

// Moves the second (and last-but-one) control point of every pcurve among the `count` curves
// whose first (last) two poles coincide within 1e-5/unit towards the third (third-from-last).
// 0, or -1 for a curve that cannot be mended.
int fix_contour_curve_end_poles(int count, const int32_t* ids, gco_data* entries);

// Pipe of one centre-line curve as kernel cylinders: a two-point string becomes one cylinder.
// A hollow pipe (inner radius at least 1e-6) and any other centre line are left to the gco
// road: -1 without a message. 0 with the body.
int create_toroidal_pipe_body_ps(gco_data entry, gco_data* entries, int* body);
