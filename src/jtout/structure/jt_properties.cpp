// Properties and attributes to JT nodes. The time stamp carries the real sign of the local
// offset from UTC ("-05:00" west of Greenwich).
#include "jtout/structure/jt_properties.h"

#include "brep/validate/face_uv_area.h"
#include "geom/eval/base/curve_length.h"
#include "jtout/pmi/pmi_text.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/property_text.h"
#include "jtout/structure/selection_sets.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns the attributes, counts and translator data of a gco entry into properties on JT nodes,
// model views and PMI entities. For a node, put_entity_properties_zir drives the work: translator
// properties and PMI counts come first, then the time stamp, then the entry's own attributes,
// filtered by the exclusion list. Node properties pass through put_mapped_property, where the CAD
// property map may rename, hide or drop them, except for the mass unit, BOM and multi-line cases
// that call the toolkit or add_property themselves. Model views and PMI entities get theirs
// directly, without the map. The exclusion list and its flags are shared state that lasts from the
// first node until reset_property_writer, which frees the list.
Generic_Str_List* property_exclusion_list = nullptr;

namespace {

// Compared with attribute_text_length before the value is formatted, so an oversized attribute
// never reaches the buffer.
const int MAX_ATTRIBUTE_TEXT = 32000;    // longer attribute texts are not written
// Spare zeroed characters added to the reported text length when a value buffer is sized, which
// also leave room for the terminator.
const int VALUE_BUFFER_EXTRA = 10;
// The factors in measurement_units lie further apart than twice this tolerance, so at most one row
// can match and the row order does not matter.
const double UNIT_FACTOR_TOLERANCE = 0.1;   // millimetres per unit
const int JT_MASS_KILOGRAMS = 4;
const int JT_MASS_POUNDS = 6;
const char* const ATTRIBUTE_NOTE_NAME = "CAD_PMI_COUNT_ATTRIBUTE_NOTE";

// Cleared by the first put_entity_properties_zir call and set again only by reset_property_writer.
// The list therefore reflects the entry and settings of that one call, and later changes to them
// have no effect until a reset.
int exclusion_list_pending = 1;      // the list is built by the first call of the run
// Set while the exclusion list is built, because the time stamp is generated and has no attribute
// name that the list could hold.
int time_stamp_suppressed = 0;
// Optional. While it is null the configured metadata filter is skipped. It must be set before the
// first node is written, since it is consulted only when the list is built, and
// reset_property_writer leaves it in place.
config_block_reader config_reader = nullptr;

// Titles by source-system code.
const struct {
    // Compared with the block's source_system. The title is used only when entry 0 carries no
    // title attribute, and a code without a row gets "GCO to JT".
    int code;
    const char* title;
} source_titles[] = {{32, "INVENTOR to JT"}, {'w', "INVENTOR to JT"}};

const struct {
    // Matched against output_units_factor. A factor of 25.4 gives "inches" and pounds, while a
    // factor that matches no row falls back to millimeters and kilograms.
    double factor;
    const char* word;
    int mass_unit;
} measurement_units[] = {
    {1.0, "millimeters", JT_MASS_KILOGRAMS}, {25.4, "inches", JT_MASS_POUNDS},  {10.0, "centimeters", JT_MASS_KILOGRAMS},
    {1000.0, "meters", JT_MASS_KILOGRAMS},   {304.8, "feet", JT_MASS_POUNDS},   {914.4, "yards", JT_MASS_POUNDS}};

// Modes 1 and 6 are the only map results that lead to a property, and mode 6 also makes it hidden.
// An entry mapped with another mode is dropped, not written under its original name.
bool is_mapped_write(int mode)
{
    return mode == 1 || mode == 6;
}

// Creates the property, gives it its state and adds it to the node; the measurement-units
// state is set after the add. Nothing when the toolkit makes no property.
void add_property(JtkHierarchy* node, const char* name, const char* value, int state, bool units_state = false)
{
    if (!node || !name) return;
    JtkProperty* property = JtkEntityFactory::createProperty(JtkString(name), JtkString(value ? value : ""), 1, 1);
    if (!property) return;
    if (state) property->setOption(state);
    node->addAttrib(property);
    if (units_state) property->setOption(PROPERTY_STATE_UNITS);
}

// Read from the global inst_attrs at each call, so the same writer marks its properties
// differently depending on whether instance attributes are being written at that moment.
int instance_state()
{
    return inst_attrs == INSTANCE_ATTRIBUTES_WRITING ? PROPERTY_STATE_INSTANCE : 0;
}

// Gives -1 for a missing table or an entry without a header, so callers can compare types without
// testing for either. The id itself is used as an index unchecked and must lie inside the table.
int entity_type(gco_data* entries, int gco_id)
{
    return entries && entries[gco_id].header ? entries[gco_id].header->type : -1;
}

// Returns the raw stored text, still owned by the attribute, or null when the value is not of type
// 't' or has no values. Callers must handle null.
const char* first_text(const attribute& item)
{
    return item.value_type == 't' && item.nvalues > 0 && item.values ? item.values[0].t : nullptr;
}

// The list must already exist; build_exclusion_list creates it before its first call here.
void exclude(const char* name)
{
    property_exclusion_list->prepend(name);
}

// Collects the attribute names the main loop must skip. TAG stays writable only when the source is
// CATIA and the first entry written is a design. BOM_PROPERTY is listed because
// put_translator_properties writes those attributes itself, numbered, and the loop would otherwise
// write them again.
void build_exclusion_list(gco_data* entries, int gco_id)
{
    if (!property_exclusion_list) property_exclusion_list = new Generic_Str_List();
    bool catia = std::strcmp(data_source, "CATIA") == 0;
    if (!catia || entity_type(entries, gco_id) != GCO_DESIGN) exclude("TAG");
    static const char* const fixed[] = {"REFASSYNAME", "EXT_REF_PART", "Area", "Volumn", "NUM_ALLOC",
                                        "view entity visibility attribute", "ORIGINAL_SUBASSY", "ORIGINAL_LEAF",
                                        "QN_ATTR_READ_LEG_CODE", "PARENT DITTO", "BOM_PROPERTY"};
    for (const char* name : fixed) exclude(name);
    // With mprops set, the mass attributes found on the entry are kept out of the node's
    // properties.
    if (mprops) {
        static const char* const mass[] = {"MPROPS", "DENSITY", "DENSITY Kg/M^3", "COG M", "INERTIA MATRIX KgM2",
                                           "INERTIA VOLUME M^3", "INERTIA WET AREA M^2", "MASS Kg"};
        for (const char* name : mass) exclude(name);
    }
    if (config_reader && config_file_path) {
        Generic_Str_List values;
        config_reader(config_file_path, "Filter", "MetadataKey", &values);
        // The configuration names properties by their written titles, while is_excluded compares
        // attribute names, so known titles are translated first. "Source Model Name", for example,
        // becomes MPARTNAME, the attribute written under that title. Values not recognised are
        // taken as attribute names as they stand.
        for (int i = 0; i < values.count(); ++i) {
            const char* value = values.get(i);
            if (std::strcmp(value, "Source Model Name") == 0) exclude("MPARTNAME");
            else if (std::strcmp(value, "Source File Last Modified") == 0) exclude("FILESAVETIME");
            else if (std::strcmp(value, "Source File Owner") == 0) exclude("FILEOWNER");
            else if (std::strcmp(value, "Translation Date/Time") == 0) time_stamp_suppressed = 1;
            else exclude(value);
        }
    }
}

// Before a list has been built nothing is excluded.
bool is_excluded(const char* name)
{
    return property_exclusion_list && property_exclusion_list->index(name) >= 0;
}

// The property name of a PARAMETER_NAME text: after its last backslash (the backslash
// itself when it ends the text), or the whole text.
std::string parameter_property_name(const char* text)
{
    const char* slash = std::strrchr(text, '\\');
    // With parameter_topnode_path set the full path is kept. Otherwise a text of Top\Sub\Len
    // yields Len.
    if (!slash || parameter_topnode_path) return text;
    if (slash[1] == '\0') return "\\";
    return slash + 1;
}

// Records the set under its text value, with the number that follows SELECTION_SET in the
// attribute name as its key: SELECTION_SET12 gives key 12, and no digits give 0. The name must
// contain SELECTION_SET, which the caller has tested, because the strstr result is used without a
// check.
void register_selection_set(const attribute& item)
{
    const char* name = first_text(item);
    if (ensure_selection_set_list() != 0 || !name) return;
    // The first set registered under a name wins; a later attribute with the same text changes
    // neither the set nor its key.
    if (find_selection_set_by_name(name) >= 0) return;
    const char* number = std::strstr(item.name, "SELECTION_SET") + std::strlen("SELECTION_SET");
    int position = add_selection_set(name);
    // The key is set only if a lookup by name leads back to the new position, so another set's key
    // cannot be overwritten.
    if (position >= 0 && find_selection_set_by_name(name) == position) {
        set_selection_set_key(position, static_cast<int>(std::strtod(number, nullptr)));
    }
}

// The classic calendar text of seconds since 1970, without its line end; empty for none.
std::string calendar_text(const char* seconds_text)
{
    double seconds = seconds_text ? std::strtod(seconds_text, nullptr) : 0.0;
    // Written as a negated test so that NaN is rejected along with zero and negative values.
    if (!(seconds > 0)) return std::string();
    std::time_t when = static_cast<std::time_t>(seconds);
    struct tm local;
    if (!localtime_r(&when, &local)) return std::string();
    char text[64];
    if (!asctime_r(&local, text)) return std::string();
    // asctime_r yields 24 characters and then a line feed for four-digit years; taking 24 drops
    // the line feed.
    return std::string(text, 24);
}

// The kinds array must have PMI_KIND_COUNT elements, zeroed by the caller, as counts are added to
// what is there.
void count_pmi(gco_data* entries, int gco_id, int* pmi_count, int* kinds)
{
    (*pmi_count)++;
    count_dimension2_kind(entries, gco_id, kinds);
}

}  // namespace

