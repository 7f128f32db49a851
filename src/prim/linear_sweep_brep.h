// The linear-sweep primitive (kind 8, "Prism"): every contour solid of its contour swept
// along the sweep vector becomes its own closed B-rep solid, with two planar end caps, one
// side face per contour piece, and their edges, curves and vertices. The solids sit one
// slot block of 10n + 5 slots after another (n the solid's pieces); every id is an
// absolute slot index.
#pragma once

#include "model/gco_block.h"

// Builds the array from a copy of the psol entry and the caller's block entries (holding
// the contour curves). 0 with the array and count; -1 with a message and no array. A sweep
// that runs against its contour plane's normal leaves the record with its two plane
// frames exchanged and its sweep mode 0.
int create_plswp_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);
