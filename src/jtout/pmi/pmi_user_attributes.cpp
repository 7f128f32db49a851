/*
 * Turns coordinate systems and reference points into JT PMI entities numbered from the shared
 * `pmi_id_counter`, and writes notes chosen by name as text properties of the part. The choice
 * rests on a table of key and name pairs kept in statics here: the table is loaded from a text
 * file first, a note's attribute list is then looked up for an index, and that index goes to the
 * writer. A lookup before the load finds nothing. The writer joins the note's strings into one
 * text, expands the comparison signs of UTF-8 strings and can fold wide lines into pieces before
 * it adds the property.
 */
#include "jtout/pmi/pmi_user_attributes.h"

#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_text.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Resetting the filter table leaves this count as it is.
int pmi_warning_count = 0;

namespace {

// Set by the first load whatever its outcome, so a missing file is reported once and not again at
// later calls.
bool g_loaded = false;
// Kept in file order with duplicate keys included; the lookup depends on that order.
std::vector<pmi_attr_filter_entry> g_filter;
std::string g_path;

const char* const k_rule =
    "---------------------------------------------------------------------\n";

// A progress-file line written as a continuation line whatever the printer before it did.
void forced_continue(const char* format, ...) __attribute__((format(printf, 1, 2)));
void forced_continue(const char* format, ...)
{
    // Longer text is cut at 2399 characters; the 2200-byte messages of the status report fit.
    char buffer[2400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The flag is forced on just for this call and put back afterwards, so later continuation
    // lines still follow the printer that set it.
    const int saved = last_print_enabled;
    last_print_enabled = 1;
    print_continue_msg("%s", buffer);
    last_print_enabled = saved;
}

// Tests by opening for reading, so a file that exists but cannot be read counts as missing (status
// 1 or 4, not 5).
bool file_exists(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Takes the first text attribute 1001 that has a value. The pointer belongs to the list and may be
// null, so callers test it.
const char* entity_name(const attributes* list)
{
    if (!list) return nullptr;
    for (int i = 0; i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key == 1001 && a.value_type == 't' && a.nvalues > 0 && a.values) return a.values[0].t;
    }
    return nullptr;
}

} // namespace

int put_pmi_coordinate_system(JtkPart* part, const espace* record)
{
    auto* pmi = static_cast<JtkPMICoordinateSystem*>(JtkEntityFactory::createPMI(JtkPMI_COORDINATE_SYSTEM, part));
    // The counter moves before the null test, so a failed creation still uses up an id.
    ++pmi_id_counter;
    if (!pmi) return pmi_id_counter;
    pmi->setId(pmi_id_counter);
    if (record && record->name) pmi->setName(JtkString(record->name));
    if (record) {
        // The frame is narrowed to float; `orient` is read row by row, and its third row is not
        // passed on.
        const float origin[3] = {(float)record->origin[0], (float)record->origin[1], (float)record->origin[2]};
        const float x_row[3] = {(float)record->orient[0], (float)record->orient[1], (float)record->orient[2]};
        const float y_row[3] = {(float)record->orient[3], (float)record->orient[4], (float)record->orient[5]};
        pmi->setCoordinateFrame(origin, x_row, y_row);
    }
    return pmi_id_counter;
}

int put_pmi_reference_point(JtkPart* part, const point* record, int he_id)
{
    // Dead entries leave before the counter moves and so use no id; a failed creation further down
    // does use one.
    if (he_id < 0 || !record) return -1;
    auto* pmi = static_cast<JtkPMIReferencePoint*>(JtkEntityFactory::createPMI(JtkPMI_REFERENCE_POINT, part));
    ++pmi_id_counter;
    if (!pmi) return -1;
    pmi->setId(pmi_id_counter);
    char name[48];
    std::snprintf(name, sizeof name, "Ref_Point_%d", pmi_id_counter);
    pmi->setName(JtkString(name));
    pmi->setPoint(record->x, record->y, record->z);
    return 0;
}

int parse_pmi_attr_map_line(const char* line, std::string* key, std::string* name)
{
    // The outputs are written for status 0 alone. The first ';' splits the line: "A;B;C" gives key
    // "A" and name "B;C", "AB" is too short (1), "ABC" has no separator (2) and "AB;" has no name
    // (3). An empty key passes, but the lookup refuses empty names and so never matches it.
    std::string text = line ? line : "";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.size() < 3) return 1;
    const size_t separator = text.find(';');
    if (separator == std::string::npos) return 2;
    if (separator + 1 == text.size()) return 3;
    *key = text.substr(0, separator);
    *name = text.substr(separator + 1);
    return 0;
}