void set_property_config_reader(config_block_reader reader)
{
    config_reader = reader;
}

// Makes the next put_entity_properties_zir call build the list afresh. The pointer must be nulled
// after the delete, since build_exclusion_list allocates only when it is null.
void reset_property_writer()
{
    delete property_exclusion_list;
    property_exclusion_list = nullptr;
    exclusion_list_pending = 1;
    time_stamp_suppressed = 0;
}

// Counts non-empty lines only, so "a\n\nb" gives 2. put_multi_line_property skips empty lines in
// the same way, and the two must agree for its digit width to fit.
int count_text_lines(const char* text)
{
    int lines = 0;
    bool in_line = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') {
            in_line = false;
        } else if (!in_line) {
            in_line = true;
            lines++;
        }
    }
    return lines;
}

void put_multi_line_property(JtkHierarchy* node, const char* name, const char* text, int hidden)
{
    int state = hidden ? PROPERTY_STATE_HIDDEN : instance_state();
    int lines = count_text_lines(text);
    // Covers null and empty text as well, which count as 0 lines. The text is written unsplit
    // under the plain name, with any line feeds around its single line.
    if (lines <= 1) {
        add_property(node, name, text, state);
        return;
    }
    print_debug_msg("Multi-line attribute with [%d] lines\n", lines);
    // The width is fixed by the total before the first line is written, so names sort in line
    // order: 12 lines give name_01 to name_12, and 150 lines start at name_0001.
    int digits = lines < 100 ? 2 : lines < 10000 ? 4 : lines < 1000000 ? 6 : 8;
    int number = 0;
    const char* start = text;
    while (*start) {
        const char* end = std::strchr(start, '\n');
        size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        // The number advances only here, so empty lines leave no gap: "a\n\nb" becomes name_01
        // with a and name_02 with b.
        if (length > 0) {
            std::string line(start, length);
            char line_name[1100];
            std::snprintf(line_name, sizeof line_name, "%s_%.*d", name, digits, ++number);
            add_property(node, line_name, line.c_str(), state);
        }
        if (!end) break;
        start = end + 1;
    }
}

