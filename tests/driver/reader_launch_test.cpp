/*
 * Checks how the reader process is found, started and logged, with a small shell script in the
 * reader's place. The fixture points QN_INST at a temporary folder and opens the progress file
 * there; a test writes the script, calls run(), then reads back args.txt and the progress file.
 * The script must exist before run(), or nothing is launched. The ReaderScript tests start no
 * process and check only the paths derived from environment variables and the program folder.
 */
#include "driver/reader_launch.h"

#include "driver_test_support.h"
#include "launch_test_support.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>

namespace {

// A reader that writes each argument on its own line, appends a line to the progress
// file it is given and ends with the exit code the test chose.
std::string recording_reader(const Temp_Folder& folder, int exit_code)
{
    // Quoting "$@" keeps an argument with spaces on one line. The redirection empties args.txt at
    // each launch, so a test with several launches reads only the latest one. The second loop
    // shifts through the arguments until it meets append_progress_file and takes the word after it
    // as the path.
    return folder.write_script("inst/bin/quarrin.cmd",
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder.at("args.txt") +
                                   "'\n"
                                   "echo 'reader was here' >&2\n"
                                   "while [ $# -gt 0 ]; do\n"
                                   "  if [ \"$1\" = append_progress_file ]; then echo 'READER LINE' >> \"$2\"; fi\n"
                                   "  shift\n"
                                   "done\n"
                                   "exit " + std::to_string(exit_code) + "\n");
}

class ReaderLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        reset_all_settings();
        // This name, not the second word given to run(), reaches the reader as its first argument;
        // the file need not exist.
        set_run_name(&input_file_name, "/models/bracket.ipt");
        // open_progress_file takes no argument, so the path has to be in the global buffer before
        // the call.
        std::strcpy(progress_file_path, folder.at("progress.log").c_str());
        ASSERT_EQ(open_progress_file(), 0);
    }
    void TearDown() override
    {
        // Closes whichever stream is current, since a test may have reopened the progress file.
        if (progress_stream) std::fclose(progress_stream);
        progress_stream = nullptr;
        set_run_name(&input_file_name, nullptr);
        reset_all_settings();
    }
    void run(std::vector<std::string> words)
    {
        // argv points into the strings of words, which therefore must stay alive and unchanged
        // until the launch returns. They are taken by value because the launcher wants writable
        // characters.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        testing::internal::CaptureStdout();
        run_inventor_reader((int)argv.size(), argv.data(), gco.c_str());
        testing::internal::GetCapturedStdout();
    }
    // Declared first because inst and gco are initialised from it; members are built in this order
    // and destroyed in reverse.
    Temp_Folder folder;
    Env_Var inst{"QN_INST", folder.at("inst").c_str()};
    std::string gco = folder.at("bracket.ipt.rzf");
};

}  // namespace

TEST_F(ReaderLaunch, EveryWordReachesTheReaderAsOneArgumentAndNoShellSeesIt)
{
    recording_reader(folder, 0);
    std::string marker = folder.at("pwned");
    // Each word would change if a shell parsed it: split at the space, lose its quotes, run touch,
    // redirect or expand to file names. The commands and the redirection to a file would leave the
    // marker behind.
    std::vector<std::string> user_words = {"a b", "\"quoted\"", "x;touch " + marker, "$(touch " + marker + ")",
                                           "`touch " + marker + "`", "2>&1", "> " + marker, "*"};
    std::vector<std::string> words = {"velmoor", "/models/bracket.ipt"};
    words.insert(words.end(), user_words.begin(), user_words.end());
    run(words);

    // The program name is dropped and the input word replaced by input_file_name and the gco path.
    // User words follow in their order, then the launcher's own three.
    std::vector<std::string> expected = {"/models/bracket.ipt", gco};
    expected.insert(expected.end(), user_words.begin(), user_words.end());
    expected.insert(expected.end(), {"append_progress_file", progress_file_path, "quiet"});
    EXPECT_EQ(read_lines(folder.at("args.txt")), expected);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(error_count, 0);
}

TEST_F(ReaderLaunch, OutputAndProgressPairsStayWithTheTranslatorInEverySpelling)
{
    recording_reader(folder, 0);
    // Each option goes together with its value, in either case of progress_file, so out, out2, p1
    // and p2 vanish too. The closing -o has no value and must be dropped without reading past the
    // end.
    run({"velmoor", "in.ipt", "-o", "out", "keep1", "-output_file", "out2", "progress_file", "p1", "PROGRESS_FILE",
         "p2", "keep2", "-o"});
    std::vector<std::string> expected = {"/models/bracket.ipt", gco, "keep1", "keep2", "append_progress_file",
                                         progress_file_path, "quiet"};
    EXPECT_EQ(read_lines(folder.at("args.txt")), expected);
}

