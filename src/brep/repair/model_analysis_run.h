// The model analysis report of the listing (option `analyse`): the block is copied with its
// ids kept, the copy's degenerate edges are split and its solids measured by the solid
// analysis, and the report is read from the copy, so that asking for it never changes the
// model that is exported.
#pragma once

#include "model/gco_block.h"

// For every live B-rep solid of the block, split_solid_edges_at_degenerate_points; returns
// the sum of the splits, or -1 when any solid could not be prepared (the others still are).
int split_degenerate_edges_all_solids(gco_block* block);

// Prints the report of every solid of the block (gco_id negative) or of entry `gco_id`
// against the tolerance `tol`: "Error in preparation of data for analysis\n" when the copy's
// degenerate edges could not all be split, then the report of
// report_model_analysis_attributes measured by check_viewer_tols at `tol`. A block that
// cannot be copied is reported as it stands, without measurements. Returns 0.
int print_model_analysis_report(gco_block* block, double tol, int gco_id);