// Looks up the alias first when it differs from the name, then the name. When neither is mapped,
// the value is written under the alias, and only if flag is 'u'. For MPARTNAME with alias "Source
// Model Name", an unmapped value thus appears as "Source Model Name", while a mapped one takes the
// map's target.
void put_mapped_property(JtkHierarchy* node, const char* name, const char* alias, const char* value,
                         const char* source, char flag)
{
    const char* target = nullptr;
    int mode = 0;
    int found = 0;
    if (alias && name && std::strcmp(alias, name) != 0) {
        found = map_cad_property(alias, &target, &mode, nullptr, nullptr, nullptr);
    }
    if (!found) found = map_cad_property(name, &target, &mode, nullptr, nullptr, nullptr);
    if (!found) {
        if (flag != 'u') return;
        bool units = alias && std::strcmp(alias, "JT_PROP_MEASUREMENT_UNITS") == 0;
        add_property(node, alias, value, instance_state(), units);
        return;
    }
    if (!is_mapped_write(mode) || !target) return;
    // Source is the raw text and is split into one property per line only on this mapped path; the
    // unmapped path above writes the formatted value whole.
    if (source) {
        put_multi_line_property(node, target, source, mode == 6);
    } else {
        add_property(node, target, value, mode == 6 ? PROPERTY_STATE_HIDDEN : instance_state());
    }
}

