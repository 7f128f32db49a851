// The exporter's file-writing run: turns a node tree into JT 9.5 files in the exporter's
// structure (one file, per part, full shatter, or custom file names).
#pragma once

#include "platform/jtk/jtk_exporter.h"

// Writes the tree under `root`. `single_file` forces one file at `file_path` (exportToJT with
// a file path). Faults go to `faults` (may be null), log lines and file names to the exporter.
// Returns 1 on success, 0 when a file could not be written or the tree is unusable.
int jt_export_tree(JtkCADExporter* exporter, JtkHierarchy* root, const std::string& file_path, bool single_file,
                   JtkEntityList* faults);