TEST_F(ReaderLaunch, SettingsAddTheirWordsOnceOnly)
{
    recording_reader(folder, 0);
    ignore_migration = 1;
    read_properties = 0;
    set_text_setting(&project_file, "/p/main.ipj");
    struct Case {
        std::vector<std::string> user;
        // Both cases run under the same settings. In the first, each setting adds its word after
        // quiet; in the second, the user's words already cover them in other letter case, so
        // nothing is added and the user's project path stands.
        std::vector<std::string> tail;
    } cases[] = {
        {{}, {"ignore_migration", "project", "/p/main.ipj", "attr_off"}},
        {{"PROJECT", "/q/other.ipj", "IGNORE_MIGRATION", "Attr_Off"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"velmoor", "in.ipt"};
        words.insert(words.end(), c.user.begin(), c.user.end());
        run(words);
        std::vector<std::string> expected = {"/models/bracket.ipt", gco};
        expected.insert(expected.end(), c.user.begin(), c.user.end());
        expected.insert(expected.end(), {"append_progress_file", progress_file_path, "quiet"});
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(read_lines(folder.at("args.txt")), expected);
    }
}

TEST_F(ReaderLaunch, TheReaderAppendsToTheProgressFileBetweenTheTranslatorsLines)
{
    // Any non-zero exit code counts as one error: code 3 raises error_count by 1, not by 3.
    struct Case { int exit_code; const char* verdict; int errors; } cases[] = {
        {0, "End sub-process - successful... \n", 0},
        {1, "End sub-process - with errors... \n", 1},
        {3, "End sub-process - with errors... \n", 1},
    };
    for (const Case& c : cases) {
        error_count = 0;
        if (progress_stream) std::fclose(progress_stream);
        // The searches below take the first hit, so the file must start afresh for each case, or
        // they would find an earlier case's lines.
        progress_append_mode = 0;
        ASSERT_EQ(open_progress_file(), 0);
        recording_reader(folder, c.exit_code);
        run({"velmoor", "in.ipt"});
        // The launch must leave the progress file open for the translator's later lines. The text
        // is read while it is still open, so those lines have to be flushed by then.
        ASSERT_NE(progress_stream, nullptr);
        std::string text = read_text(progress_file_path);
        size_t start = text.find("Start sub-process ... \n");
        size_t reader = text.find("READER LINE\n");
        size_t result = text.find("quarrin process return [" + std::to_string(c.exit_code) + "]\n");
        ASSERT_NE(start, std::string::npos) << text;
        ASSERT_NE(reader, std::string::npos) << text;
        ASSERT_NE(result, std::string::npos) << text;
        EXPECT_LT(start, reader);
        EXPECT_LT(reader, result);
        // Searching from result onward also proves that the verdict comes after the return code.
        EXPECT_NE(text.find(std::string(c.verdict), result), std::string::npos) << text;
        // These two entries appear in the log's argument list only; the exact comparison of
        // args.txt in the first test shows the reader does not receive them.
        EXPECT_NE(text.find("\t ARGS : [2> nul]\n\t ARGS : [NULL]\n"), std::string::npos);
        EXPECT_EQ(text.find("reader was here"), std::string::npos);   // error output discarded
        EXPECT_EQ(error_count, c.errors);
    }
}

TEST_F(ReaderLaunch, AMissingScriptStartsNothing)
{
    // No script was written here, so the path under QN_INST leads nowhere; the launch logs that
    // path and counts one error.
    run({"velmoor", "in.ipt"});
    std::string script = folder.at("inst") + "/bin/quarrin.cmd";
    EXPECT_NE(read_text(progress_file_path).find(script + " does not exists\n"), std::string::npos);
    EXPECT_EQ(error_count, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.at("args.txt")));
}

TEST(ReaderScript, FoundInTheInstallationThenTheLoadFolderThenBesideTheProgram)
{
    char own[4096];
    ASSERT_EQ(os_program_folder(own, sizeof own), 0);
    // QN_INST wins when both variables are set and gets /bin added, while QNC_LOAD_LIB is used as
    // it stands. Null stands for a variable that is not set.
    struct Case { const char* inst; const char* load_lib; std::string expected; } cases[] = {
        {"/opt/qn", "/opt/lib", "/opt/qn/bin/quarrin.cmd"},
        {nullptr, "/opt/lib", "/opt/lib/quarrin.cmd"},
        {nullptr, nullptr, std::string(own) + "/quarrin.cmd"},
    };
    for (const Case& c : cases) {
        Env_Var inst("QN_INST", c.inst);
        Env_Var load_lib("QNC_LOAD_LIB", c.load_lib);
        EXPECT_EQ(std::string(find_reader_script("velmoor")), c.expected);
        // The folder in the argument makes no difference: even the last case uses the folder from
        // os_program_folder.
        EXPECT_EQ(std::string(find_reader_script("/some/where/velmoor")), c.expected);
    }
}

TEST(ReaderScript, NoProgramPathGivesNoPath)
{
    reset_all_settings();
    // The failure result is an empty string, not a null pointer, and it counts as an error. This
    // test has no fixture, so it resets the global counter itself.
    EXPECT_STREQ(find_reader_script(nullptr), "");
    EXPECT_EQ(error_count, 1);
    reset_all_settings();
}

TEST(ReaderScript, InstallationFoldersFromTheEnvironment)
{
    Env_Var inst("QN_INST", "/opt/qn");
    Env_Var load_lib("QNC_LOAD_LIB", nullptr);
    char* bin = install_bin_dir('/');
    EXPECT_STREQ(bin, "/opt/qn/bin/");
    // The caller owns the returned path, which ends in the separator passed in. For an unset
    // variable the result is null, as load_lib_dir shows.
    std::free(bin);
    EXPECT_EQ(load_lib_dir('/'), nullptr);
}
