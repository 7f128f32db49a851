// Operating-system stand-in: what the translator asks of the host system (its name and
// release, the process id, unique temporary files, the fixed temporary folder and the
// registry, which has no keys on this platform).
#pragma once

#include <cstddef>
#include <cstdio>

// The folder used when no temporary-folder variable is set.
extern const char* const OS_DEFAULT_TEMP_DIR;   // "/tmp"

// Writes "<system name> <release>" of the running system (uname) into `buffer`.
// 0 on success; -1 (with an empty buffer) when the query fails or `size` is 0.
int os_system_description(char* buffer, size_t size);

// The id of the running process.
int os_process_id();

// Keeps freed memory at the top of the heap for the next allocations instead of giving it back
// to the system at once and asking for it again (raised trim, top pad and mapping thresholds): the
// mesher frees and regrows blocks of several hundred kilobytes for every face, and each trim
// and regrowth costs page faults. Costs a few megabytes of peak memory. Called once at program
// start. 0 on success; -1 when the C library refuses a setting.
int os_keep_heap_memory();

// Creates a new file with a unique name "<folder><prefix>XXXXXX" (the folder must end
// with a separator, or be empty for the current directory) and opens it for writing.
// On success returns the stream and stores the new path (malloc'd, the caller frees) in
// `*path`; on failure returns null and leaves `*path` null.
FILE* os_create_unique_file(const char* folder, const char* prefix, char** path);

// Registry look-up of `value_name` under `key`. The registry has no keys here: the
// result is always -1 (not found) and `buffer` is left empty, so callers fall back to
// their environment variables.
int os_registry_query(const char* key, const char* value_name, char* buffer, size_t size);

// ---- Child processes ------------------------------------------------------------------
// A child is started from an argument vector, never through a shell: no word is split,
// expanded or interpreted on the way. Its output can be redirected before it starts.

// Where a child's standard error goes.
enum {
    OS_STDERR_INHERIT = 0,    // the parent's standard error
    OS_STDERR_DISCARD = 1,    // /dev/null
    OS_STDERR_TO_STDOUT = 2   // wherever its standard output goes
};

struct os_child_output {
    const char* stdout_path;  // file created or emptied for the child's standard output; null inherits
    int stderr_mode;          // OS_STDERR_*
};

// Starts the program at the path `argv[0]` with the null-terminated vector `argv` (an
// argument vector, not a command line). `output` may be null (everything inherited);
// `new_group` non-zero puts the child into a process group of its own. On success returns
// 0 and stores the child's id in `*pid`; otherwise returns the system error code (errno,
// never 0) and leaves `*pid` at 0: nothing was started.
int os_spawn_process(char* const* argv, const os_child_output* output, int new_group, int* pid);

// Waits without a time limit for the child `pid` to end. 0 with its exit code in
// `*exit_code` (128 + the signal number for a child ended by a signal, so exit codes -1 to
// -4 arrive as 255 to 252); otherwise the system error code.
int os_wait_process(int pid, int* exit_code);

// Looks at the child `pid` without waiting: 1 while it runs; 0 when it has ended (it is
// reaped and its exit code, as os_wait_process gives it, is in `*exit_code`); -1 when it
// is not a child of this process.
int os_poll_process(int pid, int* exit_code);

// Sleeps for `milliseconds` (restarted after a signal).
void os_sleep_ms(int milliseconds);

// Waits until one of the `count` children in `pids` has ended or `milliseconds` have passed,
// whichever comes first; reaps none of them (os_poll_process does). 0 when one has ended;
// 1 when the time ran out (also when the system cannot watch them: it has slept then).
int os_wait_any_process(const int* pids, int count, int milliseconds);

// Writes the folder of the running program (from /proc/self/exe), without a separator at
// its end, into `buffer`. 0 on success; -1 (with an empty buffer) when it cannot be had or
// does not fit in `size` bytes.
int os_program_folder(char* buffer, size_t size);

// ---- Program modules ------------------------------------------------------------------
// Shared objects installed beside the program and loaded only when a run needs them.

// Opens the module `file_name` (a plain file name, no folder) from the running program's own
// folder, never from a search path, with all its symbols bound at once. The module stays
// loaded for the rest of the process. Returns its handle; on failure returns null and stores
// the reason (malloc'd, the caller frees) in `*error`.
void* os_open_program_module(const char* file_name, char** error);

// The address of the exported function `symbol` of an open module, or null when it has none.
void* os_module_function(void* module, const char* symbol);
