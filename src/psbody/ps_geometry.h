// Kernel geometry from gco geometry records: every surface type, every curve type and points.
// Lengths reach the kernel divided by `scale_factor`; failures are reported through
// report_error_ps (ERROR printer, -1) unless a routine says that it returns a raw ifail.
#pragma once

#include "model/gco_block.h"

struct conic;
struct generator;
struct pcurve;
struct psurface;
struct srevolution;
struct string;
struct tcylinder;
struct rsurface;
struct plane;
struct cylinder;
struct cone;
struct sphere;
struct torus;

// Kernel surface of a surface entry; `type_name` (room for 9 characters) receives "psurf",
// "tcyl", "srev", "rsurf", "plane", "cylinder", "cone", "sphere" or "torus". 0, -1 after a
// reported failure, or the entity's type code (name " ") for a type without a builder.
int create_surface_ps(gco_data* entry, char* type_name, int* tag);
// Kernel curve of a curve entry (conic, string, pcurve) run with `sense` (+1 or -1);
// `type_name` receives "arc", "conic", "string" or "pcurve". 0, or non-zero on failure.
int create_curve_ps(gco_data* entry, int sense, char* type_name, int* tag);
// Kernel curve of a generator, always with sense +1. 0 or non-zero.
int create_generator_curve_ps(generator* g, int* tag);
// Kernel point at xyz (model units). 0 or -1.
int create_point_ps(const double* xyz, int* tag);

int create_psurface_as_srev_ps(psurface* s, int* tag);
int create_bspline_surface_ps(psurface* s, int* tag);
int create_srev_surface_ps(srevolution* s, int* tag);
int create_tcyl_surface_ps(tcylinder* s, int* tag);
int create_rsurface_ps(rsurface* s, int* tag);
int create_plane_surface_ps(plane* s, int* tag);
int create_cylinder_surface_ps(cylinder* s, int* tag);
int create_cone_surface_ps(cone* s, int* tag);
int create_sphere_surface_ps(sphere* s, int* tag);
int create_torus_surface_ps(torus* s, int* tag);
int create_conic_curve_ps(conic* c, int sense, int* tag);
int create_circle_ps(conic* c, int sense, int* tag);
int create_ellipse_ps(conic* c, int sense, int* tag);
// The whole string, all its sections in order, as one kernel curve: a single two-point section
// is a line (whatever the sense), anything else one degree-1 B-spline curve through every point.
// Sections that do not meet end to start are refused (-1, reported); no kernel curve is left.
int create_string_curve_ps(string* s, int sense, int* tag);
// B-spline curve of the pcurve at *address with the sense; the record may be trimmed to its
// extents and mended (coincident poles) in place.
int create_bspline_curve_ps(pcurve** address, int sense, int* tag);
int create_string_generator_curve_ps(string* s, int* tag);
int create_conic_generator_curve_ps(conic* c, int* tag);

// The kernel knot vector (count + 2 values, room given by the caller) of a stored vector of
// `count` = poles + degree - 1 knots, or of a uniform vector for forms 's' and 'z'.
void make_kernel_knot_vector(char form, const double* stored, int npoles, int degree, double* out);

// True when the kernel point (kernel units) lies in the modeller box [-500, 500]^3.
bool inside_modeller_box(const double* p);

// Compares curve a at its parameter t with curve b at the point of b nearest to a(t): the cosine
// between their tangents taken with the senses, the distance between the two points and b's
// parameter. 0, or -1 when an evaluation fails or a tangent is (nearly) zero.
int compare_curve_tangents_at_param(gco_data* entries, int curve_a, int curve_b, double t, int sense_a, int sense_b,
                                    double* eval_a, double* eval_b, double* cosine, double* distance, double* t_b);
