// Helpers shared by the surface evaluators of this folder (points and derivatives): the
// knot vectors of a psurface and its basis state, the axis and directrix checks of swept
// surfaces, the analytic frame and the rotation about an axis. Not for use outside src/geom/eval.
#pragma once

#include <vector>

struct generator;
struct psurface;
struct srevolution;
struct tcylinder;

// Basis state of one B-spline surface evaluation call. The basis tables are sized from the
// degrees, so no degree overflows them.
struct psurface_eval_state {
    std::vector<double> u_room, v_room;   // uniform knot vectors of forms 's' and 'z'
    const double* u_knots = nullptr;
    const double* v_knots = nullptr;
    int nku = 0, nkv = 0;                 // stored knot counts
    int nd = 0;                           // derivative order of the tables
    std::vector<double> u_basis, v_basis; // (nd + 1) x (degree + 1)
    int u_first = 0, v_first = 0;         // first pole index of the current spans
    double u_prev = 0.0, v_prev = 0.0;    // parameters of the current tables
};

// The knot vectors a psurface is evaluated on: its stored knots for form 'n', the uniform
// vector of the form for 's' and 'z' (written into the caller's arrays, which hold
// ncols + degree_u - 1 and nrows + degree_v - 1 doubles). *u_knots and *v_knots point at the
// vectors to use. -1 for another form.
int get_psurface_knot_vectors(const psurface* s, double* u_room, double* v_room,
                              const double** u_knots, const double** v_knots);

// Prepares the state for derivative order nd; -1 (no message) for an unsupported form.
int psurface_eval_begin(const psurface* s, int nd, psurface_eval_state* st);

// Wraps u and v into a closed direction's range, then recomputes the basis of a direction
// whose parameter moved by more than reuse x its knot range. -1 after the basis failure
// messages of the surface evaluators.
int psurface_eval_bases(const psurface* s, psurface_eval_state* st, double* u, double* v,
                        double reuse);

// Point (origin included) and first derivatives (a surface_eval_point) of a psurface from
// the basis values nu, nv and first derivatives du, dv of the spans whose first poles are
// u_first and v_first; rational when the surface's weights are in use.
void combine_psurface_point_derivs(const psurface* s, int u_first, int v_first, const double* nu,
                                   const double* du, const double* nv, const double* dv,
                                   double* out);

// The two directrix points of a tabulated cylinder; -1 after "  Tcyl unsupported directrix
// definition nsegs %d nlocs %d\n" unless the directrix is a string of one two-point section.
int get_tcylinder_directrix_points(const tcylinder* s, const double** d0, const double** d1);

// The first axis point and unit axis direction of a surface of revolution; -1 after
// "  Srev unsupported axis definition nsegs %d nlocs %d\n" unless the axis is a string of one
// two-point section, -1 silently when its points coincide.
int get_srevolution_axis(const srevolution* s, double* p0, double* axis);

// Points (or, with derivs, points and tangents) of a generator's conic, string or pcurve;
// -1 for another curve type or a failed evaluation.
int eval_swept_generator(const generator* g, int count, const double* params, int flag,
                         double* out);
int eval_swept_generator_derivs(generator* g, int count, const double* params, int flag,
                                double* out);
// 1 when a generator's curve type can be evaluated (conic, string, pcurve).
int is_swept_curve_type(const generator* g);

// The point g rotated by angle v about the axis line through p0 along the unit axis a
// (right-handed); out may be g.
void revolve_point(const double* p0, const double* a, const double* g, double v, double* out);

// Y = unit(axis x ref_axis) of an analytic surface's frame, tolerance 1e-6; 0 or -1.
int analytic_frame_y(const double* axis, const double* ref_axis, double* y);
