// Fuzz cases over the configuration reader and the option-word parser. Console output of
// the code under test is expected; the cases only look for crashes and leaks.
#include "fuzz_cases.h"

#include "driver/command_line.h"
#include "driver/config_file.h"
#include "driver/config_words.h"
#include "model/cad_property_map.h"
#include "model/option_words.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Cuts one fuzz input into parts at NUL bytes, and some parts into words at line ends, then drives
// the configuration reader, the CAD property lookup or the option-word parser with them. Parts
// that must be files are written under names holding the process id, so parallel workers do not
// collide. The code under test keeps settings and mappings between calls, so the cases reset that
// state to keep one input from affecting the next.
static std::vector<std::string> split_words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        // An empty line still gives an empty word, so "a\n\nb" becomes "a", "", "b".
        if (ch == '\n' || ch == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    // Text after the last separator counts as a word, but a final separator adds no empty one.
    if (!word.empty()) words.push_back(word);
    return words;
}

// Builds an argv-style array, closed by a null pointer, that points into the strings themselves.
// The words must outlive it and must not be added to or resized while it is in use.
static std::vector<char*> word_pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(&word[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// The part of `input` from `from` to the next NUL byte (or the end); `from` moves past it.
static std::string next_part(const std::string& input, size_t* from)
{
    // Once `from` is npos it stays there, so further calls keep giving empty parts.
    if (*from >= input.size()) {
        *from = std::string::npos;
        return std::string();
    }
    // For "a" followed by a NUL, the NUL is at 1 and `from` becomes 2, not npos. The next part
    // then counts as present, though empty; without that NUL it counts as absent.
    size_t end = input.find('\0', *from);
    std::string part = input.substr(*from, end == std::string::npos ? std::string::npos : end - *from);
    *from = end == std::string::npos ? std::string::npos : end + 1;
    return part;
}

static void write_text(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

int fuzz_config_reader_case(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    std::string config_text = next_part(input, &from);
    std::string command = next_part(input, &from);
    // Tested before the part is taken, since next_part moves `from` on. This tells an empty
    // argument file, which is written, from one that was not given.
    const bool has_argument_file = from != std::string::npos;
    std::string argument_text = next_part(input, &from);
    const bool has_mask_file = from != std::string::npos;
    std::string mask_text = next_part(input, &from);

    // The argument and mask files of the case, in a scratch folder of their own.
    char folder[64];
    std::snprintf(folder, sizeof folder, "/tmp/qn_fuzz_words_%d", (int)getpid());
    mkdir(folder, 0700);
    const std::string argument_path = std::string(folder) + "/qn_cfile." + std::string(leg_letters, 2);
    const std::string mask_path = std::string(folder) + "/mask.txt";
    if (has_argument_file) write_text(argument_path, argument_text);
    if (has_mask_file) write_text(mask_path, mask_text);

    char path[64];
    std::snprintf(path, sizeof path, "/tmp/qn_fuzz_tess_%d.config", (int)getpid());
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    std::fwrite(config_text.data(), 1, config_text.size(), file);
    std::fclose(file);

    std::vector<std::string> words = {"velmoor", "part.ipt"};
    // Words from the input starting with the argument-file keyword are dropped, so the only
    // argument file named is the one in the scratch folder, added below.
    for (const std::string& word : split_words(command))
        if (word.compare(0, 8, "qn_cfile") != 0 && word.compare(0, 8, "QN_CFILE") != 0) words.push_back(word);
    if (has_argument_file) {
        words.push_back("QN_CFILE");
        words.push_back(folder);
    }
    // Taken only after the last push_back, which could move the strings and leave the pointers
    // dangling.
    std::vector<char*> argv = word_pointers(words);
    {
        // The inner scope ends the options object before the scratch files are deleted and the
        // settings reset.
        Zir_ConfigOptions options(path, CONFIG_CAD_SYSTEM_INVENTOR);
        if (options.is_valid()) {
            options.report();
            char mask_file_name[MASK_FILE_NAME_SIZE];
            process_command_line((int)words.size(), argv.data(), mask_file_name, &options);
        }
        options.print(nullptr);
    }
    Generic_Str_List values;
    read_config_block_values(path, "JtOptions", "BrepType", &values);
    if (has_mask_file) post_process_options(mask_path.c_str());
    // The files go before the folder because rmdir removes only an empty one. Removing a file that
    // was not written just fails, and the result is ignored.
    std::remove(path);
    std::remove(argument_path.c_str());
    std::remove(mask_path.c_str());
    rmdir(folder);
    reset_option_settings();
    return 0;
}

int fuzz_cad_property_map_case(const uint8_t* data, size_t size)
{
    // The mapping file is the input up to its first NUL byte; the names looked up follow, one
    // a line (a few fixed names when none are given).
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    std::string map_text = next_part(input, &from);
    std::vector<std::string> names = split_words(next_part(input, &from));
    // Used only when the part is absent or empty; a lone line feed already gives one empty name.
    if (names.empty()) names = {"Mass", "Size, nominal", "NULL", ""};
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/qn_fuzz_cad_map_%d.txt", (int)getpid());
    write_text(path, map_text);
    // Drops the mapping left by an earlier input, so the first round works from this input's file.
    reset_cad_property_mapping();
    for (int round = 0; round < 2; ++round)
        for (const std::string& name : names) {
            const char *target = nullptr, *value = nullptr, *type = nullptr, *units = nullptr;
            int code = 0;
            read_cad_property_mapping(path, name.c_str(), &target, &code, &value, &type, &units);
        }
    reset_cad_property_mapping();
    std::remove(path);
    return 0;
}

int fuzz_option_words_case(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words = split_words(input);
    std::vector<char*> pointers = word_pointers(words);
    char mask_file_name[MASK_FILE_NAME_SIZE] = "";
    parse_option_words((int)words.size(), pointers.data(), mask_file_name);
    // Static storage, so the array is zeroed once per process, not once per input.
    static int flags[LAYER_MASK_SIZE];
    for (const std::string& word : words) {
        parse_number_ranges(word.c_str(), LAYER_MASK_SIZE, flags);
        process_layers_setting(flags, LAYER_MASK_SIZE, word.c_str());
        std::vector<std::string> tokens = tokenise_config_line(word.c_str());
        // The expanded text is a heap string owned by the caller, so it is freed at once.
        std::free(expand_env_references(word.c_str()));
    }
    reset_option_settings();
    return 0;
}
