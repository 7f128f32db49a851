// Child processes for the operating-system stand-in: start from an argument vector with
// posix_spawn (never a shell), redirections set up as file descriptors before exec, wait
// and poll with waitpid, and the running program's own folder.
#include "platform/os/os_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Starts children and follows them to their end. os_spawn_process hands out a process id,
// os_wait_process or os_poll_process reaps it and decodes its status through exit_code_of, and
// os_wait_any_process watches several ids without reaping, so a poll must follow it to collect an
// exit code. Nothing is kept between calls: the caller holds the ids, and an id is spent once
// reaped.
extern char** environ;

// Exit code of a reaped child: its own code, or 128 + the signal that ended it.
static int exit_code_of(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 255;
}

int os_spawn_process(char* const* argv, const os_child_output* output, int new_group, int* pid)
{
    if (pid) *pid = 0;
    if (!argv || !argv[0] || !pid) return EINVAL;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = posix_spawn_file_actions_init(&actions);
    if (error) return error;
    error = posix_spawnattr_init(&attributes);
    if (error) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    if (output && output->stdout_path)
        error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output->stdout_path,
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!error && output && output->stderr_mode == OS_STDERR_DISCARD)
        error = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child carries out these actions in the order they were added. Standard output is already
    // redirected by then, so the copy sends errors to the same file; added before the open, it
    // would send them to the parent's standard output.
    if (!error && output && output->stderr_mode == OS_STDERR_TO_STDOUT)
        error = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!error && new_group) {
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (!error) error = posix_spawnattr_setpgroup(&attributes, 0);
    }

    pid_t child = 0;
    // The error comes back as the return value, not in errno, and argv[0] is used as a path with
    // no PATH search.
    if (!error) error = posix_spawn(&child, argv[0], &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error) return error;
    *pid = static_cast<int>(child);
    return 0;
}

int os_wait_process(int pid, int* exit_code)
{
    int status = 0;
    pid_t done;
    do {
        done = waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return errno ? errno : ECHILD;
    if (exit_code) *exit_code = exit_code_of(status);
    return 0;
}

int os_poll_process(int pid, int* exit_code)
{
    int status = 0;
    pid_t done;
    do {
        done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return -1;
    if (done == 0) return 1;
    if (exit_code) *exit_code = exit_code_of(status);
    return 0;
}

void os_sleep_ms(int milliseconds)
{
    if (milliseconds <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns; tv_nsec must stay below one thousand million.
    struct timespec wanted = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    struct timespec left;
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

int os_wait_any_process(const int* pids, int count, int milliseconds)
{
    // A process file descriptor becomes readable when its process ends, so one poll watches
    // all the children and wakes at the first end instead of sleeping out the interval.
    std::vector<pollfd> watched;
    bool one_gone = false, can_watch = count > 0 && pids;
    for (int i = 0; can_watch && i < count; i++) {
        // The system call itself: the C library's wrapper is missing from some releases' headers.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pids[i]), 0u));
        if (fd >= 0) watched.push_back({fd, POLLIN, 0});
        else if (errno == ESRCH) one_gone = true;
        else can_watch = false;
    }
    int result = 1;
    if (one_gone) {
        result = 0;
    } else if (can_watch) {
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        int left = milliseconds;
        for (;;) {
            // Clamped because poll takes a negative timeout as no limit.
            const int ready = poll(watched.data(), watched.size(), left > 0 ? left : 0);
            if (ready > 0) {
                result = 0;
                break;
            }
            if (ready == 0) break;
            if (errno != EINTR) {
                os_sleep_ms(left);
                break;
            }
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Measured from the start, so repeated signals cannot stretch the wait. With 2000 ms,
            // a start at 10.9 s and now at 12.1 s, 2 * 1000 - 800 gives 1200 elapsed and 800 left.
            left = milliseconds - static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                                                   (now.tv_nsec - start.tv_nsec) / 1000000);
            if (left <= 0) break;
        }
    } else {
        os_sleep_ms(milliseconds);
    }
    // Also reached when opening stopped halfway, so the descriptors opened before that are
    // released too.
    for (const pollfd& p : watched)
        close(p.fd);
    return result;
}

int os_program_folder(char* buffer, size_t size)
{
    if (!buffer || size == 0) return -1;
    buffer[0] = '\0';
    char path[4096];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return -1;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return -1;
    // For "/opt/tool/bin" the last slash is at 9, so "/opt/tool" is copied and needs 10 bytes with
    // its terminator. A program directly in the root keeps the slash, giving "/" and not an empty
    // folder.
    size_t length = slash == path ? 1 : (size_t)(slash - path);
    if (length + 1 > size) return -1;
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return 0;
}
