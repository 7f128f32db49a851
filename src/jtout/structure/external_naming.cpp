// External detail naming: load of the naming file ("input;JT name" lines, an optional
// nomenclature header), its report, the name lookups and the custom-mode file names.
// A carriage return before a line feed ends the line like the line feed: naming files made
// on other systems give the same names as files with bare line feeds.
#include "jtout/structure/external_naming.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/reuse_parts.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Loads a text file that maps input names to JT names and answers lookups from it for the rest of
// the run. A single table is made on the first request with a path; its constructor reads the file
// line by line, records the valid pairs, sets a load status and reports it. Lookups then return
// strings held by the table, which a following lookup replaces. Custom mode adds an output root
// and top name, which must be set before makeFileName can give a result.
const char* const LOAD_RULE = "---------------------------------------------------------------------\n";
const char* const LOOKUP_RULE = "-------------------------------------------------------------------------\n";
const char* const HEADER_START = "DATA-FILE;Nomenclature";
const size_t HEADER_MIN_LENGTH = 34;      // line end included
const int NAMING_LINE_SIZE = 1023;        // at most 1022 characters a piece
const char SEPARATOR = ';';

std::unique_ptr<ExternalDetailNaming> the_table;

// A continuation line of the progress file, written whatever the printer before it did.
void naming_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is formatted here, cut at 4095 characters, and passed on through "%s", so a percent
// sign in a name is not read as a format.
void naming_message(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int saved = last_print_enabled;
    last_print_enabled = 1;
    print_continue_msg("%s", text);
    last_print_enabled = saved;
}

// The same text on the screen, with screen output forced on for it.
void naming_screen(const char* text)
{
    int saved = screenprint_on;
    screenprint_on = 1;
    print_screen_msg("%s\n", text);
    screenprint_on = saved;
}

}  // namespace

// The path matters only while no table exists; later calls get the first table whatever path they
// pass. A failed load still leaves a table, with no mappings in it.
ExternalDetailNaming* ExternalDetailNaming::instance(const char* path)
{
    if (!the_table && path) the_table.reset(new ExternalDetailNaming(path));
    return the_table.get();
}

// Strings returned by the lookups and by makeFileName belong to the table and end with it.
void ExternalDetailNaming::release()
{
    the_table.reset();
}

// Construction does not fail outwardly: the outcome is kept in load_status, and report runs in all
// cases. A missing file is told apart from one that exists but cannot be opened.
ExternalDetailNaming::ExternalDetailNaming(const char* path)
    : load_status(EXT_NAMING_NOT_FOUND), mapping_count(0), invalid_lines(0), per_part_layout(0),
      output_root(nullptr), top_name(nullptr), last_lookup(nullptr), last_file_name(nullptr)
{
    FILE* file = nullptr;
    if (!path || !file_exists(path)) {
        load_status = EXT_NAMING_NOT_FOUND;
    } else if (!(file = std::fopen(path, "r"))) {
        load_status = EXT_NAMING_CANNOT_OPEN;
    } else {
        naming_message("%s", LOAD_RULE);
        naming_message("External Detail Naming : Process mapping file [%s] :\n", path);
        naming_message("%s", LOAD_RULE);
        char line[NAMING_LINE_SIZE];
        int line_number = 0;
        int valid = 0;
        // Numbers in the messages start at 0. A line longer than the buffer arrives in pieces, and
        // each piece is parsed and numbered as a line of its own.
        while (std::fgets(line, sizeof line, file)) {
            // The header counts as neither valid nor invalid, so a file holding nothing else ends
            // as having no valid lines. A shorter line with the same start is treated as a
            // mapping.
            if (std::strlen(line) >= HEADER_MIN_LENGTH && std::strncmp(line, HEADER_START, std::strlen(HEADER_START)) == 0) {
                naming_message("\t(line %d) Ignored : Nomenclature line\n", line_number);
            } else if (parse_line(line, line_number)) {
                valid++;
            } else {
                invalid_lines++;
            }
            line_number++;
        }
        std::fclose(file);
        // Having no valid line outranks the invalid count: 0 valid and 5 invalid gives
        // EXT_NAMING_NO_VALID_LINE, 4 valid and 1 invalid gives EXT_NAMING_INVALID_LINES.
        load_status = valid == 0 ? EXT_NAMING_NO_VALID_LINE
                                 : (invalid_lines > 0 ? EXT_NAMING_INVALID_LINES : EXT_NAMING_LOADED);
    }
    report(path);
}

