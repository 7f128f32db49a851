// The attribute listing file: a plain-text list of the attributes of the design entity, of
// every ditto and, once each, of the details they place, optionally filtered by a file of
// attribute names, with mass properties and parameter pairs expanded to key/value pairs.
#pragma once

#include "model/gco_block.h"

#include <string>
#include <vector>

// Writes the file named by `attributes_file` (nothing when unset). With `attr_file_include`
// only attributes named in that file are listed; a filter file that cannot be read is
// reported as a warning and filters nothing. A listing file that cannot be created is
// skipped silently.
void write_attributes_file(gco_block* block);

// Appends entry `gco_id`'s listable attributes as key/value pairs; returns the number of
// keys in `keys` (0 for gco_id -1 or an entry without attributes).
int collect_entity_attributes(gco_block* block, int gco_id, std::vector<std::string>* keys,
                              std::vector<std::string>* values);

// The value of the attribute at `position` of entry `gco_id` as text in *out: text values
// with line breaks turned into blanks, other values formatted by type and joined with one
// blank. Returns 1 when a text was produced, 0 when not (*out then empty).
int format_attribute_text(gco_data* items, int gco_id, int position, std::string* out);

// Appends each line of the file at `path` to `names` (line feeds and carriage returns
// removed). 0, or -1 when the file cannot be read (nothing appended).
int read_attribute_filter_list(const char* path, std::vector<std::string>* names);

// Empties the run-wide filter list (a new run).
void reset_attribute_filter_list();
