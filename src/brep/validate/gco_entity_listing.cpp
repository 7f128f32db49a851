// The translator's entity listing and the order of the block options that ride on it.
#include "brep/validate/gco_entity_listing.h"

#include "brep/validate/model_analysis_report.h"
#include "brep/validate/solid_block_passes.h"
#include "model/attribute_listing.h"
#include "model/drawing_records.h"
#include "model/entity_colours.h"
#include "model/entity_listing.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_check.h"

#include <vector>

// Default tolerance of the model analysis, in millimetres.
static const double DEFAULT_ANALYSIS_TOL_MM = .001;

// Each flag is set just before its pass is called, so the pass runs at most once until
// reset_listing_run_flags clears it, however often a block is listed.
static int bom_listed = 0;
static int features_removed = 0;

void reset_listing_run_flags()
{
    bom_listed = 0;
    features_removed = 0;
}

static int counts_as_surface_or_solid(int type)
{
    switch (type) {
    case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_CYLINDER:
    case GCO_CONE: case GCO_SPHERE: case GCO_TORUS: case GCO_BREP_CLOSED: case GCO_BREP_OPEN: case GCO_PSOL:
    case GCO_CSOL: case GCO_FSOL2:
        return 1;
    default:
        return 0;
    }
}

static int is_listed_solid(int type)
{
    return type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN || type == GCO_FSOL || type == GCO_PSOL ||
           type == GCO_CSOL || type == GCO_FSOL2;
}

void list_gco_entities(gco_block* block)
{
    if (!block) return;
    // Runs before the scan, so that the loop reads the block's items and count as this call leaves
    // them.
    add_capture_view_entry(block);
    const int level = get_listing_level();

    int totals[LIST_ROW_COUNT] = {0};
    int subordinates[LIST_ROW_COUNT] = {0};
    int surfaces_and_solids = 0;
    std::vector<listed_entity> solids, dittos;   // last entity of the block first
    std::vector<body_sample> samples;
    const int sampling = surf_check && surf_check_diags > 0;
    for (int id = 0; block->items && id < block->count; id++) {
        const gco_data& entry = block->items[id];
        if (entry.he_id < 0 || !entry.header) continue;
        int type = entry.header->type;
        int may_be_subordinate = 1;
        // A negative row means the entry has no line in the table; it is then left out of the
        // totals and out of the solid and ditto lists.
        int row = listing_row_of(block->items, id, &may_be_subordinate);
        if (row >= 0) {
            totals[row]++;
            if (may_be_subordinate && entry.header->state == 'g') subordinates[row]++;
            // GCO_FSOL is not in counts_as_surface_or_solid, though is_listed_solid has it, so it
            // is tested by hand here.
            if (counts_as_surface_or_solid(type) || type == GCO_FSOL) surfaces_and_solids++;
            // Inserting at the front reverses the order: solids with ids 3 and 7 end up as 7, 3.
            if (level >= 1 && is_listed_solid(type)) solids.insert(solids.begin(), listed_entity{type, id});
            if (level >= 1 && type == GCO_DITTO) dittos.insert(dittos.begin(), listed_entity{type, id});
        }
        if (type == GCO_FACE && sampling) sample_face_points(block->items, id, &samples);
        // Stands outside the row test, so entries without a table line are recoloured too; a
        // negative first component switches this off.
        if (entity_colour[0] >= 0) change_entity_colours(block->items, id);
    }

    print_listing_head(main_status == 1, 0);
    int any_counted = surfaces_and_solids > 0;
    for (int row = 0; row < LIST_ROW_COUNT; row++) {
        if (totals[row] <= 0) continue;
        any_counted = 1;
        print_listing_row(row, totals[row], subordinates[row], 0);
        if (level >= 1)
            print_listing_breakdown(block, row, solids.data(), (int)solids.size(), dittos.data(), (int)dittos.size(),
                                    level, totals[row]);
    }
    // A negative count marks a failed read; the scan above then ran zero times and all totals are
    // 0, so this test must come before the one for an empty model.
    if (block->count < 0) {
        print_list_msg("  Error in reading model\n");
        print_screen_msg("  Error in reading model\n");
    } else if (!any_counted) {
        print_list_msg("No entities found\n");
        print_screen_msg("  No entities found\n");
        // Entries that nothing counts (a lone design) go with the emptied block.
        for (int id = 0; block->items && id < block->count; id++) release_entry_contents(block->items, id);
        // With the count at 0 the later steps that require a positive count are skipped; the
        // analysis report and the attributes file do not test it.
        block->count = 0;
    }
    print_listing_tail();

    if (sampling && block->count > 0) print_surface_check_summary(&samples);
    samples.clear();
    solids.clear();
    dittos.clear();

    if (analyse) {
        // The result is stored back, so later calls use it as well. With 25.4 mm to the model
        // unit, 0.001 becomes about 0.0000394.
        if (analyse_tol <= 0.0) analyse_tol = DEFAULT_ANALYSIS_TOL_MM / units_factor;
        print_model_analysis_report(block, analyse_tol, -1);
    }
    if (block->count > 0 && generate_bom_property && !bom_listed) {
        bom_listed = 1;
        list_occurrences_and_bom(block);
    }
    if (block->count > 0 && (remove_features || tag_holes) && !features_removed) {
        features_removed = 1;
        remove_features_in_block(block);
    }
    if (block->count > 0 && orient_open_solids) orient_solids_in_block(block);
    // Comes last, so the attributes are written from the block as the removal and orientation
    // passes leave it.
    if (attributes_file) write_attributes_file(block);
}
