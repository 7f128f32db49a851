// Swept and ruled surfaces as exact NURBS psurfaces: a surface of revolution (the generator's
// control net turned through a rational circle), a tabulated cylinder (the generator at both
// directrix ends, linear in v), a ruled surface, and the ruled psurface between two pcurves.
// Each new psurface is form 'n', created with create_psurface and owned by the caller;
// nothing is written on failure and the input record is not changed.
#pragma once

struct pcurve;
struct psurface;
struct rsurface;
struct srevolution;
struct tcylinder;

// u follows the generator (its own parameter and knots), v the rotation: the rational circle
// from start_angle to end_angle (knots in radians). 0, or -1 for a generator that cannot be
// made a pcurve, a bad axis, a sweep above a full turn, or a generator lying on the axis.
int convert_srev_to_psurface(const srevolution* s, psurface** out);

// u follows the generator, v runs linearly from low_bound (the generator moved by the first
// directrix point) to high_bound (moved by the second). 0, or -1 for a generator that cannot
// be made a pcurve, or after "Tcyl unsupported directrix definition nsegs %d nlocs %d\n" on
// the console for a directrix that is not a string of one two-point section (0 sections and
// points for one that is no string).
int convert_tcyl_to_psurface(const tcylinder* s, psurface** out);

// The ruled surface between its two generator curves (curve 1 reversed first when jdir is 1),
// by create_ruled_psurface. 0, or -1 when a curve cannot be made a pcurve, or after "Error in
// conversion of ruled surface to psurface %d\n" with the code of create_ruled_psurface.
int convert_rsurface_to_psurface(const rsurface* s, psurface** out);

// The psurface ruled between two pcurves: u follows the curves (the knot vectors merged, the
// second curve's range mapped onto the first's, then normalised to 0..1), v runs from curve 1
// (v 0) to curve 2 (v 1) with degree 1. Both curves are changed: the lower degree is raised
// to the higher. The origin is curve 1's first control point. 0, or -2 when a degree cannot
// be raised, -3 when the knot vectors cannot be merged (a range below 1e-5), -4 when a knot
// cannot be inserted, -5 when a curve does not end with the control point count the merged
// knot vector needs.
int create_ruled_psurface(pcurve* c1, pcurve* c2, psurface** out);

// The curve the ruled surface traces at fixed v (0 on curve 1, 1 on curve 2), exactly:
// (1 - v) C1(u) + v C2(u) over the normalised u of the ruled psurface. Where the two curves'
// weights are proportional (non-rational curves included) it has their common degree and
// merged knots; otherwise the denominators multiply, and it is a rational curve of twice that
// degree with every breakpoint held that often. A new pcurve (form 'n', the caller frees it)
// in *out. A conic generator, which the surface traces by its angle, enters as a fit of quintic
// pieces within 1e-10 of its size. 0, or -1 with nothing handed out.
int create_ruled_iso_pcurve(const rsurface* s, double v, pcurve** out);