// Runs before the exclusion list is consulted, so excluded names do not suppress anything written
// here. The version and title come from attributes of entry 0, whatever entry the node stands for.
void put_translator_properties(gco_block* block, int gco_id, JtkHierarchy* node)
{
    if (!block || !node) return;
    gco_data* entries = block->items;
    std::vector<char> buffer;
    auto attribute_text = [&](int key) -> std::string {
        const attributes* list = block->count > 0 ? entries[0].attributes : nullptr;
        for (int i = 0; list && i < list->count; ++i) {
            if (list->items[i].key != key) continue;
            buffer.assign(static_cast<size_t>(attribute_text_length(entries, 0, i) + VALUE_BUFFER_EXTRA), '\0');
            format_attribute_value(entries, 0, i, buffer.data());
            return std::string(buffer.data());
        }
        // A sentinel that keeps a missing attribute apart from one whose text is empty: an empty
        // title is written as empty, a missing one is replaced by a default.
        return std::string("\x01");   // no such attribute
    };
    char text[2048];

    std::string version = attribute_text(ATTR_KEY_TRANSLATOR_VERSION);
    std::snprintf(text, sizeof text, "Corvane Solutions Transfyle Version %s",
                  version == "\x01" ? program_version : version.c_str());
    put_mapped_property(node, "Translator Version", "Translator Version", text, nullptr, 'u');

    std::string title = attribute_text(ATTR_KEY_TITLE);
    if (title == "\x01") {
        title = "GCO to JT";
        for (const auto& row : source_titles) {
            if (row.code == block->source_system) title = row.title;
        }
    }
    put_mapped_property(node, "Translator Title", "Translator Title", title.c_str(), nullptr, 'u');

    std::snprintf(text, sizeof text, "JT Open JTTK Version %s (Build: %s)", JtkVersion::version(), JtkVersion::build());
    put_mapped_property(node, "Translator Toolkit", "Translator Toolkit", text, nullptr, 'u');
    std::snprintf(text, sizeof text, "%s", config_file_path ? config_file_path : "");
    put_mapped_property(node, "Translator Config", "Translator Config", text, nullptr, 'u');

    const char* unit_word = "millimeters";
    int mass_unit = JT_MASS_KILOGRAMS;
    for (const auto& row : measurement_units) {
        if (std::fabs(output_units_factor - row.factor) <= UNIT_FACTOR_TOLERANCE) {
            unit_word = row.word;
            mass_unit = row.mass_unit;
            break;
        }
    }
    put_mapped_property(node, "JT_PROP_MEASUREMENT_UNITS", "JT_PROP_MEASUREMENT_UNITS", unit_word, nullptr, 'u');

    const char* target = nullptr;
    int mode = 0;
    // A map entry for CAD_MASS_UNITS takes over completely: the unit becomes a text property, or
    // nothing if the mode does not write, and the node's own mass unit is left alone. Without an
    // entry the unit is set on the node, where the type test is what makes the cast valid.
    if (map_cad_property("CAD_MASS_UNITS", &target, &mode, nullptr, nullptr, nullptr)) {
        if (is_mapped_write(mode) && target) {
            add_property(node, target, mass_unit == JT_MASS_POUNDS ? "pounds" : "kilograms",
                         mode == 6 ? PROPERTY_STATE_HIDDEN : 0);
        }
    } else if (node->isOfType(JtkUnitHierarchy::classTypeID)) {
        static_cast<JtkUnitHierarchy*>(node)->setMassUnits(mass_unit);
    }

    put_mapped_property(node, "CAD_SOURCE", "CAD_SOURCE", data_source, nullptr, 'u');

    if (entity_type(entries, gco_id) != GCO_DESIGN || !entries[gco_id].attributes) return;
    const attributes* list = entries[gco_id].attributes;
    int bom_count = 0;
    for (int i = 0; i < list->count; ++i) {
        if (std::strcmp(list->items[i].name, "BOM_PROPERTY") == 0) bom_count++;
    }
    if (bom_count == 0) return;
    // Needs a count of at least 1, which the return above ensures. Numbering starts at 0, so 12
    // properties give width 2 and the names BOM_PROPERTY_00 to BOM_PROPERTY_11.
    int width = static_cast<int>(std::log10(static_cast<double>(bom_count))) + 1;
    const char* bom_target = nullptr;
    int bom_mode = 0;
    int mapped = map_cad_property("BOM_PROPERTY", &bom_target, &bom_mode, nullptr, nullptr, nullptr);
    if (mapped && bom_mode == 0) return;
    if (mapped && (!is_mapped_write(bom_mode) || !bom_target)) return;
    int number = 0;
    for (int i = 0; i < list->count; ++i) {
        const attribute& item = list->items[i];
        if (std::strcmp(item.name, "BOM_PROPERTY") != 0) continue;
        // A property name too long for the buffer is cut short.
        if (std::snprintf(text, sizeof text, "%s_%0*d", mapped ? bom_target : "BOM_PROPERTY", width, number) < 0) continue;
        const char* value = first_text(item);
        JtkProperty* property = JtkEntityFactory::createProperty(JtkString(text), JtkString(value ? value : ""), 1, 1);
        if (!property) continue;
        int state = mapped && bom_mode == 6 ? PROPERTY_STATE_HIDDEN : instance_state();
        if (state) property->setOption(state);
        node->addAttrib(property);
        // Advanced only after a property was added, so one the toolkit did not make leaves no gap
        // in the numbers.
        number++;
    }
}

