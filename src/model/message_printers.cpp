// Message printers: switches, level prefixes, the plain, classified and XML forms of each
// level, option and listing rows as XML elements, the stage markers and the console.
// The printers share one growing formatting buffer and are not reentrant.
#include "model/message_printers.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

int errors_on = 1;
int warnings_on = 1;
int info_on = 1;
int debug_on = 0;
int readents_on = 1;
int writeents_on = 1;
int options_on = 1;
int header_on = 1;
int footer_on = 1;
int listents_on = 1;
int screenprint_on = 1;
int last_print_enabled = 0;
int progress_bar_state = 0;

void reset_printer_switches()
{
    errors_on = warnings_on = info_on = 1;
    debug_on = 0;
    readents_on = writeents_on = options_on = header_on = footer_on = listents_on = 1;
    screenprint_on = 1;
    last_print_enabled = 0;
    progress_bar_state = 0;
}

// Stage marker states of the READ and WRITE printers (progress_bar, _rd, _wr).
static const int STAGE_READ_BOTH = 1;
static const int STAGE_READ_ONLY = 11;
static const int STAGE_WRITE_BOTH = 2;
static const int STAGE_WRITE_ONLY = 21;

// Level prefixes that callers habitually put at the start of their formats, compared
// ignoring case in this order; the first match is removed.
static const char* const error_prefixes[] = {
    "ERROR: ", "ERROR : ", "Error - ", "<INFO> - Error - ", "<INFO> - ", "<DIM_INFO> - Error - ", "<ERROR> - ",
};
static const char* const warn_prefixes[] = {
    "WARN : ", "WARN - ", "WARN: ", "WARN- ", "WARNING : ", "Warning - ", "WARNING: ", "WARNING- ",
    "<WARNING> - ", "<WARNING> : ", "WARNING FAIL", "INFO : Warning - ", "INFO [WARNING] ", "<ATTR> - ",
    "<INFO> - Warning - ",
};
static const char* const info_prefixes[] = {
    "INFO : ", "INFO - ", "INFO: ", "INFO- ", "INFO  : ", "Info  - ", "<INFO> - ", "<INFO> : ",
    "<DIM_INFO> - ", "<DIM_INFO> : ",
};
static const char* const debug_prefixes[] = {
    "DEBUG: ", "INFO : ", "DEBUG ", "<CHCK>", "<DIM> - ", "<DIAGS> : ", "<INFO> - ", "<FEAT> : ", "<FEAT> - ",
    "<FONT> - ", "<ATTR> - ", "SKETCH : ", "<DIM_INFO> - ", "<DIM_INFO> : ", "<FONT_INFO> - ",
    "<SURF_CHCK> : ", "<DATUM INFO> - ", "<PATTERN_INFO> - ",
};
static const char* const read_prefixes[] = {"INFO : ", "<FEAT> - "};
static const char* const write_prefixes[] = {"INFO : "};

struct Prefixed_Level {
    const char* level_word;   // classified form
    const char* xml_word;     // element qn_<xml_word>
    const char* const* prefixes;
    size_t n_prefixes;
    bool is_info;             // the INFO printer's own rules apply
};

#define QN_PREFIXES(list) list, sizeof list / sizeof list[0]
static const Prefixed_Level error_level = {"ERROR: ", "error", QN_PREFIXES(error_prefixes), false};
static const Prefixed_Level warn_level = {"WARN : ", "warn", QN_PREFIXES(warn_prefixes), false};
static const Prefixed_Level info_level = {"INFO : ", "info", QN_PREFIXES(info_prefixes), true};
static const Prefixed_Level debug_level = {"DEBUG: ", "debug", QN_PREFIXES(debug_prefixes), false};
static const Prefixed_Level read_level = {"READ : ", "read", QN_PREFIXES(read_prefixes), false};
static const Prefixed_Level write_level = {"WRITE: ", "write", QN_PREFIXES(write_prefixes), false};
#undef QN_PREFIXES

