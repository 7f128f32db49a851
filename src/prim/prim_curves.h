// Knot vectors of pcurves whatever their form, for the builders that read knots.
#pragma once

struct pcurve;
struct psurface;

// The npoints + degree - 1 stored knots of a pcurve: as stored for form 'n', the clamped
// uniform vector 0 .. npoints - degree for form 's', and for form 'z' (Bezier pieces of
// degree + 1 poles sharing their ends) every piece end repeated degree times. -1 for another
// form or a Bezier pole count that does not make whole pieces, and for stored knots that are
// not finite, decrease somewhere or span no range.
int pcurve_knot_vector(const pcurve* c, double* knots);

// The stored knots of a psurface in u (direction 1: ncols + degree_u - 1 values) or v (2), by
// the same rules as pcurve_knot_vector. -1 for a form or pole count that gives none.
int psurface_knot_vector(const psurface* s, int direction, double* knots);
