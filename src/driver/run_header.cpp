// The run header: a boxed title naming the source, the target and the program version,
// the time, and the input rows (input, output, progress file), on the console and in the
// progress file (as the qn_header element in XML form).
#include "driver/run_sequence.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

const char* const INVENTOR_VERSION_VARIABLE = "INVENTOR_VERSION";
const char* const INVENTOR_VERSION_MISSING_TEXT = "Environment 'INVENTOR_VERSION' : should be set to 2015 or 2016\n";

static const int MIN_LABEL_WIDTH = 13;   // "Progress File"

// The title of the box.
static std::string header_title(const char* source_name, const char* source_version, const char* target_name,
                                const char* target_version, const char* version)
{
    char title[1024];
    if (viewer_mode && std::strcmp(source_name, "GCO") == 0)
        std::snprintf(title, sizeof title, "%s%s Write Version %s", target_name, target_version, version);
    else if (viewer_mode)
        std::snprintf(title, sizeof title, "%s%s Read Version %s", source_name, source_version, version);
    else
        std::snprintf(title, sizeof title, "%s%s - %s%s Transfyle Version %s", source_name, source_version,
                      target_name, target_version, version);
    return title;
}

// The box, on the console or through the header printer.
static void print_box(int (*printer)(const char*, ...), const std::string& title)
{
    std::string stars(title.size() + 4, '*');
    printer("\n");
    printer("  %s\n", stars.c_str());
    printer("  * %s%*c\n", title.c_str(), 2, '*');
    printer("  %s\n\n", stars.c_str());
}

void print_header_box(const char* source_name, const char* source_version, const char* target_name,
                      const char* target_version, const char* version, int row_count, const char* const* labels,
                      const char* const* values)
{
    std::string title = header_title(source_name ? source_name : "", source_version ? source_version : "",
                                     target_name ? target_name : "", target_version ? target_version : "",
                                     version ? version : "");
    std::time_t now = std::time(nullptr);
    std::string time_text = std::asctime(std::localtime(&now));

    print_box(print_screen_msg, title);
    print_screen_msg("  %s", time_text.c_str());
    print_screen_msg(" \n");

    if (progress_xml_mode) {
        if (progress_stream) {
            std::string element = "<qn_header Translator=\"";
            append_xml_escaped(&element, title.c_str(), title.size(), XML_HIGH_LATIN1_TO_UTF8, nullptr);
            element += "\" Time=\"";
            std::string bare_time = time_text.substr(0, time_text.find('\n'));
            append_xml_escaped(&element, bare_time.c_str(), bare_time.size(), XML_HIGH_LATIN1_TO_UTF8, nullptr);
            element += "\">\n";
            std::fputs(element.c_str(), progress_stream);
            std::fflush(progress_stream);
        }
        progress_section = PROGRESS_SECTION_HEADER;
    } else {
        print_box(print_header_msg, title);
        print_header_msg("  %s", time_text.c_str());
        print_header_msg(" \n");
    }

    int width = MIN_LABEL_WIDTH;
    for (int i = 0; i < row_count; i++)
        if (labels[i] && (int)std::strlen(labels[i]) > width) width = (int)std::strlen(labels[i]);
    print_screen_msg("  Input \n");
    print_header_msg("  Input \n");
    for (int i = 0; i < row_count; i++) {
        const char* label = labels[i] ? labels[i] : "";
        if (viewer_mode && std::strstr(label, "GCO")) continue;
        int pad = width + 2 - (int)std::strlen(label);
        const char* value = values[i] ? values[i] : "";
        print_screen_msg("    %s%*c %s\n", label, pad, ':', value);
        print_header_msg("    %s%*c %s\n", label, pad, ':', value);
    }
    if (!viewer_mode) {
        int pad = width + 1 - MIN_LABEL_WIDTH;
        print_screen_msg("    Progress File%*c: %s\n", pad, ' ', progress_file_path);
        print_header_msg("    Progress File%*c: %s\n", pad, ' ', progress_file_path);
    }
    print_screen_msg(" \n");
    print_header_msg(" \n");

    if (progress_xml_mode) {
        if (progress_stream) {
            std::fputs("</qn_header>\n", progress_stream);
            std::fflush(progress_stream);
        }
        progress_section = PROGRESS_SECTION_NONE;
    }
    std::fflush(stdout);
}

void print_run_header(const char* version)
{
    std::string version_text = "R?";
    if (const char* value = std::getenv(INVENTOR_VERSION_VARIABLE))
        version_text = std::string(" ") + value;
    else
        print_screen_msg("%s", INVENTOR_VERSION_MISSING_TEXT);
    const char* labels[] = {"Inventor Part", "JT File"};
    const char* values[] = {input_file_name, output_name};
    print_header_box(source_system_name, version_text.c_str(), target_system_name, "", version, 2, labels, values);
}
