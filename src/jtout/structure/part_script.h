// The assembly script writer: when the command line asks for it, the translation writes
// the assembly structure only and, beside it, a shell script that translates every part
// with a separate run of the translator. One writer per run (`PutPartScript::instance`),
// set up from the command line before the translation, fed one entry per part node while
// the JT tree is written, completed and renamed after the translation and run on request.
// Every value the script carries is quoted for /bin/sh, which runs it.
#pragma once

#include "model/gco_block.h"
#include "model/generic_containers.h"

#include <cstdio>

// Writer states, in the order a run passes through them.
enum {
    PART_SCRIPT_UNINITIALISED = 0,
    PART_SCRIPT_PARTIAL_INITIALISED = 1,   // never entered; reported only
    PART_SCRIPT_INITIALISED_OK = 2,        // active: entries are taken
    PART_SCRIPT_NOT_REQUESTED = 3,         // no "-writeAssemblyScript" word
    PART_SCRIPT_COMPLETED = 4,
    PART_SCRIPT_EXECUTED = 5,
    PART_SCRIPT_ABORT = 6                  // failed set-up: the translation stops
};

class PutPartScript {
public:
    // The run's single writer. With a non-zero flag it is made on the first call (empty,
    // state 0); a later call never makes a second one. With 0: the writer, or null.
    static PutPartScript* instance(int create);
    // Drops the run's writer (test isolation; the program keeps it to the end).
    static void release();

    PutPartScript();
    ~PutPartScript();
    PutPartScript(const PutPartScript&) = delete;
    PutPartScript& operator=(const PutPartScript&) = delete;

    // Reads the whole command line (words[0] the program, words[1] the input file) and,
    // when it holds "-writeAssemblyScript", settles the configurations and the output
    // folder and opens the working script. `default_config` is the configuration file
    // located at start-up; `system_code` the CAD system code ('w'). Leaves and returns
    // the state: 2 active (then `assembly_only` is set), 3 not requested, 6 failed
    // (error_count raised).
    int initialise(int word_count, char** words, const char* default_config, int system_code);

    int getStatus() const { return status; }
    // 1 in state 2, else 0. Every caller but the main routine tests it first.
    int isInitialised() const { return status == PART_SCRIPT_INITIALISED_OK ? 1 : 0; }
    // 1 when the assembly configuration says PER_PART.
    int isPerPart() const { return per_part; }
    int scaleMirrorDisabled() const { return mirror_scale_fix_disabled; }
    int autoRunEnabled() const { return auto_run; }
    // Entries written so far (omitted and alias entries included).
    int partCount() const { return part_count; }
    // The script's current path (working name while writing, final name afterwards).
    const char* scriptPath() const { return script_path; }
    // Per-part output folder text, or null without "-o".
    const char* outputDirectory() const { return output_dir; }
    const char* partConfigPath() const { return part_config_path; }

    // Adds the part of the detail `gco_id` (source file from MPARTNAME, REFASSYNAME or
    // TAG) under `node_name`. 0, or -1 when no source is found or the entry is refused
    // (reported, error_count raised).
    int addNodeToScript(gco_data* entries, int gco_id, const char* node_name);
    // Adds one part entry: written at once when `source` exists, kept as an alias for the
    // end of the script when it does not and the node is a mirrored or scaled copy.
    // 0, or -1 (reported, error_count raised).
    int addPartToScript(const char* source, const char* node_name);
    // Writes the mirrored and scaled entries and the footer and closes the working file.
    // 1 on success (state 4), 0 on failure (reported, error_count raised).
    int completeScript();
    // Copies the working file to the final name with the part total filled in and removes
    // it. 0, or -1 when the final script cannot be made (the working file is kept).
    int postProcessScript();
    // Runs the completed script as "/bin/sh <script>" and waits (state 5). Returns the
    // script's exit status, or -1 when it cannot be run.
    int runScript();
    // Corrects the 4x4 row-major instance transform of a mirrored ("-mirrored": diagonal
    // negated) or scaled ("-scale<s>": diagonal times s) node whose own source file does not
    // exist, while the writer is active and the fix is enabled.
    void applyMirrorScaleFix(gco_data* entries, int gco_id, float* matrix, const char* node_name);
    // Debug line of the state ("status   : ...").
    void printStatus() const;

private:
    int resolve_program_path(const char* word);
    int settle_part_config();
    int derive_part_config(const char* assembly_config, const char* part_config);
    int set_output_directory(const char* output_value);
    int open_script();
    int write_entry(const char* source, const char* node_name, int update_required,
                    const char* existing_jt);
    int report_state_error() const;

    char* log_dir;                  // -useLogDirInAssemblyScript
    char* program_path;             // full path of the translator
    char* script_program;           // -useExeInAssemblyScript
    char* script_path;              // -writeAssemblyScript; working, then final name
    char* part_config_path;         // configuration of every per-part run (-z)
    char* pass_through;             // quoted words handed to every per-part run
    const char* extension;          // "tmp" while writing, then "bat"
    char* output_dir;               // per-part JT folder text, or null
    int auto_run;
    int system_code;
    int part_count;
    int mirror_scale_fix_disabled;
    int per_part;
    int status;
    FILE* script_file;
    int script_program_is_cmd;      // -1 not yet known, 0 no, 1 the script program ends in ".cmd"
    Generic_CharChar_Hash source_map;   // node name -> source file
    Generic_CharChar_Hash alias_map;    // base name -> mirrored / scaled node name

    char* assembly_config;          // -z / -config, else the default configuration
    char* part_config_word;         // -zPart
    char* output_value;             // -o
};

// After the translation: when the writer is active, completes the script, fills in its
// part total, moves it to its final name and, with auto-run, runs it. Nothing in any other
// state or for a null writer.
void complete_part_script(PutPartScript* writer);

// The instance writer's hook: `PutPartScript::applyMirrorScaleFix` of the run's writer,
// when there is one.
void apply_mirror_scale_fix(gco_data* entries, int gco_id, float* matrix, const char* node_name);

// `value` in single quotes for a POSIX shell, each ' written as '\'' (a new text the caller
// frees; null without room). A null value gives ''.
char* shell_quote(const char* value);
