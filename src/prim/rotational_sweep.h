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

// Builds the array from a copy of the psol entry and the caller's block (holding the contour
// curves). 0 with the array and count; -1 with a message and no array.
int create_prswp_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);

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

// A planar cap: the contour plane turned by the transform, bounded by the n edges (all +1),
// with the contour curves in the unturned plane as uv curves. 0 or -1 with a message.
int create_sweep_contour_cap(const prswp* rec, gco_data* entries, const int32_t* curve_ids, int n, int sense,
                             int solid, int plane_slot, const int32_t* edges, const double* transform,
                             plane** out_plane, face** out_face);
