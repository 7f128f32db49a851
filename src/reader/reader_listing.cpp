// The entity listing of the reader. Each live entry is counted in one row of the shared
// listing table; the header state 'g' counts it as subordinate. Rows, breakdowns and block
// options are those of the translator's listing; the reader keeps its own notices (read
// errors or warnings) and the LIST spelling of its Roughness row.
#include "reader/reader_listing.h"

#include "brep/repair/model_analysis_run.h"
#include "model/attribute_listing.h"
#include "model/drawing_records.h"
#include "model/entity_colours.h"
#include "model/listing_walk.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_check.h"
#include "reader/reader_state.h"

#include <vector>

static int bom_listed = 0;

int list_reader_entities(gco_block* block)
{
    if (!block) return 0;
    add_capture_view_entry(block);
    const int level = get_listing_level();

    const int sampling = surf_check && surf_check_diags > 0;
    listing_walk walk;
    walk_listed_entities(block, level, sampling, &walk);
    const std::vector<listed_entity>& solids = walk.solids;
    const std::vector<listed_entity>& dittos = walk.dittos;
    const int* totals = walk.totals;
    const int* subordinates = walk.subordinates;
    const int live_entries = walk.live_entries;
    std::vector<body_sample>& samples = walk.samples;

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
    if (analyse) {
        // The analysis tolerance defaults to a thousandth of a millimetre and is kept for the run.
        if (analyse_tol <= 0.0) analyse_tol = .001 / units_factor;
        print_model_analysis_report(block, analyse_tol, -1);
    }
    if (count > 0 && generate_bom_property && !bom_listed) {
        bom_listed = 1;
        list_occurrences_and_bom(block);
    }
    if (attributes_file) write_attributes_file(block);
    return count;
}
