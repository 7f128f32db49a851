// The text check of a STEP file before the toolkit reads it: one pass collects the entity
// definitions and their references (skipping texts, binaries and comments) and the references
// are resolved; the cycle search walks them depth first without recursion, over the entities
// the caller names. Also the rewrites of a checked text: self usages, raw 8-bit bytes.
#include "platform/apprentice/step_file_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

namespace {

// The toolkit keeps entity numbers in a signed 32-bit integer.
constexpr uint64_t kStepMaxEntityNumber = 2147483647u;
// Entities of a cycle named in its message before "...".
constexpr size_t kStepCycleEntitiesShown = 6;
// The largest magnitude a number of the file may have. The toolkit's geometry takes squares
// and cubes of lengths (areas, volumes, squared distances): a value beyond 1e100 overflows
// them to infinity, and its trimming and periodic adjustments then loop without end (a
// vector magnitude of 1e308 keeps the reader busy for good). No model measures come near it.
constexpr double kStepMaxNumberMagnitude = 1e100;
// Characters of a number written longer than this are cut in its message.
constexpr size_t kStepNumberShown = 24;

std::string step_check_entity(uint64_t id) { return "#" + std::to_string(id); }

void step_check_fail(std::string* error, uint32_t line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
}

// Reads the entity number after a '#' at text[*at]; *at ends past its digits. 0 with the number,
// -1 when no digit follows or the number is out of range (message in *error).
int step_read_entity_number(const std::string& text, size_t* at, uint32_t line, uint32_t* id, std::string* error) {
    size_t i = *at + 1;
    uint64_t value = 0;
    bool too_large = false;
    const size_t first_digit = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > kStepMaxEntityNumber) {
            too_large = true;
            value = kStepMaxEntityNumber + 1;
        }
    }
    *at = i;
    if (i == first_digit) {
        step_check_fail(error, line, "'#' without an entity number");
        return -1;
    }
    if (too_large || value == 0) {
        step_check_fail(error, line, "entity number #" + text.substr(first_digit, std::min<size_t>(i - first_digit, 24)) +
                                         " is out of range (1 to 2147483647)");
        return -1;
    }
    *id = uint32_t(value);
    return 0;
}

bool step_is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool step_is_number_character(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'E' || c == 'e';
}

// 1 when the record whose entity number starts at text[definition] is a colour: its components
// are clamped when read, so that any number there is harmless.
bool step_is_colour_record(const std::string& text, size_t definition) {
    static const char kColourKeyword[] = "COLOUR_RGB(";
    size_t at = text.find('=', definition);
    if (at == std::string::npos) return false;
    at = text.find_first_not_of(" \t\r\n", at + 1);
    return at != std::string::npos && text.compare(at, sizeof kColourKeyword - 1, kColourKeyword) == 0;
}

bool step_is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the number text[begin, end) is plainly below 1e99 in magnitude: a sign, digits with
// at most one point and an exponent of at most four digits, whose integer digits and exponent
// keep it below 10^99. The numbers of a model are such; anything else is left to the full
// conversion, which costs more than the rest of the check.
bool step_number_plainly_in_range(const std::string& text, size_t begin, size_t end) {
    size_t i = begin;
    if (text[i] == '+' || text[i] == '-') ++i;
    long integer_digits = 0, digits = 0;
    for (; i < end && step_is_digit(text[i]); ++i) ++integer_digits;
    digits = integer_digits;
    if (i < end && text[i] == '.')
        for (++i; i < end && step_is_digit(text[i]); ++i) ++digits;
    if (digits == 0) return false;
    long exponent = 0;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        const bool negative = i < end && text[i] == '-';
        if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t first = i;
        for (; i < end && step_is_digit(text[i]) && i - first < 4; ++i) exponent = exponent * 10 + (text[i] - '0');
        if (i == first) return false;
        if (negative) exponent = -exponent;
    }
    return i == end && integer_digits + exponent <= 99;
}

