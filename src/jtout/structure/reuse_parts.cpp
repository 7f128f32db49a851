// Reuse and library parts. A part counts as kept only once its JT file is safely parked in
// the backup folder (or the library file copied there): when that fails the part is written
// normally, so an existing JT file is never replaced by an empty part. Library keys are
// matched against the whole file name of the part's reference, never a part of it.
// Files are copied, moved and removed through the file system, never through a shell.
#include "jtout/structure/reuse_parts.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Decides, part by part, whether an existing or library JT file can stand in for newly written
// geometry, and keeps that file out of the exporter's way meanwhile. The export layout is shared
// file state: the manager reads it when it picks its target folder and when it builds part paths.
// check_part() parks a kept file in the backup folder, and restore() later moves the parked files
// into the target folder. The layout therefore has to be set before the first part is checked, and
// restore() belongs after the last one is written.
const char* const BACKUP_FOLDER_NAME = "CORVANE_BACKUP_JT";

struct Output_Layout {
    std::string output_dir;
    std::string per_part_dir;
    int structure_mode = REUSE_STRUCTURE_OTHER;
    int sanitise_names = 0;
};
Output_Layout layout;

// Owns the single run-wide manager; empty until instance() is first called and again after
// release().
std::unique_ptr<ReusePartManager> reuse_part_manager;

// Modification time of `path`; 0 when it cannot be read.
std::time_t modification_time(const char* path)
{
    struct stat status;
    if (!path || stat(path, &status) != 0) return 0;
    return status.st_mtime;
}

