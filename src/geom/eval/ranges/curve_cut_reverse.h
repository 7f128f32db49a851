// Small in-place operations for repair and conversion: cutting a curve at a parameter or to a
// range (setting its extents), reversing curves and the parameterisation of surfaces, and
// removing doubled end pole rows and columns of a B-spline surface.
#pragma once

struct gco_data;
struct conic;
struct generator;
struct pcurve;
struct plane;
struct psurface;
struct srevolution;
struct string;
struct tcylinder;

// Cuts curve entity gco_id at its native parameter t: mode 0 keeps t .. end, mode 1 start .. t.
// A cut is made only when the part that goes away is at most half the range and longer than
// 1e-6 of it; otherwise (and for other modes or unreadable extents) 0 without change. Else the
// result of cut_gco_curve_to_range.
int trim_gco_curve_at_parameter(gco_data* entries, int gco_id, double t, int mode);

// Sets a curve entity's range: conic angles; a string keeps its points between the normalised
// parameters start and end (with the points there as its new ends); a pcurve is cut with
// apply_pcurve_trim_extents. 0, or -1 for another type or a failed cut.
int cut_gco_curve_to_range(gco_data* entries, int gco_id, double start, double end);

// Cuts a string's first section to the normalised range [start, end] (0 .. 1 over the whole
// polyline): the points at start and end become its ends, the inner points between them are
// kept (an old end point never stays inside, so a two-point line stays a two-point line).
// 0, or -1 when the new point array cannot be had (the string is then unchanged).
int cut_string_to_range(string* s, double start, double end);

// Sets a curve's range: conic angles; a string keeps its points between the normalised
// parameters start and end (cut_string_to_range); a pcurve gets extents, the trim flag and is
// cut with trim_pcurve_to_range (its result). -1 silently for another type.
int set_gco_curve_extents(gco_data* entries, int gco_id, double start, double end);
// The same on a generator's curve, a pcurve being cut with apply_pcurve_trim_extents.
int set_curve_trim_range(generator* g, double start, double end);

// Reverses the curve of one entry in place (conic, string, pcurve; other types unchanged).
void reverse_gco_curve(gco_data* entry);
// The point at the new parameter -phi is the old point at phi.
void reverse_conic(conic** address);
// The point at the new parameter L - u is the old point at u (L the last stored knot); a
// trimmed curve's extents follow for every form; the sample cache is kept valid.
void reverse_pcurve(pcurve** address);
// Puts the points of a string's first section in reverse order.
void reverse_string_points(string** address);

// Reversals of a face's surface parameterisation (the evaluation caches are dropped).
void reverse_srevolution(srevolution* s);
void reverse_tcylinder(tcylinder* s);
void reverse_plane(plane* s);
// Reverses u: the poles of every row and (form 'n') the u knots, mirrored to run from 0; the
// degeneracy code is reset.
void reverse_psurface_direction(psurface* s);

// Form 'n', degree >= 2 in the direction: removes the inner row (column) of a first or last
// pair of rows (columns) whose poles coincide within tol, with the matching interior knot.
void remove_duplicate_end_pole_rows(psurface* s, double tol);
