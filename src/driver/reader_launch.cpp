// The reader launch. The reader appends its messages to the translator's progress file,
// so the translator closes its stream before the child starts and takes it back after.
#include "driver/reader_launch.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/sub_process.h"
#include "platform/os/os_system.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

static const char PATH_SEPARATOR = '/';
static const char* const READER_SCRIPT_NAME = "quarrin.cmd";

static char reader_script_path[READER_SCRIPT_PATH_SIZE];

// Every spelling the option parser accepts for the output name and the progress file.
static const char* const TRANSLATOR_OUTPUT_WORDS[] = {"-o", "-output_file", "progress_file", "PROGRESS_FILE"};

int is_translator_output_word(const char* word)
{
    if (!word) return 0;
    for (const char* form : TRANSLATOR_OUTPUT_WORDS)
        if (std::strcmp(word, form) == 0) return 1;
    return 0;
}

static char* env_dir(const char* variable, const char* tail, char separator)
{
    const char* value = std::getenv(variable);
    if (!value) return nullptr;
    std::string dir = std::string(value) + separator + tail;
    char* copy = static_cast<char*>(std::malloc(dir.size() + 1));
    if (copy) std::memcpy(copy, dir.c_str(), dir.size() + 1);
    return copy;
}

char* install_bin_dir(char separator)
{
    const char tail[] = {'b', 'i', 'n', separator, '\0'};
    return env_dir("QN_INST", tail, separator);
}

char* load_lib_dir(char separator)
{
    return env_dir("QNC_LOAD_LIB", "", separator);
}

const char* find_reader_script(const char* program_path)
{
    reader_script_path[0] = '\0';
    if (program_path) {
        std::string path;
        char* folder = install_bin_dir(PATH_SEPARATOR);
        if (!folder) folder = load_lib_dir(PATH_SEPARATOR);
        if (folder) {
            path = folder;
            std::free(folder);
        } else {
            // The running program's own folder: the scripts stand beside the binaries.
            char own[READER_SCRIPT_PATH_SIZE];
            if (os_program_folder(own, sizeof own) == 0) {
                path = std::string(own) + PATH_SEPARATOR;
            } else if (const char* slash = std::strrchr(program_path, PATH_SEPARATOR)) {
                path = std::string(program_path, (size_t)(slash - program_path) + 1);
            } else {
                Generic_Str current = get_current_directory();
                path = current.text() ? current.text() : "";
            }
        }
        if (!path.empty()) path += READER_SCRIPT_NAME;
        if (path.size() < sizeof reader_script_path) std::memcpy(reader_script_path, path.c_str(), path.size() + 1);
    }
    if (!reader_script_path[0]) {
        print_error_msg("Failed to generate QUARRIN exe name from [%s]\n", program_path ? program_path : "NULL");
        error_count++;
    }
    return reader_script_path;
}

// Adds `word` to the vector unless a word equal to it (ignoring case) is there already.
static void add_unless_present(std::vector<std::string>* words, const char* word)
{
    for (const std::string& present : *words)
        if (strcasecmp(present.c_str(), word) == 0) return;
    words->push_back(word);
}

void run_inventor_reader(int argc, char** argv, const char* gco_file_name)
{
    if (!input_file_name) return;
    std::string script = find_reader_script(argc > 0 && argv ? argv[0] : nullptr);
    if (!file_exists(script.c_str())) {
        print_error_msg("%s does not exists\n", script.c_str());
        error_count++;
        return;
    }

    // Each word goes to the reader as one argument, exactly as the user gave it.
    std::vector<std::string> words = {script, input_file_name, gco_file_name ? gco_file_name : ""};
    for (int i = 2; argv && i < argc; i++) {
        if (!argv[i]) continue;
        if (is_translator_output_word(argv[i])) {
            i++;   // the value goes with it
            continue;
        }
        words.push_back(argv[i]);
    }
    words.push_back("append_progress_file");
    words.push_back(progress_file_path);
    words.push_back("quiet");
    if (ignore_migration) add_unless_present(&words, "ignore_migration");
    if (project_file) {
        bool present = false;
        for (const std::string& word : words)
            if (strcasecmp(word.c_str(), "project") == 0) present = true;
        if (!present) {
            words.push_back("project");
            words.push_back(project_file);
        }
    }
    if (!read_properties) add_unless_present(&words, "attr_off");

    std::vector<char*> vector;
    for (std::string& word : words) vector.push_back(&word[0]);
    vector.push_back(nullptr);

    print_info_msg("Start sub-process ... \n");
    for (const std::string& word : words) print_info_msg("\t ARGS : [%s]\n", word.c_str());
    // The reader's error output is discarded: a redirection made before the child starts.
    print_info_msg("\t ARGS : [%s]\n", "2> nul");
    print_info_msg("\t ARGS : [%s]\n", "NULL");

    if (progress_stream) std::fclose(progress_stream);
    progress_stream = nullptr;
    os_child_output output = {nullptr, OS_STDERR_DISCARD};
    int exit_code = run_sub_process(vector.data(), &output);
    if (!progress_stream) _reopen_progress(progress_file_path);

    print_info_msg("quarrin process return [%d]\n", exit_code);
    if (exit_code == 0) {
        print_info_msg("End sub-process - successful... \n");
    } else {
        // The reader met errors in the model (a component it could not read, for one): a read
        // failure of the run, which the result footer and the confirm code report.
        print_error_msg("End sub-process - with errors... \n");
        error_count++;
        main_status++;
    }
}
