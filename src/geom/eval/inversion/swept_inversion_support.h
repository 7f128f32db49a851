// Support of the point inversions on tabulated cylinders and surfaces of revolution: their
// generator sample caches (and the dense samples of the nearest-foot check, searched with
// nearest_foot_search.h),
// the closed-form inversion of a surface of revolution with a straight generator, the damped
// step about the axis, and small line and curve utilities.
// All failures are silent (-1): the inversions fall back to their own start guess.
#pragma once

#include "geom/eval/inversion/nearest_foot_search.h"

#include <vector>

struct conic;
struct srevolution;
struct string;
struct tcylinder;

// (Re)builds the tabulated cylinder's generator sample cache: b + 1 evenly spaced native
// parameters over the generator range (b = 1 + whole radians of a conic's sweep, 1 for a
// string, npoints - 1 for a pcurve) and the generator points there. 0, or -1 with no cache
// left for another generator type or a failed evaluation or allocation.
int build_tcyl_generator_samples(tcylinder* s);

// (Re)builds the surface of revolution's cache of the circles swept by sample points of the
// generator. The samples keep off the generator's ends (and off the end of a straight
// generator that reaches the axis), where the circle would collapse. 0, or -1 with no cache
// left for another generator type or a circle that cannot be made.
int build_srev_circle_samples(srevolution* s);

// (u, v) of p on a surface of revolution whose generator is one straight segment: u from
// the axial positions of p and of the segment's ends, v from the point's half-plane (in
// closed form when the cached circles share one frame, else by inversion on the circle at
// u, refined on the generator at v and at the opposite angle). 0, or -1 for another
// generator, a generator perpendicular to the axis, or a point on the axis.
int invert_srev_line_generator(const double* p, srevolution* s, double* u, double* v);

// Damped step towards the target x from the surface point and its u derivative (cur: six
// doubles S, Su): the u step of the projection on Su (cut to a quarter or a half while the
// point is far away), the v step the signed angle between the half-planes of x and S about
// the axis, and the step length. 0, or -1 when the axis is not a straight two-point string.
int srev_inversion_step(const srevolution* s, const double* x, const double* cur, double* du,
                        double* dv, double* step_length);

// Closest approach of two straight one-segment strings: parameters 0 at a line's first point
// and 1 at its second, and the point on line a. 0, or -1 when the lines are parallel or a
// string is not one straight segment.
int closest_params_two_lines(const string* a, const string* b, double* ta, double* tb,
                             double* point);

// Foot of p on the line through q along d (parameter 0 at q, 1 at q + d), with the distance;
// dim is 2 or 3.
void project_point_to_line_dir(const double* q, const double* d, const double* p, int dim,
                               double* foot, double* t, double* dist);

// Dense generator samples of the nearest-foot check, kept in the surface's cache (built when
// missing together with the cache itself): seven doubles per sample (generator parameter,
// point, derivative) over the generator range: 16 steps in every knot span of a pcurve (down
// to 2 for a pcurve of very many spans), a fixed number over a conic or string. 0, or -1 when
// the cache cannot be built or the generator not evaluated (nothing is kept then).
int build_tcyl_dense_samples(tcylinder* s);
int build_srev_dense_samples(srevolution* s);

// Whether the surface point of eval (a surface_eval_point) is a foot of the perpendicular
// from p: the residual's parts along Su and Sv within tol plus a millionth of its length.
bool is_perpendicular_foot(const double* p, const double* eval, double tol);

// Takes the foot of a second run (evaluation there, parameters at) into eval_out and uv when
// it lies nearer p than limit (always for DBL_MAX); otherwise changes nothing.
void keep_nearer_foot(const double* p, double limit, const double* there, const double* at,
                      double* eval_out, double* uv);

// Releases a conic (2), string (3) or pcurve (6) and clears the pointer; a null pointer or
// another type does nothing.
void free_curve_by_type(void** curve, int type);

struct pcurve;

// Knot span of u on a pcurve generator for the swept inversions: the stored index of the knot
// at the left of the span holding u (knots within 1e-7 of the knot range below u count as
// passed), none_span when u lies beyond the last knot. A generator point and tangent g6 taken
// at an end knot up to a thousandth of that tolerance is carried along the tangent to u.
int swept_pcurve_span(const pcurve* c, double u, int none_span, double* g6);

// Limits a new generator parameter un of a pcurve to the knots around the span: not past
// 0.99 of the way to the knot degree spans ahead, nor back beyond the knot degree spans
// behind.
double limit_to_pcurve_span(const pcurve* c, int span, double un);
