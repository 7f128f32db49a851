// Running one child process to its end on behalf of the translator: the reader, a part
// export, the JT structure writer's per-part children. The child gets an argument vector,
// never a command line: no shell sees its words. The progress file, which the caller may
// have closed so that the child can append to it, is taken back when the child has ended.
#pragma once

#include "platform/os/os_system.h"

// Runs the null-terminated vector `argv` and waits for it. `argv[0]` is the program; one
// of the installation's ".cmd" scripts runs as "/bin/sh script args...". `output` (may be
// null) redirects the child's standard output and error. Returns the child's exit code,
// or the system error code when it cannot be started or waited for. A closed progress
// file is reopened for appending afterwards (progress_append_mode set).
int run_sub_process(char** argv, const os_child_output* output = nullptr);

// 1 when `path` ends with ".cmd" (a script of the installation, run under /bin/sh).
int is_cmd_script(const char* path);

// The vector for os_spawn_process: `argv` itself, or "/bin/sh" followed by `argv` for a
// ".cmd" script. The result (new array of `argc` + 2 pointers into `argv`, the caller
// frees the array only) is null when no room can be had.
char** make_spawn_vector(char** argv);

// One text of every entry followed by a blank (malloc'd, the caller frees); null when no
// room can be had.
char* join_argument_vector(char** argv);
