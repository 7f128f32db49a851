// Shrink wrap of B-rep solids: the holes of a solid are closed by dropping the inner domains
// of its faces together with the faces that form the walls and floors of the holes; what is
// left, split into its connected face sets, replaces the solid. A hole is an inner domain
// whose loop has a vertex with an edge leaving it into the material (against the face's
// outward normal); an edge leaving outward marks a boss, whose faces come back as a solid of
// their own. Under a hole-tagging mode (`tag_holes`) the solid is left as it was and every hole
// that would be closed gets a hole point instead.
//
// Settings read: `tag_holes` (3 tags both ends of a through hole), `strip_val` (face sets whose
// box diagonal is at most the value are dropped when more than one is left) and the
// environment variable QN_LIMIT_HOLE_SIZE_OFF (holes of any number of faces are closed;
// otherwise a hole of max(10, faces / 5) faces or more is left).
#pragma once

#include "model/gco_block.h"

// Shrink-wraps the B-rep solid `solid_id` of any number of shells. On return *count and *list
// describe the solids that replace it: count > 0 with a malloc'ed list of their gco_ids (the
// caller frees it), 0 when the solid is unchanged, -1 when the solid was removed. The
// replacing solids are appended to the block and the input solid's he_id becomes -1. Returns
// 0, or -1 after an error (count 0, the solid unchanged).
int shrink_wrap_solid(gco_block* block, int solid_id, int* count, int** list);

// The same for a solid of one shell.
int shrink_wrap_single_shell_solid(gco_block* block, int solid_id, int* count, int** list);

// Appends an open B-rep solid (type 27) of one shell holding the given faces, with the source
// solid's layer, state and he_id; the faces, the vertices of their outer loops' edges and of
// their vertex loops take it as their solid. The block grows when it is full. 0 with the new
// gco_id, or -1 ("Memory allocation error\n").
int create_sheet_from_faces(gco_block* block, int source_id, const int* faces, int face_count, int* new_id);

// Sets a B-rep solid's type from its edges: open (27, complet 1) when an edge of any domain
// of its faces has fewer than two faces, else closed (26, complet 0).
void set_solid_open_or_closed(gco_data* items, int solid_id);
