// The CAD property mapping file: how a property of the input model becomes a JT property
// (renamed, dropped, hidden or given a default). Read once at the first lookup; when the
// file does not exist a commented template is written and every name asked about is
// recorded in it. Used by the JT structure writer and the PMI writer.
#pragma once

// Codes of the "data derived from" field.
enum {
    CAD_PROPERTY_DO_NOT_CONVERT = 0,
    CAD_PROPERTY_SOURCE_VALUES = 1,
    CAD_PROPERTY_CALCULATED = 2,
    CAD_PROPERTY_DEFAULT_ALWAYS = 3,
    CAD_PROPERTY_DEFAULT_WHERE_MISSING = 4,
    CAD_PROPERTY_NULL_WHERE_MISSING = 5,
    CAD_PROPERTY_SOURCE_VALUES_HIDDEN = 6
};

// Looks `property_name` up in the mapping file at `path`. Returns 1 when a mapping applies:
// `*target_name` and `*code` are set, and for an exact mapping also the default value,
// value type and default units (texts owned by the table, valid for the run; any output
// may be null). A catch-all line (empty or NULL source) maps the name to itself with its
// code. Returns 0 when nothing applies, also while the file is the template written in
// this run (the name is then recorded in it).
int read_cad_property_mapping(const char* path, const char* property_name, const char** target_name, int* code,
                              const char** default_value, const char** value_type, const char** default_units);

// Forgets the table so that the next lookup reads the file again (tests, a new run).
void reset_cad_property_mapping();
