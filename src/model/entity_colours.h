// The entity colour option: one packed colour (red x 65536 + green x 256 + blue) given to
// every entity of the block as the listing meets it, in the entity's COLOUR attribute, the
// colour slot of its key-2 attributes and the colours held inside PMI, facetted-solid and
// view records.
#pragma once

#include "model/gco_block.h"

struct dimension2;
struct fsol;
struct fsol2;
struct view;

// Applies the colour of `entity_colour` to entry `gco_id`. The first call of the run checks
// the colour: a negative component prints "INFO : NO colour change applied to entities"
// with the values, switches the option off (red -1) and changes nothing; a valid one prints
// "INFO : colour change [r g b] applied to entities". Dead entries are left alone. Returns
// the result of the last COLOUR attribute store (0 or -1), 0 when there was none.
int change_entity_colours(gco_data* items, int gco_id);

// Store the packed colour in the record's colour slots; each returns 0.
int set_dimension2_colour(dimension2* record, int packed_colour);
int set_fsol_colour(fsol* record, int packed_colour);
int set_fsol2_colour(fsol2* record, int packed_colour);
int set_view_colour(view* record, int packed_colour);

// Forgets that the colour was checked, so that the next call checks it again (a new run).
void reset_entity_colour_check();
