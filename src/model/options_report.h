// The options report: the boxed table "Print of Selected and Default Options" that records
// in the progress file every setting a run chose and the defaults that matter, written
// through the OPTS printer (plain, classified or as qn_opt elements in XML form).
#pragma once

// Prints the whole report; `mask_file_name` is the value of the mask option (may be null
// or empty). Called once per run, after the JT exporter is open.
void print_options_report(const char* mask_file_name);

// Prints the entity mask table and, for print_mask_layer, the layer flags.
void print_mask_table();