// A design counts the table's views and dimensions whose state is 'n'; a detail counts the entries
// it lists, whatever their state. Other entry types get counts of 0. The fidelity level is written
// even when the counts are skipped.
void put_pmi_count_properties(gco_data* entries, int count, int gco_id, JtkHierarchy* node)
{
    if (pmi_if_level > 0 && entries) {
        int view_count = 0;
        int pmi_count = 0;
        int kinds[PMI_KIND_COUNT] = {};
        auto visit = [&](int id) {
            // Ids taken from a detail's list may lie outside the table or name an entry without a
            // header; those are passed over.
            if (id < 0 || id >= count || !entries[id].header) return;
            if (entries[id].header->type == GCO_VIEW_3D) view_count++;
            else if (entries[id].header->type == GCO_DIMENSION2) count_pmi(entries, id, &pmi_count, kinds);
        };
        if (entity_type(entries, gco_id) == GCO_DESIGN) {
            for (int i = 0; i < count; ++i) {
                if (entries[i].header && entries[i].header->state == 'n') visit(i);
            }
        } else if (entity_type(entries, gco_id) == GCO_DETAIL && entries[gco_id].data) {
            const detail* record = static_cast<const detail*>(entries[gco_id].data);
            for (int i = 0; i < record->num_ents && record->items; ++i) visit(record->items[i]);
        }
        char text[32];
        std::snprintf(text, sizeof text, "%d", view_count);
        put_mapped_property(node, "CAD_MV_COUNT", "CAD_MV_COUNT", text, nullptr, 'u');
        std::snprintf(text, sizeof text, "%d", pmi_count);
        put_mapped_property(node, "CAD_PMI_COUNT", "CAD_PMI_COUNT", text, nullptr, 'u');
        for (int k = 0; k < PMI_KIND_COUNT; ++k) {
            std::string name = std::string("CAD_PMI_COUNT_") + pmi_kind_names[k];
            std::snprintf(text, sizeof text, "%d", kinds[k]);
            // The first kind is looked up under its regular name and then under the attribute-note
            // name, yet without a mapping it is still written under the regular one.
            put_mapped_property(node, k == 0 ? ATTRIBUTE_NOTE_NAME : name.c_str(), name.c_str(), text, nullptr, 'u');
        }
    }
    char level[32];
    std::snprintf(level, sizeof level, "%d", pmi_if_level);
    put_mapped_property(node, "PMI_FIDELITY_VERSION", "PMI_FIDELITY_VERSION", level, nullptr, 'u');
}

