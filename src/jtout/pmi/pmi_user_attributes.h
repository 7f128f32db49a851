// Coordinate systems and reference points as JT PMI, and the PMI attribute filter: notes whose
// name the filter file lists become user attributes (name and text) of the JT part.
#pragma once

#include "model/gco_block.h"

#include <string>

class JtkPart;
class JtkString;
struct dimension2;
struct espace;
struct point;

// One filter entry: the note name it matches and the attribute name it writes.
struct pmi_attr_filter_entry {
    std::string key;
    std::string name;
};

// Warnings raised by the filter loading (one per report that is not "loaded").
extern int pmi_warning_count;

// A coordinate system (PMI type 157) with the next PMI id, the espace's name and its frame
// (origin, first and second row of the orientation). Returns the id.
int put_pmi_coordinate_system(JtkPart* part, const espace* record);
// A reference point (PMI type 154) named "Ref_Point_<id>". 0, or -1 for a dead entry.
int put_pmi_reference_point(JtkPart* part, const point* record, int he_id);

// Status of one filter line: 0 valid, 1 not enough text, 2 no separator, 3 nothing after it.
int parse_pmi_attr_map_line(const char* line, std::string* key, std::string* name);
// The status report (progress file and console); raises the warning count for every status but 6.
void report_pmi_attr_map_status(int status, const char* path, int invalid_lines);
// Loads the filter table once (later calls do nothing). Returns the final status.
int load_pmi_attr_map();
// The filter table (empty until loaded); `pmi_attr_map_loaded` says whether it exists.
int pmi_attr_map_count();
const pmi_attr_filter_entry* get_pmi_attr_filter(int index);
bool pmi_attr_map_loaded();
// Forgets the table so that the next load reads the file again (tests, new runs).
void reset_pmi_attr_map();

// The last filter entry whose key equals the entity's name (text attribute 1001); -1 when none.
int find_pmi_attr_filter(const attributes* list);
// Every greater-or-equal and less-or-equal sign of a UTF-8 text written as ">=" and "<=".
std::string expand_ge_le_signs(const char* text);
// Writes the note text as a user attribute (the filter entry's name) of the part. 0, or -1
// when the table is missing or the index outside it.
int put_pmi_user_attribute(JtkPart* part, const dimension2* record, int filter_index);
