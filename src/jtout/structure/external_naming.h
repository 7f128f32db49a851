// External detail naming: a naming file written outside the translator maps input names
// (referenced file names, with or without extension, or model names) to the JT node and
// file names to use. The file is loaded once per run into a table that answers the name
// lookups of the node naming and the JT file-name writer, builds the custom-mode JT file
// name and keeps the custom-mode output root.
#pragma once

#include "model/generic_containers.h"

// Load states of the naming file.
enum {
    EXT_NAMING_LOADED = 1,
    EXT_NAMING_NOT_FOUND = 3,
    EXT_NAMING_CANNOT_OPEN = 4,
    EXT_NAMING_INVALID_LINES = 6,
    EXT_NAMING_NO_VALID_LINE = 7
};

class ExternalDetailNaming {
public:
    // The run's table: made and loaded by the first call with a path; every later call
    // returns it whatever path is given. Before that, a null path gives null.
    static ExternalDetailNaming* instance(const char* path);
    // Drops the run's table (test isolation; the program keeps it to the end).
    static void release();

    // Loads the naming file at `path` (reported in the progress file and on the screen;
    // error_count raised for a missing, unreadable or wholly invalid file).
    explicit ExternalDetailNaming(const char* path);
    ~ExternalDetailNaming();
    ExternalDetailNaming(const ExternalDetailNaming&) = delete;
    ExternalDetailNaming& operator=(const ExternalDetailNaming&) = delete;

    int loadStatus() const { return load_status; }
    int invalidLines() const { return invalid_lines; }
    void use_flat_layout() { per_part_layout = 0; }
    void use_per_part_layout() { per_part_layout = 1; }

    // Keeps copies of the custom-mode output root and the top-level name and, while library
    // parts are read, moves the reuse target folder with them. Nothing without a root.
    static void set_custom_output_root(ExternalDetailNaming* table, const char* root, const char* top);

private:
    friend int get_list_count(ExternalDetailNaming* table);
    friend const char* lookup_detail_name(ExternalDetailNaming* table, const char* name);
    friend const char* find_detail_name(ExternalDetailNaming* table, const char* name);
    friend const char* makeFileName(ExternalDetailNaming* table, const char* name, int flat);

    int parse_line(const char* line, int line_number);
    void report(const char* path);

    Generic_CharChar_Hash mapping;   // input name -> JT name; the first of a repeated key stays
    int load_status;
    int mapping_count;               // valid lines recorded
    int invalid_lines;
    int per_part_layout;             // 0 flat, 1 per part
    char* output_root;               // custom-mode output root, or null
    char* top_name;                  // top-level name, or null
    char* last_lookup;               // result of the last lookup (owned)
    char* last_file_name;            // result of the last makeFileName (owned)
};

// Number of mappings recorded; 0 means the naming file is not usable. 0 for null.
int get_list_count(ExternalDetailNaming* table);
// The JT name mapped to `name`, or null, with a report of the lookup (a null name or a
// name without mapping is an error: error_count raised). The text belongs to the table
// and is replaced at the next lookup.
const char* lookup_detail_name(ExternalDetailNaming* table, const char* name);
// The same for "<name>.<extension>"; null when either is missing.
const char* lookup_detail_name_with_extension(ExternalDetailNaming* table, const char* name, const char* extension);
// Silent forms: a name without mapping is no error (a null name still is).
const char* find_detail_name(ExternalDetailNaming* table, const char* name);
const char* find_detail_name_with_extension(ExternalDetailNaming* table, const char* name, const char* extension);
// Custom-mode JT file name of `name` (a final ".jt" cut first): "<name>.jt" in the flat
// layout or with `flat` non-zero, "<top>/<name>.jt" in the per-part layout; null without a
// custom output root, or per part without a top-level name. Owned by the table.
const char* makeFileName(ExternalDetailNaming* table, const char* name, int flat);