std::string format_time_stamp(std::time_t when)
{
    struct tm local;
    if (!localtime_r(&when, &local)) return std::string();
    // The offset over full dates: the local calendar time read as UTC, less the instant.
    struct tm as_utc = local;
    // The broken-down local time is read back as if it were UTC, and the difference from the
    // instant is the offset, daylight saving and date changes included. At UTC noon a clock five
    // hours west shows 07:00, giving -300 minutes and "-05:00"; 330 minutes gives "+05:30". A copy
    // is passed because timegm may alter its argument.
    long offset_minutes = static_cast<long>(timegm(&as_utc) - when) / 60;
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[48];
    // The sign is printed separately, so hours and minutes must come from the magnitude; otherwise
    // the remainder would carry a minus of its own.
    long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return std::string(text) + zone;
}

void put_time_stamp_property(JtkHierarchy* node)
{
    if (!node) return;
    std::string stamp = format_time_stamp(std::time(nullptr));
    put_mapped_property(node, "Time stamp", "Time stamp", stamp.c_str(), nullptr, 'u');
}

// Writes the full property set of one node and returns 0 in every case. Without a block, only the
// time stamp can be written.
int put_entity_properties_zir(gco_block* block, int gco_id, JtkHierarchy* node)
{
    gco_data* entries = block ? block->items : nullptr;
    // Without a block there is no entry to build the list from, so the flag is cleared and the
    // list stays as it is until a reset.
    if (!block) exclusion_list_pending = 0;
    if (block) {
        put_translator_properties(block, gco_id, node);
        int type = entity_type(entries, gco_id);
        if (pmi_if_level != 0 && (type == GCO_DESIGN || type == GCO_DETAIL)) {
            put_pmi_count_properties(entries, block->count, gco_id, node);
        }
    }
    if (exclusion_list_pending) {
        exclusion_list_pending = 0;
        build_exclusion_list(entries, gco_id);
    }
    // Must follow the list building above, which may set time_stamp_suppressed; in the other order
    // the first node would still get a stamp.
    if (!time_stamp_suppressed) put_time_stamp_property(node);
    if (!block || !entries[gco_id].attributes) return 0;

    const attributes* list = entries[gco_id].attributes;
    std::vector<char> buffer;
    for (int i = 0; i < list->count; ++i) {
        const attribute& item = list->items[i];
        if (is_excluded(item.name)) continue;
        int length = attribute_text_length(entries, gco_id, i);
        if (length > MAX_ATTRIBUTE_TEXT) {
            print_warn_msg("Very Large (32K plus) attribute detected [%s] (ignored)\n", item.name);
            continue;
        }
        buffer.assign(static_cast<size_t>(length + VALUE_BUFFER_EXTRA), '\0');
        format_attribute_value(entries, gco_id, i, buffer.data());
        const char* value = buffer.data();
        // Raw text is handed on only when multi-line splitting is enabled and the attribute is
        // text; null makes put_mapped_property use the formatted value.
        const char* source = multi_line_attribs && item.value_type == 't' ? first_text(item) : nullptr;

        if (std::strcmp(item.name, "MPARTNAME") == 0) {
            put_mapped_property(node, "MPARTNAME", "Source Model Name", value, source, 'u');
        } else if (std::strcmp(item.name, "TAG") == 0) {
            put_mapped_property(node, "TAG", "Model Name", value, source, 'u');
        } else if (std::strcmp(item.name, "MTIME") == 0) {
            std::string when = calendar_text(value);
            // A save time that is zero, negative or unreadable gives an empty text, and the
            // property is then left out.
            if (!when.empty()) put_mapped_property(node, "MTIME", "Model Save date/time", when.c_str(), nullptr, 'u');
        } else if (std::strcmp(item.name, "FILEOWNER") == 0) {
            put_mapped_property(node, "FILEOWNER", "File Owner", value, source, 'u');
        } else if (std::strcmp(item.name, "FILESAVETIME") == 0) {
            put_mapped_property(node, "FILESAVETIME", "File Last Modified", value, source, 'u');
        } else if (std::strstr(item.name, "SELECTION_SET")) {
            // Matches any name that contains SELECTION_SET, so numbered sets share one property
            // name, while register_selection_set uses the number.
            put_mapped_property(node, "SELECTION_SET", "Selection Set", value, source, 'u');
            register_selection_set(item);
        } else if (item.key == ATTR_KEY_PARAMETER_NAME) {
            // A parameter is stored as two neighbouring attributes, name then value, and becomes
            // one property. Their order in the list therefore matters, and a name with no value
            // directly after it is reported and skipped.
            if (i + 1 < list->count && list->items[i + 1].key == ATTR_KEY_PARAMETER_VALUE) {
                const char* parameter = first_text(item);
                const char* parameter_value = first_text(list->items[i + 1]);
                std::string name = parameter_property_name(parameter ? parameter : "");
                put_mapped_property(node, name.c_str(), name.c_str(), parameter_value ? parameter_value : "",
                                    multi_line_attribs ? parameter_value : nullptr, 'u');
                ++i;   // the value is consumed with its name
            } else {
                print_warn_msg("PARAMETER_NAME attribute found without PARAMETER_VALUE\n");
            }
        } else if (item.key == ATTR_KEY_TRANSLATOR_VERSION || item.key == ATTR_KEY_TITLE) {
            // these feed the translator properties
        } else {
            // The attribute's own flag decides whether an unmapped name is written: only 'u' lets
            // it through.
            put_mapped_property(node, item.name, item.name, value, source, item.unknown_flag);
        }
    }
    return 0;
}

