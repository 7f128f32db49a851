// Edge tolerance: how well an edge's curve and its one or two surfaces agree. The curve is
// sampled over the edge's interval, the samples are projected onto the surfaces, and the
// largest gaps, the angle class of the surfaces along the edge and the edge's form on each
// surface (a side or an iso line of its parameter box) are derived.
#pragma once

#include <vector>

struct gco_block;
struct gco_data;

// Angle classes of the two surfaces along an edge.
enum {
    EDGE_CLASS_TANGENT = 0,
    EDGE_CLASS_NEARLY_TANGENT = 1,
    EDGE_CLASS_CROSSING = 2,
    EDGE_CLASS_MIXED = 3,
    EDGE_CLASS_SINGLE_FACE = 5
};

// Forms of an edge on a surface.
enum {
    EDGE_FORM_NONE = 0,
    EDGE_FORM_UMIN = 1,
    EDGE_FORM_UMAX = 2,
    EDGE_FORM_VMIN = 3,
    EDGE_FORM_VMAX = 4,
    EDGE_FORM_CONSTANT_U = 5,
    EDGE_FORM_CONSTANT_V = 6
};

// An edge along a side of the surface's parameter box (forms 1 to 4).
inline bool is_side_edge_form(int form) { return form >= EDGE_FORM_UMIN && form <= EDGE_FORM_VMAX; }
// An edge along an interior iso line (forms 5 and 6).
inline bool is_iso_edge_form(int form) { return form == EDGE_FORM_CONSTANT_U || form == EDGE_FORM_CONSTANT_V; }

// Length (model units) from which a measured gap counts as a failed measurement: 0.1 mm.
double large_gap_limit();

// Measures curve `curve_id` against surfaces surf1 and surf2 (-1 for an edge with one face)
// over interval (start, end; end not above start means the whole curve). Outputs: the angle
// class, the form and iso value on each surface, the surface gap (the edge tolerance: the
// largest surface-to-surface distance, or curve-to-surface with one face), the largest
// curve-to-surface distance for each surface and uv_boxes (8 doubles: umin, vmin, umax, vmax
// of the samples on each surface; a closed direction gets the surface's range). A gap of 0.1
// mm or more is reported at debug level and recorded as 0. Result: 0; -1 for ids that are not
// a curve and surfaces of the block, a curve that cannot be evaluated or samples that cannot be
// projected; 1 (2) when no normal is found at the first (a later) sample; -5 or -6 from the
// form classification; 10 when the work arrays cannot be allocated. Outputs are written only
// on success.
int compute_edge_tolerance(gco_block* block, int curve_id, int surf1, int surf2, const double* interval,
                           int* edge_class, int* form1, int* form2, double* iso1, double* iso2,
                           double* surf_gap, double* curve_gap1, double* curve_gap2, double* uv_boxes);

// Makes the v values (the second of each pair) of n (u,v) pairs continuous across the seam of
// a surface of revolution: a jump of more than 6.2 is moved by a full turn. `stride` is 2.
void unwrap_angle_param_list(double* uv, int n, int stride);

// Makes direction `direction` (1 u, 2 v) of n (u,v) pairs continuous on a closed surface: a
// value more than .9 of the period (the box width) from the previous one moves by a period.
void unwrap_periodic_param_list(double* uv, int n, int direction, const double* box);

// Normal for sample `index` of n samples (surface_points: 9 doubles each, uv: 2 each) when its
// own derivatives are degenerate: stepped toward the nearest sample with a regular normal (tol:
// the unit cross product tolerance); that sample's normal when no step gives one. 0, or -1
// when no sample has a regular normal.
int find_nearby_surface_normal(gco_data* entries, int surface_id, int n, int index,
                               const double* surface_points, const double* uv, double tol, double* normal);

// Form and iso value of n samples (3-D points and their uv on the surface, box its parameter
// box): a side (1 to 4) or an iso line (5, 6) only when it is unambiguous and the points stay
// within tol of it; planes keep form 0. 0, -5 or -6 when the classification fails.
int classify_edge_uv_form(gco_data* entries, int surface_id, const double* points, const double* uv, int n,
                          const double* box, double tol, int* form, double* iso);

// Sample parameters over breaks k0 .. km (m >= 1 spans), e per span, pulled in at both ends:
// p0 = .9999 k0 + 1e-4 k1 and p0 + (k1 - p0) / (3 e); per span e - 1 equal steps and the
// break; the last break is replaced by the value before it plus .666 of the last step, and
// .9999 km + 1e-4 k(m-1) ends the list (e m + 3 values, appended to s).
void make_curve_sample_params(const std::vector<double>& knots, int e, std::vector<double>& s);
