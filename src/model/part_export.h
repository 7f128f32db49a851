// ExportPart: one part of a JT assembly run through a synchronous child translation of
// the translator itself (option `export_part`), in place of exporting the part node in
// the running process. The JT structure writer sets its subfolder flag and paths and asks
// it to run; while the executable, GCO file, output folder and output base name are not
// set, it starts nothing.
#pragma once

#include "model/string_containers.h"

class ExportPart {
public:
    // The single object, created on first use.
    static ExportPart* instance();

    // Sets the part name, the JT file path and the log file path for `part_name`.
    void setPaths(const char* part_name);
    // Runs the child translation of the part and waits for it; nothing when a path is
    // missing. A non-zero exit code raises `error_count`.
    void runTranslation();

    // Part files go into a folder named after the output (set), or beside it (clear).
    void setSubFolder() { subfolder_flag = 1; }
    void clearSubFolder() { subfolder_flag = 0; }

    int subfolder_flag;        // 1: part files go into a folder named after the output
    char* gco_file_path;       // owned texts, null when unset
    char* log_file_path;
    char* output_directory;
    char* output_base_name;
    char* part_name;           // passed as one argument, so it needs no quotes
    char* jt_file_path;
    char* executable_path;
    Generic_Str_List extra_arguments;

    ExportPart();
    ~ExportPart();
    ExportPart(const ExportPart&) = delete;
    ExportPart& operator=(const ExportPart&) = delete;
};
