// The synchronous child-process runner. The child's exit code decides the caller's next
// step; the progress file is handed over to the child for the time it runs.
#include "model/sub_process.h"

#include "model/message_printers.h"
#include "model/progress_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

static const char* const SCRIPT_SHELL = "/bin/sh";

int is_cmd_script(const char* path)
{
    if (!path) return 0;
    size_t length = std::strlen(path);
    return length > 4 && std::strcmp(path + length - 4, ".cmd") == 0;
}

char** make_spawn_vector(char** argv)
{
    int argc = 0;
    while (argv && argv[argc]) argc++;
    char** vector = static_cast<char**>(std::calloc((size_t)argc + 2, sizeof(char*)));
    if (!vector) return nullptr;
    int at = 0;
    if (argc > 0 && is_cmd_script(argv[0])) vector[at++] = const_cast<char*>(SCRIPT_SHELL);
    for (int i = 0; i < argc; i++) vector[at++] = argv[i];
    vector[at] = nullptr;
    return vector;
}

char* join_argument_vector(char** argv)
{
    size_t length = 1;
    for (int i = 0; argv && argv[i]; i++) length += std::strlen(argv[i]) + 2;
    char* line = static_cast<char*>(std::malloc(length));
    if (!line) return nullptr;
    line[0] = '\0';
    for (int i = 0; argv && argv[i]; i++) {
        std::strcat(line, argv[i]);
        std::strcat(line, " ");
    }
    return line;
}

// Takes the progress file back after a child has appended to it. The file is opened for
// appending; the setting of the option append_progress_file, which later steps read,
// stays as the user gave it.
static void take_back_progress_file()
{
    if (progress_stream) return;
    int asked_append = progress_append_mode;
    progress_append_mode = 1;
    open_progress_file();
    progress_append_mode = asked_append;
}

int run_sub_process(char** argv, const os_child_output* output)
{
    char* line = join_argument_vector(argv);
    if (progress_stream && line) print_debug_msg("Command: %s", line);
    std::free(line);

    char** vector = make_spawn_vector(argv);
    int pid = 0;
    int result = vector ? os_spawn_process(vector, output, 0, &pid) : ENOMEM;
    std::free(vector);
    if (result != 0) {
        take_back_progress_file();
        if (progress_stream) print_error_msg("ERROR: %d invoking CreateProcess\n", result);
        return result;
    }

    int exit_code = 0;
    int wait_error = os_wait_process(pid, &exit_code);
    take_back_progress_file();
    if (wait_error != 0) {
        if (progress_stream) print_error_msg("ERROR: %d waiting for process %d\n", wait_error, pid);
        return wait_error;
    }
    if (progress_stream) print_info_msg("Transfyle process returned exit code %d\n", exit_code);
    return exit_code;
}
