// The close primitive (kind 11): a psurface of the caller's block closed off by planar faces.
// A surface closed in one direction (a tube) is cut in two halves and capped on both open
// boundary loops: 25 slots (0 the solid of the four faces 2, 4, 6, 8; 1 to 4 the halves and
// their faces; 5 to 8 the cap planes and faces; 9 to 14 the edges, 15 to 20 their curves,
// 21 to 24 the vertices).
#pragma once

#include "model/gco_block.h"

struct psurface;

// Builds the array from a copy of the psol entry and the caller's block. On failure the
// surface entity's header state becomes 'n' ("Close surface gco id %d reset to normal\n").
// 0 with the array and count; -1 with a message and no array.
int create_pclos_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);

// 2 when the first and last pole rows coincide within .1 / units_factor (then made equal), 1
// when the first and last columns do, else 0.
void test_close_surface_closure(psurface* s, int* direction);

// The capped construction of an open surface of four sides, each straight, of zero length (at
// most one) or planar: the surface, one or two base triangles over the sides' chords and a
// planar cap between each curved side and its chord. 0 or -1 with a message.
int create_pclos_brep_capped(gco_data psol_entry, psurface* s, gco_data** out_items, int* out_count);

// The split construction of a surface closed in `direction` (1 u, 2 v). 0 or -1 with a message.
int create_pclos_brep_split(gco_data psol_entry, psurface* s, int direction, gco_data** out_items, int* out_count);
