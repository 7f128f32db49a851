// The reader's command line. The option vocabulary shared with the translator and the
// message levels are parsed by the model's word groups; the reader adds the words only it
// acts on (`drw_path`, `append_progress`, `omit_ent_list`) and the output options that
// steer the GCO file writer.
#include "reader/reader_options.h"

#include "gcofile/gco_file.h"
#include "model/argument_file.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/option_words.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "reader/reader_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int omit_ent_list = 0;
int gco_text_mode = 0;
char* drawing_base_path = nullptr;
char* append_progress_value = nullptr;
char* reader_document_path = nullptr;
char* reader_gco_path = nullptr;

// Facet tolerance that leaves the writer's own default (0.1 per unit) in force.
static const double FACET_TOL_WRITER_DEFAULT = -1.0;

void reset_reader_settings()
{
    reset_command_line_settings();
    reader_status = 0;
    // The reader talks by default; the translator passes `quiet` when it starts it.
    quiet = 0;
    omit_ent_list = 0;
    gco_text_mode = 0;
    set_text_setting(&drawing_base_path, nullptr);
    set_text_setting(&append_progress_value, nullptr);
    gco_units_code = 0;
    gco_facet_output = 0;
    facet_tol = FACET_TOL_WRITER_DEFAULT;
}

// ---- environment switches ----------------------------------------------------------------

struct Level_Switch_Variable {
    const char* name;
    int* setting;
};

// The ON / OFF variables, in the order they are read.
static const Level_Switch_Variable level_switch_variables[] = {
    {"QN_PROGRESS_MESSAGE_HEADER", &header_on},
    {"QN_PROGRESS_MESSAGE_FOOTER", &footer_on},
    {"QN_PROGRESS_MESSAGE_LIST_ENTS", &listents_on},
    {"QN_PROGRESS_MESSAGE_READ_ENTS", &readents_on},
    {"QN_PROGRESS_MESSAGE_WRITE_ENTS", &writeents_on},
    {"QN_PROGRESS_MESSAGE_ERRORS", &errors_on},
    {"QN_PROGRESS_MESSAGE_WARNINGS", &warnings_on},
    {"QN_PROGRESS_MESSAGE_INFO", &info_on},
    {"QN_PROGRESS_MESSAGE_DEBUG", &debug_on},
    {"QN_SCREEN_PRINT", &screenprint_on},
    {"QN_PROGRESS_OPTIONS", &options_on},
    {"QN_PROGRESS_CLASSIFY", &progress_classify_mode},
    {"QN_PROGRESS_XML", &progress_xml_mode},
};

// The value of a switch variable, or null when it is unset or holds one character or less.
static const char* switch_value(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::strlen(value) > 1 ? value : nullptr;
}

static void apply_environment_switches()
{
    const char* progress = switch_value("QN_PROGRESS");
    if (progress && std::strcmp(progress, "NONE") == 0) {
        header_on = footer_on = listents_on = errors_on = warnings_on = info_on = debug_on = 0;
        readents_on = writeents_on = options_on = 0;
    } else if (progress && std::strcmp(progress, "FULL") == 0) {
        header_on = footer_on = listents_on = errors_on = warnings_on = info_on = 1;
        readents_on = writeents_on = options_on = 1;
    } else if (progress && std::strcmp(progress, "SUMMARY") == 0) {
        header_on = footer_on = listents_on = errors_on = options_on = 1;
        warnings_on = info_on = debug_on = readents_on = writeents_on = 0;
    }
    for (const Level_Switch_Variable& v : level_switch_variables) {
        const char* value = switch_value(v.name);
        if (!value) continue;
        if (std::strcmp(value, "ON") == 0) *v.setting = 1;
        else if (std::strcmp(value, "OFF") == 0) *v.setting = 0;
    }
}

// ---- the reader's own words ------------------------------------------------------------

static int is_pair(const char* word, const char* lower, const char* upper)
{
    return std::strcmp(word, lower) == 0 || (upper && std::strcmp(word, upper) == 0);
}

// Words of the reader table that the shared group only records: each value is stored
// without moving the cursor, so the value word is looked at again as an option.
static int parse_reader_only_word(Word_Cursor* c)
{
    const char* word = c->words[c->at];
    const char* value = c->at + 1 < c->count ? c->words[c->at + 1] : nullptr;
    if (std::strcmp(word, "append_progress") == 0) {
        if (value) set_text_setting(&append_progress_value, value);
    } else if (std::strcmp(word, "drw_path") == 0) {
        if (value) set_text_setting(&drawing_base_path, value);
    } else if (std::strcmp(word, "omit_ent_list") == 0) {
        omit_ent_list = 1;
    } else {
        return 0;
    }
    return 1;
}

