// The reader program's command line, `quarrin inventor_file gco_file <options>`: the
// progress environment switches, the argument file and the option words, read into the
// process-wide settings (model/settings.h, the printer switches, the progress-file forms)
// and into the few settings that only the reader has, declared here.
#pragma once

// Settings of the reader alone, with their defaults.
extern int omit_ent_list;            // `omit_ent_list`: no entity listing before the write (0)
extern int gco_text_mode;            // `ascii` 1 (text GCO file), `binary` 0 (the default)
extern char* drawing_base_path;      // `drw_path`: replaces the drawing base path (null)
extern char* append_progress_value;  // the word after `append_progress`, stored only (null)
extern char* reader_document_path;   // argument 1, the document to read (null until read)
extern char* reader_gco_path;        // argument 2, the GCO file to write (null until read)

// Reads the command line: every setting back to its default, the environment switches,
// then (with at least two arguments after the program name) the argument file named after
// the word `qn_cfile` / `QN_CFILE` and the option words from argument 3 on, the file's words
// first. `mask_file_name` (MASK_FILE_NAME_SIZE bytes) is cleared and receives the value of
// `mask`. Returns 0; 1 after the two usage lines when an argument is missing; -1 after
// "Memory allocation error" when the word list cannot be had; or the non-zero result of
// the argument-file reader (the options are still parsed). Any non-zero result is a
// command-line failure for the caller.
int read_reader_command_line(int argc, char** argv, char* mask_file_name);

// Applies `word_count` option words from left to right: each word is tried as an option
// shared with the translator (which may take the following word as its value), then the
// word under the cursor as a message level, else as a reader option, else as an output
// option. Unknown words are ignored; messages go to standard output. Returns 0.
int parse_reader_options(int word_count, char** words, char* mask_file_name);

// Every setting that the reader's command line sets, back at the reader's defaults;
// `reader_status` and `error_count` back to 0. The progress file path is left alone.
void reset_reader_settings();
