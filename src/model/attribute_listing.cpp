// The attribute listing file written at the end of the entity listing.
#include "model/attribute_listing.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/settings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keys of the parameter name and parameter value attributes, listed as pairs.
static const int PARAMETER_NAME_KEY = 44448;
static const int PARAMETER_VALUE_KEY = 44449;
// Room of one formatted value, the smallest value buffer, and the largest attribute listed.
static const size_t VALUE_ROOM = 64;
static const size_t MIN_VALUE_ROOM = 256;
// Compared with the estimated room, not the final text. A numeric value counts as 64 characters,
// so 500 values come to exactly 32000 and are listed, while 501 come to 32064 and are skipped.
static const size_t MAX_VALUE_ROOM = 32000;

static const char* const SECTION_RULE = "\n--------------------------------------------------------------------\n";

// The run-wide filter list, and whether a filter applies to this write.
static std::vector<std::string> filter_names;
// Set by write_attributes_file when a filter file is configured and readable, and cleared once the
// listing is closed. collect_entity_attributes reads it for each attribute.
static int filter_active = 0;

// Reading a filter file only appends to the list, so without this call the names of an earlier
// file stay in force.
void reset_attribute_filter_list()
{
    filter_names.clear();
}

// Appends one name per line and drops carriage returns, so "A\r\nB" gives "A" and "B", the last
// line needing no newline. Blanks are kept and an empty line becomes an empty name. A file that
// cannot be opened gives -1 and leaves names unchanged.
int read_attribute_filter_list(const char* path, std::vector<std::string>* names)
{
    FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) return -1;
    std::string line;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            names->push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back((char)c);
        }
    }
    if (!line.empty()) names->push_back(line);
    std::fclose(file);
    return 0;
}

