// Faces of a B-rep solid copied out as single-face open solids: into another block or into the
// same one, every face of a solid at once, and the vertex positions of an extracted face
// recomputed from its edge curves.
#pragma once

#include "model/gco_block.h"

// Copies face face_id of entries, with its surface, edges, curves and vertices, into target as
// a new single-face open solid (*solid_id). same_block is 1 when target holds entries (which
// may then move). 0; -1 not a face or a missing or malformed entity; -2 its solid is no B-rep
// solid or does not list it; -3 the target cannot grow or a copy runs out of memory. On
// failure nothing is left in the target.
int extract_face_to_block(gco_data* entries, int face_id, int same_block, gco_block* target, int* solid_id);

// extract_face_to_block within the block; on failure the block is as before.
int extract_solid_face(gco_block* block, int face_id, int* solid_id);

// Extracts every face of the solid into a single-face solid of its own in the same block. 0,
// or -1 when a face failed or the entity is not a B-rep solid.
int extract_solid_faces(gco_block* block, int solid_id);

// Recomputes the start vertex of every edge use of the face from its edge curves. 0, or -1
// when the entry is not a face.
int refix_face_vertices(gco_data* entries, int face_id);
