/*
 * Checks how a child program is started, how its exit code comes back and how parent and child
 * share one progress file. The parent closes the file, the child appends to it, and
 * run_sub_process opens it again and adds a line with the exit code. Two helpers are tested on
 * their own: the one that builds the vector used for the start and the one that joins the words
 * for display.
 */
#include "model/sub_process.h"

#include "model/message_printers.h"
#include "model/progress_file.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SubProcess : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("qn_sub_process_" + std::to_string(getpid()));
        fs::create_directories(folder);
        reset_printer_switches();
        progress_xml_mode = progress_classify_mode = progress_append_mode = 0;
        std::strcpy(progress_file_path, (folder / "progress.log").c_str());
        // A failed assertion here skips the test body, which relies on an open stream.
        ASSERT_EQ(open_progress_file(), 0);
    }
    void TearDown() override
    {
        // The stream can be null when a test stops between closing it and the reopening by
        // run_sub_process.
        if (progress_stream) std::fclose(progress_stream);
        progress_stream = nullptr;
        progress_append_mode = 0;
        fs::remove_all(folder);
    }
    // A script without the run bit: the .cmd scripts run under /bin/sh.
    std::string script(const std::string& text)
    {
        fs::path path = folder / "child.cmd";
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before it is run. A later call replaces the script, as the name is fixed.
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path folder;
};

}  // namespace

TEST_F(SubProcess, AChildAppendsToTheProgressFileThatIsTakenBackAfterIt)
{
    struct Case { int append_asked; int exit_code; } cases[] = {{0, 0}, {0, 4}, {1, 255}};
    for (const Case& c : cases) {
        progress_append_mode = c.append_asked;
        std::string path = script("echo child line >> \"$1\"\nexit " + std::to_string(c.exit_code) + "\n");
        print_info_msg("before\n");
        // Closing writes out "before", so it stands ahead of the child's line. The pointer is
        // cleared so that nobody uses the closed stream.
        std::fclose(progress_stream);
        progress_stream = nullptr;
        std::vector<std::string> words = {path, progress_file_path};
        // argv needs writable pointers, so it points into the strings of `words`, which must not
        // change or go away before the call returns. The null marks its end.
        char* argv[] = {&words[0][0], &words[1][0], nullptr};
        EXPECT_EQ(run_sub_process(argv), c.exit_code);
        ASSERT_NE(progress_stream, nullptr);
        // The file has to be reopened for appending even when that mode was not asked for, or the
        // earlier lines would be lost. The setting itself must come back as it was.
        EXPECT_EQ(progress_append_mode, c.append_asked);
        std::string text = read_text(progress_file_path);
        std::string expected = "before\nchild line\nTransfyle process returned exit code " + std::to_string(c.exit_code) + "\n";
        // Only the end is compared, because text of earlier cases may stand before it. A file
        // shorter than the expected text makes substr throw, which fails the test too.
        EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << text;
    }
}

TEST_F(SubProcess, AProgramThatCannotStartGivesTheSystemErrorCode)
{
    char program[] = "/no/such/program";
    char* argv[] = {program, nullptr};
    // The system error takes the place of the exit code, so the number alone does not tell a
    // failed start from a child that ended with the same value. The progress file line does.
    EXPECT_EQ(run_sub_process(argv), ENOENT);
    EXPECT_NE(read_text(progress_file_path).find("ERROR: " + std::to_string(ENOENT) + " invoking CreateProcess\n"),
              std::string::npos);
}

TEST_F(SubProcess, OutputGoesWhereTheCallerAsks)
{
    std::string path = script("echo out\necho err >&2\n");
    std::string log = (folder / "child.log").string();
    // The struct only points to the path, so `log` has to live until the call is over. Standard
    // error joins standard output, which puts both lines into one file.
    os_child_output output = {log.c_str(), OS_STDERR_TO_STDOUT};
    char* argv[] = {&path[0], nullptr};
    EXPECT_EQ(run_sub_process(argv, &output), 0);
    EXPECT_EQ(read_text(log), "out\nerr\n");
}

TEST(SubProcessVector, CmdScriptsRunUnderTheShellAndTheCommandLineIsForDisplay)
{
    char script[] = "/opt/bin/rzf_jt.cmd", program[] = "/opt/bin/velmoor", word[] = "a b";
    // A .cmd script gets /bin/sh in front of it; any other program is started directly. The word
    // "a b" stays one argument in both cases.
    struct Case { char* first; std::vector<std::string> expected; } cases[] = {
        {script, {"/bin/sh", "/opt/bin/rzf_jt.cmd", "a b"}},
        {program, {"/opt/bin/velmoor", "a b"}},
    };
    for (const Case& c : cases) {
        char* argv[] = {c.first, word, nullptr};
        char** vector = make_spawn_vector(argv);
        std::vector<std::string> got;
        for (int i = 0; vector[i]; i++) got.push_back(vector[i]);
        EXPECT_EQ(got, c.expected);
        std::free(vector);
        char* line = join_argument_vector(argv);
        // Each word is followed by a space, the last one included, and "a b" gets no quotes, so
        // the line cannot be split back into the arguments.
        EXPECT_EQ(std::string(line), std::string(c.first) + " a b ");
        std::free(line);
    }
    // The ending needs a name in front of it and must stand at the very end.
    EXPECT_EQ(is_cmd_script(".cmd"), 0);
    EXPECT_EQ(is_cmd_script("x.cmd.bak"), 0);
}
