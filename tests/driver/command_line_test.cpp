// The command line: usage text, argument file, word-list order and path splitting.
#include "driver/command_line.h"
#include "driver/config_words.h"
#include "model/option_words.h"
#include "driver_test_support.h"

#include "model/file_path_split.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs process_command_line on made-up word lists and checks the return value, the captured
// console text and the global settings the parser leaves behind. The fixture resets those settings
// and points HOME and QN_TEMP_DIR at a scratch folder, so an argument file written there can be
// found through HOME. Words can come from the command line, an argument file or a configuration
// file, and several tests set one option in two of these places to show which wins. The last two
// tests need no fixture and check path splitting and token copying.
class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        reset_all_settings();
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returned. An unset HOME is kept as an empty string, since a std::string cannot be
        // built from null.
        saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", folder.path.c_str(), 1);
        // A QN_CFILE inherited from the caller's shell would be looked at before HOME and could
        // hide the file a test has written.
        unsetenv("QN_CFILE");
        setenv("QN_TEMP_DIR", folder.path.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", saved_home.c_str(), 1);
        unsetenv("QN_TEMP_DIR");
        reset_all_settings();
    }

    // Takes the words by value so that argv can point at writable characters that stay alive until
    // the call returns. Console output is captured on every run and handed over only when asked
    // for.
    int run(std::vector<std::string> words, Zir_ConfigOptions* options = nullptr, std::string* console = nullptr)
    {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        // Starts non-empty, so an empty last_mask afterwards shows that the parser cleared the
        // buffer.
        char mask_file_name[MASK_FILE_NAME_SIZE] = "old";
        testing::internal::CaptureStdout();
        int result = process_command_line((int)argv.size(), argv.data(), mask_file_name, options);
        std::string out = testing::internal::GetCapturedStdout();
        if (console) *console = out;
        last_mask = mask_file_name;
        return result;
    }

    Scratch_Folder folder;
    std::string saved_home;
    std::string last_mask;
};

// Both ways of reaching the usage text return 1. A help word wins even though an input file is
// given, and the line about too few arguments must not appear in that case.
TEST_F(CommandLine, UsageTextForHelpOrMissingInput)
{
    std::string console;
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt", "-help"}, nullptr, &console), 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // output begins with this text.
    EXPECT_EQ(console.rfind("  Usage: \n  velmoor.cmd <input_file> [options] \n", 0), 0u);
    EXPECT_NE(console.find("                       yards  - for yards\n"), std::string::npos);
    EXPECT_EQ(console.find("Insufficient"), std::string::npos);
    EXPECT_EQ(run({"velmoor.cmd"}, nullptr, &console), 1);
    EXPECT_EQ(console.rfind("Insufficient number of arguments\n  Usage: \n", 0), 0u);
}

// The settings are globals that outlive a call, so a second run in one process could inherit
// values from the first. Four of them are dirtied here and must be back at their defaults after
// the run.
TEST_F(CommandLine, EverySettingStartsFromItsDefault)
{
    mprops = MPROPS_ON;
    main_status = 4;
    error_count = 9;
    info_on = 0;
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt", "jt_brep"}), 0);
    EXPECT_EQ(mprops, 0);
    EXPECT_EQ(main_status, 0);
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(info_on, 1);
    // The word jt_brep selects mode 0; in the tests below jt_xt_brep gives 1 and xt_brep gives 2.
    EXPECT_EQ(brep_mode, 0);
    EXPECT_EQ(last_mask, "");
}

struct Argument_Case {
    const char* text;
    std::vector<std::string> words;
};

// Each line makes one word: leading blanks and tabs, trailing blanks and the carriage return go,
// but inner blanks stay, so "two words" is a single word. Blank lines and lines whose first
// visible character is * give nothing, and the last line needs no newline.
TEST_F(CommandLine, ArgumentFileLinesBecomeWords)
{
    const Argument_Case cases[] = {
        {"  output_units\nmm\n", {"output_units", "mm"}},
        {"   * a note\n*x\n\n   \njt_brep\n", {"jt_brep"}},
        {"two words  \r\n\tindented\n", {"two words", "indented"}},
        {"", {}},
        {"last line without end", {"last line without end"}},
    };
    for (const Argument_Case& c : cases) {
        std::string path = folder.write("qn_cfile.wi", c.text);
        int count = -1;
        char** words = nullptr;
        EXPECT_EQ(read_argument_file(path.c_str(), "wi", 3, &count, &words), 0);
        std::vector<std::string> got;
        for (int i = 0; i < count; i++) got.push_back(words[i]);
        EXPECT_EQ(got, c.words) << c.text;
        // The caller owns the list and must pass the same count back to release it.
        free_word_list(count, words);
    }
    // A long line is one word, whatever its length.
    std::string path = folder.write("long.txt", std::string(1300, 'a') + "\n");
    int count = 0;
    char** words = nullptr;
    EXPECT_EQ(read_argument_file(path.c_str(), "wi", 0, &count, &words), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(words[0]), std::string(1300, 'a'));
    free_word_list(count, words);
}

