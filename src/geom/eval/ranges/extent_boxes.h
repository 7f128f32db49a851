// Extent boxes: a box is six doubles (minimum x, y, z, then maximum x, y, z); the empty box
// has every minimum at the largest double and every maximum at its negative. The operations
// on boxes, and the boxes of single records from their defining points (control points,
// extreme points of conics), not exact curve and surface bounds.
#pragma once

struct conic;
struct string;
struct pcurve;
struct psurface;
struct point;

// Makes the box empty.
void clear_extents(double* box);
// The same under the name the facet and repair code use.
void init_extents_empty(double* box);
// Widens the box to contain the point (per coordinate, two separate tests).
void extend_extent_by_xyz(double x, double y, double z, double* box);
void extend_extent_by_point(const double* p, double* box);
// Merges box b into box a (minimum of minima, maximum of maxima).
void merge_extents(double* a, const double* b);

void add_point_extent(const point* p, double* box);
// Arcs and ellipses by their end points and the extreme points inside their range; other
// forms by nine points at the normalised parameters 0, 0.125, .. 1.
void add_conic_extent(const conic* c, double* box);
void add_string_extent(const string* s, double* box);
void add_pcurve_extent(const pcurve* c, double* box);
// The same (every control point plus the origin, weights ignored) under the name the face uv
// box code uses.
void add_pcurve_extent2(const pcurve* c, double* box);
void add_psurface_extent(const psurface* s, double* box);
