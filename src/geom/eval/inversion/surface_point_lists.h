// Surface parameters and normals along lists of 3-D points, and iso-line tests of lists of
// (u, v) pairs. The walks invert the points one after another, each starting from the
// parameters of the points before it, and compare a result whose distance jumps or whose
// normal (Su x Sv) turns over with a fresh inversion, so that a list does not jump across a
// seam or to the far side of a thin surface. Per point they write a surface_eval_point
// (nine doubles: point, d/du, d/dv) into results and (u, v) into uv, in list order.
#pragma once

struct gco_data;

// Inverts the second point first (without a start guess), then the first from the second's
// parameters, then the rest in order. 0, or -1 after "Error in defining normal of ..." and
// the point's location at the first point that cannot be inverted (earlier points written).
int eval_surface_normals_along_points(const double* points, int count, gco_data* entries,
                                      int gco_id, double tolerance, double* results,
                                      double* uv);

// A walk that starts from the caller's guess: uv[0], uv[1] hold the start of the first point
// on entry, reference_normal the normal expected near the first point. Results outside the
// parameter box widened by 5 % count as suspicious. 0, or -1 as above.
int eval_surface_normals_along_curve(const double* points, int count, gco_data* entries,
                                     int gco_id, double tolerance,
                                     const double* reference_normal, double* results,
                                     double* uv);

// For a B-spline surface of form 'n', open in both directions and without degenerate sides:
// the list is started from its first point (else its last) when the inversion's corner search
// finds that point (at 10 x tolerance, the end moving more than 100 x tolerance to its
// neighbour), and walked from there as a curve. 0, or -1 when the surface does not qualify,
// neither end is found, or the walk fails (its messages printed).
int eval_psurface_normals_along_points(const double* points, int count, gco_data* entries,
                                       int gco_id, double tolerance, double* results,
                                       double* uv);

// A fresh inversion of one point (no start guess). 0 when it lands closer than *best_dist2
// (a squared distance): result, uv and *best_dist2 are replaced; -1 otherwise, nothing changed.
int reinvert_point_if_closer(const double* point, gco_data* entries, int gco_id,
                             double tolerance, double* best_dist2, double* result, double* uv);

// Tests a list of (u, v) pairs against the box: the on_* flags are 1 when every pair lies on
// that side within the direction's tolerance; when none of them holds, constant_u (constant_v)
// is 1 when every u (v) lies within twice its tolerance of the first. value is the side's
// value (the sum of the sides that hold), else the constant u (the mean, or the first value
// when some value strays more than the tolerance from the mean), else the constant v, else 0.
// Always 0.
int classify_uv_points_isoparametric(const double* uv, int count, const double* box,
                                     double u_tolerance, double v_tolerance, int* on_umin,
                                     int* on_umax, int* on_vmin, int* on_vmax, int* constant_u,
                                     int* constant_v, double* value);

// Iso-line kinds of a uv list.
enum {
    UV_ISO_UMIN = 1,
    UV_ISO_UMAX = 2,
    UV_ISO_VMIN = 3,
    UV_ISO_VMAX = 4,
    UV_ISO_CONSTANT_U = 5,
    UV_ISO_CONSTANT_V = 6
};

// For kind 5 (6): when the surface evaluated with every u (v) replaced by the nearer box side
// stays within tolerance of the given 3-D points, *kind becomes that side's kind (1 to 4) and
// *value the side. Other kinds are left alone. 0, or -1 when the evaluation fails. The uv list
// is not changed.
int try_snap_uv_points_to_box_edge(gco_data* entries, int gco_id, const double* points,
                                   const double* uv, int count, double tolerance,
                                   const double* box, int* kind, double* value);

// Whether the list moved onto the iso line (kinds 1, 2, 5 set u, 3, 4, 6 set v to value) still
// lies within tolerance of the 3-D points: 0 when every point does, -1 when one does not, when
// the evaluation fails or for a kind outside 1..6. The uv list is not changed.
int try_snap_uv_points_to_iso_line(gco_data* entries, int gco_id, const double* points,
                                   const double* uv, int count, double tolerance, int kind,
                                   double value);
