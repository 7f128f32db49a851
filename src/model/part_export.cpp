// The part export object: its paths, built from the output folder, the output base name
// and the part name, and the child translation it runs with run_sub_process.
#include "model/part_export.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/sub_process.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The caller owns the returned malloc block, terminator included, and must release it with free;
// it is null when the allocation fails.
static char* copy_text(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Takes ownership of value, which must be null or come from malloc, because the next replacement
// or the destructor frees it.
static void replace_text(char** field, char* value)
{
    std::free(*field);
    *field = value;
}

ExportPart::ExportPart()
    : subfolder_flag(1), gco_file_path(nullptr), log_file_path(nullptr), output_directory(nullptr),
      output_base_name(nullptr), part_name(nullptr), jt_file_path(nullptr), executable_path(nullptr)
{
}

ExportPart::~ExportPart()
{
    // Every owned text has to be listed here, or it leaks when the object is destroyed.
    char** fields[] = {&gco_file_path, &log_file_path, &output_directory, &output_base_name,
                       &part_name, &jt_file_path, &executable_path};
    for (char** field : fields) replace_text(field, nullptr);
}

ExportPart* ExportPart::instance()
{
    // Built on the first call and destroyed at program exit, so callers must not delete the
    // pointer.
    static ExportPart the_export;
    return &the_export;
}

void ExportPart::setPaths(const char* name)
{
    // Cleared before the checks, so an early return leaves no path from the previous part and
    // runTranslation stops at its first test.
    replace_text(&jt_file_path, nullptr);
    if (!name || !output_directory || !output_base_name) return;
    // The old part_name is freed here while name is read again below, so name must not point to
    // that old text.
    replace_text(&part_name, copy_text(name));

    // Files of the part lie in the output folder, or in a folder named after the output.
    std::string stem = std::string(output_directory) + "/";
    // With folder "out", output "asm" and part "bolt", the stem is "out/asm/bolt" when the flag is
    // set and "out/bolt" when it is clear.
    if (subfolder_flag) stem += std::string(output_base_name) + "/";
    stem += name;
    replace_text(&jt_file_path, copy_text(stem + ".jt"));
    // In debug mode each part gets a log beside its JT file; otherwise one numbered log path is
    // made when none is set and kept for later parts.
    if (debug_on)
        replace_text(&log_file_path, copy_text(stem + ".log"));
    else if (!log_file_path)
        log_file_path = make_numbered_path("QN_JT_EXPORT_PART", "log");
}

void ExportPart::runTranslation()
{
    if (!jt_file_path || !log_file_path || !output_base_name) return;

    std::vector<char*> argv;
    // A null word becomes an empty string, since a null pointer in the middle would end the
    // argument list early.
    auto add = [&argv](const char* word) { argv.push_back(const_cast<char*>(word ? word : "")); };
    add(executable_path);
    add(gco_file_path);
    add("-o");
    add(jt_file_path);
    add("progress_file");
    add(log_file_path);
    add("export_part");
    add(part_name);
    add("part_root");
    add("noscreenprint");
    for (int i = 0; i < extra_arguments.count(); i++) add(extra_arguments.get(i));
    argv.push_back(nullptr);

    // A missing GCO file or executable is reported and ends the call without raising error_count.
    if (!file_exists(gco_file_path)) {
        print_debug_msg("GCO file [%s] not found !\n", gco_file_path ? gco_file_path : "");
        print_screen_msg("GCO file [%s] not found !\n", gco_file_path ? gco_file_path : "");
        return;
    }
    if (!file_exists(executable_path)) {
        print_debug_msg("Exe file [%s] not found !\n", executable_path ? executable_path : "");
        print_screen_msg("Exe file [%s] not found !\n", executable_path ? executable_path : "");
        return;
    }
    print_debug_msg("Start sub-process [%s] -->\n", executable_path);
    // The loop also reaches the closing null entry, which is printed as "NULL".
    for (char* word : argv) print_debug_msg("\t ARGS : [%s]\n", word ? word : "NULL");

    if (run_sub_process(argv.data()) != 0) {
        print_error_msg("End sub-process - with errors... \n");
        error_count++;
    } else {
        print_debug_msg("End sub-process - sucessful... \n");
    }
}
