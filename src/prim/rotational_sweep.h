// The rotational-sweep primitive (kind 6): planar contours turned about an axis from a start
// angle to an end angle. Each single-domain closed contour becomes its own solid: a ring of
// surfaces of revolution for a full turn, a sector closed by two planar caps otherwise.
#pragma once

#include "model/gco_block.h"

struct prswp;
struct pcurve;
struct plane;
struct face;
struct srevolution;

struct conic;

// Shared steps of the sweep builders.
// The entity type of contour curve id: 2, 3 or 6, -2 for a conic that is no circular arc, -3
// for a string without a first section of two points or more, 0
// for an id that names no live entry.
int sweep_curve_type(gco_data* entries, int id);
// out = p M + t for a transform of make_axis_rotation_transform.
void apply_transform(const double* transform, const double* p, double* out);
// The contour copy of curve id turned by the transform (null: not turned), with its type; a
// pcurve copy is rebased and, with arc_test, replaced by the arc it matches. Null with a
// message for an unsupported curve, or null when a create fails.
void* contour_copy(gco_data* entries, int id, const double* transform, bool arc_test, int* type);
// The circle of joint q about the axis from angle a0 to a1 in the local circle frame.
conic* make_joint_arc(const prswp* rec, const double* q, const double* frame, double a0, double a1);

// Builds the array from a copy of the psol entry and the caller's block (holding the contour
// curves). 0 with the array and count; -1 with a message and no array.
int create_prswp_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);

// The open-profile builders (the driver's choice for a first contour solid with a flag of 0
// or below) of a full turn, of more than a half turn and of up to a half turn. Same contract.
int create_open_prswp_full_turn(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);
int create_open_prswp_over_half_turn(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);
int create_open_prswp_up_to_half_turn(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);

// Unit contour normal n and radial direction r = unit(a x n). -1 when either is degenerate.
int get_sweep_radial_direction(const prswp* rec, double* r, double* n);

// The transform (twelve doubles, rows of the 3x3 part then the translation; p -> p M + t)
// turning points by `angle` about the axis line through o, right-handed about the unit a.
void make_axis_rotation_transform(const double* o, const double* a, double angle, double* transform);

// Local circle frame L (columns -s r, s n, a; nine doubles row by row) and side sign s of a
// reference point p: s = -1 when p lies on the r side of the axis, else +1.
void make_sweep_local_frame(const prswp* rec, const double* r, const double* n, const double* p, double* frame,
                            int* side);

// A face of revolution of one contour curve between angles a0 and a1 with its four edges
// (directions +1, +1, -1, -1) and sense. 0, or -1 with "Unsupported srev generator type %d\n"
// for a curve that cannot be a generator, or when a create fails.
int create_sweep_srev_face(const prswp* rec, gco_data* entries, int curve_id, double a0, double a1, int solid,
                           int surface_slot, const int32_t* edges, int sense, srevolution** out_surface,
                           face** out_face);

// The straight boundary pieces of a section face besides the contour curves, in the contour's
// own position: the start radial line (axis foot to the start), the end radial line (the end
// to its axis foot) and the axis line, each two points, present where flagged.
struct section_lines {
    int start = 0, end = 0, axis = 0;
    double start_line[6] = {0, 0, 0, 0, 0, 0};
    double end_line[6] = {0, 0, 0, 0, 0, 0};
    double axis_line[6] = {0, 0, 0, 0, 0, 0};
};

// The face of the contour's region at a sweep angle: the contour plane turned by the
// transform, its loop the given edges (all +1 but the end radial, -1), the uv curves those of
// the unturned contour. 0 or -1 with a message.
int create_sweep_section_face(const prswp* rec, gco_data* entries, const int32_t* curve_ids, int n, int sense,
                              const section_lines& lines, int solid, int plane_slot, const int32_t* edges,
                              const double* transform, plane** out_plane, face** out_face);

// A planar cap: the contour plane turned by the transform, bounded by the n edges (all +1),
// with the contour curves in the unturned plane as uv curves. 0 or -1 with a message.
int create_sweep_contour_cap(const prswp* rec, gco_data* entries, const int32_t* curve_ids, int n, int sense,
                             int solid, int plane_slot, const int32_t* edges, const double* transform,
                             plane** out_plane, face** out_face);