ExternalDetailNaming::~ExternalDetailNaming()
{
    std::free(output_root);
    std::free(top_name);
    std::free(last_lookup);
    std::free(last_file_name);
}

// One mapping line: 1 when recorded, 0 when invalid (reported with its number).
int ExternalDetailNaming::parse_line(const char* line, int line_number)
{
    size_t length = std::strlen(line);
    // After the line end is removed at least 3 characters must remain: "a;b\r\n" shrinks from 5 to
    // 3 and is accepted, "a;\n" shrinks to 2 and is refused.
    if (length > 2) {
        if (line[length - 1] == '\n') length--;
        if (length > 0 && line[length - 1] == '\r') length--;
    }
    std::string text(line, length);
    if (length < 3) {
        naming_message("(line %d) : ERROR : not enough text !\n", line_number);
        return 0;
    }
    // The first separator splits the line and later ones stay in the JT name, so "a;b;c" maps "a"
    // to "b;c".
    size_t separator = text.find(SEPARATOR);
    if (separator == std::string::npos) {
        naming_message("(line %d) Invalid : WARNING : Missing seperator [%c]\n", line_number, SEPARATOR);
        return 0;
    }
    if (separator + 1 >= length) {
        naming_message("(line %d) Invalid : WARNING : No text after seperator [%c]\n", line_number, SEPARATOR);
        return 0;
    }
    std::string input_name = text.substr(0, separator);
    std::string jt_name = text.substr(separator + 1);
    naming_message("\t(line %d) Valid   : [%s] -> [%s] recorded\n", line_number, input_name.c_str(), jt_name.c_str());
    // The count rises only when addToHash reports success, yet the line is valid either way, so
    // mapping_count can be lower than the number of valid lines.
    if (mapping.addToHash(input_name.c_str(), jt_name.c_str())) mapping_count++;
    return 1;
}

void ExternalDetailNaming::report(const char* path)
{
    char message[4096];
    const char* name = path ? path : "NULL";
    switch (load_status) {
    case EXT_NAMING_LOADED:
        std::snprintf(message, sizeof message, "External Detail Naming : File [%s] loaded okay\n", name);
        break;
    case EXT_NAMING_NOT_FOUND:
        std::snprintf(message, sizeof message, "External Detail Naming : ERROR : File [%s] not found\n", name);
        break;
    case EXT_NAMING_CANNOT_OPEN:
        std::snprintf(message, sizeof message, "External Detail Naming : ERROR : File [%s] failed to open for read\n",
                      name);
        break;
    case EXT_NAMING_INVALID_LINES:
        std::snprintf(message, sizeof message, "External Detail Naming : WARNING : File [%s] has [%d] invalid lines\n",
                      name, invalid_lines);
        break;
    default:
        std::snprintf(message, sizeof message, "External Detail Naming : ERROR : File [%s] has NO valid lines\n", name);
        break;
    }
    naming_message("%s", LOAD_RULE);
    naming_message("%s", message);
    naming_message("%s", LOAD_RULE);
    naming_screen(message);
    // Some invalid lines count as one warning however many there are; a file that gave no mappings
    // at all counts as one error.
    if (load_status == EXT_NAMING_INVALID_LINES) jt_warning_count++;
    else if (load_status != EXT_NAMING_LOADED) error_count++;
}

int get_list_count(ExternalDetailNaming* table)
{
    return table ? table->mapping_count : 0;
}

// The last result is cleared first, so a caller that needs a name beyond the next lookup must copy
// it. A missing mapping counts as an error, but an empty table returns null without one, its load
// having been reported already.
const char* lookup_detail_name(ExternalDetailNaming* table, const char* name)
{
    if (!table) return nullptr;
    set_run_name(&table->last_lookup, nullptr);
    if (!name) {
        naming_message("External Detail Naming : ERROR : Mapping lookup provided with NULL name\n");
        error_count++;
        return nullptr;
    }
    if (table->mapping_count == 0) return nullptr;
    naming_message("%s", LOOKUP_RULE);
    const char* found = table->mapping.getValue(name);
    if (found) {
        set_run_name(&table->last_lookup, found);
        naming_message("External Detail Naming : Mapping found [%s] -> [%s]\n", name, found);
    } else {
        naming_message("External Detail Naming : ERROR : No Mapping found for [%s]\n", name);
        error_count++;
    }
    naming_message("%s", LOOKUP_RULE);
    return table->last_lookup;
}

