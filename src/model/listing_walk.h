// The walk over a block that both programs' entity listings begin with: every live entry is
// counted in its row of the listing table (subordinate when its header state is 'g'), the
// solids and dittos of the breakdowns are remembered, faces are sampled for the surface check
// summary, and the entity colour option recolours each entry on the way.
#pragma once

#include "model/entity_listing.h"
#include "model/gco_block.h"
#include "model/surface_check.h"

#include <vector>

struct listing_walk {
    int totals[LIST_ROW_COUNT] = {0};
    int subordinates[LIST_ROW_COUNT] = {0};
    int live_entries = 0;             // live entries with a header, counted or not
    int surfaces_and_solids = 0;      // counted surfaces, solids and facetted solids
    std::vector<listed_entity> solids, dittos;   // at level 1 and above; last entity first
    std::vector<body_sample> samples;            // when `sampling` is set
};

// Walks the block's live entries into `walk` (which starts empty) for the listing `level`;
// `sampling` non-zero samples the surface-check points of faces.
void walk_listed_entities(gco_block* block, int level, int sampling, listing_walk* walk);
