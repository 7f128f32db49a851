// The per-solid block options run on the prepared block before export: removal of features
// from solids (inner domains of faces, or hole tagging) with the tiny-solid and void-shell
// passes, and the orientation of open solids by a vote of their face normals measured from
// the centre of the block.
#pragma once

#include "model/gco_block.h"

// Run-wide state of the passes: the gco_id of the detail whose member is being processed
// (-1 for a standalone solid) and the block centre of the last orientation pass.
extern int current_feature_detail;
extern double orientation_block_centre[3];

// Drops every domain after the first of a face with more than one domain, frees their uv
// curves and lets their edges keep only their other face; nothing while a hole-tagging mode
// (`tag_holes`) is set.
void remove_face_inner_domains(gco_data* items, int face_id);

// While a hole-tagging mode is set, marks the start vertex of the first edge of the first
// inner domain of a face with more than one domain as a possible hole: a new standalone point
// (create_possible_hole_point) and an INFO line.
void tag_possible_holes(gco_block* block, int face_id);

// Removes the features of one B-rep solid (the member at `position` of detail `detail_id`, or
// -1 and -1 for a standalone solid): the faces get curvelists; a closed solid is then
// shrink-wrapped (shrink_wrap_solid, whose count and list come back through *count and *ids),
// while the inner domains of every face of an open solid are dropped (or tagged as possible
// holes under a hole-tagging mode) with *count 0 and *ids null. Failures are reported; returns 0.
int remove_features_from_solid(gco_block* block, int solid_id, int detail_id, int position, int* count, int** ids);

// The solid-removal block options in order: tiny solids (`strip_val` above 0), void shells
// (`strip_voids`) of closed solids, features of every B-rep member of every detail or group
// and of every standalone B-rep solid, and in mode 2 of `remove_features` the clean-up pass.
// Returns 0.
int remove_features_in_block(gco_block* block);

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