// The quiet form of lookup_detail_name: a name without a mapping gives null with no message and no
// error counted, though a null name still counts as one. Both forms share last_lookup, so either
// replaces the other's result.
const char* find_detail_name(ExternalDetailNaming* table, const char* name)
{
    if (!table) return nullptr;
    set_run_name(&table->last_lookup, nullptr);
    if (!name) {
        print_error_msg("External Detail Naming : ERROR : Mapping lookup provided with NULL name\n");
        error_count++;
        return nullptr;
    }
    const char* found = table->mapping_count ? table->mapping.getValue(name) : nullptr;
    set_run_name(&table->last_lookup, found);
    return table->last_lookup;
}

// "wheel" with "prt" is looked up as "wheel.prt". A null argument returns before the lookup, so no
// error is counted and the previous result stays.
const char* lookup_detail_name_with_extension(ExternalDetailNaming* table, const char* name, const char* extension)
{
    if (!name || !extension) return nullptr;
    std::string full = std::string(name) + "." + extension;
    return lookup_detail_name(table, full.c_str());
}

const char* find_detail_name_with_extension(ExternalDetailNaming* table, const char* name, const char* extension)
{
    if (!name || !extension) return nullptr;
    std::string full = std::string(name) + "." + extension;
    return find_detail_name(table, full.c_str());
}

// The result leaves out the output root, which is only tested for being set. For "wheel.jt" with
// top name "car", the per-part layout gives "car/wheel.jt"; with flat set, or without that layout,
// it is "wheel.jt".
const char* makeFileName(ExternalDetailNaming* table, const char* name, int flat)
{
    if (!table) return nullptr;
    set_run_name(&table->last_file_name, nullptr);
    if (!name) return nullptr;
    std::string base = name;
    size_t dot = base.find_last_of('.');
    // Only a final ".jt" in lower case is dropped, so "wheel.v2" keeps its dot and becomes
    // "wheel.v2.jt".
    if (dot != std::string::npos && base.compare(dot, std::string::npos, ".jt") == 0) base.erase(dot);
    if (!table->output_root) {
        print_debug_msg("External Detail Naming : makeFileName() No Custom Path set\n");
        return nullptr;
    }
    std::string result;
    if (!table->per_part_layout || flat) {
        result = base + ".jt";
    } else if (table->top_name) {
        result = std::string(table->top_name) + "/" + base + ".jt";
    } else {
        print_debug_msg("External Detail Naming : makeFileName() No 'Top' level name\n");
        return nullptr;
    }
    // The previous name was cleared at the top of the function, so it can be overwritten here; the
    // destructor frees the last one.
    table->last_file_name = strdup(result.c_str());
    if (!table->last_file_name) {
        print_debug_msg("External Detail Naming : makeFileName() malloc failed\n");
        return nullptr;
    }
    print_debug_msg("External Detail Naming : CUSTOM MODE JT FILE NAME : [%s]\n", table->last_file_name);
    return table->last_file_name;
}

// A null root changes nothing, whereas a null top is stored as no top name. With a top name, a
// library file set and no library being created, the reuse-part directory moves as well: root
// "/out" and top "car" give "/out/car" in per-part mode and "/out" otherwise.
void ExternalDetailNaming::set_custom_output_root(ExternalDetailNaming* table, const char* root, const char* top)
{
    if (!table || !root) return;
    set_run_name(&table->output_root, root);
    set_run_name(&table->top_name, top);
    naming_message("External Detail Naming : Custom Mode Output Root Dir [%s] [%s]\n", root, top ? top : "");
    if (top && library_file && !create_part_lib) {
        std::string target;
        if (reuse_structure_mode() == REUSE_STRUCTURE_PER_PART) {
            target = std::string(root) + "/" + top;
            print_info_msg("Reuse parts - reset part path (CUSTOM MODE -PP) \n\t%s\n", target.c_str());
        } else {
            target = root;
            print_info_msg("Reuse parts - reset part path (CUSTOM MODE- FS) \n\t%s\n", target.c_str());
        }
        ReusePartManager::instance()->set_target_dir(target.c_str());
    }
}
