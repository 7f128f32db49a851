// The steps of one JT export that run around the tree: the preparation of the block and the
// run-wide tables before it, the passes over the finished tree, the side outputs (PLM XML,
// STEP BOM) and the restoring of the block afterwards.
#pragma once

#include "model/gco_block.h"

class JtkCADExporter;
class JtkHierarchy;

// Before the tree: the material-mapping file (read once per run), unique he_ids with the
// solid table, the block's layers and the occurrence manager.
void prepare_block_for_tree(gco_block* block);
// After the tree: the material overrides and the root's mass properties.
void finish_tree(gco_block* block, JtkHierarchy* root);
// The referenced file names and the PLM XML file or the STEP BOM at `side_file`.
void write_side_outputs(gco_block* block, const char* output_path, const char* side_file, int step_bom);
// Every part node as a JT file of its own (PLM-XML-only and STEP BOM runs).
void export_parts_on_their_own(JtkHierarchy* root, const char* directory, JtkCADExporter* exporter);
// After the export: B-rep solids switched to facetted types are turned back.
void restore_block_after_export(gco_block* block);
