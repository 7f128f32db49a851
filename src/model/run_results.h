// How a run reports its outcome beyond its messages: the confirm file, one completion
// code per line for a batch system that waits on the translation, and the result footer,
// a boxed sentence on the console and in the progress file naming the file written.
#pragma once

#include <cstdio>

// Confirm codes, from main_status and then error_count.
const int CONFIRM_CLEAN = 0;
const int CONFIRM_READ_ERRORS = 1;        // main_status non-zero
const int CONFIRM_WRITE_ERRORS_ADD = 2;   // error_count non-zero: added
const int CONFIRM_EXPORTER_FAILED = 11;   // error_count -999
const int CONFIRM_EXPORTER_FAILED_2 = 12; // error_count -998
const int CONFIRM_EMPTY_MODEL = 14;       // main_status -997

// The run's completion code from `main_status` and `error_count`.
int confirm_code(int status, int errors);

// The failed-exporter marker that an error count holds: -999 (the JT export failed) or -998
// (it could not make a tessellation), else 0.
int exporter_failure_marker(int errors);
// Puts a marker taken with exporter_failure_marker back into `error_count`, whatever was
// counted since (0: nothing to do). Steps that run after the JT export and may count errors
// (child translations, the assembly script) take the marker before and put it back after,
// so that the footer and the confirm code still say how the export failed.
void restore_exporter_failure_marker(int marker);

// Appends the run's completion code as one line to "$TEMP/qn_confirm<number>". Nothing,
// and 0, for a number of 0 or below. 0 when the line was written; -1 when TEMP is not set
// (reported as a warning) or the file cannot be opened.
int write_confirm_file(int confirm_number);
// Opens the confirm file "$TEMP/qn_confirm<number>" for appending; null when TEMP is not
// set (reported as a warning) or the file cannot be opened.
FILE* open_confirm_file(int confirm_number);
// Writes `text` and a line feed.
void write_confirm_line(FILE* stream, const char* text);
// Closes `stream`: 0, or -1 after "Error in close of text file" in the progress file.
int close_text_file(FILE* stream);

// Result codes of `print_result_footer` (any other code means created, 1 as a rule).
const int FOOTER_INCOMPLETE = 0;
const int FOOTER_CREATED = 1;
const int FOOTER_NO_DATA = 2;
const int FOOTER_WRITE_FAILED = 3;
const int FOOTER_SOME_OPEN = 4;
const int FOOTER_UPDATED = -1;
const int FOOTER_INCOMPLETE_UPDATE = -2;
const int FOOTER_WITH_ERRORS = -3;

// Prints the boxed result sentence for a file of `output_type` ("JT", "PLMXML", "RZF")
// and `version`, with the file name and, for 2 or more files, their number: on the
// console always, and in the progress file as footer lines or, in XML form, as one
// qn_foot element. Returns 0.
int print_result_footer(const char* output_type, const char* version, const char* file_name, int n_files,
                        int result_code);