// The buffer a message is formatted into before it becomes an XML element. It grows to
// the message, so a long message is neither cut nor written past its end.
static std::vector<char> progress_format_buffer(4096);

static const char* format_progress_message(const char* format, va_list args)
{
    va_list retry;
    va_copy(retry, args);
    int needed = std::vsnprintf(progress_format_buffer.data(), progress_format_buffer.size(), format, args);
    if (needed < 0) {
        progress_format_buffer[0] = '\0';
    } else if (static_cast<size_t>(needed) >= progress_format_buffer.size()) {
        progress_format_buffer.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(progress_format_buffer.data(), progress_format_buffer.size(), format, retry);
    }
    va_end(retry);
    return progress_format_buffer.data();
}

static size_t find_prefix_length(const char* format, const char* const* prefixes, size_t n_prefixes)
{
    for (size_t i = 0; i < n_prefixes; ++i) {
        size_t n = std::strlen(prefixes[i]);
        if (strncasecmp(format, prefixes[i], n) == 0) return n;
    }
    return 0;
}

// Writes `format` with the level word put before it: the classified form.
static void write_classified(const char* level_word, const char* format, va_list args)
{
    std::string classified = std::string(level_word) + format;
    std::vfprintf(progress_stream, classified.c_str(), args);
}

// The printers that strip a level prefix: ERROR, WARN, INFO, DEBUG, READ, WRITE.
static int print_prefixed(const Prefixed_Level& level, int on, const char* format, va_list args)
{
    last_print_enabled = on;
    if (!on || !progress_stream || !format) return on;
    if (!progress_xml_mode && !progress_classify_mode) {
        std::vfprintf(progress_stream, format, args);
        std::fflush(progress_stream);
        return on;
    }
    size_t format_length = std::strlen(format);
    // In XML form the INFO printer looks for its prefix after one leading newline.
    size_t skipped = (level.is_info && progress_xml_mode && format_length > 1 && format[0] == '\n') ? 1 : 0;
    size_t prefix_length = find_prefix_length(format + skipped, level.prefixes, level.n_prefixes);
    if (skipped + prefix_length == format_length) {
        // Nothing but a prefix: INFO writes it as it is (in XML form as the element's
        // text, escaped, so that a prefix such as "<INFO> - " cannot break the document);
        // the others write nothing.
        if (!level.is_info) return on;
        if (!progress_xml_mode) std::vfprintf(progress_stream, format, args);
        else if (progress_section != PROGRESS_SECTION_NONE)
            write_progress_xml_text(level.xml_word, format_progress_message(format, args));
        std::fflush(progress_stream);
        return on;
    }
    if (progress_xml_mode) {
        if (level.is_info && progress_section == PROGRESS_SECTION_NONE) return on;
        const char* text = format_progress_message(format, args);
        size_t cut = skipped + prefix_length;
        if (std::strlen(text) < cut) cut = std::strlen(text);
        write_progress_xml_text(level.xml_word, text + cut);
    } else {
        write_classified(level.level_word, format + prefix_length, args);
    }
    std::fflush(progress_stream);
    return on;
}

// One printer: its variable arguments handed to `call`, which names them `args`.
#define QN_DEFINE_PRINTER(name, call)  \
    int name(const char* format, ...)  \
    {                                  \
        va_list args;                  \
        va_start(args, format);        \
        int result = call;             \
        va_end(args);                  \
        return result;                 \
    }
#define QN_PREFIXED_PRINTER(name, level, on) QN_DEFINE_PRINTER(name, print_prefixed(level, on, format, args))

QN_PREFIXED_PRINTER(print_error_msg, error_level, errors_on)
QN_PREFIXED_PRINTER(print_warn_msg, warn_level, warnings_on)
QN_PREFIXED_PRINTER(print_info_msg, info_level, info_on)

int info_msg_written()
{
    return info_on && progress_stream && !(progress_xml_mode && progress_section == PROGRESS_SECTION_NONE) ? 1 : 0;
}
QN_PREFIXED_PRINTER(print_debug_msg, debug_level, debug_on)

