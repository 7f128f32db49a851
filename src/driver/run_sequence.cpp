// The translator's run: the fixed order of one translation from the toolkit's start to its
// end. Every way out of a run goes through `end_run`, which writes the confirm line (when
// `confirm` asks for one), ends and closes the progress file and shuts the JT toolkit down.
#include "driver/run_sequence.h"

#include "driver/child_translations.h"
#include "driver/command_line.h"
#include "driver/config_file.h"
#include "driver/reader_launch.h"
#include "driver/solid_summary.h"
#include "gcofile/gco_file.h"
#include "jtout/structure/entity_materials.h"
#include "jtout/structure/jt_export_driver.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/part_script.h"
#include "model/attributes.h"
#include "model/file_utils.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/option_words.h"
#include "model/options_report.h"
#include "model/progress_file.h"
#include "model/run_results.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/psk_jt/psk_jt_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const int JT_ENVIRONMENT_OPTION = 28;
static const int DESIGN_TITLE_KEY = 33300003;
static const char SOURCE_SYSTEM_CODE = 'w';

static jt_exporter_opener exporter_opener = open_jt_exporter;

void set_jt_exporter_opener(jt_exporter_opener opener)
{
    exporter_opener = opener ? opener : open_jt_exporter;
}

// The converter of referenced part files runs the translation on a GCO file that already
// exists: no reader is started and the file is the caller's, never deleted.
static int gco_input_run = 0;

// One confirm line per run, whichever path ends it.
static int confirm_line_written = 0;

static void write_run_confirm_line()
{
    if (confirm_line_written || confirm <= 0) return;
    write_confirm_file(confirm);
    confirm_line_written = 1;
}

static void start_jt_toolkit()
{
    // The exporter meshes the parts' exact B-rep and kernel bodies through the kernel stand-in.
    psk_jt_install_hooks(nullptr);
    JtkEntityFactory::init(1, 0, nullptr);
    JtkEntityFactory::init(0, 0, nullptr);
    JtkEnvironment::setOption(JT_ENVIRONMENT_OPTION, 1);
}

// The end of every run: confirm line, progress file ended and closed, toolkit shut down.
static int end_run(int exit_code)
{
    write_run_confirm_line();
    wait_for_child_translations(0);
    free_child_pool();
    if (progress_stream) {
        end_progress_xml();
        std::fclose(progress_stream);
        progress_stream = nullptr;
    }
    // The run's JT materials go before the toolkit.
    clear_material_table();
    JtkEntityFactory::fini();
    set_run_name(&input_file_name, nullptr);
    set_run_name(&output_name, nullptr);
    set_run_name(&source_file_name, nullptr);
    return exit_code;
}

void delete_and_free_path(char** path)
{
    if (!path || !*path) return;
    std::remove(*path);
    std::free(*path);
    *path = nullptr;
}

// The input's file name without its directory, as the default output name.
static const char* file_name_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The design's title from the Inventor release, on entry 0 of the block.
static void add_design_title(gco_block* block)
{
    gco_data& first = block->items[0];
    if (!first.header || first.header->type != GCO_DESIGN) return;
    std::string title;
    if (const char* release = std::getenv(INVENTOR_VERSION_VARIABLE)) {
        title = std::string("Inventor ") + release + " to JT";
    } else {
        print_screen_msg("%s", INVENTOR_VERSION_MISSING_TEXT);
        title = "Inventor ???? to JT";
    }
    add_text_attribute(block->items, 0, DESIGN_TITLE_KEY, "TITLE", title.c_str());
}

void translate_input_file(int argc, char** argv, JtkConfig* config, JtkCADExporter* exporter, int* status)
{
    std::string gco_name = std::string(output_name ? output_name : "") + ".rzf";
    set_run_name(&source_file_name, input_file_name);

    if (gco_input_run)
        gco_name = input_file_name ? input_file_name : "";
    else
        run_inventor_reader(argc, argv, gco_name.c_str());
    if (!file_exists(gco_name.c_str())) {
        print_error_msg("Inventor read failed \n");
        main_status++;
        write_run_confirm_line();
        return;
    }

    readents_on = 0;
    gco_block block = {nullptr, 0, 0, SOURCE_SYSTEM_CODE};
    int read_result = read_gco_file(gco_name.c_str(), &block);
    if (!output_rzf && !gco_input_run) {
        char* path = static_cast<char*>(std::malloc(gco_name.size() + 1));
        if (path) std::memcpy(path, gco_name.c_str(), gco_name.size() + 1);
        delete_and_free_path(&path);
    }

    if (read_result < 0) {
        // A model that could not be read whole is not written as if it were complete. A GCO file
        // given on the command line has no reader whose errors reached the console: say it there.
        if (gco_input_run)
            print_screen_msg("ERROR : Failed to read GCO file (%s) - No JT file created\n", gco_name.c_str());
        print_error_msg("Inventor read failed \n");
        main_status++;
    } else if (block.count <= 0) {
        // A file that holds no entity (its header promises none): nothing to write, said so.
        print_screen_msg("ERROR : No entities in GCO file (%s) - No JT file created\n", gco_name.c_str());
        print_error_msg("ERROR : No entities in GCO file (%s) - No JT file created\n", gco_name.c_str());
        main_status = -997;
    } else {
        add_design_title(&block);
        assembly_only = 0;
        begin_write_leg_xml("JT", "");
        put_gco_block_dmtk(&block, output_name, config, exporter, status, nullptr);
        end_write_leg_xml();
    }
    free_gco_block(&block);
    write_run_confirm_line();
}