void report_pmi_attr_map_status(int status, const char* path, int invalid_lines)
{
    char message[2200];
    const char* p = path ? path : "";
    // Statuses 1 and 4 share one text: the configured file and the one under QN_INST were not
    // found. Status 7 counts as a warning although its valid lines are in use.
    switch (status) {
    case 1: case 4:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : WARNING : File [%s] not found\n", p);
        break;
    case 2:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : WARNING : QN_INST is unset\n");
        break;
    case 5:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : WARNING : File [%s] failed to open for read\n", p);
        break;
    case 6:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : File [%s] loaded\n", p);
        break;
    case 7:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : WARNING : File [%s] has [%d] invalid lines\n", p,
                      invalid_lines);
        break;
    case 8:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : WARNING : File [%s] has NO valid lines\n", p);
        break;
    default:
        std::snprintf(message, sizeof message, "PMI Attribute Filter : WARNING : Unexpected status condition !\n");
        break;
    }
    forced_continue("%s", k_rule);
    forced_continue("%s", message);
    forced_continue("%s", k_rule);
    std::fputs(message, stdout);
    if (status != 2) std::fputs("\n", stdout);
    std::fflush(stdout);
    if (status != 6) ++pmi_warning_count;
}

int load_pmi_attr_map()
{
    if (g_loaded) return -1;
    int status;
    // A configured file wins over the installed one, and there is no fallback from it: when it is
    // missing the status is 1 and QN_INST is not consulted. Statuses 0 and 3 mean that a file was
    // found and are replaced by a final status below.
    if (pmi_attr_map_file && pmi_attr_map_file[0]) {
        g_path = pmi_attr_map_file;
        status = file_exists(g_path) ? 0 : 1;
    } else if (const char* install = std::getenv("QN_INST")) {
        g_path = std::string(install) + "/data/jt/pmi_attr_map.txt";
        status = file_exists(g_path) ? 3 : 4;
    } else {
        g_path.clear();
        status = 2;
    }
    forced_continue("%s", k_rule);
    forced_continue("PMI Attribute Filter : Process mapping file [%s] :\n", g_path.c_str());
    forced_continue("%s", k_rule);
    g_loaded = true;
    g_filter.clear();

    int valid = 0, invalid = 0;
    const bool readable = status == 0 || status == 3;
    if (readable) {
        FILE* file = std::fopen(g_path.c_str(), "r");
        if (!file) {
            status = 5;
        } else {
            char line[1024];
            for (int number = 0; std::fgets(line, sizeof line, file); ++number) {
                if (line[0] == '#') {
                    forced_continue("\t(line %d) Ignored : Comment line\n", number);
                    continue;
                }
                if (line[0] == '\0' || line[0] == '\n') {
                    forced_continue("\t(line %d) Ignored : Empty line\n", number);
                    continue;
                }
                std::string key, name;
                switch (parse_pmi_attr_map_line(line, &key, &name)) {
                case 0:
                    forced_continue("\t(line %d) Valid   : [%s] -> [%s] recorded\n", number, key.c_str(), name.c_str());
                    g_filter.push_back({key, name});
                    ++valid;
                    break;
                case 1:
                    forced_continue("(line %d) : WARNING : not enough text !\n", number);
                    ++invalid;
                    break;
                case 2:
                    forced_continue("(line %d) Invalid : WARNING : Missing seperator [%c]\n", number, ';');
                    ++invalid;
                    break;
                default:
                    forced_continue("(line %d) Invalid : WARNING : No text after seperator [%c]\n", number, ';');
                    ++invalid;
                    break;
                }
            }
            std::fclose(file);
        }
    }
    // With 3 valid lines the status is 6, with 3 valid and 1 invalid it is 7, with none valid it
    // is 8. Statuses 1, 2, 4 and 5 read no line and pass through unchanged.
    if (valid > 0) status = invalid > 0 ? 7 : 6;
    else if (status == 0 || status == 3) status = 8;
    report_pmi_attr_map_status(status, g_path.c_str(), invalid);
    return status;
}

int pmi_attr_map_count() { return (int)g_filter.size(); }

const pmi_attr_filter_entry* get_pmi_attr_filter(int index)
{
    // The pointer leads into the table and is good until the table is reset or loaded again.
    return index >= 0 && index < (int)g_filter.size() ? &g_filter[index] : nullptr;
}

// True after a failed load as well; the entry count tells whether there is something to match.
bool pmi_attr_map_loaded() { return g_loaded; }

void reset_pmi_attr_map()
{
    g_loaded = false;
    g_filter.clear();
    g_path.clear();
}