TEST_F(CommandLine, ArgumentFileIsFoundByLocationThenEnvironmentThenFolders)
{
    std::string sub = folder.path + "/sub";
    std::filesystem::create_directories(sub);
    std::ofstream(sub + "/qn_cfile.wi") << "from_sub\n";
    std::ofstream(folder.path + "/named.args") << "from_named\n";
    std::ofstream(folder.path + "/qn_cfile.wi") << "from_home\n";

    char* found = find_argument_file((sub + "/  ").c_str(), "wi");   // trailing blanks and separator cut
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), sub + "/qn_cfile.wi");
    std::free(found);
    found = find_argument_file((folder.path + "/named.args").c_str(), "wi");
    ASSERT_NE(found, nullptr);
    std::free(found);
    // The folder itself holds a qn_cfile.wi and HOME points there, yet the result is null: this
    // function looks only at the location given. The fallback to the environment and folders
    // belongs to read_argument_file.
    EXPECT_EQ(find_argument_file((folder.path + "/nothing").c_str(), "wi"), nullptr);
    EXPECT_EQ(find_argument_file(nullptr, "wi"), nullptr);

    auto first_word = [&](const char* location) {
        int count = 0;
        char** words = nullptr;
        read_argument_file(location, "wi", 0, &count, &words);
        std::string word = count > 0 ? words[0] : "";
        free_word_list(count, words);
        return word;
    };
    EXPECT_EQ(first_word(sub.c_str()), "from_sub");
    EXPECT_EQ(first_word((folder.path + "/named.args").c_str()), "from_named");
    setenv("QN_CFILE", sub.c_str(), 1);
    // Both QN_CFILE and HOME lead to a file here, so "from_sub" proves that the variable is tried
    // first.
    EXPECT_EQ(first_word("/no/such/place"), "from_sub");
    unsetenv("QN_CFILE");
    EXPECT_EQ(first_word("/no/such/place"), "from_home");   // HOME (the current folder has none)
}

// Argument file words are parsed ahead of the typed ones and a later word overrides an earlier
// one. So jt_brep from the file sets mode 0 and the typed xt_brep then makes it 2, while units and
// mprops keep the file's values.
TEST_F(CommandLine, ArgumentFileWordsComeFirstAndTheCommandLineWins)
{
    std::ofstream(folder.path + "/qn_cfile.wi") << "jt_brep\nunits\ninches\nmprops\n";
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt", "QN_CFILE", folder.path, "xt_brep"}), 0);
    EXPECT_EQ(brep_mode, 2);
    EXPECT_DOUBLE_EQ(units_factor, 25.4);
    EXPECT_EQ(mprops, MPROPS_ON);

    // Without a QN_CFILE word no argument file is read, even one in HOME.
    reset_all_settings();
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt"}), 0);
    EXPECT_EQ(mprops, 0);
}

// Three sources meet here, from weakest to strongest: argument file, configuration file, command
// line. Each check below names an option set in one or two of them.
TEST_F(CommandLine, ConfigurationWordsComeLastButNeverOverTheCommandLine)
{
    std::string path = folder.write("tess.config",
                                    "ZIRTranslator {\n  WriteWhichFiles = ASSEMBLY_ONLY\n}\n"
                                    "JtOptions {\n  BrepType = JT\n  ModelViews = false\n  OutputUnits = cm\n}\n"
                                    "InventorOptions {\n}\nGeneralOptions {\n  MassProperties = true\n}\n");
    Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    std::ofstream(folder.path + "/qn_cfile.wi") << "modelviews\nnomergen\n";
    std::string console;
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt", "xt_brep", "output_units", "inches", "qn_cfile", folder.path,
                   "print_args"},
                  &options, &console),
              0);
    EXPECT_EQ(brep_mode, 2);                           // command line over BrepType = JT
    EXPECT_DOUBLE_EQ(output_units_factor, 25.4);       // command line over OutputUnits = cm
    EXPECT_EQ(modelviews, 0);                          // configuration over the argument file
    EXPECT_EQ(mergen, 0);                              // argument file alone
    EXPECT_EQ(mprops, MPROPS_ON);
    EXPECT_EQ(assembly_only, 1);
    EXPECT_STREQ(config_file_path, path.c_str());
    EXPECT_STREQ(config_copy_path, options.copy_path);
    EXPECT_NE(console.find("ORIGINAL ARG[0] = velmoor.cmd\n"), std::string::npos);
    // ModelViews = false has been turned into the parser word modelviews_off, and the listing
    // marks it as added rather than original.
    EXPECT_NE(console.find("ADDED 2 ARG[8] = modelviews_off\n"), std::string::npos);
}