// Declared apart from its definition because the format attribute, which lets the compiler check
// the arguments against the format, is not accepted after the parameter list of a definition.
static void append_value(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

static void append_value(std::string* out, const char* format, ...)
{
    char text[VALUE_ROOM];
    va_list args;
    va_start(args, format);
    // Cuts the value to 63 characters plus the terminator if it is longer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!out->empty()) out->push_back(' ');
    out->append(text);
}

// Returns 1 with the values in out separated by blanks, or 0 with out empty when there is nothing
// that can be shown as text.
int format_attribute_text(gco_data* items, int gco_id, int position, std::string* out)
{
    out->clear();
    if (!items || gco_id < 0 || !items[gco_id].attributes || position < 0 ||
        position >= items[gco_id].attributes->count)
        return 0;
    const attribute& attr = items[gco_id].attributes->items[position];
    if (!attr.values || attr.nvalues <= 0) return 0;
    // A bit string keeps its bit count in slot 0 whatever its value type says: never text.
    if (attr.key == ATTR_KEY_BIT_STRING) return 0;
    if (attr.value_type == 't') {
        if (!attr.values[0].t) return 0;
        // Only the first text is used. Its line breaks become blanks below so that each attribute
        // stays on one line of the listing.
        out->assign(attr.values[0].t);
        std::replace(out->begin(), out->end(), '\n', ' ');
        std::replace(out->begin(), out->end(), '\r', ' ');
        return 1;
    }
    for (int k = 0; k < attr.nvalues; k++) {
        switch (attr.value_type) {
        case 'c': append_value(out, "%c", attr.values[k].c); break;
        case 'd': append_value(out, "%.16g", attr.values[k].d); break;
        case 'f': append_value(out, "%.6g", (double)attr.values[k].f); break;
        case 'i': append_value(out, "%d", attr.values[k].i); break;
        case 's': append_value(out, "%d", (int)attr.values[k].s); break;
        default: out->clear(); return 0;
        }
    }
    return 1;
}

// The comparison is exact, including case and blanks.
static int filter_holds(const char* name)
{
    return std::find(filter_names.begin(), filter_names.end(), std::string(name)) != filter_names.end();
}

static void add_pair(std::vector<std::string>* keys, std::vector<std::string>* values, const std::string& key,
                     const std::string& value)
{
    keys->push_back(key);
    values->push_back(value);
}

// Appends to both lists without clearing them, and the result is the total length of keys, so a
// count for one entity needs empty lists. Mass properties and parameters get special treatment;
// the rest become one name and value each.
int collect_entity_attributes(gco_block* block, int gco_id, std::vector<std::string>* keys,
                              std::vector<std::string>* values)
{
    if (!block || gco_id < 0 || gco_id >= block->count || !block->items[gco_id].attributes) return 0;
    gco_data* items = block->items;
    std::vector<std::string> parameter_names, parameter_values;
    for (int position = 0; items[gco_id].attributes && position < items[gco_id].attributes->count; position++) {
        const attribute& attr = items[gco_id].attributes->items[position];
        print_debug_msg("[%d] attr name %s\n", position, attr.name);
        if (filter_active) {
            if (!filter_holds(attr.name)) {
                print_debug_msg("Filter Attribute [%s] from node [%d]\n", attr.name, gco_id);
                continue;
            }
            char node[24];
            std::snprintf(node, sizeof node, "% d", gco_id);
            print_debug_msg("%s", ("Include Attribute[" + std::string(attr.name) + "] from node[" + node + "]\n").c_str());
        }
        if (attr.key == ATTR_KEY_MPROPS) {
            double mass[5];
            int n = 5;
            // The getter returns -1 when there are more than five values, but it has then filled
            // mass and left n at 5, so that case is accepted. An MPROPS with 10 values lists its
            // first five.
            if (attr.value_type != 'd' || attr.nvalues < 5 ||
                (get_double_attribute_values(items, gco_id, position, &n, mass) != 0 && n < 5))
                continue;
            static const char* const names[5] = {"Volume mm3", "Area   mm2", "CofG x mm ", "CofG y mm ", "CofG z mm "};
            for (int k = 0; k < 5; k++) {
                char text[64];
                std::snprintf(text, sizeof text, "%.3f", mass[k]);
                add_pair(keys, values, names[k], text);
            }
            continue;
        }
        // A parameter's name and value are separate attributes, so both are held back until the
        // loop has seen them all. A missing text is stored as an empty one to keep the positions
        // aligned.
        if ((attr.key == PARAMETER_NAME_KEY || attr.key == PARAMETER_VALUE_KEY) && attr.value_type == 't') {
            const char* text = attr.values && attr.nvalues > 0 && attr.values[0].t ? attr.values[0].t : "";
            (attr.key == PARAMETER_NAME_KEY ? parameter_names : parameter_values).push_back(text);
            continue;
        }
        size_t room = attr.value_type == 't'
                          ? (attr.values && attr.nvalues > 0 && attr.values[0].t ? std::strlen(attr.values[0].t) : 0)
                          : VALUE_ROOM * (size_t)(attr.nvalues > 0 ? attr.nvalues : 0);
        if (room < MIN_VALUE_ROOM) room = MIN_VALUE_ROOM;
        if (room > MAX_VALUE_ROOM) {
            print_warn_msg("Very Large (32K plus) attribute detected [%s] (ignored)\n", attr.name);
            continue;
        }
        std::string value;
        // The result is not tested: an attribute without printable values, such as a bit string,
        // is still listed by name with an empty value.
        format_attribute_text(items, gco_id, position, &value);
        print_debug_msg("attr key  = [%s](%d)\n", attr.name, (int)std::strlen(attr.name));
        print_debug_msg("attr val  = [%s](%d)\n", value.c_str(), (int)room);
        if (!check_utf8_encoded(value.c_str())) {
            char* converted = convert_to_utf8(value.c_str());
            // The original text stays when the conversion gives nothing or an empty string.
            if (converted && *converted) value = converted;
            std::free(converted);
        }
        add_pair(keys, values, attr.name, value);
    }
    // Names and values are paired by order, the first name with the first value. If the counts
    // differ, for example because the filter let only one of the two kinds through, no parameter
    // is listed, since the pairs could not be matched.
    if (!parameter_names.empty() && parameter_names.size() == parameter_values.size()) {
        for (size_t k = 0; k < parameter_names.size(); k++) {
            print_debug_msg("param attr key  = [%s]\n", parameter_names[k].c_str());
            print_debug_msg("param attr val  = [%s]\n", parameter_values[k].c_str());
            add_pair(keys, values, parameter_names[k], parameter_values[k]);
        }
    }
    return (int)keys->size();
}

static void write_pairs(FILE* file, const std::vector<std::string>& keys, const std::vector<std::string>& values)
{
    for (size_t k = 0; k < keys.size(); k++) std::fprintf(file, "\t%s = %s\n", keys[k].c_str(), values[k].c_str());
}

// Collects entry `gco_id` into fresh lists; 1 when there is something to print.
static int collect_fresh(gco_block* block, int gco_id, std::vector<std::string>* keys, std::vector<std::string>* values)
{
    keys->clear();
    values->clear();
    collect_entity_attributes(block, gco_id, keys, values);
    // Equal lengths are required because write_pairs indexes values by the length of keys.
    return !keys->empty() && keys->size() == values->size();
}

// Writes the first design, then each ditto followed by its detail. The filter is settled first
// because every collection below depends on it.
void write_attributes_file(gco_block* block)
{
    if (!attributes_file || !block) return;
    filter_active = attr_file_include != nullptr;
    if (attr_file_include && (!file_exists(attr_file_include) ||
                              read_attribute_filter_list(attr_file_include, &filter_names) != 0)) {
        // Filtering against an unreadable list would drop every attribute.
        print_warn_msg("Attribute filter file %s cannot be read - no attribute is filtered\n", attr_file_include);
        filter_active = 0;
    }
    FILE* file = std::fopen(attributes_file, "w");
    if (!file) return;
    std::fprintf(file, "Attributes in GCO\n\n");
    gco_data* items = block->items;
    std::vector<std::string> keys, values;
    for (int id = 0; items && id < block->count; id++) {
        if (items[id].he_id < 0 || !items[id].header || items[id].header->type != GCO_DESIGN) continue;
        if (collect_fresh(block, id, &keys, &values)) {
            std::fprintf(file, "Design Ent Attrs\n\n");
            write_pairs(file, keys, values);
        }
        // Only the first live design is considered, even when it had nothing to print.
        break;
    }
    std::vector<int> written_details;
    for (int id = 0; items && id < block->count; id++) {
        if (items[id].he_id < 0 || !items[id].header || items[id].header->type != GCO_DITTO || !items[id].data) continue;
        int detail_id = static_cast<const ditto*>(items[id].data)->detail_id;
        if (collect_fresh(block, id, &keys, &values)) {
            std::fprintf(file, "%s", SECTION_RULE);
            std::fprintf(file, "Ditto Ent Attrs - (instance_node) (%d) -> (part_node) (%d) \n\n", id, detail_id);
            write_pairs(file, keys, values);
        }
        // Several dittos may place the same detail, which is listed once, after the first of them.
        // Dittos 10 and 11 of detail 4 give the sections 10, 4, 11. The test comes after the
        // ditto's own section so that this is never skipped.
        if (std::find(written_details.begin(), written_details.end(), detail_id) != written_details.end()) continue;
        written_details.push_back(detail_id);
        // A negative detail_id means the ditto has no detail; the range test keeps such an id from
        // being used as an index.
        if (detail_id >= 0 && detail_id < block->count && collect_fresh(block, detail_id, &keys, &values)) {
            std::fprintf(file, "%s", SECTION_RULE);
            std::fprintf(file, "Detail Ent Attrs - (part_node) (%d)\n\n", detail_id);
            write_pairs(file, keys, values);
        }
    }
    std::fprintf(file, "%s", SECTION_RULE);
    std::fprintf(file, "%s", SECTION_RULE);
    std::fclose(file);
    filter_active = 0;
}
