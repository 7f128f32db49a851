// The single entry of the JT side: prepares the gco block for JT, builds the JT node tree
// under one root node, runs the JT exporter and prints the result footer.
#pragma once

#include "model/gco_block.h"

#include <string>
#include "platform/jtk/jtk_exporter.h"

// Writes the block as JT through the exporter. `output_path` is the -o output name (a JT file
// name with or without directory and extension). The block is changed in place and stays the
// caller's. The driver drops one reference to the configuration and the exporter at the end
// of its export branch (not on the early returns). `*status` is set to 0 first and holds the
// final status, which is also returned: 0 normally; -1 when the external detail naming file
// is invalid (no JT file written); -2 when scaling the block to the output units fails.
// `reserved` is passed on to the node writer (always null).
int put_gco_block_dmtk(gco_block* block, const char* output_path, JtkConfig* config, JtkCADExporter* exporter,
                       int* status, void* reserved);

// Steps of the export that the translator driver owns (it sits above this library and
// registers them once at start-up): the child translations of referenced GCO files and the
// solid processing summary. A step left null is skipped.
struct jt_export_hooks {
    void (*translate_referenced_gco_files)(gco_block* block, const char* output_path);
    void (*print_solid_processing_summary)();
};
void set_jt_export_hooks(const jt_export_hooks* hooks);

// Name of the PLM XML file (step_bom 0) or STEP BOM file (1) written beside the JT files: the
// output path without the extension of its file name, plus that extension when it is ".xml"
// (or ".stpxz" for a STEP BOM) in any case, else ".plmxml" (".stpx").
std::string side_output_file_name(const char* output_path, int step_bom);

// DEBUG report of the naming attributes (MPARTNAME, REFASSYNAME, TAG, MTIME) of every detail,
// ditto and design entry that has attributes.
void print_assembly_attribute_report(gco_block* block);