// Writes a stage marker to standard error, once per stage, whatever the printer's switch.
static void write_stage_marker(int both_stages, int one_stage, const char* marker)
{
    if (progress_bar_state == both_stages || progress_bar_state == one_stage) {
        std::fputs(marker, stderr);
        ++progress_bar_state;
    }
}

QN_DEFINE_PRINTER(print_read_msg, (write_stage_marker(STAGE_READ_BOTH, STAGE_READ_ONLY, "QN_Translation_Read\n"),
                                   print_prefixed(read_level, readents_on, format, args)))
QN_DEFINE_PRINTER(print_write_msg, (write_stage_marker(STAGE_WRITE_BOTH, STAGE_WRITE_ONLY, "QN_Translation_Write\n"),
                                    print_prefixed(write_level, writeents_on, format, args)))

// Appends an attribute value escaped for XML; Latin-1 bytes become UTF-8.
static void append_attribute(std::string* out, const char* text, size_t length)
{
    append_xml_escaped(out, text, length, XML_HIGH_LATIN1_TO_UTF8, nullptr);
}

// An options report row as a qn_opt element: "|name|value format|description|" with the
// caller's arguments filling the value. Other rows (rules, empty lines) become qn_info.
static void write_opts_xml(const char* format, va_list args)
{
    std::vector<std::string> pieces;
    for (const char* start = format; *start;) {
        const char* bar = std::strchr(start, '|');
        size_t n = bar ? static_cast<size_t>(bar - start) : std::strlen(start);
        if (n > 0) pieces.emplace_back(start, n);
        if (!bar) break;
        start = bar + 1;
    }
    if (std::strlen(format) <= 1 || pieces.size() < 2) {
        write_progress_xml_text("info", format_progress_message(format, args));
        return;
    }
    std::string element = "<qn_opt Name=\"";
    append_attribute(&element, pieces[0].data(), pieces[0].size());
    element += "\" ";
    if (pieces.size() >= 4) {
        element += " Description=\"";
        append_xml_escaped(&element, pieces[2].data(), pieces[2].size() - 1, XML_HIGH_TO_BLANK, nullptr);
        element += "\"";
    }
    element += ">";
    const char* value = format_progress_message(pieces[1].c_str(), args);
    append_xml_escaped(&element, value, std::strlen(value), XML_HIGH_LATIN1_TO_UTF8, nullptr);
    element += "</qn_opt>\n";
    std::fputs(element.c_str(), progress_stream);
}

// The field of a listing row from `first` to the last non-blank before `end` (exclusive).
static std::string listing_field(const std::string& row, size_t first, size_t end)
{
    if (first >= row.size()) return std::string();
    if (end > row.size()) end = row.size();
    size_t last = end;
    while (last > first && (row[last - 1] == ' ' || row[last - 1] == '\n' || row[last - 1] == '\r' ||
                            row[last - 1] == '\t'))
        --last;
    return row.substr(first, last - first);
}

// Columns of the entity listing rows (counted from 0) and the shortest rows that hold the
// standalone and subordinate counts.
static const size_t LIST_TYPE_COLUMN = 2, LIST_TYPE_END = 16;
static const size_t LIST_TOTAL_COLUMN = 16, LIST_TOTAL_END = 24;
static const size_t LIST_STANDALONE_COLUMN = 25, LIST_STANDALONE_END = 33, LIST_STANDALONE_MIN_ROW = 26;
static const size_t LIST_SUBORDINATE_COLUMN = 37, LIST_SUBORDINATE_END = 45, LIST_SUBORDINATE_MIN_ROW = 38;

