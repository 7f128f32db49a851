// The PLM XML structure file: one product revision view per detail, one product instance per
// ditto with its 4 x 4 transform, a representation pointing at the part file of every detail
// that carries geometry, and the attributes of the design and the details as user data.
#pragma once

#include "model/gco_block.h"

#include <string>

namespace plmxml60 {
class InstanceGraph;
class ProductRevisionView;
class UserData;
}  // namespace plmxml60
namespace plmxml_api {
class String;
}

// Writes the file `file_name` (author null: the default author). Returns 0; a save error is
// shown on the console and reported in the result footer.
int write_plmxml_file(gco_block* block, const char* file_name, const char* author);
void write_plmxml_instances(const char* file_name, gco_block* block, int parent_entry,
                            plmxml60::ProductRevisionView* parent_view, plmxml60::InstanceGraph* graph);
plmxml60::UserData* make_plmxml_user_data(gco_block* block, int entry, plmxml60::ProductRevisionView* owner);
// 1 with the record's title, flag and texts 4 to 6 when the mapping file names the attribute.
int map_plmxml_property(const char* name, std::string* title, int* flag, std::string* texts);
// The attribute's name and its value as text. 0, or -1 without an attribute at the position.
int get_attribute_text(gco_block* block, int entry, int position, std::string* name, std::string* value);
// The ditto's transform in metres (see the file format). 0, or -1 when it is no ditto.
int get_ditto_matrix4x4(gco_block* block, int ditto_id, double* matrix);
int get_ditto_detail(gco_block* block, int entry);
char* get_design_name(gco_block* block, int entry);
char* get_entry_name(gco_block* block, int entry);
char* get_mpartname_path(gco_block* block, int detail_id);
char* get_refassyname_path(gco_block* block, int detail_id);
std::string representation_format_of(const char* path);
plmxml_api::String make_plmxml_string(const char* text);
// 1 when the text holds any byte sequence beyond ASCII, else 0.
int needs_utf8_string(const char* text);
// Drops the property mapping table (tests; the program keeps it for the run).
void reset_plmxml_property_map();
