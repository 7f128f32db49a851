// Snapping the generator of a surface of revolution onto its axis where a side of the surface
// nearly collapses there.
#pragma once

struct srevolution;

// Flags of a surface of revolution by its corner points (umin, vmin) and (umax, vmax) lying
// within the tolerance of the axis, and each such end of the generator that is off the axis
// by more than 1e-4 of the tolerance moved onto the generator's crossing with the axis (conic
// angle, string point or first / last pole); caches of the old shape are dropped and the box
// is read again. 0, or -1 when a surface evaluation fails or a crossing lies farther than 10 %
// of the u range from the end (that end unchanged); the flags found so far are returned.
int snap_srevolution_generator_to_axis(srevolution* s, double tolerance, int* uflags,
                                       int* vflags, double* box);
