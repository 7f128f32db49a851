// The reader's entity listing: the table of live entities by kind, standalone and
// subordinate, on the console and at the LIST level of the progress file, printed after
// the read and before the GCO file is written, with its breakdowns and the block options
// the reader supports.
#pragma once

#include "model/entity_listing.h"
#include "model/gco_block.h"

// Lists `block`, first adding the capture view entity when a visibility-state view is
// asked for (the block grows by one entry when it is full); applies the entity colour and
// samples faces for the surface check while counting; prints the breakdowns LIST_ENTITIES
// asks for; then the surface check summary, the BOM listing (once per run) and the
// attribute listing file. Returns the number of entries to write: the block's count, or 0
// when it holds no live entity at all. A block whose live entities are only of kinds the
// table does not count (the DESIGN entity) prints "No entities found" and keeps its count,
// so that its file still holds them.
int list_reader_entities(gco_block* block);
