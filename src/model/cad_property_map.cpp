// The CAD property mapping file: a line "source,target,code,default,type,units" per
// mapping; "#" starts a comment. In the two names a backslash before a comma or another
// backslash makes that character part of the name.
#include "model/cad_property_map.h"

#include "model/file_utils.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

static const int MAPPING_LINE_SIZE = 1024;   // lines of at most 1,023 characters
static const int MAPPING_FIELDS = 6;

namespace {

struct Cad_Property_Mapping {
    std::string source_name;
    std::string target_name;
    int code;
    std::string default_value;
    std::string value_type;
    std::string default_units;
    int not_yet_reported;
};

// 0 not read yet, -1 template written in this run, N > 0 the number of mappings read
// (INT_MAX, with none, for a path that is no regular file).
int mapping_state = 0;
std::vector<Cad_Property_Mapping> mappings;

}  // namespace

void reset_cad_property_mapping()
{
    mapping_state = 0;
    mappings.clear();
}

// Reads one whole line of `file` into *line without its line end. False at the end of the
// file. A line longer than MAPPING_LINE_SIZE - 1 characters comes back marked *too_long:
// it is read whole, so that its tail is never taken for a line of its own.
static bool read_mapping_line(FILE* file, std::string* line, bool* too_long)
{
    if (!read_text_line(file, line)) return false;
    line->erase(std::remove(line->begin(), line->end(), '\r'), line->end());
    *too_long = line->size() > static_cast<size_t>(MAPPING_LINE_SIZE - 1);
    return true;
}

// A name as the file writes it: commas and backslashes escaped.
static std::string escaped_name(const char* name)
{
    std::string out;
    for (const char* p = name; *p; p++) {
        if (*p == ',' || *p == '\\') out += '\\';
        out += *p;
    }
    return out;
}

// The "data derived from" code of a mapping: a whole decimal integer of the int range.
static bool parse_mapping_code(const std::string& text, int* code)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    *code = static_cast<int>(value);
    return true;
}

// Splits a mapping line into its fields; escapes count only in the two names.
static std::vector<std::string> mapping_fields(const char* line)
{
    std::vector<std::string> fields(1);
    for (const char* p = line; *p; p++) {
        if (fields.size() <= 2 && p[0] == '\\' && (p[1] == ',' || p[1] == '\\')) {
            fields.back() += p[1];
            p++;
        } else if (*p == ',') {
            fields.emplace_back();
        } else {
            fields.back() += *p;
        }
    }
    return fields;
}

static int is_catch_all(const std::string& source)
{
    return source.empty() || source == "NULL" || source == "null";
}

static void write_template(const char* path, const char* property_name)
{
    FILE* file = std::fopen(path, "w");
    if (!file) {
        print_error_msg("ERROR : Unable to create CAD Property Mapping file %s\n", path);
        return;
    }
    static const char* const lines[] = {
        "# Mapping from input attribute name to JT property name\n",
        "#\n",
        "# Line Format:-\n",
        "# Source name,Target name,Data derived from,Default Value,Value Type,Default Units\n",
        "#     Data derived from:-\n",
        "#     0 - Do not convert\n",
        "#     1 - Use the source values as given\n",
        "#     2 - Calculate the values form the source data\n",
        "#     3 - Always use the default values\n",
        "#     4 - Use the default values where no other values are found\n",
        "#     5 - Use null values only where no other values are found\n",
        "#     6 - Use the source values as given and hide\n",
        "#\n",
    };
    for (const char* line : lines) std::fputs(line, file);
    const std::string name = escaped_name(property_name);
    std::fprintf(file, "%s,%s,1,0,0,0\n", name.c_str(), name.c_str());
    std::fclose(file);
    print_info_msg("CAD Property File %s : created \n", path);
}

// Records a name in the template unless a line already names it.
static void record_in_template(const char* path, const char* property_name)
{
    FILE* file = std::fopen(path, "a+");
    if (!file) return;
    std::rewind(file);
    std::string line;
    bool too_long = false;
    while (read_mapping_line(file, &line, &too_long)) {
        if (!too_long && mapping_fields(line.c_str()).front() == property_name) {
            std::fclose(file);
            return;
        }
    }
    std::fseek(file, 0L, SEEK_END);
    const std::string name = escaped_name(property_name);
    std::fprintf(file, "%s,%s,1,0,0,0\n", name.c_str(), name.c_str());
    std::fclose(file);
}

