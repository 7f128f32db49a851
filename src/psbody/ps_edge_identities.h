// Identities of the edges of a one-face sheet: every kernel edge of the new face is read back
// into a scratch gco block and matched with an edge of the gco face (by start, middle and end
// point, then by its end vertices), so that the kernel edge gets that gco edge's attributes.
#pragma once

#include "model/gco_block.h"

// The scratch entity of kernel edge `edge` (found among start .. *end - 1 or read back at *end).
int rd_edge_ps(int edge, gco_data* scratch, int* end, int start, int* position);
// The gco edge of face `face_id` whose curve matches the read-back curve at its start, middle
// and end (else at its ends only); 0 with *map set, -1 when none matches.
int match_edge_by_points(gco_data* entries, int face_id, gco_data* scratch, int curve_index, int* map);
// The first gco edge of the face whose curve ends meet the read-back edge's vertices.
int match_edge_by_ends(gco_data* entries, int face_id, gco_data* scratch, int edge_index, int* map);
// Reads back and matches each of the n kernel edges; map[i] gets the gco edge id or -1.
void match_sheet_face_edges_ps(gco_data* entries, int face_id, int n, const int* edges, int* map);
