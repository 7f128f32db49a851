// The reader's options report, a boxed table (or XML element) of the settings a run chose
// and the defaults that matter, and the deprecated mask file that fills the mask tables
// the report can print.
#pragma once

// Reads the mask file named by the `mask` option into the entity-type and layer masks;
// nothing for an empty or null name. 0, or -1 when the file cannot be opened (the masks
// are then all on).
int apply_mask_file(const char* mask_file_name);

// Prints the report through the OPTS printer: the rows shared with the translator in their
// reader form, then the rows of the reader's own options and of the GCO output.
void print_reader_options(const char* mask_file_name);
