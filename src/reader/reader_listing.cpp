// The entity listing of the reader. Each live entry is counted in one row of the shared
// listing table; the header state 'g' counts it as subordinate. Rows, breakdowns and block
// options are those of the translator's listing; the reader keeps its own notices (read
// errors or warnings) and the LIST spelling of its Roughness row.
#include "reader/reader_listing.h"

#include "model/attribute_listing.h"
#include "model/drawing_records.h"
#include "model/entity_colours.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_check.h"
#include "reader/reader_state.h"

#include <vector>

static int bom_listed = 0;

static int is_listed_solid(int type)
{
    return type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN || type == GCO_FSOL || type == GCO_PSOL ||
           type == GCO_CSOL || type == GCO_FSOL2;
}

int list_reader_entities(gco_block* block)
{
    if (!block) return 0;
    add_capture_view_entry(block);
    const int level = get_listing_level();

    int totals[LIST_ROW_COUNT] = {0};
    int subordinates[LIST_ROW_COUNT] = {0};
    int live_entries = 0;
    std::vector<listed_entity> solids, dittos;   // last entity of the block first
    std::vector<body_sample> samples;
    const int sampling = surf_check && surf_check_diags > 0;
    for (int id = 0; block->items && id < block->count; id++) {
        const gco_data& entry = block->items[id];
        if (entry.he_id < 0 || !entry.header) continue;
        live_entries++;
        int type = entry.header->type;
        if (entity_colour[0] >= 0) change_entity_colours(block->items, id);
        if (type == GCO_FACE && sampling) sample_face_points(block->items, id, &samples);
        int may_be_subordinate = 1;
        int row = listing_row_of(block->items, id, &may_be_subordinate);
        if (row < 0) continue;
        totals[row]++;
        if (may_be_subordinate && entry.header->state == 'g') subordinates[row]++;
        if (level >= 1 && is_listed_solid(type)) solids.insert(solids.begin(), listed_entity{type, id});
        if (level >= 1 && type == GCO_DITTO) dittos.insert(dittos.begin(), listed_entity{type, id});
    }

    print_listing_head(reader_status >= 1, read_warning_count > 0);
    int sum = 0;
    for (int row = 0; row < LIST_ROW_COUNT; row++) {
        if (totals[row] <= 0) continue;
        sum += totals[row];
        print_listing_row(row, totals[row], subordinates[row], 1);
        if (level >= 1)
            print_listing_breakdown(block, row, solids.data(), (int)solids.size(), dittos.data(), (int)dittos.size(),
                                    level, totals[row]);
    }
    int count = block->count;
    if (count < 0) {
        print_list_msg("  Error in reading model\n");
        print_screen_msg("  Error in reading model\n");
        count = 0;
    } else if (sum == 0) {
        print_list_msg("No entities found\n");
        print_screen_msg("  No entities found\n");
        if (live_entries == 0) count = 0;
    }
    print_listing_tail();

    if (sampling && count > 0) print_surface_check_summary(&samples);
    if (count > 0 && generate_bom_property && !bom_listed) {
        bom_listed = 1;
        list_occurrences_and_bom(block);
    }
    if (attributes_file) write_attributes_file(block);
    return count;
}
