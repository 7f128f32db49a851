// The translator's entity listing of the prepared block: the count table with its
// breakdowns, and the block options and reports that run from it in a fixed order (entity
// colour and face sampling during the count; then the surface check summary, the model
// analysis report, the simplification pass (with a second listing after a change), the BOM
// listing, the feature removal, the open-solid orientation and the attribute listing file).
#pragma once

#include "model/gco_block.h"

// Lists `block` and runs the block options asked for. Sets the block's count to 0 when
// nothing is counted. The BOM listing and the feature removal run at most once per run.
void list_gco_entities(gco_block* block);

// Forgets that the once-per-run options have run (a new run).
void reset_listing_run_flags();
