// Kernel issue list, error names and the fault signal handler (in child processes).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "psbody/ps_issues.h"
#include "psbody_fixture.h"

namespace {

// Runs body with the progress stream captured; the captured text.
template <class F> std::string captured(F body)
{
    FILE* saved = nullptr;
    char* path = nullptr;
    // Switches left by an earlier test could change what is printed, so they are reset before the
    // capture begins.
    reset_printer_switches();
    // The marker is not empty, so a failed capture cannot pass for "nothing printed" in a test
    // that expects an empty text.
    if (begin_progress_capture(&saved, &path) != 0) return "<no capture>";
    body();
    // The file is read back through its path, so text still in the stdio buffer would be missing
    // from the result.
    std::fflush(progress_stream);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    end_progress_capture_discard(saved, path);
    return text.str();
}

TEST(KernelErrorNames, KnownAndUnknownCodes)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {{1, "KI_bad_angle"}, {999, "KI_invalid_geometry"}, {1078, "KI_empty_body"},
                 {2, "PS code 2 - needs mapping to string!"}, {13802, "PS code 13802 - needs mapping to string!"}};
    for (const auto& c : cases) EXPECT_STREQ(get_ki_error_name(c.code), c.name);
}

TEST(KernelIssues, LineFormsByIdentifiers)
{
    reset_body_builder_state();
    report_issues = 1;
    print_ps_issue_summary();  // empties the list
    // The summary raises the error count when it finds issues, so the count is zeroed after the
    // emptying call, not before it.
    error_count = 0;
    // An id of -1 leaves its part out of the line. The text's trailing space is kept and the
    // format adds its own, hence two spaces before the bracket below.
    record_ps_issue("Repair Edge Issue ", -1, 42, 1043);
    record_ps_issue("Both", 7, 9, 120);
    record_ps_issue("Gco only", 7, -1, 1);
    record_ps_issue("Neither", -1, -1, 2);
    EXPECT_STREQ(ps_issue_line(0), "Repair Edge Issue  [KI_bad_tolerance] PS TAG 42");
    EXPECT_STREQ(ps_issue_line(1), "Both [KI_bad_parameter] GCO ID 7 PS TAG 9");
    EXPECT_STREQ(ps_issue_line(2), "Gco only [KI_bad_angle] GCO ID 7");
    EXPECT_STREQ(ps_issue_line(3), "Neither [PS code 2 - needs mapping to string!]");
    print_ps_issue_summary();
    // Four issues raise the count by one: the summary counts once, not per issue.
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(ps_issue_count, 0);
    report_issues = 0;
}

TEST(KernelIssues, SummaryKeeps255LinesAndCountsEveryIssue)
{
    // 255 is the last count that fits, 256 the first that does not, and 300 shows that counting
    // goes on after the list is full.
    const struct {
        int issues;
        bool too_many;
    } cases[] = {{255, false}, {256, true}, {300, true}};
    for (const auto& c : cases) {
        reset_body_builder_state();
        report_issues = 1;
        error_count = 0;
        // The index doubles as the gco id, so the last line kept, [254], must carry GCO ID 254.
        for (int i = 0; i < c.issues; ++i) record_ps_issue("Issue", i, -1, 120);
        EXPECT_EQ(ps_issue_count, c.issues);
        if (c.issues > 255) {
            EXPECT_STREQ(ps_issue_line(255), "Max PS Issues Found !");
        }
        std::string text = captured([] { print_ps_issue_summary(); });
        EXPECT_NE(text.find("---- PS ISSUES RECORDED = [" + std::to_string(c.issues) + "] ---"), std::string::npos);
        EXPECT_NE(text.find("[254] - Issue [KI_bad_parameter] GCO ID 254\n"), std::string::npos);
        // Entry 255 holds only the overflow notice. The summary must neither number it nor print
        // its text, but write its own closing line instead.
        EXPECT_EQ(text.find("[255] - "), std::string::npos);
        EXPECT_EQ(text.find("Max PS Issues Found !"), std::string::npos);
        EXPECT_EQ(text.find("TOO MANY ERRORS TO REPORT!\n") != std::string::npos, c.too_many) << c.issues;
        EXPECT_EQ(error_count, 1);
        report_issues = 0;
    }
}

