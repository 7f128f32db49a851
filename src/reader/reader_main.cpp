// The reader's frame: identity, command line, progress file, header, options report, the
// read-and-write driver, the confirm lines and the exit code.
#include "reader/reader_main.h"

#include "facets/face_facets.h"
#include "gcofile/gco_file.h"
#include "model/file_path_split.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/option_words.h"
#include "model/progress_file.h"
#include "model/run_header.h"
#include "model/run_results.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/apprentice/com_runtime.h"
#include "prim/pipe_brep.h"
#include "reader/read_sequence.h"
#include "reader/reader_listing.h"
#include "reader/reader_options.h"
#include "reader/reader_options_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char* const reader_program_name = "Inventor id";
const char* const reader_program_version = "27.1.001";

// Status values of a failed run, and their confirm codes.
static const int STATUS_COMMAND_LINE = -998;
static const int STATUS_FAILED_RUN = -997;
static const int CONFIRM_COMMAND_LINE = 13;
static const int CONFIRM_FAILED_RUN = 14;

// Longest output name a confirm line carries.
static const size_t CONFIRM_NAME_MAX = 1000;

// The process error mode without the fault dialog box.
static const int SEM_NOGPFAULTERRORBOX = 2;

static const char* const EXCEPTION_TRAPPED_SCREEN = "\nError: Exception error trapped in Inventor API \n";
static const char* const EXCEPTION_TRAPPED_ERROR = "\nError: Exception error trapped in Inventor API \n\n";

void set_reader_identity()
{
    std::snprintf(system_label, SYSTEM_LABEL_SIZE, "%s", reader_program_name);
    leg_letters[0] = 'w';
    leg_letters[1] = 'a';
    get_progress_file_path();
}

void print_reader_header(char** argv, const char* version)
{
    const char* inventor_version = std::getenv("INVENTOR_VERSION");
    std::string version_text;
    if (inventor_version) {
        version_text = std::string(" ") + inventor_version;
    } else {
        print_screen_msg("Environment 'INVENTOR_VERSION' : should be set to one of 2015, 2016, 2017, 2018 or 2019\n");
        version_text = "R?";
    }
    const char* labels[] = {"Inventor File", "GCO File"};
    const char* values[] = {argv[1], argv[2]};
    print_header_box("Inventor", version_text.c_str(), "GCO", "", version, 2, labels, values);
}

int set_popup_mode()
{
    // No fault dialogs exist here; the mode is recorded as the run asks for it.
    int mode = SEM_NOGPFAULTERRORBOX;
    print_info_msg("Windows Popup Mode now set to %d\n", mode);
    return mode;
}

// The base path of drawing-sheet files: the GCO file's folder and base name.
static std::string drawing_base_from(const char* gco_path)
{
    if (drawing_base_path) return drawing_base_path;
    std::string copy = gco_path ? gco_path : "";
    std::vector<char> buffer(copy.begin(), copy.end());
    buffer.push_back('\0');
    char* directory = nullptr;
    char* base_name = nullptr;
    split_file_path(buffer.data(), &directory, &base_name, nullptr);
    std::string base = base_name ? base_name : "";
    return directory ? std::string(directory) + "/" + base : "./" + base;
}

int read_and_write_gco(const char* version)
{
    int result = -1;
    gco_block block = {nullptr, 0, 0, 0};
    std::string base_path = drawing_base_from(reader_gco_path);

    try {
        result = RD_read_INVENTOR(reader_document_path, &block, base_path.c_str(), 1);
    } catch (...) {
        end_read_leg_xml();
        std::printf("Exception caught ...\n");
        std::fflush(stdout);
        free_gco_block(&block);
        return -1;
    }
    if (result != 0) {
        print_screen_msg("%s", EXCEPTION_TRAPPED_SCREEN);
        print_error_msg("%s", EXCEPTION_TRAPPED_ERROR);
    }
    end_read_leg_xml();
    // The writer's result lines and the confirm code read the run status of the model.
    main_status = reader_status;

    int write_count = block.count;
    if (write_count > 0 && !omit_ent_list) write_count = list_reader_entities(&block);
    if (write_count <= 0) {
        // Nothing live to hand over: no file rather than an empty one.
        print_error_msg("No entities read - No Rzf file created\n");
    } else {
        if (!quiet) begin_write_leg_xml("GCO", version);
        put_gco_file(reader_gco_path, gco_text_mode, block.items, write_count);
        if (!quiet) end_write_leg_xml();
    }
    free_gco_block(&block);

    if (confirm >= 1) write_confirm_file(confirm);
    return result;
}

