// The run header box.
#include "model/run_header.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/settings.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// Labels are padded to at least this many characters, so the colons line up.
static const size_t HEADER_LABEL_WIDTH = 13;

// Each version is joined straight onto its name, so a version must bring its own leading space:
// "Inventor" and " 2023" give "Inventor 2023". In viewer mode only one side is named, and the
// exact, case-sensitive text "GCO" as the source picks the target side.
static std::string header_title(const char* source_name, const char* source_version, const char* target_name,
                                const char* target_version, const char* version)
{
    std::string title;
    if (!viewer_mode) {
        title = std::string(source_name) + source_version + " - " + target_name + target_version + " Transfyle Version " +
                version;
    } else if (std::strcmp(source_name, "GCO") == 0) {
        title = std::string(target_name) + target_version + " Write Version " + version;
    } else {
        title = std::string(source_name) + source_version + " Read Version " + version;
    }
    return title;
}

// Outside viewer mode this passes each row. In viewer mode the match is case-sensitive and finds
// "GCO" anywhere in the label, while an empty label is still shown.
static int row_shown(const char* label)
{
    return !viewer_mode || !std::strstr(label, "GCO");
}

void print_header_box(const char* source_name, const char* source_version, const char* target_name,
                      const char* target_version, const char* version, int n_rows, const char* const* labels,
                      const char* const* values)
{
    // Nulls become empty texts here because header_title builds std::string objects from them and
    // calls strcmp, and neither accepts a null pointer.
    if (!source_name) source_name = "";
    if (!source_version) source_version = "";
    if (!target_name) target_name = "";
    if (!target_version) target_version = "";
    if (!version) version = "";
    std::string title = header_title(source_name, source_version, target_name, target_version, version);
    // The title row is "* ", the title and " *", four characters more than the title: a
    // 10-character title gets 14 stars.
    std::string stars(title.size() + 4, '*');

    std::time_t now = std::time(nullptr);
    char time_text[64] = "";
    std::strftime(time_text, sizeof time_text, "%a %b %e %H:%M:%S %Y\n", std::localtime(&now));
    // The format ends in a newline that finishes the printed line; the Time attribute needs the
    // text without it.
    std::string time_bare(time_text, std::strlen(time_text) - 1);

    print_screen_msg("\n");
    print_screen_msg("  %s\n", stars.c_str());
    // The width of 2 right-aligns the star, which gives the single space before it.
    print_screen_msg("  * %s%*c\n", title.c_str(), 2, '*');
    print_screen_msg("  %s\n\n", stars.c_str());
    print_screen_msg("  %s", time_text);
    print_screen_msg(" \n");

    if (progress_xml_mode) {
        if (header_on && progress_stream) {
            std::string element = "<qn_header Translator=\"";
            append_xml_escaped(&element, title.c_str(), title.size(), XML_HIGH_LATIN1_TO_UTF8, nullptr);
            element += "\" Time=\"" + time_bare + "\">\n";
            std::fputs(element.c_str(), progress_stream);
            std::fflush(progress_stream);
        }
        // Set even when no element is written, and held until all rows are out; the end of the
        // function puts it back to none.
        progress_section = PROGRESS_SECTION_HEADER;
    } else {
        print_header_msg("\n");
        print_header_msg("  %s\n", stars.c_str());
        print_header_msg("  * %s%*c\n", title.c_str(), 2, '*');
        print_header_msg("  %s\n\n", stars.c_str());
        print_header_msg("  %s", time_text);
        print_header_msg(" \n");
    }

    size_t width = HEADER_LABEL_WIDTH;
    // Rows that row_shown later drops are measured too, so a hidden long label still widens the
    // column.
    for (int k = 0; k < n_rows; k++)
        if (labels[k] && std::strlen(labels[k]) > width) width = std::strlen(labels[k]);
    print_screen_msg("  Input \n");
    print_header_msg("  Input \n");
    for (int k = 0; k < n_rows; k++) {
        const char* label = labels[k] ? labels[k] : "";
        const char* value = values[k] ? values[k] : "";
        if (!row_shown(label)) continue;
        // The label padded to one more than the widest, then the colon.
        int pad = (int)(width + 2 - std::strlen(label));
        // The colon is right-aligned in pad characters. With width 13, a 10-character label gets
        // pad 5: four spaces, then the colon.
        print_screen_msg("    %s%*c %s\n", label, pad, ':', value);
        print_header_msg("    %s%*c %s\n", label, pad, ':', value);
    }
    if (!viewer_mode) {
        // Here the padding is blanks with the colon after them, hence 1 instead of 2; the colon
        // lands in the same column as above. "Progress File" has 13 characters, the minimum width,
        // so pad is at least 1.
        int pad = (int)(width + 1 - std::strlen("Progress File"));
        print_screen_msg("    Progress File%*c: %s\n", pad, ' ', progress_file_path);
        print_header_msg("    Progress File%*c: %s\n", pad, ' ', progress_file_path);
    }
    print_screen_msg(" \n");
    print_header_msg(" \n");
    if (progress_xml_mode) {
        // Same test as for the opening tag, so the two tags are written as a pair as long as
        // header_on and progress_stream do not change in between.
        if (header_on && progress_stream) {
            std::fputs("</qn_header>\n", progress_stream);
            std::fflush(progress_stream);
        }
        progress_section = PROGRESS_SECTION_NONE;
    }
    std::fflush(stdout);
}
