// Point inversion on curves: the nearest point (foot) of a conic, string or pcurve to a 3-D
// point, with its native curve parameter and distance. Arcs are solved in closed form, the
// other conics by a bracketed iteration started from nine samples, strings segment by
// segment, pcurves by the pcurve projection.
// Results go through caller pointers: foot (3 doubles), param, dist = |P - foot|.
#pragma once

struct gco_data;
struct conic;
struct string;
struct pcurve;
struct generator;

// By the entity's type: conic, string or pcurve (tolerance 1e-6). 0, or -1 for another type
// or a failed inversion.
int invert_point_on_gco_curve(gco_data* entries, int gco_id, const double* p, double* foot,
                              double* param, double* dist);

// The same on a curve record of the given type code with a caller tolerance for the conic
// iteration and the pcurve projection (a pcurve gets its sample cache; its foot may lie on
// the extension of an end, as the intersections that use this need). 0 or -1.
int invert_point_on_curve_tol(void* curve, int type, const double* p, double tol,
                              double* foot, double* param, double* dist);

// Pcurve: project_point_to_pcurve_in_range with tolerance 1e-6 (the sample cache is built
// when missing): the nearest point of the curve within its range, an end where that is
// nearest, for points at any distance; param is the native knot parameter. 0 or -1.
int invert_point_on_pcurve(pcurve* c, const double* p, double* foot, double* param,
                           double* dist);

// Arc in closed form, ellipse / hyperbola / parabola by iteration; -1 for another form.
int invert_point_on_conic(const conic* c, const double* p, double* foot, double* param,
                          double* dist);

// Closed form on an arc. The parameter is the angle (consistent with the arc evaluator). A
// point on the axis gets the start angle. -1 when the point's direction lies off the arc
// (beyond a sweep-dependent slack) and the point is not practically on the circle.
int invert_point_on_arc(const conic* c, const double* p, double* foot, double* param,
                        double* dist);

// Bracketed secant / Newton iteration over nine samples of the conic's range, eps 1e-6 of the
// major half axis for the bracket and 1e-6 for the convergence. -1 when no sample span
// brackets the foot or 50 passes do not converge. Arcs are passed to the closed form.
int invert_point_on_conic_iter(const conic* c, const double* p, double* foot, double* param,
                               double* dist);
// The same iteration with eps = tol and a narrower sample range for hyperbolas.
int invert_point_on_conic_iter_tol(const conic* c, const double* p, double tol, double* foot,
                                   double* param, double* dist);

// Nearest segment of a string over all its sections; param = segment index counted over all
// sections + the fraction along it. A one-section string extrapolates its first and last
// segments (parameters below 0 or beyond the segment count). -1 for a string without a
// segment that qualifies. invert_point_on_string2 is a second entry point, same contract.
int invert_point_on_string(const string* s, const double* p, double* foot, double* param,
                           double* dist);
int invert_point_on_string2(const string* s, const double* p, double* foot, double* param,
                            double* dist);

// Nearest point on a generator's curve (the low byte of its curve type): conic
// invert_point_on_conic, string invert_point_on_string2, pcurve invert_point_on_pcurve; their
// result, or -1 for another curve type.
int invert_point_on_generator_curve(generator* g, const double* p, double* foot, double* param,
                                    double* dist);