// Counts the dimensions named by the view's view_visible_pmi attributes, one id per attribute, so
// an id listed twice counts twice. The counts are written for any level above 0, the view string
// and text origins only at level 2.
void put_model_view_properties_zir(gco_data* entries, int gco_id, JtkPMIModelView* view)
{
    if (!entries || !view || pmi_if_level <= 0 || entity_type(entries, gco_id) != GCO_VIEW_3D) return;
    int pmi_count = 0;
    int kinds[PMI_KIND_COUNT] = {};
    std::string origins;
    const attributes* list = entries[gco_id].attributes;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& item = list->items[i];
        if (std::strcmp(item.name, "view_visible_pmi") != 0 || item.nvalues < 1 || !item.values) continue;
        if (item.value_type != 'i') continue;
        int pmi_id = item.values[0].i;
        // An id beyond the exported block names nothing.
        if (gco_block_count_at_export > 0 && pmi_id >= gco_block_count_at_export) continue;
        if (pmi_id < 0 || !entries[pmi_id].header || entries[pmi_id].header->type != GCO_DIMENSION2) continue;
        count_pmi(entries, pmi_id, &pmi_count, kinds);
        const dimension2* record = static_cast<const dimension2*>(entries[pmi_id].data);
        // Only the first text of a dimension supplies an origin. A dimension without text still
        // counts but adds nothing to the list, so the number of origins can be lower than
        // CAD_PMI_COUNT.
        if (pmi_if_level == 2 && record && record->ntext > 0 && record->text && record->text[0]) {
            const double* origin = record->text[0]->origin;
            char text[128];
            std::snprintf(text, sizeof text, "(%.16g, %.16g, %.16g)", origin[0], origin[1], origin[2]);
            if (!origins.empty()) origins += " ";
            origins += text;
        }
    }
    char number[32];
    std::snprintf(number, sizeof number, "%d", pmi_count);
    view->addAttrProperty(JtkString("CAD_PMI_COUNT"), JtkString(number), 0);
    for (int k = 0; k < PMI_KIND_COUNT; ++k) {
        std::string name = k == 0 ? std::string(ATTRIBUTE_NOTE_NAME) : std::string("CAD_PMI_COUNT_") + pmi_kind_names[k];
        std::snprintf(number, sizeof number, "%d", kinds[k]);
        view->addAttrProperty(JtkString(name), JtkString(number), 0);
    }
    if (pmi_if_level != 2) return;
    const view_3d* record = static_cast<const view_3d*>(entries[gco_id].data);
    std::string view_string = "VIEW";
    // The backslash and w are literal characters that separate the fields. A view named Front with
    // proj_mode 1 gives VIEW\wPER\w"Front"; without a name the last field is left out.
    view_string += record && record->proj_mode == 1 ? "\\wPER" : "\\wNA";
    if (record && record->name && record->name[0]) view_string += std::string("\\w\"") + record->name + "\"";
    view->addAttrProperty(JtkString("CAD_MV_STRING"), JtkString(view_string), 0);
    view->addAttrProperty(JtkString("CAD_MV_ASSOCIATED_PMI_ORIGINS"), JtkString(origins), 0);
}

