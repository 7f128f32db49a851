// Grid values of face surfaces: the u and v values of a surface block chosen so that straight
// chords between neighbouring grid lines stay within the chord tolerance. Curved directions
// follow the busiest of their curves; straight directions get their two end values.
#pragma once

struct gco_data;
struct ogl_surface_block;
struct srevolution;
struct psurface;

// Prepares the face of block i once (a closed psurface extended across its seam, the surface
// widened to the face's uv box), then grids the block by its surface type: 7 psurface,
// 8 tcylinder, 9 srevolution, 10 rsurface. Other types get no grid and 0.
int calc_face_surface_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol);

// Per-type grids. The tolerance is used by the tcylinder and srevolution cases; the
// psurface and rsurface cases follow `facet_tol`.
int calc_psurface_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol);
int calc_tcylinder_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol);
int calc_srevolution_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol);
int calc_rsurface_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol);

// Native parameter range of a generator curve of the given type.
void get_generator_param_range(const void* curve, int type, double* t0, double* t1);

// Merges a cumulative segment distribution (c + 1 parameters t and counts n) into the
// 21-sample table s / acc: every sample keeps the larger count; reversed (direction -1) runs
// the curve from its end and counts the segments from there.
void merge_segment_distribution(double* s, double* acc, int c, const double* t, const double* n,
                                int direction);

// Extends a psurface closed in direction 1 (u) or 2 (v) by one period upward (+1) or
// downward (-1). 0, -1 for an open direction or an allocation failure (surface unchanged).
int extend_closed_psurface_period(psurface* s, int direction, int sense);

// Moves the generator end of a string generator that is nearer the axis onto the axis. 0, or
// -1 for another generator or lines that do not meet.
int snap_srev_generator_to_axis(srevolution* s);