// Reads the number starting at text[*at] (a digit, or a sign before a digit or a point); *at
// ends past it. 0, or -1 when its value is not finite or beyond kStepMaxNumberMagnitude outside
// a colour (message in *error naming entity `entity_id` (0: none), the definition it stands in,
// or the line only; `definition` is the offset of that definition's '#', npos outside one).
int step_check_number(const std::string& text, size_t* at, uint32_t line, uint64_t entity_id, size_t definition,
                      std::string* error) {
    size_t end = *at + 1;
    while (end < text.size() && step_is_number_character(text[end])) ++end;
    const size_t begin = *at;
    *at = end;
    if (step_number_plainly_in_range(text, begin, end)) return 0;
    const std::string number = text.substr(begin, end - begin);
    const double value = std::strtod(number.c_str(), nullptr);
    if (std::isfinite(value) && std::fabs(value) <= kStepMaxNumberMagnitude) return 0;
    if (definition != std::string::npos && step_is_colour_record(text, definition)) return 0;
    step_check_fail(error, line,
                    (entity_id == 0 ? std::string("the number ") : step_check_entity(entity_id) + " holds the number ") +
                        number.substr(0, kStepNumberShown) + ", out of range (magnitude at most 1E+100)");
    return -1;
}

// The pass over the text. 0, or -1 with a message for an entity number or a number out of
// range or a list that is too long.
int step_collect_references(const std::string& text, step_reference_table* table, std::string* error) {
    uint32_t line = 1;
    bool record_start = true;   // only blanks and comments since the last ';'
    bool in_definition = false;
    size_t definition = std::string::npos;   // offset of the open definition's '#'
    std::vector<size_t> list_items;   // separators seen in each open list
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            line += uint32_t(std::count(text.begin() + long(i), text.begin() + long(stop), '\n'));
            i = stop;
        } else if (c == '\'' || c == '"') {
            // A text ends at a quote that is not doubled; a binary at the next double quote.
            size_t end = i + 1;
            while (end < text.size() && !(text[end] == c && !(c == '\'' && end + 1 < text.size() && text[end + 1] == c)))
                end += (c == '\'' && text[end] == c) ? 2 : 1;
            const size_t stop = std::min(end + 1, text.size());
            if (stop - i > kStepMaxTextBytes) {
                step_check_fail(error, line,
                                (in_definition ? step_check_entity(table->ids.back()) + " holds a text" : "a text") +
                                    " of " + std::to_string(stop - i) + " bytes, more than the " +
                                    std::to_string(kStepMaxTextBytes) + " the STEP parser can take");
                return -1;
            }
            line += uint32_t(std::count(text.begin() + long(i), text.begin() + long(stop), '\n'));
            i = stop;
            record_start = false;
        } else if (c == '#') {
            uint32_t id = 0;
            const size_t hash = i;
            if (step_read_entity_number(text, &i, line, &id, error) != 0) return -1;
            if (record_start) {
                definition = hash;
                table->ids.push_back(id);
                table->lines.push_back(line);
                table->first_reference.push_back(table->references.size());
                in_definition = true;
            } else if (in_definition) {
                table->references.push_back(id);
                table->reference_lines.push_back(line);
            }
            record_start = false;
        } else if (c == ';') {
            record_start = true;
            in_definition = false;
            list_items.clear();
            ++i;
        } else if (((c >= '0' && c <= '9') ||
                    ((c == '+' || c == '-') && i + 1 < text.size() &&
                     ((text[i + 1] >= '0' && text[i + 1] <= '9') || text[i + 1] == '.'))) &&
                   (i == 0 || !step_is_name_character(text[i - 1]))) {
            if (step_check_number(text, &i, line, in_definition ? table->ids.back() : 0,
                                  in_definition ? definition : std::string::npos, error) != 0)
                return -1;
            record_start = false;
        } else {
            if (c == '(') {
                list_items.push_back(0);
            } else if (c == ')') {
                if (!list_items.empty()) list_items.pop_back();
            } else if (c == ',' && !list_items.empty() && ++list_items.back() >= kStepMaxListItems) {
                step_check_fail(error, line,
                                (in_definition ? step_check_entity(table->ids.back()) + " holds a list" : "a list") +
                                    " of more than " + std::to_string(kStepMaxListItems) + " items");
                return -1;
            }
            record_start = false;
            ++i;
        }
    }
    table->first_reference.push_back(table->references.size());
    return 0;
}

// The definitions' indices sorted by entity number. 0, or -1 for a number defined twice.
int step_index_definitions(const step_reference_table& table, std::vector<std::pair<uint32_t, uint32_t>>* by_id,
                           std::string* error) {
    by_id->reserve(table.ids.size());
    for (size_t k = 0; k < table.ids.size(); ++k) by_id->emplace_back(table.ids[k], uint32_t(k));
    std::sort(by_id->begin(), by_id->end());
    for (size_t k = 1; k < by_id->size(); ++k) {
        if ((*by_id)[k].first != (*by_id)[k - 1].first) continue;
        const uint32_t first = std::min((*by_id)[k].second, (*by_id)[k - 1].second);
        const uint32_t second = std::max((*by_id)[k].second, (*by_id)[k - 1].second);
        step_check_fail(error, table.lines[second],
                        step_check_entity(table.ids[second]) + " is defined again (first at line " +
                            std::to_string(table.lines[first]) + ")");
        return -1;
    }
    return 0;
}

