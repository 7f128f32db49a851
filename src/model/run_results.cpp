// Confirm file and result footer.
#include "model/run_results.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

// main_status of a GCO file without entities; error_count values of a failed exporter.
static const int STATUS_EMPTY_MODEL = -997;
// The markers share error_count with ordinary counts, so counting one more error after -999 would
// give -998, the other marker. This is why a marker is taken before later steps and put back after
// them.
static const int ERRORS_EXPORTER_FAILED = -999;
static const int ERRORS_EXPORTER_FAILED_2 = -998;

// An ordinary count gives 0, which restore_exporter_failure_marker ignores, so a caller can pass
// the result on without testing it.
int exporter_failure_marker(int errors)
{
    return errors == ERRORS_EXPORTER_FAILED || errors == ERRORS_EXPORTER_FAILED_2 ? errors : 0;
}

// The marker replaces the count and is not added to it; errors counted in the meantime are
// dropped.
void restore_exporter_failure_marker(int marker)
{
    if (marker != 0) error_count = marker;
}

// The read side sets a base code, then the write side replaces it or adds to it. Status 5 with 3
// errors gives 1 + 2 = 3, and an empty model with 3 errors gives 14 + 2 = 16.
int confirm_code(int status, int errors)
{
    int code = CONFIRM_CLEAN;
    if (status == STATUS_EMPTY_MODEL) code = CONFIRM_EMPTY_MODEL;
    else if (status != 0) code = CONFIRM_READ_ERRORS;
    // Tested after the read status because an exporter failure overrides it: status -997 with
    // errors -999 gives 11, not 14.
    if (errors == ERRORS_EXPORTER_FAILED) code = CONFIRM_EXPORTER_FAILED;
    else if (errors == ERRORS_EXPORTER_FAILED_2) code = CONFIRM_EXPORTER_FAILED_2;
    else if (errors != 0) code += CONFIRM_WRITE_ERRORS_ADD;
    return code;
}

void write_confirm_line(FILE* stream, const char* text)
{
    if (!stream || !text) return;
    // The text goes through "%s", so a percent sign in it is written as it stands.
    std::fprintf(stream, "%s\n", text);
}

// Buffered text may reach the disk only at fclose, so a write failure can first show here. A null
// stream takes the same error path.
int close_text_file(FILE* stream)
{
    if (stream && std::fclose(stream) == 0) return 0;
    print_error_msg("Error in close of text file\n");
    return -1;
}

// Only a missing TEMP is reported here; a failed fopen returns null without a message. The caller
// owns the stream and closes it.
FILE* open_confirm_file(int confirm_number)
{
    const char* folder = std::getenv("TEMP");
    if (!folder) {
        print_warn_msg("WARN : TEMP is not set - no confirm file written\n");
        return nullptr;
    }
    std::string path = std::string(folder) + "/qn_confirm" + std::to_string(confirm_number);
    // Append mode creates the file when needed and keeps the lines already in it, so runs sharing
    // a number each add one.
    return std::fopen(path.c_str(), "a");
}

int write_confirm_file(int confirm_number)
{
    if (confirm_number <= 0) return 0;
    FILE* stream = open_confirm_file(confirm_number);
    if (!stream) return -1;
    // The two results are read at this moment, so all counting and any restoring of a marker must
    // be done before the call.
    write_confirm_line(stream, std::to_string(confirm_code(main_status, error_count)).c_str());
    close_text_file(stream);
    return 0;
}

