// The parallelepiped primitive (kind 2) as an explicit closed B-rep of 45 slots: the solid,
// six planar parallelogram faces with their planes, twelve straight edges with their
// line strings and the eight corner vertices.
#pragma once

#include "model/gco_block.h"

#include <cstdint>

struct plane;
struct face;

// The dispatcher's entry: slot 0 carries the psol entry's he_id.
int create_ppiped_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
// The body builder's entry: the same array with he_id 0 in slot 0.
int create_ppiped_brep_entities(gco_data psol_entry, gco_data** out_items, int* out_count);

// Planar face spanned from corner p by lu along u and lv along v (u and v unit vectors),
// its loop of the four edge ids used +1, +1, -1, -1 and dirn `sign`. -1 with the
// degenerate-plane lines when u and v are parallel or one is zero, or when a record
// cannot be made (nothing handed over then).
int build_parallelogram_face(const double* p, const double* u, const double* v, double lu, double lv, int solid,
                             int surfid, const int32_t* edges, int sign, plane** out_plane, face** out_face);