TEST(KernelIssues, FlagOffKeepsNothingAndRaisesNothing)
{
    reset_body_builder_state();
    report_issues = 0;
    error_count = 0;
    record_ps_issue("Issue", 1, 2, 3);
    EXPECT_EQ(ps_issue_count, 0);
    std::string text = captured([] { print_ps_issue_summary(); });
    EXPECT_EQ(text, "");
    EXPECT_EQ(error_count, 0);
}

// Forks; the child installs the handler, turns on the screen printer and runs `act`, then exits
// with 3 + error_count (so that a resumed run is seen). The child's standard output and status.
struct ChildResult {
    // Stays -1 when no pipe could be made, which matches no status the tests expect.
    int status = -1;
    std::string output;
};

template <class F> ChildResult run_child(F act)
{
    int fds[2];
    ChildResult r;
    if (pipe(fds) != 0) return r;
    // Text still buffered here would be copied into the child and flushed into the pipe as its
    // output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        reset_printer_switches();
        error_count = 0;
        install_ps_signal_handler();
        act();
        std::fflush(stdout);
        // _exit skips the exit handlers and stdio flushing of the forked test program, so the
        // output is flushed just before.
        _exit(3 + error_count);
    }
    // While the parent holds a write end, read never reports end of file and the loop below would
    // hang.
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // The wait comes after the pipe is drained; a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    // Death by a signal gives a value below -1000, such as -1011 for signal 11, apart from any
    // exit status.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    return r;
}

TEST(KernelSignalHandler, SentFpeResumesWithErrorCountOne)
{
    for (int how : {0, 1}) {
        ChildResult r = run_child([how] {
            if (how == 0)
                raise(SIGFPE);
            else
                kill(getpid(), SIGFPE);
        });
        // 3 + 1: the handler returned, the child ran on to its own exit, and one error was
        // counted.
        EXPECT_EQ(r.status, 4) << r.output;
        EXPECT_NE(r.output.find("SIGNAL 8 CODE "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("caught by Parasolid signal handler \n"), std::string::npos);
        EXPECT_NE(r.output.find("Error - KABORT failure 0\n"), std::string::npos);
        EXPECT_NE(r.output.find("Attempt to resume after system error code 8\n"), std::string::npos);
    }
}

TEST(KernelSignalHandler, SegvEndsTheRunWithStatus25)
{
    ChildResult r = run_child([] { raise(SIGSEGV); });
    // The handler itself ends the process with 25; a signal left to its default action would give
    // -1011.
    EXPECT_EQ(r.status, 25) << r.output;
    EXPECT_NE(r.output.find("SIGNAL 11 CODE "), std::string::npos);
    EXPECT_NE(r.output.find("Attempt to restart after catastrophic error has failed\n"), std::string::npos);
    EXPECT_NE(r.output.find("Program terminating\n"), std::string::npos);
}

// Divides by zero with the sanitizer's check off, so that the instruction itself traps.
__attribute__((no_sanitize("undefined"), noinline)) int divide_by(volatile int d)
{
    // The volatile divisor keeps the compiler from working out the division beforehand.
    return 7 / d;
}

// A SIGFPE raised by the instruction itself would fault again on return: it ends the run.
TEST(KernelSignalHandler, FaultingInstructionFpeEndsTheRun)
{
    ChildResult r = run_child([] {
        volatile int x = divide_by(0);
        (void)x;
    });
    // Integer division by zero traps on x86 with SIGFPE (si_code FPE_INTDIV); elsewhere it may
    // not trap at all, and the child then ends normally.
    if (r.status == 3) GTEST_SKIP() << "integer division by zero does not trap here";
    EXPECT_EQ(r.status, 25) << r.output;
    EXPECT_NE(r.output.find("SIGNAL 8 CODE "), std::string::npos);
    EXPECT_NE(r.output.find("Program terminating\n"), std::string::npos);
    // The signal number is 8 as for a sent SIGFPE, so the missing resume line is what tells the
    // two paths apart.
    EXPECT_EQ(r.output.find("Attempt to resume"), std::string::npos);
}

}  // namespace
