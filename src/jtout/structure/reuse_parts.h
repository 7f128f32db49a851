// Reuse and library parts: the run-wide manager that decides whether a part's existing JT
// file is kept (newer than its input, or than a given date and time) or taken from a
// parts library file, parks the kept files in a backup folder during the export and moves
// them back over what the exporter wrote; and the creation of the parts library file.
#pragma once

#include "model/gco_block.h"
#include "model/generic_containers.h"
#include "model/string_containers.h"

#include <ctime>
#include <string>

// Structure modes of the export: where the part files lie.
enum {
    REUSE_STRUCTURE_FLAT = 1,       // beside the assembly file (full shatter)
    REUSE_STRUCTURE_PER_PART = 2,   // in the per-part folder named after the assembly
    REUSE_STRUCTURE_OTHER = 3
};

// The export's output layout, set by the export driver before the first part is written:
// the output folder, the per-part folder (the output path without ".jt"), the structure
// mode and whether JT names are sanitised. Texts are copied; null clears. The run's manager,
// when it exists and found no target folder yet, is initialised again with them.
void reuse_set_output_layout(const char* output_dir, const char* per_part_dir, int structure_mode, int sanitise_names);
int reuse_structure_mode();
// The output folder and the per-part folder of the layout ("" while not set).
const char* reuse_output_dir();
const char* reuse_per_part_dir();

class ReusePartManager {
public:
    // The run's manager, made and initialised on the first call.
    static ReusePartManager* instance();
    // Drops the run's manager (test isolation; the program keeps it to the end).
    static void release();

    ReusePartManager();
    ~ReusePartManager();
    ReusePartManager(const ReusePartManager&) = delete;
    ReusePartManager& operator=(const ReusePartManager&) = delete;

    // Settles the cut-off instant, the backup folder, the target folder and the library
    // entries. 1 when active (a target folder or a library file is known), else 0; runs
    // once while active.
    int initialise();
    // `name` with the characters the toolkit does not accept in file names replaced, when
    // the manager is active and the name not empty; else `name` unchanged.
    std::string sanitize_file_name(const char* name) const;
    // "<per-part or output folder>/<name>.jt", the name sanitised on request. Owned by the
    // manager and replaced at the next call.
    const char* part_jt_path(const char* output_name, int per_part_dir, int sanitise);
    // "<backup folder>/<file name of library_path, else of jt_path>"; null without a
    // backup folder or a file name. Owned by the manager and replaced at the next call.
    const char* backup_path(const char* jt_path, const char* library_path);
    // 1 when the part's JT file is kept (parked in the backup folder, restored after the
    // export): the caller writes the part without geometry. 0 when it must be written;
    // also when the file cannot be parked, so that nothing is lost.
    int check_part(const char* input_name, const char* output_name);
    // Moves the parked ".jt" files into the target folder and removes the backup folder.
    int restore();
    void set_target_dir(const char* path);

    int isActive() const { return active; }
    const char* targetDir() const { return target_dir.empty() ? nullptr : target_dir.c_str(); }
    const char* backupDir() const { return backup_dir.empty() ? nullptr : backup_dir.c_str(); }
    std::time_t cutOff() const { return cut_off; }

private:
    int find_library_part(const char* input_name, std::string* library_path);

    int active;
    std::string sanitise_characters;
    std::time_t cut_off;                 // 0 without reuse_date
    Generic_Str_List library_entries;
    std::string backup_dir;
    std::string target_dir;
    Generic_Str_List instanced_inputs;   // input names taken from the library with instances
    Generic_Int_List instanced_lines;    // the library line last used for each
    std::string last_part_path;
    std::string last_backup_path;
};

// In create mode with a library file: clears the assembly-only output flag and starts the
// library file empty. The arguments are not used.
void create_part_library_file(gco_block* block, const char* output_path);
