// Child translations: the walk over the referenced part files of a block, the start of one
// converter run per part and the pool that keeps at most `max_processes` of them running.
#include "driver/child_translations.h"

#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_file_names.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/name_sanitize.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/file_path_split.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/sub_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const char* const CONVERTER_SCRIPT_NAME = "rzf_jt.cmd";
static const int REFERENCED_GCO_FILE_KEY = 21003;   // path of a part's own GCO file, on its detail

// The pool lives for the whole process once the first child is submitted.
struct child_pool {
    int capacity;
    int running;
    child_process_info* processes;   // `running` entries, packed
    char** jt_files;                 // owned, in the same order
};

static child_pool* the_pool = nullptr;

int child_pool_capacity() { return the_pool ? the_pool->capacity : 0; }
int child_pool_running() { return the_pool ? the_pool->running : 0; }

int free_child_pool()
{
    if (!the_pool) return 0;
    if (the_pool->running > 0) return -1;
    std::free(the_pool->processes);
    std::free(the_pool->jt_files);
    delete the_pool;
    the_pool = nullptr;
    return 0;
}

// Makes the pool with `max_processes` places; a limit below 1 would never free a place,
// so one place is used then.
static child_pool* get_child_pool()
{
    if (the_pool) return the_pool;
    int capacity = max_processes;
    if (capacity < 1) {
        print_warn_msg("WARN : max_processes %d is below 1 - 1 child translation at a time is used\n", capacity);
        print_screen_msg("WARNING : max_processes %d is below 1 - 1 child translation at a time is used\n", capacity);
        capacity = 1;
    }
    child_pool* pool = new child_pool{capacity, 0, nullptr, nullptr};
    pool->processes = static_cast<child_process_info*>(std::calloc((size_t)capacity, sizeof(child_process_info)));
    pool->jt_files = static_cast<char**>(std::calloc((size_t)capacity, sizeof(char*)));
    if (!pool->processes || !pool->jt_files) {
        std::free(pool->processes);
        std::free(pool->jt_files);
        delete pool;
        return nullptr;
    }
    the_pool = pool;
    return the_pool;
}

