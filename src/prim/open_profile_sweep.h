// Open-profile rotational sweeps: a chain of contour curves whose ends are snapped onto the
// axis (poles) or closed by planar faces.
#pragma once

#include "model/gco_block.h"

#include <vector>

struct prswp;
struct cont_dom;
struct plane;
struct face;

// Joints 0 .. n of a profile and its end flags (1 off the axis, 0 a pole).
struct open_profile {
    int n = 0;
    std::vector<double> joints;
    int flags[2] = {0, 0};
};

// Joints and end flags of the profile; ends within .25 / units_factor of the axis (along r)
// are snapped onto it, in the caller's curve too. 0, or -1 with a message for an unsupported
// curve.
int prepare_open_profile(const prswp* rec, gco_data* entries, const cont_dom* dom, const double* r,
                         open_profile* out);

// Slots of a full-turn open-profile solid.
inline int open_full_turn_slots(int n, int e) { return 14 * n + 7 * e - 3; }

// The full-turn solid of one profile at base slot b. 0 or -1 with a message.
int create_open_prswp_full_turn_solid(gco_data* items, int b, int he_id, const prswp* rec, gco_data* entries,
                                      const cont_dom* dom, const open_profile& profile, const double* r,
                                      const double* n);

// The disc closing a full turn at the end point p off the axis: the plane normal to the axis
// through p's axis foot (u along r), bounded by the two joint arcs.
void create_sweep_disc_face(const prswp* rec, int solid, int surface_slot, const int32_t* edges, int sense,
                            const double* p, const double* r, plane** out_plane, face** out_face);

// Slots of a partial-turn open-profile solid over `parts` parts (1 up to a half turn, 2 over it).
inline int open_partial_slots(int parts, int n, int e) { return parts == 1 ? 10 * (n + e) + 5 : 17 * (n + e) + 2; }

// The partial-turn solid of one profile at base slot b, its joints turned to the angles
// ang[0 .. parts]. 0 or -1 with a message.
int create_open_prswp_partial_solid(gco_data* items, int b, int he_id, const prswp* rec, gco_data* entries,
                                    const cont_dom* dom, const open_profile& profile, const double* r,
                                    const double* n, int parts, const double* ang);

// The sector closing a partial sweep at the end point p off the axis, between the angles d
// and t of the plane normal to the axis (u along r), bounded by the radial edge at d, the
// joint arc and the radial edge at t (directions +1, +1, -1).
void create_sweep_sector_face(const prswp* rec, int solid, int surface_slot, const int32_t* edges, int sense,
                              double d, double t, const double* p, const double* r, plane** out_plane,
                              face** out_face);