// The footer sentence for `result_code`, filled with the output type and version.
static std::string footer_sentence(const char* output_type, const char* version, int result_code)
{
    // Each text must contain "%s%s" exactly as written: it is a place marker searched for below,
    // not a printf format.
    std::string format;
    switch (result_code) {
    case FOOTER_INCOMPLETE: format = "Incomplete %s%s file created"; break;
    case FOOTER_NO_DATA: format = "No data written to %s%s file"; break;
    case FOOTER_WRITE_FAILED: format = "Failure to write file data to %s%s"; break;
    case FOOTER_SOME_OPEN: format = "Complete %s%s file created but some solids may be open"; break;
    case FOOTER_UPDATED:
        format = main_status != 0 ? "%s%s file updated - read errors in translation" : "%s%s file successfully updated";
        break;
    case FOOTER_INCOMPLETE_UPDATE: format = "Incomplete %s%s file updated"; break;
    case FOOTER_WITH_ERRORS: format = "%s%s file output with errors found"; break;
    default: {
        // A GCO file is written whole whatever the reader met, unless a viewer reads it.
        bool gco_output = std::strcmp(output_type, "GCO") == 0 || std::strcmp(output_type, "RZF") == 0;
        // For example, main_status 2 with output "RZF" outside viewer mode still reads
        // "successfully created", while the same status with "JT" reports read errors.
        bool read_errors = main_status != 0 && (!gco_output || viewer_mode);
        format = read_errors ? "%s%s file created - read errors in translation" : "%s%s file successfully created";
        break;
    }
    }
    std::string sentence;
    size_t at = format.find("%s%s");
    // The four marker characters are cut out and the type and version put in their place.
    // "Incomplete %s%s file created" has the marker at 11, so "JT" and " 10.5" give "Incomplete JT
    // 10.5 file created".
    sentence = format.substr(0, at) + output_type + version + format.substr(at + 4);
    return sentence;
}

// Appends `value` to an XML attribute of the footer element, escaped.
static void append_footer_attribute(std::string* element, const char* value)
{
    // The value must not be null, because its length is taken with strlen; the caller has already
    // replaced or tested its pointers.
    append_xml_escaped(element, value, std::strlen(value), XML_HIGH_LATIN1_TO_UTF8, nullptr);
}

int print_result_footer(const char* output_type, const char* version, const char* file_name, int n_files,
                        int result_code)
{
    if (!output_type) output_type = "";
    if (!version) version = "";
    std::string sentence = footer_sentence(output_type, version, result_code);
    // The box names no file when nothing was written. The XML element below has its own test and
    // carries any non-empty name, whatever the result code.
    bool show_name = file_name && file_name[0] && result_code != FOOTER_NO_DATA && result_code != FOOTER_WRITE_FAILED;
    std::string count_row = n_files >= 2 ? std::to_string(n_files) + " Files created" : "";

    std::vector<std::string> rows = {sentence};
    if (show_name) rows.push_back(file_name);
    if (!count_row.empty()) rows.push_back(count_row);
    size_t width = 0;
    for (const std::string& row : rows) width = std::max(width, row.size());

    std::vector<std::string> box;
    std::string border = "  " + std::string(width + 4, '*') + "\n";
    box.push_back(border);
    // Each row is padded to the border length. With width 10, a 4-character row gets 7 blanks, and
    // 2 + 4 + 7 + 1 makes 14, as in the border. The width is the longest row, so the unsigned
    // subtraction cannot wrap.
    for (const std::string& row : rows) box.push_back("  * " + row + std::string(width - row.size() + 1, ' ') + "*\n");
    box.push_back(border);

    for (const std::string& line : box) print_screen_msg("%s", line.c_str());
    if (!progress_xml_mode) {
        for (const std::string& line : box) print_footer_msg("%s", line.c_str());
    } else if (footer_on && progress_stream) {
        std::string element = "<qn_foot Output_type=\"";
        append_footer_attribute(&element, output_type);
        element += "\" Version=\"";
        append_footer_attribute(&element, version);
        element += "\" ";
        if (n_files >= 2) element += "No_of_parts=\"" + std::to_string(n_files) + "\" ";
        element += "\n";
        if (file_name && file_name[0]) {
            element += "  Name=\"";
            // A name already in UTF-8 must not be converted again: the bytes C3 A9 for an e-acute
            // would turn into C3 83 C2 A9.
            if (is_valid_utf8(file_name)) {
                append_xml_escaped(&element, file_name, std::strlen(file_name), XML_HIGH_KEEP, nullptr);
            } else {
                append_footer_attribute(&element, file_name);   // Latin-1 written as UTF-8
            }
            element += "\"\n";
        }
        element += "  Message=\"";
        append_footer_attribute(&element, sentence.c_str());
        element += "\"/>\n";
        std::fputs(element.c_str(), progress_stream);
        std::fflush(progress_stream);
    }
    std::fflush(stdout);
    return 0;
}