static void read_mappings(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (!file) {
        print_error_msg("ERROR : Unable to open CAD Property Mapping file %s\n", path);
        return;
    }
    std::string text;
    bool too_long = false;
    while (read_mapping_line(file, &text, &too_long)) {
        const char* line = text.c_str();
        if (too_long) {
            print_error_msg("ERROR : Line longer than %d characters ignored in CAD Property Mapping file %s\n",
                            MAPPING_LINE_SIZE - 1, path);
            continue;
        }
        std::vector<std::string> fields = mapping_fields(line);
        if (line[0] == '#' || line[0] == '\0' || (int)fields.size() != MAPPING_FIELDS) {
            print_debug_msg("Ignoring line in property mapping table :- \"%s\"\n", line);
            continue;
        }
        Cad_Property_Mapping m;
        if (!parse_mapping_code(fields[2], &m.code)) {
            print_error_msg("ERROR : Invalid \"Data derived from\" value \"%s\" ignored in CAD Property Mapping file %s\n",
                            fields[2].c_str(), path);
            continue;
        }
        m.source_name = fields[0].empty() ? "NULL" : fields[0];
        m.target_name = fields[1].empty() ? "NULL" : fields[1];
        m.default_value = fields[3];
        m.value_type = fields[4];
        m.default_units = fields[5];
        m.not_yet_reported = 1;
        mappings.push_back(m);
    }
    std::fclose(file);
    if (mappings.empty()) return;
    mapping_state = (int)mappings.size();
    print_info_msg("\nCAD Property Mapping file \"%s\" contains %d mappings\n", path, mapping_state);
    for (const Cad_Property_Mapping& m : mappings)
        print_debug_msg("CAD Property Mapping %s, %s, %d, %s, %s,\n", m.source_name.c_str(), m.target_name.c_str(),
                        m.code, m.default_value.c_str(), m.value_type.c_str());
}

static void report_mapping(Cad_Property_Mapping* m, const char* property_name)
{
    if (!m->not_yet_reported) return;
    m->not_yet_reported = 0;
    if (m->code == CAD_PROPERTY_SOURCE_VALUES)
        print_debug_msg("CAD Property %s : Mapped to %s by CAD Property Mapping\n", property_name, m->target_name.c_str());
    else if (m->code == CAD_PROPERTY_SOURCE_VALUES_HIDDEN)
        print_debug_msg("CAD Property %s : Mapped to %s and HIDDEN by CAD Property Mapping\n", property_name,
                        m->target_name.c_str());
    else if (m->code == CAD_PROPERTY_DO_NOT_CONVERT)
        print_debug_msg("CAD Property %s : Suppressed by CAD Property Mapping\n", property_name);
    else
        print_debug_msg("CAD Property %s : Suppressed by invalid \"derive from\" setting in CAD Property Mapping\n",
                        property_name);
}

int read_cad_property_mapping(const char* path, const char* property_name, const char** target_name, int* code,
                              const char** default_value, const char** value_type, const char** default_units)
{
    if (!path || !property_name) return 0;
    if (mapping_state == 0) {
        struct stat info;
        if (stat(path, &info) != 0) {
            mapping_state = -1;
            write_template(path, property_name);
            return 0;
        }
        if (!S_ISREG(info.st_mode)) {
            // A folder or a device is no mapping file: reported once, and nothing is mapped.
            print_error_msg("ERROR : Unable to open CAD Property Mapping file %s\n", path);
            mapping_state = INT_MAX;
            mappings.clear();
            return 0;
        }
        mappings.clear();
        read_mappings(path);
    }
    if (mapping_state < 0) {
        record_in_template(path, property_name);
        return 0;
    }
    const Cad_Property_Mapping* catch_all = nullptr;
    for (Cad_Property_Mapping& m : mappings) {
        if (is_catch_all(m.source_name)) {
            catch_all = &m;
            continue;
        }
        if (m.source_name != property_name) continue;
        report_mapping(&m, property_name);
        if (target_name) *target_name = m.target_name.c_str();
        if (code) *code = m.code;
        if (default_value) *default_value = m.default_value.c_str();
        if (value_type) *value_type = m.value_type.c_str();
        if (default_units) *default_units = m.default_units.c_str();
        return 1;
    }
    if (catch_all) {
        if (target_name) *target_name = property_name;
        if (code) *code = catch_all->code;
        return 1;
    }
    print_debug_msg("No mapping found for CAD Property %s in CAD Property Mapping file\n", property_name);
    return 0;
}
