// The assembly script writer. The script is a POSIX shell script, run as "/bin/sh
// <script>": every path, node name and passed-on word in it is single-quoted (a ' inside
// written as '\''), comment lines carry names with their line breaks blanked, every part
// run that fails marks the script's status, and the script exits with that status.
#include "jtout/structure/part_script.h"

#include "jtout/structure/name_sanitize.h"
#include "model/attributes.h"
#include "model/file_path_split.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "platform/os/os_system.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>


namespace {

const char* const SEPARATOR_LINE = "===============================================================\n";
const char* const RULE = "# ===================================================================\n";
// The script is written under the working extension and gets the final one once the number of
// parts has been filled in.
const char* const WORKING_EXTENSION = "tmp";
const char* const FINAL_EXTENSION = "bat";
const char* const DERIVED_PART_CONFIG = "TMP_zir_corvane_tess_file_FS_PART";
// Shared by open_script, which writes the line with a provisional 1, and postProcessScript, which
// finds it by this exact beginning and puts in the real count.
const char* const SUM_PARTS_LINE = "CORVANE_SUM_PARTS=";
const int CONFIG_LINE_SIZE = 1024;   // at most 1023 characters a line
// A unit factor matches a unit word when within this many millimetres per unit.
const double UNIT_WORD_FACTOR_TOLERANCE = 0.1;

// The script program's ".cmd" test, made once on the first entry with a script program.
enum { CMD_UNKNOWN = -1, CMD_NO = 0, CMD_YES = 1 };

// Owns the single writer. Pointers handed out by instance stay valid until release.
std::unique_ptr<PutPartScript> the_writer;

int equal_nocase(const char* a, const char* b) { return str_equal_nocase(a, b); }

// `text` with every line break turned into a blank, for a comment line of the script.
std::string comment_text(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out) {
        // A line break would end the shell comment, and the rest of the name would then be run as
        // a command.
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: the string
// is closed, an escaped quote added and the string opened again. The word it's becomes 'it'\''s'.
// A null value gives an empty quoted word, which still counts as an argument.
std::string quoted(const char* value)
{
    std::string out = "'";
    for (const char* p = value ? value : ""; *p; ++p) {
        if (*p == '\'') out += "'\\''";
        else out += *p;
    }
    out += "'";
    return out;
}

// `path` with the extension after its last "." that follows the last separator replaced by
// `extension` (added after a "." when the name has none).
std::string with_extension(const char* path, const char* extension)
{
    std::string text = path ? path : "";
    // The separator is located so that a dot in a folder name is not taken for an extension:
    // "/a.b/run" becomes "/a.b/run.tmp", while "/a/run.sh" becomes "/a/run.tmp".
    size_t slash = text.find_last_of("/\\");
    size_t dot = text.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) text.erase(dot);
    return text + "." + extension;
}

// Configuration test: every line holding "writeWhichFiles" must hold `which_files`, and a
// line holding "structureOption" without `structure` ends the reading. 1 when exactly two
// lines of the two kinds matched.
int config_file_matches(const char* path, const char* which_files, const char* structure)
{
    FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) {
        print_error_msg("Failed to open config file %s\n", path ? path : "NULL");
        error_count++;
        return 0;
    }
    char line[CONFIG_LINE_SIZE];
    int matched = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strstr(line, "writeWhichFiles")) {
            // A wrong writeWhichFiles value is reported and counted as an error, unlike the
            // structureOption mismatch below.
            if (!std::strstr(line, which_files)) {
                print_error_msg("Invalid entry in config file [%s]\n", path);
                print_continue_msg("      : Expected : writeWhichFiles = \"%s\"\n", which_files);
                print_continue_msg("      : Found    : %s\n", line);
                print_continue_msg("      : This is not valid with command line option : %s\n",
                                   "-writeAssemblyScript");
                error_count++;
                break;
            }
            matched++;
        } else if (std::strstr(line, "structureOption")) {
            // Ends without a message, because callers try a second structure word when the first
            // one does not fit.
            if (!std::strstr(line, structure)) break;
            matched++;
        }
    }
    std::fclose(file);
    // Both settings must have been seen once. A file that repeats one of them reaches 3 and fails,
    // as does one that lacks either.
    return matched == 2 ? 1 : 0;
}

// Translates millimetres per unit into a word for the command line. A factor of 25.45 is within
// the tolerance of 25.4 and gives INCHES. The table values lie far enough apart that no factor can
// match two of them. Millimetres are not listed, so a factor of 1 gives null and no unit option is
// written.
const char* unit_word_for_factor(double factor)
{
    static const struct { double factor; const char* word; } units[] = {
        {10.0, "CM"}, {25.4, "INCHES"}, {1000.0, "M"}, {304.8, "FEET"}, {914.4, "YARDS"}};
    for (const auto& unit : units) {
        if (std::fabs(factor - unit.factor) <= UNIT_WORD_FACTOR_TOLERANCE) return unit.word;
    }
    return nullptr;
}