// Replaces each reference by the index of the definition it names. 0, or -1 for a reference
// to an entity the file does not define.
int step_resolve_references(const std::vector<std::pair<uint32_t, uint32_t>>& by_id, step_reference_table* table,
                            std::string* error) {
    for (size_t k = 0; k + 1 < table->first_reference.size(); ++k) {
        for (size_t r = table->first_reference[k]; r < table->first_reference[k + 1]; ++r) {
            const uint32_t id = table->references[r];
            const auto found = std::lower_bound(by_id.begin(), by_id.end(), std::make_pair(id, uint32_t(0)));
            if (found == by_id.end() || found->first != id) {
                step_check_fail(error, table->reference_lines[r],
                                step_check_entity(table->ids[k]) + " refers to " + step_check_entity(id) +
                                    ", which the file does not define");
                return -1;
            }
            table->references[r] = found->second;
        }
    }
    return 0;
}

}  // namespace

// Depth-first walk over the references between followed definitions, with an explicit stack;
// definitions not followed start as done, so that the walk neither enters nor reports them.
int step_find_reference_cycle(const step_reference_table& table, const std::vector<uint32_t>& followed,
                              std::string* error) {
    enum : uint8_t { unseen, on_path, done };
    std::vector<uint8_t> state(table.ids.size(), done);
    for (size_t k = 0; k < table.ids.size(); ++k)
        if (std::binary_search(followed.begin(), followed.end(), table.ids[k])) state[k] = unseen;
    std::vector<std::pair<uint32_t, size_t>> path;   // definition, next reference to follow
    for (size_t root = 0; root < table.ids.size(); ++root) {
        if (state[root] != unseen) continue;
        state[root] = on_path;
        path.emplace_back(uint32_t(root), table.first_reference[root]);
        while (!path.empty()) {
            const uint32_t node = path.back().first;
            if (path.back().second == table.first_reference[node + 1]) {
                state[node] = done;
                path.pop_back();
                continue;
            }
            const uint32_t next = table.references[path.back().second++];
            if (state[next] == unseen) {
                state[next] = on_path;
                path.emplace_back(next, table.first_reference[next]);
            } else if (state[next] == on_path) {
                size_t from = path.size() - 1;
                while (path[from].first != next) --from;
                std::string what = step_check_entity(table.ids[next]);
                if (from + 1 == path.size()) {
                    what += " refers to itself";
                } else {
                    what += " refers back to itself through";
                    for (size_t k = from + 1; k < path.size(); ++k) {
                        if (k - from > kStepCycleEntitiesShown) {
                            what += " ...";
                            break;
                        }
                        what += (k == from + 1 ? " " : ", ") + step_check_entity(table.ids[path[k].first]);
                    }
                }
                step_check_fail(error, table.lines[next], what);
                return -1;
            }
        }
    }
    return 0;
}

