// The entity colour option, applied entry by entry during the listing's counting pass.
#include "model/entity_colours.h"

#include "model/colours.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"
#include "model/settings.h"

// Colour system of packed 0xRRGGBB values in a COLOUR attribute.
static const int PACKED_COLOUR_SYSTEM = 100;
// Key of the attributes whose eighth integer value is a packed colour.
static const int KEY2_COLOUR_ATTRIBUTE = 2;
static const int KEY2_COLOUR_VALUES = 8;

// Set by the first change_entity_colours call, so the validity check and its message come once for
// a whole pass over the entries.
static int colour_checked = 0;

void reset_entity_colour_check()
{
    colour_checked = 0;
}

// Walks the text blocks with their frames and scores, the graphics and the terminator symbols. The
// arrays hold pointers, so a null slot is skipped on its own and the rest still get the colour.
int set_dimension2_colour(dimension2* record, int packed_colour)
{
    if (!record) return 0;
    for (int b = 0; record->text && b < record->ntext; b++) {
        Gco_char_block2* block = record->text[b];
        if (!block) continue;
        for (int s = 0; block->stxt && s < block->nstxt; s++) {
            dimension2_stxt* entry = block->stxt[s];
            if (!entry) continue;
            entry->params.colour = packed_colour;
            if (entry->frame) {
                entry->frame->colour = packed_colour;
                entry->frame->int_colour = packed_colour;
            }
            if (entry->score) entry->score->colour = packed_colour;
        }
    }
    for (int g = 0; record->graphics && g < record->ngraphics; g++)
        if (record->graphics[g]) record->graphics[g]->colour = packed_colour;
    for (int s = 0; record->term_symbols && s < record->nsymbols; s++) {
        if (!record->term_symbols[s]) continue;
        record->term_symbols[s]->colour = packed_colour;
        record->term_symbols[s]->int_colour = packed_colour;
    }
    return 0;
}

int set_fsol_colour(fsol* record, int packed_colour)
{
    for (int k = 0; record && record->facets && k < record->nfacets; k++) record->facets[k].colour = packed_colour;
    return 0;
}

int set_fsol2_colour(fsol2* record, int packed_colour)
{
    for (int k = 0; record && record->facets && k < record->nfacets; k++) record->facets[k].colour = packed_colour;
    return 0;
}

// The display settings may be null, in which case the view holds no colour to change. Only slot 1
// of the two value groups is a colour code; the other values must stay as they are.
int set_view_colour(view* record, int packed_colour)
{
    if (record && record->display) {
        record->display->values_a[1] = packed_colour;
        record->display->values_b[1] = packed_colour;
    }
    return 0;
}

int change_entity_colours(gco_data* items, int gco_id)
{
    if (!colour_checked) {
        colour_checked = 1;
        if (entity_colour[0] < 0 || entity_colour[1] < 0 || entity_colour[2] < 0) {
            print_info_msg("INFO : NO colour change applied to entities\n");
            print_info_msg("     :    Invalid RGB values supplied [%d %d %d]\n", entity_colour[0], entity_colour[1],
                           entity_colour[2]);
            // Later calls skip the check and test red alone, so red has to carry the refusal. With
            // [10 -5 0] only green is bad, and without this store the next entry would be
            // coloured.
            entity_colour[0] = -1;
            return 0;
        }
        print_info_msg("INFO : colour change [%d %d %d] applied to entities\n", entity_colour[0], entity_colour[1],
                       entity_colour[2]);
    }
    if (entity_colour[0] < 0 || !items || gco_id < 0) return 0;
    gco_data& entry = items[gco_id];
    if (entry.he_id < 0 || !entry.header) return 0;
    // Red fills the highest byte: [255 128 0] gives 16711680 + 32768 + 0 = 16744448.
    int packed = entity_colour[0] * 65536 + entity_colour[1] * 256 + entity_colour[2];
    // The data pointer is untyped, so the header type decides which record it is cast to.
    switch (entry.header->type) {
    case GCO_DIMENSION2: set_dimension2_colour(static_cast<dimension2*>(entry.data), packed); break;
    case GCO_FSOL: set_fsol_colour(static_cast<fsol*>(entry.data), packed); break;
    case GCO_FSOL2: set_fsol2_colour(static_cast<fsol2*>(entry.data), packed); break;
    case GCO_VIEW: set_view_colour(static_cast<view*>(entry.data), packed); break;
    default: break;
    }
    int result = 0;
    // An entry without attributes has had its record colours changed by now, but gets no COLOUR
    // attribute from here.
    if (!entry.attributes) return result;
    int colour_system = 0, colour_value = 0;
    // The store runs only when the read returns 0; the system and value it read are not used.
    if (get_colour_attribute(items, gco_id, &colour_system, &colour_value) == 0)
        result = set_colour_attribute(items, gco_id, PACKED_COLOUR_SYSTEM, packed);
    // The list is taken from the entry after the store, so the loop works on whatever list the
    // entry holds by then.
    attributes* list = entry.attributes;
    for (int k = 0; list && k < list->count; k++) {
        attribute& attr = list->items[k];
        // The count must be exactly eight, which guarantees that index 7 exists; the type test
        // keeps an integer from being written over another kind of value.
        if (attr.key == KEY2_COLOUR_ATTRIBUTE && attr.value_type == 'i' && attr.nvalues == KEY2_COLOUR_VALUES &&
            attr.values)
            attr.values[KEY2_COLOUR_VALUES - 1].i = packed;
    }
    return result;
}