int find_pmi_attr_filter(const attributes* list)
{
    if (!g_loaded || g_filter.empty()) return -1;
    const char* name = entity_name(list);
    if (!name || !name[0]) return -1;
    const bool verbose = std::getenv("QN_DEBUG_USER_ATTR") != nullptr;
    if (verbose) std::printf("Searching for attribute filter for '%s'\n", name);
    int found = -1;
    // The scan does not stop at a match, so a later line of the file overrides an earlier one:
    // with the same key at entries 0 and 2 the result is 2.
    for (int i = 0; i < (int)g_filter.size(); ++i) {
        if (g_filter[i].key == name) {
            found = i;
            if (verbose) std::printf(" ... Found Match\n");
        }
    }
    return found;
}

std::string expand_ge_le_signs(const char* text)
{
    if (!text) return std::string();
    std::vector<int> codes;
    utf8_text_to_unicode_codes(text, &codes);
    std::vector<uint16_t> expanded;
    bool found = false;
    for (int code : codes) {
        print_debug_msg("%x ", code);
        if (code == 8805 || code == 8804) {
            expanded.push_back(code == 8805 ? '>' : '<');
            expanded.push_back('=');
            found = true;
        } else {
            expanded.push_back(static_cast<uint16_t>(code));
        }
    }
    print_debug_msg("\n");
    // Without a sign to expand, the caller's bytes are returned untouched and are not converted
    // back and forth.
    if (!found) return text;
    expanded.push_back(0);
    // A 16-bit unit takes at most three bytes in UTF-8. For "a≥b" the units are a, >, =, b and the
    // closing 0, which makes 16 bytes.
    std::vector<char> buffer(3 * expanded.size() + 1);
    // The call gets the address of this pointer and may move it, so the result is read from the
    // start of the buffer.
    char* out = buffer.data();
    utf8_string_to_unicode(expanded.data(), &out);
    return std::string(buffer.data());
}

int put_pmi_user_attribute(JtkPart* part, const dimension2* record, int filter_index)
{
    const pmi_attr_filter_entry* entry = get_pmi_attr_filter(filter_index);
    if (!entry || !part || !record) return -1;
    std::string text;
    int width = 0;
    // Runs on across the blocks and is not set back, so a line number already reached adds no
    // further break.
    int previous_line = 1;
    char buffer[16];
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block) continue;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt || !stxt->string) continue;
            int stxt_width;
            if (stxt->params.font_id == DIM2_UTF8_FONT_ID) {
                for (int line = previous_line; line < stxt->nline; ++line) text += "\n";
                if (stxt->nline > previous_line) previous_line = stxt->nline;
                const std::string utf8 = get_stxt_utf8_text(stxt);
                text += expand_ge_le_signs(utf8.c_str());
                // The width is counted in bytes, before the signs are expanded.
                stxt_width = (int)utf8.size();
            } else {
                for (int c = 0; stxt->string->chars && c < stxt->string->nchars; ++c) {
                    gco_char_to_text(stxt->string->chars[c], buffer);
                    // Code 124 is kept as a bar where the conversion would give an exclamation
                    // mark.
                    text += std::strcmp(buffer, "!") == 0 && stxt->string->chars[c] == 124 ? "|" : buffer;
                }
                stxt_width = stxt->string->nchars;
            }
            if (stxt_width > width) width = stxt_width;
        }
    }
    std::string value = text;
    if (pmi_attr_split && pmi_attr_width > 0 && width > pmi_attr_width) {
        const int w = pmi_attr_width;
        // Width 25 with limit 10 gives 3 pieces. An exact multiple such as 20 also gives 3, and
        // the last one then holds no text.
        const int pieces = width / w + 1;
        print_info_msg("PMI Attr width exceeds %d (width %d) - split into %d\n", w, width, pieces);
        Generic_Str_List lines;
        split_string_to_list(text.c_str(), &lines);
        value.clear();
        // Pieces are the outer loop, so the first part of every line precedes the second part of
        // any. With limit 4, the lines "abcdef" and "xy" become "abcd", "xy", "ef"; with
        // `pmi_attr_blank` a blank line follows for "xy", which keeps the line count of each piece
        // equal.
        for (int m = 0; m < pieces; ++m) {
            for (int i = 0; i < lines.count(); ++i) {
                const char* line = lines.get(i);
                if (m * w < (int)std::strlen(line)) {
                    value.append(line + m * w, std::min<size_t>((size_t)w, std::strlen(line) - (size_t)(m * w)));
                    value += "\n";
                } else if (pmi_attr_blank) {
                    value += " \n";
                }
            }
        }
    }
    print_debug_msg("User Attribute : Name %s Text %.19s....\n", entry->name.c_str(), value.c_str());
    // A note without text still adds the property, with an empty value.
    part->addProperty(JtkString(entry->name), JtkString(value));
    return 0;
}