namespace {

// The exchange structure holds printable characters and line ends only; the toolkit's parser
// drops the record around a control character and leaves its entity undefined. 0, or -1 with the
// line of the first one.
int step_find_control_character(const std::string& text, std::string* error) {
    uint32_t line = 1;
    for (const char c : text) {
        const unsigned char code = (unsigned char)c;
        if (code == '\n') {
            ++line;
        } else if ((code < 0x20 && code != '\t' && code != '\r') || code == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", code);
            step_check_fail(error, line, std::string("control character ") + hex);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int step_read_text_file(const std::string& path, std::string* text) {
    // Read in one piece into a string of the file's size: growing it character by character
    // copied the text over and over.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return -1;
    const std::streamoff size = file.tellg();
    if (size < 0) return -1;
    text->resize((size_t)size);
    file.seekg(0);
    file.read(&(*text)[0], size);
    text->resize((size_t)file.gcount());
    return file.bad() ? -1 : 0;
}

int step_check_file_text(const std::string& text, step_reference_table* table, std::string* error) {
    if (step_find_control_character(text, error) != 0) return -1;
    step_reference_table own;
    step_reference_table* collected = table ? table : &own;
    *collected = step_reference_table();
    if (step_collect_references(text, collected, error) != 0) return -1;
    std::vector<std::pair<uint32_t, uint32_t>> by_id;
    if (step_index_definitions(*collected, &by_id, error) != 0) return -1;
    return step_resolve_references(by_id, collected, error);
}

namespace {

// The length of the well-formed UTF-8 sequence starting at text[at] (a byte of 0x80 or more),
// or 0: a lead byte and its continuation bytes, neither overlong nor a surrogate nor beyond
// U+10FFFF.
size_t step_utf8_sequence_length(const std::string& text, size_t at) {
    const unsigned char lead = (unsigned char)text[at];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;   // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = (unsigned char)text[at + k];
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

}  // namespace

bool step_latin1_bytes_to_utf8(std::string* text) {
    size_t at = 0;
    while (at < text->size() && (unsigned char)(*text)[at] < 0x80) ++at;
    if (at == text->size()) return false;
    std::string converted;
    bool changed = false;
    converted.reserve(text->size() + text->size() / 8);
    converted.append(*text, 0, at);
    while (at < text->size()) {
        const unsigned char byte = (unsigned char)(*text)[at];
        if (byte < 0x80) {
            converted += char(byte);
            ++at;
            continue;
        }
        const size_t length = step_utf8_sequence_length(*text, at);
        if (length > 0) {
            converted.append(*text, at, length);
            at += length;
            continue;
        }
        converted += char(0xC0 | (byte >> 6));
        converted += char(0x80 | (byte & 0x3F));
        changed = true;
        ++at;
    }
    if (changed) text->swap(converted);
    return changed;
}

namespace {

const char kStepUsageKeyword[] = "NEXT_ASSEMBLY_USAGE_OCCURRENCE";

// One parsed usage record: where its parameter list lies in the text and what it holds.
struct step_usage_record {
    uint32_t id = 0;
    size_t keyword = 0;        // offset of the keyword
    size_t list_end = 0;       // offset just past the closing parenthesis
    std::vector<std::string> parameters;
};

// The top-level parameters of the list opening at text[open] ('('); the offset past its ')'
// in *end, or npos when the list does not close.
std::vector<std::string> step_split_parameters(const std::string& text, size_t open, size_t* end) {
    std::vector<std::string> parameters;
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            for (++i; i < text.size() && !(text[i] == '\'' && (i + 1 >= text.size() || text[i + 1] != '\'')); ++i)
                if (text[i] == '\'') ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            parameters.push_back(text.substr(start, i - start));
            *end = i + 1;
            return parameters;
        } else if (c == ',' && depth == 1) {
            parameters.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    *end = std::string::npos;
    return parameters;
}

// The entity number of a parameter "#n" (blanks around allowed), or 0.
uint32_t step_parameter_reference(const std::string& parameter) {
    const size_t hash = parameter.find('#');
    if (hash == std::string::npos || parameter.find_first_not_of(" \t\r\n") != hash) return 0;
    return uint32_t(std::strtoul(parameter.c_str() + hash + 1, nullptr, 10));
}

// A text parameter without its quotes and with doubled quotes made single.
std::string step_parameter_text(const std::string& parameter) {
    const size_t first = parameter.find('\'');
    const size_t last = parameter.rfind('\'');
    if (first == std::string::npos || last <= first) return std::string();
    std::string text;
    for (size_t i = first + 1; i < last; ++i) {
        text += parameter[i];
        if (parameter[i] == '\'' && i + 1 < last && parameter[i + 1] == '\'') ++i;
    }
    return text;
}

// The usage records of the text: the keyword right after "#n =" (blanks allowed).
std::vector<step_usage_record> step_find_usage_records(const std::string& text) {
    std::vector<step_usage_record> records;
    for (size_t at = text.find(kStepUsageKeyword); at != std::string::npos;
         at = text.find(kStepUsageKeyword, at + 1)) {
        size_t back = at;
        while (back > 0 && (text[back - 1] == ' ' || text[back - 1] == '\t' || text[back - 1] == '\r' ||
                            text[back - 1] == '\n'))
            --back;
        if (back == 0 || text[back - 1] != '=') continue;
        --back;
        while (back > 0 && (text[back - 1] == ' ' || text[back - 1] == '\t')) --back;
        size_t digits = back;
        while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
        if (digits == back || digits == 0 || text[digits - 1] != '#') continue;
        const size_t open = at + sizeof kStepUsageKeyword - 1;
        if (open >= text.size() || text[open] != '(') continue;
        step_usage_record record;
        record.id = uint32_t(std::strtoul(text.c_str() + digits, nullptr, 10));
        record.keyword = at;
        record.parameters = step_split_parameters(text, open, &record.list_end);
        if (record.list_end == std::string::npos || record.parameters.size() != 6) continue;
        records.push_back(record);
    }
    return records;
}

}  // namespace

void step_take_self_usages(std::string* text, std::vector<step_self_usage>* usages) {
    const std::vector<step_usage_record> records = step_find_usage_records(*text);
    std::vector<uint32_t> placed;   // definitions other usages place
    for (const step_usage_record& record : records) {
        const uint32_t relating = step_parameter_reference(record.parameters[3]);
        const uint32_t related = step_parameter_reference(record.parameters[4]);
        if (relating != related) placed.push_back(related);
    }
    std::sort(placed.begin(), placed.end());
    // Rewritten from the last record back, so that the earlier offsets stay valid.
    std::vector<step_self_usage> found;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const uint32_t relating = step_parameter_reference(record->parameters[3]);
        if (relating == 0 || relating != step_parameter_reference(record->parameters[4])) continue;
        step_self_usage usage;
        usage.id = record->id;
        usage.name = step_parameter_text(record->parameters[1]);
        usage.of_root = !std::binary_search(placed.begin(), placed.end(), relating);
        std::string relationship = "PRODUCT_DEFINITION_RELATIONSHIP(";
        for (size_t k = 0; k < 5; ++k) relationship += (k ? "," : "") + record->parameters[k];
        text->replace(record->keyword, record->list_end - record->keyword, relationship + ")");
        found.push_back(usage);
    }
    usages->insert(usages->end(), found.rbegin(), found.rend());
}

// Depth-first walk over the definitions, each usage an arc from its assembly to its component,
// with an explicit stack (a deep product tree does not use up the call stack).
int step_find_usage_cycle(const std::vector<step_usage_link>& usages, std::vector<step_usage_link>* cycle) {
    std::vector<step_usage_link> by_assembly(usages);
    std::sort(by_assembly.begin(), by_assembly.end(),
              [](const step_usage_link& a, const step_usage_link& b) { return a.relating < b.relating; });
    // The arcs leaving definition `from`: [first, last) of by_assembly.
    const auto arcs_of = [&](uint32_t from) {
        return std::equal_range(by_assembly.begin(), by_assembly.end(), step_usage_link{0, from, 0},
                                [](const step_usage_link& a, const step_usage_link& b) { return a.relating < b.relating; });
    };
    enum : uint8_t { unseen, on_path, done };
    std::map<uint32_t, uint8_t> state;
    struct frame { uint32_t definition; size_t next; size_t end; };
    std::vector<frame> path;
    std::vector<size_t> arcs_taken;   // arcs_taken[k]: the arc from path[k] to path[k + 1]
    for (const step_usage_link& start : by_assembly) {
        if (state[start.relating] != unseen) continue;
        state[start.relating] = on_path;
        const auto range = arcs_of(start.relating);
        path.push_back({start.relating, size_t(range.first - by_assembly.begin()), size_t(range.second - by_assembly.begin())});
        while (!path.empty()) {
            frame& top = path.back();
            if (top.next == top.end) {
                state[top.definition] = done;
                path.pop_back();
                if (!arcs_taken.empty()) arcs_taken.pop_back();
                continue;
            }
            const size_t arc = top.next++;
            const uint32_t component = by_assembly[arc].related;
            uint8_t& seen = state[component];
            if (seen == unseen) {
                seen = on_path;
                arcs_taken.push_back(arc);
                const auto next = arcs_of(component);
                path.push_back({component, size_t(next.first - by_assembly.begin()), size_t(next.second - by_assembly.begin())});
            } else if (seen == on_path) {
                if (cycle) {
                    cycle->clear();
                    size_t from = path.size() - 1;
                    while (path[from].definition != component) --from;
                    for (size_t k = from; k + 1 < path.size(); ++k) cycle->push_back(by_assembly[arcs_taken[k]]);
                    cycle->push_back(by_assembly[arc]);
                    // Told from its first usage in the file, whichever the walk met first.
                    const auto first = std::min_element(cycle->begin(), cycle->end(),
                        [](const step_usage_link& a, const step_usage_link& b) { return a.id < b.id; });
                    std::rotate(cycle->begin(), first, cycle->end());
                }
                return -1;
            }
        }
    }
    return 0;
}