TEST_F(CommandLine, UnreadableArgumentFileStillParsesTheWords)
{
    std::string unreadable = folder.write("qn_cfile.wi", "jt_brep\n");
    // A directory named like the file cannot be read as one: no words (and a message).
    std::filesystem::create_directories(folder.path + "/dir/qn_cfile.wi");
    // The failed read does not fail the run: it still returns 0 and jt_xt_brep is applied.
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt", "QN_CFILE", folder.path + "/dir", "jt_xt_brep"}), 0);
    EXPECT_EQ(brep_mode, 1);
    // A value word missing at the end: the pair is left to the parser, which ignores it.
    std::string console;
    EXPECT_EQ(run({"velmoor.cmd", "part.ipt", "mprops", "QN_CFILE"}, nullptr, &console), 0);
    EXPECT_EQ(mprops, MPROPS_ON);
    EXPECT_EQ(console, "");
    (void)unreadable;
}

// A null part means the path has none, while an empty string means the part is there but has no
// characters.
struct Split_Case {
    const char* path;
    const char* directory;
    const char* base_name;
    const char* extension;
    int result;
};

TEST(SplitFilePath, DirectoryBaseNameAndExtension)
{
    // The last separator of either kind ends the directory, and the extension is looked for only
    // after it, so the dot in "parts.old" does not count. The last dot decides: "file.tar.gz"
    // splits into "file.tar" and "gz". In "/top" the separator is the first character, which
    // leaves an empty directory rather than null.
    const Split_Case cases[] = {
        {"C:\\parts.old\\bracket", "C:\\parts.old", "bracket", nullptr, 0},
        {"file.tar.gz", nullptr, "file.tar", "gz", 0},
        {".cfg", nullptr, "", "cfg", 0},
        {"/home/u/part.ipt", "/home/u", "part", "ipt", 0},
        {"/top", "", "top", nullptr, 0},
        {"", nullptr, "", nullptr, -1},
    };
    for (const Split_Case& c : cases) {
        // The split takes a writable char pointer, so the literal is copied, with one extra
        // element for its terminator.
        std::vector<char> text(c.path, c.path + std::strlen(c.path) + 1);
        char *directory = nullptr, *base_name = nullptr, *extension = nullptr;
        EXPECT_EQ(split_file_path(text.data(), &directory, &base_name, &extension), c.result) << c.path;
        if (c.directory) {
            ASSERT_NE(directory, nullptr) << c.path;
            EXPECT_STREQ(directory, c.directory);
        } else {
            EXPECT_EQ(directory, nullptr) << c.path;
        }
        // Checked for the failing empty path too: the result is -1, but the base name must still
        // be an empty string.
        EXPECT_STREQ(base_name, c.base_name) << c.path;
        if (c.extension) {
            ASSERT_NE(extension, nullptr) << c.path;
            EXPECT_STREQ(extension, c.extension);
        } else {
            EXPECT_EQ(extension, nullptr) << c.path;
        }
    }
}

TEST(CopyToken, CopiesOneTokenWithinTheBuffer)
{
    const char* text = "alpha beta";
    int starts[] = {0, 6};
    int lengths[] = {5, 4};
    char out[4] = "zz";
    // Token 1 starts at offset 6 and is 4 long, "beta". The 4-byte buffer must also hold the
    // terminator, so 3 characters fit and "bet" remains.
    copy_token(1, starts, lengths, text, out, sizeof out);
    EXPECT_STREQ(out, "bet");
    // With null text the buffer must be emptied, not left with "bet" from the call before.
    copy_token(0, starts, lengths, nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

}  // namespace