void complete_translation(PutPartScript* script)
{
    int marker = exporter_failure_marker(error_count);
    complete_part_script(script);
    restore_exporter_failure_marker(marker);
}

static int run_translator(int argc, char** argv);

static void run_referenced_gco_files(gco_block* block, const char* output_path)
{
    translate_referenced_gco_files(block, output_path);
}

int velmoor_main(int argc, char** argv)
{
    gco_input_run = 0;
    return run_translator(argc, argv);
}

int rzf_jt_main(int argc, char** argv)
{
    gco_input_run = 1;
    int exit_code = run_translator(argc, argv);
    gco_input_run = 0;
    return exit_code;
}

// The run sequence shared by the translator and the converter.
static int run_translator(int argc, char** argv)
{
    confirm_line_written = 0;
    start_jt_toolkit();
    jt_export_hooks hooks = {run_referenced_gco_files, print_solid_processing_summary};
    set_jt_export_hooks(&hooks);
    // The "MetadataKey" values of the configuration file's "Filter" block keep those
    // attributes out of the JT properties.
    set_property_config_reader(read_config_block_values);

    Generic_Str config_path;
    Zir_ConfigFile config_file(argc, argv, "tess.config", &config_path);
    Zir_ConfigOptions options(config_path.is_empty() ? nullptr : config_path.text(), CONFIG_CAD_SYSTEM_INVENTOR);

    std::strcpy(data_source, "INVENTOR");
    char mask_file_name[MASK_FILE_NAME_SIZE] = "";
    set_program_identity();

    if (process_command_line(argc, argv, mask_file_name, &options) != 0) {
        if (main_status == 0) main_status = 1;
        return end_run(RUN_EXIT_OK);
    }
    if (open_progress_file() != 0) {
        main_status++;
        return end_run(RUN_EXIT_OK);
    }

    set_run_name(&input_file_name, argv[1]);
    if (!output_name) set_run_name(&output_name, file_name_of(argv[1]));
    print_run_header(program_version);

    const char* config_failure = nullptr;
    if (!options.is_valid())
        config_failure = "ERROR : Translator Terminated. No Valid Config File Found\n";
    else if (!options.options_valid)
        config_failure = "ERROR : Translator Terminated Due To Invalid Config Options\n";
    if (config_failure) {
        config_file.print(progress_stream);
        options.print(progress_stream);
        print_screen_msg("%s", config_failure);
        if (progress_stream) std::fputs(config_failure, progress_stream);
        main_status++;
        return end_run(RUN_EXIT_OK);
    }
    options.log_stream = progress_stream;
    options.report();
    config_file.print(progress_stream);
    options.print(progress_stream);

    post_process_options(mask_file_name);
    if (std::getenv("QNC_DEBUG")) {
        quiet = 0;
        verbose = 1;
    }

    JtkConfig* config = nullptr;
    JtkCADExporter* exporter = nullptr;
    int saved_assembly_only = assembly_only;
    assembly_only = 0;
    exporter_opener(&config, &exporter, program_version);
    assembly_only = saved_assembly_only;
    if (!config || !exporter) {
        print_error_msg("Failed to open a DMTK Exporter\n");
        print_screen_msg("Failed to open a DMTK Exporter\n");
        error_count++;
        return end_run(RUN_EXIT_NO_EXPORTER);
    }

    print_options_report(mask_file_name);

    PutPartScript* script = PutPartScript::instance(1);
    int status = 0;
    if (script) script->initialise(argc, argv, config_path.text(), SOURCE_SYSTEM_CODE);
    if (!script || script->getStatus() == PART_SCRIPT_ABORT) {
        print_error_msg("ERROR : VELMOOR process aborted, check args ...\n");
        error_count++;
    } else {
        translate_input_file(argc, argv, config, exporter, &status);
    }
    complete_translation(script);
    return end_run(RUN_EXIT_OK);
}
