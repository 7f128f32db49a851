// One run of the translator: the JT toolkit started, the configuration and the command
// line read, the progress file opened and headed, the JT exporter opened, the options
// reported, the input translated (reader, GCO file, JT export), and every path out of the
// run closing the progress file, writing the confirm line and ending the toolkit.
#pragma once

#include "model/run_header.h"

struct gco_block;
class PutPartScript;
class JtkConfig;
class JtkCADExporter;

// The Inventor release the reader ran under, for the header and the design's title.
extern const char* const INVENTOR_VERSION_VARIABLE;       // "INVENTOR_VERSION"
extern const char* const INVENTOR_VERSION_MISSING_TEXT;   // the console line when it is unset

// Exit codes of a run.
const int RUN_EXIT_OK = 0;
const int RUN_EXIT_NO_EXPORTER = 6;

// The translator's entry: runs one translation for the process command line and returns
// the exit code: RUN_EXIT_NO_EXPORTER when the JT exporter cannot be opened, else
// RUN_EXIT_OK (the progress file, the footer and the confirm file carry the result).
int velmoor_main(int argc, char** argv);

// The converter of referenced part files ("rzf_jt.cmd <gco_file> -o <jt_file> [options]"):
// the same run on an existing GCO file, which is read in place of the reader's and kept.
// Exit codes as velmoor_main.
int rzf_jt_main(int argc, char** argv);

// How a run opens the JT exporter: open_jt_exporter unless a test puts another opener in
// its place (a null opener puts open_jt_exporter back).
typedef int (*jt_exporter_opener)(JtkConfig** config, JtkCADExporter** exporter, const char* program_version);
void set_jt_exporter_opener(jt_exporter_opener opener);

// The run header for "Inventor" to "JT" with the version from INVENTOR_VERSION and the
// input and output names.
void print_run_header(const char* version);

// One translation: the reader writes the GCO file, which is read into a gco block and
// written as JT through `exporter`. `status` receives the JT export's status.
void translate_input_file(int argc, char** argv, JtkConfig* config, JtkCADExporter* exporter, int* status);

// The step after the translation: the assembly script is completed, and run when asked. A
// failed-exporter marker in error_count (-999, -998) stays whatever the script counts; other
// counts go on.
void complete_translation(PutPartScript* script);

// Deletes the file `*path` names and frees the text (null afterwards); a null path does
// nothing.
void delete_and_free_path(char** path);