// Ends in ".model" or ".cgr", letters in either case.
int source_needs_units(const char* source)
{
    return str_ends_with(source, ".model", 0) || str_ends_with(source, ".cgr", 0);
}

// Runs the program `args[0]` with the argument vector `args` and waits for it: its exit code
// (128 + the signal number when a signal ended it), or -1 when it could not be started.
int run_program(char* const* args)
{
    int pid = 0;
    int exit_code = 0;
    if (os_spawn_process(args, nullptr, 0, &pid) != 0) return -1;
    // A failed wait also gives -1, so that result does not prove that the program never ran.
    if (os_wait_process(pid, &exit_code) != 0) return -1;
    return exit_code;
}

// The source file of a detail: the text of its first MPARTNAME or REFASSYNAME attribute
// (the first of either ends the search), else its TAG text; null when there is none.
const char* detail_source_file(gco_data* entries, int gco_id)
{
    // The returned text belongs to the attribute and is not to be freed. gco_id is checked only
    // for being negative, so the caller must pass an id that exists in `entries`.
    const char* tag = nullptr;
    const attributes* list = entries && gco_id >= 0 ? entries[gco_id].attributes : nullptr;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& item = list->items[i];
        int is_text = item.value_type == 't' && item.nvalues > 0 && item.values && item.values[0].t;
        if (std::strcmp(item.name, "MPARTNAME") == 0 || std::strcmp(item.name, "REFASSYNAME") == 0) {
            // A first MPARTNAME or REFASSYNAME without text falls back to a TAG met earlier in the
            // list. Attributes after it are not considered.
            return is_text ? item.values[0].t : tag;
        }
        if (std::strcmp(item.name, "TAG") == 0 && is_text) tag = item.values[0].t;
    }
    return tag;
}

}  // namespace

