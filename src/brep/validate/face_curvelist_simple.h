// The sampled fallback of a face's curvelist: after the regular build failed, the uv curves still
// missing are made by sampling, those of the degenerate edges rebuilt, and the loops aligned
// across the seam.
#pragma once

#include "brep/validate/face_curvelist.h"

struct gco_block;

// 0; -1 when the id is not a face of the block or a uv curve could not be made (the entry's
// he_id then marks the failure, CURVELIST_FAILED).
int fill_face_curvelist_simple(gco_block* block, int face_id);