// The file name part of a path ("\" or "/" separated); the path itself without separator.
std::string file_name_of(const char* path)
{
    const char* name = get_file_name_part(path);
    if (name) return name;
    if (!path) return std::string();
    size_t length = std::strlen(path);
    // A path that ends in a separator names a folder, so it yields an empty name and callers can
    // treat it as having no file.
    if (length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\')) return std::string();
    return path;
}

// Joins with exactly one "/" when the folder already ends in one or has none: "out" and "out/"
// with "a.jt" both give "out/a.jt". An empty folder gives the bare name, which is then relative to
// the current directory.
std::string join_path(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// "d-m-y" and "h-m-s" as local standard time (daylight saving off); 0 for no date.
std::time_t cut_off_instant(const char* date, const char* time_of_day)
{
    if (!date) return 0;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(date, "%d-%d-%d", &day, &month, &year);
    if (time_of_day) std::sscanf(time_of_day, "%d-%d-%d", &hour, &minute, &second);
    // Zeroed first, and struct tm counts months from 0 and years from 1900: "5-3-2024" becomes day
    // 5, month 2, year 124. Without a time of day the instant is midnight.
    struct tm when = {};
    when.tm_mday = day;
    when.tm_mon = month - 1;
    when.tm_year = year - 1900;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = 0;
    std::time_t instant = std::mktime(&when);
    // mktime reports failure as -1; it is turned into 0, the value check_part() takes as "no
    // cut-off".
    return instant == static_cast<std::time_t>(-1) ? 0 : instant;
}

}  // namespace

void reuse_set_output_layout(const char* output_dir, const char* per_part_dir, int structure_mode, int sanitise_names)
{
    layout.output_dir = output_dir ? output_dir : "";
    layout.per_part_dir = per_part_dir ? per_part_dir : "";
    layout.structure_mode = structure_mode;
    layout.sanitise_names = sanitise_names;
    // A manager made before the folders were known (for the sanitising of the per-part
    // folder name) looks for its target folder again.
    if (reuse_part_manager && !reuse_part_manager->isActive()) reuse_part_manager->initialise();
}

int reuse_structure_mode()
{
    return layout.structure_mode;
}

// The pointer refers to text held in the layout and is good only until the next
// reuse_set_output_layout() call.
const char* reuse_output_dir()
{
    return layout.output_dir.c_str();
}

const char* reuse_per_part_dir()
{
    return layout.per_part_dir.c_str();
}

// Initialises only a manager it has just made. One that stayed inactive is returned as it is;
// reuse_set_output_layout() is what tries again once the folders are known.
ReusePartManager* ReusePartManager::instance()
{
    if (!reuse_part_manager) {
        reuse_part_manager.reset(new ReusePartManager());
        reuse_part_manager->initialise();
    }
    return reuse_part_manager.get();
}

// Destroys the object only. The backup folder on disk is left alone, since its removal is a step
// of restore().
void ReusePartManager::release()
{
    reuse_part_manager.reset();
}

// Starts inactive with no cut-off; nothing can be reused until initialise() has settled the
// folders.
ReusePartManager::ReusePartManager() : active(0), cut_off(0) {}

ReusePartManager::~ReusePartManager() = default;

// Once active, further calls return at once, so the backup folder and library entries are not set
// up twice. While inactive, each call goes through every step again.
int ReusePartManager::initialise()
{
    if (active) return 1;
    JtkString probe("");
    JtkString characters = JtkSanitizeString::GetCharactersToBeSanitized(probe);
    sanitise_characters = characters.str();
    if (!characters.isUTF8Encoded()) print_info_msg("Reuse Parts - Sanitize string is NOT UTF8 encoded \n");
    if (!sanitise_characters.empty()) {
        print_info_msg("Reuse Parts - Sanitize Strings : \n\n");
    } else {
        print_warn_msg("Reuse Parts - JT Filename Sanitize, no invalid chars defined\n");
    }
    // Without a date cut_off stays 0, and check_part() compares each JT file with its input
    // instead.
    if (reuse_date) cut_off = cut_off_instant(reuse_date, reuse_time);

    // The returned path is copied and then freed here. If no folder could be made, backup_dir is
    // empty, backup_path() returns null and check_part() keeps no part.
    char* backup = make_numbered_dir(BACKUP_FOLDER_NAME);
    backup_dir = backup ? backup : "";
    std::free(backup);

    // The per-part folder wins over the output folder, and either counts only if it already exists
    // on disk: without an earlier export there is no JT file to keep.
    if (!layout.per_part_dir.empty() && is_directory(layout.per_part_dir.c_str())) {
        target_dir = layout.per_part_dir;
        print_info_msg("Reuse Part - Target Dir Set To %s (from output PP Dir)\n", target_dir.c_str());
        active = 1;
    } else if (!layout.output_dir.empty() && is_directory(layout.output_dir.c_str())) {
        target_dir = layout.output_dir;
        print_info_msg("Reuse Part - Target Dir Set To %s (from output Dir)\n", target_dir.c_str());
        active = 1;
    } else {
        print_warn_msg("Reuse Parts - request, no existing JT output\n");
        set_run_name(&reuse_date, nullptr);
    }
    if (reuse_date && active) print_warn_msg("Reuse Parts - initialised okay\n");

    if (library_file) {
        // With a library file the structure mode alone picks the target folder, replacing the
        // choice made above.
        target_dir = layout.structure_mode == REUSE_STRUCTURE_PER_PART ? layout.per_part_dir : layout.output_dir;
        print_info_msg("Using Library Part file %s\n", library_file);
        if (file_exists(library_file)) {
            Generic_Str_Block_List lines;
            read_file_lines(library_file, &lines);
            library_entries.clear();
            for (int i = 0; i < lines.count(); ++i) {
                std::string line = lines.get(i) ? lines.get(i) : "";
                strip_control_chars(&line[0]);
                // The characters are stripped in place, which moves the terminator but not the
                // string's own length. Cutting to the terminator makes the empty() test below see
                // a line that held nothing else.
                line.resize(std::strlen(line.c_str()));
                // Dropping empty lines keeps the pairs aligned: keys stand at entries 0, 2, 4 and
                // their JT paths at 1, 3, 5, the layout find_library_part() steps through.
                if (!line.empty()) library_entries.append(line.c_str());
            }
        }
        // Naming a library file is enough to activate the manager, even if it could not be found;
        // check_part() then meets an empty entry list.
        active = 1;
    }
    return active;
}

std::string ReusePartManager::sanitize_file_name(const char* name) const
{
    std::string result = name ? name : "";
    if (!active || result.empty()) return result;
    JtkString text(result);
    // When the toolkit reports no result, the name is returned as it came in.
    if (JtkSanitizeString::GetSanitizedFileName(text)) {
        if (!text.isUTF8Encoded()) print_info_msg("Sanitized file name is NOT UTF8 encoded \n");
        result = text.str();
    }
    return result;
}

const char* ReusePartManager::part_jt_path(const char* output_name, int per_part_dir, int sanitise)
{
    std::string name = sanitise ? sanitize_file_name(output_name) : std::string(output_name ? output_name : "");
    // For example, per-part folder "out/asm" and name "bolt" give "out/asm/bolt.jt". The text
    // lives in a member, so a caller that needs two paths must copy the first.
    last_part_path = join_path(per_part_dir ? layout.per_part_dir : layout.output_dir, name + ".jt");
    return last_part_path.c_str();
}

const char* ReusePartManager::backup_path(const char* jt_path, const char* library_path)
{
    if (backup_dir.empty()) return nullptr;
    // Only the file name is used, so the backup folder is flat: "lib/bolt.jt" is parked as
    // "bolt.jt" directly inside it.
    std::string name = file_name_of(library_path ? library_path : jt_path);
    if (name.empty()) return nullptr;
    last_backup_path = join_path(backup_dir, name);
    return last_backup_path.c_str();
}

// Searches the library pairs for the input's file name; 1 with the library JT path.
int ReusePartManager::find_library_part(const char* input_name, std::string* library_path)
{
    int start = 0;
    int instanced = -1;
    if (lib_instances && input_name) {
        instanced = instanced_inputs.index(input_name);
        if (instanced >= 0) {
            start = instanced_lines.getItem(instanced) + 2;
            print_info_msg("Lookup Instanced Input Name start index [%d]\n", start);
        }
    }
    std::string input_file = file_name_of(input_name);
    for (int line = start; line < library_entries.count(); line += 2) {
        const char* key = library_entries.get(line);
        print_info_msg("\tInput File Key %s\n", key ? key : "NULL");
        // Both sides are reduced to their file names, so key "std/bolt.prt" matches input
        // "/work/bolt.prt", while "bolt" does not.
        if (!key || input_file.empty() || file_name_of(key) != input_file) continue;
        const char* path = library_entries.get(line + 1);
        if (!path) break;
        if (!file_exists(path)) {
            print_info_msg("\t\tUse Library Parts - %s NOT FOUND\n", path);
            // A missing library file does not end the search; a later pair with the same key can
            // still supply the part.
            continue;
        }
        print_info_msg("\t\tUse Library Parts - %s SELECTED\n", path);
        *library_path = path;
        if (lib_instances) {
            print_info_msg("Lookup Instanced Input Name [%s]\n", input_name);
            if (instanced < 0) {
                print_info_msg("Store Instanced Input Name [%s]\n", input_name);
                instanced_inputs.append(input_name);
                // The two lists run in parallel: entry i of instanced_lines belongs to input i of
                // instanced_inputs, so both must grow together.
                instanced_lines.add(line);
            } else {
                instanced_lines.setItem(instanced, line);
            }
        }
        return 1;
    }
    return 0;
}

// Works in two stages: first the part's own JT file by its age, then the library. A library hit
// returns 1 whatever the first stage found; every library miss falls back to the first stage's
// answer.
int ReusePartManager::check_part(const char* input_name, const char* output_name)
{
    print_info_msg("Reuse Parts - or Library Parts \n\t i/p %s \n\t o/p %s\n", input_name ? input_name : "NULL",
                   output_name ? output_name : "NULL");
    std::time_t input_time = 0;
    if (input_name) {
        input_time = modification_time(input_name);
        if (!file_exists(input_name)) {
            print_info_msg("Reuse Parts - input file doesnt exist : %s\n", input_name);
            // An input time of 0 means unknown, and without a cut-off such a part is written
            // again.
            input_time = 0;
        }
    }
    std::string jt_path;
    // The first existing file wins: output folder before per-part folder, and within each the
    // plain name before the sanitised one.
    const int candidates[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};   // per-part folder, sanitised
    for (const auto& candidate : candidates) {
        // Copied into a string because the next part_jt_path() call overwrites the returned text.
        std::string path = part_jt_path(output_name, candidate[0], candidate[1]);
        if (file_exists(path.c_str())) {
            jt_path = path;
            break;
        }
    }

    int reused = 0;
    if (!jt_path.empty() && reuse_parts) {
        print_info_msg("Reuse Parts - Existing JT \n\t o/p %s\n", jt_path.c_str());
        std::time_t jt_time = modification_time(jt_path.c_str());
        if (jt_time == 0) {
            print_info_msg("Reuse Parts - output file doesnt exist : %s\n", jt_path.c_str());
        } else if (cut_off > 0) {
            // With a cut-off the input's time plays no part. The test is strict: for a cut-off of
            // 1000, a JT time of 1001 is kept and 1000 is not.
            reused = jt_time > cut_off;
            if (reused) print_info_msg("Reuse Parts - JT file before date/time : %s\n", jt_path.c_str());
        } else {
            // Equal times count as out of date, so the part is regenerated.
            reused = input_time > 0 && jt_time > input_time;
            if (reused) print_info_msg("Reuse Parts - JT file newer than input : %s\n", jt_path.c_str());
        }
        if (reused) {
            const char* parked = backup_path(jt_path.c_str(), nullptr);
            if (!parked || !move_file_shell(jt_path.c_str(), parked)) {
                // Without a parked copy the exporter would overwrite the file with an empty part.
                print_info_msg("Reuse Parts - backup file not created\n");
                reused = 0;
            }
        }
        if (!reused) print_info_msg("Reuse Parts - regenerate JT part %s\n", jt_path.c_str());
    }

    if (!library_file) return reused;
    print_info_msg("Search Library file %s\n", library_file);
    std::string expected = jt_path;
    // A file parked above has left its folder, so the expected path is worked out afresh from the
    // layout in that case too.
    if (expected.empty() || !file_exists(expected.c_str())) {
        expected = part_jt_path(output_name, layout.structure_mode == REUSE_STRUCTURE_PER_PART, layout.sanitise_names);
        print_info_msg("Library parts - Expected JT \n\t o/p %s\n", expected.c_str());
    }
    if (library_entries.count() == 0) {
        print_info_msg("Issue reading Library Part File - no data read\n");
        return reused;
    }
    std::string library_path;
    if (!find_library_part(input_name, &library_path)) return reused;
    const char* parked = backup_path(expected.c_str(), library_path.c_str());
    // Copied rather than moved, so the library keeps its file for other parts and runs.
    if (!parked || !copy_file_shell(library_path.c_str(), parked)) {
        print_info_msg("Reuse Parts - backup file not created\n");
        return reused;
    }
    return 1;
}

int ReusePartManager::restore()
{
    // Needs both folders; with either missing nothing is moved. The result is 0 on every path and
    // tells the caller nothing.
    if (backup_dir.empty() || target_dir.empty()) return 0;
    print_info_msg("Restoring Reused Parts - Please Wait ....\n");
    print_screen_msg("Restoring Reused Parts - Please Wait ....\n");
    Generic_Str_List names;
    list_directory(backup_dir.c_str(), &names);
    int count = 0;
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.get(i);
        if (!str_ends_with(name, ".jt", 0)) continue;
        std::string from = join_path(backup_dir, name);
        std::string to = join_path(target_dir, name);
        print_info_msg("move backup file \n\tfrom : %s\n\tto   : %s\n", from.c_str(), to.c_str());
        move_file_shell(from.c_str(), to.c_str());
        count++;
    }
    print_info_msg("Restoring Reused Parts - Complete [%d] parts reused\n", count);
    print_screen_msg("Restoring Reused Parts - Complete [%d] parts reused\n", count);
    remove_directory_tree(backup_dir.c_str());
    // Forgetting the folder makes a second restore() return at once, and any later check_part()
    // finds nowhere to park a file and keeps none.
    backup_dir.clear();
    return 0;
}

void ReusePartManager::set_target_dir(const char* path)
{
    // A null path clears the target, after which restore() does nothing.
    target_dir = path ? path : "";
    print_info_msg("Reuse parts - set Target Dir - \n\t%s\n", target_dir.c_str());
}

void create_part_library_file(gco_block* block, const char* output_path)
{
    (void)block;
    (void)output_path;
    if (!create_part_lib || !library_file) return;
    assembly_only = 0;
    print_info_msg("Record Part Into Library File\n");
    if (file_exists(library_file)) {
        print_info_msg("Delete existing parts library file %s", library_file);
        std::remove(library_file);
    }
    // Opening for writing and closing at once leaves an empty file ready for entries.
    FILE* file = std::fopen(library_file, "w");
    if (file) {
        std::fclose(file);
        print_info_msg("Reuse Parts - created library file \n\t%s\n\n", library_file);
    } else {
        print_info_msg("Reuse Parts - Failed To created library file \n\t%s\n\n", library_file);
    }
}
