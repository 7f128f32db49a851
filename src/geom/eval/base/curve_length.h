// Curve lengths and area integrals: strings, pcurves (whole or between two parameters),
// conics and composite curves, estimated from points and tangents (each sample interval taken
// as a circular arc fitted to its chord and end tangents), and the signed area sums of a pcurve
// in the xy plane.
#pragma once

struct gco_data;
struct conic;
struct string;
struct pcurve;

// Sum of the segment lengths of the first section (0 for fewer than two points).
void get_string_length(const string* s, double* length);

// Length of the piece between two samples (point and first derivative, six doubles each):
// the chord times the arc-to-chord factor of the end tangents; 0 for a chord below 1e-6.
void estimate_arc_length_from_tangents(const double* sample0, const double* sample1,
                                       double* length);

// Length over the whole knot range, degree + 1 samples per knot span. 0, or -1 when the curve
// cannot be evaluated (length untouched).
int get_pcurve_length(pcurve* c, double* length);
// Length between the native parameters params[0] and params[1] (either order; they may lie
// outside the knot range). 0 or -1.
int get_pcurve_length_between(pcurve* c, const double* params, double* length);

// An arc's length is its sweep times its radius; other conics are sampled at
// trunc(10 sweep + 2) parameters. Always 0.
int calc_conic_length(const conic* c, double* length);
// Length of a curve entity by type (conic, string, pcurve, composite curve). 0, or -1 for another type or a
// failed length.
int calc_gco_curve_length(gco_data* entries, int gco_id, double* length);

// Sum of the lengths of a composite curve's members. 0, or -1 without members or when a
// member's length fails.
int get_comp_crv_length(gco_data* entries, int gco_id, double* length);

// Signed area sums over 3 npoints + 2 samples (500 from 167 poles on) between the curve's
// range ends, x and y only: mode 2 sums (y1 - y0)(x0 + x1), any other mode (x1 - x0)(y0 + y1).
// For a closed curve the sums are twice the enclosed area (mode 2 positive, mode 1 negative
// when counter-clockwise). 0, or -1 when the curve cannot be evaluated.
int integrate_pcurve_area(const pcurve* c, int mode, double* sum);
int integrate_pcurve_area_dx(const pcurve* c, double* sum);

void copy_vector3(const double* from, double* to);
