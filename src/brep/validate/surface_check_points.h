// Surface-check points of faces (FACET_POINT attributes: x, y, z, u, v): their (u, v) kept
// current, the pre-split surface kept aside in a side block, and the points of a split face
// shared out among its pieces. Active only while the option surf_check is on.
#pragma once

#include "model/gco_block.h"

#include <cstdint>

struct pcurve;

// Re-inverts every check point of the face onto its surface. 0 when the face has at least one
// (or without work when the option is off); -1 when it has none or the entry is not a face.
int update_surface_check_uv(gco_data* entries, int face_id);

// Copies the entities named by ids into the next entries of dest, growing it. 0, or -1 after
// "Error - Out of Memory for gco block processing\n".
int copy_entity_list_to_block(gco_data* entries, const int32_t* ids, int count, gco_block* dest);

// Shares the check points of faces[0] out among faces[0 .. nfaces - 1] by their first loops
// mapped onto the pre-split surface. 0, or -1 on an allocation failure.
int apportion_surface_check_data(gco_data* entries, const int32_t* faces, int nfaces, gco_data* pre_split_entries,
                                 int pre_split_surface_id);

// Where a uv point lies against a closed polygon (n points, the last repeating the first):
// 1 on its boundary, 0 inside, -1 outside.
int point_in_uv_loop(int n, const double* polygon, const double* point);

// Appends a FACET_POINT attribute (key 241103, x, y, z, u, v) to the entity.
void add_facet_point_attribute(gco_data* entries, int entity_id, const double* point, const double* uv);

// (u, v) samples of the curves, degree steps per knot span, into a new array the caller frees.
// 0, or -1 when the array cannot be had.
int sample_face_pcurves(int count, pcurve* const* curves, int* npoints, double** points);

// Attaches each record (x, y, z, u, v) on or inside the polygon to the face; inside records
// leave the list. 0.
int assign_surface_check_points(gco_data* entries, int face_id, double* records, int* nrecords, const double* points,
                                int npoints);
