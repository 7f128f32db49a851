// Edits of a face's loops shared by the edge and face removals: one use taken out of the flat
// lists (with its uv curve), and the first use of an edge removed.
#pragma once

struct face;

// Takes the use at global index k (in loop `loop`) out of the face: its uv curve is freed, the
// later ids, senses and uv curves move down, the loop's count drops; a loop left empty goes
// (ndom drops, later counts move down).
void remove_face_loop_use(face* f, int loop, int k);

// The use at global index k (position `position` in loop `loop`) becomes a degenerate edge
// (id 0); its uv curve, when present, is replaced by the straight uv line from the end of the
// previous use's curve to the start of the next use's (cyclically in the loop).
void make_degenerate_loop_use(face* f, int loop, int position, int k);

// Removes the first use of the edge from the face's loops as above. 0, or -1 when the edge is
// not in the face.
int remove_edge_from_face_loops(face* f, int edge_id);
