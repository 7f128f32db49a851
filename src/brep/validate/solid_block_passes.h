// The per-solid block options run on the prepared block before export: the face-by-face
// parts of feature removal (inner domains of faces dropped, or possible holes tagged), and
// the orientation of open solids by a vote of their face normals measured from the centre of
// the block. The feature removal pass itself (src/brep/repair/feature_removal) sews and
// shrink-wraps solids.
#pragma once

#include "model/gco_block.h"

#include <vector>

// Run-wide state of the passes: the gco_id of the detail whose member is being processed
// (-1 for a standalone solid) and the block centre of the last orientation pass.
extern int current_feature_detail;
extern double orientation_block_centre[3];

// The faces of every shell of a solid, in order: live faces, and faces whose curvelist
// failed (they carry the builder's mark but are still the solid's).
std::vector<int> usable_solid_faces(const gco_block* block, int solid_id);

// Drops every domain after the first of a face with more than one domain, frees their uv
// curves and lets their edges keep only their other face; nothing while a hole-tagging mode
// (`tag_holes`) is set.
void remove_face_inner_domains(gco_data* items, int face_id);

// While a hole-tagging mode is set, marks the start vertex of the first edge of the first
// inner domain of a face with more than one domain as a possible hole: a new standalone point
// (create_possible_hole_point) and an INFO line.
void tag_possible_holes(gco_block* block, int face_id);

// Votes on the orientation of an open B-rep solid (or a closed one flagged open): each face
// votes outward when its normal (the surface normal with the face's sense) at the centre of
// its parameter box points away from `centre`; points and normals are placed by `transform` (12 doubles: rotation-and-scale
// rows, then translation) so that they are compared in the frame of the block centre. A
// clear inward majority reverses every face; an undecided vote (the outward share within .05
// of one half) is settled by orient_solid_by_bounding_box. Returns 2, or 0 for a closed solid not
// flagged open. `*vote_out` (may be null) receives 1 outward, -1 reversed, 0 undecided and
// kept.
int check_solid_orientation(gco_block* block, int solid_id, const double* transform, int detail_id,
                            const double* centre, int* vote_out = nullptr);

// Settles the orientation of a solid from a box 10 model units around it: for each face the
// distances along its normal (with the face's sense) and against it to the nearest box faces
// ahead are summed, and the faces are reversed when the forward sum is the larger. Returns 1
// when the faces were reversed, else 0.
int orient_solid_by_bounding_box(gco_block* block, int solid_id);

// The consistency clean-up that ends the remove-features option (a separate unit: the
// clean-up routine shares its name with the option's setting). Returns its result.
int run_feature_cleanup(gco_block* block);

// Sets the block centre from the block's extent and checks every B-rep solid reached from the
// standalone entries through details, groups and dittos with its composed placement; a
// detail that dittos place is reached through them only. A
// standard exception escaping the walk is reported and gives -1; else 0.
int orient_solids_in_block(gco_block* block);
