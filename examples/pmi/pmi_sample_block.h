// The PMI sample model: one part, a 60 x 40 x 10 mm plate as a facetted solid, with a note
// ("DEBURR ALL EDGES" in a frame with a leader), a linear dimension ("60") with its
// dimension and extension lines, and a 3-D view "Front" that shows the note. The translator
// turns it into a JT part whose PMI segment carries both annotations and the model view.
#pragma once

#include "model/gco_block.h"

// Fills the empty `block` with the sample (its entries belong to the block; free it with
// free_gco_block). Returns the entity count, or -1 when a record could not be made.
int build_pmi_sample_block(gco_block* block);