// Gives the quoted form as a malloc block that the caller releases with free, or null when memory
// runs out.
char* shell_quote(const char* value)
{
    std::string text = quoted(value);
    char* result = static_cast<char*>(std::malloc(text.size() + 1));
    if (result) std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

// With create 0 this only looks for an existing writer and may return null, which lets callers do
// nothing when no script is being written.
PutPartScript* PutPartScript::instance(int create)
{
    if (!the_writer && create) the_writer.reset(new PutPartScript());
    return the_writer.get();
}

void PutPartScript::release()
{
    the_writer.reset();
}

// The text fields start as null so that set_run_name can replace them later. `extension` points to
// a constant and is not owned, which is why the destructor leaves it out.
PutPartScript::PutPartScript()
    : log_dir(nullptr), program_path(nullptr), script_program(nullptr), script_path(nullptr),
      part_config_path(nullptr), pass_through(nullptr), extension(WORKING_EXTENSION), output_dir(nullptr),
      auto_run(0), system_code(0), part_count(0), mirror_scale_fix_disabled(0), per_part(0),
      status(PART_SCRIPT_UNINITIALISED), script_file(nullptr), script_program_is_cmd(CMD_UNKNOWN), assembly_config(nullptr),
      part_config_word(nullptr), output_value(nullptr)
{
}

PutPartScript::~PutPartScript()
{
    // A script that was never completed is closed here, but its working file stays on disk without
    // the closing exit line.
    if (script_file) std::fclose(script_file);
    char** texts[] = {&log_dir, &program_path, &script_program, &script_path, &part_config_path,
                      &pass_through, &output_dir, &assembly_config, &part_config_word, &output_value};
    for (char** text : texts) set_run_name(text, nullptr);
}

void PutPartScript::printStatus() const
{
    // Indexed by the status value, so the lines must stay in the order of the status constants.
    static const char* const lines[] = {
        "status   : uninitialised\n", "status   : partialInitialisedOK\n", "status   : initialisedOK\n",
        "status   : scriptNotRequested\n", "status   : completedScript\n", "status   : executedScript\n",
        "status   : abort\n"};
    if (status >= PART_SCRIPT_UNINITIALISED && status <= PART_SCRIPT_ABORT) {
        print_debug_msg("%s", lines[status]);
    } else {
        print_error_msg("status   : unknown !!\n");
    }
}

// Returns -1 in each case, so a caller can report and leave in one statement. The two empty slots
// belong to the partly and fully initialised states, for which the general message is printed.
int PutPartScript::report_state_error() const
{
    static const char* const reasons[] = {
        "PutPartScript, uninitialised, application needs to call initialise\n", nullptr, nullptr,
        "PutPartScript, no script requested, check command line\n",
        "PutPartScript, script, is complete, cannot add to it\n", "PutPartScript, script already executed\n",
        "PutPartScript, abort, something was no correct\n"};
    const char* reason = (status >= 0 && status <= PART_SCRIPT_ABORT) ? reasons[status] : nullptr;
    print_error_msg("%s", reason ? reason : "PutPartScript, unexpected state\n");
    error_count++;
    return -1;
}

// ---------------------------------------------------------------------------------------
// Initialisation

int PutPartScript::initialise(int word_count, char** words, const char* default_config, int code)
{
    // The words are first searched for the option alone. Without it the status becomes
    // PART_SCRIPT_NOT_REQUESTED and no option is stored or file touched.
    int requested = 0;
    for (int i = 0; i < word_count && words; ++i) {
        if (words[i] && equal_nocase(words[i], "-writeAssemblyScript")) requested = 1;
    }
    if (!requested) {
        status = PART_SCRIPT_NOT_REQUESTED;
        return status;
    }
    system_code = code;
    print_debug_msg("%s", SEPARATOR_LINE);
    print_debug_msg("PutPartScript CLASS Initialising ...                    \n");
    auto_run = 0;
    std::string passed = " ";

    // Sorts the words into those this writer keeps, those it drops and those each part run
    // receives. The first problem ends the loop.
    int ok = 1;
    for (int i = 0; ok && i < word_count; ++i) {
        const char* word = words[i] ? words[i] : "";
        if (i == 0) {
            if (resolve_program_path(word) != 0) ok = 0;
            continue;
        }
        // The second word is not passed on, because write_entry puts the source of each part in
        // that position.
        if (i == 1) continue;
        const char* value = (i + 1 < word_count) ? words[i + 1] : nullptr;
        // Options that take a value: the word, the field it fills and the report name.
        char** field = nullptr;
        const char* missing_name = word;
        int dropped_pair = 0;
        if (std::strcmp(word, "-o") == 0) {
            field = &output_value;
        } else if (equal_nocase(word, "-z") || equal_nocase(word, "-config")) {
            field = &assembly_config;
            missing_name = "-z or -config";
        } else if (equal_nocase(word, "-zPart")) {
            field = &part_config_word;
        } else if (equal_nocase(word, "-useLogDirInAssemblyScript")) {
            field = &log_dir;
        } else if (equal_nocase(word, "-useExeInAssemblyScript")) {
            field = &script_program;
        } else if (equal_nocase(word, "-writeAssemblyScript")) {
            field = &script_path;
        } else if (equal_nocase(word, "progress_file") || (code == 'w' && equal_nocase(word, "project"))) {
            // The progress file is dropped with its value since write_entry names a log for each
            // part. Passing it on would give the part runs two such options.
            dropped_pair = 1;
        }
        if (field || dropped_pair) {
            if (!value) {
                print_error_msg("no value provided with option : %s\n", missing_name);
                ok = 0;
                break;
            }
            if (field && set_run_name(field, value) != 0) ok = 0;
            // Steps over the value, which would otherwise be examined as an option of its own. The
            // next word is taken as the value whatever it looks like.
            ++i;
            continue;
        }
        if (equal_nocase(word, "-disableScaleMirror")) {
            mirror_scale_fix_disabled = 1;
        } else if (equal_nocase(word, "-autoRunAssemblyScript")) {
            auto_run = 1;
        } else if (equal_nocase(word, "struct_read") || equal_nocase(word, "plmxml_only") ||
                   equal_nocase(word, "write_plmxml") || equal_nocase(word, "write_stepbom")) {
            // dropped: a per-part run writes the part's geometry
        } else {
            // Words not recognised here go to each part run, quoted one by one. The result is
            // copied into the commands as it stands, so the quoting has to be done at this point.
            passed += quoted(word);
            passed += " ";
        }
    }
    // The log folder is not created on demand: a name that is no directory stops the
    // initialisation.
    if (ok && log_dir && !is_directory(log_dir)) {
        print_error_msg("option %s requires a directory, [%s] is not a directory\n", "-useLogDirInAssemblyScript",
                        log_dir);
        ok = 0;
    }
    if (ok && part_config_word) {
        // A part configuration must describe a full shatter or a per-part run of all files;
        // errors of the first test are taken back when the second passes.
        int errors_before = error_count;
        if (!config_file_matches(part_config_word, "ALL", "FULL_SHATTER")) {
            // The error count is kept after each test, so that just the errors of the first are
            // removed and not those raised before it or by the second.
            int errors_after_first = error_count;
            if (config_file_matches(part_config_word, "ALL", "PER_PART")) {
                error_count -= errors_after_first - errors_before;
            } else {
                print_error_msg("Expected ALL and FULL_SHATTER/PER_PART options in specified zPart config file\n");
                ok = 0;
            }
        }
    }

    if (!ok) {
        error_count++;
    } else {
        // The default configuration is used only when the command line named none. The order of
        // the next steps matters: settle_part_config sets per_part, which set_output_directory
        // reads, and the script is opened last so that an earlier failure creates no script file.
        if (!assembly_config && default_config) set_run_name(&assembly_config, default_config);
        if (settle_part_config() != 0) ok = 0;
        if (ok && output_value && set_output_directory(output_value) != 0) ok = 0;
        if (ok && set_run_name(&pass_through, passed.c_str()) != 0) ok = 0;
        if (ok && open_script() != 0) ok = 0;
    }
    status = ok ? PART_SCRIPT_INITIALISED_OK : PART_SCRIPT_ABORT;
    printStatus();
    // Set only once the script is open, so an aborted initialisation leaves the flag as it was.
    if (status == PART_SCRIPT_INITIALISED_OK) assembly_only = 1;
    print_debug_msg("Auto Run : %s\n", auto_run ? "Enabled" : "Disabled");
    print_debug_msg("%s", SEPARATOR_LINE);
    return status;
}

// The program's full path: an absolute word as it is, else the current directory, less one
// trailing component per leading "..", followed by the word's other components. ".exe" is
// tried when the path names no file. 0, or -1 (reported, error_count raised).
int PutPartScript::resolve_program_path(const char* word)
{
    std::string path;
    // An absolute word needs no current directory. Others are resolved because the script may be
    // started from a different folder.
    if (word[0] == '/') {
        path = word;
    } else {
        Generic_Str current = get_current_directory();
        if (current.is_empty()) {
            print_error_msg("Assembly script generation failed to\n");
            print_continue_msg("      : find the CWD, hence this programs path.\n");
            return -1;
        }
        Generic_Str_List folder_parts;
        Generic_Str_List word_parts;
        split_path_components(current.text(), &folder_parts);
        split_path_components(word, &word_parts);
        int ups = 0;
        while (ups < word_parts.count() && std::strcmp(word_parts.get(ups), "..") == 0) ++ups;
        // From /home/a/b the word ../bin/x has one leading "..", so two of the three folders are
        // kept and the path becomes /home/a/bin/x.
        int keep = folder_parts.count() - ups;
        if (keep < 1) keep = 1;
        // Applied after the lower limit, so a current directory without components gives 0 and the
        // loop below reads no missing element.
        if (keep > folder_parts.count()) keep = folder_parts.count();
        for (int i = 0; i < keep; ++i) path += std::string("/") + folder_parts.get(i);
        for (int i = 0; i < word_parts.count(); ++i) {
            const char* part = word_parts.get(i);
            if (std::strcmp(part, "..") != 0 && std::strcmp(part, ".") != 0) path += std::string("/") + part;
        }
    }
    if (!file_exists(path.c_str())) {
        print_debug_msg("exe : %s dosnt exist\n", path.c_str());
        // The extension is added to the whole path, and that longer path is what gets stored when
        // the second test succeeds.
        path += ".exe";
        if (!file_exists(path.c_str())) {
            print_error_msg("exe : %s dosnt exist\n", path.c_str());
            print_continue_msg("Unable to determine full path to exe from [%s]\n", word);
            print_continue_msg("      : Either 1) provide full or relative path to exe\n");
            print_continue_msg("      :        2) run from directory which contains exe\n");
            error_count++;
            return -1;
        }
        print_debug_msg("Appended .exe to [%s] and found exe\n", word);
    }
    return set_run_name(&program_path, path.c_str());
}

// The per-part flag from the assembly configuration, then the part configuration: the
// -zPart file, else one derived from the assembly configuration. 0, or -1.
int PutPartScript::settle_part_config()
{
    // per_part is settled first, since both the derivation below and the output folder depend on
    // it.
    if (assembly_config && file_exists(assembly_config)) {
        per_part = config_file_matches(assembly_config, "ASSEMBLY_ONLY", "PER_PART");
        print_debug_msg("PER_PART set in config file %d\n", per_part);
    }
    int ok = 0;
    // An explicit part configuration is used as it is and nothing is derived, but per_part still
    // comes from the assembly configuration.
    if (part_config_word && file_exists(part_config_word)) {
        ok = set_run_name(&part_config_path, part_config_word) == 0;
    } else if (assembly_config) {
        if (!file_exists(assembly_config)) {
            print_error_msg("assembly config file [%s] does not exist !\n", assembly_config);
        } else if (per_part || config_file_matches(assembly_config, "ASSEMBLY_ONLY", "FULL_SHATTER")) {
            char* temp_dir = get_any_temp_dir();
            if (!temp_dir) {
                print_error_msg("unable find suitable temp dir\n");
                print_continue_msg("      : check QN_TEMP_DIR   env\n");
                print_continue_msg("      : check QNC_TEMP_DIR  env\n");
                print_continue_msg("      : check TEMP          env\n");
                print_continue_msg("      : check TMP           env\n");
            } else {
                std::string derived = temp_dir;
                // The folder name was handed over as a heap string and has been copied by now.
                std::free(temp_dir);
                if (derived.empty() || derived.back() != '/') derived += "/";
                derived += DERIVED_PART_CONFIG;
                ok = derive_part_config(assembly_config, derived.c_str()) == 0 &&
                     set_run_name(&part_config_path, derived.c_str()) == 0;
            }
        }
    }
    // Also reached when there is neither a -zPart file nor an assembly configuration, so a script
    // cannot be written without some configuration.
    if (!ok) {
        error_count++;
        return -1;
    }
    print_debug_msg("Using part config file [%s]\n", part_config_path);
    return 0;
}

// Copies the assembly configuration to `part_config`, asking for all files in a full
// shatter (per part with QN_JT_LARGE_ASSY_PP) and without an assembly script. 0, or -1.
int PutPartScript::derive_part_config(const char* assembly, const char* part_config)
{
    // The variable only has to exist. Its value is not looked at, so even an empty one selects
    // PER_PART.
    int large_assembly_per_part = std::getenv("QN_JT_LARGE_ASSY_PP") ? 1 : 0;
    if (std::remove(part_config) == 0) print_debug_msg("deleted [%s]\n", part_config);
    FILE* in = std::fopen(assembly, "r");
    if (!in) {
        print_error_msg("Failed to open assembly config file %s\n", assembly);
        error_count++;
        return -1;
    }
    // Exclusive creation: a file planted under the fixed name after the removal is
    // never written through.
    FILE* out = std::fopen(part_config, "wx");
    if (!out) {
        print_error_msg("Failed to open part config file %s\n", part_config);
        error_count++;
        std::fclose(in);
        return -1;
    }
    char line[CONFIG_LINE_SIZE];
    // Replaces three settings as whole lines and copies the rest unchanged. A line longer than the
    // buffer arrives in pieces and is written out in the same pieces.
    while (std::fgets(line, sizeof line, in)) {
        if (std::strstr(line, "writeWhichFiles")) {
            std::fputs("\twriteWhichFiles = \"ALL\"\n", out);
        } else if (std::strstr(line, "structureOption")) {
            std::fputs(large_assembly_per_part ? "\tstructureOption = \"PER_PART\"\n"
                                               : "\tstructureOption = \"FULL_SHATTER\"\n",
                       out);
        } else if (std::strstr(line, "writeAssemblyScript")) {
            // Turned into a comment so that a part run does not begin an assembly script of its
            // own.
            std::fputs("# writeAssemblyScript = \n", out);
        } else {
            std::fputs(line, out);
        }
    }
    std::fclose(in);
    // Buffered text may reach the disk only at the close, so a full disk can show up here and not
    // in the writes above.
    int written = std::fclose(out) == 0;
    return written && file_exists(part_config) ? 0 : -1;
}

// The per-part JT folder from the -o value: its folder, else the configured output folder
// when it exists, else "."; followed by the output's base name in a per-part run that
// writes no structure file. The folder is made (one level) when missing. 0, or -1.
int PutPartScript::set_output_directory(const char* value)
{
    // The value is split on a copy to leave output_value as it was given.
    char* copy = nullptr;
    if (set_run_name(&copy, value) != 0) return -1;
    char* directory = nullptr;
    char* base_name = nullptr;
    split_file_path(copy, &directory, &base_name, nullptr);
    std::string folder;
    int current = 0;
    if (directory && *directory) {
        folder = directory;
    } else if (output_directory && is_directory(output_directory)) {
        folder = output_directory;
    } else {
        folder = ".";
        current = 1;
    }
    // Flat: the folder itself; per part: the folder named after the output. Entries add
    // "/<node>.jt" to it.
    std::string text = folder;
    // With folder /out and base name car, a per-part run uses /out/car and other runs use /out. A
    // run that writes a structure file stays with the plain folder even when per_part is set.
    if (!(plmxml_only || write_stepbom || !per_part)) {
        text += "/";
        text += base_name ? base_name : "";
    }
    // Only the copy is released, not the split parts, so both of them are used before this point.
    std::free(copy);
    if (current) {
        print_info_msg("Default output dir to current working directory : %s\n", text.c_str());
    } else {
        print_debug_msg("Output dir set to : %s\n", text.c_str());
    }
    if (!is_directory(text.c_str())) ensure_directory(text.c_str());
    return set_run_name(&output_dir, text.c_str());
}

// Opens the working script (the script name with the extension "tmp") and writes the header.
int PutPartScript::open_script()
{
    if (!script_path) {
        print_error_msg("Failed to open new script file [%s]\n", "NULL");
        error_count++;
        return -1;
    }
    // A script name /a/run.sh leads to the working file /a/run.tmp. script_path is then changed to
    // that name, so that later steps find the file that is really on disk.
    std::string working = with_extension(script_path, WORKING_EXTENSION);
    if (file_exists(working.c_str()) && std::remove(working.c_str()) == 0) {
        print_debug_msg("deleted [%s]\n", working.c_str());
    }
    script_file = std::fopen(working.c_str(), "w");
    if (!script_file || set_run_name(&script_path, working.c_str()) != 0) {
        print_error_msg("Failed to open new script file [%s]\n", working.c_str());
        error_count++;
        return -1;
    }
    extension = WORKING_EXTENSION;
    std::time_t now = std::time(nullptr);
    // asctime ends its text with a line break, so the format has none after the date, and the
    // fallback supplies one.
    const char* created = std::asctime(std::localtime(&now));
    // The total is still unknown and is written as 1 until postProcessScript replaces it.
    // PART_COUNT is advanced by the running script, and CORVANE_STATUS stays 0 until a part run
    // fails.
    std::fprintf(script_file,
                 "%s# \n# Automatically Generated Assembly Writer Script\n# \n# Created On : %s# \n%s"
                 "echo Started Running Corvane Assembly Writer Script ...\n"
                 "%s1\nPART_COUNT=1\nCORVANE_STATUS=0\n\n",
                 RULE, created ? created : "\n", RULE, SUM_PARTS_LINE);
    print_debug_msg("Opened new script file [%s]\n", working.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------
// Entries

int PutPartScript::addNodeToScript(gco_data* entries, int gco_id, const char* node_name)
{
    const char* source = detail_source_file(entries, gco_id);
    if (!source) {
        print_error_msg("Failed to find source file for node [%s]\n", node_name ? node_name : "NULL");
        error_count++;
        return -1;
    }
    return addPartToScript(source, node_name);
}

// Handles three cases. An existing source gets an entry. A missing source whose node name has a
// mirror or scale suffix is remembered as an alias for completeScript. Another missing source is
// an error. Parts are accepted only between a successful initialise and completeScript.
int PutPartScript::addPartToScript(const char* source, const char* node_name)
{
    if (status != PART_SCRIPT_INITIALISED_OK) return report_state_error();
    if (!script_file) {
        print_error_msg("addPartToScript, PutPartScript, no open script file\n");
        error_count++;
        return -1;
    }
    if (!source) {
        print_error_msg("addPartToScript, passed a NULL part name \n");
        error_count++;
        return -1;
    }
    if (file_exists(source)) {
        int update_required = jtPartUpdateRequired(source, output_dir, node_name);
        // The path belongs to the check just made, so it is fetched before another check can take
        // place.
        const char* existing_jt = update_required ? nullptr : last_update_check_path();
        // Remembers the node's source, because a mirrored or scaled node with this base name may
        // need it at completion.
        if (node_name) source_map.addToHash(node_name, source);
        return write_entry(source, node_name, update_required, existing_jt);
    }
    const char* mirrored = node_name ? std::strstr(node_name, "-mirrored") : nullptr;
    const char* scaled = node_name ? std::strstr(node_name, "-scale") : nullptr;
    // Takes the earlier of the two suffixes, so "gear-mirrored-scale2" gives the base "gear" and
    // not "gear-mirrored".
    const char* first = mirrored && (!scaled || mirrored < scaled) ? mirrored : scaled;
    // A name that begins with the suffix has no base to look up and falls through to the error.
    if (first && first > node_name) {
        std::string base(node_name, static_cast<size_t>(first - node_name));
        print_debug_msg("Alias Map adding [%s] - [%s]\n", base.c_str(), node_name);
        // Success is returned although nothing is written yet: the base part may be added only
        // after this node.
        alias_map.addToHash(base.c_str(), node_name);
        return 0;
    }
    print_error_msg("addPartToScript, passed non existing part [%s]\n", source);
    error_count++;
    return -1;
}

// Writes one part entry: comment block, progress echo and the part's translation command,
// itself a comment when the part's JT file is up to date.
int PutPartScript::write_entry(const char* source, const char* node_name, int update_required,
                               const char* existing_jt)
{
    // Entries that are up to date count as well, since they also print a progress line. That keeps
    // the total in step with the PART_COUNT of the running script.
    part_count++;
    const char* unit_word = nullptr;
    // Decided by the source's extension. A factor without a unit word leaves the command without a
    // unit option.
    if (source_needs_units(source)) {
        unit_word = unit_word_for_factor(units_factor);
        if (unit_word) print_info_msg("Part %s will be scaled in script into %s\n", source, unit_word);
    }
    // An entry is left out only when the check also supplied the path of the existing JT file.
    int omitted = !update_required && existing_jt;
    std::string text = RULE;
    text += "# " + comment_text(source) + "\n";
    if (omitted) text += "# \n# Up To Date Output JT File Exists [" + comment_text(existing_jt) + "]\n# \n";
    text += RULE;
    // Double quotes let the shell put in both numbers when the script runs.
    text += "echo \"Translation $PART_COUNT of $CORVANE_SUM_PARTS\"\n";
    text += "PART_COUNT=$((PART_COUNT+1))\n\n";
    if (omitted) {
        std::string message = std::string("No Translation Required - Existing JT File : [") + existing_jt + "]";
        text += "echo " + quoted(message.c_str()) + "\n\n";
    }

    // The command is built even for an omitted entry, which shows it as a comment. Its order is
    // program, source, output, passed-on words, configuration, optional settings and log.
    std::string command;
    if (script_program) {
        if (script_program_is_cmd == CMD_UNKNOWN) {
            script_program_is_cmd = str_ends_with(script_program, ".cmd", 0) ? CMD_YES : CMD_NO;
        }
        // The program's own .cmd scripts are shell scripts run by /bin/sh.
        if (script_program_is_cmd == CMD_YES) command += "/bin/sh ";
    }
    command += quoted(script_program ? script_program : program_path);
    command += " " + quoted(source) + " -o ";
    std::string output_name;
    // Without a folder or node name the source path stands in as the output name, and an error is
    // counted. output_name stays empty, which also leaves out the progress file below.
    if (!output_dir || !node_name) {
        print_error_msg(!output_dir ? "no output path !\n" : "no part name !\n");
        print_error_msg("Failed to generate output file name from [%s]\n", source);
        print_continue_msg("      : will use input part name\n");
        error_count++;
        command += quoted(source);
    } else {
        output_name = output_dir;
        // The last character can be read because set_output_directory stores at least ".".
        if (output_name.back() != '/') output_name += "/";
        output_name += std::string(node_name) + ".jt";
        command += quoted(output_name.c_str());
    }
    command += pass_through ? pass_through : " ";
    command += " ";
    command += " -z " + quoted(part_config_path);
    // The unit word comes from the fixed table and needs no quoting.
    if (unit_word) command += std::string(" -outputunits ") + unit_word + " ";
    if (expand_node_names) command += " fdn ";
    if (!output_name.empty()) {
        std::string log_path;
        // The log is named after the node in the log folder, or after the JT file beside it:
        // /out/gear.jt gets /out/gear.jt.log.
        if (log_dir) {
            log_path = log_dir;
            if (log_path.back() != '/') log_path += "/";
            log_path += std::string(node_name) + ".log";
        } else {
            log_path = output_name + ".log";
        }
        command += " progress_file " + quoted(log_path.c_str());
    }
    // A failed part is recorded and the script goes on with the next one. Its final exit passes
    // the recorded status on.
    command += " || CORVANE_STATUS=1";
    // The line breaks are blanked for the whole command, since a quoted path containing one would
    // continue outside the comment.
    if (omitted) text += "# OMIT : " + comment_text(command.c_str());
    else text += command;
    text += "\n\n";
    return std::fputs(text.c_str(), script_file) < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------------------
// Completion, post-processing and running

int PutPartScript::completeScript()
{
    if (status != PART_SCRIPT_INITIALISED_OK) {
        print_error_msg("completeScript, PutPartScript, not initailised\n");
        error_count++;
        return 0;
    }
    if (!script_file) {
        print_error_msg("completeScript, PutPartScript, no open script file\n");
        error_count++;
        return 0;
    }
    if (alias_map.getCount() > 0 && source_map.getCount() > 0) {
        std::fprintf(script_file, "%s# Adding Scale and Mirrored Items.\n%s", RULE, RULE);
        Generic_Char_List bases;
        // The base names are listed before the loop because adding entries can change the maps.
        alias_map.listKeys(&bases);
        for (int i = 0; i < bases.getCount(); ++i) {
            const char* base = bases.getItem(i);
            const char* alias = alias_map.getValue(base);
            if (!alias) {
                print_debug_msg("Alias unable to lookup index [%d]\n", i);
                continue;
            }
            // An alias whose base part was never added has no source. It gets no entry and only a
            // debug message.
            const char* source = source_map.getValue(base);
            if (!source) {
                print_debug_msg("Unable to lookup file name for index [%d] [%s]\n", i, base);
                continue;
            }
            print_debug_msg("Detail name [%s] aliased to [%s] to select part [%s]\n", alias, base, source);
            // Copies: adding the entry may add to the maps.
            std::string alias_name = alias;
            std::string source_path = source;
            // The base part's source is written again under the alias name. For "gear-mirrored"
            // the script translates the file of "gear" into gear-mirrored.jt, and
            // applyMirrorScaleFix changes the matrix of the instance.
            addPartToScript(source_path.c_str(), alias_name.c_str());
        }
    }
    std::fprintf(script_file,
                 "echo Finished Running Corvane Assembly Writer Script ...\n%s# \n"
                 "# End Of Automatically Generated Assembly Writer Script\n# \n%s"
                 "exit $CORVANE_STATUS\n",
                 RULE, RULE);
    // Changed only now, because addPartToScript accepts the aliases above only in the initialised
    // state.
    status = PART_SCRIPT_COMPLETED;
    std::fclose(script_file);
    script_file = nullptr;
    return 1;
}

// Copies the working script to its final name with the true number of parts. It has to follow
// completeScript, which closes the file and settles the count. On failure script_path still names
// the working file.
int PutPartScript::postProcessScript()
{
    if (!script_path) return -1;
    std::string final_path = with_extension(script_path, FINAL_EXTENSION);
    FILE* in = std::fopen(script_path, "r");
    if (!in) return -1;
    FILE* out = std::fopen(final_path.c_str(), "w");
    if (!out) {
        // The working file stays, under its name, so that nothing written is lost.
        print_error_msg("Failed to open new script file [%s]\n", final_path.c_str());
        error_count++;
        std::fclose(in);
        return -1;
    }
    char line[CONFIG_LINE_SIZE];
    // A long line is read in pieces. With 1500 characters the first piece has 1023 and no line
    // break, so the second is not at a line start and is not taken for the count line even if it
    // begins with the same text.
    int at_line_start = 1;
    while (std::fgets(line, sizeof line, in)) {
        if (at_line_start && std::strncmp(line, SUM_PARTS_LINE, std::strlen(SUM_PARTS_LINE)) == 0) {
            std::fprintf(out, "%s%d\n", SUM_PARTS_LINE, part_count);
        } else {
            std::fputs(line, out);
        }
        size_t length = std::strlen(line);
        at_line_start = length > 0 && line[length - 1] == '\n';
    }
    std::fclose(in);
    if (std::fclose(out) != 0) {
        print_error_msg("Failed to open new script file [%s]\n", final_path.c_str());
        error_count++;
        return -1;
    }
    // The working file is removed only after the final one has been closed successfully.
    std::remove(script_path);
    set_run_name(&script_path, final_path.c_str());
    extension = FINAL_EXTENSION;
    return 0;
}

int PutPartScript::runScript()
{
    // The status allows a single run, because it changes to PART_SCRIPT_EXECUTED below whatever
    // the result. The file run is the one script_path names at this moment.
    if (status != PART_SCRIPT_COMPLETED || !script_path) return -1;
    print_info_msg("Running [%s] ...\n", script_path);
    std::string shell = "/bin/sh";
    std::string script = script_path;
    // The argument vector needs writable text, so it points into local strings that live until the
    // program has finished.
    char* args[] = {&shell[0], &script[0], nullptr};
    int result = run_program(args);
    status = PART_SCRIPT_EXECUTED;
    // The script exits with CORVANE_STATUS, so one failed part is enough to give a result other
    // than 0 and raise the error count.
    if (result != 0) {
        print_error_msg("Assembly script [%s] finished with status %d\n", script_path, result);
        error_count++;
    }
    return result;
}

// Finishes the script in the required order: close it, fill in the count, then run it if asked. A
// null writer, or one that was not requested or was aborted, is passed over without a message.
void complete_part_script(PutPartScript* writer)
{
    if (!writer || writer->getStatus() != PART_SCRIPT_INITIALISED_OK) return;
    writer->completeScript();
    writer->postProcessScript();
    if (writer->autoRunEnabled()) writer->runScript();
}

// ---------------------------------------------------------------------------------------
// Mirrored and scaled instances

void PutPartScript::applyMirrorScaleFix(gco_data* entries, int gco_id, float* matrix, const char* node_name)
{
    if (status != PART_SCRIPT_INITIALISED_OK || mirror_scale_fix_disabled || !node_name || !matrix) return;
    const char* mirrored = std::strstr(node_name, "-mirrored");
    const char* scaled = std::strstr(node_name, "-scale");
    if (!mirrored && !scaled) return;
    const char* source = detail_source_file(entries, gco_id);
    // A source file of its own is translated directly, so the matrix must not be changed as well.
    if (source && file_exists(source)) return;
    print_debug_msg("Mirror & Scale  fix applied to leaf node [%s]\n", node_name);
    // These are the first three diagonal elements of a 4 by 4 matrix stored flat. Their positions
    // are the same for row and column order.
    const int diagonal[] = {0, 5, 10};
    if (mirrored) {
        for (int k : diagonal) matrix[k] = -matrix[k];
    }
    if (scaled && scaled[6] != '\0') {
        // The number starts after the six characters of "-scale", and strtod stops at the first
        // character that does not fit. "gear-mirrored-scale2" turns a diagonal of 1 into -1 and
        // then -2.
        double factor = std::strtod(scaled + 6, nullptr);
        // strtod gives 0 when no number follows the suffix, and multiplying by that would flatten
        // the part.
        if (factor != 0.0) {
            for (int k : diagonal) matrix[k] = static_cast<float>(matrix[k] * factor);
        }
    }
}

void apply_mirror_scale_fix(gco_data* entries, int gco_id, float* matrix, const char* node_name)
{
    // Asks for the writer without creating one, so runs without an assembly script keep their
    // matrices as they are.
    PutPartScript* writer = PutPartScript::instance(0);
    if (writer) writer->applyMirrorScaleFix(entries, gco_id, matrix, node_name);
}
