/*
 * Runs real child processes through the process calls of os_system.h and checks exit codes,
 * argument passing, redirection, process groups and waiting, and at the end the program's own
 * folder. Tests that need only the exit code go through run, which spawns, waits and hands the
 * code back; those that need the pid while the child lives build the argument array themselves and
 * then poll or wait. A pid stays usable until a poll or wait has collected its exit code, so the
 * order of those calls matters.
 */
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The pid in the name keeps test processes running side by side apart. Two objects alive in one
// process would share the folder, and the first one destroyed would empty it for both.
struct Temp_Folder {
    std::filesystem::path path;
    Temp_Folder()
    {
        path = std::filesystem::temp_directory_path() / ("qn_os_process_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~Temp_Folder() { std::filesystem::remove_all(path); }
};

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the child's exit code, or -1000 - error when it could not be started: error 2 gives
// -1002, which no exit code from 0 to 255 can be mistaken for. The words are taken by value
// because argv needs writable characters that live until the wait is over.
int run(std::vector<std::string> words, const os_child_output* output = nullptr, int new_group = 0)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int pid = 0;
    int error = os_spawn_process(argv.data(), output, new_group, &pid);
    if (error) return -1000 - error;
    int code = -1;
    EXPECT_EQ(os_wait_process(pid, &code), 0);
    return code;
}

}  // namespace

TEST(OsProcess, ExitCodesArriveAsTheChildGaveThem)
{
    // Only the low eight bits of an exit code survive, so -1 arrives as 255 and -4 as 252. In the
    // last case the shell kills itself, and the signal is reported as 128 + 9 = 137.
    struct Case { const char* script; int code; } cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit -1", 255}, {"exit -4", 252}, {"kill -9 $$", 128 + 9},
    };
    // bash takes negative exit codes as a program's exit(-1) gives them.
    for (const Case& c : cases) EXPECT_EQ(run({"/bin/bash", "-c", c.script}), c.code) << c.script;
}

TEST(OsProcess, WordsReachTheChildUnchangedAndNoShellSeesThem)
{
    Temp_Folder folder;
    std::string out = (folder.path / "out.txt").string();
    std::string marker = (folder.path / "pwned").string();
    std::vector<std::string> hostile = {"a b", "\"quoted\"", "x;touch " + marker, "$(touch " + marker + ")",
                                        "`touch " + marker + "`", "> " + marker, "*", ""};
    // sh -c takes the first word after the script as $0, so the extra "sh" keeps the first hostile
    // word from being swallowed. The brackets make word borders visible: the empty word must come
    // out as "[]".
    std::vector<std::string> words = {"/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"};
    words.insert(words.end(), hostile.begin(), hostile.end());
    os_child_output output = {out.c_str(), OS_STDERR_INHERIT};
    ASSERT_EQ(run(words, &output), 0);
    std::string expected;
    for (const std::string& word : hostile) expected += "[" + word + "]\n";
    EXPECT_EQ(read_text(out), expected);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(OsProcess, RedirectionsAreSetUpBeforeTheChildStarts)
{
    Temp_Folder folder;
    std::string log = (folder.path / "child.log").string();
    // Both cases write to the same log, so the second also shows that an existing file is emptied
    // first: appending would leave the first case's lines in front of "out".
    struct Case { int mode; const char* expected; } cases[] = {
        {OS_STDERR_TO_STDOUT, "out\nerr\n"},
        {OS_STDERR_DISCARD, "out\n"},
    };
    for (const Case& c : cases) {
        os_child_output output = {log.c_str(), c.mode};
        EXPECT_EQ(run({"/bin/sh", "-c", "echo out; echo err >&2"}, &output), 0);
        EXPECT_EQ(read_text(log), c.expected);
    }
}

// The child tests its own group: it sleeps and exits with 0 only if its group id equals its pid,
// and otherwise exits with 1 at once. The sleep also keeps it alive long enough for the first poll
// to find it running.
TEST(OsProcess, NewGroupAndPolling)
{
    // Field 5 of /proc/<pid>/stat is the process group; the shell's own name is "(sh)".
    std::vector<std::string> words = {"/bin/sh", "-c", "set -- $(cat /proc/$$/stat); test \"$5\" = \"$$\" && sleep 0.3"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int pid = 0;
    ASSERT_EQ(os_spawn_process(argv.data(), nullptr, 1, &pid), 0);
    int code = -1;
    EXPECT_EQ(os_poll_process(pid, &code), 1);
    while (os_poll_process(pid, &code) == 1) os_sleep_ms(20);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(os_poll_process(pid, &code), -1);   // reaped already
}

// Waiting on several children ends at the first end, not at the end of the interval; with none
// ending it ends when the interval is out; a child already ended (not yet reaped) wakes it at once.
TEST(OsProcess, WaitingOnChildrenEndsAtTheFirstEnd)
{
    auto start_child = [](const char* seconds) {
        std::vector<std::string> words = {"/bin/sleep", seconds};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        int pid = 0;
        EXPECT_EQ(os_spawn_process(argv.data(), nullptr, 0, &pid), 0);
        return pid;
    };
    auto elapsed_ms = [](std::chrono::steady_clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    };
    // One child outlasts every wait below, the other ends after 0.1 s. The 10 s bounds leave room
    // for a slow machine, yet fail if a wait runs for its full 20 s.
    const int pids[2] = {start_child("30"), start_child("0.1")};

    auto since = std::chrono::steady_clock::now();
    EXPECT_EQ(os_wait_any_process(pids, 2, 20000), 0);
    EXPECT_LT(elapsed_ms(since), 10000);
    int code = -1;
    EXPECT_EQ(os_poll_process(pids[0], &code), 1);

    since = std::chrono::steady_clock::now();
    EXPECT_EQ(os_wait_any_process(pids, 2, 20000), 0);   // the short one is ended, not reaped
    EXPECT_LT(elapsed_ms(since), 10000);
    // os_wait_any_process leaves the ended child unreaped, so its exit code can still be collected
    // here.
    EXPECT_EQ(os_poll_process(pids[1], &code), 0);
    EXPECT_EQ(code, 0);

    since = std::chrono::steady_clock::now();
    EXPECT_EQ(os_wait_any_process(pids, 1, 200), 1);
    // 190 rather than 200 allows for small timer differences and for elapsed_ms cutting off
    // fractions of a millisecond.
    EXPECT_GE(elapsed_ms(since), 190);

    kill(pids[0], SIGKILL);
    EXPECT_EQ(os_wait_process(pids[0], &code), 0);
    EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(OsProcess, AMissingProgramIsNotStarted)
{
    char* argv[] = {const_cast<char*>("/no/such/program"), nullptr};
    // Starts at a value other than zero, so that the check below proves the failed call has
    // written it.
    int pid = 7;
    EXPECT_NE(os_spawn_process(argv, nullptr, 0, &pid), 0);
    EXPECT_EQ(pid, 0);
}

TEST(OsProcess, ProgramFolderIsTheFolderOfTheRunningBinary)
{
    char folder[4096];
    ASSERT_EQ(os_program_folder(folder, sizeof folder), 0);
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").parent_path().string(), folder);
    // Two bytes hold one character and the terminator, too little for the path; the buffer must
    // then be empty rather than hold a cut-off path.
    EXPECT_EQ(os_program_folder(folder, 2), -1);
    EXPECT_STREQ(folder, "");
}
