// The translator's entity listing and the order of the block options that ride on it.
#include "brep/repair/gco_entity_listing.h"

#include "brep/repair/feature_removal.h"
#include "brep/repair/model_analysis_run.h"
#include "brep/repair/simplification_pass.h"
#include "brep/validate/solid_block_passes.h"
#include "model/attribute_listing.h"
#include "model/drawing_records.h"
#include "model/entity_colours.h"
#include "model/entity_listing.h"
#include "model/listing_walk.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_check.h"

#include <vector>

// Default tolerance of the model analysis, in millimetres.
static const double DEFAULT_ANALYSIS_TOL_MM = .001;

// Each flag is set to 1 just before its pass starts. The listing can call itself after a
// simplification, and the set flag keeps the second call from repeating a pass that has already
// run.
static int bom_listed = 0;
static int features_removed = 0;

void reset_listing_run_flags()
{
    bom_listed = 0;
    features_removed = 0;
}

// Default tolerances of the simplification, in millimetres.
static const double DEFAULT_SIMPLIFY_FACE_TOL_MM = 1e-4;
static const double DEFAULT_SIMPLIFY_EDGE_TOL_MM = 1e-5;

// The simplification pass with the tolerances of its options; after a change the block is
// listed once more (without simplifying again).
static void run_simplification(gco_block* block)
{
    // An option above 0 is taken as it stands, in model units, while the millimetre default is
    // divided by units_factor. With a factor of 25.4 the face default becomes 1e-4 / 25.4, about
    // 3.9e-6.
    const double face_tol = simplify_faces_tol > 0.0 ? simplify_faces_tol : DEFAULT_SIMPLIFY_FACE_TOL_MM / units_factor;
    const double edge_tol = simplify_edges_tol > 0.0 ? simplify_edges_tol : DEFAULT_SIMPLIFY_EDGE_TOL_MM / units_factor;
    const int replaced = simplify_gco_solids(block->items, block->count, face_tol, edge_tol);
    if (replaced < 0) {
        print_error_msg("Error simplifying solids\n");
    } else if (replaced > 0) {
        print_info_msg("Following simplification:-\n");
        print_screen_msg("  Following simplification:-\n");
        // Both switches are cleared because list_gco_entities comes back here whenever one is set,
        // and would recurse for as long as something is replaced. They are put back for later
        // readers. The nested call also goes through the later options, so the BOM listing and the
        // feature removal happen inside it, and the outer call finds their flags set.
        const int face_mode = simplify_faces, edge_pass = simplify_edges;
        simplify_faces = 0;
        simplify_edges = 0;
        list_gco_entities(block);
        simplify_faces = face_mode;
        simplify_edges = edge_pass;
    } else {
        print_info_msg("No entities have been simplified\n");
        print_screen_msg("  No entities have been simplified\n");
    }
}

void list_gco_entities(gco_block* block)
{
    if (!block) return;
    add_capture_view_entry(block);
    const int level = get_listing_level();

    // The same condition decides whether the walk takes samples and whether the summary is
    // printed, so the two must stay in step.
    const int sampling = surf_check && surf_check_diags > 0;
    listing_walk walk;
    walk_listed_entities(block, level, sampling, &walk);
    std::vector<listed_entity>& solids = walk.solids;
    std::vector<listed_entity>& dittos = walk.dittos;
    std::vector<body_sample>& samples = walk.samples;
    const int* totals = walk.totals;
    const int* subordinates = walk.subordinates;

    print_listing_head(main_status == 1, 0);
    // Starting from the walk's own count keeps a block that has surfaces or solids from being
    // emptied below, even if every row total is 0.
    int any_counted = walk.surfaces_and_solids > 0;
    for (int row = 0; row < LIST_ROW_COUNT; row++) {
        if (totals[row] <= 0) continue;
        any_counted = 1;
        print_listing_row(row, totals[row], subordinates[row], 0);
        if (level >= 1)
            print_listing_breakdown(block, row, solids.data(), (int)solids.size(), dittos.data(), (int)dittos.size(),
                                    level, totals[row]);
    }
    // A negative count marks a failed read. It is tested before the empty case, so such a block is
    // neither released nor reset to 0.
    if (block->count < 0) {
        print_list_msg("  Error in reading model\n");
        print_screen_msg("  Error in reading model\n");
    } else if (!any_counted) {
        print_list_msg("No entities found\n");
        print_screen_msg("  No entities found\n");
        // Entries that nothing counts (a lone design) go with the emptied block.
        for (int id = 0; block->items && id < block->count; id++) release_entry_contents(block->items, id);
        // With the count at 0, the steps below that test for a positive count are skipped.
        block->count = 0;
    }
    print_listing_tail();

    if (sampling && block->count > 0) print_surface_check_summary(&samples);
    samples.clear();
    solids.clear();
    dittos.clear();

    if (analyse) {
        // The default is stored in the global itself, so a nested listing finds a positive
        // tolerance and uses the same value.
        if (analyse_tol <= 0.0) analyse_tol = DEFAULT_ANALYSIS_TOL_MM / units_factor;
        print_model_analysis_report(block, analyse_tol, -1);
    }
    // This comes after the analysis, so the report above describes the block as it was before
    // simplification.
    if (simplify_faces || simplify_edges) run_simplification(block);
    if (block->count > 0 && generate_bom_property && !bom_listed) {
        bom_listed = 1;
        list_occurrences_and_bom(block);
    }
    if (block->count > 0 && (remove_features || tag_holes) && !features_removed) {
        features_removed = 1;
        remove_features_in_block(block);
    }
    if (block->count > 0 && orient_open_solids) orient_solids_in_block(block);
    if (attributes_file) write_attributes_file(block);
}