// Output options: the form of the GCO file, its facet section and a forced unit.
static int parse_output_word(Word_Cursor* c)
{
    const char* word = c->words[c->at];
    if (is_pair(word, "ascii", "ASCII")) {
        gco_text_mode = 1;
    } else if (is_pair(word, "binary", "BINARY")) {
        gco_text_mode = 0;
    } else if (is_pair(word, "plk_prep", "PLK_PREP") || is_pair(word, "rzf_prep", "RZF_prep")) {
        gco_facet_output = 1;
        facet_tol = FACET_TOL_WRITER_DEFAULT;
        if (c->at + 1 < c->count) {
            double tolerance = std::atof(c->words[c->at + 1]);
            if (tolerance > 0.0) {
                facet_tol = tolerance;
                c->at++;
            }
        }
    } else if (is_pair(word, "force_units_mm", "FORCE_UNITS_MM")) {
        gco_units_code = 1;
    } else if (is_pair(word, "force_units_inch", "FORCE_UNITS_INCH")) {
        gco_units_code = 2;
    } else if (is_pair(word, "force_units_m", "FORCE_UNITS_M")) {
        gco_units_code = 3;
    } else {
        return 0;
    }
    return 1;
}

int parse_reader_options(int word_count, char** words, char* mask_file_name)
{
    Word_Cursor cursor = {word_count, words, 0, mask_file_name};
    while (words && cursor.at < cursor.count) {
        if (!words[cursor.at]) {
            cursor.at++;
            continue;
        }
        // A value taken by a shared option moves the cursor; the word now under it is
        // tried against the remaining tables.
        parse_shared_option_word(&cursor);
        if (cursor.at < cursor.count && !parse_message_level_word(&cursor) && !parse_reader_only_word(&cursor) &&
            !parse_reader_option_word(&cursor))
            parse_output_word(&cursor);
        cursor.at++;
    }
    return 0;
}

// ---- the command line --------------------------------------------------------------------

static int is_argument_file_word(const char* word)
{
    return word && (std::strcmp(word, "QN_CFILE") == 0 || std::strcmp(word, "qn_cfile") == 0);
}

int read_reader_command_line(int argc, char** argv, char* mask_file_name)
{
    if (mask_file_name) mask_file_name[0] = '\0';
    reset_reader_settings();
    apply_environment_switches();

    if (argc < 3 || !argv[1] || !argv[2]) {
        print_screen_msg("Insufficient number of agruments\n");
        print_screen_msg("  quarrin inventor_file gco_file <options>\n");
        return 1;
    }
    if (set_run_name(&reader_document_path, argv[1]) != 0 || set_run_name(&reader_gco_path, argv[2]) != 0) {
        print_screen_msg("Memory allocation error\n");
        return -1;
    }

    int result = 0;
    int skip_at = -1;   // the argument-file word followed by its location
    int file_count = 0;
    char** file_words = nullptr;
    for (int i = 3; i < argc; i++) {
        if (!is_argument_file_word(argv[i])) continue;
        if (i + 1 < argc) {
            skip_at = i;
            char legs[3] = {leg_letters[0], leg_letters[1], '\0'};
            result = read_argument_file(argv[i + 1], legs, argc, &file_count, &file_words);
            if (result != 0) print_screen_msg("Error: processing config file %s\n", argv[i + 1]);
        }
        break;
    }

    // The file's words come first, so the command line wins.
    int room = file_count + (argc > 3 ? argc - 3 : 0);
    char** words = static_cast<char**>(std::calloc((size_t)room + 1, sizeof(char*)));
    if (!words) {
        free_word_list(file_count, file_words);
        print_screen_msg("Memory allocation error\n");
        return -1;
    }
    int count = 0;
    for (int k = 0; k < file_count; k++) words[count++] = file_words[k];
    for (int i = 3; i < argc; i++) {
        // The argument-file word and its location leave the list only when the file gave words.
        if (file_count > 0 && (i == skip_at || i == skip_at + 1)) continue;
        words[count++] = argv[i];
    }
    parse_reader_options(count, words, mask_file_name);
    // The shared option groups record a missing value in the run status of the model.
    if (main_status != 0) reader_status = main_status;
    std::free(words);
    free_word_list(file_count, file_words);
    return result;
}
