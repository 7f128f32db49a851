// Fuzz cases over the configuration reader and the option-word parser. Console output of
// the code under test is expected; the cases only look for crashes and leaks.
#include "fuzz_cases.h"

#include "driver/command_line.h"
#include "driver/config_file.h"
#include "driver/config_words.h"
#include "model/option_words.h"
#include "model/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

static std::vector<std::string> split_words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        if (ch == '\n' || ch == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

static std::vector<char*> word_pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(&word[0]);
    pointers.push_back(nullptr);
    return pointers;
}

int fuzz_config_reader_case(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string config_text = input.substr(0, split);
    std::string command = split == std::string::npos ? std::string() : input.substr(split + 1);

    char path[64];
    std::snprintf(path, sizeof path, "/tmp/qn_fuzz_tess_%d.config", (int)getpid());
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    std::fwrite(config_text.data(), 1, config_text.size(), file);
    std::fclose(file);

    std::vector<std::string> words = {"velmoor", "part.ipt"};
    for (const std::string& word : split_words(command))
        if (word.compare(0, 8, "qn_cfile") != 0 && word.compare(0, 8, "QN_CFILE") != 0) words.push_back(word);
    std::vector<char*> argv = word_pointers(words);
    {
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
    std::remove(path);
    reset_option_settings();
    return 0;
}

int fuzz_option_words_case(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words = split_words(input);
    std::vector<char*> pointers = word_pointers(words);
    char mask_file_name[MASK_FILE_NAME_SIZE] = "";
    parse_option_words((int)words.size(), pointers.data(), mask_file_name);
    static int flags[LAYER_MASK_SIZE];
    for (const std::string& word : words) {
        parse_number_ranges(word.c_str(), LAYER_MASK_SIZE, flags);
        process_layers_setting(flags, LAYER_MASK_SIZE, word.c_str());
        std::vector<std::string> tokens = tokenise_config_line(word.c_str());
        std::free(expand_env_references(word.c_str()));
    }
    reset_option_settings();
    return 0;
}