int write_reader_confirm_line(const char* output_name)
{
    if (confirm <= 0) return 0;
    FILE* stream = open_confirm_file(confirm);
    if (!stream) return -1;
    int code = 0;
    if (reader_status == STATUS_COMMAND_LINE) code = CONFIRM_COMMAND_LINE;
    else if (reader_status == STATUS_FAILED_RUN) code = CONFIRM_FAILED_RUN;
    else if (reader_status != 0) code = CONFIRM_READ_ERRORS;
    if (error_count != 0) code = CONFIRM_WRITE_ERRORS_ADD;

    if (!output_name) output_name = "";
    std::string line = std::to_string(code);
    if (std::strlen(output_name) <= CONFIRM_NAME_MAX) {
        line += std::string(",") + output_name;
    } else {
        std::printf("QN Confirm file name too long !\n");
        std::fflush(stdout);
    }
    write_confirm_line(stream, line.c_str());
    close_text_file(stream);
    return 0;
}

void finish_confirm(int argc, char** argv, int result)
{
    if (confirm == 0) {
        for (int i = 0; i + 1 < argc; i++) {
            if (argv[i] && argv[i + 1] && std::strcmp(argv[i], "confirm") == 0) {
                confirm = std::atoi(argv[i + 1]);
                break;
            }
        }
    }
    const char* output = argc > 2 && argv[2] ? argv[2] : "";
    if (confirm == 0) return;
    if (reader_status == 0 && result != 0) reader_status = STATUS_FAILED_RUN;
    write_reader_confirm_line(output);
}

// Owned texts of the run, released before the program returns.
static void release_run_texts()
{
    reset_option_settings();
    set_text_setting(&drawing_base_path, nullptr);
    set_text_setting(&append_progress_value, nullptr);
    set_run_name(&reader_document_path, nullptr);
    set_run_name(&reader_gco_path, nullptr);
}

int reader_main(int argc, char** argv)
{
    const char* version = reader_program_version;
    char mask_file_name[MASK_FILE_NAME_SIZE] = "";
    set_reader_identity();
    // The GCO file's facet section is filled by the facet generator, which builds pipe
    // primitives through the primitive library's pipe builder.
    install_gco_facet_generator();
    set_ogl_pipe_brep_builder(create_ppipe_brep);
    int command_line_result = read_reader_command_line(argc, argv, mask_file_name);
    int progress_result = open_progress_file();

    int result;
    if (command_line_result != 0 || progress_result != 0) {
        result = READER_EXIT_COMMAND_LINE;
        reader_status = STATUS_COMMAND_LINE;
    } else {
        if (!quiet && !progress_append_mode) print_reader_header(argv, version);
        apply_mask_file(mask_file_name);
        print_reader_options(mask_file_name);
        begin_read_leg_xml("Inventor", version);
        if (!progress_xml_mode) print_info_msg("\nInventor read version: %s\n", version);
        result = read_and_write_gco(version);
        set_popup_mode();
        // A GCO file that could not be written completely fails the run as a read error does.
        if (reader_status != 0 || error_count != 0) result = READER_EXIT_ERRORS;
    }

    if (progress_stream) {
        print_info_msg("Inventor->RZF returning completion code %d\n", result);
        if (!progress_append_mode) end_progress_xml();
        std::fclose(progress_stream);
        progress_stream = nullptr;
    }
    finish_confirm(argc, argv, result);
    CoUninitialize();
    release_run_texts();
    return result;
}
