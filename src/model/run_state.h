// Program identity and the state of one run: the program's label, leg letters, version
// and data source; the run's input and output names; the two result variables that every
// subsystem may raise and that the confirm file and the result footer read; the
// assembly-only switch; and the table of CAD system names.
#pragma once

// Program identity, set once by `set_program_identity` before the command line is read.
const int SYSTEM_LABEL_SIZE = 20;
const int DATA_SOURCE_SIZE = 20;

extern char system_label[SYSTEM_LABEL_SIZE];   // "Inventor id": put before source entity ids
extern char leg_letters[2];                    // source system code 'w', target system code 'i'
extern const char* const program_version;      // "27.1.001"
extern char data_source[DATA_SOURCE_SIZE];     // "INVENTOR"; replaced by the option data_source
extern const char* const source_system_name;   // "Inventor"
extern const char* const target_system_name;   // "JT"

// Run-wide names: owned texts (null until set), replaced with `set_run_name`.
extern char* input_file_name;    // first word after the program name, unchanged
extern char* output_name;        // value of -o, else the input's file name without directory
extern char* source_file_name;   // copy of input_file_name made when the translation starts

// Run results: 0 at the start. `main_status` is the read side (a failure count, 1 for a
// command-line error, -997 for an empty model); `error_count` the write side (a failure
// count, -999 / -998 for a failed JT exporter). Printers never change them.
extern int main_status;
extern int error_count;

// Write the assembly structure only (struct_read, assy_only, ASSEMBLY_ONLY).
extern int assembly_only;

// Sets the label and the leg letters, then computes the progress file path.
void set_program_identity();

// Replaces the owned text at `*name` by a copy of `value` (null clears it).
// 0 on success, -1 when no room can be had (the old text is kept).
int set_run_name(char** name, const char* value);

// Appends the name of the CAD system with the one-character `code` to `text` (the caller
// provides room): "Undefined" for a code without a row, nothing for '+'.
void cad_system_name(char code, char* text);

// Selection hooks of the configuration file's entity and set keys; they do nothing.
void set_item_selected(const char* name, int flag);
void set_all_items_selected(int flag);
