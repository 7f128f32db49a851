// The reader program `quarrin`: its entry point and outermost sequence from the command
// line to the exit code, the read-and-write driver that reads the document into a gco
// block, lists it and writes the GCO file, and the confirm lines of a run.
#pragma once

#include "reader/reader_state.h"

// Program identity of the reader.
extern const char* const reader_program_name;   // "Inventor id"
extern const char* const reader_program_version; // "27.1.001"

// Exit codes besides the read results (0, and -1 .. -4 of the read sequence).
const int READER_EXIT_ERRORS = 1;        // an error was recorded during the run
const int READER_EXIT_COMMAND_LINE = 3;  // command line, argument file or progress file failure

// `quarrin inventor_file gco_file <options>`: runs the whole program and returns its exit
// code: 3 command line, argument file or progress file failure; 1 an error was recorded
// (also a GCO file that could not be written completely); otherwise the read result, 0 on
// success or a negative failure code of the read sequence.
int reader_main(int argc, char** argv);

// Program name "Inventor id", leg letters "wa" and the default progress file path.
void set_reader_identity();

// Reads the document named on the command line into a new gco block (drawing sheets named
// after the GCO file, or after `drw_path`), lists the block and writes it to the GCO file;
// nothing is written for a block without live entities ("No entities read - No Rzf file
// created"). Appends the code-only confirm line when a confirm number is set. Returns 0, the
// read sequence's failure code (the block is still written when it holds entities), or -1
// after an exception escaped the read (nothing is written).
int read_and_write_gco(const char* version);

// The header box of the run: "Inventor" with the INVENTOR_VERSION text to "GCO", the
// document and the GCO file as inputs.
void print_reader_header(char** argv, const char* version);

// The process error mode that keeps fault dialogs away; returns the mode in force (2).
int set_popup_mode();

// Appends the final confirm line of the run with result `result` (see write_reader_confirm_line),
// looking for a `confirm` word in the raw arguments when the options set no number.
void finish_confirm(int argc, char** argv, int result);

// Appends "<code>,<output name>" (the code alone for a name of more than 1000 characters)
// to the confirm file; the code is 13 for status -998, 14 for -997, 1 for another non-zero
// status, 0 otherwise, and 2 when the GCO file could not be written. 0, or -1 when the
// file cannot be opened; nothing and 0 without a confirm number.
int write_reader_confirm_line(const char* output_name);
