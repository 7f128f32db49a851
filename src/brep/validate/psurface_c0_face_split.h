// Faces on psurfaces split along their corner (C0) knot lines, and faces on closed psurfaces
// trimmed to, or split within, one period, so that every face handed to an exact-geometry
// consumer lies on a tangent-continuous piece of its surface.
#pragma once

#include "model/gco_block.h"

#include <cstdint>
#include <vector>

// Rebuilds the face's curvelist, validates the face, and splits it (and the faces made from it)
// at the corner knot lines in u, then in v, and across the period of a closed psurface. The new
// faces are appended to new_ids; *replaced becomes 1 when a surface was trimmed. 0 (also when
// the surface has no corner knot), or the failure code of the step that failed.
int split_psurface_face_at_c0_knots(gco_block* block, int face_id, int* replaced, std::vector<int32_t>* new_ids);

// A face on a psurface closed in u or v: trimmed to the face when it covers part of the period
// (*replaced 1), else split at the interior knot of highest multiplicity (or the middle of the
// knot range). New faces appended to new_ids. 0, or -1.
int split_closed_psurface_face(gco_block* block, int face_id, int* replaced, std::vector<int32_t>* new_ids);

// Splits the face at every corner knot of direction 1 (u) or 2 (v) of its psurface, the pieces
// again in the same direction. 0 nothing changed, 1 the surface was trimmed and nothing split,
// negative on failure, or the result of the last split when faces were split.
int split_face_at_c0_knot_lines(gco_block* block, int face_id, int direction, std::vector<int32_t>* new_ids);
