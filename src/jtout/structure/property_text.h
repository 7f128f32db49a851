// Attribute values as property text, the CAD property mapping entry and the PMI kind
// counters: the one text form in which a gco attribute becomes a JT property, a sub-part
// name or a PMI attribute, and the lookup of how an input name is to be written.
#pragma once

#include "model/gco_block.h"

// Kinds of PMI counted per dimension2, in the order of their counters.
enum { PMI_KIND_COUNT = 30 };
extern const char* const pmi_kind_names[PMI_KIND_COUNT];   // "ATTRIBUTENOTE", ... "TABLE"

// Writes the value text of the entity's attribute at `position` into `buffer`, which holds
// at least attribute_text_length(...) + 10 characters: per value "%.16g " (double),
// "%.6g " (float), "%d " (integer and short), "%c " (character); a text value alone, its
// line breaks turned into blanks (or dropped after a blank). Empty for a bad position.
void format_attribute_value(gco_data* entries, int gco_id, int position, char* buffer);
// The length of the first text of a text attribute, else 30 per value; never below 256.
int attribute_text_length(gco_data* entries, int gco_id, int position);

// The CAD property mapping of `name` through the file of option `cad_prop_map_file`: 1 when
// mapped (outputs set, any may be null), else 0; 0 for every name without the option.
int map_cad_property(const char* name, const char** target, int* mode, const char** default_value,
                     const char** value_type, const char** units);

// Raises one of the 30 counters by the dimension2's dim_type: 0, 1, 2, 24 DIMENSION;
// 8 COORDINATENOTE; 10 FEATURECONTROLFRAME; 11 DATUMFEATURESYMBOL; 12 DATUMTARGET;
// 14 SURFACEFINISH; 15 SPOTWELD; 26 LINEWELD; 31 REGION; any other NOTE.
void count_dimension2_kind(gco_data* entries, int gco_id, int* counters);
