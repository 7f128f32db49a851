// The command line of a run and the argument file. The word list the parser reads is the
// argument-file words, then the command words from the third word on, then the words made
// from `tess.config` for options the command line does not name.
#include "driver/command_line.h"

#include "driver/config_words.h"
#include "model/option_words.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


// Turns a run's raw command line into one word list and hands it to parse_option_words.
// process_command_line first looks for a help or echo word, then puts the settings back to their
// defaults, lets add_config_block_words join the configuration words to the command words, and
// puts the words of an argument file in front when one is named. The word lists are freed before
// it returns. Words 0 and 1, the program name and the input file, are not copied into the final
// list.
static const char* const USAGE_LINES[] = {
    "  Usage: \n",
    "  velmoor.cmd <input_file> [options] \n",
    "    where [options] are: \n",
    "       -o <Output Filename>\n",
    "                              - to specify an output filename\n",
    "                                (e.g. C:\\parts\\new_filename)\n",
    "       -config <config file>  - to override the default Config file\n",
    "       -v                     - to invoke Verbose Reporting\n",
    "       project <project file> - to specify an Inventor Project file to allow\n",
    "                                assembly processing\n",
    "       output_units <type>    - To output the file in a specified unit\n",
    "              where <type> can be one of the following:\n",
    "                       mm     - for millimeters\n",
    "                       inches - for inches\n",
    "                       m      - for meters\n",
    "                       feet   - for feet\n",
    "                       yards  - for yards\n",
};

// Only the all-lower and all-upper spellings match, so "Print_Args" counts as an ordinary word; a
// null word gives 0.
static int is_word_pair(const char* word, const char* lower, const char* upper)
{
    return word && (std::strcmp(word, lower) == 0 || std::strcmp(word, upper) == 0);
}

// The settings of every owner back at their defaults, as at the start of a run.
static void reset_run_settings()
{
    reset_command_line_settings();
    set_run_name(&output_name, nullptr);
}

int process_command_line(int argc, char** argv, char* mask_file_name, Zir_ConfigOptions* options)
{
    // This pass runs before anything is changed, so a call that ends in the usage text leaves the
    // settings and mask_file_name as they were.
    int usage_asked = 0, echo = 0;
    for (int i = 1; i < argc; i++) {
        if (!argv[i]) continue;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "-help") == 0) usage_asked = 1;
        if (is_word_pair(argv[i], "print_args", "PRINT_ARGS")) echo = 1;
    }
    if (argc < 2 || usage_asked) {
        if (!usage_asked) print_screen_msg("Insufficient number of arguments\n");
        for (const char* line : USAGE_LINES) std::fputs(line, stdout);
        std::fflush(stdout);
        return 1;
    }

    if (mask_file_name) mask_file_name[0] = '\0';
    // Must precede the parsing below, whose results a later reset would wipe out.
    reset_run_settings();
    if (echo)
        for (int i = 0; i < argc; i++) print_screen_msg("ORIGINAL ARG[%d] = %s\n", i, argv[i] ? argv[i] : "");

    if (options) {
        set_text_setting(&config_file_path, options->file_path);
        set_text_setting(&config_copy_path, options->copy_path);
        options->query_assembly_only();
    }

    // The command words followed by the configuration words.
    int extended_count = 0;
    char** extended = nullptr;
    int failed = 0;
    // The words of the three blocks collect in the same list; a failure is only noted in the loop
    // and dealt with once after it.
    if (options && options->jt_options_found) {
        const char* blocks[] = {"inventoroptions", "jtoptions", "generaloptions"};
        for (const char* block : blocks)
            if (add_config_block_words(options, block, argc, argv, &extended_count, &extended) != 0) failed = 1;
    } else if (add_config_block_words(options, "inventoroptions", argc, argv, &extended_count, &extended) != 0) {
        failed = 1;
    }
    if (failed) {
        print_screen_msg("Memory allocation error\n");
        free_word_list(extended_count, extended);
        return -1;
    }
    if (echo)
        for (int i = argc; i < extended_count; i++) print_screen_msg("ADDED 2 ARG[%d] = %s\n", i, extended[i]);

    // The argument file, when a QN_CFILE word names its location.
    int result = 0;
    int final_count = 0;
    char** final_words = nullptr;
    int cfile_at = -1;
    // Starts behind the input file and stops one short of the end, so that extended[i + 1] exists;
    // the first match counts.
    for (int i = 2; i + 1 < extended_count; i++)
        if (is_word_pair(extended[i], "qn_cfile", "QN_CFILE")) {
            cfile_at = i;
            break;
        }
    if (cfile_at >= 0) {
        char legs[3] = {leg_letters[0], leg_letters[1], '\0'};
        result = read_argument_file(extended[cfile_at + 1], legs, extended_count, &final_count, &final_words);
        if (result != 0) print_screen_msg("Error: processing config file %s\n", extended[cfile_at + 1]);
    }
    // With {prog, in, QN_CFILE, dir, -v}, cfile_at is 2 and only -v is appended behind the
    // argument-file words. Nothing grows the array here, so it must already have room for these
    // words; read_argument_file is given extended_count.
    if (final_count > 0) {
        for (int i = 2; i < extended_count; i++) {
            if (i == cfile_at || i == cfile_at + 1) continue;
            char* word = strdup(extended[i]);
            if (!word) {
                failed = 1;
                break;
            }
            final_words[final_count++] = word;
        }
    } else {
        free_word_list(final_count, final_words);
        final_count = 0;
        // At least one place is requested, because malloc(0) may return null and would then look
        // like lack of memory.
        final_words = static_cast<char**>(std::malloc(sizeof(char*) * (size_t)(extended_count > 2 ? extended_count - 2 : 1)));
        if (!final_words) failed = 1;
        for (int i = 2; !failed && i < extended_count; i++) {
            char* word = strdup(extended[i]);
            if (!word) failed = 1;
            else final_words[final_count++] = word;
        }
    }
    if (failed) {
        print_screen_msg("Memory allocation error\n");
        free_word_list(final_count, final_words);
        free_word_list(extended_count, extended);
        return -1;
    }

    // Both lists are freed right after this call, so the parser must copy any text it keeps.
    parse_option_words(final_count, final_words, mask_file_name);
    free_word_list(final_count, final_words);
    free_word_list(extended_count, extended);
    return result;
}

void copy_token(int index, const int* starts, const int* lengths, const char* text, char* out, size_t out_size)
{
    // The caller keeps the index inside both arrays; only a negative one is caught here. With
    // out_size 4 and a token of 5 characters, 3 are copied and out[3] gets the terminator.
    if (!out || out_size == 0) return;
    out[0] = '\0';
    if (!starts || !lengths || !text || index < 0 || lengths[index] <= 0) return;
    size_t length = (size_t)lengths[index];
    if (length >= out_size) length = out_size - 1;
    std::memcpy(out, text + starts[index], length);
    out[length] = '\0';
}
