// Validation of every face of a B-rep solid for an exact-geometry consumer: seam edges go,
// every face is checked and repaired, faces crossing a period line of their surface are split
// and the pieces join the solid's shells.
#pragma once

#include "model/gco_block.h"

// Validates the faces of solid solid_id (type 26 or 27) in place; the block may be grown (its
// entry array reallocated). Nothing happens when the environment variable QNC_VALIDATE holds
// exactly "OFF". 0 on success; -1, or the failure code of the face validation, on failure.
int validate_solid_faces_block(gco_block* block, int solid_id);

// The smallest entity id the solid refers to (itself, faces, surfaces, edges, their curves and
// vertices, vertex-loop vertices); -1 when the entity is not a B-rep solid.
int get_solid_lowest_entity_id(gco_data* entries, int solid_id);

// Estimate of the faces and entities the validation of the solid creates. 0, or -1 when the
// entity is not a B-rep solid.
int estimate_validate_growth(gco_data* entries, int solid_id, int* new_faces, int* new_entities);