static char* copy_text(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int is_duplicate_part_file(const Generic_Str_Block_List* names_used, const char* file_name)
{
    if (!names_used || !file_name || !unique_parts_check) return 0;
    for (int i = 0; i < names_used->count(); i++) {
        const char* name = names_used->get(i);
        if (name && std::strcmp(name, file_name) == 0) return 1;
    }
    return 0;
}

int launch_async_process(child_process_info* info, char** argv, const os_child_output* output)
{
    if (info) info->process_id = 0;
    char** vector = make_spawn_vector(argv);
    int pid = 0;
    int error = vector ? os_spawn_process(vector, output, 1, &pid) : ENOMEM;
    std::free(vector);
    if (error == 0) {
        if (info) info->process_id = pid;
        print_debug_msg("INFO : Asynchronous process launched OK\n");
    } else {
        print_error_msg("ERROR: %d invoking CreateProcess\n", error);
    }
    return error;
}

int wait_for_child_translations(int limit)
{
    child_pool* pool = the_pool;
    if (!pool) return 0;
    while (pool->running > limit) {
        int i = 0;
        while (i < pool->running) {
            int exit_code = 0;
            int state = os_poll_process(pool->processes[i].process_id, &exit_code);
            if (state == 1) {
                i++;
                continue;
            }
            // A child that is gone without a code (reaped elsewhere) counts as failed.
            if (state < 0) exit_code = -1;
            const char* jt_file = pool->jt_files[i];
            print_info_msg("Process id %d has completed with Exit Code %d\n", pool->processes[i].process_id,
                           exit_code);
            if (file_exists(jt_file))
                print_screen_msg("  Translation has completed with Exit Code %d - JT File \"%s\"\n", exit_code,
                                 jt_file);
            else
                print_screen_msg("  ERROR Translation has completed with Exit Code %d - JT File \"%s\" not created\n",
                                 exit_code, jt_file);
            std::free(pool->jt_files[i]);
            for (int j = i + 1; j < pool->running; j++) {
                pool->processes[j - 1] = pool->processes[j];
                pool->jt_files[j - 1] = pool->jt_files[j];
            }
            pool->running--;
            pool->jt_files[pool->running] = nullptr;
        }
        if (pool->running > limit) {
            std::vector<int> running_ids;
            for (int k = 0; k < pool->running; k++)
                running_ids.push_back(pool->processes[k].process_id);
            os_wait_any_process(running_ids.data(), pool->running, CHILD_POLL_INTERVAL_MS);
        }
    }
    return pool->running;
}

// "<directory>/<name>" or the name alone without a directory.
static std::string in_directory(const char* directory, const std::string& name)
{
    return directory ? std::string(directory) + "/" + name : name;
}

// The folder of the converter script: QN_INST's bin folder, else the program's own.
static std::string converter_folder()
{
    if (const char* install = std::getenv("QN_INST")) {
        std::string folder = std::string(install) + "/bin";
        print_debug_msg("INFO : Setting rzf_jt location to : %s (from QN_INST) \n", folder.c_str());
        return folder;
    }
    char own[4096];
    std::string folder = os_program_folder(own, sizeof own) == 0 ? own : ".";
    print_warn_msg("WARNING : QN_INST is NOT set \n");
    print_warn_msg("WARNING : Setting rzf_jt location to : %s \n", folder.c_str());
    return folder;
}

int submit_child_translation(const char* gco_file, const char* output, const char* part_file_name)
{
    child_pool* pool = get_child_pool();
    if (!pool || !gco_file || !output || !part_file_name) return -1;
    // The part's JT file, progress file and log go below the output folder, whatever the name.
    if (jt_name_kept_below(part_file_name) != part_file_name) {
        print_screen_msg("ERROR : Part file name (%s) leads out of the output folder - skipping part translation\n",
                         part_file_name);
        print_error_msg("ERROR : Part file name (%s) leads out of the output folder - skipping part translation\n",
                        part_file_name);
        return -1;
    }
    if (pool->running >= pool->capacity) wait_for_child_translations(pool->capacity - 1);

    // The referenced file is looked for beside the input file.
    std::string reference = gco_file;
    char *ref_dir = nullptr, *ref_base = nullptr, *ref_ext = nullptr;
    split_file_path(&reference[0], &ref_dir, &ref_base, &ref_ext);
    std::string gco_name = std::string(ref_base ? ref_base : "") + (ref_ext ? std::string(".") + ref_ext : "");
    std::string source = source_file_name ? source_file_name : "";
    char *src_dir = nullptr, *src_base = nullptr, *src_ext = nullptr;
    if (!source.empty()) split_file_path(&source[0], &src_dir, &src_base, &src_ext);
    std::string gco_path = in_directory(src_dir, gco_name);

    std::string output_copy = output;
    char *out_dir = nullptr, *out_base = nullptr, *out_ext = nullptr;
    split_file_path(&output_copy[0], &out_dir, &out_base, &out_ext);
    std::string base = out_base ? out_base : "";
    std::string jt_file = jt_structure_mode == 2 ? in_directory(out_dir, base + "/" + part_file_name + ".jt")
                                              : in_directory(out_dir, std::string(part_file_name) + ".jt");
    std::string log_folder = in_directory(out_dir, base + "_logs");

    if (!is_directory(log_folder.c_str()) && !ensure_directory(log_folder.c_str()))
        print_error_msg("ERROR Creating Log folder : %s", log_folder.c_str());

    std::string log_name = part_file_name;
    for (char& c : log_name)
        if (c == '\\') c = '_';
    std::string child_progress = log_folder + "/" + log_name + ".progai";
    std::string child_log = log_folder + "/" + log_name + ".log";

    std::string converter = converter_folder() + "/" + CONVERTER_SCRIPT_NAME;
    int missing = 0;
    if (!file_exists(converter.c_str())) {
        print_screen_msg("ERROR : rzf_jt executable (%s) not found \n", converter.c_str());
        print_error_msg("ERROR : rzf_jt executable (%s) not found \n", converter.c_str());
        print_error_msg("ERROR : The environment variable QN_INST needs setting to the location \n");
        print_error_msg("ERROR : of the Corvane Installation \n");
        missing = 1;
    }
    if (!file_exists(gco_path.c_str())) {
        print_screen_msg("ERROR : GCO File (%s) not found \n", gco_path.c_str());
        print_error_msg("ERROR : GCO File (%s) not found \n", gco_path.c_str());
        missing = 1;
    }
    if (!file_exists(jt_file.c_str())) {
        print_error_msg("JT File (%s) not found - skipping part translation\n", jt_file.c_str());
        missing = 1;
    }
    if (missing) return -1;

    // Each path and word is one argument of the child: nothing is quoted or re-split.
    std::vector<std::string> words = {converter, gco_path, "-o", jt_file};
    if (config_file_path) {
        words.push_back("-z");
        words.push_back(config_file_path);
    }
    words.push_back("progress_file");
    words.push_back(child_progress);
    if (use_parts) words.push_back("use_part");
    if (flush_colours) words.push_back("flush_colours");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    print_debug_msg("INFO : Invoking rzf_jt converter with the command :");
    for (const std::string& word : words) print_continue_msg(" %s", word.c_str());
    print_continue_msg(" > %s 2>&1\n", child_log.c_str());

    char* jt_copy = copy_text(jt_file);
    child_process_info info = {0};
    os_child_output redirect = {child_log.c_str(), OS_STDERR_TO_STDOUT};
    if (!jt_copy || launch_async_process(&info, argv.data(), &redirect) != 0) {
        std::free(jt_copy);
        print_error_msg("ERROR : rzf_jt converter cannot be invoked - system error\n");
        print_error_msg("ERROR : This is usually caused by lack of processes ");
        print_error_msg("ERROR : - try closing some processes and resubmit job.\n");
        // Raised, not set: a count or an exporter failure code already there stays seen.
        if (error_count >= 0) error_count++;
        return -1;
    }
    pool->processes[pool->running] = info;
    pool->jt_files[pool->running] = jt_copy;
    pool->running++;
    print_info_msg("Process id %d has been submitted - GCO File :- \"%s\"\n", info.process_id, gco_path.c_str());
    print_screen_msg("  Translating File :- \"%s\" ....\n", gco_path.c_str());
    return 0;
}

// The part file name of the ditto's detail: the name of the JT file that the structure writer
// wrote for the part, which the child replaces. Where the writer named that file from the
// detail's reference attributes (a REFASSYNAME gives its base name), that name without ".jt";
// otherwise the file bears the part node's name, made as the node tree makes it (with the
// block's source-system code, which decides whether a CAD file extension stays in the name)
// and as the exporter makes a file name of it (separators and '..' never leave the folder).
static std::string part_file_name_of(gco_data* items, int ditto_id, int source_system)
{
    const int detail_id = static_cast<const ditto*>(items[ditto_id].data)->detail_id;
    std::string written = leaf_part_jt_file_name(items, detail_id);
    if (written.size() > 3 && written.compare(written.size() - 3, 3, ".jt") == 0) {
        written.resize(written.size() - 3);
        return written;
    }
    std::vector<char> name(JT_NODE_NAME_SIZE + 16, '\0');
    int status = 0;
    jt_node_name(items, ditto_id, name.data(), source_system, &status);
    NameSanitizeManager* sanitizer = NameSanitizeManager::instance(0);
    if (sanitizer && sanitizer->is_sanitising()) sanitize_node_name(name.data());
    return part_node_file_stem(name.data());
}

int translate_referenced_gco_files(gco_block* block, const char* output)
{
    if (!block || (jt_structure_mode != 1 && jt_structure_mode != 2)) return 0;
    gco_data* items = block->items;
    Generic_Str_Block_List names_used;
    int submitted = 0;
    for (int detail_id = 0; detail_id < block->count; detail_id++) {
        gco_data& detail = items[detail_id];
        if (detail.he_id < 0 || !detail.header || detail.header->type != GCO_DETAIL) continue;
        int position = -1;
        if (find_attribute(items, detail_id, REFERENCED_GCO_FILE_KEY, &position) != 0) continue;
        print_info_msg("Found reference to GCO file - invoking translator\n");

        char* reference = nullptr;
        int n = 1;
        get_text_attribute_values(items, detail_id, position, &n, &reference);
        char* gco_file = reference ? locate_external_file(reference) : nullptr;
        std::free(reference);
        if (!gco_file) continue;

        for (int ditto_id = 0; ditto_id < block->count; ditto_id++) {
            gco_data& entry = items[ditto_id];
            if (entry.he_id < 0 || !entry.header || entry.header->type != GCO_DITTO || !entry.data) continue;
            if (static_cast<ditto*>(entry.data)->detail_id != detail_id) continue;
            std::string part = part_file_name_of(items, ditto_id, block->source_system);
            if (is_duplicate_part_file(&names_used, part.c_str())) {
                print_debug_msg("Duplcate Part File %s - Add Node Id %d name\n", part.c_str(), ditto_id);
                part += "_" + std::to_string(ditto_id);
            } else {
                names_used.add(part.c_str());
            }
            if (submit_child_translation(gco_file, output, part.c_str()) == 0) submitted++;
            if (!use_instance_names) break;
        }
        std::free(gco_file);
    }
    if (submitted > 0) wait_for_child_translations(0);
    return 0;
}
