// The consistency cleanup that ends the removal of features: faces of a solid whose edges
// name entities that are not edges, or faces outside the solid, are marked unused.
#pragma once

#include "model/gco_block.h"

// For every live B-rep solid, marks unused (he_id -1) each face with a bad edge use: an id
// outside the block, an entry that is not an edge, or an edge whose first face is not a face
// of the solid; an edge whose second face is not of the solid keeps only its first face.
// Reports every finding as an info line. Returns 1.
int remove_features(gco_block* block);
