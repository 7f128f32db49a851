// The options report: the boxed table "Print of Selected and Default Options" that records
// in the progress file every setting a run chose and the defaults that matter, written
// through the OPTS printer (plain, classified or as qn_opt elements in XML form).
#pragma once

// Prints the whole report; `mask_file_name` is the value of the mask option (may be null
// or empty). Called once per run, after the JT exporter is open.
void print_options_report(const char* mask_file_name);

// Prints the entity mask table and, for print_mask_layer, the layer flags.
void print_mask_table();

// The parts of the report, for a program that prints rows of its own between them: the
// system line and the head of the table (or the opening options element in XML form), the
// closing rule (or element), and the rows both programs print, in their order, from the
// mask file to the visibility-state view. The reader's form of those rows shows `quiet`,
// words the confirm and draft rows its own way and leaves out the entity-message and
// merged-edge rows.
enum { OPTIONS_REPORT_TRANSLATOR = 0, OPTIONS_REPORT_READER = 1 };
void begin_options_report();
void end_options_report();
void print_shared_option_rows(const char* mask_file_name, int form);
