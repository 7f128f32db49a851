// Sample cache of a B-spline surface for point inversion: the distinct knots of both
// directions and iso curves at sample parameters near them (psurface_aux), from which the
// start parameters of an inversion are guessed. Built on demand, held by the psurface record
// and released only by its free routine (free_psurface_aux); code that changes the surface
// drops it.
#pragma once

struct psurface;

// Drops any cache of s and builds a new one: the distinct knots and multiplicities per
// direction, the sample parameters (the distinct knots with both ends moved 0.1 % of their
// span inward; with the span midpoints interleaved, 2 n - 1 values, in a direction of fewer
// than 5 distinct knots when the surface is rational or a direction has 2 distinct knots and
// a degree above 3) and the iso curves at every first to fourth sample and at the last one.
// 0, or -1 with s left without a cache (a failed allocation or iso-curve extraction).
int build_psurface_sample_cache(psurface* s);
