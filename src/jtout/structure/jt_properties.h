// Properties and attributes to JT: the translator's own properties, PMI statistics, the time
// stamp and one property per attribute of the gco entity a JT node stands for, through the
// CAD property mapping (renamed, hidden or suppressed), with multi-line texts split into
// numbered properties and a run-wide list of attribute names that never become properties.
#pragma once

#include "model/gco_block.h"
#include "model/string_containers.h"

#include <ctime>
#include <string>

class JtkHierarchy;
class JtkPMIEntity;
class JtkPMIModelView;

// Attribute keys with a meaning here.
enum {
    ATTR_KEY_TRANSLATOR_VERSION = 33300002,
    ATTR_KEY_TITLE = 33300003,
    ATTR_KEY_PARAMETER_NAME = 44448,
    ATTR_KEY_PARAMETER_VALUE = 44449,
    ATTR_KEY_FACE_AREA = 30333
};

// Property states (option settings of a toolkit property).
enum { PROPERTY_STATE_INSTANCE = 1, PROPERTY_STATE_HIDDEN = 2, PROPERTY_STATE_UNITS = 3 };
// Instance-attribute mode while a caller writes instance attributes onto an instance node.
enum { INSTANCE_ATTRIBUTES_WRITING = 2 };

// Attribute names that never become properties; built once per run by the first call of
// put_entity_properties_zir (null before), also read by the PMI attribute writer.
extern Generic_Str_List* property_exclusion_list;

// Reader of the values of a key in a block of the configuration file in use (the driver's
// `read_config_block_values`), registered by the translator at start-up: the "MetadataKey"
// values of the "Filter" block extend the exclusion list. Without it no value is read.
typedef int (*config_block_reader)(const char* path, const char* block_name, const char* key, Generic_Str_List* list);
void set_property_config_reader(config_block_reader reader);

// Writes the properties of the entity `gco_id` on `node`: translator properties (with a
// block), PMI statistics of a design or detail, the time stamp and one property per
// attribute. With a null block only the time stamp (and the exclusion list is never built).
// Returns 0.
int put_entity_properties_zir(gco_block* block, int gco_id, JtkHierarchy* node);
// One property through the CAD property mapping: `alias` is the JT name when no mapping
// applies; `source` the raw text of a text attribute (split into lines when mapped); flag
// 'u' writes unmapped names, 'k' only mapped ones.
void put_mapped_property(JtkHierarchy* node, const char* name, const char* alias, const char* value,
                         const char* source, char flag);
// The text as one property, or, with several non-empty lines, one property per line named
// "<name>_01" ... (two digits below 100 lines, four below 10000, six below 1000000, else 8).
void put_multi_line_property(JtkHierarchy* node, const char* name, const char* text, int hidden);
// Number of non-empty pieces between line feeds.
int count_text_lines(const char* text);
// Translator version, title, toolkit, configuration, measurement units, mass unit, source
// and, for a design, its BOM properties.
void put_translator_properties(gco_block* block, int gco_id, JtkHierarchy* node);
// PMI statistics of a design (its standalone entries) or a detail (its members).
void put_pmi_count_properties(gco_data* entries, int count, int gco_id, JtkHierarchy* node);
// "Time stamp" = local time "%Y-%m-%dT%H:%M:%S" with its UTC offset "+hh:mm" / "-hh:mm".
void put_time_stamp_property(JtkHierarchy* node);
// The time stamp text of an instant in the local time zone.
std::string format_time_stamp(std::time_t when);
// Statistics properties of a 3D view's model view (PMI fidelity level above 0).
void put_model_view_properties_zir(gco_data* entries, int gco_id, JtkPMIModelView* view);
// Associated-geometry properties of a PMI entity (PMI fidelity level 2): the area of the faces
// and the length of the edges its "AT-TYPE" attributes name ('FACE,12,EDGE,40'; ids are he_ids
// looked up among the first `count` entries), in mm2 and mm, and its display text.
void put_pmi_associated_geometry(gco_data* entries, int gco_id, JtkPMIEntity* entity, int count);

// Forgets the exclusion list, its once-flag and the time-stamp suppression (a new run, tests).
void reset_property_writer();
