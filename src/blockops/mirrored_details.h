// Mirrored and scaled instances: a ditto whose instance matrix mirrors or scales (factor
// det(R) times scale, combined with the factor of the copies above it, other than 1) gets a
// detail of its own that already holds the mirrored or scaled geometry, and its own matrix
// becomes a rigid placement. Copies are shared per (source detail, factor); details no
// ditto uses afterwards are removed.
#pragma once

#include "model/gco_block.h"

// Copies of details made in one pass: (copy, source detail) pairs and their factors.
struct detail_copy_table {
    int32_t (*pairs)[2];   // [k][0] the copy's gco_id, [k][1] the source detail's
    double* factors;
    int count;
    int capacity;
};

// Gives every ditto (standalone ones and those reached below them) that mirrors or scales
// its detail a mirrored or scaled copy, then removes the details left unused. 0; -1 when
// the copy table cannot be allocated or a ditto cannot be resolved.
int make_mirrored_scaled_details(gco_block* block);

// Resolves one ditto under the parent factor (1.0 for a standalone ditto). 0, or -1.
int resolve_ditto_scale_mirror(gco_block* block, double parent_factor, int ditto_id, detail_copy_table* table);

// Deletes a detail, its member dittos and, recursively, the details only they used,
// reporting each. The result of deleting the detail.
int remove_orphan_detail(gco_block* block, int detail_id);

// Makes the mirrored or scaled copy of the source detail for the ditto: the member closure
// transformed by x I, the member dittos duplicated, a new detail (state "g") named after the
// source ("-mirrored", "-scale<factor>"); the ditto's rotation becomes rigid and its scale 1
// (pointing it at the copy is the caller's step). *new_detail_id is set when the new detail
// exists. 0; -1 when the copy cannot be made or the block cannot grow.
int copy_detail_for_instance(gco_block* block, int detail_id, const char* tag_name, int ditto_id, double x,
                             double parent_factor, int* new_detail_id);

// Re-points the view_visible_pmi references between the copied 3D views and dimension2
// entities of the new detail to their copies. Returns 0.
int adjust_copied_pmi_references(gco_block* block, int source_detail_id, int new_detail_id);
