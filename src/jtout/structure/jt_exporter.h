// The JT toolkit's CAD exporter as the translator uses it: opening and configuring the
// exporter and its configuration object at start-up, exporting the finished node tree with
// the part pre-export callback and the report of the exporter's faults, and the message of a
// run that has nothing to export.
#pragma once

#include "platform/jtk/jtk_exporter.h"

// Exporter option and query codes as the JT side uses them (the toolkit's own numbering).
enum {
    JT_OPTION_PER_PART = 4,
    JT_OPTION_FULL_SHATTER = 6,
    JT_OPTION_MONOLITHIC = 7,
    JT_OPTION_CUSTOM = 8,              // the JT files are named by the program (JtkCUSTOM)
    JT_OPTION_SOURCE_60 = 9,
    JT_OPTION_CUSTOM_ASSEMBLY = 32,    // with JT_OPTION_CUSTOM for structure 5
    JT_OPTION_UPDATE_CHANGED = 33,     // boolean query "Update Change Parts"
    JT_OPTION_SINGLE_PART_OFF = 40,
    JT_OPTION_SINGLE_PART_ON = 41,     // boolean query "singlePartNoAssm"
    JT_OPTION_NAME_SANITIZE = 45,      // boolean query "Name Sanitize"
    JT_OPTION_UPDATE_CHANGED_SET = 52,
    JT_OPTION_LIBRA = 59,
    JT_QUERY_WHICH_FILES = 1,
    JT_QUERY_STRUCTURE = 2,
    JT_QUERY_VERSION = 4
};

// Exporter version values: 13 is JT 9.0, 18 JT 9.5 (the least that carries extended PMI).
enum { JT_VERSION_VALUE_FIRST = 13, JT_VERSION_VALUE_PMI = 18 };

// Exporter structure settings (integer query 2).
enum { JT_STRUCTURE_PER_PART = 4, JT_STRUCTURE_5 = 5, JT_STRUCTURE_FULL_SHATTER = 6,
       JT_STRUCTURE_MONOLITHIC = 7, JT_STRUCTURE_CUSTOM = 8 };

// Results of the part pre-export callback.
enum { JT_CALLBACK_SKIP_PART = 1, JT_CALLBACK_EXPORT_PART = 2 };

// Structure mode derived from the exporter's structure when it is configured: 1 full shatter
// (every file beside the assembly file), 2 per part (part files in a folder named after the
// assembly), 3 any other structure. Read by the child translations of referenced GCO files.
extern int jt_structure_mode;

// Creates the toolkit configuration object and the CAD exporter, takes a reference on each
// (the caller holds them for the run; the export driver drops them after the export) and
// configures them (configure_jt_exporter). Returns 0. Returns 1 with the failure reported
// when the configuration ("Failed to open a JtTk API Config\n") or the exporter cannot be
// made; the out values stay null (the configuration stays set when only the exporter
// fails). The program version is not used.
int open_jt_exporter(JtkConfig** config, JtkCADExporter** exporter, const char* program_version);

// Configures the exporter from the run's settings: hands it the toolkit configuration file
// (config_copy_path, else config_file_path) when it can be read, stores the structure mode,
// switches the assembly-only options (8, 1, 40) for a structure-only run without
// `wr_sub_assy`, LOD simplification off (48, 46) with ZIR_SIMPLIFY_OFF, XT B-rep output
// (57, 11) in B-rep mode 1 or with QN_XT_BREP_ON, and raises (never lowers) the JT version to
// the requested one, to 18 for extended PMI and to 13 for Libra data. Returns 0.
int configure_jt_exporter(JtkConfig* config, JtkCADExporter* exporter);

// The JT version code (ten times the JT version) of a toolkit version value: 13 -> 90 ...
// 18 -> 95, 19 -> 100 ... 28 -> 109; 95 for every other value.
int jt_file_version_code(int version_value);

// Exports the tree under `root`: announces what is written, installs the pre-export
// callback with `hybrid_jt` or `no_empty_parts`, exports (the single part child in place of
// the root with `part_root`) and reports the faults. A failed export sets error_count to
// -999, a first fault of severity 1 to -998.
void export_jt_assembly(JtkCADExporter* exporter, JtkConfig* config, JtkHierarchy* root);

// Asked by the toolkit before each part is written: 1 skips the part (an external JT
// reference under `hybrid_jt`, an empty part under `no_empty_parts`), 2 exports it.
int part_export_pre_callback(JtkCADExporter* exporter, JtkPart* part, int ordinal, int n_parts);

// "Translation Complete...\n      No export required\n" on the screen and as a continuation line.
void report_no_export();
