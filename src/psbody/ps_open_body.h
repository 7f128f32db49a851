// Open-solid bodies: a gco solid cut into one-face pieces, each piece a one-face sheet, faces
// that cannot be made reported and counted, and the sheets sewn and filtered.
#pragma once

#include "model/gco_block.h"
#include "model/gco_entries.h"

// A block of one-face pieces (separate_solid_faces), freed entry by entry with the object.
struct pieces_block {
    gco_block block{};
    pieces_block() = default;
    pieces_block(const pieces_block&) = delete;
    pieces_block& operator=(const pieces_block&) = delete;
    ~pieces_block() { free_gco_block(&block); }
};

// Separates the solid's faces into one-face open solids. -1 after the error line when no piece
// could be made; 0 otherwise (the two lines on a partial separation are written).
int separate_solid_into_pieces_ps(gco_data* entries, int solid_id, pieces_block* out);

// The bodies of solid `solid_id` (open, or closed when the solid road failed) into tags[];
// *count is set, *faces_made and *faces_failed are raised. 0 when a tag comes back, else -1.
int create_open_solid_bodies_ps(gco_data* entries, int solid_id, int* tags, int* count, int* faces_made,
                                int* faces_failed);
// A face that cannot be made carried over as an assembly of its surface's sheet (not for a plane)
// and one wire body per edge. *tag gets the assembly; 0, or -1 when no assembly can be made.
int create_face_wire_bodies_ps(gco_data* entries, int face_id, int* tag);
// 1 when the entity carries attribute 21117 (GROUPED_FACES), else 0.
int check_grouped_faces(gco_data* entries, int gco_id);
// The INFO lines that explain a face CRTSFA could not make.
void report_face_state(int ifail, int state);
// Keeps in tags[] only the bodies the body filter keeps (tiny and superfluous ones dropped).
void filter_sewn_bodies_ps(int* tags, int* count);
