// Starting the reader `quarrin` through its launch script "quarrin.cmd": finding the
// script, building the reader's arguments from the translator's own command line, handing
// the progress file to the reader while it runs and judging its exit code.
#pragma once

// Size of the script path buffer (4096 characters and the terminator).
const int READER_SCRIPT_PATH_SIZE = 4097;

// Runs the reader for `input_file_name`, writing the GCO file `gco_file_name`; `argv` is
// the process's own command line. Nothing is returned: the caller tests whether the GCO
// file exists. A reader that cannot be found or that ends with a non-zero code raises
// `error_count`.
void run_inventor_reader(int argc, char** argv, const char* gco_file_name);

// The path of "quarrin.cmd": in QN_INST's bin folder, else in QNC_LOAD_LIB, else in the
// running program's own folder. The text lives in a buffer of this module, rebuilt at each
// call. Empty (after "Failed to generate QUARRIN exe name from [%s]" and `error_count` + 1)
// when no program path is given or no path can be formed.
const char* find_reader_script(const char* program_path);

// "<QN_INST><separator>bin<separator>" and "<QNC_LOAD_LIB><separator>" (malloc'd, the
// caller frees); null when the variable is unset.
char* install_bin_dir(char separator);
char* load_lib_dir(char separator);

// 1 when `word` is a spelling of the option `-o` or `progress_file` that takes the next
// word as its value (those pairs are the translator's own and never reach the reader).
int is_translator_output_word(const char* word);
