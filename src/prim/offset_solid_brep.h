// The offset primitive (kind 12): a sheet of the caller's block (a psurface or a face)
// thickened into the slab between its offsets at two signed distances along its normal.
// A psurface sheet is cut along its Bezier patch lines: each patch of both offset surfaces is
// a face of its own, and ruled walls close every open boundary patch side.
#pragma once

#include "model/gco_block.h"

// Picks the builder by the sheet's type and closure (closed in v first, then in u, else open).
// tolerance (model units) serves the face builder. 0 with the array and count; -1 with a
// message and no array.
int create_pofst_brep(gco_data psol_entry, gco_data* items, double tolerance, gco_data** out_items, int* out_count);

// The psurface members. On failure of the offset construction the sheet's header state
// becomes 'n' ("Surface gco id %d\n"). 0 or -1.
int create_pofst_brep_open(gco_data psol_entry, gco_data* items, gco_data** out_items, int* out_count);
int create_pofst_brep_closed_u(gco_data psol_entry, gco_data* items, gco_data** out_items, int* out_count);
int create_pofst_brep_closed_v(gco_data psol_entry, gco_data* items, gco_data** out_items, int* out_count);

// A face sheet (psurface or plane surface): the face moved to both distances, closed by one
// ruled wall per smooth piece of its boundary (uv curves cut at their joints). Faces on other
// surface types are refused. On failure of a psurface's offsets the face's header state
// becomes 'n'. 0 or -1.
int create_pofst_brep_face(gco_data psol_entry, gco_data* items, double tolerance, gco_data** out_items, int* out_count);