// An entity listing row as an empty qn_list element with its columns as attributes.
static void write_list_xml(const char* format, va_list args)
{
    std::string row = format_progress_message(format, args);
    std::string type = listing_field(row, LIST_TYPE_COLUMN, LIST_TYPE_END);
    std::string total = listing_field(row, LIST_TOTAL_COLUMN, LIST_TOTAL_END);
    std::string standalone = "0";
    if (row.size() >= LIST_STANDALONE_MIN_ROW) {
        standalone = listing_field(row, LIST_STANDALONE_COLUMN, LIST_STANDALONE_END);
        if (standalone.empty()) standalone = "0";
    }
    std::string subordinate = "0";
    if (row.size() >= LIST_SUBORDINATE_MIN_ROW) subordinate = listing_field(row, LIST_SUBORDINATE_COLUMN, LIST_SUBORDINATE_END);
    std::string element = "<qn_list Type=\"";
    append_attribute(&element, type.data(), type.size());
    element += "\" Total=\"";
    append_attribute(&element, total.data(), total.size());
    element += "\" Standalone=\"";
    append_attribute(&element, standalone.data(), standalone.size());
    element += "\" Subordinate=\"";
    append_attribute(&element, subordinate.data(), subordinate.size());
    element += "\" />\n";
    std::fputs(element.c_str(), progress_stream);
}

enum Unprefixed_Level { LEVEL_OPTS, LEVEL_HEADER, LEVEL_FOOTER, LEVEL_LIST };

// The printers without prefixes: OPTS, HDR, FTR, LIST.
static int print_unprefixed(Unprefixed_Level level, int on, const char* format, va_list args)
{
    last_print_enabled = on;
    if (!on || !progress_stream || !format) return on;
    static const char* const level_words[] = {"OPTS : ", "HDR : ", "FTR  : ", "LIST : "};
    // The footer prefers the XML form when both forms are on; the others the classified.
    bool xml_form = progress_xml_mode && (level == LEVEL_FOOTER || !progress_classify_mode);
    if (xml_form) {
        switch (level) {
        case LEVEL_OPTS:
            if (progress_section != PROGRESS_SECTION_NONE) write_opts_xml(format, args);
            break;
        case LEVEL_HEADER:
            write_progress_xml_text(progress_section == PROGRESS_SECTION_HEADER ? "head" : "info",
                                    format_progress_message(format, args));
            break;
        case LEVEL_FOOTER:
            write_progress_xml_text("footer", format_progress_message(format, args));
            break;
        case LEVEL_LIST:
            write_list_xml(format, args);
            break;
        }
    } else if (progress_classify_mode) {
        if (format[0] == '\0') {
            if (level == LEVEL_FOOTER || level == LEVEL_LIST) std::fputs(level_words[level], progress_stream);
        } else {
            write_classified(level_words[level], format, args);
        }
    } else {
        std::vfprintf(progress_stream, format, args);
    }
    std::fflush(progress_stream);
    return on;
}

#define QN_UNPREFIXED_PRINTER(name, level, on) QN_DEFINE_PRINTER(name, print_unprefixed(level, on, format, args))

QN_UNPREFIXED_PRINTER(print_opts_msg, LEVEL_OPTS, options_on)
QN_UNPREFIXED_PRINTER(print_header_msg, LEVEL_HEADER, header_on)
QN_UNPREFIXED_PRINTER(print_footer_msg, LEVEL_FOOTER, footer_on)
QN_UNPREFIXED_PRINTER(print_list_msg, LEVEL_LIST, listents_on)

int print_screen_msg(const char* format, ...)
{
    last_print_enabled = screenprint_on;
    if (!screenprint_on || !format) return screenprint_on;
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    int written = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    if (written <= 0) std::printf("ERROR: using vprintf, return val %d\n", written);
    return screenprint_on;
}

void print_continue_msg(const char* format, ...)
{
    if (!last_print_enabled || !progress_stream || !format) return;
    va_list args;
    va_start(args, format);
    if (progress_xml_mode) write_progress_xml_text("blank", format_progress_message(format, args));
    else std::vfprintf(progress_stream, format, args);
    va_end(args);
    std::fflush(progress_stream);
}