namespace {

const double PMI_PI = 3.141592653589793;
enum { KEY_FACE_AREA = 30333 };

// The entry among the first `count` whose he_id is `he_id`, at a position above 0; -1 when none.
int pmi_entry_of_he_id(gco_data* entries, int count, int he_id)
{
    for (int k = 1; k < count; ++k)
        if (entries[k].he_id == he_id) return k;
    return -1;
}

// The face's area: its stored area attribute when above 0, else its uv area scaled by its
// surface type. 0 when neither can be had.
double pmi_face_area(gco_data* entries, int face_id)
{
    int position = -1;
    // A stored area is preferred to a computed one, but only as a positive 'd' value; anything
    // else falls through to the calculation.
    if (find_attribute(entries, face_id, KEY_FACE_AREA, &position) == 0) {
        const attribute& a = entries[face_id].attributes->items[position];
        if (a.value_type == 'd' && a.nvalues > 0 && a.values && a.values[0].d > 0) return a.values[0].d;
    }
    double area = 0;
    if (calc_face_uv_area(entries, face_id, &area) != 0) return 0;
    const face* f = static_cast<const face*>(entries[face_id].data);
    const int surface = f ? f->surfid : -1;
    switch (surface >= 0 ? entity_type(entries, surface) : -1) {
    case GCO_PLANE:
    case GCO_PSURFACE: return area / 2;
    case GCO_CYLINDER: return area * static_cast<const cylinder*>(entries[surface].data)->radius / 2;
    case GCO_SPHERE: {
        const double r = static_cast<const sphere*>(entries[surface].data)->radius;
        return area * r * r / PMI_PI;
    }
    default: return area;
    }
}

}  // namespace

// Sums the areas of the faces and the lengths of the edges named in the AT-TYPE texts of a PMI
// entry. Both properties are written even when nothing matched, with a total of 0. A face or edge
// named twice is added twice.
void put_pmi_associated_geometry(gco_data* entries, int gco_id, JtkPMIEntity* entity, int count)
{
    if (!entries || !entity || gco_id < 0 || pmi_if_level != 2) return;
    double area_total = 0, length_total = 0;
    const attributes* list = entries[gco_id].attributes;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (std::strcmp(a.name, "AT-TYPE") != 0 || a.value_type != 't' || a.nvalues < 1 || !a.values || !a.values[0].t)
            continue;
        // Pairs of kind and id, until no comma follows an id.
        const char* cursor = a.values[0].t;
        // For "FACE,12,EDGE,7" the first pass takes kind FACE and id 12, strtol stops at the next
        // comma, and the second pass starts at EDGE. The ids are he_id values, so each is looked
        // up to find its table position.
        while (cursor) {
            const char* comma = std::strchr(cursor, ',');
            if (!comma) break;
            const std::string kind(cursor, (size_t)(comma - cursor));
            char* end = nullptr;
            const long id = std::strtol(comma + 1, &end, 10);
            const int k = pmi_entry_of_he_id(entries, count, (int)id);
            if (k > 0 && kind == "FACE" && entity_type(entries, k) == GCO_FACE) {
                // Area scales with the square of the unit factor and length with the factor
                // itself: at 25.4, an area of 2 becomes 1290.32 mm2 and a length of 2 becomes 50.8
                // mm.
                area_total += std::fabs(pmi_face_area(entries, k)) * units_factor * units_factor;
            } else if (k > 0 && kind == "EDGE" && entity_type(entries, k) == GCO_EDGE && entries[k].data) {
                double length = 0;
                if (calc_gco_curve_length(entries, static_cast<const edge*>(entries[k].data)->curvid, &length) == 0)
                    length_total += std::fabs(length) * units_factor;
            }
            cursor = end && *end == ',' ? end + 1 : nullptr;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.16g mm2", area_total);
    entity->addAttrProperty(JtkString("CAD_PMI_ASSOCIATED_GEOM_AREA"), JtkString(text), 0);
    std::snprintf(text, sizeof text, "%.16g mm", length_total);
    entity->addAttrProperty(JtkString("CAD_PMI_ASSOCIATED_GEOM_LENGTH"), JtkString(text), 0);
    JtkString display;
    get_pmi_display_text(entries, gco_id, &display);
    entity->addAttrProperty(JtkString("CAD_PMI_STRING"), display, 0);
}
