/*
 * Goes once through a gco block and adds what it finds to the caller's listing_walk. Live entries
 * are counted, recoloured if the first entity_colour is not negative, and sampled if they are
 * faces and sampling is on. listing_row_of then picks a row, and entries without one go no
 * further. Counters are not cleared first, so they continue from the caller's values.
 */
#include "model/listing_walk.h"

#include "model/entity_colours.h"
#include "model/entity_header.h"
#include "model/settings.h"

// Kinds counted as surfaces or solids: a model holding none of them lists "No entities found".
static int counts_as_surface_or_solid(int type)
{
    switch (type) {
    case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_CYLINDER:
    case GCO_CONE: case GCO_SPHERE: case GCO_TORUS: case GCO_BREP_CLOSED: case GCO_BREP_OPEN: case GCO_PSOL:
    case GCO_CSOL: case GCO_FSOL2: case GCO_FSOL:
        return 1;
    default:
        return 0;
    }
}

// Solids that the breakdowns list one by one.
static int is_listed_solid(int type)
{
    return type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN || type == GCO_FSOL || type == GCO_PSOL ||
           type == GCO_CSOL || type == GCO_FSOL2;
}

void walk_listed_entities(gco_block* block, int level, int sampling, listing_walk* walk)
{
    for (int id = 0; block && block->items && id < block->count; id++) {
        const gco_data& entry = block->items[id];
        if (entry.he_id < 0 || !entry.header) continue;
        walk->live_entries++;
        const int type = entry.header->type;
        if (entity_colour[0] >= 0) change_entity_colours(block->items, id);
        if (type == GCO_FACE && sampling) sample_face_points(block->items, id, &walk->samples);
        int may_be_subordinate = 1;
        const int row = listing_row_of(block->items, id, &may_be_subordinate);
        if (row < 0) continue;
        walk->totals[row]++;
        // State 'g' counts as subordinate only if listing_row_of left the flag set.
        if (may_be_subordinate && entry.header->state == 'g') walk->subordinates[row]++;
        if (counts_as_surface_or_solid(type)) walk->surfaces_and_solids++;
        // Inserting at the front reverses the order: solids 3 and 7 are held as 7, 3.
        if (level >= 1 && is_listed_solid(type)) walk->solids.insert(walk->solids.begin(), listed_entity{type, id});
        if (level >= 1 && type == GCO_DITTO) walk->dittos.insert(walk->dittos.begin(), listed_entity{type, id});
    }
}
