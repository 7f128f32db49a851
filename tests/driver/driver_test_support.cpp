// Helpers of the driver tests.
#include "driver_test_support.h"

#include "model/option_words.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Gives the driver tests a known start state, a captured run of the option parser and scratch
// folders on disk. The settings are process globals: reset_all_settings clears them, parse_words
// leaves its results in them and returns the console text. A Scratch_Folder object owns its
// folder, so files written there go when the object does.
void reset_all_settings()
{
    reset_option_settings();
    reset_printer_switches();
    main_status = 0;
    error_count = 0;
    assembly_only = 0;
    progress_append_mode = progress_xml_mode = progress_classify_mode = 0;
    progress_section = 0;
    set_run_name(&output_name, nullptr);
    std::strcpy(data_source, "INVENTOR");
    set_text_setting(&config_file_path, nullptr);
    set_text_setting(&config_copy_path, nullptr);
}

std::string parse_words(std::vector<std::string> words, char* mask_file_name)
{
    std::vector<char*> pointers;
    // The pointers lead into this function's own copy of the words, which ends with the call.
    for (std::string& word : words) pointers.push_back(&word[0]);
    testing::internal::CaptureStdout();
    parse_option_words((int)pointers.size(), pointers.data(), mask_file_name);
    return testing::internal::GetCapturedStdout();
}

Scratch_Folder::Scratch_Folder()
{
    // A unique name from mkdtemp: parallel test processes and runs never share a folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "qn_driver_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place. The failure is non-fatal because a
    // constructor cannot use the fatal assertions.
    if (!mkdtemp(&pattern[0])) ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    path = pattern;
}

Scratch_Folder::~Scratch_Folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string Scratch_Folder::write(const std::string& name, const std::string& text) const
{
    std::string full = path + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is complete before the
    // path is returned.
    std::ofstream(full, std::ios::binary) << text;
    return full;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
