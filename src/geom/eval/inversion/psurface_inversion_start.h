// Start parameters for point inversion on B-spline surfaces: the general guess from the iso
// curves of the surface's sample cache (projections, interpolation between neighbouring iso
// curves, up to three alternating refinements), and the guess of nearly bilinear surfaces from
// the control net itself.
#pragma once

struct psurface;

// Guess from the cached iso curves (the cache is built when the surface has none and kept
// on it). 0 with (u, v) and the distance reached, or -1 when the cache cannot be built or no
// iso curve gives a candidate.
int guess_psurface_params_from_iso_samples(const double* point, psurface* s, double* u, double* v,
                                           double* dist);

// Guess from the projection of the point on the control net (cells, segments, poles) of a
// non-rational surface of degree 1, or of higher degree with at least 3 x degree poles in
// both directions; any other surface gets the general guess. 0 with (u, v), or -1 when
// nothing of the net lies within 1000 model units.
int guess_psurface_params_from_net(const double* point, psurface* s, double* u, double* v);
