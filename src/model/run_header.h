// The run header: the boxed title of a run with its time and labelled inputs, on the
// console and at the head of the progress file (a qn_header element in XML form).
#pragma once

// Prints the header of a run converting from `source_name` (with `source_version`, e.g.
// " 2023") to `target_name` (with `target_version`) by program version `version`, followed
// by `n_rows` labelled inputs and, unless `viewer` is set, the progress file path. The
// title is "<source><version> - <target><version> Transfyle Version <version>"; in viewer
// form "<source><version> Read Version <version>" (a GCO source: "<target><version> Write
// Version <version>"), and rows whose label holds "GCO" are left out.
void print_header_box(const char* source_name, const char* source_version, const char* target_name,
                      const char* target_version, const char* version, int n_rows, const char* const* labels,
                      const char* const* values);
